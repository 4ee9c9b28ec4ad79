// The floor of an energy of whole atoms: what the spherical-atom potential of fragment B, read from
// its 0.1 Angstrom tables by parabolas, scatters the energy of each pair of atoms by.
//
// The interpolation error of B's potential is taken at A's nucleus and averaged over A's cloud; the
// two do not cancel, and the pair's energy moves with where A's nucleus falls between two rows of
// the tables (most where it falls on a row). Measured against the closed form of pairs of neutral
// H, C, N, O and S atoms from 1.5 to 8 Angstrom, the pair's error lies within
// floor_coefficient Z_A Z_B / R^4 kJ/mol, for the pair quadrature (SP, and BU up to 5 Angstrom) and
// the grid engines alike; the pair quadrature alone, with the exact potential, stays within 1e-3 of
// that.
//
// Usual usage:
//   if (energies::floor_kinds(d, p)) floor = energies::energy_floor(prep, list_a, list_b, reach);
//   if (std::abs(e) < floor) ...  // the energy cannot be told from 0
#pragma once

#include <limits>
#include <span>
#include <string_view>

#include "density/density_model.hpp"     // for Contributor
#include "electrostatics/potential.hpp"  // for Prepared (each atom's species and Q/MUL)

namespace energies {

// kJ/mol Angstrom^4 per unit of Z_A Z_B: the largest measured error of a pair, 0.416 from 3 Angstrom
// out and 0.837 closer, taken up.
inline constexpr double floor_coefficient = 0.42;
inline constexpr double near_floor_coefficient = 0.85;
inline constexpr double near_floor_distance = 3.0;
// Pairs closer than this (1.5 Angstrom, the closest measured) are held at it.
inline constexpr double floor_nearest = 1.5;

// Whether both kinds are whole atoms (nucleus, core and valence: TOT, NEU, SPH), the kinds whose
// floor the law gives.
bool floor_kinds(std::string_view d, std::string_view p);
// The floor of one pair (kJ/mol) of atomic numbers za, zb (each times its occupancy over its
// multiplicity) at distance r (Angstrom).
double pair_floor(double za, double zb, double r);
// The floor of an energy (kJ/mol): the sum of the pair floors of every image of a with every image of
// b at most `reach` apart, each atom's number and weight taken from the potential's atom records.
double energy_floor(const electrostatics::Prepared& atoms, std::span<const density::Contributor> a,
                    std::span<const density::Contributor> b,
                    double reach = std::numeric_limits<double>::infinity());

}  // namespace energies
