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
// position of atom n of the contributing list. owner[n-1] is the entry whose nucleus stands for entry
// n (nucleus_owners; empty: every entry its own): only the entries that are their own owners seed
// a basin, grow shells and hold their nucleus cell, so no cell is ever labelled with another one.
// Writes its progress lines to the console and the check file.
BasinAssignment topo_gridbasin(lib::Evaluator f, BasinFrame& frame, const std::vector<Vec3>& nuclei,
                               const std::vector<int>& owner = {});

// For each entry of a contributing list (nuclei[n-1], atom[n-1] its atom of the model, own[n-1] true
// for the file's own image 55501), the entry (1-based) whose nucleus stands for it. Images of one
// atom that coincide (within atom_contrib::same_site: an atom on a special position, which an
// operation of its site maps onto itself) are one nucleus, with the density of them all: the file's
// own image holds it where it is among them, else the first of them in list order. Images of
// distinct atoms are never merged (an atom number below 1 is never merged either).
std::vector<int> nucleus_owners(const std::vector<Vec3>& nuclei, const std::vector<int>& atom,
                                const std::vector<char>& own);

// True when cell c is a border cell for the current labels: a face neighbour inside the grid, and
// either c labelled -1 or the neighbour's positive label differing from c's positive label.
bool is_border(const BasinFrame& frame, const Cell& c);

}  // namespace basins
