// The multipole population store: rotated populations of every atom, scaled for a property.
//
// Usual usage (one preparation):
//   multipoles::create_multipoles(multipoles::state.plm_values, natom);   // all zeros
//   density::plm_rotation(multipoles::state.plm_values, model);             // global frame
//   multipoles::write_multipol(multipoles::state.plm_values, model, filemodule::Stream::check);
//   multipoles::plm_normalised(multipoles::state.plm_values, model, "STAT");
#pragma once

#include <array>
#include <string_view>
#include <vector>

#include "density/density_model.hpp"  // for DensityModel
#include "shell/streams.hpp"          // for Stream

namespace multipoles {

// 50 slots per atom, one column per atom of the molecule (plm[a-1][j-1] is slot j of atom a).
using PlmArray = std::vector<std::array<double, 50>>;

// Angular normalisation constant of each slot (index j-1): with it, the polynomial of the slot is the
// density-normalised real spherical harmonic.
extern const std::array<double, 50> slot_constant;

struct State {
  PlmArray plm_values;     // for the electron density
  PlmArray plm_potential;  // for the electrostatic potential
};

extern State state;
void reset();

// Releases plm, then makes it n zeroed columns.
void create_multipoles(PlmArray& plm, int n);
// Releases plm.
void destroy_multipoles(PlmArray& plm);
// Scales plm in place: "STAT" and "FOUR" by kappa''^3, "ELEC" by 4 pi kappa'', then by the slot
// constants; any other mode changes nothing.
void plm_normalised(PlmArray& plm, const density::DensityModel& model, std::string_view mode);
// Lists plm atom by atom.
void write_multipol(const PlmArray& plm, const density::DensityModel& model, filemodule::Stream unit);

}  // namespace multipoles
