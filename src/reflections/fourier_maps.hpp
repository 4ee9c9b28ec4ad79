// The FOUR command: Fourier maps of a reflection file by direct summation on any map the grid
// dialogue offers, or by fast Fourier transform over the whole unit cell.
//
// Usual usage (the command interpreter, a parameters file loaded):
//   reflections::profourier();
// The Fourier evaluator for other map and search commands:
//   std::string code; reflections::four_prepar("   ", code);
//   reflections::charj1four("CRIT");         // kept symmetry, grid, contributing atoms
//   reflections::hkldiffobscal(); tf_module::prepare();
//   ... tf_module::fourier_transform(r) ...
#pragma once

#include <string_view>

namespace reflections {

void profourier();
// Asks the output format of a fast map (XP, CU, XD) into calcul_option map_kind.
void menu_dimap_fft();
// Kept symmetry operations (and for "FOUR" and "GRAD" the map kind), grid dialogue and map frame,
// contributing atoms for the writers.
void charj1four(std::string_view key);
// Fills the current grid with the direct synthesis and prints its statistics.
void charj2four();

}  // namespace reflections
