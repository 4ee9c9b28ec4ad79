// The help screen of the command loop: the commands of this build, from the installed list.
#include "shell/menu.hpp"

#include <cassert>

#include "shell/shell_text.hpp"  // for cat, fixed
#include "shell/writers.hpp"     // for write_line, flush

namespace shell {

void install_command_list(CommandList list) { menu::state.installed = list; }

void mainmenu() {
  using filemodule::Stream;
  filemodule::write_line(Stream::check, " mainmenu ");
  filemodule::write_line(Stream::console, " qubrex interactive > available commands:");
  assert(menu::state.installed != nullptr && "the start-up installs the command list (shell::install_hooks)");
  for (const MenuLine& line : menu::state.installed()) {
    const std::string keywords = line.keywords.size() < 6 ? text::fixed(line.keywords, 6) : line.keywords;
    filemodule::write_line(Stream::console, text::cat({" ", keywords, " : ", line.description}));
  }
  filemodule::write_line(Stream::console, " qubrex >  ");
  filemodule::flush(Stream::console);
}

}  // namespace shell
