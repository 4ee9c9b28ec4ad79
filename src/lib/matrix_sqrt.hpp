// Single-precision square root of a symmetric positive matrix and the orthogonalisation matrix
// of a unit cell.
#pragma once

#include <functional>
#include <span>
#include <string_view>

#include "lib/vectors.hpp"  // for Vec3f, Mat3f

namespace lib {

// x = square root of the n x n matrix a (both row by row) after 30 n fixed-point steps, or the
// identity when a has a negative determinant or a negative diagonal element.
void matr_sqrt(int n, std::span<const float> a, std::span<float> x);

// Columns of m = the cell edges a, b, c in Cartesian components (a along x, b in the xy plane),
// from the lengths and the cosines of alpha, beta, gamma. log, when given, receives the routine's
// trace line (the check file's).
void orth_matr(const Vec3f& cell, const Vec3f& cosines, Mat3f& m,
               const std::function<void(std::string_view)>& log = {});

}  // namespace lib
