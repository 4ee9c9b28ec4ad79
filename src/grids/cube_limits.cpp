// The cube and Tessaloid grid dialogue: a box around the chosen atoms along the cell axes, in
// Angstrom, bohr or cell fractions, with its point counts and the margin for contributing atoms.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "grids/grid_limits.hpp"
#include "grids/grid_math.hpp"      // for the message unit, fields, allocate_gridvalue
#include "shell/gridmodule.hpp"     // for gridmodule, xpmodule
#include "lib/fortran_format.hpp"   // for fmt_f, fmt_i
#include "shell/calcul_option.hpp"   // for class, map kind, property
#include "model/cellmodule.hpp"     // for orthogmat
#include "model/params.hpp"         // for the cell
#include "shell/dialogue.hpp"       // for askanswer_real, askanswer_char, askanswer_int
#include "shell/filemodule.hpp"     // for write_line
#include "symmetry/symmmodule.hpp"  // for the symmetry mode word

namespace grids {
namespace {

using detail::fields_f;
using detail::fields_i;
using filemodule::Stream;
using fortran::fmt_f;
using lib::Vec3;

constexpr double kBohrInAngstrom = 0.52917706;

std::string ask_word(std::string_view def, std::string_view question,
                     const std::vector<std::string>& allowed) {
  std::string answer(1, ' ');
  shell::askanswer_char(answer, def, 1, question, " Your choice : ", 1, &allowed);
  return answer;
}

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

}  // namespace

void limitgridcube(const Vec3& lo, const Vec3& hi) {
  auto& gm = gridmodule::state;
  auto& xp = xpmodule::state;
  const auto& co = calcul_option::state;
  const Vec3 edge = params::mol.cell;
  const Stream mu = detail::message_unit();
  const bool cell = symmmodule::state.kwdsym == "CELL";
  const char cls = co.calc_class.empty() ? ' ' : co.calc_class[0];
  const std::string kind = detail::padded(co.map_kind, 2);

  filemodule::write_line(Stream::check, "  start limitgridcube ");
  Vec3 s{0.1, 0.1, 0.1};
  char unit = 'A', way = 'A', far = ' ';
  if (co.property_code == "F   " && params::mol.natom > 100) s.fill(detail::fourier_grid_step());
  xp.orth = cellmodule::orthogmat();

  double m = 0.0, m0 = 0.2;
  if (cls == 'M') {
    m0 = co.property_code == "V   " ? 6.0 : 3.0;
  } else if (cls == 'C') {
    m = 3.0;
  } else if (cls == 'I') {
    s = {0.2, 0.2, 0.2};
    m0 = 8.0;
  }
  if (cell) m0 = 0.0;

  if (cls != 'C') {
    if (cell) {
      m = m0;
    } else {
      m = detail::ask_margin(m0, " GRID SIZE : Margin around selected Atoms ? [", " Current selection = ");
    }
  }

  Vec3 lower{}, upper{};
  for (int i = 0; i < 3; ++i) {
    lower[i] = cell ? -m : edge[i] * lo[i] - m;
    upper[i] = cell ? edge[i] + m : edge[i] * hi[i] + m;
  }

  auto bohr = [](const Vec3& v) {
    return Vec3{v[0] * xpmodule::bohr_per_angstrom, v[1] * xpmodule::bohr_per_angstrom,
                v[2] * xpmodule::bohr_per_angstrom};
  };
  const std::string min_line =
      " Min XYZ :" + fields_f(lower, 8, 3) + " (Angstrom)" + "   " + fields_f(bohr(lower), 8, 3) + " (Bohr)";
  const std::string max_line =
      " Max XYZ :" + fields_f(upper, 8, 3) + " (Angstrom)" + "   " + fields_f(bohr(upper), 8, 3) + " (Bohr)";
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

  // Unit of the answers.
  Vec3 f{1.0, 1.0, 1.0};
  std::string unit_text = "(Angstrom)";
  if (!cell) {
    const std::string question =
        detail::padded(" Do you want to give  grid cube dimensions in " + blanks(25) +
                           " Bohr=atomic_unit (B), Fractional coordinates (F) " + " or Angstrom [A] ?",
                       300);
    unit = ask_word("A", question, {"A", "B", "F"})[0];
    if (unit == 'B') {
      f.fill(kBohrInAngstrom);
      unit_text = "(Bohr)";
    } else if (unit == 'F') {
      f = edge;
      unit_text = "(Fract)";
    } else {
      unit = 'A';
    }
  }
  const char unit_letter = unit == 'F' ? 'A' : unit;
  auto scaled_down = [&](const Vec3& v) { return Vec3{v[0] / f[0], v[1] / f[1], v[2] / f[2]}; };

  // Origin.
  if (cell) {
    filemodule::write_line(mu, "");
    filemodule::write_line(mu, " ORIGIN,Xmin Ymin Zmin (in abc basis): " + fields_f(lower, 8, 3) + unit_text);
    filemodule::write_line(mu, " a b c :" + blanks(32) + fields_f(upper, 8, 3) + unit_text);
  } else {
    const Vec3 def = scaled_down(lower);
    std::array<double, 3> answer{};
    shell::askanswer_real(answer, "(3F12.6)", def,
                          " To set the grid ORIGIN, enter  Xmin Ymin Zmin     Default= [" +
                              detail::trimmed(fields_f(def, 12, 6)) + "] :",
                          " origin choice (along a b c basis) in " + unit_text + ":");
    for (int i = 0; i < 3; ++i) lower[i] = answer[i] * f[i];
    if (unit == 'F') filemodule::write_line(mu, fields_f(lower, 9, 4) + "  in Angstrom");
  }

  // Far corner or intervals.
  if (cell) {
    way = 'X';
  } else {
    way = ask_word("X",
                   " Do you  prefer to specify  grid  Intervals (I)" + blanks(15) +
                       "                        or  Xmax Ymax Zmax  [X] : ",
                   {"X", "I"})[0];
  }

  std::array<int, 3> n{};
  if (way == 'X') {
    if (cell && kind == "IN") {
      if (detail::interactive()) {
        filemodule::write_line(Stream::console, "");
        filemodule::write_line(Stream::console, " For Tessaloid, the grid limits are :");
        filemodule::write_line(Stream::console, " Xmin=0.           Ymin=0.            Zmin=0.");
        filemodule::write_line(Stream::console, " Xmax=a*(nx-1)/nx  Ymax=b*(ny-1)/ny   Zmax=c*(nz-1)/nz");
      }
      far = 'D';
    } else if (cell && cls != 'C') {
      far = ask_word("D",
                     " nx*ny*nz =  number of points in grid" + blanks(35) +
                         " Do you prefer Xmax Ymax Zmax =" + blanks(41) +
                         "     a            b             c           (C)" + blanks(25) +
                         " or  a*(nx-1)/nx  b*(ny-1)/ny   c*(nz-1)/nz [D]",
                     {"C", "D"})[0];
    } else if (!cell) {
      const Vec3 def = scaled_down(upper);
      std::array<double, 3> answer{};
      shell::askanswer_real(answer, "(3F9.3)", def,
                            " Enter XYZmax, Default= [" + detail::trimmed(fields_f(def, 9, 3)) + "] ",
                            " Your choice Xmax Ymax Zmax (along a b c basis) in " + unit_text + ":");
      for (int i = 0; i < 3; ++i) upper[i] = answer[i] * f[i];
      if (unit == 'F') filemodule::write_line(mu, fields_f(upper, 9, 4) + "  in Angstrom");
    }
  } else {
    Vec3 def = s;
    if (unit == 'B') def = scaled_down(s);
    std::array<double, 3> answer{};
    shell::askanswer_real(answer, "(3F10.6)", def,
                          " Enter grid Intervals" + blanks(29) + " Default= [ " + fields_f(def, 10, 6) +
                              " ]  (" + std::string(1, unit_letter) + ")  :",
                          "  your choice :");
    for (int i = 0; i < 3; ++i) {
      s[i] = unit == 'B' ? answer[i] * f[i] : answer[i];
      s[i] = std::max(s[i], 0.001);
    }
    std::array<int, 3> def_n{};
    for (int i = 0; i < 3; ++i) def_n[i] = std::max(detail::point_count((upper[i] - lower[i]) / s[i]) + 1, 2);
    const std::array<int, 6> limits{2, 2, 2, 0, 0, 0};
    shell::askanswer_int(n, "(3I5)", def_n, " Enter no. of grid points, Default=[" + fields_i(def_n, 5) + "]",
                         "  your choice :", limits, "MIN");
    for (int i = 0; i < 3; ++i) upper[i] = s[i] * (n[i] - 1) + lower[i];
  }

  if (co.property_code != "F   ") {
    const std::array<double, 1> def{6.0};
    const std::array<double, 2> limits{0.0, 0.0};
    std::array<double, 1> answer{};
    shell::askanswer_real(
        answer, "(F9.3)", def,
        " Margin around grid for contributing atoms in the  calculation (Angstrom) ? [6.] :",
        " Your choice is : ", limits, "MIN");
    m = answer[0];
    filemodule::write_free(mu, "(only declared symmetries are contributing)");
  }

  if (way == 'X') {
    std::array<int, 3> def_n{};
    Vec3 approx{};
    for (int i = 0; i < 3; ++i) {
      def_n[i] = detail::point_count((upper[i] - lower[i]) / s[i]) + 1;
      approx[i] = (upper[i] - lower[i]) / def_n[i];
    }
    filemodule::write_line(mu, "");
    filemodule::write_line(mu, fields_f(approx, 6, 3) + " (A) grid step corresponds to ~" +
                                   fortran::fmt_i(def_n[0], 5) + "*" + fortran::fmt_i(def_n[1], 5) + "*" +
                                   fortran::fmt_i(def_n[2], 5) + " points");
    const std::array<int, 6> limits{2, 2, 2, 0, 0, 0};
    shell::askanswer_int(n, "(3I5)", def_n,
                         " Number of points nx, ny, nz [" + fortran::fmt_i(def_n[0], 5) + "," +
                             fortran::fmt_i(def_n[1], 5) + "," + fortran::fmt_i(def_n[2], 5) + "] ? ",
                         "  Number of grid points : ", limits, "MIN");
    for (int& c : n) c = c < 2 ? 1 : c;
    if (far == 'D')
      for (int i = 0; i < 3; ++i) upper[i] = (n[i] - 1) * upper[i] / n[i];
  }

  // Box of the contributing atoms: the grid box in Cartesian coordinates, widened by the margin.
  Vec3 box_lo{1.0e300, 1.0e300, 1.0e300}, box_hi{-1.0e300, -1.0e300, -1.0e300};
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 g{(corner & 1) ? upper[0] : lower[0], (corner & 2) ? upper[1] : lower[1],
                 (corner & 4) ? upper[2] : lower[2]};
    const Vec3 c = detail::mat_vec(xp.orth, g);
    for (int i = 0; i < 3; ++i) {
      box_lo[i] = std::min(box_lo[i], c[i]);
      box_hi[i] = std::max(box_hi[i], c[i]);
    }
  }
  for (int i = 0; i < 3; ++i) gm.contrib_box[i] = {box_lo[i] - m, box_hi[i] + m};

  if (way == 'X') {
    for (int i = 0; i < 3; ++i) s[i] = (upper[i] - lower[i]) / (n[i] - 1 < 2 ? 1 : n[i] - 1);
    filemodule::write_line(mu, "  corresponding grid intervals:" + fields_f(s, 9, 5));
  }
  if (far == 'D') {
    filemodule::write_line(mu, "");
    filemodule::write_line(mu, " Grid dimensions : ( along  a*(nx-1)/nx  b*(ny-1)/ny   c*(nz-1)/nz )");
    filemodule::write_line(mu, " Xmax Ymax Zmax values : " + fields_f(scaled_down(upper), 9, 3) + unit_text);
  }

  gm.nx = n[0];
  gm.ny = n[1];
  gm.nz = n[2];
  for (int i = 0; i < 3; ++i) gm.grid_lim[i] = {lower[i], upper[i]};
  xp.duxyz = s;
  xp.origin_bohr = bohr(lower);
  filemodule::write_line(
      Stream::check,
      "limitgrid:" +
          fields_f(std::array<double, 6>{lower[0], upper[0], lower[1], upper[1], lower[2], upper[2]}, 7, 3));
  filemodule::write_line(Stream::check, "DUXYZ    :" + fields_f(s, 9, 5));
  const auto& box = gm.contrib_box;
  filemodule::write_line(Stream::check, "BX1      :" + fields_f(Vec3{box[0][0], box[1][0], box[2][0]}, 9, 3));
  filemodule::write_line(Stream::check, "BX2      :" + fields_f(Vec3{box[0][1], box[1][1], box[2][1]}, 9, 3));
  filemodule::write_line(Stream::check, "NX NY NZ :" + fields_i(n, 5));
  filemodule::write_line(Stream::report, "NB of GRID POINTS : " + fields_i(n, 8));
  filemodule::write_line(mu, "");
  filemodule::write_line(mu, " Number of GRID POINTS : " + fields_i(n, 8));
  detail::allocate_gridvalue("limitgridcube");
  filemodule::write_line(Stream::check, " limitgridcube done");
}

}  // namespace grids
