// The plane-map dialogue: section limits in the plane, number of planes and grid interval.
#include "grids/grid_limits.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "grids/checked_answer.hpp"  // for ask_checked: an interval that gives no grid
#include "grids/grid_math.hpp"       // for the message unit, fields, allocate_gridvalue
#include "lib/fortran_format.hpp"    // for fmt_f, fmt_i
#include "lib/number_text.hpp"       // for remove_right_zero
#include "shell/dialogue.hpp"        // for askanswer_real, askanswer_char
#include "shell/gridmodule.hpp"      // for gridmodule
#include "shell/writers.hpp"         // for write_line, new_line

namespace grids {
namespace {

using filemodule::Stream;

// The Y question shows the X range just given as its default, each number with its trailing zeros
// blanked ("-2." and "3.").
std::string short_number(double v) {
  std::string text = fortran::fmt_f(v, 10, 6);
  lib::remove_right_zero(text);
  return detail::trimmed(text);
}

// Distance kept between equal limits, so that the axis has exactly one point.
constexpr double kEqualLimitsGap = 1.0e-7;
// The Y count keeps the single-precision constant 1.45 of its formula.
constexpr double kYRounding = static_cast<double>(1.45f);

constexpr const char* kIntervalQuestion = "  Grid interval  (A)  [ 0.05 ]      : ";

double ask_interval() {
  const std::array<double, 1> def{0.05};
  const std::array<double, 2> limits{0.0, 0.0};
  std::array<double, 1> h{};
  // An interval of 0 would give no point count at all.
  ask_checked(
      std::span<double>(h), "(F12.9)", def, kIntervalQuestion, "  Grid interval  (A)                : ",
      [](std::span<const double> v) {
        return v[0] > 0.0 ? std::string() : std::string("The grid interval must be larger than 0");
      },
      limits, "MIN");
  return h[0];
}

}  // namespace

void limitgrid2d() {
  auto& gm = gridmodule::state;
  filemodule::write_line(Stream::check, " start limitgrid2d ");
  if (detail::interactive()) {
    filemodule::write_line(Stream::console, "");
    filemodule::write_line(Stream::console, "  Section limits around the selected origin : ");
  }
  filemodule::new_line(Stream::report);
  filemodule::write_line(Stream::report, "Section limits around the selected origin : ");

  const std::array<double, 2> x_default{-2.0, 3.0};
  std::array<double, 2> x{};
  shell::askanswer_real(x, "(2F11.7)", x_default,
                        "  Xmin  Xmax (A) [ -2.0  3.0 ]      : ", "  Xmin  Xmax (A)                    : ");
  double xmin = std::min(x[0], x[1]), xmax = std::max(x[0], x[1]);

  const std::string y_question = detail::padded(
      "  Ymin  Ymax (A) [ " + short_number(xmin) + " " + short_number(xmax) + " ]      : ", 50);
  const std::array<double, 2> y_default{xmin, xmax};
  std::array<double, 2> y{};
  shell::askanswer_real(y, "(2F11.7)", y_default, y_question, "  Ymin  Ymax (A)                    : ");
  double ymin = std::min(y[0], y[1]), ymax = std::max(y[0], y[1]);
  if (xmin == xmax) xmax = xmin + kEqualLimitsGap;
  if (ymin == ymax) ymax = ymin + kEqualLimitsGap;

  std::string planes(1, ' ');
  const std::vector<std::string> allowed{"1", "S"};
  shell::askanswer_char(planes, "1", 1, " Compute 1 or Several PLanes ?  [1] or (S) ", " Your choice :", 1,
                        &allowed);
  gm.several_planes = planes[0] == 'S' ? 'S' : '1';
  double zmin = 0.0, zmax = 0.0;
  if (gm.several_planes == '1') {
    const std::array<double, 1> def{0.0};
    std::array<double, 1> z{};
    shell::askanswer_real(z, "(F10.6)", def,
                          "  Elevation of Plane (A) [0.0]      : ", "  Elevation of Plane (A)            : ");
    zmin = zmax = z[0];
  } else {
    const std::array<double, 2> def{-2.0, 3.0};
    std::array<double, 2> z{};
    shell::askanswer_real(z, "(2F11.7)", def,
                          "  Zmin  Zmax (A) [ -2.0  3.0 ]      : ", "  Zmin  Zmax (A)                    : ");
    zmin = std::min(z[0], z[1]);
    zmax = std::max(z[0], z[1]);
  }

  const double h = ask_interval();
  gm.grid_interval = h;
  gm.grid_lim = {{{-ymax, -ymin}, {xmin, xmax}, {zmin, zmax}}};
  for (int i = 0; i < 3; ++i) gm.contrib_box[i] = {gm.grid_lim[i][0] - 3.0, gm.grid_lim[i][1] + 3.0};

  gm.nx = detail::point_count((xmax - xmin) / h + 1.5);
  gm.ny = detail::point_count((gm.grid_lim[0][1] - gm.grid_lim[0][0]) / h + kYRounding);
  gm.nz = detail::point_count((zmax - zmin) / h + 1.5);
  // The counts as the interval gives them, before they are held within the integer range.
  detail::refuse_beyond_memory(
      std::floor((xmax - xmin) / h + 1.5),
      std::floor((gm.grid_lim[0][1] - gm.grid_lim[0][0]) / h + kYRounding),
      std::floor((zmax - zmin) / h + 1.5),
      detail::counts_answer(kIntervalQuestion, detail::trimmed(fortran::free_real(h))));
  filemodule::write_line(Stream::report, "NB of GRID POINTS : " + fortran::fmt_i_whole(gm.nx, 9) +
                                             fortran::fmt_i_whole(gm.ny, 9) + fortran::fmt_i_whole(gm.nz, 9));
  detail::allocate_gridvalue("limitgrid2d");
  filemodule::write_line(Stream::check, "limitgrid2d done");
}

}  // namespace grids
