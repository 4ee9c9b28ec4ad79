// The system commands of the run (SYST, LS, DIR, the file list of the file dialogue), run through
// the command interpreter and waited for.
#pragma once

#include <string>

namespace shell {

// Runs the command line through the system's command interpreter and waits for it; its exit status
// is not examined. The report and the check file are on disk first: a signal that ends the run
// while the command runs appends its block to them, after what the run wrote. The terminal's Ctrl-C
// ends the command alone when a person types the commands there (person_at_console), as under a
// shell, and the run with it when the commands are stored work. A command that could not be started
// is said in a warning block, with the system's reason, and the run goes on.
void run_system_command(const std::string& command_line);

}  // namespace shell
