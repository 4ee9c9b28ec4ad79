// Launching the commands of a run: the real platform's run_shell and run_program.
#pragma once

#include <string>
#include <vector>

#include "platform/platform.hpp"  // for CtrlC

namespace platform {

// Platform::run_shell, run_program and start_failure of the real platform.
int run_shell_command(const std::string& command_line, CtrlC keys);
int run_program_command(const std::vector<std::string>& argv);
std::string command_start_failure();

}  // namespace platform
