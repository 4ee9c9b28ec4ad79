// Cell-metric distances, the nearest-point distance and the element distance corrections.
#include "selection/distances.hpp"

#include <algorithm>
#include <cmath>

#include "atomtypes/element_data.hpp"  // for zatomic
#include "lib/fortran_format.hpp"      // for free_real
#include "loader/atom_geometry.hpp"    // for position_of
#include "model/cellmodule.hpp"        // for get_direct_tensor
#include "model/params.hpp"            // for the cell of the molecule
#include "shell/writers.hpp"           // for write_free

namespace selection {

double dist(int i, int j) {
  const auto& mol = params::mol;
  const lib::Vec3 r1 = model::position_of(std::abs(i));
  const lib::Vec3 r2 = model::position_of(std::abs(j));
  lib::Vec3 delta{}, f{};
  for (int k = 0; k < 3; ++k) {
    delta[k] = r1[k] - r2[k];
    f[k] = delta[k] - std::trunc(delta[k]);
  }
  // An atom and its copy one cell further are a lattice translation apart, not at distance zero.
  if (f[0] == 0.0 && f[1] == 0.0 && f[2] == 0.0) f = delta;
  const auto g = cellmodule::get_direct_tensor(mol.cell, mol.angles);
  const double d = std::sqrt(lib::metric_dot(g, f, f));
  if (d <= 1.0e-4) {
    std::string line = "dx ";
    for (double v : delta) line += " " + fortran::free_real(v);
    filemodule::write_free(filemodule::Stream::check, line + " dist " + fortran::free_real(d));
  }
  return d;
}

double distmol(const lib::Vec3& p, std::span<const lib::Vec3> points) {
  double best = 10000.0;
  for (const auto& q : points) {
    const double s =
        (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
    if (s < best) best = s;
  }
  return std::sqrt(best);
}

float distdelta(std::string_view symbol) {
  const int z = species::zatomic(symbol);
  if (z == 1) return 0.4f;
  if (z == 0) return 1.0f;
  return 0.3f - static_cast<float>(std::sqrt(static_cast<float>(std::max(z - 1, 0)))) / 7.0f;
}

double distdelta_dp(std::string_view symbol) {
  const int z = species::zatomic(symbol);
  if (z == 1) return 0.4;
  if (z == 0) return 0.3;
  return 0.3 - std::sqrt(static_cast<double>(std::max(z - 1, 0))) / 7.0;
}

}  // namespace selection
