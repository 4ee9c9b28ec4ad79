// The atoms a critical point lies between, as the critical-point file and the reports name them:
// the molecule of every contributing image (images joined by covalent bonds, across symmetry images,
// make one molecule), the nuclei the gradient paths climbing from a point reach, and from them two
// atoms around a ring or cage point.
//
// Usual usage, once per search:
//   const std::vector<int> molecule = topology::molecule_numbers(list, n);
// then for a point of signature s that has no bond path of its own:
//   const auto reached = topology::nuclei_reached(field, type, cp, s, list, n);
//   const auto around = topology::atoms_around(reached, cp.P, list, molecule, own_molecules);
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "symmetry/atom_contrib.hpp"  // for contrib_list
#include "topology/cp_field.hpp"      // for Field, CpResult

namespace topology {

// Molecule number (0, 1, ...) of each of the first n images: two images whose nuclei lie at a
// covalent bond distance (the bond rule of the selection's bond table) are in one molecule, and so
// is every image bonded to one of them.
std::vector<int> molecule_numbers(const atom_contrib::contrib_list& list, int n);

// The image whose nucleus lies nearest to p, when it lies within `within` Angstrom; -1 otherwise.
int nucleus_near(const atom_contrib::contrib_list& list, int n, const Vec3& p, double within);

// The two images whose nuclei lie nearest to p, nearest first (-1 where the list holds fewer).
std::pair<int, int> nearest_nuclei(const atom_contrib::contrib_list& list, int n, const Vec3& p);

// The directions in which a point of signature s is climbed: both ways along the eigenvector of the
// positive curvature of a saddle (3,-1); 8 directions in the plane of the two positive curvatures
// of a ring point (3,+1); the eigenvectors both ways and the 8 diagonals between them around a cage
// point (3,+3); none from a maximum.
std::vector<Vec3> climb_directions(const CpResult& cp, int sign);

// For each direction of climb_directions, the image whose nucleus the path climbing from 0.04 A out
// of the point reaches (within 0.1 A), or -1 where the path ends away from every nucleus.
std::vector<int> nuclei_reached(const Field& field, char type, const CpResult& cp, int sign,
                                const atom_contrib::contrib_list& list, int n);

// Two atoms that name a ring or cage point among the nuclei around it, and whether all of them
// belong to one molecule: atom 1 the nearest of the own molecules (those of the parameters file's
// own atoms), else the nearest; atom 2 the nearest of another molecule when the point lies between
// molecules, else the nearest other one. a1 is -1 when no nucleus was reached.
struct AtomsAround {
  int a1 = -1, a2 = -1;
  bool one_molecule = true;
};
AtomsAround atoms_around(const std::vector<int>& reached, const Vec3& P,
                         const atom_contrib::contrib_list& list, const std::vector<int>& molecule,
                         const std::set<int>& own_molecules);

// The ORTEP code of an image as the listings write it: its first 16 characters, trimmed.
std::string image_code(const atom_contrib::atomcontrib& image);

// The code that names an image in the critical-point files: "55501" when the image lies on its
// atom of the parameters file (within 0.01 A: an atom on a special position, which an operation of
// its site maps onto itself), else its own code.
std::string naming_code(const atom_contrib::atomcontrib& image);

// The code of image 2 relative to image 1 as the critical-point files write it: image 2's place when
// the pair is moved so that image 1 is its atom of the parameters file; image 2's naming code when
// image 1 is named 55501 (or when the model lists no operation for the move).
std::string partner_code(const atom_contrib::atomcontrib& image1, const atom_contrib::atomcontrib& image2);

}  // namespace topology
