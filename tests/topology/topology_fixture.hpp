// Synthetic molecules for the critical-point tests: atoms with single-exponential spherical
// densities, installed as the global model with one contributing image each, and the analytic field
// of their sum.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "model/params.hpp"           // for the molecule
#include "shell/calcul_option.hpp"    // for the map kind
#include "shell/planmodule.hpp"       // for the map frame
#include "symmetry/atom_contrib.hpp"  // for the contributing list
#include "symmetry/symmmodule.hpp"    // for the kept operation
#include "topology/cp_field.hpp"      // for Field

namespace topology_test {

using lib::Mat3;
using lib::Vec3;

struct Atom {
  std::string name;
  std::string chem;  // species: its first letters name the element
  Vec3 pos{};
  double electrons = 1.0;
  double zeta = 3.0;  // 1/Angstrom
};

inline Mat3 identity() { return Mat3{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}; }

inline std::string padded(std::string text, std::size_t n) {
  text.resize(n, ' ');
  return text;
}

// Installs the atoms as the model (identity frames, one kept operation 55501) and returns their
// contributing list.
inline atom_contrib::contrib_list install(const std::vector<Atom>& atoms) {
  auto& mol = params::mol;
  mol = molecule_module::molecule{};
  mol.natom = static_cast<int>(atoms.size());
  mol.atom.resize(atoms.size());
  mol.frac2orth = identity();
  mol.orth2frac = identity();
  atom_contrib::contrib_list list(atoms.size());
  for (std::size_t k = 0; k < atoms.size(); ++k) {
    auto& a = mol.atom[k];
    a.name = padded(atoms[k].name, 5);
    a.chem = padded(atoms[k].chem, 4);
    a.resname = "MOL";
    a.nres = 1;
    a.xyz = atoms[k].pos;
    auto& image = list[k];
    image.xyz = atoms[k].pos;
    image.natom = static_cast<int>(k) + 1;
    image.nsym = 1;
    image.itrans = 63;
    image.ortep = padded("55501", 24);
  }
  mol.atomread = mol.atom;
  auto& pm = planmodule::state;
  pm.VX = identity();
  pm.VECPL = identity();
  pm.ORIG = {0, 0, 0};
  auto& kept = symmmodule::state;
  kept.nkeep = 1;
  kept.ortep_keep = {padded("55501", 16)};
  kept.rot_keep = {identity()};
  kept.trans_keep = {Vec3{}};
  kept.itrans_keep = {63};
  kept.itrans_ABCI_keep = {"  "};
  calcul_option::state.map_kind = "GR";
  return list;
}

// f(r) = N zeta^3 / (8 pi) exp(-zeta r): a normalised single-exponential atom of N electrons.
inline double slater(double electrons, double zeta, double r) {
  return electrons * zeta * zeta * zeta / (8.0 * M_PI) * std::exp(-zeta * r);
}

inline topology::Field promolecule(const std::vector<Atom>& atoms) {
  topology::Field field;
  field.f = [atoms](const Vec3& r) {
    double sum = 0.0;
    for (const auto& a : atoms) {
      const double d =
          std::sqrt((r[0] - a.pos[0]) * (r[0] - a.pos[0]) + (r[1] - a.pos[1]) * (r[1] - a.pos[1]) +
                    (r[2] - a.pos[2]) * (r[2] - a.pos[2]));
      sum += slater(a.electrons, a.zeta, d);
    }
    return sum;
  };
  field.code = "DEN";
  field.density = field.f;
  return field;
}

// Planar benzene in the xy plane about the origin: C-C 1.39 A, C-H 1.09 A, C1 and H1 on the x axis.
inline constexpr double kCarbonZeta = 3.2, kHydrogenZeta = 3.78;
inline std::vector<Atom> benzene() {
  std::vector<Atom> atoms;
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3.0;
    atoms.push_back(
        {"C" + std::to_string(k + 1), "C", {1.39 * std::cos(a), 1.39 * std::sin(a), 0.0}, 6.0, kCarbonZeta});
  }
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3.0;
    atoms.push_back({"H" + std::to_string(k + 1),
                     "H",
                     {2.48 * std::cos(a), 2.48 * std::sin(a), 0.0},
                     1.0,
                     kHydrogenZeta});
  }
  return atoms;
}

}  // namespace topology_test
