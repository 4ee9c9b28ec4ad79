// The help screen of the command loop, ending with the prompt.
#pragma once

#include <string>
#include <vector>

namespace shell {

// One command of the help screen: its keywords ("LMIN LMAX LMED") and what it does, in one line.
struct MenuLine {
  std::string keywords;
  std::string description;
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
