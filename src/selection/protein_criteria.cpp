// The protein criteria MACH (main-chain atoms) and PEPT (peptide units) of the selection language.
#include "selection/protein_criteria.hpp"

#include <algorithm>
#include <string>

#include "lib/fortran_format.hpp"     // for fmt_i, read_ints
#include "lib/text_routines.hpp"      // for fit, len_trim, trim_right
#include "model/params.hpp"           // for the atoms and the largest residue number
#include "selection/dialogue_io.hpp"  // for answer lines and the journal
#include "shell/dialogue.hpp"         // for answer_refused
#include "shell/writers.hpp"          // for write_line, write

namespace selection {

using filemodule::Stream;
using fortran::fmt_i;

namespace {

// A base name and its alternative-conformation forms with the suffixes a, b, c.
bool named(const std::string& name5, std::initializer_list<const char*> bases) {
  // The whole five-character field is compared and case counts, so with base "C" and suffix "a"
  // the name "Ca" matches as a conformer form of C, while "CA" matches only where the caller lists
  // it as a base of its own.
  for (const char* base : bases) {
    for (const char* suffix : {"", "a", "b", "c"})
      if (name5 == lib::fit(std::string(base) + suffix, 5)) return true;
  }
  return false;
}

// The two residue numbers in the order they were typed. They may be descending, so each caller
// swaps them before use. A single accepted number is stored in both.
struct Bounds {
  int first = 0, second = 0;
};

constexpr const char* kRangeQuestion = "1st and last residues";

// The range dialogue shared by both criteria; nullopt for an empty answer.
std::optional<Bounds> ask_range(bool peptide) {
  // Both limits of the accepted range are inclusive, so with a largest residue number of 120 the
  // values 1 and 120 pass while 0 and 121 are refused.
  const int high = params::state.nres_max;
  if (io::interactive()) {
    filemodule::write_line(Stream::console, "");
    filemodule::write_line(
        Stream::console,
        std::string(peptide ? "  Range of peptide unit residues numbers :                 ( 1,"
                            : "  Range of residue numbers :                               ( 1,") +
            fmt_i(high, 4) + ")");
    filemodule::write(Stream::console, "  1st and last residues     :  ");
  }
  // The test takes the wide integer as read, before the cast to int, so an oversized number is
  // refused instead of being narrowed into a valid-looking one.
  const auto in_range = [high](long long v) { return v >= 1 && v <= high; };
  // A refused answer goes round again. An accepted range or an empty line returns to the caller.
  // The dereference of the answer relies on end_of_input not returning.
  for (;;) {
    auto read = io::read_answer(io::LineKind::answer);
    if (!read) io::end_of_input(peptide ? "PEPT" : "MACH");
    const std::string& answer = *read;
    filemodule::write_line(Stream::report, lib::trim_right(answer));
    // An empty line is the way out without a range: the callers then return at once and leave the
    // flags as they were.
    if (lib::len_trim(answer) == 0) return std::nullopt;
    io::stop_if_asked(lib::trim(answer));
    // Two integers are tried before one, so a pair with one bad member is refused as a whole. With
    // a limit of 120, "5 130" is asked again and is not taken as residue 5 alone.
    if (auto two = fortran::read_ints(answer, 2)) {
      if (in_range((*two)[0]) && in_range((*two)[1]))
        return Bounds{static_cast<int>((*two)[0]), static_cast<int>((*two)[1])};
      shell::answer_refused(kRangeQuestion, answer,
                            "a residue number is outside 1 to " + std::to_string(high) + ": asked again");
      continue;
    }
    // A unit spans residue i and residue i + 1, so PEPT accepts nothing less than two integers.
    // MACH goes on to the single-number case below.
    if (peptide) {
      filemodule::write_line(Stream::console, "WARNING: You entered only one residue number");
      filemodule::write_line(Stream::console, "Enter at least 2 residues in order to get 1 peptide unit");
      shell::answer_refused(kRangeQuestion, answer, "a peptide unit needs two residue numbers: asked again");
      continue;
    }
    // One number stands for a range of one residue: "7" gives the bounds 7 and 7, which the
    // inclusive tests of sele_mainchain take as residue 7 alone.
    if (auto one = fortran::read_ints(answer, 1); one && in_range((*one)[0]))
      return Bounds{static_cast<int>((*one)[0]), static_cast<int>((*one)[0])};
    shell::answer_refused(kRangeQuestion, answer,
                          "no residue number in 1 to " + std::to_string(high) + ": asked again");
  }
}

// Called after the bounds are put in ascending order, so the report, the journal and the console
// show the range that is applied, not the order typed. The report line is written in both modes,
// the journal and console lines only in an interactive run.
void report_range(const Bounds& b, const std::string& prefix, const char* report_text, const char* plural,
                  const char* singular) {
  filemodule::write_line(Stream::report, std::string(report_text) + prefix + "selected nr1 to nr2: " +
                                             fmt_i(b.first, 5) + fmt_i(b.second, 5));
  if (!io::interactive()) return;
  io::journal(fmt_i(b.first, 5) + fmt_i(b.second, 5));
  if (b.first != b.second)
    filemodule::write_line(
        Stream::console, "  You have  " + prefix + plural + fmt_i(b.first, 5) + "  to" + fmt_i(b.second, 5));
  else
    filemodule::write_line(Stream::console, "  You have  " + prefix + singular + fmt_i(b.first, 5));
}

}  // namespace

// Writes sign, 1 to select or 0 to deselect, into the flags of the matching atoms and leaves the
// others alone, so that successive steps add up. The flags are indexed without a check and must
// hold at least natom entries.
void sele_mainchain(std::vector<int>& flags, int sign) {
  const auto& mol = params::mol;
  auto range = ask_range(false);
  if (!range) return;
  if (range->first > range->second) std::swap(range->first, range->second);
  report_range(*range, sign == 0 ? "DE" : "  ", " mainchain atoms from residues",
               "selected the mainchain atoms from residue ", "selected the mainchain atoms from residue : ");
  for (int i = 0; i < mol.natom; ++i) {
    const auto& a = mol.atomread[static_cast<std::size_t>(i)];
    if (a.nres >= range->first && a.nres <= range->second &&
        named(a.name, {"C", "O", "H0", "N", "CA", "HA", "HA1"}))
      flags[static_cast<std::size_t>(i)] = sign;
  }
  filemodule::write_line(Stream::check, " end selemainchain ");
}

// Works on the flags as sele_mainchain does, but the two ends of the range are treated
// differently, because the first residue gives only its C=O and the last only its N-H.
void sele_pept(std::vector<int>& flags, int sign) {
  const auto& mol = params::mol;
  auto range = ask_range(true);
  if (!range) return;
  if (range->first > range->second) std::swap(range->first, range->second);
  report_range(*range, sign == 0 ? "DE" : "  ", " peptide unit residue zones ",
               "selected the peptide unit residue numbers ", "selected the peptide unit residue number : ");
  // Residues n to m hold the m - n units joining residue i (its C=O) to residue i + 1 (its N-H).
  for (int i = 0; i < mol.natom; ++i) {
    const auto& a = mol.atomread[static_cast<std::size_t>(i)];
    // For residues 3 to 5 this takes C and O of 3 and 4, and the next line N and H0 of 4 and 5:
    // two units. N of residue 3 and C of residue 5 keep their flags. Equal bounds match no atom in
    // either test.
    const bool carbonyl = a.nres >= range->first && a.nres <= range->second - 1 && named(a.name, {"C", "O"});
    const bool amide = a.nres >= range->first + 1 && a.nres <= range->second && named(a.name, {"N", "H0"});
    if (carbonyl || amide) flags[static_cast<std::size_t>(i)] = sign;
  }
  filemodule::write_line(Stream::check, " end selepept ");
}

}  // namespace selection
