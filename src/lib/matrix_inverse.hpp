// Matrix inverses and determinants: the 3x3 inverse used throughout the program, in-place
// Gauss-Jordan with complete pivoting, LU inversion, and cofactor determinants.
//
// n x n matrices are spans of n*n elements stored row by row: a[(i-1)*n + (j-1)] is element (i, j).
#pragma once

#include <span>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace lib {

// ainv = inverse of a by its adjugate (ainv must not be a). An exactly zero determinant writes
// the matrix to the report and ends the run; det receives the determinant of a.
void inverse_matrice3_3(const Mat3& a, Mat3& ainv);
void inverse_matrice3_3(const Mat3& a, Mat3& ainv, double& det);

// Direct metric tensor from the cell lengths (a, b, c) and the cosines of alpha, beta, gamma.
void get_metric_tensor(const Vec3& cell, const Vec3& cosines, Mat3& g);

// Inverse by LU factorisation without row exchanges (every leading minor must be non-zero).
void inverse_mat_dp(std::span<const double> a, std::span<double> ainv, int n);
void inverse(std::span<const float> a, std::span<float> ainv, int n);

// In-place Gauss-Jordan inversion with complete pivoting (n <= 13, resp. n <= 9); d receives the
// signed determinant, 0 for a singular matrix (then a holds partly reduced values).
void minv(std::span<double> a, int n, double& d);
void matrix_inv(std::span<double> a, int n, double& d);

// True when x is not a number.
bool isnan_dp(double x);

}  // namespace lib

// Determinants by recursive cofactor expansion along the first column (n >= 2).
namespace determinant {

double determ_n_real8(int n, std::span<const double> a);
double determ_n_real8(int n, const lib::Mat3& a);  // n = 3 (2: the leading 2x2), no allocation
float determ_n_real(int n, std::span<const float> a);
int determ_n_integer(int n, std::span<const int> a);

}  // namespace determinant
