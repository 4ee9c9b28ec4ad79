// The multipole population store: creation, scaling for density or potential, and its listing.
#include "density/multipoles.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>

#include "lib/fortran_format.hpp"  // for fmt_a, fmt_f, fmt_i
#include "shell/errors.hpp"        // for erralloc
#include "shell/writers.hpp"       // for write_line

namespace multipoles {

// Manages an array of 50 multipole populations per atom: it is allocated as zeros, scaled in place
// for the density or the potential, and listed as text. Column a belongs to model.atoms[a], and
// slot j, counted from 1, sits at index j - 1. plm_normalised overwrites the populations it is
// given, so write_multipol prints raw or scaled values depending on which ran first.
State state;

void reset() { state = State{}; }

// Indexed by slot - 1 and grouped like first_slot and last_slot below; l = 4 has ten entries
// because of its extra slot 26.
const std::array<double, 50> slot_constant = {
    1.0,                                                                  // l = 0
    0.3181,   0.3181,   0.3181,                                           // l = 1
    0.375,    0.75,     0.75,     0.75,    0.206748,                      // l = 2
    0.424413, 0.424413, 1.0,      2.0,     0.320333, 0.320333, 0.244854,  // l = 3
    0.46875,  1.875,    1.25,     1.25,    0.330591, 0.661182, 0.474002,  // l = 4
    0.474002, 0.347086, 0.797693,                                         //
    0.5093,   0.5093,   1.5,      1.5,     0.34515,  0.34515,  1.6875,    // l = 5
    1.6875,   0.32298,  0.32298,  0.07674,                                //
    0.54687,  0.54687,  1.75,     1.75,    0.36104,  0.36104,  0.65132,   // l = 6
    0.65132,  0.32611,  0.32611,  0.41721, 0.41721,  0.04171};

namespace {
constexpr std::array<int, 7> first_slot = {1, 2, 5, 10, 17, 27, 38};
constexpr std::array<int, 7> last_slot = {1, 4, 9, 16, 26, 37, 50};
constexpr double four_pi = 4.0 * 3.14159265358979323846;
}  // namespace

// The old array is released before the new one is requested, so both never occupy memory together.
// A negative n gives an empty array.
void create_multipoles(PlmArray& plm, int n) {
  destroy_multipoles(plm);
  try {
    plm.assign(static_cast<std::size_t>(n > 0 ? n : 0), std::array<double, 50>{});
  } catch (const std::bad_alloc&) {
    shell::erralloc("plm_values", "create_multipoles");
  }
}

// Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
void destroy_multipoles(PlmArray& plm) { PlmArray().swap(plm); }

// Must run once per filled array, since a second call would multiply the factors in again. Only
// the first four characters of mode count, and an unknown mode leaves plm unchanged.
void plm_normalised(PlmArray& plm, const density::DensityModel& model, std::string_view mode) {
  const std::string_view m4 = mode.substr(0, 4);
  const bool stat = (m4 == "STAT" || m4 == "FOUR");
  const bool elec = (m4 == "ELEC");
  if (!stat && !elec) return;
  const std::size_t natom = std::min(plm.size(), model.atoms.size());
  for (std::size_t a = 0; a < natom; ++a) {
    const int set = model.atoms[a].kappa_set;
    // An atom whose kappa_set is outside 1..model.kappa.size() keeps these ones, so its level
    // factor is 1 for the density and four_pi for the potential.
    std::array<double, 8> kap{1, 1, 1, 1, 1, 1, 1, 1};
    if (set >= 1 && set <= static_cast<int>(model.kappa.size())) kap = model.kappa[set - 1];
    for (int level = 1; level <= 7; ++level) {
      const double k2 = kap[level];
      // With kap[level] = 1.1 the factor is 1.331 for STAT or FOUR and 1.21 * four_pi, about
      // 15.21, for ELEC. In the first case a population of 1.0 in slot 9 (level 3) ends as 1.331 *
      // 0.206748, about 0.2752.
      const double f = stat ? k2 * k2 * k2 : four_pi * k2;
      for (int j = first_slot[level - 1]; j <= last_slot[level - 1]; ++j) plm[a][j - 1] *= f;
    }
    for (int j = 0; j < 50; ++j) plm[a][j] *= slot_constant[j];
  }
}

void write_multipol(const PlmArray& plm, const density::DensityModel& model, filemodule::Stream unit) {
  using fortran::fmt_a;
  using fortran::fmt_f;
  using fortran::fmt_i;
  const auto slots = [&](const std::array<double, 50>& col, int first, int last) {
    std::string s;
    for (int j = first; j <= last; ++j) s += fmt_f(col[j - 1], 7, 2);
    return s;
  };
  const std::string stars(52, '*');
  filemodule::write_line(unit, "");
  filemodule::write_line(unit, " Write Multipoles of each atoms ");
  const std::size_t natom = std::min(plm.size(), model.atoms.size());
  for (std::size_t a = 0; a < natom; ++a) {
    const density::ModelAtom& at = model.atoms[a];
    const auto& col = plm[a];
    filemodule::write_line(unit, stars);
    filemodule::write_line(unit, " ATOM: " + fmt_a(at.name, 5) + "  " + fmt_a(at.resname, 3) + "  " +
                                     fmt_i(at.resnumber, 4) + "      ATOM no." +
                                     fmt_i(static_cast<long long>(a + 1), 3) + "  NSF" +
                                     fmt_i(at.species, 4));
    filemodule::write_line(unit, "XYZ P00  Occ" + fmt_f(at.frac[0], 9, 5) + fmt_f(at.frac[1], 9, 5) +
                                     fmt_f(at.frac[2], 9, 5) + "    " + fmt_f(col[0], 7, 3) +
                                     fmt_f(at.occupancy, 8, 2));
    // An atom of level 2 gets its three dipole values alone; from level 3 they share a line with
    // slots 5 to 9, so the two tests must stay exclusive. The later tests accumulate: level 5
    // prints this shared line, then O and H. Level 1 prints none of them.
    if (at.level == 2) filemodule::write_line(unit, "D123" + slots(col, 2, 4));
    if (at.level >= 3)
      filemodule::write_line(unit, "D123" + slots(col, 2, 4) + "    Q12345" + slots(col, 5, 9));
    if (at.level >= 4) filemodule::write_line(unit, "O123457" + slots(col, 10, 16));
    if (at.level >= 5) filemodule::write_line(unit, "H1...H9" + slots(col, 17, 26));
    if (at.level >= 6) filemodule::write_line(unit, "32P 1...11" + slots(col, 27, 37));
    if (at.level >= 7) filemodule::write_line(unit, "64P 1...13" + slots(col, 38, 50));
  }
  filemodule::write_line(unit, stars);
}

}  // namespace multipoles
