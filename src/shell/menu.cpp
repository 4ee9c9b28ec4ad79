// The help screen of the command loop: the commands of this build, from the installed list.
#include "shell/menu.hpp"

#include <algorithm>
#include <cassert>
#include <cctype>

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

std::string journal_command_line(std::string_view line) {
  std::string handed(line);
  lib::charemoveleft(handed);
  std::string keyword = handed.substr(0, 4);
  lib::lc2uc(keyword);
  handed.replace(0, keyword.size(), keyword);
  return text::trimmed(handed);
}

namespace {

// Letters and digits (and the signs of a file name) glued to a keyword make a longer word that a
// person types for the command (STATUS, AXYZfile, PARAwater.par); any other sign makes a note's word
// (STATUS:, PARAMETERS,).
bool glued_to_keyword(std::string_view rest) {
  return std::all_of(rest.begin(), rest.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
  });
}

bool typed_as_command(std::string_view line, std::string_view keyword, CommandTail tail) {
  if (tail == CommandTail::text) {
    // SYST and INCL read their text from the sixth character, after the keyword and a blank.
    return line.size() == keyword.size() || (line.size() > 4 && line[4] == ' ');
  }
  const std::size_t first_word_end = std::min(line.find(' '), line.size());
  if (!glued_to_keyword(line.substr(0, first_word_end).substr(keyword.size()))) return false;
  return lib::nbwords(line) <= (tail == CommandTail::word ? 3 : 2);
}

}  // namespace

bool is_journal_command_line(std::string_view line) {
  if (menu::state.installed == nullptr || line.empty() || journal_command_line(line) != line) return false;
  const std::string key = text::fixed(line, 4);
  for (const MenuLine& command : menu::state.installed()) {
    const std::string& words = command.keywords;
    for (std::size_t at = words.find_first_not_of(' '); at != std::string::npos;
         at = words.find_first_not_of(' ', at)) {
      const std::size_t end = std::min(words.find(' ', at), words.size());
      const std::string_view keyword = std::string_view(words).substr(at, end - at);
      if (text::fixed(keyword, 4) == key) return typed_as_command(line, keyword, command.tail);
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
