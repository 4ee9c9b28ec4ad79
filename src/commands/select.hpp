// The command interpreter: one command line in, its four-letter keyword recognised, one command run.
#pragma once

#include <string>
#include <string_view>

#include <vector>

#include "shell/interpreter.hpp"  // for select, which runs select_command
#include "shell/menu.hpp"         // for MenuLine

namespace shell {

// Runs one command line of at least the given length (a shorter line is blank padded to it, a
// longer one is never cut): echoes it,
// reads the parameters file first where the command needs a model, and calls the command's handler.
// Returns to the caller, except after a stop word or a fatal error (shell::RunEnd).
// It is the interpreter that shell::select (shell/interpreter.hpp) runs. A line handed on while no
// command runs is the user's (the command loop's): an interactive run journals it. A line a running
// command hands on (the PLOT of CONT, the INCL of the per-atom integration) is the program's own:
// the command journaled already runs it again when the journal is replayed.
void select_command(std::string_view line, int length);

// The end of the active include file met before its line INCL END: a warning naming the file on
// the console, the report and the check file, and the commands go on from the file (or console)
// that included it, as after INCL END.
void include_file_ended();

// The commands of this build, in table order, each with its HELP line: the list that the start-up
// installs for the help screen (shell::install_command_list).
std::vector<MenuLine> built_commands();

// The end of run of the stop words: cumulated energy, release, closing lines, reports closed,
// one-second pause; throws shell::RunEnd with status 0.
[[noreturn]] void stop_words_end();

// The fatal stop after a failed read of the commands file: the text and the read-failure lines to
// the reports and the console, then a wait for the return key. No command calls it.
[[noreturn]] void quitinp(std::string_view text);

namespace select_module {

struct State {
  bool skip_tail = false;  // set by a command that returns without the tail (INCL END, EXIT to PLOT)
  int running = 0;         // the commands running now, one inside the other (0 at the command loop)
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace select_module

}  // namespace shell
