// The grid of one property command, by map kind: the points of the map, the limit dialogue of the
// kind, the map frame and per-operation matrices, and for planes the atom and dummy images to show.
//
// Usual usage (a command's preparation, after its kinds and kept symmetry operations are chosen):
//   grids::prepargrid();
//   ... contributing atoms, evaluator set-up, grids::matricedimopt, fill loop ...
#pragma once

namespace grids {

void prepargrid();

}  // namespace grids
