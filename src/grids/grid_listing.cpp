// Where the extreme values of a plane lie, and the plane printed as a table of scaled integers.
#include "grids/grid_listing.hpp"

#include <algorithm>
#include <string>

#include "grids/grid_math.hpp"      // for padded
#include "lib/fortran_format.hpp"   // for fmt_i, fmt_e, fmt_f
#include "shell/calcul_option.hpp"  // for map_kind
#include "shell/gridmodule.hpp"     // for gridmodule
#include "shell/writers.hpp"        // for write_line

namespace grids {
namespace {

using filemodule::Stream;
using fortran::fmt_i;

// An integer as a list-directed write shows it.
std::string free_field(long long v) { return fmt_i(v, 12); }

}  // namespace

void findmaxmin(int nx, int ny, std::span<const double> values, int plane, double dx, double dy) {
  auto& gm = gridmodule::state;
  filemodule::write_line(Stream::check, " start findmaxmin");
  int imin = 1, jmin = 1, imax = 1, jmax = 1;
  double vmin = values.empty() ? 0.0 : values[0], vmax = vmin;
  for (int j = 1; j <= ny; ++j) {
    for (int i = 1; i <= nx; ++i) {
      const double v = values[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(nx) * (j - 1)];
      if (v > vmax) {
        vmax = v;
        imax = i;
        jmax = j;
      }
      if (v < vmin) {
        vmin = v;
        imin = i;
        jmin = j;
      }
    }
  }
  gm.grid_min = vmin;
  gm.grid_max = vmax;
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, "Plane #" + fmt_i(plane, 3) + "   " + fortran::fmt_e(vmin, 12, 4) +
                                             "   TO" + fortran::fmt_e(vmax, 12, 4) +
                                             " VALUE RANGE in e/A^n ");

  // Grid point (i, j) of a plane map lies at Xmin + (i-1) dx, Ymin + (j-1) dy (the Y range is stored
  // negated); the other one-plane kinds start at the lower limits of grid axes 1 and 2.
  const bool plane_map = detail::padded(calcul_option::state.map_kind, 2) == "PL";
  const double x0 = plane_map ? gm.grid_lim[1][0] : gm.grid_lim[0][0];
  const double y0 = plane_map ? -gm.grid_lim[0][1] : gm.grid_lim[1][0];
  gm.min_position = {x0 + (imin - 1) * dx, y0 + (jmin - 1) * dy, 0.0};
  gm.max_position = {x0 + (imax - 1) * dx, y0 + (jmax - 1) * dy, 0.0};

  auto where = [&](int i, int j) {
    return fmt_i(i, 5) + "/" + fmt_i(nx, 4) + "     " + fmt_i(j, 5) + "/" + fmt_i(ny, 4);
  };
  filemodule::write_line(Stream::report, "MIN at " + where(imin, jmin) + "     MAX at " + where(imax, jmax));
  filemodule::write_line(Stream::report, "MIN at " + fortran::fmt_f(gm.min_position[0], 10, 5) +
                                             fortran::fmt_f(gm.min_position[1], 10, 5) + "   MAX at " +
                                             fortran::fmt_f(gm.max_position[0], 10, 5) +
                                             fortran::fmt_f(gm.max_position[1], 10, 5) + " Angstrom");
}

void blockprint(std::string_view potyp, int plane, double& scale) {
  const auto& gm = gridmodule::state;
  const double h = gm.grid_interval;
  filemodule::write_line(Stream::check, " start blockprint, POTYP " + std::string(potyp));
  if (scale != 0.0) scale = 999.0 / scale;
  const bool multipolar = detail::padded(potyp, 3) == "MUL";
  const int nx = gm.nx, ny = gm.ny;
  const int blocks = (ny + 25) / 26;
  for (int b = 1; b <= blocks; ++b) {
    const int first = 26 * (b - 1) + 1, last = std::min(26 * b, ny);
    filemodule::write_line(Stream::check, " N1, N2, NNY, IBLK" + free_field(first) + free_field(last) +
                                              free_field(ny) + free_field(blocks));
    std::string heading = " UUVVWW(2) DOWN, UUVVWW(5) ACROSS, DPUV IN A X 100" + std::string(9, ' ');
    for (int j = first; j <= last; ++j)
      heading += fmt_i(static_cast<long long>((gm.grid_lim[1][0] + (j - 1) * h + 0.005) * 100.0), 4);
    filemodule::write_line(Stream::check, heading);
    filemodule::write_line(Stream::check, "");
    for (int i = 1; i <= nx; ++i) {
      std::string row =
          fmt_i(static_cast<long long>((gm.grid_lim[0][0] + (i - 1) * h + 0.005) * 100.0), 5) + "    ";
      for (int j = first; j <= last; ++j) {
        // Limited before the truncation, so that no value overflows the integer.
        const double scaled = std::clamp(scale * gridmodule::gridvalue(i, j, plane), -999.0, 999.0);
        long long v = static_cast<long long>(scaled);
        if (v > 0 && !multipolar) v = 0;
        row += fmt_i(v, 5);
      }
      filemodule::write_line(Stream::check, row);
    }
  }
}

}  // namespace grids
