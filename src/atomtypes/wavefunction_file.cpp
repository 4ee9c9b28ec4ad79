// Reading the orbital wave functions of the species from a wave-function file of either family.
#include "atomtypes/wavefunction_file.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <span>

#include "atomtypes/listing.hpp"    // for free-format items, trimmed
#include "lib/fortran_format.hpp"   // for list-directed reads and fields
#include "lib/text_routines.hpp"    // for charemoveleft, removequotes, nbwords
#include "platform/platform.hpp"    // for the pause
#include "shell/errors.hpp"         // for errorw, erralloc
#include "shell/filemodule.hpp"     // for the file table
#include "shell/initfile.hpp"       // for librqubrex
#include "shell/library_files.hpp"  // for find_library_file
#include "shell/reader_place.hpp"   // for the file, line and field of a failure
#include "shell/run_mode.hpp"       // for dialogue_stream, interactive
#include "shell/writers.hpp"        // for write_line, flush, write_free

namespace species {

namespace {

using filemodule::Stream;
using listing::item;
using listing::trimmed;

// Handed to read_record_line together with the file name at each read, as the description of what
// is being read.
constexpr std::string_view kKind = "a wave-function file";

// Reads lines until one holds a free-format item and leaves the stream just after it, so a caller
// that wants the file from its start must rewind. False means that the file held nothing but blank
// lines, or no lines.
bool first_item(std::istream& in, const std::string& name) {
  std::string line;
  while (shell::read_record_line(in, line, name, kKind))
    if (!fortran::read_words(line).empty()) return true;
  return false;
}

// Shared by the report and the dialogue stream. With leading_blank set, the lines that start with
// b are shifted by one column and an empty line closes the text; the other lines are the same for
// both.
void message_lines(Stream s, const std::string& ini, bool leading_blank) {
  const std::string b = leading_blank ? " " : "";
  filemodule::write_line(s, b + "check  'FILE  WAVE'  declaration in qubrex initialization file:");
  filemodule::write_line(s, b + ini);
  filemodule::write_line(s, "");
  filemodule::write_line(s, " you can type qubrex command  INIT   to define  WAVE FUNCTIONS file at first ");
  filemodule::write_line(s, "");
  filemodule::write_line(s, "WAVEF can also be declared in FILE menu of KelpoGUI");
  filemodule::write_line(s, b + "WAVEF can also be declared in  Options / Preferences  menu of KelpoViewer");
  if (leading_blank) filemodule::write_line(s, "");
}

}  // namespace

// Loops until a wave-function file is open and then returns 0, the single value it can return;
// every failure it does not retry ends the run through errorw. On return the stream stands at the
// start of the file and wavefile_name holds the path that was opened.
int openwavfil(shell::TextStream& stream) {
  auto& files = filemodule::state;
  const Stream channel = filemodule::dialogue_stream();
  for (int attempt = 1;; ++attempt) {
    // The lookup is repeated on each pass from the name held in library_files::state, so a name
    // changed there during the librqubrex call below is picked up by the next attempt.
    const shell::LibraryFile file =
        shell::find_library_file(library_files::state.wavefile_name, "WAVEF", "WAVE");
    const std::string name = file.path;
    if (file.found && listing::open_existing(stream, name)) {
      filemodule::write_line(Stream::check, "OPENED WAVE FILE :  " + name);
      filemodule::note_input(name, "the wave-function file");
      // An existing but blank file opens without trouble, so it has to be caught here; otherwise
      // it would show up later as a species that cannot be found.
      if (!first_item(stream, name))
        shell::errorw(0, name, "cannot read in WAVE FILE", "file is empty or protected");
      // The test above has consumed lines, and in a short file it may have reached the end. The
      // state flags are cleared before the seek, because a stream in a failed state does not move.
      stream.clear();
      stream.seekg(0);
      // Storing the resolved path makes later openings start from it, and makes file_name(), and
      // so the error messages of the readers, name the file that was really opened.
      library_files::state.wavefile_name = name;
      filemodule::write_line(Stream::check, " openwavefil done.  WAVE FILE FOUND ? : T");
      return 0;
    }
    for (Stream s : {Stream::console, Stream::report}) {
      filemodule::write_line(s, "");
      // A file that is there but cannot be read is named with why, not as a missing one.
      if (file.refused.empty()) {
        filemodule::write_line(s, " WARNING !!  WAVE FUNCTIONS  FILE not found : " + name);
      } else {
        filemodule::write_line(s, " WARNING !!  WAVE FUNCTIONS  FILE cannot be read : " + name);
        filemodule::write_line(s, " " + file.refused);
      }
    }
    const std::string ini = trimmed(files.ini_path);
    message_lines(Stream::report, ini, false);
    message_lines(channel, ini, true);
    if (!filemodule::interactive()) {
      // Commands-file mode: nobody can answer a dialogue, and the run must end as a failure.
      filemodule::write_line(Stream::console, "stopping qubrex");
      if (file.refused.empty())
        shell::errorw(0, " WAVE FUNCTIONS  FILE not found : ", name,
                      "check 'FILE  WAVE'  declaration in " + ini);
      shell::errorw(0, " WAVE FUNCTIONS  FILE cannot be read : ", name + ": " + file.refused,
                    "check 'FILE  WAVE'  declaration in " + ini);
    }
    // Both streams are flushed before the dialogue starts, so that the warnings above are already
    // in the files while the user is being asked.
    filemodule::flush(Stream::report);
    filemodule::flush(Stream::check);
    shell::librqubrex();
    // Bounds the dialogue: the tenth failed attempt ends the run instead of asking for ever.
    if (attempt >= 10) shell::errorw(attempt, "problem in opening WAVE FUNCTIONs FILE", name, "");
  }
}

}  // namespace species

namespace atomchemtype {

namespace {

using filemodule::Stream;
using species::Clem;
using species::listing::item;
using species::listing::trimmed;

// The two layouts differ in their data lines as well as in their headers. A clementi line holds n,
// one exponent and then a coefficient for each orbital; a relativistic line holds n and then a
// coefficient and an exponent for each orbital. The family also decides how header lines are
// recognised and how letter case is treated in names and shells.
enum class Family { clementi, relativistic };

std::string file_name() { return trimmed(library_files::state.wavefile_name); }

constexpr std::string_view kKind = "a wave-function file";

// The file, the line last read from it (the next one at its end) and the field, for failures.
std::string place(std::istream& in, std::string_view field, bool at_end = false) {
  return shell::reader_place(file_name(), shell::last_line_number(in) + (at_end ? 1 : 0), field);
}

// The next line of the file, cut to `width` characters and cleaned; false at the end.
bool next_line(std::istream& in, std::string& raw, std::string& line, std::size_t width) {
  if (!shell::read_record_line(in, raw, file_name(), kKind)) return false;
  // The cut is made on the line as read, before cleaning, so columns beyond width do not count
  // even if cleaning moves text to the left. raw keeps the uncleaned text, which the callers quote
  // in error messages and which the relativistic reader uses for its word count.
  if (raw.size() > width) raw.resize(width);
  line = raw;
  lib::charemoveleft(line);
  return true;
}

// The next non-blank line; false at the end of the file.
bool next_nonblank(std::istream& in, std::string& raw, std::string& line, std::size_t width) {
  while (next_line(in, raw, line, width))
    if (lib::len_trim(line) > 0) return true;
  return false;
}

// A block header taken apart by parse_header. type has been through chemtype4 and can be compared
// directly with the name searched for; text is the remark after the shell and serves the echo in
// the check file alone.
struct Header {
  std::string keyword, type, shell, text;
};

// Ends the run on a line that starts like a header but lacks its parts. The line is padded to the
// full reading width before it is shown.
[[noreturn]] void bad_header(std::istream& in, const std::string& line, std::size_t width) {
  std::string whole = line;
  whole.resize(width, ' ');
  shell::errorw(0, whole, " expecting in WAVE Functions file :   ATOM  chem-type  shell",
                " example :   ATOM  C  s ; " + place(in, "block header ATOM chem-type shell"));
}

// The block header of a cleaned line, if the line is one.
bool parse_header(std::istream& in, const std::string& line, Family family, std::size_t width,
                  Header& header) {
  // Fixed-column form, for both families: the keyword stands in columns 2-5, the type in 7-10, the
  // shell in 12 and free text from 16. In "-ATOM C    s" the type is C and the shell s. Padding to
  // 16 characters keeps the substr calls in range when the line is short.
  if (line.compare(0, 5, "-ATOM") == 0) {
    std::string fixed = line;
    fixed.resize(std::max<std::size_t>(fixed.size(), 16), ' ');
    header.keyword = fixed.substr(1, 4);
    header.type = fixed.substr(6, 4);
    header.shell = fixed.substr(11, 1);
    header.text = fixed.size() > 15 ? trimmed(fixed.substr(15)) : "";
  } else {
    // A relativistic header needs ATOM as its whole first word, quoted or not, while a Clementi
    // header needs it just as the first four characters. A relativistic line that opens a quote
    // without closing it is refused before it is split into words.
    if (family == Family::relativistic) {
      const char first = line.empty() ? ' ' : line[0];
      if ((first == '\'' || first == '"') && line.find(first, 1) == std::string::npos)
        bad_header(in, line, width);
      const auto words = fortran::read_words(line);
      if (words.empty() || words[0] != "ATOM") return false;
    } else if (line.compare(0, 4, "ATOM") != 0) {
      return false;
    }
    const auto words = fortran::read_words(line);
    // This holds for every header met during a search, not just the one wanted: an incomplete
    // header of another species standing earlier in the file also ends the run.
    if (words.size() < 3 || words[1].empty() || words[2].empty()) bad_header(in, line, width);
    header.keyword = words[0].substr(0, 4);
    header.type = words[1];
    header.shell = words[2];
    header.text.clear();
    for (std::size_t k = 3; k < words.size(); ++k) header.text += (k > 3 ? " " : "") + words[k];
    header.text = header.text.substr(0, 50);
  }
  // The searched name goes through the same function, so both sides of the comparison in
  // find_block have the same four-character form.
  header.type = atomtypemodule::chemtype4(header.type);
  // Clementi shells are reduced to one lower-case letter, so S in the file matches a search for s.
  // The relativistic family keeps the case as written.
  if (family == Family::clementi) {
    header.shell =
        std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(header.shell[0]))));
  } else {
    // The first three characters, as written; a minus sign keeps only the letter after it (-p reads p).
    std::string shell = header.shell.substr(0, 3);
    if (shell.find('-') != std::string::npos)
      shell = shell.size() > 1 ? shell.substr(1, 1) : std::string(" ");
    header.shell = shell;
  }
  return true;
}

// Reads the file up to the header of the block (searched name, shell); false at the end of the file.
bool find_block(std::istream& in, const std::string& searched, char shell, Family family, std::size_t width,
                Header& header) {
  std::string raw, line;
  while (next_line(in, raw, line, width)) {
    if (lib::len_trim(line) == 0) continue;
    if (!parse_header(in, line, family, width, header)) continue;
    // The first matching block wins, and a later duplicate is not looked at. The stream is left
    // just after the header, where read_counts expects it. The shell must equal the single letter
    // searched for, so a relativistic block marked p+ does not answer a search for p, while one
    // marked -p does.
    if (header.keyword == "ATOM" && header.type == searched && header.shell == std::string(1, shell))
      return true;
  }
  return false;
}

// The count line l, nsto, norb.
void read_counts(std::istream& in, Clem& clem, std::size_t width) {
  std::string raw, line;
  if (!next_nonblank(in, raw, line, width))
    shell::errorw(0, "end of WAVE file", clem.chemtype + "  " + clem.shell,
                  place(in, "counts l nsto norb", true));
  // Negative counts are refused here because nsto and norb become array sizes and loop bounds
  // further on; zero passes and gives a block without data. In a relativistic block nsto counts
  // data lines, not yet Slater functions.
  const auto counts = fortran::read_ints(line, 3);
  if (!counts || (*counts)[1] < 0 || (*counts)[2] < 0)
    shell::errorw(0, "read error in WAVE file", raw,
                  clem.chemtype + " " + clem.shell + ": expecting the counts l nsto norb, in " +
                      place(in, "counts l nsto norb"));
  clem.l = static_cast<int>((*counts)[0]);
  clem.nsto = static_cast<int>((*counts)[1]);
  clem.norb = static_cast<int>((*counts)[2]);
  filemodule::write_line(Stream::check, "WAVEF :::" + fortran::fmt_i(clem.l, 3) +
                                            fortran::fmt_i(clem.nsto, 3) + fortran::fmt_i(clem.norb, 3));
  filemodule::flush(Stream::check);
}

// Makes the zero-filled arrays: n and z hold one entry per function, coef is indexed by orbital
// and then by function. clem.norb must already be set. The readers pass a different number of
// functions: nsto for Clementi, nsto times norb for the relativistic family. Each array is tried
// on its own so that a memory failure names the array concerned.
void allocate_clem(Clem& clem, int functions, const char* routine) {
  try {
    clem.z.assign(static_cast<std::size_t>(functions), 0.0);
  } catch (const std::bad_alloc&) {
    shell::erralloc("clem%z", routine);
  }
  try {
    clem.n.assign(static_cast<std::size_t>(functions), 0);
  } catch (const std::bad_alloc&) {
    shell::erralloc("clem%n", routine);
  }
  try {
    clem.coef.assign(static_cast<std::size_t>(clem.norb),
                     std::vector<double>(static_cast<std::size_t>(functions), 0.0));
  } catch (const std::bad_alloc&) {
    shell::erralloc("clem%coef", routine);
  }
}

// The species tables have four orbital types, s to f, hence the limit at l = 3. Both readers call
// this before they act on too large a count, so a wrong l is the first of the two to be reported.
void check_l(std::istream& in, const Clem& clem) {
  if (clem.l > 3)
    shell::errorw(clem.l, "Cannot go beyond  l = 3",
                  " clementi wave functions: s: l=0, p: l=1, d: l=2, f: l=3 ",
                  "chem : " + clem.chemtype + "; " + place(in, "l of the counts l nsto norb"));
  filemodule::write_free(Stream::check, "clem%l" + item(clem.l) + "  clem%nsto" + item(clem.nsto));
}

std::string progress_text(int k, int nsto) {
  return "line #" + fortran::fmt_i(k, 5) + "/" + fortran::fmt_i(nsto, 3);
}

// One data line: the principal quantum number and `count` reals, the number possibly written with
// a letter (2S); `token` receives that form when it was used.
bool read_data_line(const std::string& line, std::size_t count, int& n, std::vector<double>& values,
                    std::string& token) {
  const auto words = fortran::read_words(line);
  // Missing words are a failure, but extra words at the end of the line are ignored. With count 2,
  // the line "2S 3.5 0.1" gives n = 2, the values 3.5 and 0.1, and the token 2S.
  if (words.size() < count + 1) return false;
  values.assign(count, 0.0);
  for (std::size_t k = 0; k < count; ++k) {
    const auto value = fortran::parse_real(words[k + 1]);
    if (!value) return false;
    values[k] = *value;
  }
  // The callers reuse one token for all lines of a block; without this, a plain 2 would be echoed
  // with the 2S of an earlier line.
  token.clear();
  if (const auto number = fortran::parse_int(words[0])) {
    n = static_cast<int>(*number);
    return true;
  }
  // The number followed by one letter, in a token of at most 4 characters.
  std::string four = words[0].substr(0, 4);
  four = trimmed(four);
  if (four.empty()) return false;
  // The last character is dropped and what remains must be an integer: 2S gives 2 and 10S gives
  // 10.
  const auto number = fortran::parse_int(trimmed(four.substr(0, four.size() - 1)));
  if (!number) return false;
  n = static_cast<int>(*number);
  token = words[0].substr(0, 4);
  return true;
}

// Echoes the values as parsed, not the text of the line. The token appears only where the quantum
// number was written with a letter; for a plain number it is empty, and n itself is not printed
// here.
void echo_data_line(const Clem& clem, int k, int nsto, const std::string& token,
                    const std::vector<double>& values) {
  filemodule::write_free(Stream::check, clem.chemtype + " " + clem.shell + "  " + progress_text(k, nsto));
  std::string echo = "WAVEF ::: " + token;
  for (std::size_t j = 0; j < values.size(); ++j)
    echo += j == 0 ? fortran::fmt_f(values[j], 11, 6) : fortran::fmt_f(values[j], 13, 7);
  filemodule::write_line(Stream::check, echo);
  filemodule::flush(Stream::check);
}

// k is the data line that was expected, counted from 1 within the block; the place given is the
// line after the last one in the file.
[[noreturn]] void end_of_data(std::istream& in, const Clem& clem, int k, int nsto) {
  shell::errorw(
      0, "end of WAVE file while reading nl zeta & coeffs  for :  " + clem.chemtype + "  " + clem.shell,
      progress_text(k, nsto), place(in, "nl zeta coeffs of function " + std::to_string(k), true));
}

// The exponent and coefficients of one Slater function as read (`word` the exponent's word): an
// exponent that is not a number above 0 (nan, 1e400, 0, negative) or a coefficient that is not
// finite gives the density NaN or a negative value. An exponent 0 beside coefficients 0 is padding.
void check_function(std::istream& in, const Clem& clem, const std::string& raw, std::string_view field,
                    const std::string& word, double zeta, std::span<const double> coefficients) {
  // With no coefficients at all, as in a Clementi block with norb = 0, all_of is true, so an
  // exponent 0 standing alone also counts as padding.
  const bool padding =
      zeta == 0.0 && std::all_of(coefficients.begin(), coefficients.end(), [](double c) { return c == 0.0; });
  const std::string where = clem.chemtype + " " + clem.shell + ": ";
  // Coefficients are tested before the exponent, so a line with both wrong is reported for its
  // coefficient. The padding test cannot hide a bad coefficient, since padding requires each of
  // them to be exactly 0.
  for (double c : coefficients)
    if (!std::isfinite(c))
      shell::errorw(
          0, "a coefficient that is not a finite number in WAVE file", "line: " + trimmed(raw),
          where + "the coefficients are finite numbers; " + place(in, std::string(field) + ", coefficient"));
  if ((std::isfinite(zeta) && zeta > 0.0) || padding) return;
  shell::errorw(0, "invalid exponent \"" + word + "\" of a Slater function in WAVE file",
                "line: " + trimmed(raw),
                where + "the exponent zeta (bohr^-1) is a number above 0; " +
                    place(in, std::string(field) + ", exponent zeta"));
}

void echo_header(const Header& header) {
  filemodule::write_line(Stream::check, "WAVEF :::" + header.keyword + "   " + header.type + "   " +
                                            header.shell + "   " + header.text + "   ");
  filemodule::flush(Stream::check);
}

// The searched name: cut at the first "_" (and, for the Clementi family, its second letter lower case).
std::string searched_name(const std::string& chemtype, Family family) {
  // In the Clementi family CL1 becomes Cl1, matching files that write element symbols with a small
  // second letter; the relativistic family searches for the name with its case unchanged.
  std::string name = atomtypemodule::chemtype4(chemtype);
  if (family == Family::clementi && std::isupper(static_cast<unsigned char>(name[1])))
    name[1] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[1])));
  const auto underscore = name.find('_');
  // The tail is blanked instead of cut, which keeps the width that header.type has: C_ar is
  // searched as C followed by three blanks.
  if (underscore != std::string::npos)
    std::fill(name.begin() + static_cast<long>(underscore), name.end(), ' ');
  return name;
}

}  // namespace

// Returns 1 for the relativistic layout and 0 for the Clementi one. The decision comes from the
// file name or, failing that, from the comment lines at the head of the file, and it selects the
// reader in set_wavef_parameter_1. The stream is local, so the chosen reader opens the file again
// and starts from its beginning.
int choose_wavef() {
  // A name with this text settles the matter without opening the file.
  if (library_files::state.wavefile_name.find("Su_Coppens") != std::string::npos) return 1;
  shell::TextStream stream;
  species::openwavfil(stream);
  std::string raw;
  while (true) {
    if (!shell::read_record_line(stream, raw, file_name(), kKind))
      shell::errorw(0, "Unable to read WAVEF File :", library_files::state.wavefile_name, "");
    if (raw.size() > 120) raw.resize(120);
    const std::string line = trimmed(raw);
    if (line.empty()) continue;
    // The first non-blank line without an exclamation mark ends the head of the file and means
    // Clementi. A mark anywhere in the line makes it count as a comment here. If the file ends
    // before either answer is reached, the run stops with the error above.
    if (line.find('!') == std::string::npos) return 0;
    if (line.find("Su") != std::string::npos && line.find("Coppens") != std::string::npos) return 1;
  }
}

// Fills clem from a Clementi block; chemtype and shell must be set by the caller. The path is:
// find the header, read the counts, check them, make the arrays, then read one line per Slater
// function. The file is opened afresh on each call, so no position is carried over from an earlier
// one.
void read_wavefct(Clem& clem) {
  constexpr std::size_t width = 132;
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check,
                         "entering read_wavefct : " + clem.chemtype + "  " + clem.shell + "  ");
  std::string searched = searched_name(clem.chemtype, Family::clementi);
  filemodule::write_free(Stream::check, clem.chemtype + ": searching for atom type: " + searched);
  filemodule::flush(Stream::check);
  shell::TextStream stream;
  species::openwavfil(stream);
  Header header;
  // The full name is searched through the whole file first, so an entry for C1 is preferred to one
  // for C even when C stands earlier.
  if (!find_block(stream, searched, clem.shell, Family::clementi, width, header)) {
    // Second pass with the element symbol alone: C1 -> C, Cl1 -> Cl.
    searched = searched.substr(0, 2);
    // searched_name has already made an upper-case second letter small, so a letter found here
    // belongs to the element symbol, and a digit or blank does not. chemtype4 then restores the
    // form that find_block compares.
    if (!(searched[1] >= 'a' && searched[1] <= 'z')) searched = searched.substr(0, 1);
    searched = atomtypemodule::chemtype4(searched);
    // The first pass ran to the end of the file, so the state must be cleared before the seek can
    // take effect.
    stream.clear();
    stream.seekg(0);
    if (!find_block(stream, searched, clem.shell, Family::clementi, width, header))
      shell::errorw(
          0, " Unexpected end of WAVE Functions FILE",
          clem.chemtype + ": while searching atom chemical type: " + searched,
          " Chemical Species not found in file " + file_name() + "; " +
              place(stream, "block header ATOM " + trimmed(searched) + " " + std::string(1, clem.shell)));
  }
  echo_header(header);
  read_counts(stream, clem, width);
  // The counts are checked before any array is made for them: a count typed wrong must not
  // allocate far beyond what the file holds.
  const long long pairs = static_cast<long long>(clem.nsto) * (clem.nsto + 1) / 2;
  // Two limits apply: the number of distinct pairs of functions, nsto (nsto + 1) / 2, which is 10
  // for 4 functions, and the size norb times nsto of the coefficient table. The products are
  // formed in long long so that large counts do not wrap around.
  const bool too_many =
      pairs > static_cast<long long>(species::max_terms) ||
      static_cast<long long>(clem.norb) * clem.nsto > static_cast<long long>(species::max_terms);
  if (!too_many) allocate_clem(clem, clem.nsto, "read_wavefct");
  check_l(stream, clem);
  // The refusal waits until check_l has run; no array has been made in this case, and nothing
  // touches them before the run ends.
  if (too_many) {
    filemodule::write_line(Stream::console, " number of Slater functions > max:" + item(pairs) + "  >" +
                                                item(static_cast<long long>(species::max_terms)));
    shell::errorw(
        clem.nsto, "warning too many Slater functions in WAVE Functions File",
        "atom  " + clem.chemtype + " " + clem.shell,
        " check WAVF file : " + file_name() + "; " + place(stream, "nsto of the counts l nsto norb"));
  }
  std::string raw, line, token;
  std::vector<double> values;
  for (int k = 1; k <= clem.nsto; ++k) {
    if (!next_nonblank(stream, raw, line, width)) end_of_data(stream, clem, k, clem.nsto);
    int n = 0;
    // The line must hold n, the exponent and norb coefficients, hence norb + 1 reals after the
    // first word.
    if (!read_data_line(line, static_cast<std::size_t>(clem.norb) + 1, n, values, token))
      shell::errorw(clem.norb, "expecting nl zeta coeffs",
                    "read error in WAVE " + place(stream, "nl zeta coeffs of function " + std::to_string(k)),
                    raw);
    // Split again to quote the exponent as it was written. Word 1 exists, because read_data_line
    // has just required at least two words.
    const auto words = fortran::read_words(line);
    check_function(stream, clem, raw, "nl zeta coeffs of function " + std::to_string(k), words.at(1),
                   values[0], std::span<const double>(values).subspan(1));
    const auto uk = static_cast<std::size_t>(k - 1);
    clem.n[uk] = n;
    clem.z[uk] = values[0];
    // The file has one line per function while coef goes by orbital first. With norb = 2, the line
    // "2 3.5 0.1 0.2" read as function k puts 0.1 into coef[0][k-1] and 0.2 into coef[1][k-1].
    for (std::size_t j = 0; j < static_cast<std::size_t>(clem.norb); ++j) clem.coef[j][uk] = values[j + 1];
    echo_data_line(clem, k, clem.nsto, token, values);
  }
  stream.close();
  filemodule::write_line(Stream::check, "done read_wavefct : " + clem.chemtype + "  " + clem.shell + "  ");
  filemodule::flush(Stream::check);
}

// Fills clem from a relativistic block, in which each orbital has its own exponents. The lines are
// first gathered in work tables and then spread out into nsto times norb separate functions, so
// that the result has the same shape as that of read_wavefct. The caller sets chemtype and shell
// beforehand.
void read_wavefct_relativ(Clem& clem) {
  constexpr std::size_t width = 120;
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check,
                         "entering read_wavefct_relativ : " + clem.chemtype + "  " + clem.shell + "  ");
  const std::string searched = searched_name(clem.chemtype, Family::relativistic);
  shell::TextStream stream;
  species::openwavfil(stream);
  filemodule::write_free(Stream::check, clem.chemtype + " searching for atom type: " + searched);
  filemodule::flush(Stream::check);
  Header header;
  // There is one pass here, with no second try under the bare element symbol: a species C1 needs
  // its own block.
  if (!find_block(stream, searched, clem.shell, Family::relativistic, width, header))
    shell::errorw(
        0, " Unexpected End of WAVE Functions FILE",
        clem.chemtype + ": While searching atom chemical type :  " + searched,
        " chemical species not found in file " + file_name() + "; " +
            place(stream, "block header ATOM " + trimmed(searched) + " " + std::string(1, clem.shell)));
  echo_header(header);
  read_counts(stream, clem, width);
  // Kept apart because clem.nsto changes its meaning at the end of this method, from lines in the
  // block to functions in the arrays.
  const int lines = clem.nsto;
  const int norb = clem.norb;
  // Each line gives one function per orbital: 4 lines with 2 orbitals make 8 functions, and so 8 *
  // 9 / 2 = 36 pairs to hold against the limit.
  const long long total = static_cast<long long>(lines) * norb;
  // A count typed wrong must not overflow the product.
  const long long pairs =
      total > 100000000LL ? std::numeric_limits<long long>::max() : total * (total + 1) / 2;
  if (pairs <= static_cast<long long>(species::max_terms))
    allocate_clem(clem, static_cast<int>(total), "read_wavefct_relativ");
  check_l(stream, clem);
  if (pairs > static_cast<long long>(species::max_terms)) {
    filemodule::write_line(Stream::console,
                           " number of functions  N=" + item(lines) + " *" + item(norb) + " =" + item(total));
    filemodule::write_line(Stream::console, " N*(N+1)/2=" + item(pairs));
    filemodule::write_line(Stream::console, " number of Slater functions > maximum:  " + item(pairs) + "  >" +
                                                item(static_cast<long long>(species::max_terms)));
    shell::errorw(
        clem.nsto, "Warning too many Slater functions in WAVE Functions File ",
        "atom  " + clem.chemtype + " " + clem.shell,
        " check WAVF file : " + file_name() + "; " + place(stream, "nsto of the counts l nsto norb"));
  }
  // Work tables of the lines as read; the values pass through single precision.
  std::vector<int> principal(static_cast<std::size_t>(lines), 0);
  // Indexed by orbital, then line, and started at 0. A line with fewer pairs than norb leaves the
  // remaining orbitals with coefficient 0 and exponent 0.
  std::vector<std::vector<float>> coefficient(static_cast<std::size_t>(norb),
                                              std::vector<float>(static_cast<std::size_t>(lines), 0.0f));
  std::vector<std::vector<float>> exponent = coefficient;
  std::string raw, line, token;
  std::vector<double> values;
  for (int i = 1; i <= lines; ++i) {
    if (!next_nonblank(stream, raw, line, width)) end_of_data(stream, clem, i, lines);
    // Pairs on the line, from its word count (extra pairs beyond the block's orbitals are ignored).
    const int pairs_on_line = std::min((lib::nbwords(raw) - 1) / 2, norb);
    int n = 0;
    if (!read_data_line(line, static_cast<std::size_t>(2 * std::max(pairs_on_line, 0)), n, values, token))
      shell::errorw(clem.norb, "expecting nl zeta coeffs",
                    "read error in WAVE " + place(stream, "nl zeta coeffs of function " + std::to_string(i)),
                    raw);
    const auto ui = static_cast<std::size_t>(i - 1);
    principal[ui] = n;
    const auto words = fortran::read_words(line);
    for (int j = 0; j < pairs_on_line; ++j) {
      // The coefficient comes before the exponent, the reverse of the Clementi order. In "1 0.5
      // 20.25 0.25 18.5" the first orbital gets coefficient 0.5 with exponent 20.25, the second
      // 0.25 with 18.5.
      const float c = static_cast<float>(values[static_cast<std::size_t>(2 * j)]);
      const float z = static_cast<float>(values[static_cast<std::size_t>(2 * j + 1)]);
      // The values as kept, in single precision: 1e39 is no number there, 1e-50 is 0.
      const double kept_c = c;
      // Word 0 is n, so pair j has its exponent in word 2j + 2: word 2 for the first orbital, word
      // 4 for the second. The check runs for each pair on its own, which lets one orbital be
      // padded with zeros on a line where another is not.
      check_function(stream, clem, raw,
                     "n c zeta of function " + std::to_string(i) + ", orbital " + std::to_string(j + 1),
                     words.at(static_cast<std::size_t>(2 * j + 2)), z, std::span<const double>(&kept_c, 1));
      coefficient[static_cast<std::size_t>(j)][ui] = c;
      exponent[static_cast<std::size_t>(j)][ui] = z;
    }
    echo_data_line(clem, i, lines, token, values);
  }
  // Orbital j takes the functions from j * lines onward: with 4 lines, line index 2 of orbital 1
  // becomes function 6. The quantum numbers are repeated for each orbital. Only the orbital's own
  // stretch of coef[j] is written; the zeros from allocate_clem elsewhere keep it free of the
  // other orbitals' functions.
  for (int j = 0; j < norb; ++j) {
    for (int i = 0; i < lines; ++i) {
      const auto k = static_cast<std::size_t>(j * lines + i);
      const auto uj = static_cast<std::size_t>(j);
      const auto ui = static_cast<std::size_t>(i);
      clem.n[k] = principal[ui];
      clem.z[k] = static_cast<double>(exponent[uj][ui]);
      clem.coef[uj][k] = static_cast<double>(coefficient[uj][ui]);
    }
  }
  // From here on nsto is the length of n, z and each row of coef, which is what
  // set_wavef_parameter_1 passes on.
  clem.nsto = static_cast<int>(total);
  stream.close();
}

// Loads the wave functions of species i, counted from 1, one orbital type at a time. The
// populations must be in place beforehand, because they decide which blocks are looked for.
void set_wavef_parameter_1(int i, Stream out, Table& chem) {
  chemspecies& specy = chem[static_cast<std::size_t>(i - 1)];
  for (int o = 0; o < 4; ++o) {
    double sum = 0.0;
    for (double population : specy.pop[o]) sum += population;
    // A type without electrons needs no block in the file, so a species with s and p populations
    // alone does not fail for want of a d block.
    if (sum == 0.0) continue;
    Clem clem;
    clem.shell = atomtypemodule::orbital_letter[o];
    clem.chemtype = specy.chemtype;
    // A starting value; read_counts replaces it with the l of the block.
    clem.l = 0;
    if (choose_wavef() == 1)
      read_wavefct_relativ(clem);
    else
      read_wavefct(clem);
    // The species is prepared for the counts just read before its arrays are assigned; the orbital
    // type is passed counted from 1. For a relativistic block nsto is already the expanded number
    // of functions.
    initialize_specy_wavefpart(specy, clem.nsto, clem.norb, o + 1);
    // A block that announces no functions or no orbitals has nothing to copy, and the next orbital
    // type is taken.
    if (clem.nsto <= 0 || clem.norb <= 0) continue;
    auto arrays = atomtypemodule::orbital_arrays(specy, o);
    arrays.n = clem.n;
    arrays.zeta = clem.z;
    arrays.coef = clem.coef;
  }
  write_specy(i, out, chem);
}

// Handles the species in table order; a failure at one of them ends the run, so the later ones are
// not reached.
void set_wavef_parameter_2(Stream out, Table& chem) {
  for (int i = 1; i <= static_cast<int>(chem.size()); ++i) set_wavef_parameter_1(i, out, chem);
}

}  // namespace atomchemtype
