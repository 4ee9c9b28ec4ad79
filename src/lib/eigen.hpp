// Eigenvalues and eigenvectors of real symmetric matrices: the 3x3 solver of every Hessian of
// the program, and cyclic Jacobi rotations on packed storage.
//
// Orientation differs between the two: eigenval puts eigenvector k in ROW k (vec[k][c]),
// the Jacobi routines put it in COLUMN k (v[c*n + k]).
#pragma once

#include <span>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace lib {

// val[0] >= val[1] >= val[2]; vec[k] is the unit eigenvector of val[k]. Rows 0 and 2 come from
// power iterations started from (1, 1, 1) (components of positive sum), row 1 is their cross
// product (row 2 x row 0) before sorting. When the sum of squares of a is below 1e-30 the
// eigenvalues are 0 and vec is left as passed. False when the Jacobi fall-back did not converge in
// 50 sweeps: the routine itself prints nothing, so that it may run inside a parallel loop, and the
// caller reports jacobi_unconverged_message.
bool eigenval(const Mat3& a, Mat3& vec, Vec3& val);

inline constexpr const char* jacobi_unconverged_message = "   50 iterations should never happen in JACOB3";

// Cyclic Jacobi rotations on a symmetric n x n matrix in packed storage: element (i, j), i <= j,
// counted from 1, at ap[i + j(j-1)/2 - 1]. The off-diagonal part of ap is destroyed. d receives
// the eigenvalues unsorted, v (n x n, row by row) the eigenvectors in its columns, nrot the
// number of rotations; b and z are work vectors of n elements. np and nn are declared sizes,
// unused. After 50 sweeps without convergence it pauses on the console and returns.
void jacob3(std::span<double> ap, int n, int np, int nn, std::span<double> d, std::span<double> v, int& nrot,
            std::span<double> b, std::span<double> z);
void sjacob3(std::span<float> ap, int n, int np, int nn, std::span<float> d, std::span<float> v, int& nrot,
             std::span<float> b, std::span<float> z);

}  // namespace lib
