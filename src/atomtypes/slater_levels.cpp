// Loading the Slater radial functions of the multipole levels of every species.
#include "atomtypes/slater_levels.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "atomtypes/default_types.hpp"  // for default_slaters
#include "atomtypes/listing.hpp"        // for trimmed
#include "atomtypes/tables_file.hpp"    // for opentablfil, get_pos_kwd
#include "lib/fortran_format.hpp"       // for list-directed reads and fields
#include "shell/errors.hpp"             // for errorw
#include "shell/library_files.hpp"      // for tablfile_name
#include "shell/reader_place.hpp"       // for the file, line and field of a failure
#include "shell/run_mode.hpp"           // for the run mode
#include "shell/writers.hpp"            // for write_free, write_line

namespace species {

namespace {

using filemodule::Stream;
using listing::trimmed;

const char* const level_keyword[7] = {"MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO", "64PO"};

struct SlaterPair {
  double zeta = 1.0;
  int power = 1;
};

// N_l and zeta_l from the text after SLAT, if both read.
bool read_pair(std::string_view text, SlaterPair& pair) {
  const auto words = fortran::read_words(text);
  if (words.size() < 2) return false;
  const auto power = fortran::parse_int(words[0]);
  const auto zeta = fortran::parse_real(words[1]);
  if (!power || !zeta) return false;
  pair.power = static_cast<int>(*power);
  pair.zeta = *zeta;
  return true;
}

// The place of the line last read from the tables file, for its failure messages.
std::string tables_place(std::string_view field) {
  return shell::reader_place(trimmed(library_files::state.tablfile_name),
                             shell::last_line_number(species::state.tabl_stream), field);
}

[[noreturn]] void unreadable_level(int l, const std::string& name, const std::string& line) {
  filemodule::write_free(Stream::report, "Each multipole level is described by a SLATer radial function");
  shell::errorw(
      0, "Could not find line:  " + std::string(level_keyword[l]) + " SLAT  N_l  ZETA_l",
      " for chemical type:  " + name + "   check TABL file : " + trimmed(library_files::state.tablfile_name),
      "last line read is:   " + trimmed(line) + "; " +
          tables_place(std::string(level_keyword[l]) + " SLAT  N_l  ZETA_l"));
}

// An exponent that is not a number above 0 (nan, 1e400 read as infinite, 0 or negative) gives the
// level a radial function of NaN, of no extent or growing without end: a density that is no density.
void refuse_impossible_exponent(int l, const std::string& name, const std::string& line, std::size_t slat,
                                double zeta) {
  if (std::isfinite(zeta) && zeta > 0.0) return;
  const auto words = fortran::read_words(std::string_view(line).substr(slat + 4));
  shell::errorw(0,
                "invalid Slater exponent \"" + words.at(1) + "\" of the level " +
                    std::string(level_keyword[l]) + " for chemical type: " + trimmed(name),
                "line: " + trimmed(line),
                "the exponent ZETA_l (bohr^-1) is a number above 0; " +
                    tables_place(std::string(level_keyword[l]) + " SLAT ZETA_l"));
}

}  // namespace

void readatomtype(int max_level) {
  auto& table = atomtypemodule::state;
  auto& chem = table.chemicallist;
  filemodule::write_line(Stream::check, " Entering readatomtype ! " + fortran::fmt_i(table.nchemlist, 4));
  if (table.nchemlist <= 0 || chem.empty())
    shell::errorw(table.nchemlist, " No. of chemical species is invalid in readatomtype:", "", "");
  opentablfil();
  const int levels = std::clamp(max_level, 1, 7);
  const bool file_found = species::state.tabl_found != 0;
  if (!file_found) {
    for (auto& specy : chem) default_slaters(specy.chemtype, specy.alpha, specy.nl);
  } else {
    for (auto& specy : chem) {
      const std::string name = specy.chemtype;
      filemodule::write_line(Stream::check, "In TABL File, reading chemtype: " + name);
      // Every species starts from its own pairs: a level it does not give must never take the pair
      // of the species read before it.
      std::array<SlaterPair, 7> pairs{};
      bool monopole_read = false;
      int found = 1;
      for (int l = 0; l < levels; ++l) {
        std::string line(80, ' ');
        found = get_pos_kwd(level_keyword[l], name, line, state.tabl_stream);
        if (found == 0) continue;
        line.resize(80, ' ');
        const auto at = line.find("SLAT");
        if (at == std::string::npos) {
          if (l >= 1 && l <= 4) {
            filemodule::write_free(Stream::report,
                                   "expecting SLAT functions describing multipole radial functions");
            shell::errorw(0, "looking for SLAT keyword for chemical found!!", line,
                          "  atom " + name + "; " + tables_place(std::string(level_keyword[l]) + " SLAT"));
          }
          if (l == 0) continue;
          unreadable_level(l, name, line);
        }
        if (!read_pair(std::string_view(line).substr(at + 4), pairs[static_cast<std::size_t>(l)]))
          unreadable_level(l, name, line);
        refuse_impossible_exponent(l, name, line, at, pairs[static_cast<std::size_t>(l)].zeta);
        if (l == 0) monopole_read = true;
      }
      if (found == 0) {
        const Stream msg = run_mode::state.msg_unit;
        filemodule::write_free(msg, "Warning : chemical " + name + " not present in TABL FILE " +
                                        trimmed(library_files::state.tablfile_name));
        filemodule::write_line(msg, "  " + name + " :  assigning default values");
        default_slaters(name, specy.alpha, specy.nl);
        continue;
      }
      if (!monopole_read) {
        // The monopole level is always in use: without a MONO SLAT pair the species takes its
        // built-in monopole function, and a species without one cannot be modelled.
        std::array<double, 7> alpha{};
        std::array<int, 7> nl{};
        if (!builtin_slaters(name, alpha, nl))
          shell::errorw(
              0,
              "no SLAT function for the monopole level (MONO SLAT  N_l  ZETA_l) of chemical " + trimmed(name),
              "in TABL file : " + trimmed(library_files::state.tablfile_name),
              "and no default Slater functions are available for this species");
        pairs[0] = {alpha[0], nl[0]};
      }
      for (int l = 0; l < 7; ++l) {
        specy.alpha[static_cast<std::size_t>(l)] = pairs[static_cast<std::size_t>(l)].zeta;
        specy.nl[static_cast<std::size_t>(l)] = pairs[static_cast<std::size_t>(l)].power;
      }
    }
    filemodule::write_line(Stream::check, "Slater coefficients read in TABL FILE:  P00 DIP QUA OCT HEX ... ");
    for (std::size_t i = 0; i < chem.size(); ++i) {
      filemodule::write_line(Stream::check, "");
      filemodule::write_line(
          Stream::check, "In TABL FILE, atom : " + fortran::fmt_i(static_cast<long long>(i + 1), 3) + "   " +
                             chem[i].chemtype + "   Slater of multipole levels:");
      std::string zeta_line = "Zeta = ";
      std::string nl_line = "Nl   =";
      for (int l = 0; l < 7; ++l) {
        zeta_line += fortran::fmt_f(chem[i].alpha[static_cast<std::size_t>(l)], 7, 3);
        nl_line += fortran::fmt_i(chem[i].nl[static_cast<std::size_t>(l)], 7);
      }
      filemodule::write_line(Stream::check, zeta_line);
      filemodule::write_line(Stream::check, nl_line);
    }
    filemodule::write_free(Stream::check, "alpha_coef = Zeta divided by Bohr 0,52918");
    filemodule::write_free(Stream::check, "Slater_radial_fn= Coef_Normalization * (RR**Nl) * EXP(-R*Alpha)");
  }
  if (state.tabl_stream.is_open()) state.tabl_stream.close();
  state.tabl_stream.clear();
  for (auto& specy : chem)
    for (double& alpha : specy.alpha) alpha *= bohr_to_angstrom_inv;
  filemodule::write_line(Stream::check,
                         std::string(file_found ? " there is a TABL  file : " : " there is NO TABL file : ") +
                             trimmed(library_files::state.tablfile_name));
  filemodule::write_line(Stream::check, " readatomtype done .... ");
}

}  // namespace species
