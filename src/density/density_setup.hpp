// The set-up of the density evaluators from the program's modules: the molecule, the species, the
// contributing-atom list of the calculation and the per-operation matrices of the map frame.
//
// Usual usage (a density command's preparation):
//   maps::dens_prepar("STAT");                      // symmetry, grid, list, then density_setup
// or, with a list built by the caller (the list is moved in and owned by the set-up):
//   density::density_setup(std::move(list), count);
//   ... density_module::density(r) for every point ...
#pragma once

#include <string_view>
#include <vector>

#include "density/density_model.hpp"  // for DensityModel, Contributor
#include "symmetry/atom_contrib.hpp"  // for contrib_list

namespace density {

// The form shared by the set-up routines of all evaluators: the list is taken over.
using SetupRoutine = void (*)(atom_contrib::contrib_list list, int n);

// Set-up of density_module::density for the first n entries of the list and the kind
// calcul_option DENSTYPE; the list becomes atom_contrib's current density list.
void density_setup(atom_contrib::contrib_list list, int n);
// The same, followed by the radial tables of the fast density.
void density_interp_setup(atom_contrib::contrib_list list, int n);

// The density's view of the global molecule and species table (species radial densities included).
DensityModel model_from_globals();
// The entries the evaluators read, for the first n entries of a list.
std::vector<Contributor> contributors_of(const atom_contrib::contrib_list& list, int n);

// Releases the work arrays of a calculation: the multipole store and the grid values (end of run,
// stop words).
void clearallocation();

}  // namespace density
