// Second derivatives of the density by finite differences: Laplacian, Hessian eigenvalues and the
// Hessian of the fast density. All read the state of the last density set-up and write none.
#pragma once

#include <array>

#include "density/density_model.hpp"  // for Mat3

namespace density {

// Laplacian of the density of the prepared kind by sixth-order central differences (step 0.003 A).
double laplacian(const std::array<double, 3>& r);
// The same by the seven-point second-order stencil.
double lapl_fast(const std::array<double, 3>& r);
// Eigenvalue k (1 = largest ... 3 = smallest) of the Hessian of the density (fourth-order
// differences, step 0.005 A).
double lambda_eigenvalue(const std::array<double, 3>& r, int k, bool* converged = nullptr);
// The squared gradient norm of the density at r by sixth-order differences (step 0.001 A), as
// lib::gradient_norm2 with the code "DEN" gives it, and the density at r into rho.
double density_gradient_norm2(const std::array<double, 3>& r, double& rho);
// Hessian of the fast density (sixth-order differences, step 0.005 A).
void topo_fasthess(const std::array<double, 3>& r, Mat3& h);

}  // namespace density
