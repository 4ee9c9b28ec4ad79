// Cartesian moments of atom images and their Buckingham interaction energy.
#include "energies/multipole_road.hpp"

#include <algorithm>
#include <cmath>

#include "density/density_module.hpp"  // for kind_rule
#include "density/rotation.hpp"        // for multipol_mat_rot, rotate_level

namespace energies {

// Builds the charge-to-hexadecapole moments of atom images and sums their interaction energy.
// Moments arise in two ways: add_point gathers point charges into raw moments that traceless
// converts, while fragment_moments works from atom populations, through content_charge,
// content_orders, population_moments and expand. Both end in the same Moments type, which
// buckingham_energy takes in pairs. The population way needs tables filled for the same
// contributor list, in the same order, and a nonzero multiplicity on each atom.
void add_point(RawMoments& raw, double c, const Vec3& x) {
  raw.m0 += c;
  for (int a = 0; a < 3; ++a) {
    // Each nested loop extends the product of the loop above it. A charge 2 at (1, 0, 3) adds 6 to
    // m2[0][2], 18 to m3[0][2][2] and 162 to m4[2][2][2][2]. All index orders are filled, so
    // traceless can read any of them.
    const double ca = c * x[a];
    raw.m1[a] += ca;
    for (int b = 0; b < 3; ++b) {
      const double cab = ca * x[b];
      raw.m2[a][b] += cab;
      for (int e = 0; e < 3; ++e) {
        const double cabe = cab * x[e];
        raw.m3[a][b][e] += cabe;
        for (int f = 0; f < 3; ++f) raw.m4[a][b][e][f] += cabe * x[f];
      }
    }
  }
}

// Contracts the raw moments to get the r^2 and r^4 integrals, then subtracts them so that each
// tensor sums to zero over any index pair. A unit charge at (0, 0, 1) gives Q_zz = 0.5 (3 - 1) = 1
// and Q_xx = Q_yy = -0.5.
Moments traceless(const RawMoments& raw) {
  const auto delta = [](int i, int j) { return i == j ? 1.0 : 0.0; };
  Moments m;
  m.q = raw.m0;
  m.mu = raw.m1;
  const double r2 = raw.m2[0][0] + raw.m2[1][1] + raw.m2[2][2];
  Vec3 r2x{};  // int c r^2 x_a
  for (int a = 0; a < 3; ++a) r2x[a] = raw.m3[a][0][0] + raw.m3[a][1][1] + raw.m3[a][2][2];
  Tensor2 r2xx{};  // int c r^2 x_a x_b
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) r2xx[a][b] = raw.m4[a][b][0][0] + raw.m4[a][b][1][1] + raw.m4[a][b][2][2];
  // Summing r^2 x_a x_a over a gives r^4, so no further raw moment is needed.
  const double r4 = r2xx[0][0] + r2xx[1][1] + r2xx[2][2];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      m.Q[a][b] = 0.5 * (3.0 * raw.m2[a][b] - r2 * delta(a, b));
      for (int c = 0; c < 3; ++c) {
        m.O[a][b][c] = 0.5 * (5.0 * raw.m3[a][b][c] -
                              (r2x[a] * delta(b, c) + r2x[b] * delta(a, c) + r2x[c] * delta(a, b)));
        for (int e = 0; e < 3; ++e) {
          const double pairs = r2xx[a][b] * delta(c, e) + r2xx[a][c] * delta(b, e) +
                               r2xx[a][e] * delta(b, c) + r2xx[b][c] * delta(a, e) +
                               r2xx[b][e] * delta(a, c) + r2xx[c][e] * delta(a, b);
          const double deltas =
              delta(a, b) * delta(c, e) + delta(a, c) * delta(b, e) + delta(a, e) * delta(b, c);
          // For the unit charge at (0, 0, 1), zzzz has pairs = 6, r4 = 1 and deltas = 3, giving
          // (35 - 30 + 3) / 8 = 1.
          m.H[a][b][c][e] = 0.125 * (35.0 * raw.m4[a][b][c][e] - 5.0 * pairs + r4 * deltas);
        }
      }
    }
  return m;
}

// Contracts the moment tensors with the derivatives of 1/R, one sum per total order, and divides
// by the powers of D at the end. R must not be zero, since every term is divided by a power of D.
double buckingham_energy(const Moments& A, const Moments& B, const Vec3& R) {
  const auto delta = [](int i, int j) { return i == j ? 1.0 : 0.0; };
  const double D2 = R[0] * R[0] + R[1] * R[1] + R[2] * R[2];
  const double D = std::sqrt(D2);
  const double D4 = D2 * D2;
  const double muA_R = A.mu[0] * R[0] + A.mu[1] * R[1] + A.mu[2] * R[2];
  const double muB_R = B.mu[0] * R[0] + B.mu[1] * R[1] + B.mu[2] * R[2];
  double s2 = 0.0, s3 = 0.0, s4 = 0.0;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      const double t2 = 3.0 * R[a] * R[b] - D2 * delta(a, b);
      // Two unit dipoles along z with R = (0, 0, 2) have t2 = 3 * 4 - 4 = 8 for zz, so s2 = -8 and
      // the energy is -8 / 32 = -0.25, the attraction of dipoles in line.
      s2 += ((B.q * A.Q[a][b] + A.q * B.Q[a][b]) / 3.0 - A.mu[a] * B.mu[b]) * t2;
      for (int c = 0; c < 3; ++c) {
        const double t3 =
            5.0 * R[a] * R[b] * R[c] - D2 * (R[a] * delta(b, c) + R[b] * delta(a, c) + R[c] * delta(a, b));
        s3 += ((B.mu[a] * A.Q[b][c] - A.mu[a] * B.Q[b][c]) / 3.0 +
               (A.q * B.O[a][b][c] - B.q * A.O[a][b][c]) / 15.0) *
              t3;
        for (int e = 0; e < 3; ++e) {
          const double t4 =
              35.0 * R[a] * R[b] * R[c] * R[e] -
              5.0 * D2 *
                  (R[a] * R[b] * delta(c, e) + R[a] * R[c] * delta(b, e) + R[a] * R[e] * delta(b, c) +
                   R[b] * R[c] * delta(a, e) + R[b] * R[e] * delta(a, c) + R[c] * R[e] * delta(a, b)) +
              D4 * (delta(a, b) * delta(c, e) + delta(a, c) * delta(b, e) + delta(a, e) * delta(b, c));
          // The moment orders in each product add up to 4: quadrupole with quadrupole, charge with
          // hexadecapole, dipole with octupole. Products of higher total order are left out.
          s4 += (A.Q[a][b] * B.Q[c][e] / 9.0 + (B.q * A.H[a][b][c][e] + A.q * B.H[a][b][c][e]) / 105.0 -
                 (A.mu[a] * B.O[b][c][e] + B.mu[a] * A.O[b][c][e]) / 15.0) *
                t4;
        }
      }
    }
  // t3 and t4 lack the common factors -3 and 3 of the third and fourth derivatives of 1/R, so they
  // are applied here once to the finished sums.
  s3 *= -3.0;
  s4 *= 3.0;
  const double D3 = D2 * D, D5 = D3 * D2, D7 = D5 * D2, D9 = D7 * D2;
  double e = A.q * B.q / D;
  // The signs depend on R running from A to B: a dipole of A along R raises the energy of a
  // positive B, and a dipole of B along R lowers it for a positive A. Reversing R flips the odd
  // orders.
  e += (B.q * muA_R - A.q * muB_R) / D3;
  e += s2 / D5;
  e += s3 / D7;
  e += s4 / D9;
  return e;
}

namespace {

constexpr double pi = 3.141592653589793;

bool is_kind(std::string_view k3, std::initializer_list<std::string_view> names) {
  for (std::string_view n : names)
    if (k3 == n) return true;
  return false;
}

// Populations of order l in the reference frame: by the Euler angles, or, for a frame within the
// near-axial threshold, by the frame itself so that its small tilt is kept.
void turn(const ImagePopulations& in, const std::array<double, 13>& v, int l, std::array<double, 13>& out) {
  // Only the first 2l+1 of the 13 slots are passed on. Slots of out beyond them may hold values
  // from an earlier order, so callers must not read them.
  const int n = 2 * l + 1;
  const std::span<const double> p(v.data(), static_cast<std::size_t>(n));
  const std::span<double> o(out.data(), static_cast<std::size_t>(n));
  if (std::abs(in.angles.cos_beta) <= 0.999) {
    density::multipol_mat_rot(p, n, l + 1, in.atom_number, density::rotation_factors_L(l),
                              density::rotation_factors_N(l), in.angles.alpha, in.angles.gamma,
                              in.angles.cos_beta, o);
  } else {
    density::rotate_level(p, l, in.frame, in.atom_number, o);
  }
}

// (n + 3)(n + 4) ... (n + l + 2) / (kappa'' zeta)^l: the l-th radial moment of the normalised Slater
// function c r^n exp(-zeta kappa'' r) kappa''^3.
double radial_moment(const ImagePopulations& in, int l) {
  // The Slater arrays are indexed by l, but kappa by l + 1 because its first entry is kappa'. For
  // l = 2, n = 2 and kz = 5 the loop gives (5/5)(6/5) = 1.2.
  const int n = in.species->slater_n[static_cast<std::size_t>(l)];
  const double kz =
      in.kappa[static_cast<std::size_t>(l + 1)] * in.species->slater_zeta[static_cast<std::size_t>(l)];
  double f = 1.0;
  for (int k = 3; k <= l + 2; ++k) f *= (n + k) / kz;
  return f;
}

// Inverse by cofactors; the matrix must not be singular, as the determinant is divided by
// unchecked.
density::Mat3 inverse(const density::Mat3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  density::Mat3 r{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Cyclic indices give each cofactor its sign without a separate factor, and taking rows from
      // j and columns from i performs the transposition.
      const int i1 = (j + 1) % 3, i2 = (j + 2) % 3, j1 = (i + 1) % 3, j2 = (i + 2) % 3;
      r[i][j] = (m[i1][j1] * m[i2][j2] - m[i1][j2] * m[i2][j1]) / det;
    }
  return r;
}

density::Mat3 product(const density::Mat3& a, const density::Mat3& b) {
  density::Mat3 c{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) c[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
  return c;
}

}  // namespace

// Counts the electrons the density kind carries and subtracts them from the nuclear charge, or
// from zero without nuclei. For TOT with z = 8, nval = 6, pval = 6.2, no p00 and weight 1, the
// electrons are 2 + 6.2 and the charge with nuclei is -0.2.
double content_charge(std::string_view kind, bool nuclei, const density::ModelAtom& atom, double nval,
                      double z) {
  const density::KindRule rule = density::kind_rule(kind);
  const std::string_view k3 = std::string_view(rule.code).substr(0, 3);
  // Every contribution, nuclei included, is scaled by this weight, so multiplicity must already be
  // nonzero.
  const double w = atom.occupancy / atom.multiplicity;
  const double pval = atom.pop[0], p00 = atom.pop[1];
  double electrons = 0.0;
  if (!rule.constant && rule.spherical) {
    const double core = z - nval;
    if (is_kind(k3, {"COR", "C+N"})) {
      electrons = core;
    } else if (k3 == "VAL") {
      electrons = pval;
    } else if (is_kind(k3, {"TOT", "SPH"})) {
      electrons = core + pval;
    } else if (is_kind(k3, {"NEU", "NCV"})) {
      // This equals z whatever nval is, so with nuclei the spherical part cancels exactly.
      electrons = core + nval;
    } else if (k3 == "NVA") {
      electrons = nval;
    } else {
      // All other spherical kinds count only the valence electrons gained or lost against nval.
      electrons = pval - nval;
    }
  }
  // The monopole population is added apart from the spherical part, so a kind that is not
  // spherical can still carry charge through it.
  if (!rule.constant && rule.levels[0] && atom.level >= 1) electrons += p00;
  return ((nuclei ? z : 0.0) - electrons) * w;
}

std::array<bool, 5> content_orders(std::string_view kind, const density::ModelAtom& atom) {
  const density::KindRule rule = density::kind_rule(kind);
  std::array<bool, 5> orders{};
  for (int l = 1; l <= 4; ++l)
    orders[static_cast<std::size_t>(l)] =
        !rule.constant && rule.levels[static_cast<std::size_t>(l)] && atom.level > l;
  orders[0] = true;
  return orders;
}

// Turns each flagged order into the reference frame, scales it by its radial moment and weight,
// and combines the components into Cartesian ones. Slot 0 takes q whatever orders[0] says.
PackedMoments population_moments(const ImagePopulations& in, double q, const std::array<bool, 5>& orders) {
  PackedMoments m{};
  m[0] = q;
  const density::ModelAtom& atom = *in.atom;
  // Such an atom has no orders above the monopole, and fragment_moments leaves its rows, angles
  // and frame unset, so they must not be used.
  if (atom.level <= 1) return m;
  const double w = atom.occupancy / atom.multiplicity;
  // Odd orders change sign under inversion and even orders do not, so s multiplies the inputs of
  // orders 1 and 3 only. It makes up for the inversion taken out of the frame.
  const double s = in.angles.sign;
  std::array<double, 13> v{}, r{};
  if (orders[1]) {
    const auto& p = in.rows[0];
    v = {s * p[0], s * p[1], s * p[2]};
    turn(in, v, 1, r);
    // The minus sign turns electron populations into charge: more electrons along +x give a
    // negative mu_x.
    const double f1 = -4.0 * radial_moment(in, 1) / 3.0 * w;
    for (int k = 0; k < 3; ++k) m[static_cast<std::size_t>(1 + k)] = f1 * r[static_cast<std::size_t>(k)];
  }
  if (orders[2]) {
    v = in.rows[1];
    turn(in, v, 2, r);
    const double F2 = 0.3 * radial_moment(in, 2) * w;
    m[4] = F2 * (1.7320508 * r[4] - pi * r[0]);
    m[5] = F2 * (pi * r[0] + 1.7320508 * r[4]);
    // The order 2 row runs 2+, 2-, 1+, 1-, 0, so r[1], r[2] and r[3] feed xy, xz and yz. The
    // diagonal uses r[0] and r[4] and sums to zero because 3.4641016 is twice 1.7320508.
    m[6] = -3.4641016 * F2 * r[4];
    m[7] = -pi * F2 * r[1];
    m[8] = -pi * F2 * r[2];
    m[9] = -pi * F2 * r[3];
  }
  if (orders[3]) {
    const auto& p = in.rows[2];
    // Component 3- enters negated, at index 1 here and at index 3 in order 4, where the rows start
    // with 4+ and 4-.
    v = {s * p[0], -s * p[1], s * p[2], s * p[3], s * p[4], s * p[5], s * p[6]};
    turn(in, v, 3, r);
    const double u1 = 1.219053 * r[0], u2 = 1.219053 * r[1], u3 = 0.478716 * r[2], u4 = 0.478716 * r[3],
                 u5 = 1.533452 * r[4], u6 = 1.533452 * r[5], u7 = 1.758242 * r[6];
    const double F3 = -radial_moment(in, 3) * w;
    // The factors keep the tensor traceless: in xxx + xyy + xzz the u1 terms cancel and u5 gives
    // -0.375 - 0.125 + 0.5 = 0. A changed factor needs its partners changed too.
    m[10] = F3 * (0.625 * u1 - 0.375 * u5);
    m[11] = F3 * (-0.625 * u2 - 0.375 * u6);
    m[12] = F3 * (0.5 * u7);
    m[13] = F3 * (0.625 * u2 - 0.125 * u6);
    m[14] = F3 * (1.25 * u3 - 0.25 * u7);
    m[15] = F3 * (-0.625 * u1 - 0.125 * u5);
    m[16] = F3 * (-0.25 * u7 - 1.25 * u3);
    m[17] = F3 * (0.5 * u5);
    m[18] = F3 * (0.5 * u6);
    m[19] = F3 * (1.25 * u4);
  }
  if (orders[4]) {
    const auto& p = in.rows[3];
    // The 1+ and 1- components enter as they are: a further factor 0.634232 x 2.1096957 on them would
    // make the hexadecapole differ from the one of the atom's density.
    v = {p[0], p[1], p[2], -p[3], p[4], p[5], p[6], p[7], p[8]};
    turn(in, v, 4, r);
    const double t1 = 1.19678 * r[0], t2 = 1.19678 * r[1], t3 = 0.39893 * r[2], t4 = 0.39893 * r[3],
                 t5 = 1.47707 * r[4], t6 = 1.47707 * r[5], t7 = 1.05892 * r[6], t8 = 1.05892 * r[7],
                 t9 = 6.20291 * r[8];
    const double F4 = -radial_moment(in, 4) * w;
    // Here too the traces vanish: in xxxx + xxyy + xxzz the t1 and t5 terms cancel and t9 gives
    // 0.046875 + 0.015625 - 0.0625 = 0.
    m[20] = F4 * (0.546875 * t1 - 0.3125 * t5 + 0.046875 * t9);
    m[21] = F4 * (0.546875 * t1 + 0.3125 * t5 + 0.046875 * t9);
    m[22] = F4 * (0.125 * t9);
    m[23] = F4 * (0.546875 * t2 - 0.15625 * t6);
    m[24] = F4 * (1.09375 * t3 - 0.46875 * t7);
    m[25] = F4 * (-0.546875 * t2 - 0.15625 * t6);
    m[26] = F4 * (-1.09375 * t4 - 0.46875 * t8);
    m[27] = F4 * (0.625 * t7);
    m[28] = F4 * (0.625 * t8);
    m[29] = F4 * (1.09375 * t4 - 0.15625 * t8);
    m[30] = F4 * (0.3125 * t5 - 0.0625 * t9);
    m[31] = F4 * (0.015625 * t9 - 0.546875 * t1);
    m[32] = F4 * (-1.09375 * t3 - 0.15625 * t7);
    m[33] = F4 * (-0.3125 * t5 - 0.0625 * t9);
    m[34] = F4 * (0.3125 * t6);
  }
  return m;
}

// Copies each packed value to every index order that shares it, so the tensors are fully
// symmetric, as the sums in buckingham_energy expect.
Moments expand(const PackedMoments& p) {
  Moments m;
  m.q = p[0];
  m.mu = {p[1], p[2], p[3]};
  // Packed position of each index combination, by the counts of x, y and z among the indices.
  const auto q_at = [&](int a, int b) {
    static const int table[3][3] = {{4, 7, 8}, {7, 5, 9}, {8, 9, 6}};
    return p[static_cast<std::size_t>(table[a][b])];
  };
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) m.Q[a][b] = q_at(a, b);
  // The tests run from the highest count down and each relies on the earlier ones having failed.
  // Indices x, z, x count to (2, 0, 1) and give slot 14, the xxz entry.
  const auto slot3 = [](int nx, int ny, int nz) {
    if (nx == 3) return 10;
    if (ny == 3) return 11;
    if (nz == 3) return 12;
    if (nx == 2) return ny == 1 ? 13 : 14;
    if (ny == 2) return nx == 1 ? 15 : 16;
    if (nz == 2) return nx == 1 ? 17 : 18;
    return 19;
  };
  const auto slot4 = [](int nx, int ny, int nz) {
    if (nx == 4) return 20;
    if (ny == 4) return 21;
    if (nz == 4) return 22;
    if (nx == 3) return ny == 1 ? 23 : 24;
    if (ny == 3) return nx == 1 ? 25 : 26;
    if (nz == 3) return nx == 1 ? 27 : 28;
    // xxyy and xxzz are caught here, so the ny == 2 test below is left with only yyzz and xyyz.
    if (nx == 2) return ny == 2 ? 31 : nz == 2 ? 30 : 29;
    if (ny == 2) return nz == 2 ? 33 : 32;
    return 34;
  };
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int c = 0; c < 3; ++c) {
        std::array<int, 3> n3{};
        ++n3[a], ++n3[b], ++n3[c];
        m.O[a][b][c] = p[static_cast<std::size_t>(slot3(n3[0], n3[1], n3[2]))];
        for (int e = 0; e < 3; ++e) {
          std::array<int, 3> n4 = n3;
          ++n4[e];
          m.H[a][b][c][e] = p[static_cast<std::size_t>(slot4(n4[0], n4[1], n4[2]))];
        }
      }
  return m;
}

// Gathers the record, species, kappa set and table rows of each image, finds its frame, and turns
// them into full tensors. Table row k must belong to list entry k, and vsmat needs at least one
// matrix.
std::vector<Moments> fragment_moments(const density::DensityModel& model, const std::vector<int>& species_z,
                                      const std::vector<density::Contributor>& list,
                                      const std::vector<density::Mat3>& vsmat, const FragmentTables& tables,
                                      const std::string& kind, bool nuclei,
                                      const std::array<density::Vec3, 3>& axes) {
  std::vector<Moments> out(list.size());
  const density::Mat3 to_frac = inverse(model.frac2orth);
  for (std::size_t k = 0; k < list.size(); ++k) {
    const density::Contributor& c = list[k];
    // A skipped entry keeps its zero moments in out, so results stay aligned with the list.
    if (c.atom < 1 || c.atom > static_cast<int>(model.atoms.size())) continue;
    const density::ModelAtom& atom = model.atoms[static_cast<std::size_t>(c.atom - 1)];
    if (atom.species < 1 || atom.species > static_cast<int>(model.species.size())) continue;
    ImagePopulations in;
    in.atom = &atom;
    in.species = &model.species[static_cast<std::size_t>(atom.species - 1)];
    // Without a valid kappa set the default of 1 in each slot stays, leaving the Slater exponents
    // unscaled.
    if (atom.kappa_set >= 1 && atom.kappa_set <= static_cast<int>(model.kappa.size()))
      in.kappa = model.kappa[static_cast<std::size_t>(atom.kappa_set - 1)];
    in.atom_number = c.atom;
    const double z = atom.species <= static_cast<int>(species_z.size())
                         ? species_z[static_cast<std::size_t>(atom.species - 1)]
                         : 0.0;
    const double q = content_charge(kind, nuclei, atom, in.species->nval, z);
    // Lower levels need only the charge, so they skip the frame work and write no line to the
    // check file.
    if (atom.level > 1) {
      for (int l = 0; l < 4; ++l)
        in.rows[static_cast<std::size_t>(l)] = tables[static_cast<std::size_t>(l)][k];
      const int op = std::clamp(c.symop, 1, static_cast<int>(vsmat.size()));
      // vsmat leads from the common frame to the atom's, so its inverse carries the atom's axes to
      // the image. The outer factors express that turn in fractional components, as eulerian_rot
      // requires.
      const density::Mat3 rot =
          product(to_frac, product(inverse(vsmat[static_cast<std::size_t>(op - 1)]), model.frac2orth));
      in.angles = eulerian_rot(model, c.atom, axes[0], axes[1], axes[2], rot);
      const density::Mat3 image_axes = product(product(model.frac2orth, rot), to_frac);
      const density::Mat3 local = density::local_frame_matrix(model, c.atom);
      // Row i is local axis i turned by image_axes, with the sign removing an inversion just as
      // for the Euler angles, so both branches of turn describe the same frame.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          in.frame[i][j] = in.angles.sign * (image_axes[j][0] * local[i][0] + image_axes[j][1] * local[i][1] +
                                             image_axes[j][2] * local[i][2]);
    }
    // Nuclei enter through q alone, since a point charge at the image's centre has no higher
    // moments.
    out[k] = expand(population_moments(in, q, content_orders(kind, atom)));
  }
  return out;
}

}  // namespace energies
