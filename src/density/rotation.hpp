// Rotation of multipole populations from the atoms' local axis frames into the global Cartesian frame.
//
// The global frame is the Cartesian frame of the model's fractional-to-Cartesian matrix
// (DensityModel::frac2orth: x along a, b in the xy plane, z along c*). Positions, local frames and
// rotated populations all refer to it.
//
// Component order of one level l within a rotation: (l+, l-, (l-1)+, (l-1)-, ..., 1+, 1-, 0),
// k+ and k- the cosine- and sine-type components of m = k.
#pragma once

#include <array>
#include <span>
#include <string>

#include "density/density_model.hpp"  // for DensityModel, Mat3
#include "density/multipoles.hpp"     // for PlmArray

namespace density {

// Polynomial factors L and normalisation constants N of the rotation, by order l = 1..6 (index l-1),
// in component order.
const std::array<double, 13>& rotation_factors_L(int l);
const std::array<double, 13>& rotation_factors_N(int l);

// Reduced rotation coefficients: d[lmax + m'][m] for m' = -l..l, m = 0..l (lmax = 6).
using ReducedMatrix = std::array<std::array<double, 7>, 13>;
using LevelMatrix = std::array<std::array<double, 13>, 13>;
void ccmm(ReducedMatrix& d, int l, double cos_beta);
void rosh(LevelMatrix& r, int l, double alpha, const ReducedMatrix& d, double gamma,
          const std::array<double, 13>& L, const std::array<double, 13>& N);
void roshcb(LevelMatrix& r, double cos_beta, int l, double alpha, const std::array<double, 13>& L,
            const std::array<double, 13>& N);

// Populations p (n = 2l+1, lp1 = l+1) from the local frame of Euler quantities (alpha, cos beta,
// gamma) into the target frame. atom numbers the atom in the fatal message of a singular matrix.
void multipol_mat_rot(std::span<const double> p, int n, int lp1, int atom, const std::array<double, 13>& L,
                      const std::array<double, 13>& N, double alpha, double gamma, double cos_beta,
                      std::span<double> out);

// Euler quantities of the rotation Q = Rz(alpha) Ry(beta) Rz(gamma) (rows of Q: the local axes in
// the target frame); the general construction, valid while sin(beta) is not 0.
void euler_of_matrix(const Mat3& q, double& alpha, double& cos_beta, double& gamma);

// Populations of order l rotated exactly by Q (any proper rotation, near-axial frames included):
// sum_k out_k y_k(u) = sum_j p_j y_j(Q u) for every unit vector u.
void rotate_level(std::span<const double> p, int l, const Mat3& q, int atom, std::span<double> out);

// The global axes X, Y, Z in fractional components (unit length in the cell metric).
void popaxes(const DensityModel& model, Vec3& x_axis, Vec3& y_axis, Vec3& z_axis);
// Euler quantities of atom's local frame (1-based atom) relative to the axes X, Y, Z; writes the
// atom's line to the check file.
void eulerian(const DensityModel& model, int atom, const Vec3& x_axis, const Vec3& y_axis, const Vec3& z_axis,
              double& alpha, double& cos_beta, double& gamma);

// Euler quantities of a frame whose axes lx, ly, lz (fractional components) are given, relative to
// X, Y, Z; the near-axial case (|cos beta| > 0.999, the threshold of multipol_mat_rot) gives gamma 0
// and the turn about Z in alpha. atom names the atom in the message of an undefined angle.
void euler_of_axes(const DensityModel& model, int atom, const Vec3& lx, const Vec3& ly, const Vec3& lz,
                   const Vec3& x_axis, const Vec3& y_axis, const Vec3& z_axis, double& alpha,
                   double& cos_beta, double& gamma);

// Local frame of an atom as a rotation matrix in the global frame (rows: local x, y, z).
Mat3 local_frame_matrix(const DensityModel& model, int atom);

// The populations of order l (1..6) of an atom record (pop[0] Pval, pop[1] P00, then the orders in
// record order) in rotation order.
void level_in_rotation_order(const std::array<double, 50>& pop, int l, std::array<double, 13>& v);
// Whether component c (1-based, rotation order) of order l changes sign when the local frame is
// reflected through the plane of its two named axes; s = |first axis + second axis| (3: X and Y named,
// z reversed; 4: X and Z, y reversed; 5: Y and Z, x reversed).
bool reflected_component(int l, int c, int s);

// Populations of orders 1..6 of every atom in rotation order with the left-handed sign changes
// applied: levels[l-1][a-1] holds 2l+1 values. Corrects multiplicities of 0 to 1 in the model.
using LevelArrays = std::array<std::vector<std::array<double, 13>>, 6>;
void rotmultipole(DensityModel& model, LevelArrays& levels);
// Fills plm (re-created) with the populations of all atoms in the global frame.
void plm_rotation(multipoles::PlmArray& plm, DensityModel& model);

}  // namespace density
