// The full preparation of a density grid run: kept symmetry operations, grid and map frame,
// contributing atoms, then the density set-up.
#pragma once

#include <string_view>

namespace maps {

// keyword: the command word handed on to the symmetry choice ("STAT", "GRAD", "LAPL", "CRIT").
void dens_prepar(std::string_view keyword);

}  // namespace maps
