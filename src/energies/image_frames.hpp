// The local frames and populations of contributing atom images for the multipole road: the Euler
// angles of an image's local frame, and the populations of orders 1 to 6 of every image of both
// fragments in the component order of the rotation routine.
//
// Usual usage:
//   energies::FragmentTables a, b;
//   energies::rotmultipole_selection(model, list_a, list_b, a, b);   // rows in list order
//   energies::EulerAngles e = energies::eulerian_rot(model, atom, X, Y, Z, rot);   // rot: fractional
#pragma once

#include <array>
#include <vector>

#include "density/density_model.hpp"  // for DensityModel, Contributor, Mat3, Vec3

namespace energies {

struct EulerAngles {
  double alpha = 0.0;     // [0, 2 pi)
  double cos_beta = 1.0;  // beta itself is not kept
  double gamma = 0.0;     // [0, 2 pi); 0 in the near-axial case
  int sign = 1;           // -1 when the symmetry rotation is improper
};

// Angles of the local frame of `atom` (1-based) turned by the symmetry rotation `rot` (acting on
// fractional components), relative to the reference axes X, Y, Z (fractional components). An improper
// rotation is applied as -rot with the inversion carried by the sign. Writes the atom's line to the
// check file; an undefined angle (degenerate frame) ends the run.
EulerAngles eulerian_rot(const density::DensityModel& model, int atom, const density::Vec3& x_axis,
                         const density::Vec3& y_axis, const density::Vec3& z_axis, const density::Mat3& rot);

// One table per order l = 1..6 (index l-1): a row of 2l+1 values per image, (l+, l-, ..., 1+, 1-, 0).
using FragmentTables = std::array<std::vector<std::array<double, 13>>, 6>;

// Fills the tables of both fragments from the atom records, with the sign changes of an atom whose
// first axis atom is written with a leading "-"; a multiplicity of 0 becomes 1 in the model.
void rotmultipole_selection(density::DensityModel& model, const std::vector<density::Contributor>& list_a,
                            const std::vector<density::Contributor>& list_b, FragmentTables& a,
                            FragmentTables& b);

}  // namespace energies
