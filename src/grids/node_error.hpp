// What nodes of a grid can miss of an atom's electrons. A density summed over the nodes of a grid h
// apart, times the volume of a node, misses its integral by sum over G != 0 of F(G) exp(i G.r0), F
// its Fourier transform, G the reciprocal vectors of the nodes, r0 its nucleus: at most the sum of
// |F(G)|, wherever the nucleus lies, which a core density reaches with its nucleus on a node. The
// table holds that most, per electron or unit population, for the neutral atoms H to Kr of the
// shipped library, their multipoles to the hexadecapoles, on a
// cubic grid of each tabulated spacing (tools/f000_node_error.py measures it, and checks it against
// sums over real nodes); a grid none of whose axes passes that spacing misses no more where |F|
// falls with |G|.
//
// Usual usage:
//   if (auto miss = grids::node_miss_per_electron(z, kappa * spacing)) bound += pval * miss->valence;
#pragma once

#include <array>
#include <optional>

namespace grids {

// Per electron of an atom, at most, by its density:
struct NodeMiss {
  double core;     // the core shells (Hartree-Fock orbitals)
  double valence;  // the valence shells, at kappa 1 (nodes kappa h apart for a kappa)
  double slater;   // the Slater function of the monopole level, P00's density, at kappa' 1
  // sum over G != 0 of |q dF/dq| of the valence density: Pval kappa^3 f(kappa r) - Pval f(r) misses
  // about |ln kappa| times this
  double kappa;
  // per unit population of a multipole of order l = 1 .. 4 (the Slater function of its level times
  // the density-normalised harmonic of the largest |d_lm| of the level), at kappa' 1
  std::array<double, 4> multipole;
};

// The most per electron for an atom of atomic number z (1 .. 36) on nodes `spacing` (A) apart along
// every axis, from the first tabulated spacing not below it (0.03 to 1.0 A); nullopt for any other
// atom or a spacing beyond 1.0 A.
std::optional<NodeMiss> node_miss_per_electron(int z, double spacing);

}  // namespace grids
