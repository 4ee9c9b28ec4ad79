// Hydrogen and oxygen shapes of the MASK grids: donor caps of polar hydrogens, lone-pair lobes of
// oxygens (they read the bond table of selection/bonds.hpp), the reshaping of negative values, and analytic
// test shapes of one hydrogen or one oxygen at the middle of the grid. Parameters in magnat_module.
//
// Usual usage (the mask engine, kinds DM RM NM SM, after the Z grid and index grid are filled):
//   selection::bonds_create();  magnat_module::state.p[0] = scale;
//   maps::surf_flat_h(zgrid, index);  maps::surf_flat_o(zgrid, index);
//   maps::surf_empty(nx, ny, nz, gridmodule::state.GRIDVALUE);
#pragma once

#include <array>
#include <span>
#include <vector>

namespace magnat_module {

struct State {
  // p1 .. p12 as p[0] .. p[11]; p12 is a single-precision 0.05.
  std::array<double, 12> p{0.7, 0.5, 0.4, 0.5, 0.5, 0.4, 0.4, 0.4, 0.6, 0.6, 0.6, static_cast<double>(0.05f)};
  double radius0 = 0.0;  // derived radius R0 of the last shape
  double ratio = 0.0;    // derived ratio (flat hydrogen) or subtracted amount (bottom cylinder)
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace magnat_module

namespace maps {

void surf_flat_h(std::span<const int> zgrid, std::span<const int> index);
void surf_flat_o(std::span<const int> zgrid, std::span<const int> index);
void surf_empty(int nx, int ny, int nz, std::span<double> g);
void surf_custom_h();
void surf_custom_o();
void surf_cyl_h(std::span<const int> zgrid, std::span<const int> index);
void surf_cyl_bottom_h(std::span<const int> zgrid, std::span<const int> index);

}  // namespace maps
