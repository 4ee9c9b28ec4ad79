// The potential of a multipolar model far from its atoms, worked out from the parameters file alone:
// each atom is its charge, its dipole and its quadrupole at its nucleus, with the moments of its
// Slater radial functions and density-normalised harmonics (no radial table, no rotation of the
// program). Two models: the water of examples/water.par and a neutral centrosymmetric chain 20 A
// long, whose parameters file is written from the same numbers.
#pragma once

#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <vector>

namespace point_multipoles {

using Vec3 = std::array<double, 3>;

// What LibKelpo/kelpo.tab gives a species: atomic number, core electrons, neutral valence, the Slater
// powers of the dipole and quadrupole functions and their exponent (1/bohr).
struct Species {
  const char* name;
  int z;
  int core;
  int n1, n2;
  double zeta_bohr;
};
inline const Species oxygen{"O", 8, 2, 2, 2, 4.5};
inline const Species carbon{"C", 6, 2, 2, 2, 3.0};
inline const Species hydrogen{"H", 1, 0, 1, 2, 2.26};

struct Atom {
  std::string name;
  const Species* species = nullptr;
  Vec3 xyz{};                // Cartesian Angstrom
  std::string axis;          // "bXY" or "ZX"
  int axis1 = 0, axis2 = 0;  // 0-based axis atoms
  int kappa_set = 1;
  // Pval, P00, then (P11+, P11-, P10) and (P20, P21+, P21-, P22+, P22-), as the file lists them.
  std::array<double, 10> pop{};
};

struct Model {
  double cell = 10.0;                        // cubic cell edge, Angstrom
  std::vector<std::array<double, 2>> kappa;  // kappa', kappa'' of each set
  std::vector<Atom> atoms;
};

inline Vec3 unit(const Vec3& v) {
  const double n = std::hypot(v[0], v[1], v[2]);
  return {v[0] / n, v[1] / n, v[2] / n};
}
inline Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The local axes (x, y, z) of an atom. ZX: z towards the first axis atom, y along z x (the second's
// direction), x = y x z. bXY: x along the bisector of the two directions, y along their difference.
inline std::array<Vec3, 3> local_axes(const Model& m, const Atom& a) {
  const Vec3& p = m.atoms[static_cast<std::size_t>(a.axis1)].xyz;
  const Vec3& q = m.atoms[static_cast<std::size_t>(a.axis2)].xyz;
  const Vec3 u1 = unit({p[0] - a.xyz[0], p[1] - a.xyz[1], p[2] - a.xyz[2]});
  const Vec3 u2 = unit({q[0] - a.xyz[0], q[1] - a.xyz[1], q[2] - a.xyz[2]});
  if (a.axis == "bXY") {
    const Vec3 x = unit({u1[0] + u2[0], u1[1] + u2[1], u1[2] + u2[2]});
    const Vec3 y = unit({u2[0] - u1[0], u2[1] - u1[1], u2[2] - u1[2]});
    return {x, y, cross(x, y)};
  }
  const Vec3 y = unit(cross(u1, u2));
  return {cross(y, u1), y, u1};
}

// <r^l> of the density kappa^3 R(kappa r), R = zeta^(n+3)/(n+2)! r^n exp(-zeta r): (n+l+2)!/(n+2)!
// / (zeta kappa)^l.
inline double radial_moment(int n, double zeta, double kappa, int l) {
  double m = 1.0;
  for (int k = n + 3; k <= n + l + 2; ++k) m *= k;
  return m / std::pow(zeta * kappa, l);
}

// Which moments to sum: the charges, the dipoles, the quadrupoles.
struct Terms {
  bool charge = true, dipole = true, quadrupole = true;
};
inline constexpr Terms all_terms{};
inline constexpr Terms dipoles_only{false, true, false};
inline constexpr Terms quadrupoles_only{false, false, true};

// The potential at r (e/Angstrom) of the atoms' point multipoles. A density term P kappa^3 R(kappa r)
// d_lm of the file's populations has the far potential -4 pi/(2l+1) P <r^l> d_lm(u)/d^(l+1), with
// d_lm the harmonic normalised to integrate to 2 in absolute value (dipole 0.3181 x, y, z; quadrupole
// 0.206748 (3z^2 - 1), 0.75 xz, 0.75 yz, 0.375 (x^2 - y^2), 0.75 xy).
inline double potential(const Model& m, const Vec3& r, Terms terms = all_terms) {
  constexpr double bohr = 1.8897266635103194;  // 1/bohr in 1/Angstrom
  const double pi = std::numbers::pi;
  double v = 0.0;
  for (const Atom& a : m.atoms) {
    const Species& s = *a.species;
    const Vec3 d{r[0] - a.xyz[0], r[1] - a.xyz[1], r[2] - a.xyz[2]};
    const double dist = std::hypot(d[0], d[1], d[2]);
    const auto axes = local_axes(m, a);
    const Vec3 n = unit(d);
    const double x = dot(n, axes[0]), y = dot(n, axes[1]), z = dot(n, axes[2]);
    const double kappa = m.kappa[static_cast<std::size_t>(a.kappa_set - 1)][1];
    const auto& p = a.pop;
    if (terms.charge) v += (s.z - s.core - p[0] - p[1]) / dist;
    if (terms.dipole) {
      const double mu = radial_moment(s.n1, s.zeta_bohr * bohr, kappa, 1);
      v -= 4 * pi / 3 * mu * 0.3181 * (p[2] * x + p[3] * y + p[4] * z) / (dist * dist);
    }
    if (terms.quadrupole) {
      const double q = radial_moment(s.n2, s.zeta_bohr * bohr, kappa, 2);
      const double angular = 0.206748 * p[5] * (3 * z * z - 1) + 0.75 * p[6] * x * z + 0.75 * p[7] * y * z +
                             0.375 * p[8] * (x * x - y * y) + 0.75 * p[9] * x * y;
      v -= 4 * pi / 5 * q * angular / (dist * dist * dist);
    }
  }
  return v;
}

// The far field -grad V of the same multipoles, by central differences of 1e-3 A (their error is
// below 1e-7 of the field at 20 A and more).
inline Vec3 field(const Model& m, const Vec3& r) {
  Vec3 e{};
  const double h = 1e-3;
  for (int k = 0; k < 3; ++k) {
    Vec3 a = r, b = r;
    a[static_cast<std::size_t>(k)] += h;
    b[static_cast<std::size_t>(k)] -= h;
    e[static_cast<std::size_t>(k)] = -(potential(m, a) - potential(m, b)) / (2 * h);
  }
  return e;
}

// How far the program's radial tables may be from these point multipoles at r: the parabolas through
// their rows 0.1 A apart follow the 1/d of an electron outside its atom to 0.4e-3/d^4 in value and
// 0.02/d^4 in slope, for each core and valence electron (kappa' changes d little).
inline double table_error(const Model& m, const Vec3& r, bool slope) {
  double e = 0.0;
  for (const Atom& a : m.atoms) {
    const double d = std::hypot(r[0] - a.xyz[0], r[1] - a.xyz[1], r[2] - a.xyz[2]);
    e += (a.species->core + a.pop[0]) / (d * d * d * d);
  }
  return (slope ? 0.03 : 0.6e-3) * e;
}

inline double nearest_atom(const Model& m, const Vec3& r) {
  double d = 1e300;
  for (const Atom& a : m.atoms)
    d = std::min(d, std::hypot(r[0] - a.xyz[0], r[1] - a.xyz[1], r[2] - a.xyz[2]));
  return d;
}

// The fade of the evaluator's reach by the nearest atom of a molecule: 1 up to 34.5 A, a half cosine
// to 0 at 35 A.
inline double fade(double nearest) {
  if (nearest <= 34.5) return 1.0;
  if (nearest >= 35.0) return 0.0;
  return 0.5 * (1 + std::cos(2 * std::numbers::pi * (nearest - 34.5)));
}

// The water of examples/water.par (cell 10 A): O1 at the centre, H1 and H2 at +y.
inline Model water() {
  Model m;
  m.cell = 10.0;
  m.kappa = {{0.98, 0.95}, {1.16, 1.20}};
  m.atoms = {
      {"O1", &oxygen, {5.0, 5.0, 5.0}, "bXY", 1, 2, 1, {6.32, 0, 0, 0, 0.05, 0.02, -0.01, 0.03, 0, 0.04}},
      {"H1", &hydrogen, {5.75702, 5.58580, 5.0}, "ZX", 0, 2, 2, {0.84, 0, 0, 0, 0.12}},
      {"H2", &hydrogen, {4.24298, 5.58580, 5.0}, "ZX", 0, 1, 2, {0.84, 0, 0, 0, 0.12}}};
  return m;
}

// A neutral all-trans chain of 16 carbons, one hydrogen on each and one more at each end, 20 A long
// along x and centrosymmetric about the centre of its 30 A cell: no dipole, its far field is its
// quadrupole. Carbons carry -0.1 e (-0.2 at the ends) and hydrogens +0.1 e, with dipoles and
// quadrupoles in frames that the inversion maps onto each other. Positions are rounded to the six
// decimals of the file's fractional coordinates.
inline Model chain() {
  Model m;
  m.cell = 30.0;
  m.kappa = {{0.99, 0.95}, {1.10, 1.15}};
  const double c = 15.0;
  const auto rounded = [&](const Vec3& v) {
    Vec3 r{};
    for (int k = 0; k < 3; ++k)
      r[static_cast<std::size_t>(k)] =
          std::round(v[static_cast<std::size_t>(k)] / m.cell * 1e6) / 1e6 * m.cell;
    return r;
  };
  const int n = 16;
  for (int i = 0; i < n; ++i) {
    const double side = i % 2 == 0 ? -1.0 : 1.0;
    Atom carbon_atom{"C" + std::to_string(i + 1),
                     &carbon,
                     rounded({c + 1.212 * (i - 7.5), c + 0.35 * side, c}),
                     "ZX",
                     n + i,
                     i < n / 2 ? i + 1 : i - 1,
                     1};
    carbon_atom.pop = {i == 0 || i == n - 1 ? 4.2 : 4.1, 0, 0, 0, 0.05, 0.1, 0, 0, 0.05, 0};
    m.atoms.push_back(carbon_atom);
  }
  for (int i = 0; i < n; ++i) {
    const double side = i % 2 == 0 ? -1.0 : 1.0;
    const Vec3 at = m.atoms[static_cast<std::size_t>(i)].xyz;
    Atom h{"H" + std::to_string(i + 1), &hydrogen, rounded({at[0], at[1] + 1.08 * side, at[2]}), "ZX", i,
           i < n / 2 ? i + 1 : i - 1,   2};
    h.pop = {0.9, 0, 0, 0, 0.12};
    m.atoms.push_back(h);
  }
  for (int end : {0, n - 1}) {
    const Vec3 at = m.atoms[static_cast<std::size_t>(end)].xyz;
    Atom h{"H" + std::to_string(end == 0 ? n + 1 : n + 2),
           &hydrogen,
           rounded({at[0] + (end == 0 ? -1.08 : 1.08), at[1], at[2]}),
           "ZX",
           end,
           end == 0 ? 1 : n - 2,
           2};
    h.pop = {0.9, 0, 0, 0, 0.12};
    m.atoms.push_back(h);
  }
  return m;
}

// The parameters file of a model.
inline std::string parameters_file(const Model& m) {
  char line[200];
  std::string par =
      "! neutral model for the far potential\nSC     1  1.000000\nFM   0.0\nUO   0.0\n"
      "SO   0.0 0.0\nEX   0.0\n";
  std::snprintf(line, sizeof line, "CELL %.1f %.1f %.1f 90.0 90.0 90.0 0.71073\n", m.cell, m.cell, m.cell);
  par += line;
  par += "SYMM 1 P\n X,Y,Z\nKAPPA " + std::to_string(m.kappa.size()) + "\n";
  for (const auto& k : m.kappa) {
    std::snprintf(line, sizeof line, "  %.2f  %.2f\n", k[0], k[1]);
    par += line;
  }
  par += "ATOMS " + std::to_string(m.atoms.size()) + "\n";
  for (std::size_t i = 0; i < m.atoms.size(); ++i) {
    const Atom& a = m.atoms[i];
    std::snprintf(line, sizeof line, "ATOM %2zu  %-5s MOL  1  %.6f  %.6f  %.6f  1.0  1  %s\n", i + 1,
                  a.name.c_str(), a.xyz[0] / m.cell, a.xyz[1] / m.cell, a.xyz[2] / m.cell, a.species->name);
    par += line;
    const bool quadrupoles = a.species != &hydrogen;
    std::snprintf(line, sizeof line, "  %s %s %s %s K%d\nUISO 0.020\n", a.axis.c_str(),
                  m.atoms[static_cast<std::size_t>(a.axis1)].name.c_str(),
                  m.atoms[static_cast<std::size_t>(a.axis2)].name.c_str(), quadrupoles ? "QUA" : "DIP",
                  a.kappa_set);
    par += line;
    for (int k = 0; k < (quadrupoles ? 10 : 5); ++k) {
      std::snprintf(line, sizeof line, " %5.2f", a.pop[static_cast<std::size_t>(k)]);
      par += line;
    }
    par += "\n";
  }
  return par;
}

}  // namespace point_multipoles
