// The spherical densities of the neutral atoms H to Kr of the shipped library, per electron: the core
// and valence shells (their Hartree-Fock orbitals) and the Slater function of the monopole level,
// each a sum of c r^m exp(-a r) whose integral times r^2 is 1 (tools/f000_node_error.py --shapes
// writes them from LibKelpo, as it writes the table of node_error.cpp).
#pragma once

#include <optional>
#include <span>

namespace grids {

struct RadialTerm {
  int m = 0;
  double a = 0.0;  // 1/A
  double c = 0.0;
};

struct RadialShapes {
  std::span<const RadialTerm> core;     // empty for H and He
  std::span<const RadialTerm> valence;  // at kappa 1
  int slater_n = 0;                     // r^n exp(-zeta r) of the level MONO
  double slater_zeta = 0.0;             // 1/A
};

// The shapes of the atom of atomic number z (1 .. 36); nullopt for any other.
std::optional<RadialShapes> radial_shapes(int z);

}  // namespace grids
