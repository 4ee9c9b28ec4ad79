// The integration box: extremes of the chosen atoms and the grid dialogue of the basin integration.
#include "integration/integration_box.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>

#include "grids/map_points.hpp"     // for report_box_centre
#include "lib/fortran_format.hpp"   // for fmt_f, fmt_i
#include "lib/text_routines.hpp"    // for trim
#include "model/cellmodule.hpp"     // for orthogmat
#include "model/params.hpp"         // for the molecule
#include "shell/calcul_option.hpp"  // for plane_type, map_kind, integration_type
#include "shell/dialogue.hpp"       // for askanswer_real
#include "shell/errors.hpp"         // for erralloc, errorw
#include "shell/gridmodule.hpp"     // for gridmodule, xpmodule
#include "shell/planmodule.hpp"     // for the plane frame
#include "shell/run_mode.hpp"       // for interactive, dialogue_stream
#include "shell/writers.hpp"        // for is_open, write_line, flush

namespace integration {

namespace {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

// The three fields are joined without separators, so w has to leave room for a blank in front of
// each number.
std::string three(const lib::Vec3& v, int w, int d) {
  return fmt_f(v[0], w, d) + fmt_f(v[1], w, d) + fmt_f(v[2], w, d);
}
std::string three(const std::array<int, 3>& v, int w) {
  return fmt_i(v[0], w) + fmt_i(v[1], w) + fmt_i(v[2], w);
}

// Values beyond two thousand million are clamped because casting an out-of-range double to int is
// undefined. The negated test also catches NaN, which comes out as -2000000000, and the clamp
// leaves room for the +1 that integration_node_count adds.
int round_half_away(double x) {
  const double r = std::round(x);
  if (!(std::abs(r) < 2.0e9)) return r > 0 ? 2000000000 : -2000000000;
  return static_cast<int>(r);
}

// Appends one line to the transcript of the INTE dialogue (stream 35) while it records.
void record(const std::string& line) {
  // Callers may record every answer without testing first: nothing is written unless the class is
  // "I", integr_per_atom is zero and the unit is open. The flush after each line puts it on disk
  // at once, so a reader of the file does not depend on the stream being closed.
  const auto& co = calcul_option::state;
  const auto unit = filemodule::unit_stream(35);
  if (co.calc_class != "I" || co.integr_per_atom != 0 || !filemodule::is_open(unit)) return;
  filemodule::write_line(unit, line);
  filemodule::flush(unit);
}

}  // namespace

// Works in two passes: the first marks the atoms that have a flagged entry, the second adds
// unflagged entries of those atoms whose ortep code is among the EQUIV codes. With atom 3 flagged,
// another entry of atom 3 carrying such a code becomes 1, while an entry of unflagged atom 4 with
// the same code stays 0.
std::vector<int> molecule_box_flags(std::span<const int> flags, int n,
                                    const atom_contrib::contrib_list& list) {
  std::vector<int> out(flags.begin(), flags.end());
  const auto& mol = params::mol;
  std::vector<std::string> equiv;
  for (int e = 0; e < mol.nequiv && e < static_cast<int>(mol.equiv.size()); ++e) {
    // Blank codes are dropped; otherwise an entry with a blank ortep would match one and be added.
    const std::string code(lib::trim(mol.equiv[static_cast<std::size_t>(e)]));
    if (!code.empty()) equiv.push_back(code);
  }
  // The smallest of the three sizes bounds both loops, so a list and flags of different lengths
  // are never read past their end. Flags beyond count are returned as given.
  const int count = std::min<int>({n, static_cast<int>(flags.size()), static_cast<int>(list.size())});
  if (equiv.empty() || count <= 0) return out;
  // Atom numbers start at 1, so slot 0 stays unused and the array needs natom + 1 places.
  std::vector<char> chosen(static_cast<std::size_t>(std::max(mol.natom, 0)) + 1, 0);
  for (int e = 0; e < count; ++e) {
    const int atom = list[static_cast<std::size_t>(e)].natom;
    if (flags[static_cast<std::size_t>(e)] != 0 && atom >= 1 && atom < static_cast<int>(chosen.size()))
      chosen[static_cast<std::size_t>(atom)] = 1;
  }
  // Marks come from the input flags alone, so an entry added here cannot bring in further atoms
  // and the order of the list does not matter.
  for (int e = 0; e < count; ++e) {
    const auto& entry = list[static_cast<std::size_t>(e)];
    if (out[static_cast<std::size_t>(e)] != 0 || entry.natom < 1 ||
        entry.natom >= static_cast<int>(chosen.size()) || chosen[static_cast<std::size_t>(entry.natom)] == 0)
      continue;
    const std::string code(lib::trim(entry.ortep));
    if (std::find(equiv.begin(), equiv.end(), code) != equiv.end()) out[static_cast<std::size_t>(e)] = 1;
  }
  return out;
}

// A span of 9.03 with step 0.2 gives 45.15, rounded to 45 steps and so 46 nodes; a zero span gives
// one node. The rounding means that h times the steps need not equal the span exactly.
int integration_node_count(double length, double h) { return round_half_away(length / h) + 1; }

void topo_atomrigxpint(lib::Vec3& maximum, lib::Vec3& minimum, std::span<const int> flags, int n,
                       const atom_contrib::contrib_list& list) {
  filemodule::write_line(Stream::check, " start topo_atomrigxpint ");
  auto& pm = planmodule::state;
  pm.ORIG = {0, 0, 0};
  pm.DIRPT[0] = {1, 0, 0};
  pm.DIRPT[1] = {0, 1, 0};
  calcul_option::state.plane_type = "XY ";
  const auto& mol = params::mol;
  // Starting from the opposite extremes lets the first image set both bounds, whatever its sign.
  const double big = std::numeric_limits<double>::max();
  maximum = {-big, -big, -big};
  minimum = {big, big, big};
  int chosen = 0;
  const int count = std::min<int>({n, static_cast<int>(flags.size()), static_cast<int>(list.size())});
  for (int e = 0; e < count; ++e) {
    if (flags[e] == 0) continue;
    const auto& entry = list[e];
    if (entry.natom < 1 || entry.natom > static_cast<int>(mol.atom.size())) continue;
    const lib::Vec3& f = mol.atom[entry.natom - 1].xyz;
    ++chosen;
    for (int k = 0; k < 3; ++k) {
      // Row k of the rotation times the fractional position, plus the translation. The result is
      // not wrapped back into the cell, so an image in a neighbouring cell stretches the box to
      // where it really lies.
      const double x =
          entry.rot[k][0] * f[0] + entry.rot[k][1] * f[1] + entry.rot[k][2] * f[2] + entry.trans[k];
      maximum[k] = std::max(maximum[k], x);
      minimum[k] = std::min(minimum[k], x);
    }
  }
  // Without a chosen atom the box would be undefined: refuse it.
  if (chosen == 0) shell::errorw(0, "integration box: no atom is chosen", "choose at least one atom", "");
  lib::Vec3 dimension{}, centre{};
  for (int k = 0; k < 3; ++k) {
    // Fractions become Angstrom along each cell axis, not Cartesian lengths. For a cell edge of 10
    // and extremes 0.1 and 0.4, the dimension is 3 and the centre 2.5.
    dimension[k] = (maximum[k] - minimum[k]) * mol.cell[k];
    centre[k] = (maximum[k] + minimum[k]) * mol.cell[k] * 0.5;
  }
  if (filemodule::interactive()) {
    if (calcul_option::state.map_kind == "XP") {
      filemodule::new_line(Stream::console);
      filemodule::write_line(Stream::console, "  XPlor/CNS axes system along a, b, c, normalized ");
    }
  }
  // The test on count is needed because all_of is true for an empty range.
  const bool all =
      count > 0 && std::all_of(flags.begin(), flags.begin() + count, [](int f) { return f != 0; });
  grids::report_box_centre(all, centre, dimension, filemodule::interactive());
  pm.ORIG = {0, 0, 0};
  filemodule::write_line(Stream::check, " done topo_atomrigxpint ");
}

// Margin is asked before step, and both answers are recorded in that order, which a replay of the
// transcript has to match. All lengths here run along the cell axes in Angstrom.
void limitgrid_integr(const lib::Vec3& minimum, const lib::Vec3& maximum) {
  filemodule::write_line(Stream::check, " start limitgrid_integr ");
  const Stream mu = filemodule::dialogue_stream();
  const auto& mol = params::mol;
  auto& gm = gridmodule::state;
  auto& xp = xpmodule::state;
  xp.orth = cellmodule::orthogmat();
  const std::string type = calcul_option::state.integration_type.substr(0, 2);
  const double default_margin = 3.0;
  // Types Z5 and ZC start from a coarser default step than the other types.
  const double default_step = (type == "Z5" || type == "ZC") ? 0.2 : 0.05;

  std::array<double, 1> answer{};
  const std::array<double, 1> margin_default{default_margin};
  // Minimums, then maximums (unused with "MIN"): the dialogue tests a range only when both are given.
  const std::array<double, 2> margin_limit{0.0, 0.0};
  shell::askanswer_real(answer, "(F6.2)", margin_default,
                        " GRID SIZE: Margin around selected atoms ? [" +
                            std::string(lib::trim(fmt_f(default_margin, 4, 1))) + "] : ",
                        " Current selection = ", margin_limit, "MIN");
  const double m = answer[0];
  record(fmt_f(m, 8, 3) + "   ! grid size: margin around selected atoms ");
  if (filemodule::interactive()) filemodule::new_line(Stream::console);

  lib::Vec3 lo{}, hi{};
  for (int k = 0; k < 3; ++k) {
    // The margin is a length, so it is applied after the fractions are scaled. With an edge of
    // 10.1, extremes 0.1 and 0.4 and margin 3, the axis runs from -1.99 to 7.04.
    lo[k] = mol.cell[k] * minimum[k] - m;
    hi[k] = mol.cell[k] * maximum[k] + m;
  }
  filemodule::write_line(Stream::report, "  min grid XYZ : " + three(lo, 9, 3) + " (A)");
  filemodule::write_line(Stream::report, "  max grid XYZ : " + three(hi, 9, 3) + " (A)");
  filemodule::write_line(Stream::report, " Margin = " + fmt_f(m, 4, 1) + " Angstrom around atoms ");
  filemodule::write_line(mu, "  Min grid XYZ : " + three(lo, 9, 3) + " (A)");
  filemodule::write_line(mu, "  Max grid XYZ : " + three(hi, 9, 3) + " (A)");
  filemodule::write_line(mu, "  Margin = " + fmt_f(m, 4, 1) + " Angstrom around Atoms ");

  const std::array<double, 1> step_default{default_step};
  // As a double, 0.01f lies slightly below 0.01, so an answer of exactly 0.01 is not under the
  // minimum.
  const std::array<double, 2> step_limit{static_cast<double>(0.01f), 0.0};
  shell::askanswer_real(answer, "(F5.2)", step_default,
                        " grid step (A) ? [" + std::string(lib::trim(fmt_f(default_step, 4, 2))) + "] : ",
                        " Current grid step = ", step_limit, "MIN");
  const double h = answer[0];
  record(fmt_f(h, 8, 3) + "   ! grid_step ");

  std::array<int, 3> n{};
  for (int k = 0; k < 3; ++k) n[k] = integration_node_count(hi[k] - lo[k], h);
  gm.nx = n[0];
  gm.ny = n[1];
  gm.nz = n[2];
  filemodule::new_line(mu);
  filemodule::write_line(mu, " Grid step of " + fmt_f(h, 9, 3) + " A corresponds ~ to :" + fmt_i(n[0], 5) +
                                 " *" + fmt_i(n[1], 5) + " *" + fmt_i(n[2], 5) + " grid points");
  lib::Vec3 d{};
  // The span is divided by the steps between nodes, one fewer than the nodes; the max avoids a
  // division by zero on an axis with a single node.
  for (int k = 0; k < 3; ++k) d[k] = (hi[k] - lo[k]) / std::max(n[k] - 1, 1);
  filemodule::write_line(Stream::check, " DUX, DUY, DUZ : " + three(d, 10, 3));
  // Continuing the example with step 0.2: 46 nodes give 9.03 / 45 = 0.20067, and 10.1 / 0.20067 =
  // 50.33 rounds to 50 intervals, so the fitted step is 0.202. If an axis has no whole interval,
  // none of the three steps is fitted.
  for (int k = 0; k < 3; ++k) xp.intervals[k] = round_half_away(mol.cell[k] / d[k]);
  // A whole number of steps spans each cell edge: the steps are fitted to the intervals, and the
  // step shown beside the intervals is the one the integration uses.
  if (xp.intervals[0] >= 1 && xp.intervals[1] >= 1 && xp.intervals[2] >= 1)
    for (int k = 0; k < 3; ++k) d[k] = mol.cell[k] / xp.intervals[k];
  filemodule::write_line(mu, " number of intervals per unit cell abc" + three(xp.intervals, 4));
  filemodule::write_line(mu, " corresponding to grid step :" + three(d, 9, 5));
  filemodule::write_line(Stream::check, " nb grid point along axis cell " + three(xp.intervals, 10));
  filemodule::write_line(Stream::report, " number of grid points :" + three(n, 5));
  filemodule::write_line(Stream::report, " corresponding grid step :" + three(d, 9, 5));
  for (int k = 0; k < 3; ++k) {
    // The start is moved to the nearest whole number of steps from the cell origin, so node
    // positions are index times step. In the example -1.99 / 0.202 rounds to -10, the axis starts
    // at -2.02 and ends at 7.07, and the upper index, which is inclusive, is 35. The node count is
    // kept, so the end follows the fitted step and not the requested margin exactly.
    xp.lower_index[k] = round_half_away(lo[k] / d[k]);
    gm.grid_lim[k][0] = d[k] * xp.lower_index[k];
    gm.grid_lim[k][1] = gm.grid_lim[k][0] + (n[k] - 1) * d[k];
    xp.upper_index[k] = xp.lower_index[k] + n[k] - 1;
  }
  // Both modules receive the same fitted step; limits and indices above were computed from it, so
  // changing one copy alone would make them disagree.
  xp.duxyz = d;
  gm.grid_step = d;
  filemodule::write_line(Stream::report, "NB of GRID POINTS : " + three(n, 5));
  filemodule::new_line(Stream::check);
  filemodule::write_line(Stream::check, "  Number of GRID POINTS : " + three(n, 5));
  gm.GRIDVALUE.clear();
  try {
    // The product is formed in double because three int factors can overflow: 2000 nodes per axis
    // already make 8e9.
    const double total = static_cast<double>(n[0]) * n[1] * n[2];
    // Too large a grid is sent to the same handler as a real allocation failure, before any memory
    // is requested.
    if (!(total <= 1.0e9)) throw std::bad_alloc();
    gm.GRIDVALUE.assign(static_cast<std::size_t>(total), 0.0);
  } catch (const std::bad_alloc&) {
    shell::erralloc("GRIDVALUE", "limitgridxp");
  }
  filemodule::write_free(Stream::check, "limit 2 " + fortran::free_real(gm.grid_lim[0][0]) + " " +
                                            fortran::free_real(gm.grid_lim[1][0]) + " " +
                                            fortran::free_real(gm.grid_lim[2][0]));
  filemodule::write_line(Stream::check, " done limitgrid_integr ");
}

}  // namespace integration
