// The molecules of the contributing images, and the nuclei around a critical point.
#include "topology/cp_atoms.hpp"

#include <algorithm>
#include <cmath>

#include "lib/graph_traversal.hpp"   // for bfs_std
#include "model/params.hpp"          // for the species of the images' atoms
#include "selection/bonds.hpp"       // for bonds_cluster
#include "shell/shell_text.hpp"      // for trim_both
#include "symmetry/ortep_codes.hpp"  // for relative_code
#include "topology/bond_path.hpp"    // for climb
#include "topology/cp_geometry.hpp"  // for the vector arithmetic

namespace topology {

using namespace geometry;

// Each image without a number yet starts a breadth-first walk over the bonds, and the images it
// reaches share the next number. Numbers therefore follow the lowest index in each molecule: of
// three images with one bond between images 0 and 2, the result is {0, 1, 0}.
std::vector<int> molecule_numbers(const atom_contrib::contrib_list& list, int n) {
  // A negative n gives an empty result, and an n beyond the list is cut to its size, so the
  // indexing below stays in range.
  const auto count = static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(list.size())));
  std::vector<Vec3> positions(count);
  std::vector<std::string> species(count);
  for (std::size_t k = 0; k < count; ++k) {
    positions[k] = list[k].xyz;
    const int a = list[k].natom;
    // natom counts from 1. An image whose natom names no atom of the model keeps an empty species
    // but still takes its place, so indices here match those of the list.
    if (a >= 1 && a <= static_cast<int>(params::mol.atom.size()))
      species[k] = params::mol.atom[static_cast<std::size_t>(a - 1)].chem;
  }
  // The positions are Cartesian (the map frame is orthonormal): the metric is the identity.
  const lib::Mat3 identity{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
  const selection::BondTable bonds = selection::bonds_cluster(positions, species, identity);
  graph_traverse::neighbour_table table(count);
  for (std::size_t k = 0; k < count; ++k)
    table[k].assign(bonds.bond[k].begin(), bonds.bond[k].begin() + bonds.nbonds[k]);
  std::vector<int> molecule(count, -1);
  int next = 0;
  std::vector<int> nodes, depths;
  for (std::size_t k = 0; k < count; ++k) {
    if (molecule[k] >= 0) continue;
    // The walk numbers its nodes from 1, hence the shift by one here and back again when the
    // molecule is written.
    graph_traverse::bfs_std(static_cast<int>(k) + 1, static_cast<int>(count), table, nodes, depths);
    for (int node : nodes) molecule[static_cast<std::size_t>(node - 1)] = next;
    ++next;
  }
  return molecule;
}

// The limit serves as the first best distance, so one strict comparison does both jobs: a nucleus
// exactly at `within` is refused, and of two equally near the lower index wins.
int nucleus_near(const atom_contrib::contrib_list& list, int n, const Vec3& p, double within) {
  int nearest = -1;
  double best = within;
  const int count = std::min(n, static_cast<int>(list.size()));
  for (int k = 0; k < count; ++k) {
    const double d = dist(p, list[static_cast<std::size_t>(k)].xyz);
    if (d < best) {
      best = d;
      nearest = k;
    }
  }
  return nearest;
}

// One pass keeps the two best. With distances 2.0, 1.5 and 1.7, image 1 displaces image 0 into
// second place, then image 2 displaces image 0 there, giving {1, 2}.
std::pair<int, int> nearest_nuclei(const atom_contrib::contrib_list& list, int n, const Vec3& p) {
  int first = -1, second = -1;
  double d1 = 0.0, d2 = 0.0;
  const int count = std::min(n, static_cast<int>(list.size()));
  for (int k = 0; k < count; ++k) {
    const double d = dist(p, list[static_cast<std::size_t>(k)].xyz);
    if (first < 0 || d < d1) {
      // The former nearest must move to second place before it is overwritten, or it would be
      // lost.
      second = first;
      d2 = d1;
      first = k;
      d1 = d;
    } else if (second < 0 || d < d2) {
      second = k;
      d2 = d;
    }
  }
  return {first, second};
}

// Relies on the eigenvectors standing in rows with the largest eigenvalue first, as evaluate_point
// leaves them: e1 then belongs to the positive curvature of a saddle, and e1 and e2 to those of a
// ring point.
std::vector<Vec3> climb_directions(const CpResult& cp, int sign) {
  const Vec3& e1 = cp.vectors[0];
  const Vec3& e2 = cp.vectors[1];
  const Vec3& e3 = cp.vectors[2];
  std::vector<Vec3> directions;
  if (sign == -1) {
    directions = {e1, scaled(e1, -1.0)};
  } else if (sign == 1) {
    for (int k = 0; k < 8; ++k) {
      // Steps of 45 degrees around the plane: k = 0 gives e1, k = 2 gives e2 and k = 4 gives the
      // reverse of e1.
      const double angle = k * M_PI / 4.0;
      directions.push_back(add(scaled(e1, std::cos(angle)), scaled(e2, std::sin(angle))));
    }
  } else if (sign == 3) {
    for (const Vec3& e : {e1, e2, e3}) {
      directions.push_back(e);
      directions.push_back(scaled(e, -1.0));
    }
    // These eight diagonals have length sqrt(3), not 1, so a caller must scale by the length, as
    // nuclei_reached does. With the six axis directions they make 14.
    for (double s1 : {1.0, -1.0})
      for (double s2 : {1.0, -1.0})
        for (double s3 : {1.0, -1.0})
          directions.push_back(add(add(scaled(e1, s1), scaled(e2, s2)), scaled(e3, s3)));
  }
  return directions;
}

std::vector<int> nuclei_reached(const Field& field, char type, const CpResult& cp, int sign,
                                const atom_contrib::contrib_list& list, int n) {
  std::vector<int> reached;
  for (const Vec3& u : climb_directions(cp, sign)) {
    // Dividing by the length puts each start 0.04 A from the point, for the diagonals too; the
    // floor of 0.001 keeps a null direction from dividing by zero.
    const Vec3 start = add(cp.P, scaled(u, 0.04 / std::max(lib::norme(u), 0.001)));
    const std::vector<Vec3> path = climb(field, type, 300, start);
    // One entry is kept per direction, including the -1 of a path that ends at no nucleus. An
    // empty path is judged by its start point.
    reached.push_back(nucleus_near(list, n, path.empty() ? start : path.back(), 0.1));
  }
  return reached;
}

// The reached images are stripped of -1 and duplicates and sorted by distance from P, so that the
// first match of each later search is also the nearest.
AtomsAround atoms_around(const std::vector<int>& reached, const Vec3& P,
                         const atom_contrib::contrib_list& list, const std::vector<int>& molecule,
                         const std::set<int>& own_molecules) {
  std::vector<int> atoms;
  for (int k : reached)
    if (k >= 0 && std::find(atoms.begin(), atoms.end(), k) == atoms.end()) atoms.push_back(k);
  AtomsAround out;
  if (atoms.empty()) return out;
  const auto distance = [&](int k) { return dist(P, list[static_cast<std::size_t>(k)].xyz); };
  // A stable sort keeps equally distant nuclei in the order of the climbing directions, which
  // makes the choice of names reproducible.
  std::stable_sort(atoms.begin(), atoms.end(), [&](int a, int b) { return distance(a) < distance(b); });
  const auto molecule_of = [&](int k) { return molecule[static_cast<std::size_t>(k)]; };
  const auto own =
      std::find_if(atoms.begin(), atoms.end(), [&](int k) { return own_molecules.count(molecule_of(k)); });
  out.a1 = own != atoms.end() ? *own : atoms[0];
  const auto other =
      std::find_if(atoms.begin(), atoms.end(), [&](int k) { return molecule_of(k) != molecule_of(out.a1); });
  if (other != atoms.end()) {
    out.one_molecule = false;
    out.a2 = *other;
  } else {
    // All nuclei are in one molecule here. When a single nucleus was reached, both names are that
    // nucleus.
    out.a2 = atoms.size() > 1 ? (atoms[0] == out.a1 ? atoms[1] : atoms[0]) : out.a1;
  }
  return out;
}

std::string image_code(const atom_contrib::atomcontrib& image) {
  return shell::text::trim_both(image.ortep.substr(0, std::min<std::size_t>(16, image.ortep.size())));
}

namespace {

constexpr std::string_view kOwnCode = "55501";

// True when the image lies on its atom of the parameters file (within atom_contrib::same_site).
bool on_own_atom(const atom_contrib::atomcontrib& image) {
  const int a = image.natom;
  if (a < 1 || a > static_cast<int>(params::mol.atom.size())) return false;
  const Vec3& x = params::mol.atom[static_cast<std::size_t>(a - 1)].xyz;
  // The shift is rot x + trans - x in fractional coordinates, turned into Angstrom for the test.
  // It is not folded by lattice vectors, so an image one whole cell away is not on its own atom.
  Vec3 shift{};
  for (std::size_t j = 0; j < 3; ++j) {
    shift[j] = image.trans[j] - x[j];
    for (std::size_t i = 0; i < 3; ++i) shift[j] += image.rot[j][i] * x[i];
  }
  return lib::norme(lib::mat_vec(params::mol.frac2orth, shift)) < atom_contrib::same_site;
}

}  // namespace

std::string naming_code(const atom_contrib::atomcontrib& image) {
  return on_own_atom(image) ? std::string(kOwnCode) : image_code(image);
}

std::string partner_code(const atom_contrib::atomcontrib& image1, const atom_contrib::atomcontrib& image2) {
  const std::string code2 = naming_code(image2);
  if (naming_code(image1) == kOwnCode) return code2;
  // Image 2 as it stands, or its atom itself when it lies there.
  symmetry::Mat3 rot2 = image2.rot;
  symmetry::Vec3 trans2 = image2.trans;
  // An image lying on its atom may still carry another operation of the site. The identity
  // replaces it, so that the relative code agrees with the name 55501.
  if (code2 == kOwnCode) {
    rot2 = symmetry::Mat3{symmetry::Vec3{1, 0, 0}, symmetry::Vec3{0, 1, 0}, symmetry::Vec3{0, 0, 1}};
    trans2 = symmetry::Vec3{0, 0, 0};
  }
  const std::string relative = symmetry::relative_code(image1.rot, image1.trans, rot2, trans2,
                                                       params::mol.rot_sym, params::mol.tran_sym);
  return relative.empty() ? code2 : relative;
}

}  // namespace topology
