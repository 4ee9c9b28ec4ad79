// The help screen of the command loop: the commands of this build, from the installed list.
#include "shell/menu.hpp"

#include <algorithm>
#include <cassert>

#include "lib/text_routines.hpp"  // for nbwords, trim_right
#include "shell/shell_text.hpp"   // for cat, fixed, key4, cleaned
#include "shell/writers.hpp"      // for write_line, flush

namespace shell {

void install_command_list(CommandList list) { menu::state.installed = list; }

std::string command_tail(std::string_view line, CommandTail tail) {
  switch (tail) {
    case CommandTail::none:
      break;
    case CommandTail::word:
      if (lib::nbwords(line) == 2) return text::cleaned(line.substr(std::min<std::size_t>(4, line.size())));
      break;
    case CommandTail::text:
      return std::string(lib::trim_right(line.substr(std::min<std::size_t>(5, line.size()))));
  }
  return std::string();
}

std::string journal_command_line(std::string_view line, CommandTail tail) {
  const std::string keyword = text::key4(line);
  std::string read = command_tail(line, tail);
  // A word reads back only as the one word after the keyword and a blank.
  if (tail == CommandTail::word && lib::nbwords(read) != 1) read.clear();
  // Text is read from the sixth character: the keyword's four and a blank before it.
  if (lib::len_trim(read) == 0) return text::trimmed(keyword);
  return text::cat({keyword, " ", read});
}

bool is_journal_command_line(std::string_view line) {
  if (menu::state.installed == nullptr) return false;
  const std::string key = text::key4(line);
  for (const MenuLine& command : menu::state.installed()) {
    const std::string& words = command.keywords;
    for (std::size_t at = words.find_first_not_of(' '); at != std::string::npos;
         at = words.find_first_not_of(' ', at)) {
      const std::size_t end = std::min(words.find(' ', at), words.size());
      if (text::fixed(std::string_view(words).substr(at, end - at), 4) == key)
        return journal_command_line(line, command.tail) == line;
      at = end;
    }
  }
  return false;
}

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
