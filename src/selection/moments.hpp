// Dipole and traceless quadrupole moments of the selected atoms of the multipolar model: point
// charges, atomic dipoles and atomic quadrupoles about the centre of mass or of the coordinates.
//
// Frame: the program's one Cartesian frame (molecule frac2orth: x along a, b in the xy plane), in
// which the PDB-like vector files are written, so that they overlay the molecule in a viewer.
// Usual usage (the WRIT dialogue): write_dipo(dipole, origin) or write_quad().
#pragma once

#include <array>
#include <vector>

#include "lib/vectors.hpp"  // for Vec3

namespace selection {

// The traceless tensor xx, yy, zz, xy, xz, yz in e.A^2.
using Tensor6 = std::array<double, 6>;

// One selected atom as the moment sums see it.
struct MomentAtom {
  lib::Vec3 r{};         // Cartesian position, A
  double weight = 0.0;   // occupancy / multiplicity
  double mass = 0.0;     // atomic mass (1 for the centre of coordinates)
  double charge = 0.0;   // w (Nval - Pval - P00), e
  lib::Vec3 dipole{};    // atomic dipole, e.A
  Tensor6 quadrupole{};  // atomic traceless quadrupole, e.A^2
};

// Atomic dipole of the dipole populations D (global frame, components x, y, z) of a Slater function
// r^n exp(-kappa zeta r): -(4/3) w <r> D with <r> = (n + 3) / (kappa zeta).
lib::Vec3 atomic_dipole(const lib::Vec3& d, double w, int n, double zeta, double kappa);
// Atomic quadrupole of the populations Q (global frame, order 22+, 22-, 21+, 21-, 20) with the
// second radial moment <r^2> = (n + 4)(n + 3) / (kappa zeta)^2 of the species' own power n.
Tensor6 atomic_quadrupole(const std::array<double, 5>& q, double w, int n, double zeta, double kappa);

// The selected atoms with charges, atomic moments and masses (with_mass) from the global model; the
// species data are loaded here. A species that names no element stops the run when masses are asked.
std::vector<MomentAtom> moment_atoms(bool with_mass);
// Weighted centre Sum(w m r) / Sum(w m); stops the run when the weights sum to zero.
lib::Vec3 centre(const std::vector<MomentAtom>& atoms);
// Dipole from the charges about the origin and from the atomic dipoles.
void dipole_parts(const std::vector<MomentAtom>& atoms, const lib::Vec3& origin, lib::Vec3& from_charges,
                  lib::Vec3& from_dipoles);
// The traceless quadrupole about the origin.
Tensor6 quadrupole(const std::vector<MomentAtom>& atoms, const lib::Vec3& origin);
// Orders three values by increasing absolute value.
void sortquad(float& e1, float& e2, float& e3);

// The WRIT workers on the selection flags of the molecule (maskatom).
void write_dipo(lib::Vec3& dipole, lib::Vec3& origin);
void write_quad();

}  // namespace selection
