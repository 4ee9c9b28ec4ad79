// The program: start-up, mode decision, command loop and end of run.
#pragma once

#include <string>

namespace shell {

// Installs the two links from the run context up to the command layer: the interpreter through which
// a subsystem runs a command line of its own (shell::select), and the command list of the help
// screen. The one place where hooks are installed: every other dependency of a lower layer on a
// higher one is an argument that the command table passes to the handler.
void install_hooks();

// Runs one whole session on the current platform and returns the process exit status:
// 0 after an orderly end or a stop word, non-zero after a fatal error.
int qubrex_main();

// The start-up's open of the report's (or the check file's) name after it found a plain file or
// nothing there: opened for writing, created when missing, without following a link and without
// waiting, then closed. True when it opened, or when a link or a named pipe that no program reads
// was put at the name meanwhile (the start-up removes it next and makes the file new); false with
// errno telling why otherwise.
bool report_name_opens(const std::string& name);

}  // namespace shell
