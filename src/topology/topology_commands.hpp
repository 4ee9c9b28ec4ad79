// The commands built on the critical-point machinery: CRIT (critical points of the density, its
// Laplacian or the potential), GRAD/GRAN/GRAL (gradient-norm maps with the critical points of the
// plane) and MAPR (a plane map of any evaluator through one generic engine).
//
// Usual usage: the command interpreter calls the handler (after loading the parameters file, except
// for MAPR); the handler runs its dialogue, prepares the field, searches or fills, and writes.
#pragma once

#include "density/density_setup.hpp"  // for SetupRoutine
#include "symmetry/atom_contrib.hpp"  // for contrib_list

namespace topology {

// The density's critical points in a plane map of the Laplacian family (its own dialogue); the
// command layer hands it to the map command, which sits below this layer.
void plane_critical_points(const atom_contrib::contrib_list& list, int n);

void procrit();
void progradens();
// energy_setup: the set-up of the energy density (density and potential sides of the map's images),
// which lives in the interaction-energy layer above this one; the command layer passes it in.
void maper(density::SetupRoutine energy_setup);

}  // namespace topology
