// Steps and axes of the grid loops by map kind, and the loops' progress lines.
#include "grids/grid_axes.hpp"

#include <algorithm>
#include <string>

#include "grids/grid_math.hpp"      // for identity
#include "lib/fortran_format.hpp"   // for fmt_i, fmt_f
#include "model/cellmodule.hpp"     // for orthogmat
#include "shell/calcul_option.hpp"  // for map_kind
#include "shell/gridmodule.hpp"     // for gridmodule, xpmodule
#include "shell/planmodule.hpp"     // for atoplan
#include "shell/writers.hpp"        // for write_free, write_line, flush

namespace grids {

void matricedimopt(double& x0, double& y0) {
  using filemodule::Stream;
  auto& gm = gridmodule::state;
  auto& ap = atoplan::state;
  const std::string kind = detail::padded(calcul_option::state.map_kind, 2);
  filemodule::write_free(Stream::check, " start matricedimopt  " + kind);
  ap.grid_axes = lib::Mat3{};
  // The point of a PT map is given along the cell axes, as the X-PLOR box it is placed in, so it is
  // mapped to Cartesian by the same axes (the plane convention would evaluate another point).
  if (kind == "CU" || kind == "XP" || kind == "XD" || kind == "IN" || kind == "PT") {
    xpmodule::state.orth = cellmodule::orthogmat();
    ap.grid_axes = xpmodule::state.orth;
    gm.grid_step = xpmodule::state.duxyz;
    x0 = gm.grid_lim[0][0];
    y0 = gm.grid_lim[1][0];
  } else if (kind == "GR") {
    ap.grid_axes = detail::identity();
    gm.grid_step = {gm.grid_interval, gm.grid_interval, gm.grid_interval};
    x0 = gm.grid_lim[0][0];
    y0 = gm.grid_lim[1][0];
  } else {
    // Plane convention: row 2 holds X, row 1 the negated Y range.
    ap.grid_axes = detail::identity();
    gm.grid_step = {gm.grid_interval, gm.grid_interval, gm.grid_interval};
    x0 = gm.grid_lim[1][0];
    y0 = -gm.grid_lim[0][1];
  }
  filemodule::write_free(Stream::check, " matricedimopt done");
}

void loopnnz(int k) {
  const auto& gm = gridmodule::state;
  const double z = gm.grid_step[2] * (k - 1) + gm.grid_lim[2][0];
  if (!(k <= 2 || k % 10 == 0 || k == gm.nz)) return;
  std::string line = " computing plane " + fortran::fmt_i(k, 6) + "/" + fortran::fmt_i(gm.nz, 6);
  if (gm.nz > 1) line += "     Z =  " + fortran::fmt_f(z, 9, 4);
  filemodule::write_line(filemodule::Stream::console, line);
  // A long run's console is often a log file or a pipe: the line is shown now, not when a buffer fills.
  filemodule::flush(filemodule::Stream::console);
}

PlaneProgress::PlaneProgress(int planes, long long parts_per_plane)
    : remaining_(static_cast<std::size_t>(std::max(planes, 0))) {
  for (auto& parts : remaining_) parts.store(parts_per_plane, std::memory_order_relaxed);
}

void PlaneProgress::part_done(int k) {
  // Only the part that ends a plane can make a line due.
  if (remaining_[static_cast<std::size_t>(k - 1)].fetch_sub(1, std::memory_order_acq_rel) == 1)
    write_done_lines();
}

void PlaneProgress::write_done_lines() {
  const std::lock_guard<std::mutex> hold(writing_);
  while (written_ < remaining_.size() && remaining_[written_].load(std::memory_order_acquire) <= 0)
    loopnnz(static_cast<int>(++written_));
}

void PlaneProgress::finish() {
  const std::lock_guard<std::mutex> hold(writing_);
  while (written_ < remaining_.size()) loopnnz(static_cast<int>(++written_));
}

void loop_shell(int i, int n) {
  filemodule::write(filemodule::Stream::console, fortran::fmt_i(i, 4));
  if (i % 20 == 0 || i == n) filemodule::write_line(filemodule::Stream::console, "");
}

}  // namespace grids
