// Classification of critical points: labels, signatures, ellipticity, and the kinetic and potential
// energy densities of the Abramov approximation.
#pragma once

#include <optional>
#include <string>

#include "lib/vectors.hpp"  // for Vec3

namespace topology {

// Ellipticity of eigenvalues in decreasing order (first matching rule: saddle (3,-1), (3,+1),
// minimum, maximum); 0 otherwise.
double ellipticity(const lib::Vec3& lambda);
// Label of table entry k: "cp" k up to 999, "c" k up to 9998, k alone up to 99998, then "CP***".
std::string cp_label(int k);
// Sum over the eigenvalues of +1 (>= 0) or -1 (< 0).
int signature(const lib::Vec3& lambda);
// "(3,+1)", "(3,-1)", "(3,+3)", "(3,-3)".
std::string signature_text(int s);
// The ellipticity in 8 characters (4 decimals, or none above 999.99) and a blank.
std::string ellipticity_text(double e);

// Kinetic (G) and potential (V) energy densities in hartree/bohr^3 and kJ/mol/bohr^3.
struct EnergyDensities {
  double rho_au = 0.0, lapl_au = 0.0;
  double G = 0.0, V = 0.0;
  double G_kj = 0.0, V_kj = 0.0;
};
// From the density (e/A^3) and its Laplacian (e/A^5); none for a negative density, where the
// approximation is not defined.
std::optional<EnergyDensities> abramov(double rho, double laplacian);

// Distance increment of an element for the extremum search window: 0.4 for hydrogen, otherwise
// 0.3 - sqrt(max(Z - 1, 0)) / 7.
double distdelta_dp(int z);

}  // namespace topology
