// The STAT operation of GRID on 3D grids: statistics of one grid with the positions of its extremes,
// its integral and roughness, optionally within a mask, compared with a second grid, split by sign,
// and its histograms.
#pragma once

#include <string>

#include "grids/map3d.hpp"              // for map
#include "gridtools/grid_geometry.hpp"  // for GridFormat

namespace gridtools {

// grid2 and mask have grid1's counts (the caller checks). The comparison with grid2 is made only
// when name2 differs from name1. Asks one histogram interval question (two in masked mode). Changes
// no record and no shared state of the run.
void grid_manip_stat(const map_::map& grid1, const map_::map& grid2, const map_::map& mask, bool use_mask,
                     const std::string& name1, const std::string& name2, GridFormat format);

}  // namespace gridtools
