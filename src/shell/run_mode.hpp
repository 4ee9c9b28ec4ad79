// The run's mode: whether the console or a commands file gives the commands and the answers, who
// gives them, and the streams that each mode writes a dialogue and a command's notes to.
//
// Usual usage:
//   if (filemodule::interactive()) ...                                  // answers from the console
//   filemodule::write_line(filemodule::dialogue_stream(), menu_line);   // console or check file
//   if (shell::person_at_console()) ...                                 // someone can answer again
#pragma once

#include <vector>

#include "shell/streams.hpp"  // for Stream

namespace run_mode {

using filemodule::Stream;

// Where the commands and answers come from: inpexist 1 when a file does (the commands file, or the
// include file an INCL opened: input_unit), else the console.
struct Source {
  int inpexist = 0;
  Stream input_unit = Stream::cmdfile;
};

struct State {
  int inpexist = 0;
  Stream input_unit = Stream::cmdfile;
  // Where the messages of a command's own dialogue go: the console in interactive mode, the report
  // in commands-file mode (the start-up chooses; the INIT dialogue takes the dialogue's stream).
  Stream msg_unit = Stream::console;
  // The sources that the include files being read suspended, the outermost first: each INCL END
  // gives the last one back (the front one is the session's own).
  std::vector<Source> suspended;
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace run_mode

namespace filemodule {

// True in interactive mode: the answers come from the console, not from a commands or include file.
inline bool interactive() { return run_mode::state.inpexist != 1; }
// True when the run's own commands come from the console, whatever file answers now: the mode of
// the run before its first INCL (an include file read on behalf of a person or of piped answers).
inline bool session_interactive() {
  const auto& suspended = run_mode::state.suspended;
  return suspended.empty() ? interactive() : suspended.front().inpexist != 1;
}
// The stream the command loop and the dialogues read in commands-file mode, else the console.
inline Stream answer_source() { return interactive() ? Stream::console : run_mode::state.input_unit; }
// Where the dialogue around a question goes (its menu, the ranges it offers, what an answer set):
// the console in interactive mode, the check file in commands-file mode, which keeps the dialogue
// beside the answers that the commands file gave.
inline Stream dialogue_stream() { return interactive() ? Stream::console : Stream::check; }
// Where a command tells the person running it what it did with the input (what it read, merged or
// chose in the user's place): the console in interactive mode, the report in commands-file mode.
inline Stream notes_stream() { return interactive() ? Stream::console : Stream::report; }

}  // namespace filemodule

namespace shell {

// Who gives the answers of the run's questions, as the run context knows it now: the one place
// that tells, for every dialogue that treats an answer by where it comes from.
enum class Answers {
  // An interactive run whose console is a terminal: someone reads the question and can answer it
  // again, so a refused answer is asked again and a fatal error waits for <return>.
  person,
  // An interactive run whose console is a pipe or a file (`qubrex < answers.txt`): stored work
  // that no one can correct, kept in step as a commands file's answers are.
  piped,
  // The commands file, or an include file (also one an interactive session includes): stored work
  // read line by line, each line the answer the file holds at that place.
  commands_file,
};
Answers answers_from();
// Someone can answer again (answers_from() is Answers::person). A commands file, or a console that
// is a pipe or a file, has no one to answer, and a batch job with its input left open would hang
// on a wait.
bool person_at_console();
// A person runs the session at the terminal: the run's commands are typed there, though the line
// running now may come from a file that person included (INCL). Whom the terminal's Ctrl-C speaks
// for while a command runs.
bool person_runs_session();

}  // namespace shell
