// Basin assignment of the integration grid: every cell labelled with the atom whose basin holds its
// centre, by tracing from cubic shells grown around the nuclei, then border refinement.
//
// Usual usage (the basin engine):
//   BasinFrame frame{...geometry...};  prepare_frame(frame);
//   BasinAssignment report = topo_gridbasin(fbasin, frame, nuclei);
//   ... frame.basin_label / frame.basin_border are read by the integration ...
#pragma once

#include <vector>

#include "basins/basin_frame.hpp"  // for BasinFrame, Vec3
#include "lib/derivatives.hpp"     // for Evaluator

namespace basins {

// Refinement cycles run before the assignment gives up on cells that keep changing.
inline constexpr int refinement_cycle_cap = 100;

struct BasinAssignment {
  int shells = 0;            // the last shell half-width of the basic search
  int cycles = 0;            // refinement cycles run
  long long unsettled = 0;   // labels still changing when the cycle cap stopped the refinement
  long long unassigned = 0;  // cells labelled 0 on return
  long long no_basin = 0;    // cells labelled -1 on return
};

// Labels every cell of frame (cleared first) and sets the border flags; nuclei[n-1] is the Cartesian
// position of atom n of the contributing list. Writes its progress lines to the console and the
// check file.
BasinAssignment topo_gridbasin(lib::Evaluator f, BasinFrame& frame, const std::vector<Vec3>& nuclei);

// True when cell c is a border cell for the current labels: a face neighbour inside the grid, and
// either c labelled -1 or the neighbour's positive label differing from c's positive label.
bool is_border(const BasinFrame& frame, const Cell& c);

}  // namespace basins
