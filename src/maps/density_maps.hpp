// The density map commands: STAT (static density) and LAPL, LAPF, LMIN, LMED, LMAX, NCI (second
// derivatives of the density and the non-covalent-interaction indicator).
//
// Usual usage: the command interpreter calls the handler after loading the parameters file; the
// handler asks its kinds, the map kind, the kept symmetry and the grid, fills and writes the grid.
#pragma once

#include <string_view>

namespace maps {

void prostatdens();
// command: "LAPL", "LAPF", "LMIN", "LMED", "LMAX" or "NCI ".
void prolaplac(std::string_view command);

}  // namespace maps
