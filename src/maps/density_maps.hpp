// The density map commands: STAT (static density) and LAPL, LAPF, LMIN, LMED, LMAX, NCI (second
// derivatives of the density and the non-covalent-interaction indicator).
//
// Usual usage: the command interpreter calls the handler after loading the parameters file; the
// handler asks its kinds, the map kind, the kept symmetry and the grid, fills and writes the grid.
#pragma once

#include <string_view>

#include "maps/map_output.hpp"  // for PlaneCriticalPointSearch

namespace maps {

void prostatdens();
// command: "LAPL", "LAPF", "LMIN", "LMED", "LMAX" or "NCI "; plane_search: the density's critical
// points of a plane map (from the critical-point layer above).
void prolaplac(std::string_view command, PlaneCriticalPointSearch plane_search);

}  // namespace maps
