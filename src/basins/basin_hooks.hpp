// The basin path of the integration command: this layer's engine, basin choice and nuclei placement
// installed into the integration dispatcher, which sits below it.
#pragma once

namespace basins {

// Installs the basin engine and the two set-up steps of the basin types ZC and ZV; called once at
// the program's start-up.
void install_basin_engine();

}  // namespace basins
