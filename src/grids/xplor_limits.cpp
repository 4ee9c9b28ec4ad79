// The X-PLOR, point, integration and basin grid dialogues: grids whose points lie on multiples of
// steps that divide the cell edges, and the margin of the contributing atoms around them.
#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "grids/checked_answer.hpp"  // for ask_checked: steps, sizes and index limits that give no grid
#include "grids/grid_limits.hpp"
#include "grids/grid_math.hpp"      // for the message unit, fields, nearest, allocate_gridvalue
#include "grids/map_frame.hpp"      // for planvec, transformatrix
#include "grids/map_points.hpp"     // for atomorigxp
#include "lib/fortran_format.hpp"   // for fmt_f, fmt_i
#include "lib/matrix_inverse.hpp"   // for inverse_matrice3_3
#include "lib/text_routines.hpp"    // for trim
#include "model/cellmodule.hpp"     // for orthogmat
#include "model/params.hpp"         // for the cell and the atoms
#include "shell/calcul_option.hpp"  // for class, map kind, property, integration type
#include "shell/dialogue.hpp"       // for askanswer_real, askanswer_char, askanswer_int
#include "shell/errors.hpp"         // for errorw
#include "shell/gridmodule.hpp"     // for gridmodule, xpmodule
#include "shell/planmodule.hpp"     // for VECPL, basin_centre
#include "shell/run_mode.hpp"       // for dialogue_stream
#include "shell/writers.hpp"        // for write_line, new_line, is_open
#include "symmetry/symmmodule.hpp"  // for the symmetry mode word

namespace grids {
namespace {

using detail::fields_f;
using detail::fields_i;
using detail::nearest;
using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
using lib::Vec3;

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

char calc_class() {
  const auto& c = calcul_option::state.calc_class;
  return c.empty() ? ' ' : c[0];
}

// Critical-point and integration runs keep no values of their grid here.
bool holds_values(char cls) { return cls != 'C' && cls != 'I'; }

std::string ask_word(std::string_view def, std::string_view question,
                     const std::vector<std::string>& allowed) {
  std::string answer(1, ' ');
  shell::askanswer_char(answer, def, 1, question, " Your choice : ", 1, &allowed);
  return answer;
}

std::array<double, 6> six(const Vec3& lower, const Vec3& upper) {
  return {lower[0], upper[0], lower[1], upper[1], lower[2], upper[2]};
}

std::array<double, 6> limits_of(const gridmodule::Limits& lim) {
  return {lim[0][0], lim[0][1], lim[1][0], lim[1][1], lim[2][0], lim[2][1]};
}

// The point of a PT map: three values with the given default.
Vec3 ask_point(const Vec3& def) {
  const std::string question =
      "  Select point coordinates,    Enter X Y Z values:     Default selection = [ " +
      detail::trimmed(fields_f(def, 8, 2)) + " ] ";
  filemodule::write_line(Stream::check, question);
  std::array<double, 3> answer{};
  shell::askanswer_real(answer, "(3F9.3)", def, question, " ");
  // A point at an undefined or infinite place has no value: its map would hold a silent 0.
  if (!std::all_of(answer.begin(), answer.end(), [](double v) { return std::isfinite(v); }))
    shell::errorw(0, "the point of the map is not a finite point:",
                  fields_f(Vec3{answer[0], answer[1], answer[2]}, 12, 4),
                  " expecting three finite coordinates");
  return Vec3{answer[0], answer[1], answer[2]};
}

// Reports a box with the texts of the Angstrom box.
void report_box(const Vec3& lower, const Vec3& upper, int decimals_width, int decimals, bool show_on_unit,
                bool margin_line, double m, std::string_view report_margin, std::string_view unit_margin) {
  const Stream mu = filemodule::dialogue_stream();
  filemodule::write_line(Stream::report,
                         "  min grid XYZ : " + fields_f(lower, decimals_width, decimals) + " (A)");
  filemodule::write_line(Stream::report,
                         "  max grid XYZ : " + fields_f(upper, decimals_width, decimals) + " (A)");
  if (margin_line)
    filemodule::write_line(Stream::report,
                           "  Current margin = " + fmt_f(m, 4, 1) + std::string(report_margin));
  if (!show_on_unit) return;
  filemodule::write_line(mu, "  Min grid XYZ : " + fields_f(lower, decimals_width, decimals) + " (A)");
  filemodule::write_line(mu, "  Max grid XYZ : " + fields_f(upper, decimals_width, decimals) + " (A)");
  if (margin_line && !unit_margin.empty())
    filemodule::write_line(mu, "  Current margin = " + fmt_f(m, 4, 1) + std::string(unit_margin));
}

// Steps snapped so that the grid divides the cell edges, the intervals per edge, and their listing
// with the node counts (shared by the X-PLOR and basin dialogues).
void snap_steps(Vec3& step, const std::array<int, 3>& n, bool listed) {
  auto& xp = xpmodule::state;
  filemodule::write_line(Stream::check, " DUX, DUY, DUZ : " + fields_f(step, 10, 3));
  const Vec3 edge = params::mol.cell;
  for (int i = 0; i < 3; ++i) xp.intervals[i] = nearest(edge[i] / step[i]);
  // The step shown beside the intervals is the fitted one, which the grid uses.
  if (xp.intervals[0] != 0 && xp.intervals[1] != 0 && xp.intervals[2] != 0)
    for (int i = 0; i < 3; ++i) step[i] = edge[i] / xp.intervals[i];
  if (listed) {
    filemodule::write_line(filemodule::dialogue_stream(),
                           " number of intervals per unit cell abc" + fields_i(xp.intervals, 4));
    filemodule::write_line(filemodule::dialogue_stream(),
                           " corresponding to grid step :" + fields_f(step, 9, 5));
    filemodule::write_line(Stream::check, " nb grid point along axis cell " + fields_i(xp.intervals, 10));
  }
  filemodule::write_line(Stream::report, " number of grid points :" + fields_i(n, 5));
  filemodule::write_line(Stream::report, " corresponding grid step :" + fields_f(step, 9, 5));
}

// The box from its lower node indices, steps and node counts (a point map stays on its point).
void store_box(const Vec3& step, const std::array<int, 3>& n, bool point) {
  auto& gm = gridmodule::state;
  auto& xp = xpmodule::state;
  for (int i = 0; i < 3; ++i) {
    if (point) {
      gm.grid_lim[i] = {gm.point[i], gm.point[i]};
    } else {
      const double start = xp.lower_index[i] * step[i];
      gm.grid_lim[i] = {start, start + step[i] * (n[i] - 1)};
    }
    xp.upper_index[i] = xp.lower_index[i] + n[i] - 1;
  }
  xp.duxyz = step;
  gm.nx = n[0];
  gm.ny = n[1];
  gm.nz = n[2];
}

// A positive real, asked until it is one (commands-file mode: the default).
double ask_positive(std::string_view layout, double def, std::string_view question, std::string_view label,
                    std::string_view complaint) {
  const std::array<double, 1> d{def};
  std::array<double, 1> answer{};
  ask_checked(std::span<double>(answer), layout, d, question, label, [&](std::span<const double> v) {
    return v[0] > 0.0 ? std::string() : std::string(lib::trim(complaint));
  });
  return answer[0];
}

// The grid step by run: coarser for some integration types, and the Fourier step for large models.
double xp_step(char cls) {
  const auto& co = calcul_option::state;
  double h = 0.1;
  if (co.property_code == "F   " && params::mol.natom > 100) h = detail::fourier_grid_step();
  if (cls == 'I') h = (co.integration_type == "Z5" || co.integration_type == "ZC") ? 0.2 : 0.05;
  return h;
}

double xp_default_margin(char cls, bool cell) {
  // A cell grid covers the cell itself.
  if (cell) return 0.0;
  if (cls == 'M') return calcul_option::state.property_code == "V   " ? 4.0 : 3.0;
  return 3.0;
}

// The margin around the atoms: fixed for critical points and cell grids, asked otherwise. A point
// map asks none: its box only offers a default point, placed with the margin of the dialogue's
// previous call (0 at the first). Every call leaves its margin for the next.
double xp_margin(char cls, bool cell, bool point, double def) {
  double& kept = xpmodule::state.margin;
  if (cls == 'C') return kept = 4.0;
  if (cell) return kept = def;
  if (point) return kept;
  return kept =
             detail::ask_margin(def, " GRID SIZE: Margin around selected atoms ? [", " Current selection =");
}

// How the grid or the point is given: 'A' a box in Angstrom, 'I' integer limits, 'F' or 'O' a point in
// fractions or in the orthogonal basis.
char ask_xp_mode(char cls, bool cell, bool point) {
  if (cls == 'C') return 'A';
  const Stream mu = filemodule::dialogue_stream();
  if (cell) {
    filemodule::write_line(mu, " GRID DIMENSION: Along the abc unit cell axes in Angstrom (A)");
    filemodule::write_line(mu, "");
    return 'A';
  }
  if (point)
    return ask_word("A",
                    " Do you want to define the point position " + blanks(29) +
                        " - along the abc unit cell axes in Angstrom  [A] " + blanks(23) +
                        " - along the abc unit cell axes in fractional coords  (F)" + blanks(22) +
                        " - in orthogonal basis (a, b*, axb*) (O)",
                    {"A", "F", "O"})[0];
  const char mode = ask_word("A",
                             " Do you want to define the grid dimensions " + blanks(29) +
                                 " - along the abc unit cell axes in Angstrom  [A] " + blanks(22) +
                                 " - by giving integer limits IX1 IX2 IY1 IY2 IZ1 IZ2 (I)",
                             {"A", "I"})[0];
  if (mode == 'I') {
    filemodule::write_line(mu, " Xplor map integer limits:  NXA IX1 IX2  NYB IY1 IY2  NZC IZ1 IZ2 ");
    filemodule::write_line(mu, " NXA NYB NZC: number of points along unit cell axes  [0,a]x[0,b]x[0,c] ");
  }
  return mode;
}

// The far face of a cell grid: 'C' on the cell edges, 'D' one step short of them.
char ask_xp_far_face() {
  return ask_word("D",
                  " nx*ny*nz =  number of points in XP grid" + blanks(35) +
                      " Do you prefer Xmax Ymax Zmax =" + blanks(41) +
                      "     a            b             c           (C)" + blanks(25) +
                      " or  a*(nx-1)/nx  b*(ny-1)/ny   c*(nz-1)/nz [D]",
                  {"C", "D"})[0];
}

void ask_xp_box(Vec3& lower, Vec3& upper) {
  const std::array<double, 6> def{lower[0], lower[1], lower[2], upper[0], upper[1], upper[2]};
  std::array<double, 6> answer{};
  shell::askanswer_real(
      answer, "(6F9.3)", def,
      "  If you want to change the grid dimensions,        Enter Xmin Ymin Zmin & Xmax Ymax "
      "Zmax values:     Default selection = [ " +
          detail::trimmed(fields_f(def, 9, 3)) + " ] ",
      "  Dimensions choice ( min along a b c &  max along a b c ) in (Angstrom) :");
  lower = {answer[0], answer[1], answer[2]};
  upper = {answer[3], answer[4], answer[5]};
}

// A point given in cell fractions, returned along the normalised axes.
Vec3 ask_fractional_point(double m) {
  report_box(Vec3{0.0, 0.0, 0.0}, Vec3{1.0, 1.0, 1.0}, 8, 2, true, true, m, " Angstrom Margin around atoms ",
             "");
  const Vec3 edge = params::mol.cell;
  const Vec3 p = ask_point(Vec3{0.0, 0.0, 0.0});
  return {p[0] * edge[0], p[1] * edge[1], p[2] * edge[2]};
}

// A point given in the orthogonal basis, offered within the box of the cell axes' images; returned
// along the normalised axes.
Vec3 ask_orthogonal_point(const lib::Mat3& orth, const Vec3& lower, const Vec3& upper, double m) {
  const std::array<Vec3, 6> vectors{Vec3{lower[0], 0, 0}, Vec3{0, lower[1], 0}, Vec3{0, 0, lower[2]},
                                    Vec3{upper[0], 0, 0}, Vec3{0, upper[1], 0}, Vec3{0, 0, upper[2]}};
  Vec3 olo{1.0e300, 1.0e300, 1.0e300}, ohi{-1.0e300, -1.0e300, -1.0e300};
  for (const Vec3& v : vectors) {
    const Vec3 c = detail::mat_vec(orth, v);
    for (int i = 0; i < 3; ++i) {
      olo[i] = std::min(olo[i], c[i]);
      ohi[i] = std::max(ohi[i], c[i]);
    }
  }
  report_box(olo, ohi, 8, 2, true, true, m, " Angstrom Margin around atoms ",
             " Angstrom margin around atoms. ");
  const Vec3 p = ask_point(olo);
  lib::Mat3 inverse{};
  lib::inverse_matrice3_3(orth, inverse);
  return detail::mat_vec(inverse, p);
}

// The points per cell edge, kept as intervals; returns the step they give (h while one is 0).
Vec3 ask_cell_intervals(double h) {
  auto& xp = xpmodule::state;
  const Stream mu = filemodule::dialogue_stream();
  const Vec3 edge = params::mol.cell;
  std::array<int, 3> def_points{};
  for (int i = 0; i < 3; ++i) def_points[i] = std::min(nearest(edge[i] / h), 2147483646) + 1;
  filemodule::write_line(mu, "");
  filemodule::write_line(mu, " Grid step of " + fmt_f(h, 9, 3) + " A corresponds ~ to :" +
                                 fields_i(def_points, 5) + " points per unit cell abc");
  const std::array<int, 6> limits{2, 2, 2, 0, 0, 0};
  shell::askanswer_int(
      xp.intervals, "(3I5)", def_points,
      " number of points per unit cell axes abc ? " + blanks(9) + "[" + fields_i(def_points, 5) + "]",
      "  no. of intervals per unit cell abc :", limits, "MIN");
  for (int& v : xp.intervals) v -= 1;
  Vec3 step{h, h, h};
  if (xp.intervals[0] != 0 && xp.intervals[1] != 0 && xp.intervals[2] != 0) {
    for (int i = 0; i < 3; ++i) step[i] = edge[i] / xp.intervals[i];
    filemodule::write_line(mu, " grid step :" + fields_f(step, 9, 5));
  }
  return step;
}

// IX1 IX2 IY1 IY2 IZ1 IZ2, offered around the box and asked until no upper index is below its lower one
// (commands-file mode: the default).
std::array<int, 6> ask_index_limits(const Vec3& lower, const Vec3& upper, const Vec3& step) {
  std::array<int, 6> def_index{};
  for (int i = 0; i < 3; ++i) {
    def_index[2 * i] = nearest(lower[i] / step[i]);
    def_index[2 * i + 1] = nearest(upper[i] / step[i]);
  }
  std::array<int, 6> index{};
  const std::string question =
      " IX1 IX2 IY1 IY2 IZ1 IZ2 integer numbers for xplor map limits: [" + fields_i(def_index, 4) + "] ";
  // An upper index below the lower one would leave the grid without points.
  ask_checked(
      std::span<int>(index), "(6I4)", def_index, question,
      " enter IX1 IX2 IY1 IY2 IZ1 IZ2 integer numbers for xplor map:", [](std::span<const int> v) {
        return v[1] >= v[0] && v[3] >= v[2] && v[5] >= v[4]
                   ? std::string()
                   : std::string("Each upper limit (IX2, IY2, IZ2) must not be below its lower limit");
      });
  if (holds_values(calc_class())) {
    const auto count = [&](int axis) {
      return static_cast<double>(index[2 * axis + 1]) - static_cast<double>(index[2 * axis]) + 1.0;
    };
    detail::refuse_beyond_memory(count(0), count(1), count(2),
                                 detail::counts_answer(question, detail::ints_text(index)));
  }
  return index;
}

std::array<int, 3> ask_xp_counts(const std::array<int, 3>& def_n, double h) {
  const Stream mu = filemodule::dialogue_stream();
  filemodule::write_line(mu, "");
  filemodule::write_line(mu, " Grid step of " + fmt_f(h, 9, 3) +
                                 " A corresponds ~ to :" + fortran::fmt_i_whole(def_n[0], 5) + " *" +
                                 fortran::fmt_i_whole(def_n[1], 5) + " *" +
                                 fortran::fmt_i_whole(def_n[2], 5) + " grid points");
  const std::array<int, 6> limits{2, 2, 2, 0, 0, 0};
  std::array<int, 3> n{};
  const std::string question = " Number of grid points:  [" + fortran::fmt_i_whole(def_n[0], 5) + "," +
                               fortran::fmt_i_whole(def_n[1], 5) + "," + fortran::fmt_i_whole(def_n[2], 5) +
                               "] ? ";
  shell::askanswer_int(n, "(3I5)", def_n, question, "  Number of grid points :", limits, "MIN");
  if (holds_values(calc_class()))
    detail::refuse_beyond_memory(n[0], n[1], n[2], detail::counts_answer(question, detail::ints_text(n)));
  return n;
}

// Steps between the box corners; a one-point map has no extent: it keeps the default step so that the
// cell intervals stay defined.
Vec3 corner_steps(const Vec3& lower, const Vec3& upper, const std::array<int, 3>& n, double h, bool point) {
  Vec3 step{};
  for (int i = 0; i < 3; ++i) {
    step[i] = (upper[i] - lower[i]) / (n[i] - 1 < 2 ? 1 : n[i] - 1);
    if (point || step[i] <= 0.0) step[i] = h;
  }
  return step;
}

void report_short_far_face(const Vec3& upper) {
  const Stream mu = filemodule::dialogue_stream();
  filemodule::write_line(mu, "");
  filemodule::write_line(mu, " Grid dimensions : ( along  a*(nx-1)/nx  b*(ny-1)/ny   c*(nz-1)/nz )");
  filemodule::write_line(mu, " Xmax Ymax Zmax values : " + fields_f(upper, 9, 3) + " (Angstrom)");
}

// Critical-point runs take the box as it is, without snapping it to the cell.
void store_box_as_given(const Vec3& lower, const Vec3& upper, const Vec3& step, const std::array<int, 3>& n) {
  auto& gm = gridmodule::state;
  xpmodule::state.duxyz = step;
  for (int i = 0; i < 3; ++i) gm.grid_lim[i] = {lower[i], upper[i]};
  gm.nx = n[0];
  gm.ny = n[1];
  gm.nz = n[2];
  filemodule::write_line(Stream::check, "limits " + fields_f(six(lower, upper), 9, 3));
}

}  // namespace

void limitgridxp(const Vec3& lo, const Vec3& hi) {
  auto& gm = gridmodule::state;
  auto& xp = xpmodule::state;
  const auto& co = calcul_option::state;
  const Vec3 edge = params::mol.cell;
  const bool cell = symmmodule::state.kwdsym == "CELL";
  const char cls = calc_class();
  const bool point = detail::padded(co.map_kind, 2) == "PT";

  filemodule::write_line(Stream::check, " start limitgridxp ");
  const double h = xp_step(cls);
  xp.orth = cellmodule::orthogmat();
  const double m = xp_margin(cls, cell, point, xp_default_margin(cls, cell));
  const char mode = ask_xp_mode(cls, cell, point);

  Vec3 lower{}, upper{};
  for (int i = 0; i < 3; ++i) {
    lower[i] = cell ? -m : edge[i] * lo[i] - m;
    upper[i] = cell ? edge[i] + m : edge[i] * hi[i] + m;
  }

  char far = ' ';
  if (mode == 'A') {
    report_box(lower, upper, 9, 3, cls != 'C', !cell, m, " Angstrom margin around atoms ",
               " Angstrom margin around Atoms ");
    if (cell && cls != 'C') {
      far = ask_xp_far_face();
    } else if (point) {
      gm.point = ask_point(lower);
      lower = upper = gm.point;
    } else if (cls != 'C') {
      ask_xp_box(lower, upper);
    }
  } else if (mode == 'F') {
    gm.point = ask_fractional_point(m);
    lower = upper = gm.point;
  } else if (mode == 'O') {
    gm.point = ask_orthogonal_point(xp.orth, lower, upper, m);
    lower = upper = gm.point;
  }

  std::array<int, 3> n{};
  for (int i = 0; i < 3; ++i) n[i] = std::min(nearest((upper[i] - lower[i]) / h), 2147483646) + 1;

  if (cls == 'C') {
    store_box_as_given(lower, upper, Vec3{h, h, h}, n);
  } else {
    Vec3 step{};
    if (mode == 'I') {
      step = ask_cell_intervals(h);
      const std::array<int, 6> index = ask_index_limits(lower, upper, step);
      for (int i = 0; i < 3; ++i) {
        n[i] = static_cast<int>(
            std::min<long long>(static_cast<long long>(index[2 * i + 1]) - index[2 * i] + 1, 2147483647LL));
        xp.lower_index[i] = index[2 * i];
      }
    } else {
      n = point ? std::array<int, 3>{1, 1, 1} : ask_xp_counts(n, h);
      if (far == 'D')
        for (int i = 0; i < 3; ++i) upper[i] = (n[i] - 1) * upper[i] / n[i];
      step = corner_steps(lower, upper, n, h, point);
      snap_steps(step, n, !point);
      if (far == 'D') report_short_far_face(upper);
      for (int i = 0; i < 3; ++i) xp.lower_index[i] = nearest(lower[i] / step[i]);
    }
    store_box(step, n, point);
  }

  if (cls != 'C' && cls != 'I') {
    filemodule::write_line(Stream::report, "NB of GRID POINTS : " + fields_i(n, 5));
    filemodule::new_line(Stream::check);
    filemodule::write_line(Stream::check, "  Number of GRID POINTS : " + fields_i(n, 5));
    detail::allocate_gridvalue("limitgridxp");
  }
  filemodule::write_line(Stream::check, "limit 2" + fields_f(limits_of(gm.grid_lim), 9, 3));
  filemodule::write_line(Stream::check, " done limitgridxp ");
}

void limitgridxp_basin(const Vec3& /*lo*/, const Vec3& /*hi*/) {
  auto& xp = xpmodule::state;
  const auto& mol = params::mol;
  const Vec3 edge = mol.cell;
  const Stream mu = filemodule::dialogue_stream();
  filemodule::write_line(Stream::check, " start limitgridxp_basin ");
  filemodule::write_line(Stream::report, " start limitgridxp_basin ");

  // A step or size of 0 would leave the counts or the steps undefined.
  const double h = ask_positive("(F9.5)", 0.1, "Basin: Grid step (Angstrom)   [0.1] ?",
                                " grid setp =", " The basin grid step must be larger than 0 ");
  const double s = ask_positive("(F9.5)", 3.5, "Basin Grid Size around Atom (A) [3.5] ?", " grid size = 2 x",
                                " The basin grid size must be larger than 0 ");

  const Vec3 p = planmodule::state.basin_centre;
  Vec3 lower{}, upper{};
  for (int i = 0; i < 3; ++i) {
    lower[i] = edge[i] * p[i] - s;
    upper[i] = edge[i] * p[i] + s;
  }
  filemodule::write_line(Stream::report, "  min grid XYZ : " + fields_f(lower, 8, 2) + " (A)");
  filemodule::write_line(Stream::report, "  max grid XYZ : " + fields_f(upper, 8, 2) + " (A)");
  filemodule::write_line(Stream::report,
                         "  Current margin = " + fmt_f(s, 4, 1) + " Angstrom Margin around atom ");
  filemodule::write_line(mu, "  Min grid XYZ : " + fields_f(lower, 8, 2) + " (A)");
  filemodule::write_line(mu, "  Max grid XYZ : " + fields_f(upper, 8, 2) + " (A)");

  const int k = std::min(nearest(2.0 * s / h), 2147483646);
  const std::array<int, 3> n{k + 1, k + 1, k + 1};
  Vec3 step{};
  for (int i = 0; i < 3; ++i) step[i] = (upper[i] - lower[i]) / (k < 2 ? 1 : k);
  snap_steps(step, n, true);

  for (int i = 0; i < 3; ++i) xp.lower_index[i] = nearest(lower[i] / step[i]);
  store_box(step, n, false);
  filemodule::write_line(Stream::report, "NB of GRID POINTS : " + fields_i(n, 5));
  filemodule::write_line(mu, "");
  filemodule::write_line(mu, "  Number of GRID POINTS : " + fields_i(n, 5));
  detail::allocate_gridvalue("limitgridxp");
  filemodule::write_line(Stream::check, " done limitgridxp_basin ");
}

void limitxp_bx() {
  auto& gm = gridmodule::state;
  const auto& co = calcul_option::state;
  const auto& pm = planmodule::state;
  const Vec3 edge = params::mol.cell;
  const char cls = calc_class();
  const std::string& mode = symmmodule::state.kwdsym;
  const auto& lim = gm.grid_lim;
  filemodule::write_line(Stream::check, "start limitxp_bx" + fields_f(limits_of(lim), 9, 3));

  // Later rules override earlier ones.
  double m0 = 2.0;
  if (mode == "AUTO" || mode == "CELL") m0 = 6.0;
  if (co.property_code == "D   ") m0 = cls == 'I' ? 3.5 : 2.0;
  if (co.property_code == "E   ") m0 = 5.0;
  if (cls == 'B') m0 = 3.5;
  if (cls == 'C') m0 = 5.0;

  const std::array<Vec3, 6> vectors{Vec3{lim[0][0] / edge[0], 0, 0}, Vec3{0, lim[1][0] / edge[1], 0},
                                    Vec3{0, 0, lim[2][0] / edge[2]}, Vec3{lim[0][1] / edge[0], 0, 0},
                                    Vec3{0, lim[1][1] / edge[1], 0}, Vec3{0, 0, lim[2][1] / edge[2]}};
  std::array<double, 9> vecpl{};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) vecpl[static_cast<std::size_t>(3 * j + i)] = pm.VECPL[i][j];
  filemodule::write_line(Stream::check, "vecpl " + fields_f(vecpl, 9, 3));

  double m = m0;
  if (co.property_code != "F   " && cls != 'C') {
    const std::array<double, 1> def{m0};
    const std::array<double, 2> limits{-1.0e-30, 0.0};
    std::array<double, 1> answer{};
    shell::askanswer_real(answer, "(F9.2)", def,
                          " Margin around 3D-grid for contributing atoms  in the calculation ? :[" +
                              detail::trimmed(fmt_f(m0, 5, 1)) + "]",
                          " Your choice is : ", limits, "MIN");
    m = answer[0];
    if (cls == 'I' && co.integr_per_atom == 0) {
      // The integration dialogue is replayed atom by atom from its transcript (open on stream 35).
      const auto unit = filemodule::unit_stream(35);
      if (filemodule::is_open(unit)) {
        filemodule::write_line(unit, fmt_f(m, 8, 3) + "   ! margin around box");
        filemodule::flush(unit);
      }
    }
  }

  Vec3 lo{1.0e300, 1.0e300, 1.0e300}, hi{-1.0e300, -1.0e300, -1.0e300};
  for (const Vec3& v : vectors) {
    const Vec3 image = detail::mat_vec(pm.VECPL, v);
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], image[i]);
      hi[i] = std::max(hi[i], image[i]);
    }
  }
  for (int i = 0; i < 3; ++i) gm.contrib_box[i] = {lo[i] - m / edge[i], hi[i] + m / edge[i]};
  filemodule::write_line(Stream::check, "done limitxp_bx" + fields_f(limits_of(gm.contrib_box), 9, 3));
}

void snap_box_to_cell() {
  const auto& gm = gridmodule::state;
  Vec3 lower{}, upper{};
  for (int i = 0; i < 3; ++i) {
    lower[i] = gm.grid_lim[i][0];
    upper[i] = gm.grid_lim[i][1];
  }
  const std::array<int, 3> n{gm.nx, gm.ny, gm.nz};
  Vec3 step = corner_steps(lower, upper, n, xpmodule::state.duxyz[0], false);
  snap_steps(step, n, true);
  for (int i = 0; i < 3; ++i) xpmodule::state.lower_index[i] = nearest(lower[i] / step[i]);
  store_box(step, n, false);
  filemodule::write_line(Stream::check, "limit 2" + fields_f(limits_of(gm.grid_lim), 9, 3));
}

void allocate_missing_values(std::string_view routine) {
  const auto& gm = gridmodule::state;
  const double wanted = static_cast<double>(std::max(gm.nx, 0)) * std::max(gm.ny, 0) * std::max(gm.nz, 0);
  if (static_cast<double>(gm.GRIDVALUE.size()) == wanted) return;
  detail::allocate_gridvalue(routine);
}

void xplor_grid_around(int nsym, std::span<const lib::Mat3> rot, std::span<const lib::Vec3> trans) {
  lib::Vec3 maximum{}, minimum{};
  atomorigxp(maximum, minimum, nsym, "SELE", rot, trans);
  limitgridxp(minimum, maximum);
  planvec();
  transformatrix(rot, trans, nsym);
  limitxp_bx();
}

}  // namespace grids
