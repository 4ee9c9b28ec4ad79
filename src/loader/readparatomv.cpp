// The atom block of the parameters file: atom records, axis atoms, species list, highest level.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

#include "atomtypes/chemtypes.hpp"    // for create_chem_array, atomtypemodule state
#include "lib/fortran_format.hpp"     // for fmt_i, read_ints, read_reals, read_words
#include "lib/text_routines.hpp"      // for charemoveleft, charemovenoleft, nbwords, lc2uc
#include "loader/reader_support.hpp"  // for read_record
#include "loader/readpar.hpp"         // for readparatomv
#include "model/atom_lookup.hpp"      // for findat, findnatom, fullatom
#include "model/params.hpp"           // for the global molecule
#include "shell/errors.hpp"           // for errorw, errorw2
#include "shell/writers.hpp"          // for write_free, write_line
#include "symmetry/ortep_codes.hpp"   // for sym_cut

namespace model {

using atome_module::fit;
using filemodule::Stream;
using fortran::fmt_i;

namespace {

// No position, occupancy or displacement of a model comes near this size; a value beyond it is a
// typing error whose products would overflow.
constexpr double kLargestValue = 1.0e6;
// The most electrons a population can describe (the heaviest element has 103).
constexpr double kLargestPopulation = 1000.0;

// The name of population slot `slot` (1-based, as in the atom record) for messages.
std::string population_name(int slot) {
  static const char* const orders[] = {"dipole",       "quadrupole", "octupole",
                                       "hexadecapole", "32-pole",    "64-pole"};
  if (slot == 1) return "Pval";
  if (slot == 2) return "P00";
  int l = 1;
  while ((l + 1) * (l + 1) + 2 <= slot) ++l;
  return std::string(orders[l - 1]) + " population " + std::to_string(slot - (l * l + 2) + 1) + " of " +
         std::to_string(2 * l + 1);
}

// The words of one line of an atom read in order into its fields. A word that cannot be read as
// its field, or a field the line leaves out, ends the run naming the atom, the line as read, the
// file, the line number and the field: a value typed wrong must never silently become 0.
class AtomLine {
 public:
  // `shown` is the line as the message prints it, when the words are read from a part of it.
  AtomLine(std::string_view line, long line_no, int atom, std::string atom_label, std::string_view shown = {})
      : line_(lib::trim_right(shown.empty() ? line : shown)),
        words_(fortran::read_words(line)),
        line_no_(line_no),
        atom_(atom),
        label_(std::move(atom_label)) {}

  bool has_more() const { return pos_ < words_.size(); }
  std::size_t words_left() const { return words_.size() - pos_; }
  const std::string& line() const { return line_; }
  // The word read last (empty before the first).
  std::string last_word() const { return pos_ == 0 ? std::string() : words_[pos_ - 1]; }

  // A text field; false when the line has no more words.
  bool text(std::string& field, std::size_t width) {
    if (!has_more()) return false;
    field = fit(words_[pos_++], width);
    return true;
  }
  int integer(std::string_view field) {
    if (!has_more()) fail(field, "an integer", std::nullopt);
    const auto v = fortran::parse_int(words_[pos_]);
    if (!v) fail(field, "an integer (at most 10 digits)", words_[pos_]);
    ++pos_;
    return static_cast<int>(*v);
  }
  double real(std::string_view field) {
    if (!has_more()) fail(field, "a number", std::nullopt);
    const auto v = fortran::parse_real(words_[pos_]);
    if (!v || !std::isfinite(*v)) fail(field, "a number", words_[pos_]);
    if (std::abs(*v) > kLargestValue) fail(field, "a number of at most 1e6 in size", words_[pos_]);
    ++pos_;
    return *v;
  }
  // `count` values into consecutive slots, none larger in size than `largest`; `heading` is the
  // message's first text, `what` names the values expected, `name(k)` value k (1-based) of them.
  template <class Name>
  void reals(double* first, int count, std::string_view heading, std::string_view what, Name name,
             double largest = kLargestValue) {
    const std::size_t available = words_left();
    const std::string expected = std::to_string(count) + " values (" + std::string(what) + ")";
    for (int k = 0; k < count; ++k) {
      if (!has_more())
        stop(heading, expected, std::nullopt,
             " after " + std::to_string(available) + (available == 1 ? " value" : " values"), name(k + 1));
      const auto v = fortran::parse_real(words_[pos_]);
      if (!v || !std::isfinite(*v))
        stop(heading, expected, words_[pos_], " as value " + std::to_string(k + 1), name(k + 1));
      if (std::abs(*v) > largest)
        stop(heading, expected + " of at most " + fortran::free_real(largest) + " in size", words_[pos_],
             " as value " + std::to_string(k + 1), name(k + 1));
      first[k] = *v;
      ++pos_;
    }
  }
  // A line of values that holds more than its `count`: the values beyond would be dropped. Words
  // that are no number (a remark after the values) are not read, as beyond the last field of any
  // line; a number among them is a value lost.
  void no_more_values(int count, std::string_view what) const {
    for (std::size_t w = pos_; w < words_.size(); ++w) {
      if (!fortran::parse_real(words_[w])) continue;
      stop("too many values on a population line of atom #",
           std::to_string(count) + " values (" + std::string(what) + ")", words_[w],
           " as value " + std::to_string(w + 1) + ", of " + std::to_string(words_.size()) +
               " words on the line: check the level word (MON, DIP, QUA, OCT, HEX, 32P, 64P) of the atom",
           "value " + std::to_string(w + 1));
    }
  }

  // A value read but out of its range, the word read last.
  [[noreturn]] void refuse(std::string_view field, std::string_view expected) const {
    stop("invalid " + std::string(field) + " of atom #", expected, last_word(), {}, field);
  }
  [[noreturn]] void fail(std::string_view field, std::string_view expected, std::optional<std::string> found,
                         std::string_view where = {}) const {
    stop("cannot read the " + std::string(field) + " of atom #", expected, std::move(found), where, field);
  }
  [[noreturn]] void stop(std::string_view heading, std::string_view expected,
                         std::optional<std::string> found, std::string_view where,
                         std::string_view field) const {
    const std::string got = found ? "found \"" + *found + "\"" : "found nothing";
    shell::errorw(atom_, heading, "line: " + line_,
                  "atom " + label_ + ": expecting " + std::string(expected) + ", " + got +
                      std::string(where) + "; " + par_place(line_no_, field));
  }

 private:
  std::string line_;
  std::vector<std::string> words_;
  std::size_t pos_ = 0;
  long line_no_ = 0;
  int atom_ = 0;
  std::string label_;
};

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

bool three_atom_code(std::string code) {
  code = fit(code, 4);
  lib::lc2uc(code);
  code = std::string(lib::trim_right(code));
  return code == "3ZB" || code == "3ZX" || code == "3BZ";
}

int level_of_word(const std::string& word) {
  static const std::pair<const char*, int> table[] = {{"MON", 1}, {"DIP", 2}, {"QUA", 3}, {"OCT", 4},
                                                      {"HEX", 5}, {"32P", 6}, {"64P", 7}, {"COR", 1}};
  for (const auto& [w, l] : table)
    if (word == w) return l;
  return 0;
}

// The reader's position in the block, for the end-of-file message.
struct BlockCursor {
  std::istream& in;
  int& line_counter;
  int atom = 0;
  std::string where;

  // `field` names the line expected, for the message at the end of the file.
  std::string next(std::string_view field, std::size_t width = 150) {
    std::string line;
    if (!read_record(in, line, width)) {
      filemodule::write_free(Stream::report,
                             "Unexpected END of FILE  while READING MOLECULAR PARAMETERS FILE");
      shell::errorw(atom, fit("line #" + fmt_i(line_counter, 5), 20) + fit(where, 40),
                    "check if there are enough lines for multipoles",
                    "check if number of declared atoms is correct; the file ends before the " +
                        std::string(field) + "; " + par_place(params::state.parfile_line + 1, field));
    }
    return line;
  }
  long line_no() const { return params::state.parfile_line; }
};

// A line that holds only values (its first word a number): a population line, wherever it stands.
bool is_values_line(const std::string& line) {
  const auto words = fortran::read_words(line);
  return !words.empty() && fortran::parse_real(words.front()).has_value();
}

// A line of values, just read, after the last population line of atom number `atom` (`label`).
[[noreturn]] void refuse_values_line(int atom, const std::string& label, const std::string& line) {
  shell::errorw(atom, "a line of values follows the last population line of atom #",
                "line: " + std::string(lib::trim_right(line)),
                "atom " + label +
                    ": its level word reads no further line; check the level word (MON, DIP, QUA, OCT, HEX, "
                    "32P, 64P) or remove the line; " +
                    par_place(params::state.parfile_line, "population line"));
}

// The fields of the atom line, for messages (1-based word number).
std::string atom_line_field(std::size_t k) {
  static const char* const fields[] = {"ATOM keyword",     "atom number NUMAT",    "atom name ATNAME",
                                       "residue name RES", "residue number NRES",  "x coordinate",
                                       "y coordinate",     "z coordinate",         "occupancy Q",
                                       "multiplicity MUL", "chemical species CHEM"};
  return k >= 1 && k <= 11 ? fields[k - 1] : "word " + std::to_string(k);
}

// The label 0 says that no axis atom is given (the frame routine fills one in where it may).
bool names_no_atom(const std::string& label) {
  const auto v = fortran::read_ints(label, 1);
  return v && (*v)[0] == 0;
}

// True when a population of order 1 or more is not zero: the atom's frame then matters.
bool has_multipoles(const atome_module::atomtype& a) {
  return std::any_of(a.pop.begin() + 2, a.pop.end(), [](double p) { return p != 0.0; });
}

// A name for the messages of line 1 before the atom record holds it: name, residue, number.
std::string label_of_line(const std::string& line) {
  const auto words = fortran::read_words(line);
  if (words.size() < 5) return std::string();
  return words[2] + " " + words[3] + " " + words[4];
}

// The axis labels of one atom as written: two, or three after 3ZX, 3BZ and 3ZB.
using AxisLabels = std::array<std::string, 3>;

// The reader's own values, kept from one atom to the next when a line leaves them out.
struct KeptWords {
  std::string axis_code;
  std::string level_word;
  std::string kappa_word;
  int nkap = 0;
};

// Reads up to the ATOM line of atom i (the lines before it are echoed, counted and skipped) and
// returns it cleaned. `previous_atom` names the atom read last while only blank or comment lines
// follow it: a line of values there is a population line that its level does not read.
std::string find_atom_line(BlockCursor& cur, int i, int n, std::string& previous_atom) {
  for (;;) {
    std::string line = cur.next("ATOM line of atom " + std::to_string(i) + " of " + std::to_string(n));
    lib::charemoveleft(line);
    filemodule::write_line(Stream::check, lib::trim_right(line));
    ++cur.line_counter;
    std::string key = line.substr(0, 4);
    lib::lc2uc(key);
    if (key == "ATOM") return line;
    if (is_blank(line)) continue;
    if (!previous_atom.empty() && is_values_line(line)) refuse_values_line(i - 1, previous_atom, line);
    previous_atom.clear();
  }
}

// Line 1: number, name, residue, position, occupancy, multiplicity and species of atom i.
void read_atom_line(const std::string& line, long line_no, int i, atome_module::atomtype& a) {
  const std::string line1 = std::string(lib::trim_right(line));
  const int words = lib::nbwords(line);
  if (words < 11)
    shell::errorw(
        0, "ERROR: MISSING DATA FOR ATOM, format is :", "ATOM NUMAT ATNAME RES NRES  X Y Z Q  MUL CHEM",
        line1 + "; " + std::to_string(words) + " words of 11; " +
            par_place(line_no, atom_line_field(static_cast<std::size_t>(words) + 1)));
  {
    AtomLine p(line, line_no, i, label_of_line(line));
    std::string keyword;
    p.text(keyword, 4);
    p.integer("atom number NUMAT");
    p.text(a.name, 5);
    p.text(a.resname, 3);
    a.nres = p.integer("residue number NRES");
    a.xyz[0] = p.real("x coordinate");
    a.xyz[1] = p.real("y coordinate");
    a.xyz[2] = p.real("z coordinate");
    a.occ = p.real("occupancy Q");
    // Occupancy and multiplicity scale the atom's density: below 0 it turns negative.
    if (a.occ < 0.0) p.refuse("occupancy Q", "an occupancy of at least 0");
    a.amu = p.integer("multiplicity MUL");
    if (a.amu < 0.0) p.refuse("multiplicity MUL", "a multiplicity of at least 0");
    p.text(a.chem, 4);
  }
  a.chem[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(a.chem[0])));
  a.chem[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(a.chem[1])));
  if (is_blank(a.chem))
    shell::errorw(
        i, " No chemical species read for the atom n°:", line1,
        "the format is : A4, I, A5, A3, I, 4 reals, I, A4; " + par_place(line_no, "chemical species CHEM"));
  a.nat = i;
  if (a.nres > 9999)
    shell::errorw(a.nres, "ERROR:  USE RESIDUE NUMBERS < 9999 !!", line1,
                  "the residue number is at most 9999; " + par_place(line_no, "residue number NRES"));
}

// The words of line 2 into the kept words and the labels: axis code, axis atoms, level, kappa set.
void read_axis_words(AtomLine& p, AxisLabels& labels, KeptWords& kept) {
  std::string code;
  if (p.text(code, 4)) kept.axis_code = code;
  const int nlabels = three_atom_code(kept.axis_code) ? 3 : 2;
  for (int k = 0; k < nlabels; ++k) p.text(labels[static_cast<std::size_t>(k)], 24);
  std::string word;
  if (p.text(word, 3)) kept.level_word = word;
  if (!p.text(word, 6)) return;
  kept.kappa_word = word;
  const std::string written(lib::trim_right(word));
  const std::string number =
      std::string(lib::trim_right(kept.kappa_word)).substr(std::min<std::size_t>(1, word.size()));
  if (number.empty()) return;
  const auto v = fortran::read_ints(number, 1);
  if (!v) p.fail("kappa set word", "a letter followed by the kappa set number, as K1", written);
  // K0 is read as set 0, which the checks of the atom list turn into set 1, as when no kappa word
  // is given; a negative number names no set at all.
  if ((*v)[0] < 0) p.fail("kappa set word", "a kappa set number of at least 0, as K1", written);
  kept.nkap = static_cast<int>((*v)[0]);
}

// Line 2 of atom i (`named`, its label): the axis definition, the multipole level, the kappa set.
void read_axis_line(BlockCursor& cur, int i, const std::string& named, atome_module::atomtype& a,
                    AxisLabels& labels, KeptWords& kept) {
  const int nkappa = params::state.mol.nkappa;
  std::string line = cur.next("axis line of atom " + named);
  lib::charemovenoleft(line);
  const long line_no = cur.line_no();
  const std::string line2 = std::string(lib::trim_right(line));
  filemodule::write_line(Stream::check, line2);
  ++cur.line_counter;
  {
    AtomLine p(line, line_no, i, named);
    read_axis_words(p, labels, kept);
  }
  const std::string label = fullatom(i);
  const std::string code = std::string(lib::trim_right(kept.axis_code));
  if (code.size() <= 1)
    shell::errorw(i, "ERROR: MISSING AXES DEFINITION ON ATOM", line2,
                  "atom " + named + ": expecting an axis code (as XY) and the axis atoms; " +
                      par_place(line_no, "axis code"));
  a.axis = code.size() == 2 ? " " + code : code.substr(code.size() - 3);
  if (kept.nkap > nkappa)
    shell::errorw(kept.nkap, " kappa # is larger than number of kappas", "line: " + line2,
                  "atom:  " + label + "; " + std::to_string(nkappa) + " kappa sets; " +
                      par_place(line_no, "kappa set word"));
  a.nkap = kept.nkap;
  std::string level_upper = fit(kept.level_word, 3);
  lib::lc2uc(level_upper);
  a.level = level_of_word(level_upper);
  // A misspelt level would silently drop every population of the atom.
  if (a.level == 0)
    shell::errorw(i,
                  " unknown multipole level word \"" + std::string(lib::trim_right(kept.level_word)) + "\"",
                  "line: " + line2,
                  "atom:  " + label + "  expecting MON, COR, DIP, QUA, OCT, HEX, 32P or 64P; " +
                      par_place(line_no, "level word"));
}

// Line 3: the thermal parameters, the keyword read from column 2.
void read_thermal_line(BlockCursor& cur, int i, const std::string& named, atome_module::atomtype& a) {
  static const char* const uij_names[] = {"U11", "U22", "U33", "U12", "U13", "U23"};
  cur.where = " 3nd Line " + fullatom(i) + " for ATOM #";
  std::string line = cur.next("thermal line of atom " + named);
  lib::charemovenoleft(line);
  filemodule::write_line(Stream::check, lib::trim_right(line));
  ++cur.line_counter;
  AtomLine p(line.substr(1), cur.line_no(), i, named, line);
  std::string keyword(3, ' ');
  p.text(keyword, 3);
  a.itherm = keyword == "ANI" ? 2 : 1;
  auto uij_name = [](int k) { return "displacement " + std::string(uij_names[k - 1]); };
  if (keyword == "ISO") {
    a.uij[0] = p.real("isotropic displacement UISO");
  } else if (keyword == "ANI") {
    p.reals(a.uij.data(), 6, "cannot read the displacements UANI of atom #", "U11 U22 U33 U12 U13 U23",
            uij_name);
  } else {
    // Another keyword (a blank before UISO gives "UIS") takes up to six values: at least one must
    // be there, and each one given must be a number.
    const int given = static_cast<int>(std::min<std::size_t>(p.words_left(), 6));
    p.reals(a.uij.data(), std::max(given, 1), "cannot read the displacements of atom #",
            "UISO U, or UANI U11 U22 U33 U12 U13 U23, the keyword from column 1", uij_name);
  }
}

// Line 4: Pval and the populations up to l = 2, as many as the level of atom i reads.
void read_first_population_line(BlockCursor& cur, int i, const std::string& named, const KeptWords& kept,
                                atome_module::atomtype& a) {
  std::string line = cur.next("first population line of atom " + named);
  lib::charemovenoleft(line);
  filemodule::write_line(Stream::check, lib::trim_right(line));
  ++cur.line_counter;
  auto name = [](int k) { return population_name(k); };
  AtomLine p(line, cur.line_no(), i, named);
  if (a.level == 1) {
    std::string level_upper = fit(kept.level_word, 3);
    lib::lc2uc(level_upper);
    p.reals(a.pop.data(), 2, "cannot read monopole Pval of atom #", "Pval P00", name, kLargestPopulation);
    p.no_more_values(2, "Pval P00, for the level " + std::string(lib::trim_right(level_upper)));
  } else if (a.level == 2) {
    p.reals(a.pop.data(), 5, "cannot read monopole and dipole populations of atom #",
            "Pval, P00 and three dipoles", name, kLargestPopulation);
    p.no_more_values(5, "Pval, P00 and three dipoles, for the level DIP");
  } else if (a.level >= 3) {
    p.reals(a.pop.data(), 10, "cannot read monopole, dipole and quadrupole populations of atom #",
            "Pval, P00, three dipoles and five quadrupoles", name, kLargestPopulation);
    p.no_more_values(10, "Pval, P00, three dipoles and five quadrupoles, on the first population line");
  }
}

// Lines 5 to 8: one line per further order that the level of atom i reaches; a blank line leaves
// that order at 0.
void read_further_population_lines(BlockCursor& cur, int i, const std::string& named,
                                   atome_module::atomtype& a) {
  struct Further {
    int level, first, count;
    const char* where;
    const char* message;
    const char* what;
  };
  static const Further further[] = {
      {4, 11, 7, "", "cannot read octapoles of atom #", "seven octupoles"},
      {5, 18, 9, "", "cannot read hexadecapoles of atom #", "nine hexadecapoles"},
      {6, 27, 11, " 6th Line   for ATOM #", "cannot read 32-poles of atom #", "eleven 32-poles"},
      {7, 38, 13, " 7th Line   for ATOM #", "cannot read 64-poles of atom #", "thirteen 64-poles"},
  };
  const std::string label = fullatom(i);
  for (const auto& f : further) {
    if (a.level < f.level) break;
    if (f.level == 6)
      filemodule::write_free(Stream::check, std::string(lib::trim_right(a.name)) + " " +
                                                std::to_string(a.nres) + " has 32-polar level");
    if (f.level == 7)
      filemodule::write_free(Stream::check, std::string(lib::trim_right(a.name)) + " " +
                                                std::to_string(a.nres) + " has 64-polar level");
    cur.where = f.level == 4   ? " multipoles reading " + label + " : 4th"
                : f.level == 5 ? "9 hexadecapoles  5th Line " + label
                               : std::string(f.where);
    std::string line = cur.next(std::string(f.what) + " line of atom " + named);
    lib::charemovenoleft(line);
    ++cur.line_counter;
    const auto name = [&f](int k) { return population_name(f.first + k - 1); };
    if (is_blank(line)) continue;
    AtomLine p(line, cur.line_no(), i, named);
    p.reals(a.pop.data() + (f.first - 1), f.count, f.message, f.what, name, kLargestPopulation);
    p.no_more_values(f.count, f.what);
  }
}

// Nothing after the last atom is read; an atom record there (more atoms than the ATOMS record
// declares) or a population line right after the last atom would be lost in silence. The files
// written by the program end with STOP, after which nothing is looked at.
void check_after_last_atom(std::istream& in, int n, std::string previous_atom) {
  for (;;) {
    std::string line;
    if (!read_record(in, line, 150)) return;
    lib::charemoveleft(line);
    std::string key = line.substr(0, 4);
    lib::lc2uc(key);
    if (key == "STOP") return;
    if (key == "ATOM")
      shell::errorw(n, "more atoms in the parameters file than the ATOMS record declares:",
                    "line: " + std::string(lib::trim_right(line)),
                    "the ATOMS record declares " + std::to_string(n) + (n == 1 ? " atom" : " atoms") +
                        ": declare them all, or remove the atoms left over; " +
                        par_place(params::state.parfile_line, "ATOM record after the last declared atom"));
    if (is_blank(line)) continue;
    if (!previous_atom.empty() && is_values_line(line)) refuse_values_line(n, previous_atom, line);
    previous_atom.clear();
  }
}

// The number of the atom that axis label `lab` of atom `a` names (`k`, 0-based, its place on the
// line; its symmetry code already cut off); 0 when it names none.
int axis_atom_number(const atome_module::atomtype& a, int k, const std::string& lab) {
  if (lab.find('_') != std::string::npos) return findnatom(lib::trim_right(lab));
  const auto v = fortran::read_ints(lab, 1);
  if (v && (*v)[0] != 0) return static_cast<int>((*v)[0]);
  int number = findat(lab.substr(0, 5), a.nres);
  const std::size_t p = lab.find_first_not_of(' ');
  if (k < 2 && number == 0 && p != std::string::npos && lab[p] == 'D') number = findat(lab.substr(0, 5), 0);
  return number;
}

// Axis atoms, once every name of the block is known.
void resolve_axis_atoms(const std::vector<AxisLabels>& labels) {
  auto& mol = params::state.mol;
  for (int i = 1; i <= mol.natom; ++i) {
    auto& a = mol.atomread[static_cast<std::size_t>(i - 1)];
    const int nlabels = three_atom_code(a.axis) ? 3 : 2;
    for (int k = 0; k < nlabels; ++k) {
      const std::string& written = labels[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(k)];
      std::string lab = written;
      std::string code;
      symmetry::sym_cut(lab, code);
      const int number = axis_atom_number(a, k, lab);
      // A label that names no atom would let the frame be filled in with other atoms: refused as
      // soon as a multipole population (order 1 or more) of the atom depends on the frame.
      if (number == 0 && !is_blank(lab) && !names_no_atom(lab) && has_multipoles(a))
        shell::errorw(
            i, "for atom " + std::string(lib::trim_right(a.name)) + " " + std::to_string(a.nres) + "   #",
            "Atom not found for local axes, direction #" + std::to_string(k + 1) + ": \"" +
                std::string(lib::trim_right(written)) + "\"",
            "Notice, if residue number is different from atom, it needs to be specified, e.g.  C_4; " +
                par_place(params::state.atom_lines[static_cast<std::size_t>(i - 1)] + 1,
                          "axis atom " + std::to_string(k + 1)));
      const std::string sym8 = fit(code, 8);
      if (k == 0) {
        a.nax = number;
        a.symx = sym8;
      } else if (k == 1) {
        a.nay = number;
        a.symy = sym8;
      } else {
        a.naz = number;
        if (number != 0) a.symz = sym8;
      }
    }
  }
}

// The species in order of first appearance: the species array of the model and each atom's index.
void build_species_list() {
  auto& mol = params::state.mol;
  std::vector<std::string> species;
  for (const auto& a : mol.atomread)
    if (std::find(species.begin(), species.end(), a.chem) == species.end()) species.push_back(a.chem);
  auto& types = atomtypemodule::state;
  types.nchemlist = static_cast<int>(species.size());
  filemodule::write_line(Stream::check, " chemical types read in parameter file : ");
  std::string names;
  for (const auto& s : species) names += fit(s, 4);
  filemodule::write_line(Stream::check, names);
  if (types.nchemlist <= 0)
    shell::errorw(types.nchemlist, " Nb of chemical species is invalid in readparatomv:", "", "");
  atomchemtype::create_chem_array(types.nchemlist, types.chemicallist);
  std::string listed = "chem list: ";
  for (std::size_t k = 0; k < species.size(); ++k) {
    types.chemicallist[k].chemtype = fit(species[k], 4);
    listed += " " + fit(species[k], 4);
  }
  filemodule::write_free(Stream::check, listed);
  for (auto& a : mol.atomread)
    a.nchem = static_cast<int>(std::find(species.begin(), species.end(), a.chem) - species.begin()) + 1;
}

}  // namespace

void readparatomv(std::istream& in, int /*unused*/, int& line_counter) {
  auto& mol = params::state.mol;
  const int n = mol.natom;
  filemodule::write_line(Stream::check, " Start readparatomv  ");
  filemodule::write_line(Stream::check, " Number of atoms declared :" + fmt_i(n, 6));
  std::vector<AxisLabels> labels(static_cast<std::size_t>(n),
                                 {std::string(24, ' '), std::string(24, ' '), std::string(24, ' ')});
  params::state.atom_lines.assign(static_cast<std::size_t>(n), 0);
  BlockCursor cur{in, line_counter, 0, std::string()};
  KeptWords kept;
  std::string previous_atom;
  for (int i = 1; i <= n; ++i) {
    auto& a = mol.atomread[static_cast<std::size_t>(i - 1)];
    cur.atom = i;
    cur.where = " 1st Line for ATOM #";
    const std::string line = find_atom_line(cur, i, n, previous_atom);
    params::state.atom_lines[static_cast<std::size_t>(i - 1)] = cur.line_no();
    read_atom_line(line, cur.line_no(), i, a);
    const std::string named(lib::trim_right(fullatom(i)));  // for the messages of the value checks
    read_axis_line(cur, i, named, a, labels[static_cast<std::size_t>(i - 1)], kept);
    read_thermal_line(cur, i, named, a);
    read_first_population_line(cur, i, named, kept, a);
    read_further_population_lines(cur, i, named, a);
    previous_atom = named;
  }
  check_after_last_atom(in, n, previous_atom);
  resolve_axis_atoms(labels);
  build_species_list();
  filemodule::write_line(Stream::check, "finished reading atoms ");
  int level_max = 0;
  for (const auto& a : mol.atomread) level_max = std::max(level_max, a.level);
  params::state.level_max = level_max;
}

}  // namespace model
