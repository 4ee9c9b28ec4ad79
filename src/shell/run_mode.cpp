// Who gives the answers: the run's mode, and whether the console is a terminal.
#include "shell/run_mode.hpp"

#include "platform/platform.hpp"  // for console_is_terminal

namespace shell {

Answers answers_from() {
  if (!filemodule::interactive()) return Answers::commands_file;
  return platform::current().console_is_terminal() ? Answers::person : Answers::piped;
}

bool person_at_console() { return answers_from() == Answers::person; }

bool person_runs_session() {
  return filemodule::session_interactive() && platform::current().console_is_terminal();
}

}  // namespace shell
