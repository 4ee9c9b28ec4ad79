// The system commands of the run: the line to the platform's command interpreter, who the
// terminal's Ctrl-C speaks for, and a warning when no command could be started.
#include "shell/system_command.hpp"

#include "platform/platform.hpp"  // for run_shell, CtrlC
#include "shell/errors.hpp"       // for warn_qubx
#include "shell/run_mode.hpp"     // for person_runs_session
#include "shell/writers.hpp"      // for flush

namespace shell {

void run_system_command(const std::string& command_line) {
  filemodule::flush(filemodule::Stream::report);
  filemodule::flush(filemodule::Stream::check);
  platform::Platform& system = platform::current();
  const platform::CtrlC keys =
      person_runs_session() ? platform::CtrlC::ends_command : platform::CtrlC::ends_run;
  if (system.run_shell(command_line, keys) == platform::kNotStarted)
    warn_qubx(0, "the system command could not be started: " + system.start_failure());
}

}  // namespace shell
