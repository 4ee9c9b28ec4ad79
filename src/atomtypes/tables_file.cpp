// The atomic tables file: opening, entry and keyword search, orbital populations, population loader.
#include "atomtypes/tables_file.hpp"

#include <algorithm>
#include <optional>
#include <sstream>

#include "atomtypes/default_types.hpp"  // for set_default_parameter_1, builtin_populations
#include "atomtypes/listing.hpp"        // for free-format items
#include "lib/fortran_format.hpp"       // for list-directed reads and fields
#include "lib/text_routines.hpp"        // for charemoveleft, lc2uc, removequotes
#include "model/params.hpp"             // for the atoms' multipole levels
#include "platform/line_reader.hpp"     // for read_line_within
#include "shell/errors.hpp"             // for errorw, warn_qubx
#include "shell/filemodule.hpp"         // for the file table
#include "shell/library_files.hpp"      // for find_library_file, locate_library_file
#include "shell/open_refusal.hpp"       // for refusal_note
#include "shell/reader_place.hpp"       // for the file, line and field of a failure, read_record_line
#include "shell/writers.hpp"            // for write_free, write_line

namespace species {

namespace {

using filemodule::Stream;

using listing::trimmed;

constexpr std::string_view kKind = "an atomic tables file";

// The next line of the file, cut or padded to `width` characters; false at the end.
bool read_fixed(std::istream& in, std::string& line, std::size_t width) {
  if (!shell::read_record_line(in, line, trimmed(library_files::state.tablfile_name), kKind)) return false;
  line.resize(width, ' ');
  return true;
}

// 1-based position of the first occurrence, 0 when absent.
int position(std::string_view text, std::string_view pattern) {
  const auto at = text.find(pattern);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

// The first free-format item of a whole file (blank lines skipped), if any.
bool first_item(std::istream& in, std::string& word, const std::string& name) {
  std::string line;
  while (shell::read_record_line(in, line, name, kKind)) {
    const auto words = fortran::read_words(line);
    if (!words.empty()) {
      word = words.front();
      return true;
    }
  }
  return false;
}

}  // namespace

void opentablfil() {
  auto& files = filemodule::state;
  auto& library = library_files::state;
  filemodule::write_free(Stream::check, "OPENING TABL FILE: " + trimmed(library.tablfile_name));
  const shell::LibraryFile file = shell::find_library_file(library.tablfile_name, "kelpo.tab", "TABL");
  const std::string name = file.path;
  if (file.found && listing::open_existing(state.tabl_stream, name)) {
    filemodule::write_free(Stream::check, "OPENED TABL FILE :  " + name);
    filemodule::note_input(name, "the atomic tables file");
    state.tabl_found = 1;
    std::string word;
    if (!first_item(state.tabl_stream, word, name))
      shell::errorw(0, name, "cannot read in TABL FILE", "file is empty or protected");
    filemodule::write_line(Stream::check, "tabl file, 1st line : " + word);
    state.tabl_stream.clear();
    state.tabl_stream.seekg(0);
  } else {
    state.tabl_found = 0;
    for (Stream s : {Stream::console, Stream::report}) {
      filemodule::write_line(s, "");
      filemodule::write_line(s, "------> WARNING !!!!!! -------");
      // A file that is there but cannot be read is named with why, not as a missing one.
      if (file.refused.empty()) {
        filemodule::write_free(s, "TABL FILE not found :  " + name);
      } else {
        filemodule::write_free(s, "TABL FILE cannot be read :  " + name);
        filemodule::write_free(s, file.refused);
      }
      filemodule::write_line(s, "check 'FILE TABL' declaration in qubrex initialization file:");
      filemodule::write_line(s, trimmed(files.ini_path));
      filemodule::write_line(s, "");
      filemodule::write_line(s, "Taking default TABL values available  for the most common chemical species");
    }
  }
  library.tablfile_name = name;
  filemodule::write_free(Stream::check,
                         " opentabfil done.  TABL FILE FOUND ? :" + listing::item(state.tabl_found));
}

namespace {

// How the search of a keyword in a species' entry ended.
enum class Search {
  found,          // the line of the keyword
  entry_ended,    // the entry has no such line: the CHEM or STOP line that ended it
  no_entry,       // the file has no entry of the species
  nameless_chem,  // a CHEM line names no chemical type (the line)
  file_ended,     // the file ends inside the entry
};

// The entry of the species `wanted` (4 characters), then the line of `keyword` inside it (the CHEM
// line itself is examined first), in `line` (72 characters, cleaned), without a message.
Search search_keyword(std::string_view keyword, const std::string& wanted, std::string& line,
                      std::istream& stream) {
  stream.clear();
  stream.seekg(0);
  while (true) {
    std::string candidate = "    ";
    if (!read_fixed(stream, line, 72)) return Search::no_entry;
    lib::charemoveleft(line);
    if (line.compare(0, 4, "CHEM") == 0) {
      const auto words = fortran::read_words(std::string_view(line).substr(4));
      if (words.empty() || words.front().empty()) return Search::nameless_chem;
      candidate = atomtypemodule::chemtype4(trimmed(words.front()));
    }
    if (candidate == wanted) break;
  }
  while (true) {
    if (line.compare(0, 4, keyword.substr(0, 4)) == 0) return Search::found;
    if (!read_fixed(stream, line, 72)) return Search::file_ended;
    lib::charemoveleft(line);
    if (line.compare(0, 4, "CHEM") == 0 || line.compare(0, 4, "STOP") == 0) return Search::entry_ended;
  }
}

}  // namespace

int get_pos_kwd(std::string_view keyword, std::string_view type, std::string& line, std::istream& stream) {
  const std::string wanted = atomtypemodule::chemtype4(type);
  switch (search_keyword(keyword, wanted, line, stream)) {
    case Search::no_entry:
      filemodule::write_line(Stream::report, "unexpected end of kelpo.tab chemical type : " + wanted +
                                                 " not found in kelpo.tab");
      line.assign(72, ' ');
      return 0;
    case Search::nameless_chem:
      shell::errorw(0, "a CHEM line of the TABL file names no chemical type:", trimmed(line),
                    shell::reader_place(trimmed(library_files::state.tablfile_name),
                                        shell::last_line_number(stream), "chemical type after CHEM"));
    case Search::file_ended:
      shell::errorw(
          0, "unexpected end of kelpo.tab", "  chemical type : " + wanted,
          "not found in kelpo.tab; " + shell::reader_place(trimmed(library_files::state.tablfile_name),
                                                           shell::last_line_number(stream) + 1,
                                                           std::string(keyword.substr(0, 4))));
    case Search::entry_ended: {
      const std::string warning =
          "WARNING!!! Entry " + std::string(keyword) + " Not found for atom " + wanted;
      filemodule::write_free(Stream::console, warning);
      filemodule::write_free(Stream::report, warning);
      return 1;
    }
    case Search::found:
      break;
  }
  return 1;
}

bool checkorbs(std::string_view text) { return text.find_first_of("spdf") != std::string_view::npos; }

namespace {

// An orbital of a list whose population cannot be read: its label, and whether it was its second
// place in the list; at its first place, the first column of the four characters read and their text.
struct UnreadPopulation {
  std::string_view orbital;
  bool second = false;
  int first_column = 0;
  std::string text;
};

// The populations of an orbital list into specy, as get_orb_pop takes them, without a message: the
// orbitals whose population cannot be read (each left at 0), in the order they were met.
std::vector<UnreadPopulation> read_orb_pop(atomtypemodule::chemspecies& specy, std::string_view orbitals,
                                           std::string_view label) {
  auto& flags = label == "core" ? specy.flag_cor : label == "vale" ? specy.flag_val : specy.flag_mon;
  std::vector<UnreadPopulation> unread;
  for (int o = 0; o < 4; ++o) {
    for (int n = o + 1; n <= 7; ++n) {
      const std::string_view orbital = atomtypemodule::label_of(o, n);
      const auto at = orbitals.find(orbital);
      if (at == std::string_view::npos) continue;
      if (specy.pop[o][n - 1] > 0.1) continue;  // the first line that populates an orbital owns it
      long long population = 0;
      std::string four(orbitals.substr(std::min(orbitals.size(), at + 2), 4));
      four.resize(4, ' ');
      const auto value = fortran::read_ints(trimmed(four), 1);
      if (value)
        population = value->front();
      else
        unread.push_back({orbital, false, static_cast<int>(at) + 3, trimmed(four)});
      if (population == 0) {
        const auto again = orbitals.find(orbital, at + 2);
        if (again != std::string_view::npos) {
          const auto second = fortran::read_ints(orbitals.substr(again + 2), 1);
          if (second)
            population = second->front();
          else
            unread.push_back({orbital, true, 0, {}});
        }
      }
      specy.pop[o][n - 1] = static_cast<double>(population);
      if (population != 0) flags[o][n - 1] = 1;
    }
  }
  return unread;
}

}  // namespace

void get_orb_pop(std::string_view type, atomtypemodule::chemspecies& specy, std::string_view orbitals,
                 std::string_view label) {
  const std::string name = atomtypemodule::chemtype4(type);
  for (const UnreadPopulation& u : read_orb_pop(specy, orbitals, label)) {
    shell::warn_qubx(
        0, "Warning: Cannot read population of  orbital " + std::string(u.orbital) + "  chem " + name,
        "  in Table file, line:", orbitals);
    if (!u.second)
      filemodule::write_free(Stream::report, "line characters" + listing::item(u.first_column) + " to" +
                                                 listing::item(u.first_column + 3) + " text = \"" + u.text +
                                                 "\"");
  }
}

namespace {

// The 28 populations truncated to integers, orbital type fastest.
std::string population_items(const atomtypemodule::chemspecies& specy) {
  std::string text;
  for (int n = 0; n < 7; ++n)
    for (int o = 0; o < 4; ++o) text += listing::item(static_cast<int>(specy.pop[o][n]));
  return text;
}

// A keyword line of an entry as the population loader takes it apart: the line (99 characters, its
// control characters and comment blanked), the places of WAVE and SLAT in it (1-based, 0 when
// absent), whether it names form factors, and the orbital list after WAVE (empty when there is none).
struct KeywordLine {
  std::string line;
  int wave = 0;
  int slat = 0;
  bool form = false;
  std::string orbitals;
};

KeywordLine keyword_line(std::string line) {
  KeywordLine k;
  line.resize(99, ' ');
  std::string upper = line;
  lib::lc2uc(upper);
  k.wave = position(upper, "WAVE");
  k.slat = position(upper, "SLAT");
  k.form = upper.find("FORM") != std::string::npos;
  lib::charemovenoleft(line);
  if (k.wave != 0) {
    const std::string after = line.substr(static_cast<std::size_t>(k.wave + 3));
    if (checkorbs(after)) k.orbitals = trimmed(after);
  }
  k.line = std::move(line);
  return k;
}

// The electron count before WAVE (columns 5 to w) of a VALE or MONO line, if it can be read.
std::optional<double> electron_count(const KeywordLine& k) {
  const auto value = fortran::read_reals(
      std::string_view(k.line).substr(4, static_cast<std::size_t>(std::max(0, k.wave - 4))), 1);
  if (!value) return std::nullopt;
  return value->front();
}

// The same, or the end of the run naming the line.
double count_before_wave(const KeywordLine& k, std::string_view type, std::istream& stream) {
  const std::optional<double> count = electron_count(k);
  if (!count)
    shell::errorw(0, "cannot read the electron count before WAVE in the TABL file line:", trimmed(k.line),
                  "for chemical  " + std::string(type) + "  in " +
                      shell::reader_place(trimmed(library_files::state.tablfile_name),
                                          shell::last_line_number(stream), "electron count before WAVE"));
  return *count;
}

// The counts and populations of a species, cleared before they are read again.
void clear_populations(atomtypemodule::chemspecies& specy) {
  specy.pop = {};
  specy.flag_cor = {};
  specy.flag_val = {};
  specy.flag_mon = {};
  specy.nval = 0.0;
  specy.nval_mono = 0.0;
}

}  // namespace

int get_all_pops(std::string_view type, atomtypemodule::chemspecies& specy, std::istream& stream,
                 int max_level) {
  static const char* const keywords[] = {"CORE", "VALE", "MONO", "DIPO", "QUAD",
                                         "OCTA", "HEXA", "32PO", "64PO"};
  const std::string name = atomtypemodule::chemtype4(type);
  const std::string tabl = trimmed(library_files::state.tablfile_name);
  clear_populations(specy);
  const int count = std::clamp(max_level, 1, 7) + 2;
  int found = 0;
  for (int k = 1; k <= count; ++k) {
    std::string raw;
    found = get_pos_kwd(keywords[k - 1], name, raw, stream);
    const KeywordLine key = keyword_line(std::move(raw));
    const std::string& line = key.line;
    if (k <= 2 && key.form)
      shell::warn_qubx(0, trimmed(line) + "   in file  " + tabl,
                       std::string("Form Factors: ") + (k == 1 ? "CORE" : "VALE") +
                           " density will not be modelled   for chemical  " + name,
                       " (not yet implemented in Qubrex)");
    if (k == 1 && key.wave == 0)
      shell::warn_qubx(0, line, "  CORE  WAVE    1s2  etc...",
                       "Not found in " + tabl + "  for chemical  " + name);
    if (k == 2 && key.wave == 0)
      shell::warn_qubx(1, line, "expecting   VALE nval  WAVE   2p3  etc...",
                       "not found in " + tabl + "  for chemical  " + name);
    if (k == 3 && key.wave == 0 && key.slat == 0)
      shell::warn_qubx(0,
                       trimmed(line) + " =>  MONO info not proper in " + tabl + "  for chemical  " + name +
                           "   Expecting:",
                       "      MONO  nval  WAVE   2p3 etc...", "or    MONO        SLAT   Nl   zetal");
    if (key.orbitals.empty()) continue;
    const std::string& orbitals = key.orbitals;
    if (k == 1) {
      filemodule::write_free(Stream::check, name + " core " + orbitals);
      get_orb_pop(name, specy, orbitals, "core");
      filemodule::write_free(Stream::check, "core    pops " + name + population_items(specy));
    } else if (k == 2) {
      filemodule::write_free(Stream::check, " chem " + name + " vale " + trimmed(line));
      specy.nval = count_before_wave(key, name, stream);
      get_orb_pop(name, specy, orbitals, "vale");
      filemodule::write_free(Stream::check, "val+cor pops " + name + population_items(specy));
    } else if (k == 3) {
      specy.nval_mono = count_before_wave(key, name, stream);
      get_orb_pop(name, specy, orbitals, "mono");
    } else {
      get_orb_pop(name, specy, orbitals, "vale");
    }
  }
  return found;
}

int model_max_level() {
  int level = params::state.level_max;  // set by the parameters-file reader
  if (level < 1)
    for (const auto& atom : params::mol.atom) level = std::max(level, atom.level);
  return std::clamp(level, 1, 7);
}

}  // namespace species

namespace atomchemtype {

using filemodule::Stream;
using species::listing::item;

void set_kelpotab_parameter_1(Table& chem, int i, Stream out) {
  const auto& library = library_files::state;
  auto& stream = species::state.tabl_stream;
  chemspecies& specy = chem[static_cast<std::size_t>(i - 1)];
  std::string padded = library.tablfile_name;
  padded.resize(std::max<std::size_t>(300, padded.size()), ' ');
  filemodule::write_line(out, "set_kelpotab_parameter : Opening TABL FILE :  " + padded);
  bool opened = false;
  if (species::state.tabl_found != 0) {
    opened = species::listing::open_existing(stream, library.tablfile_name);
    if (!opened) {
      const std::string name = species::listing::trimmed(library.tablfile_name);
      const std::string text = "Cannot open TABL FILE : " + name + shell::refusal_note(name);
      filemodule::write_line(out, text);
      filemodule::write_line(Stream::console, text);
    }
  } else {
    filemodule::write_line(out, " There is no kelpo.tab file ");
  }
  if (!opened) {
    filemodule::write_line(out, " WARNING : Atom " + specy.chemtype + " has default parameters !");
    set_default_parameter_1(i, "TAB", chem);
  } else {
    filemodule::write_line(out,
                           "read orbital populations of : " + fortran::fmt_i(i, 3) + "  " + specy.chemtype);
    const int found = species::get_all_pops(specy.chemtype, specy, stream, species::model_max_level());
    if (found == 0) {
      filemodule::write_line(out, " unexpected end of kelpo.tab");
      filemodule::write_line(out, " chemical type " + specy.chemtype + " not found in kelpo.tab");
      filemodule::write_line(out, " WARNING : Atom " + specy.chemtype + " has default parameters !");
      set_default_parameter_1(i, "TAB", chem);
    } else {
      double electrons = 0.0;
      for (int o = 0; o < 4; ++o)
        for (int n = 0; n < 7; ++n) {
          if (specy.flag_val[o][n] == 1) electrons += specy.pop[o][n];
          if (specy.flag_mon[o][n] == 1) electrons += specy.pop[o][n];
        }
      const double expected = specy.nval + specy.nval_mono;
      if (expected != electrons) {
        filemodule::write_line(
            out, "WARNING : For " + specy.chemtype + "Nval & sum of populations do not correspond !");
        filemodule::write_line(out, " Nval = " + fortran::fmt_f(expected, 9, 3) +
                                        " Sum pop = " + fortran::fmt_f(electrons, 9, 3));
      }
    }
  }
  if (stream.is_open()) stream.close();
  stream.clear();
}

void set_kelpotab_parameter_2(Table& chem, Stream out) {
  for (int i = 1; i <= static_cast<int>(chem.size()); ++i) set_kelpotab_parameter_1(chem, i, out);
}

namespace {

// The whole text of the atomic tables file that the loader would read, or nothing when it reads none
// (no file found or opened: the built-in data serve); `why` when the loader would end the run on it.
std::optional<std::string> tables_text(const shell::LibraryFile& file, std::string& why) {
  shell::TextStream in;
  if (!file.found || !species::listing::open_existing(in, file.path)) return std::nullopt;
  std::string text, line;
  bool item = false;
  for (platform::LineRead r;
       (r = platform::read_line_within(in, line, platform::kRecordLineBound)) != platform::LineRead::end;) {
    if (r == platform::LineRead::too_long) {
      why = "the atomic tables file " + file.path + " is no text file of lines";
      return std::nullopt;
    }
    item = item || !fortran::read_words(line).empty();
    text += line;
    text += '\n';
  }
  if (!item) why = "the atomic tables file " + file.path + " is empty";
  return text;
}

// The core and valence populations and nval of one species, from its CORE and VALE lines in the
// tables text (none: no tables file is read), else built in; false with `why` where the loader would
// end the run.
bool species_populations(chemspecies& specy, std::istream* table, const std::string& tables,
                         std::string& why) {
  const std::string name = atomtypemodule::chemtype4(specy.chemtype);
  const std::string shown = species::listing::trimmed(name);
  if (table != nullptr) {
    species::clear_populations(specy);
    bool entry = false;
    for (const std::string_view keyword : {"CORE", "VALE"}) {
      std::string raw;
      const species::Search found = species::search_keyword(keyword, name, raw, *table);
      if (found == species::Search::no_entry) break;
      if (found == species::Search::nameless_chem || found == species::Search::file_ended) {
        why = "the atomic tables file " + tables + " cannot be read at the entry of " + shown;
        return false;
      }
      entry = true;
      const species::KeywordLine key = species::keyword_line(std::move(raw));
      if (key.orbitals.empty()) continue;
      if (keyword == "VALE") {
        const std::optional<double> nval = species::electron_count(key);
        if (!nval) {
          why = "the VALE line of " + shown + " in the atomic tables file " + tables +
                " gives no electron count";
          return false;
        }
        specy.nval = *nval;
      }
      species::read_orb_pop(specy, key.orbitals, keyword == "CORE" ? "core" : "vale");
    }
    if (entry) return true;
  }
  if (builtin_populations(name, specy)) return true;
  why = "the species " + shown + " has no built-in data and " +
        (table != nullptr ? "is not in the atomic tables file " + tables : "no atomic tables file is read");
  return false;
}

}  // namespace

QuietPopulations read_populations_quietly(const Table& chem) {
  const shell::LibraryLoading loading;  // the tables file located and read on one open
  QuietPopulations result;
  const shell::LibraryFile file = shell::locate_library_file(library_files::state.tablfile_name, "kelpo.tab");
  const std::optional<std::string> text = tables_text(file, result.why);
  if (!result.why.empty()) return result;
  std::istringstream table(text.value_or(std::string()));
  Table copy = chem;
  for (chemspecies& specy : copy)
    if (!species_populations(specy, text ? &table : nullptr, file.path, result.why)) return result;
  result.chem = std::move(copy);
  return result;
}

}  // namespace atomchemtype
