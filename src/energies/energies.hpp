// The ENER command: interaction energies between two fragments of the loaded model (fragment A
// generating the electron density, fragment B the electrostatic potential), and the energy map set-up
// of MAPR.
//
// Usual usage: the command interpreter calls proenergy() once a parameters file is loaded, and hands
// energy_setup to MAPR so that it can map the energy density.
#pragma once

#include <string>
#include <string_view>

#include "symmetry/atom_contrib.hpp"  // for contrib_list

namespace energies {

struct State {
  // The density and potential codes of the last electrostatic computation (the defaults of ENE).
  std::string density_code = "TOT";
  std::string potential_code = "TOT";
};
extern State state;
void reset();

// Handler of ENER: the energy kind, the fragments, then one or two energy computations.
void proenergy();
// Asks the energy kind into calcul_option integr_property.
void menu_energy();
// One energy of A's density of kind d in B's potential of kind p: the integration type, then one
// pass (or one per shell or layer of fragment B), each reported and cumulated.
void prepar_integration_energy(std::string_view d, std::string_view p);
// PNT: the energy of the two selections as point charges (the valence populations), printed only.
void point_energy();

// The set-up of MAPR's energy density: the engine's list becomes the density side, fragment B's
// images the potential side.
void energy_setup(atom_contrib::contrib_list list, int n);

// Energy report layout: E with 4 decimals, 5 below 0.1 and 6 below 0.01 in magnitude.
std::string energy_field(double e);

}  // namespace energies
