// The GRID command: combines, transforms, masks, compares and Fourier-transforms grid files that
// earlier runs wrote (Gaussian cube, X-PLOR, planar grid), writing the result in the input's format.
#pragma once

namespace gridtools {

// The command handler: the whole dialogue, the reading of the grids and the output. Needs no model;
// leaves the model and the run's current grid as they were.
void gridmanip();

}  // namespace gridtools
