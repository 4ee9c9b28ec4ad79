// The commands built on the critical-point machinery: CRIT (critical points of the density, its
// Laplacian or the potential), GRAD/GRAN/GRAL (gradient-norm maps with the critical points of the
// plane) and MAPR (a plane map of any evaluator through one generic engine).
//
// Usual usage: the command interpreter calls the handler (after loading the parameters file, except
// for MAPR); the handler runs its dialogue, prepares the field, searches or fills, and writes.
#pragma once

#include "density/density_setup.hpp"  // for SetupRoutine

namespace topology {

// MAPR's energy density needs the interaction-energy set-up, which lives in a layer above this one:
// that layer installs it here at start-up. The answer ENER is refused while it is missing.
struct EnergyMapHooks {
  void (*prev)() = nullptr;               // the kinds and fragment B
  density::SetupRoutine setup = nullptr;  // density and potential sides of the map's images
};
inline EnergyMapHooks energy_map_hooks;

// Installs the density's plane critical-point search of the Laplacian-family maps (start-up).
void install_plane_search();

void procrit();
void progradens();
void maper();

}  // namespace topology
