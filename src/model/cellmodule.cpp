// Cell metric: volume, metric tensors, reciprocal cell and the cell data of the current model.
#include "model/cellmodule.hpp"

#include <cmath>

#include "lib/angles.hpp"          // for cos_deg, sin_deg, arccos
#include "lib/fortran_format.hpp"  // for fmt_f
#include "lib/matrix_inverse.hpp"  // for inverse_matrice3_3
#include "model/params.hpp"        // for the global molecule
#include "shell/writers.hpp"       // for write_line

namespace cellmodule {

// Derives the cell geometry from three lengths and three angles in degrees. The direct metric
// tensor is the starting point: its determinant gives the volume and its inverse the reciprocal
// lengths and angles. The tensor functions depend on their arguments alone, while crystal() fills
// the shared state from the global molecule and orthogmat() rescales that molecule's matrix, so
// both need its cell to be set first.
Mat3 get_direct_tensor(const Vec3& abc, const Vec3& abg) {
  using lib::cos_deg;
  const double ca = cos_deg(abg[0]), cb = cos_deg(abg[1]), cg = cos_deg(abg[2]);
  Mat3 g{};
  g[0][0] = abc[0] * abc[0];
  g[1][1] = abc[1] * abc[1];
  g[2][2] = abc[2] * abc[2];
  g[0][1] = g[1][0] = abc[0] * abc[1] * cg;
  g[0][2] = g[2][0] = abc[0] * abc[2] * cb;
  g[1][2] = g[2][1] = abc[1] * abc[2] * ca;
  return g;
}

Mat3 get_recip_tensor(const Vec3& abc, const Vec3& abg) {
  Mat3 inverse{};
  lib::inverse_matrice3_3(get_direct_tensor(abc, abg), inverse);
  return inverse;
}

// det G is the square of the volume: edges 2, 3, 4 at right angles give 4 * 9 * 16 = 576 and so
// 24.
double get_cell_volume(const Vec3& abc, const Vec3& abg) {
  double det = 0.0;
  Mat3 inverse{};
  lib::inverse_matrice3_3(get_direct_tensor(abc, abg), inverse, det);
  return std::sqrt(det);
}

void get_reciprocal_cell(const Vec3& abc, const Vec3& abg, Vec3& rabc, Vec3& rabg) {
  const Mat3 gs = get_recip_tensor(abc, abg);
  // The diagonal of G* holds the squared reciprocal lengths; dividing an off-diagonal term by its
  // two lengths leaves the cosine.
  rabc = {std::sqrt(gs[0][0]), std::sqrt(gs[1][1]), std::sqrt(gs[2][2])};
  const double cos_alpha = gs[1][2] / (rabc[1] * rabc[2]);
  const double cos_beta = gs[0][2] / (rabc[0] * rabc[2]);
  const double cos_gamma = gs[0][1] / (rabc[0] * rabc[1]);
  rabg = {lib::arccos(cos_alpha), lib::arccos(cos_beta), lib::arccos(cos_gamma)};
}

void crystal() {
  using lib::cos_deg;
  const auto& mol = params::state.mol;
  filemodule::write_line(filemodule::Stream::check, "start crystal");
  state.cell_abc = mol.cell;
  for (int k = 0; k < 3; ++k) state.cos_abg[k] = cos_deg(mol.angles[k]);
  get_reciprocal_cell(mol.cell, mol.angles, state.rcell_abc, state.rcell_abg);
  for (int k = 0; k < 3; ++k) state.cos_rabg[k] = cos_deg(state.rcell_abg[k]);
  const Vec3& r = state.rcell_abc;
  const Vec3& c = state.cos_rabg;
  // Order hh, kk, ll, hk, hl, kl. The cross terms hold a single product, so a sum over h, k, l has
  // to count each of them twice. With a* = 0.1 the first is 0.0025, and h = 2 gives 0.01.
  state.sthl_coef = {0.25 * r[0] * r[0],        0.25 * r[1] * r[1],        0.25 * r[2] * r[2],
                     0.25 * r[0] * r[1] * c[2], 0.25 * r[0] * r[2] * c[1], 0.25 * r[1] * r[2] * c[0]};
  filemodule::write_line(filemodule::Stream::check, "crystal done");
}

Mat3 orthogmat() {
  // The columns of the molecule's own orthogonalisation, made unit: one convention for every frame.
  const auto& mol = params::state.mol;
  Mat3 w{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) w[r][c] = mol.frac2orth[r][c] / mol.cell[c];
  filemodule::write_line(filemodule::Stream::check, " MATPAS ");
  // Each printed line is one column of w, that is one cell axis.
  for (int col = 0; col < 3; ++col)
    filemodule::write_line(
        filemodule::Stream::check,
        fortran::fmt_f(w[0][col], 9, 5) + fortran::fmt_f(w[1][col], 9, 5) + fortran::fmt_f(w[2][col], 9, 5));
  return w;
}

}  // namespace cellmodule
