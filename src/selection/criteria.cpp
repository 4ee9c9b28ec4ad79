// The criteria ATOM, CHEM, RESI, ZONE, ATNU and DISO of the selection language.
#include "selection/criteria.hpp"

#include <algorithm>
#include <optional>

#include "lib/fortran_format.hpp"      // for fmt_i, fmt_f, read_ints, read_words
#include "lib/text_routines.hpp"       // for fit, nbwords, charemoveleft, trim_right
#include "model/atom_lookup.hpp"       // for fullatom
#include "model/params.hpp"            // for the atoms and the residue range
#include "selection/atom_answers.hpp"  // for decodebuff
#include "selection/dialogue_io.hpp"   // for answer lines, journal, transcript
#include "shell/dialogue.hpp"          // for answer_place_suffix, answer_read_past
#include "shell/errors.hpp"            // for errorw
#include "shell/run_mode.hpp"          // for dialogue_stream, person_at_console, answers_from
#include "shell/writers.hpp"           // for write_line, write

namespace selection {

using filemodule::Stream;
using fortran::fmt_i;

namespace {

bool blank(std::string_view s) { return lib::len_trim(s) == 0; }

// The questions the criteria ask without a text of their own, as a refused answer names them.
constexpr const char* kChemQuestion = "chemical type of CHEM";
constexpr const char* kResiQuestion = "residue name of RESI";

// The answer written after the keyword (from the given 1-based column) when the step's line holds
// at least two words; used once: the line is blanked so that a retry reads a fresh answer.
std::optional<std::string> inline_answer(std::string& line, std::size_t column) {
  if (lib::nbwords(line) < 2) return std::nullopt;
  std::string answer = line.size() >= column ? line.substr(column - 1) : std::string();
  line.assign(line.size(), ' ');
  answer = lib::fit(answer, std::max<std::size_t>(80, answer.size()));
  lib::charemoveleft(answer);
  return answer;
}

// The next answer: the inline one first, then a line of the answer source; the end of the commands
// ends the run.
std::string next_answer(std::string& line, std::size_t column, bool* was_inline = nullptr) {
  if (auto a = inline_answer(line, column)) {
    if (was_inline) *was_inline = true;
    return *a;
  }
  if (was_inline) *was_inline = false;
  auto read = io::read_answer(io::LineKind::answer);
  if (!read) io::end_of_input(lib::trim_right(line));
  return *read;
}

std::string position_fields(const lib::Vec3& xyz) {
  std::string s;
  for (double v : xyz) s += fortran::fmt_f(v, 9, 5);
  return s;
}

}  // namespace

void seleatom(std::vector<int>& flags, int sign, std::string& line, std::vector<int>& dummy_flags) {
  const auto& mol = params::mol;
  const Stream dialogue = io::dialogue();
  for (const char* text : {"", " the atom is defined as  : ", "  N            : specifies atom_number ",
                           "  ATOM         : specifies first atom_name encountered in file",
                           "  ATOM  NRES   : specifies atom_name & residue_number", ""})
    filemodule::write_line(dialogue, text);
  for (;;) {
    bool was_inline = false;
    std::string answer = next_answer(line, 5, &was_inline);
    const std::string shown(lib::trim_right(answer));
    if (!was_inline && io::transcript_active()) io::transcript(shown);
    if (!io::interactive()) filemodule::write_line(Stream::check, "read atom selected: " + shown);
    io::stop_if_asked(answer, true);
    if (blank(answer)) return;
    filemodule::write_line(Stream::report, shown);
    const AtomAnswer found = decodebuff(answer);
    if (found.kind == 0) {
      filemodule::write_line(dialogue, " ----Atom not found! ----");
      // A person at a terminal names the atom again; stored answers (a commands file, answers piped
      // on the standard input) end the run, since the next line answers another question.
      if (shell::person_at_console()) continue;
      shell::errorw(0, " ----Atom not found! ----", shown, shell::answer_place_suffix());
    }
    if (found.kind == -1) {
      filemodule::write_line(Stream::report, position_fields(found.position));
      filemodule::write_line(Stream::report, "");
      io::journal(position_fields(found.position));
    } else {
      const int k = found.kind;
      const std::string label = lib::fit(model::fullatom(k), 14);
      if (k <= mol.natom) {
        const auto& a = mol.atomread[static_cast<std::size_t>(k - 1)];
        io::journal(lib::fit(a.name, 5) + "  " + fmt_i(a.nres, 5));
        flags[static_cast<std::size_t>(k - 1)] = sign;
      } else {
        io::journal(lib::fit(mol.dummy[static_cast<std::size_t>(k - mol.natom - 1)].dum_name, 5));
        dummy_flags[static_cast<std::size_t>(k - mol.natom - 1)] = sign;
      }
      if (io::interactive()) filemodule::write_line(Stream::console, "-----> Atom  = " + label);
      filemodule::write_line(Stream::report, "-----> Atom  = " + label);
      filemodule::write_line(Stream::report, position_fields(found.position));
      filemodule::write_line(Stream::report, "");
    }
    return;
  }
}

void selechem(std::vector<int>& flags, int sign, std::string& line) {
  const auto& mol = params::mol;
  const std::string prefix = sign == 0 ? "DE  " : "    ";
  if (io::interactive()) filemodule::write(Stream::console, " chemical type :  ");
  std::string name;
  for (;;) {
    const std::string answer = next_answer(line, 6);
    filemodule::write_line(Stream::report, lib::trim_right(answer));
    if (blank(answer)) return;
    io::stop_if_asked(answer);
    const auto words = fortran::read_words(answer);
    if (words.empty() || words[0].empty()) {
      shell::answer_read_past(kChemQuestion, answer, "it holds no name");
      continue;
    }
    name = lib::fit(words[0], 4);
    break;
  }
  filemodule::write_line(Stream::report, " chemical type " + prefix + "selected: " + name);
  io::journal(name);
  filemodule::write_line(Stream::console, "  You have  " + prefix + "selected the chemical type: " + name);
  for (int i = 0; i < mol.natom; ++i)
    if (mol.atomread[static_cast<std::size_t>(i)].chem == name) flags[static_cast<std::size_t>(i)] = sign;
  filemodule::write_line(Stream::check, " end selechem ");
}

void seleresi(std::vector<int>& flags, int sign, std::string& line) {
  const auto& mol = params::mol;
  const std::string prefix = sign == 0 ? "DE" : "  ";
  if (io::interactive()) {
    filemodule::write_line(Stream::console, "");
    filemodule::write(Stream::console, "  Give a residue name :  ");
  }
  for (;;) {
    std::string answer = next_answer(line, 5);
    filemodule::write_line(Stream::report, lib::trim_right(answer));
    io::stop_if_asked(answer);
    if (blank(answer)) return;
    lib::charemoveleft(answer);
    // A line whose values end at once ("/") holds no name: a blank one, which no residue has.
    const std::vector<std::string> words = fortran::read_words(answer);
    const std::string name = lib::fit(words.empty() ? std::string() : words.front(), 3);
    const bool known = std::any_of(mol.atomread.begin(), mol.atomread.end(),
                                   [&](const auto& a) { return a.resname == name; });
    if (!known) {
      const std::string message = "  residue " + name + " not found";
      if (io::interactive()) filemodule::write_line(Stream::console, message);
      filemodule::write_line(Stream::report, message);
      shell::answer_read_past(kResiQuestion, answer, "no atom has this residue name");
      continue;
    }
    io::journal(name);
    for (int i = 0; i < mol.natom; ++i)
      if (mol.atomread[static_cast<std::size_t>(i)].resname == name)
        flags[static_cast<std::size_t>(i)] = sign;
    const std::string message = "  The residue " + name + " is " + prefix + " selected.";
    if (io::interactive()) filemodule::write_line(Stream::console, message);
    filemodule::write_line(Stream::report, message);
    return;
  }
}

namespace {

// What differs between the residue zone and the atom-number range.
struct RangeCriterion {
  const char* keyword;   // "ZONE" or "ATNU"
  const char* question;  // what the answer gives, for the line of a refused answer
  bool by_residue;
  int low, high;
  const char* too_many;
  const char* report_text;
  const char* bounds_text;
  const char* console_plural;
  const char* console_singular;
  const char* trace;
};

void select_range(std::vector<int>& flags, int sign, std::string& line, const RangeCriterion& c) {
  const auto& mol = params::mol;
  const std::string prefix = sign == 0 ? "DE" : "  ";
  const char sign_char = sign == 0 ? '-' : '+';
  if (io::interactive()) {
    filemodule::write_line(Stream::console, "");
    if (c.by_residue) {
      filemodule::write_line(Stream::console,
                             " Range of residues numbers:" + fmt_i(c.low, 7) + fmt_i(c.high, 7));
    } else {
      filemodule::write_line(Stream::console, " min & max atom numbers:  1 " + fmt_i(c.high, 7));
      filemodule::write_line(Stream::console, "ATNU  num_atom#1  num_atom#2");
      filemodule::write_line(Stream::console, "");
    }
  }
  lib::charemoveleft(line);
  int first = -1, second = -1;
  bool checked = true;
  int tries = 0;
  for (;;) {
    std::string answer;
    if (auto a = inline_answer(line, 5)) {
      answer = *a;
    } else {
      // Each line of a commands or include file counts one try. From the console, typed or piped,
      // the answer is read until one holds a number or the input ends (which ends the run below):
      // the journal keeps only that answer, so its replay takes the same atoms.
      if (shell::answers_from() == shell::Answers::commands_file) {
        ++tries;
        if (tries > 99) {
          filemodule::write_line(Stream::report, c.too_many);
          checked = false;
          break;
        }
      }
      auto read = io::read_answer(io::LineKind::answer);
      if (!read) {
        if (shell::answers_from() != shell::Answers::commands_file) io::end_of_input(c.keyword);
        filemodule::write_line(Stream::report, "Warning: end of qubrex input file while reading ZONE");
        checked = false;
        break;
      }
      answer = *read;
      if (shell::answers_from() == shell::Answers::commands_file)
        filemodule::write_line(Stream::console, std::string(" ") + sign_char + c.keyword + ": " +
                                                    std::string(lib::trim_right(answer)));
    }
    filemodule::write_line(Stream::report, lib::trim_right(answer));
    if (blank(answer) || lib::trim(answer) == "END") return;
    io::stop_if_asked(lib::trim(answer));
    if (auto two = fortran::read_ints(answer, 2)) {
      first = static_cast<int>((*two)[0]);
      second = static_cast<int>((*two)[1]);
      break;
    }
    if (auto one = fortran::read_ints(answer, 1)) {
      first = second = static_cast<int>((*one)[0]);
      break;
    }
    shell::answer_read_past(c.question, answer, "it holds no number");
  }
  if (first > second) std::swap(first, second);
  if (checked) {
    if (first < c.low) {
      filemodule::write_line(Stream::console, c.by_residue
                                                  ? "residue number is too small,  min =" + fmt_i(c.low, 6)
                                                  : std::string("atom number is too small,  min = 1"));
      return;
    }
    if (second > c.high) {
      filemodule::write_line(Stream::console, std::string(c.by_residue ? "residue number is too large,  max ="
                                                                       : "atom number is too large,  max =") +
                                                  fmt_i(c.high, 6));
      return;
    }
  }
  filemodule::write_line(Stream::report, std::string(c.report_text) + prefix + c.bounds_text +
                                             fmt_i(first, 5) + fmt_i(second, 5));
  if (io::interactive()) {
    io::journal(fmt_i(first, 5) + fmt_i(second, 5));
    if (first != second)
      filemodule::write_line(Stream::console, "  You have  " + prefix + c.console_plural + fmt_i(first, 5) +
                                                  "   to" + fmt_i(second, 5));
    else
      filemodule::write_line(Stream::console, "  You have  " + prefix + c.console_singular + fmt_i(first, 5));
  }
  for (int i = 1; i <= mol.natom; ++i) {
    const int value = c.by_residue ? mol.atomread[static_cast<std::size_t>(i - 1)].nres : i;
    if (value >= first && value <= second) flags[static_cast<std::size_t>(i - 1)] = sign;
  }
  int total = 0;
  for (int f : flags) total += f;
  filemodule::write_line(Stream::check, "number of selected atoms:" + fmt_i(total, 8));
  filemodule::write_line(Stream::check, c.trace);
}

}  // namespace

void selezone(std::vector<int>& flags, int sign, std::string& line) {
  const RangeCriterion c{"ZONE",
                         "residue numbers of ZONE",
                         true,
                         params::state.nres_min,
                         params::state.nres_max,
                         "Warning: cannot read properly residue numbers ZONE",
                         " zone of residue numbers: ",
                         "selected nr1 to nr2: ",
                         "selected the residue numbers ",
                         "selected the residue number : ",
                         " end selezone "};
  select_range(flags, sign, line, c);
}

void sele_atnu(std::vector<int>& flags, int sign, std::string& line) {
  const RangeCriterion c{"ATNU",
                         "atom numbers of ATNU",
                         false,
                         1,
                         params::mol.natom,
                         "Warning: cannot read atom numbers ATNU",
                         " zone of atom numbers: ",
                         "selected Atom1 to Atom2: ",
                         "selected the atom numbers ",
                         "selected the atom number : ",
                         " end sele_atnu "};
  select_range(flags, sign, line, c);
}

void seledisor(std::vector<int>& flags, int sign) {
  const auto& mol = params::mol;
  const std::string prefix = sign == 0 ? "DE" : "  ";
  filemodule::write_line(Stream::check, " end seledisor ");
  // The disorder threshold is the single-precision 0.99: an occupancy of 0.99 counts as disordered.
  const double threshold = static_cast<double>(0.99f);
  int count = 0;
  for (int i = 0; i < mol.natom; ++i) {
    if (mol.atomread[static_cast<std::size_t>(i)].occ <= threshold) {
      flags[static_cast<std::size_t>(i)] = sign;
      ++count;
    }
  }
  const std::string message = " " + prefix + "select  disordered atoms. Number=" + fmt_i(count, 5);
  filemodule::write_line(filemodule::dialogue_stream(), message);
  filemodule::write_line(Stream::check, " end seledisor ");
}

}  // namespace selection
