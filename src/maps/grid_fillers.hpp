// Grid fillers: one property evaluated at every node of the current grid (gridmodule), then its
// range and statistics written to the report.
//
// Usual usage (after the grid dialogue and the evaluator's set-up):
//   maps::charj2dens();              // or charj2lapl("LAPL"), charj2_eigenval("LMIN"), charj2_nci("NCI ")
//   ... the grid writer of the map kind reads gridmodule::state.GRIDVALUE ...
//
// Nodes are evaluated in parallel (OpenMP) plane by plane. Each plane's progress line comes on the
// console as soon as that plane and the planes before it are done. Evaluators print nothing: what
// they note at a node (a negative density, a short distance) is written after the loop, plane by
// plane in the order of the serial fill loops, with every printed figure, so the output is that of
// a serial run whatever the number of threads.
#pragma once

#include <string_view>

#include "lib/derivatives.hpp"  // for Evaluator, Vec3

namespace maps {

using lib::Evaluator;
using lib::Mat3;
using lib::Vec3;

// Static density (density_module::density); extremes, statistics and, for nz > 1, the volume sum.
void charj2dens();
// Any evaluator at every node, filled and reported as the static density is, with the notices of
// every node written in node order.
void charj2_values(Evaluator f);
// 0.1 x the gradient norm of f (derivative step chosen by code); printed figures are of the norm.
// The notices of a node's stencil points are written in node order.
void charj2grad(Evaluator f, std::string_view code);
// Laplacian of the density: laplacian for "LAPL", lapl_fast otherwise.
void charj2lapl(std::string_view command);
// Eigenvalue of the density Hessian: "LMAX" the largest, "LMED" the middle, "LMIN" the smallest.
void charj2_eigenval(std::string_view command);
// The non-covalent-interaction indicator at every node.
void charj2_nci(std::string_view command);
// NCI indicator at r: 100 where the density exceeds 1.3496 e/A^3, else 0.1616204 |grad rho| / rho^1.3333
// (rho taken at least 1e-5).
double non_cov_int(const Vec3& r);

}  // namespace maps
