// The program: start-up, mode decision, command loop and end of run.
#pragma once

#include <string>

#include "shell/dated_names.hpp"  // for report_name_opens, the start-up's open of its report's name

namespace shell {

// Installs the two links from the run context up to the command layer: the interpreter through which
// a subsystem runs a command line of its own (shell::select), and the command list of the help
// screen. The one place where hooks are installed: every other dependency of a lower layer on a
// higher one is an argument that the command table passes to the handler.
void install_hooks();

// Runs one whole session on the current platform and returns the process exit status:
// 0 after an orderly end or a stop word, non-zero after a fatal error.
int qubrex_main();

}  // namespace shell
