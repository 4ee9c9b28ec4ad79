// Reading the pair lines and the type lines of the van der Waals coefficients file.
#include "energies/vdwaals.hpp"

#include <optional>

#include "lib/fortran_format.hpp"  // for the free-format words and the fixed fields
#include "lib/text_routines.hpp"   // for charemoveleft, nbwords, fit
#include "shell/reader_place.hpp"  // for read_record_line
#include "shell/shell_text.hpp"    // for cat, trimmed
#include "shell/writers.hpp"       // for write_line

namespace vdwaals {
namespace {

using filemodule::Stream;
using shell::text::cat;

// The next line as the reader sees it: its first 80 characters, blank padded, cleaned.
std::optional<std::string> next_line(std::istream& file, std::string_view file_name) {
  std::string raw;
  if (!shell::read_record_line(file, raw, file_name, "a van der Waals coefficients file"))
    return std::nullopt;
  // The cut comes before the cleaning, so a word beyond column 80 is lost and the callers' word
  // counts do not include it.
  std::string line = lib::fit(raw, 80);
  lib::charemoveleft(line);
  return line;
}

// The flags are cleared first because an earlier read to the end of the file leaves the stream
// failed, and seekg does nothing on a failed stream. Both readers call this, so they can run in
// either order and on each pass.
void rewind(std::istream& file) {
  file.clear();
  file.seekg(0);
}

// Decodes the words of a line as `nnames` names followed by `nvalues` numbers. Names and numbers
// decoded before a failing field keep their values; the failing field and those after it are zero.
// False when a field could not be decoded.
bool decode(const std::string& line, int nnames, int nvalues, std::vector<std::string>& names,
            std::vector<double>& values) {
  // One word index runs through the names and on into the numbers, and words left over are
  // ignored. With two names and two values, "C O 12.5 x" gives the names C and O, the values 12.5
  // and 0, and false.
  const auto words = fortran::read_words(line);
  // Both vectors get their full size before any word is decoded, so callers may index them even
  // after a false return, and nothing remains from the previous line.
  names.assign(static_cast<std::size_t>(nnames), std::string(4, ' '));
  values.assign(static_cast<std::size_t>(nvalues), 0.0);
  std::size_t w = 0;
  for (int i = 0; i < nnames; ++i, ++w) {
    if (w >= words.size()) return false;
    names[static_cast<std::size_t>(i)] = type_name(words[w]);
  }
  for (int i = 0; i < nvalues; ++i, ++w) {
    if (w >= words.size()) return false;
    const auto value = fortran::parse_real(words[w]);
    if (!value) return false;
    values[static_cast<std::size_t>(i)] = *value;
  }
  return true;
}

void warn(std::string_view text, const std::string& line, std::string_view closing,
          std::string_view file_name) {
  filemodule::write_line(Stream::console, "");
  filemodule::write_line(Stream::console, text);
  filemodule::write_line(Stream::console, cat({" in line ", lib::fit(line, 80)}));
  filemodule::write_line(Stream::console, cat({closing, shell::text::trimmed(file_name)}));
}

}  // namespace

// Names must pass through here before they are compared: "Ho" becomes "Ho" plus two blanks, and
// longer names that share their first four characters become the same type.
std::string type_name(std::string_view word) { return lib::fit(word, 4); }

// Entry k of `names` and of the three coefficient arrays belongs to the same stored line. The
// names go to the caller's table but the coefficients to the shared state, so a later call with
// another table replaces the coefficients that the first table's names refer to.
void read_vdw_coef_ij(int ncoef, PairTable& names, std::istream& file, Stream echo,
                      std::string_view file_name) {
  auto& st = state;
  names.assign(pair_lines_min, {std::string(4, ' '), std::string(4, ' ')});
  st.vdw_aij.assign(pair_lines_min, 0.0);
  st.vdw_bij.assign(pair_lines_min, 0.0);
  st.vdw_cij.assign(pair_lines_min, 0.0);
  rewind(file);
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "chem1 chem2     disp_aij      rep_bij     rep_cij");
  std::size_t stored = 0;
  std::vector<std::string> pair;
  std::vector<double> coef;
  while (const auto read = next_line(file, file_name)) {
    const std::string& line = *read;
    if (lib::len_trim(line) == 0) continue;
    const int words = lib::nbwords(line);
    // A line needs two names and `ncoef` numbers. With two coefficients a five-word line is
    // accepted and its last word ignored; with three, a four-word line is skipped.
    if (words < 4 || (ncoef == 3 && words < 5)) continue;
    if (!decode(line, 2, 2, pair, coef))
      warn(" Warning expecting:  chemj chemi Aij Bij  ", line, " of van der Waals energy file: ", file_name);
    if (ncoef == 3) {
      // This decode refills `pair` and `coef` from the start, so the stored values are those of
      // the three-coefficient reading.
      if (!decode(line, 2, 3, pair, coef))
        warn("Warning expecting:  chemj chemi Aij Bij Cij ", line,
             "in van der Waals energy file: ", file_name);
      std::string shown = fortran::fmt_a(pair[0], 5) + fortran::fmt_a(pair[1], 5);
      for (double v : coef) shown += fortran::fmt_f(v, 13, 4);
      filemodule::write_line(Stream::console, shown);
      // The test keeps the line from appearing twice when the caller's echo stream is the console
      // itself.
      if (echo != Stream::console) filemodule::write_line(echo, shown);
    } else {
      if (!decode(line, 2, 2, pair, coef))
        warn("Warning expecting:  chemj chemi Aij Bij   ", line, "in van der Waals energy file: ", file_name);
      filemodule::write_line(Stream::console, fortran::fmt_a(pair[0], 5) + fortran::fmt_a(pair[1], 5) +
                                                  fortran::fmt_f(coef[0], 9, 4) +
                                                  fortran::fmt_f(coef[1], 9, 4));
      // The two-coefficient decode leaves `coef` with two entries; the added zero makes coef[2]
      // valid for the store and the check listing below.
      coef.push_back(0.0);
    }
    // The size of `names` stands for all four tables, which start equal and must grow together.
    // The first growth comes at the 101st stored line; after that each line adds one entry.
    if (stored == names.size()) {
      names.push_back({std::string(4, ' '), std::string(4, ' ')});
      st.vdw_aij.push_back(0.0);
      st.vdw_bij.push_back(0.0);
      st.vdw_cij.push_back(0.0);
    }
    names[stored] = {pair[0], pair[1]};
    st.vdw_aij[stored] = coef[0];
    st.vdw_bij[stored] = coef[1];
    st.vdw_cij[stored] = coef[2];
    ++stored;
    filemodule::write_line(Stream::check,
                           cat({"  ", pair[0], "  ", pair[1], fortran::fmt_f(coef[0], 12, 5),
                                fortran::fmt_f(coef[1], 12, 5), fortran::fmt_f(coef[2], 12, 5)}));
  }
}

// Works like the pair reader but fills only the shared state, and leaves the pair coefficients
// alone.
void read_vdw_coef_er(std::istream& file, std::string_view file_name) {
  auto& st = state;
  st.vdw_chem.assign(type_lines_min, std::string(4, ' '));
  st.vdw_eps.assign(type_lines_min, 0.0);
  st.vdw_r0.assign(type_lines_min, 0.0);
  rewind(file);
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "chem    EPS    R0 ");
  std::size_t stored = 0;
  std::vector<std::string> type;
  std::vector<double> coef;
  while (const auto read = next_line(file, file_name)) {
    const std::string& line = *read;
    // Only a minimum is tested, so a longer line is read by its first three words.
    if (lib::len_trim(line) == 0 || lib::nbwords(line) < 3) continue;
    if (!decode(line, 1, 2, type, coef))
      warn("Warning expecting:  Chem Eps R0  ", line, "in van der Waals energy coef file: ", file_name);
    if (stored == st.vdw_chem.size()) {
      st.vdw_chem.push_back(std::string(4, ' '));
      st.vdw_eps.push_back(0.0);
      st.vdw_r0.push_back(0.0);
    }
    st.vdw_chem[stored] = type[0];
    st.vdw_eps[stored] = coef[0];
    st.vdw_r0[stored] = coef[1];
    ++stored;
    filemodule::write_line(
        Stream::check, cat({"  ", type[0], fortran::fmt_f(coef[0], 12, 5), fortran::fmt_f(coef[1], 12, 5)}));
  }
  // The table sizes do not give the number of lines: 12 type lines leave 50 entries and a count of
  // 12. A file with no type lines sets the count to zero.
  st.vdw_nchem = static_cast<int>(stored);
}

}  // namespace vdwaals
