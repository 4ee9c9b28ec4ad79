// Distances and angles between atoms in the cell metric.
#include "loader/atom_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "lib/fortran_format.hpp"    // for fmt_f
#include "lib/vectors.hpp"           // for metric_dot
#include "model/cellmodule.hpp"      // for metric tensors, volume
#include "model/params.hpp"          // for the global molecule
#include "shell/writers.hpp"         // for write_free
#include "symmetry/ortep_codes.hpp"  // for symatom

namespace model {

namespace {

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

lib::Vec3 minus(const lib::Vec3& a, const lib::Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

}  // namespace

// Numbers 1 to natom are atoms and the dummies follow on: with 10 atoms, number 12 is the second
// dummy. A number outside both ranges gives the cell origin without any message, so callers have
// to check the range themselves.
lib::Vec3 position_of(int number) {
  const auto& mol = params::state.mol;
  const int k = std::abs(number);
  if (k >= 1 && k <= mol.natom) return mol.atom[static_cast<std::size_t>(k - 1)].xyz;
  if (k > mol.natom && k <= mol.natom + mol.ndummy)
    return mol.dummy[static_cast<std::size_t>(k - mol.natom - 1)].dum_xyz;
  return {};
}

double dist_sym(int i, int j, std::string_view code) {
  using filemodule::Stream;
  const auto& mol = params::state.mol;
  if (i == 0) filemodule::write_free(Stream::check, "Warning: 1st atom number =0 in dist_sym");
  if (j == 0) filemodule::write_free(Stream::check, "Warning: 2nd atom number =0 in dist_sym");
  if (i == 0 || j == 0) return 0.0;
  const lib::Vec3 pi = position_of(i);
  lib::Vec3 pj = position_of(j);
  const int aj = std::abs(j);
  // pj already holds the stored position, so a dummy or a blank code simply keeps it.
  if (aj <= mol.natom && !is_blank(code)) symmetry::symatom(aj, code, pj);
  const lib::Vec3 full = minus(pj, pi);
  lib::Vec3 d{};
  // Truncation works toward zero on each component: 1.2 becomes 0.2 and -1.2 becomes -0.2, while
  // 0.7 stays 0.7 and is not folded to -0.3.
  for (int k = 0; k < 3; ++k) d[k] = full[k] - std::trunc(full[k]);
  // An atom and its image exactly one cell away, difference (1, 0, 0), would otherwise seem to
  // coincide; the full difference gives the cell edge instead.
  if (d[0] == 0.0 && d[1] == 0.0 && d[2] == 0.0) d = full;
  const auto g = cellmodule::get_direct_tensor(mol.cell, mol.angles);
  const double dist = std::sqrt(lib::metric_dot(g, d, d));
  if (dist <= 1.0e-4) {
    std::string line = "dx ";
    for (double x : d) line += fortran::fmt_f(x, 12, 6);
    filemodule::write_free(Stream::check, line + " dist " + fortran::fmt_f(dist, 12, 6));
  }
  return dist;
}

// The cosine comes from the metric scalar products. Within about 11.5 degrees of 0 or 180 the
// result is taken from the length of the cross product instead.
double ang_vec(const lib::Vec3& a, const lib::Vec3& b) {
  constexpr double rad2deg = 57.29577951308232;
  const auto& mol = params::state.mol;
  const auto gs = cellmodule::get_recip_tensor(mol.cell, mol.angles);
  const auto g = cellmodule::get_direct_tensor(mol.cell, mol.angles);
  const double q11 = lib::metric_dot(g, a, a);
  const double q22 = lib::metric_dot(g, b, b);
  const double q12 = lib::metric_dot(g, a, b);
  // The floor on the squared lengths avoids a division by zero; a zero vector then gives r = 0 and
  // an angle of 90 degrees.
  const double l1 = std::sqrt(std::max(q11, 1.0e-9));
  const double l2 = std::sqrt(std::max(q22, 1.0e-9));
  const double r = q12 / l1 / l2;
  if (r > -0.98 && r < 0.98) return std::acos(r) * rad2deg;
  // Near 0 and 180 degrees the sine is the better-conditioned measure.
  lib::Vec3 w{};
  lib::crosuv(a, b, w);
  // The cross product of two fractional vectors has reciprocal-axis components once multiplied by
  // the cell volume, which is why its length is measured with gs and not with g.
  const double v = cellmodule::get_cell_volume(mol.cell, mol.angles);
  for (double& x : w) x *= v;
  const double q = lib::metric_dot(gs, w, w);
  const double s = std::clamp(std::sqrt(q) / l1 / l2, -1.0, 1.0);
  // asin returns only the acute angle, so the sign of the cosine decides between s and its
  // supplement: r = -1 with s = 0 gives 180.
  return r > 0.9 ? std::asin(s) * rad2deg : 180.0 - std::asin(s) * rad2deg;
}

double angle(int i, int j, int k) {
  if (i == j || i == k || j == k) return 0.0;
  const lib::Vec3 pj = position_of(j);
  return ang_vec(minus(position_of(i), pj), minus(position_of(k), pj));
}

double angle_sym(int i, int j, int k, std::string_view code) {
  const auto& mol = params::state.mol;
  const bool blank = is_blank(code);
  // With a symmetry code, equal numbers are allowed, because the image of an atom is a different
  // point from the atom itself.
  if (blank && (i == j || i == k || j == k)) return 0.0;
  const lib::Vec3 pj = position_of(j);
  lib::Vec3 pk = position_of(k);
  if (std::abs(k) <= mol.natom && !blank) symmetry::symatom(std::abs(k), code, pk);
  return ang_vec(minus(position_of(i), pj), minus(pk, pj));
}

}  // namespace model
