// The basin steps of INTE: this layer's basin choice, nuclei placement and engine, which the command
// layer hands to the integration command below this one.
#pragma once

#include "integration/inte_command.hpp"  // for BasinSteps

namespace basins {

// The steps of the basin types ZC and ZV: topo_selecbas, topo_gridgeom and the basin engine.
integration::BasinSteps inte_basin_steps();

}  // namespace basins
