// The cube and Tessaloid grid dialogue: a box around the chosen atoms along the cell axes, in
// Angstrom, bohr or cell fractions, with its point counts and the margin for contributing atoms.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "grids/checked_answer.hpp"  // for ask_checked_or_warned, answer_values
#include "grids/grid_limits.hpp"
#include "grids/grid_math.hpp"      // for the message unit, fields, allocate_gridvalue
#include "lib/fortran_format.hpp"   // for fmt_f, fmt_i
#include "model/cellmodule.hpp"     // for orthogmat
#include "model/params.hpp"         // for the cell
#include "shell/calcul_option.hpp"  // for class, map kind, property
#include "shell/dialogue.hpp"       // for askanswer_real, askanswer_char, askanswer_int, warn_answer
#include "shell/gridmodule.hpp"     // for gridmodule, xpmodule
#include "shell/run_mode.hpp"       // for dialogue_stream
#include "shell/writers.hpp"        // for write_line, write_free
#include "symmetry/symmmodule.hpp"  // for the symmetry mode word

namespace grids {
namespace {

using detail::fields_f;
using detail::fields_i;
using filemodule::Stream;
using fortran::fmt_f;
using lib::Vec3;

// Turns answers given in bohr into Angstrom, the unit the dialogue works in. The opposite
// direction, in_bohr, takes its factor from xpmodule, so the two numbers have to stay reciprocal
// for limits to survive a round trip.
constexpr double kBohrInAngstrom = 0.52917706;
// Floor in Angstrom for the intervals entered; it also keeps the divisions by the step in
// ask_interval_counts away from zero and negative steps.
constexpr double kSmallestInterval = 0.001;

// Asks for one letter out of the allowed ones. The answer starts as a single blank, and the
// callers read only its first character.
std::string ask_word(std::string_view def, std::string_view question,
                     const std::vector<std::string>& allowed) {
  std::string answer(1, ' ');
  shell::askanswer_char(answer, def, 1, question, " Your choice : ", 1, &allowed);
  return answer;
}

// n must not be negative: the cast to size_t would turn it into an enormous length and the string
// constructor would throw.
std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// Scales each component and does not rotate: coordinates along the cell axes stay along the cell
// axes.
Vec3 in_bohr(const Vec3& v) {
  return Vec3{v[0] * xpmodule::bohr_per_angstrom, v[1] * xpmodule::bohr_per_angstrom,
              v[2] * xpmodule::bohr_per_angstrom};
}

// The first grid step and the default margin around the atoms, by run.
struct CubeStart {
  Vec3 step{0.1, 0.1, 0.1};
  double margin = 0.2;
};

CubeStart cube_start(char cls, bool cell) {
  const auto& co = calcul_option::state;
  CubeStart start;
  if (co.property_code == "F   " && params::mol.natom > 100) start.step.fill(detail::fourier_grid_step());
  if (cls == 'M') {
    start.margin = co.property_code == "V   " ? 6.0 : 3.0;
  } else if (cls == 'I') {
    start.step = {0.2, 0.2, 0.2};
    start.margin = 8.0;
  }
  // A cell grid covers the cell itself.
  if (cell) start.margin = 0.0;
  return start;
}

// The margin around the atoms: fixed for critical points and cell grids, asked otherwise.
double cube_margin(char cls, bool cell, double def) {
  // The class is tested before the cell, so a class C run has 3.0 even on a cell grid, where def
  // is 0. atom_box then widens the cell by it: an edge of 10 runs from -3 to 13.
  if (cls == 'C') return 3.0;
  if (cell) return def;
  return detail::ask_margin(def, " GRID SIZE : Margin around selected Atoms ? [", " Current selection = ");
}

// The box of the atoms widened by the margin, or the cell widened by it.
void atom_box(const Vec3& lo, const Vec3& hi, double m, bool cell, Vec3& lower, Vec3& upper) {
  // lo and hi are fractions of the edges, while the margin and the resulting box are in Angstrom
  // along the cell axes. With an edge of 10, atoms from 0.2 to 0.5 and a margin of 3, the limits
  // are 10*0.2-3 = -1 and 10*0.5+3 = 8.
  const Vec3 edge = params::mol.cell;
  for (int i = 0; i < 3; ++i) {
    lower[i] = cell ? -m : edge[i] * lo[i] - m;
    upper[i] = cell ? edge[i] + m : edge[i] * hi[i] + m;
  }
}

void report_default_box(const Vec3& lower, const Vec3& upper, double m, bool cell) {
  const Stream mu = filemodule::dialogue_stream();
  const std::string min_line = " Min XYZ :" + fields_f(lower, 8, 3) + " (Angstrom)" + "   " +
                               fields_f(in_bohr(lower), 8, 3) + " (Bohr)";
  const std::string max_line = " Max XYZ :" + fields_f(upper, 8, 3) + " (Angstrom)" + "   " +
                               fields_f(in_bohr(upper), 8, 3) + " (Bohr)";
  // A cell grid is not built around the molecule, so the sentence about the margin is left out and
  // only the limits are written.
  if (!cell) {
    filemodule::write_line(
        Stream::report, " Default grid dimension =" + fmt_f(m, 4, 1) + " Angstrom margin around molecule ");
    filemodule::write_line(mu,
                           " Default grid dimension =" + fmt_f(m, 4, 1) + " Angstrom margin around molecule");
  }
  for (Stream st : {Stream::report, mu}) {
    filemodule::write_line(st, min_line);
    filemodule::write_line(st, max_line);
  }
}

// The unit of the answers: its letter, the factors that turn an answer into Angstrom and the text
// shown after values.
struct CubeUnit {
  char letter = 'A';
  Vec3 to_angstrom{1.0, 1.0, 1.0};
  std::string text = "(Angstrom)";

  // From Angstrom to the unit of the answers, for defaults and messages; scaled_up is its inverse.
  // In fractions the factors are the cell edges, so 5 Angstrom along an edge of 10 is shown as
  // 0.5. The factors must not be zero.
  Vec3 scaled_down(const Vec3& v) const {
    return Vec3{v[0] / to_angstrom[0], v[1] / to_angstrom[1], v[2] / to_angstrom[2]};
  }
  Vec3 scaled_up(const std::array<double, 3>& v) const {
    return Vec3{v[0] * to_angstrom[0], v[1] * to_angstrom[1], v[2] * to_angstrom[2]};
  }
};

// A cell grid is given in Angstrom; other grids ask.
CubeUnit ask_cube_unit(bool cell) {
  // The unit starts as Angstrom with factors of 1, which is what a cell grid gets without a
  // question.
  CubeUnit unit;
  if (cell) return unit;
  const std::string question =
      detail::padded(" Do you want to give  grid cube dimensions in " + blanks(25) +
                         " Bohr=atomic_unit (B), Fractional coordinates (F) " + " or Angstrom [A] ?",
                     300);
  unit.letter = ask_word("A", question, {"A", "B", "F"})[0];
  if (unit.letter == 'B') {
    unit.to_angstrom.fill(kBohrInAngstrom);
    unit.text = "(Bohr)";
  } else if (unit.letter == 'F') {
    unit.to_angstrom = params::mol.cell;
    unit.text = "(Fract)";
  } else {
    // Whatever is neither B nor F counts as Angstrom; the factors and the text still have their
    // starting values, so letter, factors and text agree.
    unit.letter = 'A';
  }
  return unit;
}

// The limits are printed without scaled_down; this holds because a cell grid has its unit in
// Angstrom, with factors of 1.
void report_cell_origin(const Vec3& lower, const Vec3& upper, const CubeUnit& unit) {
  const Stream mu = filemodule::dialogue_stream();
  filemodule::write_line(mu, "");
  filemodule::write_line(mu, " ORIGIN,Xmin Ymin Zmin (in abc basis): " + fields_f(lower, 8, 3) + unit.text);
  filemodule::write_line(mu, " a b c :" + blanks(32) + fields_f(upper, 8, 3) + unit.text);
}

// The default is shown in the chosen unit and the answer is brought back, so both the argument and
// the result are in Angstrom. Only fractions are echoed in Angstrom afterwards.
Vec3 ask_cube_origin(const Vec3& lower, const CubeUnit& unit) {
  const Vec3 def = unit.scaled_down(lower);
  std::array<double, 3> answer{};
  shell::askanswer_real(answer, "(3F12.6)", def,
                        " To set the grid ORIGIN, enter  Xmin Ymin Zmin     Default= [" +
                            detail::trimmed(fields_f(def, 12, 6)) + "] :",
                        " origin choice (along a b c basis) in " + unit.text + ":");
  const Vec3 origin = unit.scaled_up(answer);
  if (unit.letter == 'F')
    filemodule::write_line(filemodule::dialogue_stream(), fields_f(origin, 9, 4) + "  in Angstrom");
  return origin;
}

// 'X' when the far corner is given, 'I' when the intervals are.
char ask_cube_way(bool cell) {
  // A cell grid has its corners fixed by the cell, so it takes the corner way and is never asked
  // for intervals.
  if (cell) return 'X';
  return ask_word("X",
                  " Do you  prefer to specify  grid  Intervals (I)" + blanks(15) +
                      "                        or  Xmax Ymax Zmax  [X] : ",
                  {"X", "I"})[0];
}

// The far face of a cell grid: 'C' on the cell edges, 'D' one step short of them (always for a
// Tessaloid grid), ' ' when nothing is asked.
char cell_far_face(const std::string& kind, char cls) {
  // This test comes before that of the class, so a Tessaloid grid gets 'D' in a class C run too.
  // The explanation is shown only to an interactive user, but the choice is the same either way.
  if (kind == "IN") {
    if (detail::interactive()) {
      filemodule::write_line(Stream::console, "");
      filemodule::write_line(Stream::console, " For Tessaloid, the grid limits are :");
      filemodule::write_line(Stream::console, " Xmin=0.           Ymin=0.            Zmin=0.");
      filemodule::write_line(Stream::console, " Xmax=a*(nx-1)/nx  Ymax=b*(ny-1)/ny   Zmax=c*(nz-1)/nz");
    }
    return 'D';
  }
  // With a blank the caller leaves the upper limits as atom_box made them, margin included.
  if (cls == 'C') return ' ';
  return ask_word("D",
                  " nx*ny*nz =  number of points in grid" + blanks(35) + " Do you prefer Xmax Ymax Zmax =" +
                      blanks(41) + "     a            b             c           (C)" + blanks(25) +
                      " or  a*(nx-1)/nx  b*(ny-1)/ny   c*(nz-1)/nz [D]",
                  {"C", "D"})[0];
}

// The far corner, beyond the origin along every axis as a rule. One short of the origin is asked
// again at the console; from a commands file it is taken as given with a warning: the grid then
// steps back from the origin along that axis.
Vec3 ask_far_corner(const Vec3& lower, const Vec3& upper, const CubeUnit& unit) {
  // The default is the far corner of the box around the atoms. It does not move with the origin
  // just chosen, so an origin placed past it makes the default itself fail the check below.
  const Vec3 def = unit.scaled_down(upper);
  std::array<double, 3> answer{};
  // Returns an empty text when the corner is accepted, otherwise the complaint. The comparison is
  // made in Angstrom, but the numbers quoted are in the user's unit: with fractions, 0.2 given on
  // b for an origin at 0.5 is reported as 0.200 against 0.500.
  const auto not_beyond = [&](std::span<const double> v) {
    const Vec3 corner = unit.scaled_up({v[0], v[1], v[2]});
    const Vec3 origin = unit.scaled_down(lower);
    std::string axes, values, origins;
    for (int i = 0; i < 3; ++i) {
      // Equality is reported as well, since the grid would have no extent along that axis.
      if (corner[i] > lower[i]) continue;
      const auto at = static_cast<std::size_t>(i);
      axes += std::string(axes.empty() ? "" : ", ") + "abc"[i];
      values += (values.empty() ? "" : " ") + detail::trimmed(fortran::fmt_f(v[at], 12, 3));
      origins += (origins.empty() ? "" : " ") + detail::trimmed(fortran::fmt_f(origin[i], 12, 3));
    }
    if (axes.empty()) return std::string();
    return "the far corner is not beyond the origin along " + axes + ", " + values + " against " + origins +
           " " + unit.text;
  };
  ask_checked_or_warned(std::span<double>(answer), "(3F9.3)", def,
                        " Enter XYZmax, Default= [" + detail::trimmed(fields_f(def, 9, 3)) + "] ",
                        " Your choice Xmax Ymax Zmax (along a b c basis) in " + unit.text + ":", not_beyond,
                        "taken as given: along that axis the grid steps back from the origin (it has no "
                        "extent where both are equal)");
  const Vec3 corner = unit.scaled_up(answer);
  if (unit.letter == 'F')
    filemodule::write_line(filemodule::dialogue_stream(), fields_f(corner, 9, 4) + "  in Angstrom");
  return corner;
}

// Intervals in Angstrom, or in bohr when the answers are; fractions are not applied to them.
Vec3 ask_cube_intervals(const Vec3& step, const CubeUnit& unit) {
  const bool bohr = unit.letter == 'B';
  const Vec3 def = bohr ? unit.scaled_down(step) : step;
  // After fractional limits the intervals are still in Angstrom, so the prompt must show A and not
  // F.
  const char letter = unit.letter == 'F' ? 'A' : unit.letter;
  std::array<double, 3> answer{};
  shell::askanswer_real(answer, "(3F10.6)", def,
                        " Enter grid Intervals" + blanks(29) + " Default= [ " + fields_f(def, 10, 6) +
                            " ]  (" + std::string(1, letter) + ")  :",
                        "  your choice :");
  // Only bohr answers are converted: 0.2 bohr becomes about 0.106 Angstrom. Applying scaled_up to
  // fractions would multiply an interval already in Angstrom by the cell edge.
  Vec3 s = bohr ? unit.scaled_up(answer) : Vec3{answer[0], answer[1], answer[2]};
  // Intervals below 0.001 A (0 or negative ones included) become 0.001 A.
  if (std::any_of(s.begin(), s.end(), [](double v) { return v < kSmallestInterval; })) {
    // The values as entered are kept for the warning, because the loop below overwrites them. Only
    // the components that are too small change: 0.2, 0, 0.1 becomes 0.2, 0.001, 0.1.
    const Vec3 given = s;
    for (double& v : s) v = std::max(v, kSmallestInterval);
    shell::warn_answer("grid intervals " + answer_values(given) + " (Angstrom): below 0.001",
                       "taken as " + answer_values(s));
  }
  return s;
}

// Offers the counts that cover the box at the given intervals, at least 2 per axis even when the
// chosen origin lies past the upper limit. The answer need not match the box: the caller
// recomputes the upper corner from it.
std::array<int, 3> ask_interval_counts(const Vec3& lower, const Vec3& upper, const Vec3& step) {
  std::array<int, 3> def_n{};
  for (int i = 0; i < 3; ++i)
    def_n[i] = std::max(detail::point_count((upper[i] - lower[i]) / step[i]) + 1, 2);
  const std::array<int, 6> limits{2, 2, 2, 0, 0, 0};
  std::array<int, 3> n{};
  const std::string question = " Enter no. of grid points, Default=[" + fields_i(def_n, 5) + "]";
  shell::askanswer_int(n, "(3I5)", def_n, question, "  your choice :", limits, "MIN");
  // The size is checked while the question and its answer are at hand to be quoted, before the
  // caller allocates the grid values.
  detail::refuse_beyond_memory(n[0], n[1], n[2], detail::counts_answer(question, detail::ints_text(n)));
  return n;
}

// The margin of the contributing atoms; Fourier maps keep the one around the atoms.
double ask_contributing_margin(double m) {
  // Fourier maps return before the question; m is then the margin that cube_margin gave.
  if (calcul_option::state.property_code == "F   ") return m;
  const std::array<double, 1> def{6.0};
  const std::array<double, 2> limits{0.0, 0.0};
  std::array<double, 1> answer{};
  shell::askanswer_real(answer, "(F9.3)", def,
                        " Margin around grid for contributing atoms in the  calculation (Angstrom) ? [6.] :",
                        " Your choice is : ", limits, "MIN");
  filemodule::write_free(filemodule::dialogue_stream(), "(only declared symmetries are contributing)");
  return answer[0];
}

// The point counts of a box given by its corners, offered with the step they give.
std::array<int, 3> ask_corner_counts(const Vec3& lower, const Vec3& upper, const Vec3& step) {
  const Stream mu = filemodule::dialogue_stream();
  std::array<int, 3> def_n{};
  Vec3 approx{};
  for (int i = 0; i < 3; ++i) {
    def_n[i] = detail::point_count((upper[i] - lower[i]) / step[i]) + 1;
    // Dividing by the number of points gives the spacing of a grid that stops one step short of
    // the far face. A grid that includes its far corner has one interval fewer: for 10 Angstrom
    // and 101 points this shows 0.099, while the final step is 0.1.
    approx[i] = (upper[i] - lower[i]) / def_n[i];
  }
  filemodule::write_line(mu, "");
  filemodule::write_line(mu, fields_f(approx, 6, 3) + " (A) grid step corresponds to ~" +
                                 fortran::fmt_i_whole(def_n[0], 5) + "*" + fortran::fmt_i_whole(def_n[1], 5) +
                                 "*" + fortran::fmt_i_whole(def_n[2], 5) + " points");
  const std::array<int, 6> limits{2, 2, 2, 0, 0, 0};
  std::array<int, 3> n{};
  const std::string question = " Number of points nx, ny, nz [" + fortran::fmt_i_whole(def_n[0], 5) + "," +
                               fortran::fmt_i_whole(def_n[1], 5) + "," + fortran::fmt_i_whole(def_n[2], 5) +
                               "] ? ";
  shell::askanswer_int(n, "(3I5)", def_n, question, "  Number of grid points : ", limits, "MIN");
  // A count below 2 becomes 1, zero and negative ones included, so that the caller can divide by
  // it.
  for (int& c : n) c = c < 2 ? 1 : c;
  detail::refuse_beyond_memory(n[0], n[1], n[2], detail::counts_answer(question, detail::ints_text(n)));
  return n;
}

// The grid box in Cartesian coordinates, widened by the margin.
gridmodule::Limits contributing_box(const lib::Mat3& orth, const Vec3& lower, const Vec3& upper, double m) {
  // The box starts inside out, so the first corner sets both bounds. Taking the minimum and
  // maximum also copes with a grid that steps back, where upper is below lower.
  Vec3 box_lo{1.0e300, 1.0e300, 1.0e300}, box_hi{-1.0e300, -1.0e300, -1.0e300};
  // Each bit of the counter picks the lower or upper limit of one axis: corner 5 (bits 1 and 4)
  // takes upper x, lower y and upper z. All eight are needed because in an oblique cell the
  // Cartesian extremes can fall on any of them.
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 g{(corner & 1) ? upper[0] : lower[0], (corner & 2) ? upper[1] : lower[1],
                 (corner & 4) ? upper[2] : lower[2]};
    const Vec3 c = detail::mat_vec(orth, g);
    for (int i = 0; i < 3; ++i) {
      box_lo[i] = std::min(box_lo[i], c[i]);
      box_hi[i] = std::max(box_hi[i], c[i]);
    }
  }
  gridmodule::Limits box{};
  // The margin is added after the change to Cartesian axes, so it is a true distance along x, y
  // and z and not along the cell axes.
  for (int i = 0; i < 3; ++i) box[i] = {box_lo[i] - m, box_hi[i] + m};
  return box;
}

void report_short_far_face(const Vec3& upper, const CubeUnit& unit) {
  const Stream mu = filemodule::dialogue_stream();
  filemodule::write_line(mu, "");
  filemodule::write_line(mu, " Grid dimensions : ( along  a*(nx-1)/nx  b*(ny-1)/ny   c*(nz-1)/nz )");
  filemodule::write_line(mu,
                         " Xmax Ymax Zmax values : " + fields_f(unit.scaled_down(upper), 9, 3) + unit.text);
}

// The contributing box is read from the gridmodule state and not passed, so it has to be stored
// before this call.
void report_cube_grid(const Vec3& lower, const Vec3& upper, const Vec3& step, const std::array<int, 3>& n) {
  const Stream mu = filemodule::dialogue_stream();
  filemodule::write_line(
      Stream::check,
      "limitgrid:" +
          fields_f(std::array<double, 6>{lower[0], upper[0], lower[1], upper[1], lower[2], upper[2]}, 7, 3));
  filemodule::write_line(Stream::check, "DUXYZ    :" + fields_f(step, 9, 5));
  const auto& box = gridmodule::state.contrib_box;
  filemodule::write_line(Stream::check, "BX1      :" + fields_f(Vec3{box[0][0], box[1][0], box[2][0]}, 9, 3));
  filemodule::write_line(Stream::check, "BX2      :" + fields_f(Vec3{box[0][1], box[1][1], box[2][1]}, 9, 3));
  filemodule::write_line(Stream::check, "NX NY NZ :" + fields_i(n, 5));
  filemodule::write_line(Stream::report, "NB of GRID POINTS : " + fields_i(n, 8));
  filemodule::write_line(mu, "");
  filemodule::write_line(mu, " Number of GRID POINTS : " + fields_i(n, 8));
}

}  // namespace

// Takes the extent of the chosen atoms in cell fractions and works in Angstrom along the cell axes
// throughout. The user gives either the far corner and the counts, from which the intervals
// follow, or the intervals and the counts, from which the far corner follows. The result goes to
// the gridmodule and xpmodule states, where matricedimopt picks up the limits and steps for the
// fill loops.
void limitgridcube(const Vec3& lo, const Vec3& hi) {
  auto& gm = gridmodule::state;
  auto& xp = xpmodule::state;
  const auto& co = calcul_option::state;
  const bool cell = symmmodule::state.kwdsym == "CELL";
  // Without a class the blank matches none of the class tests, so the general defaults apply.
  const char cls = co.calc_class.empty() ? ' ' : co.calc_class[0];
  const std::string kind = detail::padded(co.map_kind, 2);

  filemodule::write_line(Stream::check, "  start limitgridcube ");
  const CubeStart start = cube_start(cls, cell);
  Vec3 s = start.step;
  xp.orth = cellmodule::orthogmat();
  double m = cube_margin(cls, cell, start.margin);

  Vec3 lower{}, upper{};
  atom_box(lo, hi, m, cell, lower, upper);
  report_default_box(lower, upper, m, cell);

  const CubeUnit unit = ask_cube_unit(cell);
  if (cell) {
    report_cell_origin(lower, upper, unit);
  } else {
    lower = ask_cube_origin(lower, unit);
  }

  const char way = ask_cube_way(cell);
  // Stays blank unless a cell grid chooses its far face, so the shortening below never touches a
  // corner the user typed.
  char far = ' ';
  std::array<int, 3> n{};
  if (way == 'X') {
    if (cell) {
      far = cell_far_face(kind, cls);
    } else {
      upper = ask_far_corner(lower, upper, unit);
    }
  } else {
    s = ask_cube_intervals(s, unit);
    n = ask_interval_counts(lower, upper, s);
    // The upper corner is moved onto the last node: from -1 with a step of 0.2 and 46 points it is
    // 0.2*45-1 = 8. Limits, step and counts then describe the same grid.
    for (int i = 0; i < 3; ++i) upper[i] = s[i] * (n[i] - 1) + lower[i];
  }

  // From here on m is the margin for contributing atoms; its earlier use, widening the box around
  // the atoms, is finished.
  m = ask_contributing_margin(m);

  if (way == 'X') {
    n = ask_corner_counts(lower, upper, s);
    // Puts the last node one step before the cell edge, so that the next cell does not repeat it.
    // From a lower limit of 0 with an edge of 10 and 50 points, upper becomes 49*10/50 = 9.8 and
    // the interval below 9.8/49 = 0.2.
    if (far == 'D')
      for (int i = 0; i < 3; ++i) upper[i] = (n[i] - 1) * upper[i] / n[i];
  }

  // Needs the final upper corner, so it comes after both the recomputation from intervals and the
  // shortening of a cell grid.
  gm.contrib_box = contributing_box(xp.orth, lower, upper, m);

  if (way == 'X') {
    // Replaces the starting step by the one the corners and counts give. One point has no
    // interval, so its divisor is 1 instead of 0 and the step is the whole extent; two points also
    // divide by 1, three by 2. A corner short of the origin gives a negative step.
    for (int i = 0; i < 3; ++i) s[i] = (upper[i] - lower[i]) / (n[i] - 1 < 2 ? 1 : n[i] - 1);
    filemodule::write_line(filemodule::dialogue_stream(),
                           "  corresponding grid intervals:" + fields_f(s, 9, 5));
  }
  if (far == 'D') report_short_far_face(upper, unit);

  gm.nx = n[0];
  gm.ny = n[1];
  gm.nz = n[2];
  for (int i = 0; i < 3; ++i) gm.grid_lim[i] = {lower[i], upper[i]};
  // For a cube map matricedimopt copies this into grid_step and starts the loops at the lower
  // grid_lim, so the two must stay consistent.
  xp.duxyz = s;
  // The origin in bohr is still along the cell axes; it has not been multiplied by orth.
  xp.origin_bohr = in_bohr(lower);
  report_cube_grid(lower, upper, s, n);
  // Comes after the counts are stored, since the call is given no dimensions of its own.
  detail::allocate_gridvalue("limitgridcube");
  filemodule::write_line(Stream::check, " limitgridcube done");
}

}  // namespace grids
