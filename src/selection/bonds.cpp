// The bond search by boxes and the bond table of the global molecule.
#include "selection/bonds.hpp"

#include <algorithm>
#include <cmath>

#include "atomtypes/element_data.hpp"  // for zatomic, covalent_radius
#include "lib/fortran_format.hpp"      // for fmt_i
#include "model/cellmodule.hpp"        // for get_direct_tensor, get_recip_tensor
#include "model/params.hpp"            // for the molecule and its bond table
#include "shell/writers.hpp"           // for check

namespace selection {

using filemodule::Stream;

namespace {

using filemodule::check;

// Both limits are squared distances, compared with s before any square root is taken: they keep
// pairs between about 0.63 and 2.65 apart. The upper one also sets the box width, so raising it
// widens the boxes with it.
constexpr float s_min = 0.4f, s_max = 7.0f;

}  // namespace

// Sorts the atoms into boxes, tests pairs from adjacent boxes only, then fills one row per atom
// from the sorted pairs. species must hold an entry for each position, in the same order, and g
// must be invertible. Coordinates are compared as given: no symmetry image or lattice translation
// is tried, so two atoms bonded only through a cell face are not paired.
BondTable bonds_cluster(std::span<const lib::Vec3> fractional, std::span<const std::string> species,
                        const lib::Mat3& g) {
  check("starting subroutine bond_cluster  ");
  check("cluster analysis of bonds connectivity ");
  const std::size_t n = fractional.size();
  BondTable t;
  t.bond.assign(n, {});
  for (auto* v : {&t.nbonds, &t.nbonds_H, &t.nbonds_C, &t.nbonds_N, &t.nbonds_O}) v->assign(n, 0);
  // The limits below start from the first atom, so an empty list has to leave here, with empty
  // tables.
  if (n == 0) return t;

  float gf[3][3];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) gf[a][b] = static_cast<float>(g[a][b]);
  std::vector<std::array<float, 3>> x(n);
  std::array<float, 3> lo{}, hi{};
  for (int a = 0; a < 3; ++a) {
    lo[a] = hi[a] = static_cast<float>(fractional[0][a]);
    for (std::size_t i = 0; i < n; ++i) {
      x[i][a] = static_cast<float>(fractional[i][a]);
      lo[a] = std::min(lo[a], x[i][a]);
      hi[a] = std::max(hi[a], x[i][a]);
    }
  }
  // A pair at distance d differs by at most d * a*_k along fractional axis k (a*_k the reciprocal
  // length): boxes that wide along every axis hold every candidate pair in adjacent boxes.
  lib::Mat3 ginv{};
  {
    const double det = g[0][0] * (g[1][1] * g[2][2] - g[1][2] * g[2][1]) -
                       g[0][1] * (g[1][0] * g[2][2] - g[1][2] * g[2][0]) +
                       g[0][2] * (g[1][0] * g[2][1] - g[1][1] * g[2][0]);
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) {
        const int a1 = (b + 1) % 3, a2 = (b + 2) % 3, b1 = (a + 1) % 3, b2 = (a + 2) % 3;
        // The cyclic indices carry the cofactor signs, so no alternating sign appears: for a=0,
        // b=1 this gives (g[2][1]*g[0][2] - g[2][2]*g[0][1]) / det.
        ginv[a][b] = (g[a1][b1] * g[a2][b2] - g[a1][b2] * g[a2][b1]) / det;
      }
  }
  // The extra 0.1% keeps pairs right at the upper limit within adjacent boxes in spite of
  // single-precision rounding.
  const double reach = std::sqrt(static_cast<double>(s_max)) * 1.001;
  std::array<int, 3> nb{};
  std::array<double, 3> w{};
  for (int a = 0; a < 3; ++a) {
    const double extent = static_cast<double>(hi[a]) - static_cast<double>(lo[a]);
    const double wanted = reach * std::sqrt(ginv[a][a]);
    // Rounding the count down makes each box at least as wide as wanted. With a reciprocal length
    // of 0.1, wanted is about 0.265, and an extent of 0.9 gives 3 boxes of 0.3. A flat or small
    // extent gives one box.
    nb[a] = std::max(1, static_cast<int>(extent / wanted));
    // The small addition keeps the width above zero when all atoms share a coordinate, and puts
    // the atom at the upper limit inside the last box: 0.9 / 0.300001 truncates to 2, not 3.
    w[a] = extent / nb[a] + 1.0e-6;
    if (!(w[a] > 0.0)) w[a] = 1.0;
  }
  check("molecules is cut in pieces. #NX NY NZ=" + fortran::fmt_i(nb[0], 6) + fortran::fmt_i(nb[1], 6) +
        fortran::fmt_i(nb[2], 6));
  auto box_number = [&](int bx, int by, int bz) {
    return static_cast<std::size_t>(bx + nb[0] * (by + nb[1] * bz));
  };
  std::vector<std::array<int, 3>> box_of(n);
  std::vector<std::vector<int>> boxes(static_cast<std::size_t>(nb[0]) * nb[1] * nb[2]);
  for (std::size_t i = 0; i < n; ++i) {
    for (int a = 0; a < 3; ++a)
      box_of[i][a] =
          std::clamp(static_cast<int>((static_cast<double>(x[i][a]) - lo[a]) / w[a]), 0, nb[a] - 1);
    boxes[box_number(box_of[i][0], box_of[i][1], box_of[i][2])].push_back(static_cast<int>(i));
  }
  std::vector<int> z(n);
  for (std::size_t i = 0; i < n; ++i) z[i] = species::zatomic(species[i]);
  // Atomic number 0 takes part in no bond; an unknown element has no radius to judge by.
  auto bonding = [&](int zz) { return zz >= 1 && zz <= species::max_atomic_number; };

  std::vector<std::pair<int, int>> pairs;
  for (std::size_t i = 0; i < n; ++i) {
    if (!bonding(z[i])) continue;
    const auto& b = box_of[i];
    for (int jx = std::max(b[0] - 1, 0); jx <= std::min(b[0] + 1, nb[0] - 1); ++jx)
      for (int jy = std::max(b[1] - 1, 0); jy <= std::min(b[1] + 1, nb[1] - 1); ++jy)
        for (int jz = std::max(b[2] - 1, 0); jz <= std::min(b[2] + 1, nb[2] - 1); ++jz)
          for (int j : boxes[box_number(jx, jy, jz)]) {
            // Each pair is taken once, from its lower index; this also skips the atom itself.
            if (j <= static_cast<int>(i)) continue;
            ++state.pairs_examined;
            float d[3];
            for (int a = 0; a < 3; ++a) d[a] = x[i][a] - x[static_cast<std::size_t>(j)][a];
            float s = 0.0f;
            // Squared length of the fractional difference through the metric tensor; the full
            // double sum counts the off-diagonal terms twice, as oblique axes need.
            for (int a = 0; a < 3; ++a)
              for (int c = 0; c < 3; ++c) s += d[a] * gf[a][c] * d[c];
            if (s < s_min || s > s_max) continue;
            const int zj = z[static_cast<std::size_t>(j)];
            if (!bonding(zj)) continue;
            const float dist = std::sqrt(s);
            const double e =
                static_cast<double>(dist) - (species::covalent_radius(z[i]) + species::covalent_radius(zj));
            // The distance may fall short of the sum of the radii by 0.5 or exceed it by 0.3: for
            // radii adding up to 1.5, distances from 1.0 to 1.8 make a bond.
            if (e < -0.5 || e > 0.3) continue;
            pairs.emplace_back(static_cast<int>(i), j);
          }
  }
  // Each row takes its partners in increasing atom number (at most 8), so that the slots do not
  // depend on how the atoms fell into boxes.
  std::vector<std::pair<int, int>> entries;
  entries.reserve(2 * pairs.size());
  // Each bond is entered from both ends, so that sorting groups the partners of every atom
  // together.
  for (const auto& [i, j] : pairs) {
    entries.emplace_back(i, j);
    entries.emplace_back(j, i);
  }
  std::sort(entries.begin(), entries.end());
  for (const auto& [i, j] : entries) {
    const auto a = static_cast<std::size_t>(i);
    // Partners beyond the eighth are dropped from this row and from its element counts, while
    // their own rows may still list this atom: a bond can therefore appear on one side only.
    if (t.nbonds[a] >= 8) continue;
    // Partners are stored as atom numbers from 1, so readers subtract 1 to index the atoms.
    t.bond[a][static_cast<std::size_t>(t.nbonds[a])] = j + 1;
    ++t.nbonds[a];
    // Counts by the partner's element, not the atom's own; other elements show only in nbonds.
    switch (z[static_cast<std::size_t>(j)]) {
      case 1:
        ++t.nbonds_H[a];
        break;
      case 6:
        ++t.nbonds_C[a];
        break;
      case 7:
        ++t.nbonds_N[a];
        break;
      case 8:
        ++t.nbonds_O[a];
        break;
      default:
        break;
    }
  }
  check("done subroutine bond_cluster " + fortran::fmt_i(state.pairs_examined, 12) +
        fortran::fmt_i(static_cast<long long>(n), 8));
  return t;
}

// Copies positions and element symbols out of the global molecule, runs the box search with the
// tensor of its cell, and moves the resulting tables back into it before listing them.
void bonds_create() {
  auto& mol = params::mol;
  check("starting subroutine bonds_create ");
  check("analysis of bonds connectivity ");
  mol.bonds_done = 1;
  const int natom = mol.natom;
  // Below two atoms no search is run and the tables stay as they were.
  if (natom >= 2) {
    std::vector<lib::Vec3> xyz;
    std::vector<std::string> chem;
    for (int i = 0; i < natom; ++i) {
      xyz.push_back(mol.atom[static_cast<std::size_t>(i)].xyz);
      chem.push_back(mol.atom[static_cast<std::size_t>(i)].chem);
    }
    BondTable t = bonds_cluster(xyz, chem, cellmodule::get_direct_tensor(mol.cell, mol.angles));
    mol.bond = std::move(t.bond);
    mol.nbonds = std::move(t.nbonds);
    mol.nbonds_H = std::move(t.nbonds_H);
    mol.nbonds_C = std::move(t.nbonds_C);
    mol.nbonds_N = std::move(t.nbonds_N);
    mol.nbonds_O = std::move(t.nbonds_O);
  }
  check("");
  // The second bound covers a skipped search, after which nbonds may hold fewer rows than there
  // are atoms.
  for (int i = 0; i < natom && static_cast<std::size_t>(i) < mol.nbonds.size(); ++i) {
    const auto& a = mol.atom[static_cast<std::size_t>(i)];
    std::string line =
        " " + lib::fit(a.name, 5) + " " + lib::fit(a.resname, 3) + fortran::fmt_i(a.nres, 5) + " -> ";
    for (int s = 0; s < mol.nbonds[static_cast<std::size_t>(i)]; ++s)
      line += "   " +
              lib::fit(mol.atom[static_cast<std::size_t>(
                                    mol.bond[static_cast<std::size_t>(i)][static_cast<std::size_t>(s)] - 1)]
                           .name,
                       5);
    check(line);
  }
  auto counts = [](const char* label, const std::vector<int>& v) {
    std::string line = std::string(" ") + label;
    for (int c : v) line += " " + std::to_string(c);
    check(line);
  };
  counts("nbonds  ", mol.nbonds);
  counts("nbonds_H", mol.nbonds_H);
  counts("nbonds_O", mol.nbonds_O);
  counts("nbonds_N", mol.nbonds_N);
  check("");
  check("done subroutine bonds_create  Nbonds ");
}

}  // namespace selection
