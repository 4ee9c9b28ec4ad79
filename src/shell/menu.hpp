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
// The line the journal keeps for a command line: the line as the command loop hands it on (its note
// cleaned off, left-adjusted, its first four characters in upper case), trailing blanks removed;
// replayed, it runs the command as the line typed did ("STAT TOT", "AXYZ b.xyz", "HELP stat").
std::string journal_command_line(std::string_view line);
// Whether a line of a file is a command line of a journal, the judge of a file at the journal's
// name: the journal writes it so for itself (journal_command_line), its keyword is one of the
// installed commands, and it holds what a command line typed at the prompt holds: the keyword alone
// or as the start of a longer word of letters and digits (STATUS, AXYZfile), and, after a blank, at
// most one word for a command that reads nothing of its line (an answer typed ahead: STAT TOT, AXYZ
// b.xyz), at most two for PARA (its file's name, PARA my model.par), any text for SYST and INCL.
// A line that runs on in words or glues a sign to its keyword is a note ("STATUS: draft, numbers
// below are not checked", "END of the notes, keep this", "GRIDs to redo"): a file that could be
// either is kept.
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
