// The commands built on the critical-point machinery: CRIT (critical points of the density, its
// Laplacian or the potential), GRAD/GRAN/GRAL (gradient-norm maps with the critical points of the
// plane) and MAPR (a plane map of any evaluator through one generic engine).
//
// Usual usage: the command interpreter calls the handler (after loading the parameters file, except
// for MAPR); the handler runs its dialogue, prepares the field, searches or fills, and writes.
#pragma once

namespace topology {

void procrit();
void progradens();
void maper();

}  // namespace topology
