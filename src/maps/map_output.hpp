// The output step of the map commands: the current grid written by calcul_option's map kind.
#pragma once

namespace maps {

// Which handler's variant of the output step runs.
enum class OutputVariant {
  static_density,  // STAT: full plane output (several planes, one-line grids), every file kind
  laplacian,       // LAPL ... NCI: planar file of every plane, X-PLOR, cube, point
  mask,            // PLAN, CYLI, MASK, SVDW: full plane output, X-PLOR, cube, point, square plane
};

void write_map(OutputVariant variant);

}  // namespace maps
