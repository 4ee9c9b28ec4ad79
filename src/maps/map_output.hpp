// The output step of the map commands: the current grid written by calcul_option's map kind.
#pragma once

#include "symmetry/atom_contrib.hpp"  // for contrib_list

namespace maps {

// Which handler's variant of the output step runs.
enum class OutputVariant {
  static_density,  // STAT, GRAD: full plane output (several planes, one-line grids), every file kind
  laplacian,       // LAPL ... NCI: planar file of every plane, X-PLOR, cube; no file for XD, PT, GR
  mask,            // PLAN, CYLI, MASK, SVDW: full plane output, X-PLOR, cube; no file for XD, PT, GR
};

// The search of the density's critical points in a plane map of the Laplacian family, between the
// two atoms-in-plane steps. It lives in the critical-point layer above this one and is passed in; it
// runs its own dialogue and leaves the points for the atom listing and the plot.
using PlaneCriticalPointSearch = void (*)(const atom_contrib::contrib_list& list, int n);

// plane_search: required by the laplacian variant, unused by the others.
void write_map(OutputVariant variant, PlaneCriticalPointSearch plane_search = nullptr);

}  // namespace maps
