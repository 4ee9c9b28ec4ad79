// Cartesian moments of atom images and their Buckingham interaction energy.
#include "energies/multipole_road.hpp"

#include <cmath>

#include "density/density_module.hpp"  // for image_density_untapered

namespace energies {

void add_point(RawMoments& raw, double c, const Vec3& x) {
  raw.m0 += c;
  for (int a = 0; a < 3; ++a) {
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
          m.H[a][b][c][e] = 0.125 * (35.0 * raw.m4[a][b][c][e] - 5.0 * pairs + r4 * deltas);
        }
      }
    }
  return m;
}

Moments image_moments(const density::Prepared& prep, int k, double nuclear_charge, const RadialGrid& radial,
                      const quadrature::LebedevRule& angular) {
  RawMoments raw;
  if (!prep.rule.constant) {
    // Shell by shell, so each shell's sums stay of one size before they meet the others.
    for (int s = 0; s < radial_points; ++s) {
      const double r = radial.r[static_cast<std::size_t>(s)];
      RawMoments shell;
      for (int m = 0; m < angular.n; ++m) {
        const std::size_t mm = static_cast<std::size_t>(m);
        const Vec3 x{r * angular.x[mm], r * angular.y[mm], r * angular.z[mm]};
        const double rho = density::image_density_untapered(prep, k, r, x);
        add_point(shell, -four_pi * angular.w[mm] * rho, x);
      }
      const double w = radial.w[static_cast<std::size_t>(s)];
      raw.m0 += w * shell.m0;
      for (int a = 0; a < 3; ++a) {
        raw.m1[a] += w * shell.m1[a];
        for (int b = 0; b < 3; ++b) {
          raw.m2[a][b] += w * shell.m2[a][b];
          for (int c = 0; c < 3; ++c) {
            raw.m3[a][b][c] += w * shell.m3[a][b][c];
            for (int e = 0; e < 3; ++e) raw.m4[a][b][c][e] += w * shell.m4[a][b][c][e];
          }
        }
      }
    }
  }
  raw.m0 += nuclear_charge;
  return traceless(raw);
}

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
          s4 += (A.Q[a][b] * B.Q[c][e] / 9.0 + (B.q * A.H[a][b][c][e] + A.q * B.H[a][b][c][e]) / 105.0 -
                 (A.mu[a] * B.O[b][c][e] + B.mu[a] * A.O[b][c][e]) / 15.0) *
                t4;
        }
      }
    }
  s3 *= -3.0;
  s4 *= 3.0;
  const double D3 = D2 * D, D5 = D3 * D2, D7 = D5 * D2, D9 = D7 * D2;
  double e = A.q * B.q / D;
  e += (B.q * muA_R - A.q * muB_R) / D3;
  e += s2 / D5;
  e += s3 / D7;
  e += s4 / D9;
  return e;
}

}  // namespace energies
