// Mask grids around atomic surfaces (MASK, SVDW): distances to the van der Waals or covalent
// surfaces or to the nuclei, 0/1 shells between two cut-offs, closest-atom numbers, and the
// envelope and shape kinds; plus the preparation shared with the plane and cylinder masks.
#pragma once

#include <span>
#include <vector>

#include "lib/vectors.hpp"  // for Vec3

namespace maps {

// The contributing atoms as the distance measures read them.
struct SurfaceAtoms {
  std::vector<lib::Vec3> xyz;
  std::vector<int> Z;
  std::vector<double> rv;  // van der Waals radius
  std::vector<double> rc;  // covalent radius
};

// The atoms of atom_contrib's density list with their elements; a species that names no element
// ends the run with a message naming it.
SurfaceAtoms surface_atoms();

// Distance measure of letter ('D', 'R', 'N', 'S', 'C', 'Z') at a point: X, the atomic number Z of
// the closest atom and its 1-based index in the list (the first one reaching the minimum).
void dist_vdwr(const SurfaceAtoms& atoms, const lib::Vec3& point, char letter, double& X, int& Z, int& index);
// The same with a work row of at least as many values as atoms (the 'S' measure keeps them there).
void dist_vdwr(const SurfaceAtoms& atoms, const lib::Vec3& point, char letter, double& X, int& Z, int& index,
               std::span<double> work);
// w(node) := index of the last hydrogen of the list within 1 A of the node, 0 when none.
void dist_vdwr_hydrogen(const SurfaceAtoms& atoms, std::span<int> w);

// Handler of MASK and SVDW.
void pro_vdw_surf();
// The dialogue and the filling of the mask grid.
void charj2_vdwr();

// Molecular envelope of the contributing atoms on the current grid (w: label work grid).
void surf_molenv(std::span<int> w);

// State of the envelope's probe-length generator (lives for the run).
struct EnvelopeState {
  double s = 0.0;
};
inline EnvelopeState envelope_state;
inline void reset_envelope() { envelope_state = EnvelopeState{}; }
// The next probe length of the generator.
double next_probe_length();

}  // namespace maps
