// The help screen of the command loop, ending with the prompt.
#pragma once

#include <string>
#include <string_view>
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

// A command line as the command loop hands it to its command: left-adjusted, cleaned of its note,
// its first four characters in upper case. What the command reads of it after the keyword: for a
// `word`, the word after a blank where the line holds that one word after the keyword (PARA reads
// "water.par" of "PARA water.par", nothing of "PARA my model.par"); for a `text`, what follows from
// the sixth character (SYST runs "ls -l" of "SYST ls -l"). Empty where it reads nothing.
std::string command_tail(std::string_view line, CommandTail tail);
// The line the journal keeps for a command line, the one definition of the command lines a journal
// holds: the keyword (as the line holds it, without its padding blanks), then a blank and what the
// command reads of the line, where the line so written reads the same back; nothing after the
// keyword where the command reads nothing ("STAT" for "STATUS" or "STAT TOT", "AXYZ" for
// "AXYZ b.xyz"). Replayed, the line runs the command as the line typed did. A word that the line
// written so would not read back (PARA glued to its name, "PARAmy model.par") is left out: the
// command's own dialogue journals it as an answer.
std::string journal_command_line(std::string_view line, CommandTail tail);
// Whether a line of a file is a command line as the journal writes it: a keyword of the installed
// commands, and the line the journal writes for it is the line itself. Notes that only begin with a
// keyword ("STATUS: draft", "END of the notes", "GRIDs to redo") are none.
bool is_journal_command_line(std::string_view line);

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
