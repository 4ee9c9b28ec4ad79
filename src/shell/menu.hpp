// The help screen of the command loop, ending with the prompt.
#pragma once

#include <string>
#include <vector>

namespace shell {

// What a command line holds after its keyword, as the command reads it (and the journal keeps it).
enum class CommandTail {
  none,  // nothing: "STAT"
  word,  // at most one word after a blank: "PARA", "PARA water.par"
  text,  // any text after a blank: "SYST ls -l", "INCL more commands.inp"
};

// One command of the help screen: its keywords ("LMIN LMAX LMED"), what it does, in one line, and
// what its line holds after the keyword.
struct MenuLine {
  std::string keywords;
  std::string description;
  CommandTail tail = CommandTail::none;
};

// The commands of this build; the start-up installs the command layer's list, so that the screen
// lists its table.
using CommandList = std::vector<MenuLine> (*)();
void install_command_list(CommandList list);

// Writes the help screen to the console and a line with its own name to the check file.
void mainmenu();

}  // namespace shell

namespace menu {

struct State {
  shell::CommandList installed = nullptr;
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace menu
