// Small hand-made models for the density tests: species with normalised Slater densities, atoms with
// local frames built from axis atoms, and helpers for cells and rotations.
#pragma once

#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "density/density_model.hpp"
#include "model/molecule_module.hpp"  // for molecule, frac_to_orth
#include "symmetry/atom_contrib.hpp"  // for contrib_list

namespace density_fixtures {

using density::Mat3;
using density::Vec3;

inline double factorial(int n) { return n <= 1 ? 1.0 : n * factorial(n - 1); }

// Coefficient c of c r^n exp(-zeta r) whose integral over space is one.
inline double density_norm(int n, double zeta) {
  return std::pow(zeta, n + 3) / (4.0 * std::numbers::pi * factorial(n + 2));
}

// A first-row-like species: 2 core electrons (1s), nval valence electrons split over s and p terms,
// Slater multipole functions with the radial normalisation zeta^(n+3)/(n+2)!.
inline density::RadialSpecies heavy_species(const std::string& name, double nval, double core_zeta = 10.0,
                                            double val_zeta = 4.0) {
  density::RadialSpecies sp;
  sp.name = name;
  sp.nval = nval;
  sp.pop_val = nval;
  sp.orbital[0].push_back({0, core_zeta, 2.0 * density_norm(0, core_zeta), 0.0});
  sp.orbital[0].push_back({2, val_zeta, 0.0, 0.4 * density_norm(2, val_zeta)});
  sp.orbital[1].push_back({2, 1.2 * val_zeta, 0.0, 0.6 * density_norm(2, 1.2 * val_zeta)});
  const int powers[7] = {2, 2, 2, 3, 4, 5, 6};
  for (int l = 0; l < 7; ++l) {
    sp.slater_n[l] = powers[l];
    sp.slater_zeta[l] = 3.5 + 0.2 * l;
    sp.slater_c[l] = std::pow(sp.slater_zeta[l], powers[l] + 3) / factorial(powers[l] + 2);
  }
  return sp;
}

inline density::RadialSpecies hydrogen_species() {
  density::RadialSpecies sp;
  sp.name = "H   ";
  sp.nval = 1.0;
  sp.pop_val = 1.0;
  sp.orbital[0].push_back({0, 3.78, 0.0, density_norm(0, 3.78)});
  for (int l = 0; l < 7; ++l) {
    sp.slater_n[l] = l == 0 ? 0 : l;
    sp.slater_zeta[l] = 4.0;
    sp.slater_c[l] = std::pow(4.0, sp.slater_n[l] + 3) / factorial(sp.slater_n[l] + 2);
  }
  return sp;
}

inline Mat3 identity() { return {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; }

inline Vec3 mat_vec(const Mat3& m, const Vec3& v) {
  Vec3 r{};
  for (int i = 0; i < 3; ++i) r[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
  return r;
}

inline Mat3 mat_mul(const Mat3& a, const Mat3& b) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return r;
}

inline Mat3 transpose(const Mat3& a) {
  Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) r[i][j] = a[j][i];
  return r;
}

inline Mat3 inverse(const Mat3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat3 r{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  }
  return r;
}

// Gauss-Legendre nodes x (in cos theta) and weights w of an n-point rule on [-1, 1], by Newton
// iterations from the cosine estimates of the roots.
inline void gauss_legendre(int n, std::vector<double>& x, std::vector<double>& w) {
  x.assign(n, 0.0);
  w.assign(n, 0.0);
  for (int i = 0; i < n; ++i) {
    double z = std::cos(std::numbers::pi * (i + 0.75) / (n + 0.5)), pp = 0;
    for (int it = 0; it < 100; ++it) {
      double p1 = 1, p2 = 0;
      for (int j = 1; j <= n; ++j) {
        const double p3 = p2;
        p2 = p1;
        p1 = ((2 * j - 1) * z * p2 - (j - 1) * p3) / j;
      }
      pp = n * (z * p1 - p2) / (z * z - 1);
      z -= p1 / pp;
    }
    x[i] = z;
    w[i] = 2 / ((1 - z * z) * pp * pp);
  }
}

inline Mat3 random_rotation(std::mt19937& gen) {
  std::normal_distribution<double> g;
  double q[4], n = 0;
  for (double& c : q) c = g(gen), n += c * c;
  n = std::sqrt(n);
  for (double& c : q) c /= n;
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
           {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
           {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

// Fractional-to-Cartesian matrix: a along x, b in the xy plane, z along c*.
inline Mat3 frac2orth(double a, double b, double c, double alpha, double beta, double gamma) {
  const double d = std::numbers::pi / 180.0;
  const double ca = std::cos(alpha * d), cb = std::cos(beta * d), cg = std::cos(gamma * d),
               sg = std::sin(gamma * d);
  const double v = a * b * c * std::sqrt(1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg);
  return {{{a, b * cg, c * cb}, {0, b * sg, c * (ca - cb * cg) / sg}, {0, 0, v / (a * b * sg)}}};
}

// A molecule given in Cartesian coordinates: its atoms, the axis atoms of each local frame
// (first and second named axis) and its axis codes.
struct CartesianAtom {
  std::string name;
  int species = 1;
  int level = 1;
  int kappa_set = 1;
  Vec3 xyz{};
  int axis_atom1 = 0, axis_atom2 = 0;  // 1-based atoms the two named axes point to
  std::string axis_code = "+ZX";
  double occupancy = 1.0, multiplicity = 1.0;
  std::array<double, 50> pop{};
};

inline Vec3 unit(const Vec3& v) {
  const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  return {v[0] / n, v[1] / n, v[2] / n};
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Right-handed local frame (rows x, y, z, Cartesian) from the two named axes of the code.
inline Mat3 local_frame(const std::vector<CartesianAtom>& atoms, int i) {
  const CartesianAtom& a = atoms[i];
  const auto axis_index = [](char ch) { return ch == 'X' ? 0 : ch == 'Y' ? 1 : 2; };
  const int first = axis_index(a.axis_code[1]), second = axis_index(a.axis_code[2]);
  const Vec3 p = atoms[a.axis_atom1 - 1].xyz, q = atoms[a.axis_atom2 - 1].xyz;
  const Vec3 u = unit({p[0] - a.xyz[0], p[1] - a.xyz[1], p[2] - a.xyz[2]});
  Vec3 w = {q[0] - a.xyz[0], q[1] - a.xyz[1], q[2] - a.xyz[2]};
  const double dot = w[0] * u[0] + w[1] * u[1] + w[2] * u[2];
  w = unit({w[0] - dot * u[0], w[1] - dot * u[1], w[2] - dot * u[2]});
  Mat3 f{};
  f[first] = u;
  f[second] = w;
  const int third = 3 - first - second;
  // x = y cross z, y = z cross x, z = x cross y
  f[third] = cross(f[(third + 1) % 3], f[(third + 2) % 3]);
  return f;
}

// The density model of a Cartesian molecule placed in a cell.
inline density::DensityModel place_in_cell(const std::vector<CartesianAtom>& atoms, const Mat3& cell,
                                           std::vector<density::RadialSpecies> species,
                                           std::vector<std::array<double, 8>> kappa) {
  density::DensityModel m;
  m.frac2orth = cell;
  const Mat3 inv = inverse(cell);
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    const CartesianAtom& a = atoms[i];
    density::ModelAtom ma;
    ma.name = (a.name + "     ").substr(0, 5);
    ma.resname = "MOL";
    ma.resnumber = 1;
    ma.axis_code = a.axis_code;
    ma.species = a.species;
    ma.kappa_set = a.kappa_set;
    ma.level = a.level;
    ma.frac = mat_vec(inv, a.xyz);
    ma.occupancy = a.occupancy;
    ma.multiplicity = a.multiplicity;
    ma.pop = a.pop;
    const Mat3 f = local_frame(atoms, static_cast<int>(i));
    for (int r = 0; r < 3; ++r) {
      const Vec3 fr = mat_vec(inv, f[r]);
      for (int k = 0; k < 3; ++k) ma.local_axes[3 * r + k] = fr[k];
    }
    m.atoms.push_back(ma);
  }
  m.species = std::move(species);
  m.kappa = std::move(kappa);
  return m;
}

// The contributing-atom list of a loaded model: every atom once, identity operation, at its
// Cartesian position.
inline atom_contrib::contrib_list model_atoms(const molecule_module::molecule& mol) {
  atom_contrib::contrib_list list(mol.natom);
  for (int i = 0; i < mol.natom; ++i) {
    list[i].xyz = molecule_module::frac_to_orth(mol, mol.atom[i].xyz);
    list[i].natom = i + 1;
    list[i].nsym = 1;
    list[i].nchem = mol.atom[i].nchem;
  }
  return list;
}

// One image per atom, identity operation, at the atom's Cartesian position.
inline std::vector<density::Contributor> images_of(const density::DensityModel& m) {
  std::vector<density::Contributor> list;
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    list.push_back({mat_vec(m.frac2orth, m.atoms[i].frac), static_cast<int>(i) + 1, 1, m.atoms[i].species});
  }
  return list;
}

// Random populations up to the atom's level.
inline void random_populations(CartesianAtom& a, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(-0.3, 0.3);
  a.pop.fill(0.0);
  a.pop[0] = 3.8 + u(gen);
  a.pop[1] = u(gen);
  const int counts[6] = {3, 5, 7, 9, 11, 13};
  int offset = 2;
  for (int l = 1; l <= 6; ++l) {
    for (int k = 0; k < counts[l - 1]; ++k) a.pop[offset + k] = l < a.level ? u(gen) : 0.0;
    offset += counts[l - 1];
  }
}

// A small molecule: three heavy atoms up to l = 6, 5 and 4 and a hydrogen, with local frames.
inline std::vector<CartesianAtom> small_molecule(std::mt19937& gen) {
  std::vector<CartesianAtom> atoms(4);
  atoms[0] = {"C1", 1, 7, 1, {0.1, 0.2, 0.3}, 2, 3, "+ZX"};
  atoms[1] = {"O1", 2, 6, 2, {1.35, 0.1, 0.45}, 1, 3, "+XY"};
  atoms[2] = {"N1", 1, 5, 1, {-0.6, 1.25, 0.1}, 1, 4, "+YZ"};
  atoms[3] = {"H1", 3, 2, 3, {-0.4, -0.75, 0.5}, 1, 2, "+ZX"};
  for (auto& a : atoms) random_populations(a, gen);
  atoms[3].pop[0] = 0.9;
  atoms[1].occupancy = 0.8;
  atoms[2].multiplicity = 2.0;
  return atoms;
}

inline std::vector<density::RadialSpecies> small_species() {
  return {heavy_species("C   ", 4.0), heavy_species("O   ", 6.0, 13.0, 4.5), hydrogen_species()};
}

inline std::vector<std::array<double, 8>> small_kappas() {
  return {{0.98, 1.0, 1.05, 0.95, 1.1, 0.9, 1.0, 1.02},
          {1.02, 0.9, 0.92, 0.94, 0.96, 0.98, 1.0, 1.1},
          {1.1, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2, 1.2}};
}

}  // namespace density_fixtures
