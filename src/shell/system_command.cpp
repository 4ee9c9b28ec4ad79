// The system commands of the run: the line to the platform's command interpreter, and who the
// terminal's Ctrl-C speaks for.
#include "shell/system_command.hpp"

#include "platform/platform.hpp"  // for run_shell, CtrlC
#include "shell/errors.hpp"       // for person_at_console
#include "shell/filemodule.hpp"   // for flush

namespace shell {

void run_system_command(const std::string& command_line) {
  filemodule::flush(filemodule::Stream::report);
  filemodule::flush(filemodule::Stream::check);
  const platform::CtrlC keys =
      person_at_console() ? platform::CtrlC::ends_command : platform::CtrlC::ends_run;
  platform::current().run_shell(command_line, keys);
}

}  // namespace shell
