// Launching the commands of a run (the real platform's run_shell and run_program), and the command
// being waited for as the ending of an interrupted run sees it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Whom the terminal's Ctrl-C that ends a command speaks for (run_shell): the run's stored work,
// which ends with it as interrupted, or a person typing commands at the terminal, whose session
// goes on, as under a shell.
enum class CtrlC { ends_run, ends_command };

// The status run_shell and run_program return for a command that could not be started.
constexpr int kNotStarted = -2;

// Platform::run_shell, run_program and start_failure of the real platform.
int run_shell_command(const std::string& command_line, CtrlC keys);
int run_program_command(const std::vector<std::string>& argv);
std::string command_start_failure();

// For the interrupts' handlers: each is safe in a signal handler.
namespace detail {

// What became of the command the run was waiting for when the run ended.
enum class CommandEnd { none, ended, killed_after_waiting, killed_on_second_signal };
// Passes the ending's signal on to the command and waits until all of it has ended.
CommandEnd end_command(int signal_number);
// The command as the ending names it (empty: none was started).
const char* command_shown();
// A person's Ctrl-C (or Ctrl-\) sent to the run while it waits for a command that the terminal's
// Ctrl-C ends alone (CtrlC::ends_command): the command gets it now, and again what is left of it
// once its shell has ended, as the ending of a run does; the run goes on. False when no such
// command runs.
bool pass_to_command_alone(int signal_number);
// The handlers are installed: the process is a run, whose children are all commands it started or
// processes it adopted from them, so that it may reap any of them between its commands.
void reap_children_between_commands();

}  // namespace detail
}  // namespace platform
