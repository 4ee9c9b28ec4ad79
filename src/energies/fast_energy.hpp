// The fast tabulated energy (integration type FA of ENER): fragment A's density in fragment B's
// potential as a sum over image pairs of fitted analytic functions of the distance, with
// coefficients looked up by the atomic numbers of the pair.
//
// Usual usage (the dispatch of one energy):
//   std::string why = energies::fast_energy_refusal(params::mol);   // empty: every atom has tables
//   if (why.empty()) energies::fast_calc_energy(params::mol, d, p, e);  // e in kJ/mol
#pragma once

#include <string>
#include <string_view>

#include "model/molecule_module.hpp"  // for molecule

namespace energies {

// The four served (density, potential) kinds: NEU x NEU, DFS x DFS, NEU x DFS, DFS x NEU.
bool fast_energy_served(std::string_view d, std::string_view p);

// Why the fast energy cannot run on the current fragments: the first fragment atom whose atomic
// number has no coefficients (outside 0..53), named with its species; empty when it can run.
std::string fast_energy_refusal(const molecule_module::molecule& mol);

// Sets energy (kJ/mol) to the pair sum of fragment A (maskatom, first kept set of symmmodule) in
// fragment B (maskelec, second kept set) for a served combination; any other combination, or an atom
// that fast_energy_refusal names, leaves energy as it was. Image pairs closer than 0.01 Angstrom, and
// deformation pairs whose screening denominator vanishes, are skipped with a warning each.
void fast_calc_energy(const molecule_module::molecule& mol, std::string_view d, std::string_view p,
                      double& energy);

}  // namespace energies
