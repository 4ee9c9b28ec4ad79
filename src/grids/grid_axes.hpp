// What a grid fill loop needs from the current grid: steps, grid axes and start coordinates, and the
// progress lines of the loops.
//
// Usual usage (every grid engine):
//   double x0, y0; grids::matricedimopt(x0, y0);
//   for k = 1..nz: z = lim(3,1) + (k-1) step(3); grids::loopnnz(k);
//     for i = 1..nx: x = x0 + (i-1) step(1);  for j = 1..ny: y = y0 + (j-1) step(2);
//       r = grid_axes (x, y, z)  ->  gridvalue(i, j, k)
// A loop whose planes are filled on many threads at once writes its progress lines through a
// PlaneProgress instead of calling loopnnz itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <vector>

#include "lib/vectors.hpp"       // for Vec3
#include "shell/gridmodule.hpp"  // for the current grid
#include "shell/planmodule.hpp"  // for atoplan grid_axes

namespace grids {

// Sets gridmodule grid_step and atoplan grid_axes by map kind; returns the first coordinates along
// grid axes 1 and 2.
void matricedimopt(double& x0, double& y0);
// Console progress line for plane k of the current grid.
void loopnnz(int k);
// Console progress counter for shell i of n.
void loop_shell(int i, int n);

// The progress lines of a fill whose planes are shared among threads, each plane cut in parts (its
// rows, or its nodes): the line of plane k (loopnnz) is written as soon as plane k and every plane
// before it are done, by the thread that completes the last of them, so the lines come in plane
// order while the fill runs, as a serial loop writes them. The console is the one stream written
// then: its write cannot fail the run. Whatever else a plane reports is written after the loop.
//
// Usual usage (nz planes of ny rows):
//   grids::PlaneProgress progress(nz, ny);
//   #pragma omp parallel for ...    // row j of plane k: its values, then progress.part_done(k)
//   progress.finish();
class PlaneProgress {
 public:
  PlaneProgress(int planes, long long parts_per_plane);
  // One part of plane k (counted from 1) is done: the lines of the planes now done are written.
  void part_done(int k);
  // The lines not yet written, in order: those of planes without parts (a plane of no rows).
  void finish();

 private:
  void write_done_lines();
  std::vector<std::atomic<long long>> remaining_;  // parts of each plane still to do
  std::mutex writing_;
  std::size_t written_ = 0;  // the planes whose line is written, from the first; held by writing_
};

// Sets the steps and axes (matricedimopt), then visits every node, k outermost (with its progress
// line when asked), then i, then j: visit(node, P) with the node's offset in the value array and its
// Cartesian point.
template <class Visit>
void for_each_node(Visit visit, bool progress = true) {
  const auto& gm = gridmodule::state;
  double x0 = 0, y0 = 0;
  matricedimopt(x0, y0);
  const auto& a = atoplan::state.grid_axes;
  for (int k = 1; k <= gm.nz; ++k) {
    if (progress) loopnnz(k);
    const double z = gm.grid_lim[2][0] + (k - 1) * gm.grid_step[2];
    for (int i = 1; i <= gm.nx; ++i) {
      const double x = x0 + (i - 1) * gm.grid_step[0];
      for (int j = 1; j <= gm.ny; ++j) {
        const double y = y0 + (j - 1) * gm.grid_step[1];
        const lib::Vec3 P{a[0][0] * x + a[0][1] * y + a[0][2] * z, a[1][0] * x + a[1][1] * y + a[1][2] * z,
                          a[2][0] * x + a[2][1] * y + a[2][2] * z};
        const std::size_t node =
            static_cast<std::size_t>(i - 1) +
            static_cast<std::size_t>(gm.nx) * ((j - 1) + static_cast<std::size_t>(gm.ny) * (k - 1));
        visit(node, P);
      }
    }
  }
}

}  // namespace grids
