// What the nodes of a grid miss of a spherical density with its nucleus where it lies
// (node_miss_at.hpp).
#include "grids/node_miss_at.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "lib/matrix_inverse.hpp"  // for inverse_matrice3_3, determ_n_real8

namespace grids {

namespace {

constexpr int table_points = 40000;
constexpr double longest_reach = 15.0;  // A

double terms_at(std::span<const RadialTerm> terms, double kappa, double r) {
  const double x = kappa * r;
  double f = 0.0;
  for (const RadialTerm& t : terms) f += t.c * std::pow(x, t.m) * std::exp(-t.a * x);
  return kappa * kappa * kappa * f / (4.0 * M_PI);
}

}  // namespace

SphericalDensity::SphericalDensity(std::span<const RadialTerm> terms, double kappa) {
  // The reach: where 4 pi r^2 times the density, the electrons per A of radius, stays below 1e-12.
  reach_ = 1.0;
  for (double r = 1.0; r <= longest_reach; r += 0.05) {
    reach_ = r;
    if (std::abs(4.0 * M_PI * r * r * terms_at(terms, kappa, r)) < 1e-12) break;
  }
  du_ = std::sqrt(reach_) / table_points;
  values_.resize(table_points + 1);
  for (int i = 0; i <= table_points; ++i) {
    const double u = i * du_;
    values_[static_cast<std::size_t>(i)] = terms_at(terms, kappa, u * u);
  }
}

SphericalDensity SphericalDensity::slater(int n, double zeta, double kappa) {
  // zeta^(n+3) / (n+2)! r^n exp(-zeta r): one electron.
  const RadialTerm term{n, zeta, std::pow(zeta, n + 3) / std::tgamma(n + 3.0)};
  return SphericalDensity(std::span<const RadialTerm>(&term, 1), kappa);
}

double SphericalDensity::at(double r) const {
  if (!(r < reach_)) return 0.0;
  const double x = std::sqrt(r) / du_;
  const std::size_t i = std::min(static_cast<std::size_t>(x), values_.size() - 2);
  const double w = x - static_cast<double>(i);
  return (1.0 - w) * values_[i] + w * values_[i + 1];
}

namespace {

// Along each lattice axis, the half width in steps of the box of nodes that holds a sphere of radius
// R: R times the length of that row of the inverse of the steps.
struct Box {
  lib::Mat3 inverse{};
  std::array<double, 3> half{};
};

Box box_of(const NodeLattice& nodes, double reach) {
  Box b;
  lib::inverse_matrice3_3(nodes.steps, b.inverse);
  for (int t = 0; t < 3; ++t)
    b.half[static_cast<std::size_t>(t)] =
        reach * std::sqrt(b.inverse[t][0] * b.inverse[t][0] + b.inverse[t][1] * b.inverse[t][1] +
                          b.inverse[t][2] * b.inverse[t][2]);
  return b;
}

}  // namespace

double nodes_within_reach(const SphericalDensity& density, const NodeLattice& nodes) {
  const Box b = box_of(nodes, density.reach());
  return (2.0 * b.half[0] + 1.0) * (2.0 * b.half[1] + 1.0) * (2.0 * b.half[2] + 1.0);
}

double node_miss_at(const SphericalDensity& density, const NodeLattice& nodes, const lib::Vec3& r0) {
  const double reach = density.reach();
  const Box b = box_of(nodes, reach);
  const lib::Mat3& s = nodes.steps;
  lib::Vec3 g{};  // r0 in steps from the origin
  for (int t = 0; t < 3; ++t)
    for (int c = 0; c < 3; ++c) g[t] += b.inverse[t][c] * (r0[c] - nodes.origin[c]);
  std::array<long, 3> low{}, high{};
  for (int t = 0; t < 3; ++t) {
    low[static_cast<std::size_t>(t)] =
        static_cast<long>(std::floor(g[t] - b.half[static_cast<std::size_t>(t)]));
    high[static_cast<std::size_t>(t)] =
        static_cast<long>(std::ceil(g[t] + b.half[static_cast<std::size_t>(t)]));
  }
  double sum = 0.0;
  for (long i = low[0]; i <= high[0]; ++i)
    for (long j = low[1]; j <= high[1]; ++j) {
      const double di = static_cast<double>(i) - g[0], dj = static_cast<double>(j) - g[1];
      for (long k = low[2]; k <= high[2]; ++k) {
        const double dk = static_cast<double>(k) - g[2];
        const double x = s[0][0] * di + s[0][1] * dj + s[0][2] * dk;
        const double y = s[1][0] * di + s[1][1] * dj + s[1][2] * dk;
        const double z = s[2][0] * di + s[2][1] * dj + s[2][2] * dk;
        const double r2 = x * x + y * y + z * z;
        if (r2 < reach * reach) sum += density.at(std::sqrt(r2));
      }
    }
  const double volume = std::abs(determinant::determ_n_real8(3, s));
  return sum * volume - 1.0;
}

}  // namespace grids
