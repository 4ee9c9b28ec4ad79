// The program's entry: runs the session and turns the end of the run into an exit status.
#include "shell/commands/qubrex_main.hpp"

#include "platform/platform.hpp"
#include "shell/errors.hpp"

namespace shell {

int qubrex_main() {
  try {
    platform::current().write_line(" Qubrex");
    return 0;
  } catch (const RunEnd& end) {
    return end.status;
  }
}

}  // namespace shell
