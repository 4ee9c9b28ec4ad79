// Laplacian, Hessian eigenvalues and the fast-density Hessian by finite differences of the evaluators.
#include "density/laplacian.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "density/density_module.hpp"  // for density_value
#include "density/fast_density.hpp"    // for topo_fastrho
#include "lib/derivatives.hpp"         // for get_hessian_ord4
#include "lib/eigen.hpp"               // for eigenval
#include "lib/finite_diff.hpp"         // for d2f_dx2_order6, d2f_dxdy_order6

namespace density {

namespace {

constexpr double lapl_step = 0.003;
constexpr double inverse_lapl_step = 333.33333333333331;
constexpr double hess_step = 0.005;

// Sixth-order second derivative of rho along one Cartesian axis at r, from the value f0 at r and
// six more points at +-1, 2, 3 steps.
template <class Rho>
double second_derivative_along(const Rho& rho, const std::array<double, 3>& r, int axis, double step,
                               double f0) {
  lib::Stencil7 f{};
  f[3] = f0;
  for (int m : {-3, -2, -1, 1, 2, 3}) {
    std::array<double, 3> p = r;
    p[axis] += m * step;
    f[m + 3] = rho(p);
  }
  return lib::d2f_dx2_order6(f, step);
}

}  // namespace

double laplacian(const std::array<double, 3>& r) {
  const Prepared* prep = density_module::state.prepared.get();
  if (prep == nullptr) return 0.0;
  // One search of the images serves the 19 points of the stencil.
  thread_local std::vector<int> near;
  near_images(*prep, r, 3.0 * lapl_step + 1e-6, near);
  const auto rho = [&](const std::array<double, 3>& p) { return evaluate_among(*prep, p, near); };
  const double f0 = rho(r);
  double sum = 0.0;
  for (int axis = 0; axis < 3; ++axis) sum += second_derivative_along(rho, r, axis, lapl_step, f0);
  return sum;
}

double lapl_fast(const std::array<double, 3>& r) {
  const Prepared* prep = density_module::state.prepared.get();
  if (prep == nullptr) return 0.0;
  thread_local std::vector<int> near;
  near_images(*prep, r, lapl_step + 1e-6, near);
  const auto rho = [&](const std::array<double, 3>& p) { return evaluate_among(*prep, p, near); };
  double s = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    std::array<double, 3> p = r;
    p[axis] = r[axis] + lapl_step;
    s += rho(p);
    p[axis] = r[axis] - lapl_step;
    s += rho(p);
  }
  const double f0 = rho(r);
  return (s - 6.0 * f0) * inverse_lapl_step * inverse_lapl_step;
}

double lambda_eigenvalue(const std::array<double, 3>& r, int k, bool* converged) {
  Mat3 h{};
  lib::get_hessian_ord4(&density_module::density_value, r, h);
  lib::Mat3 vectors{};
  lib::Vec3 values{};
  const bool ok = lib::eigenval(h, vectors, values);
  if (converged != nullptr) *converged = ok;
  return values[std::clamp(k, 1, 3) - 1];
}
void topo_fasthess(const std::array<double, 3>& r, Mat3& h) {
  const double step = hess_step;
  const double f0 = topo_fastrho(r);
  for (int a = 0; a < 3; ++a) h[a][a] = second_derivative_along(topo_fastrho, r, a, step, f0);
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      // Only the diagonal points (+-n, +-n) of the plane enter the sixth-order mixed derivative.
      lib::Table7 g{};
      for (int n = 1; n <= 3; ++n) {
        for (int si : {-1, 1}) {
          for (int sj : {-1, 1}) {
            std::array<double, 3> p = r;
            p[a] += si * n * step;
            p[b] += sj * n * step;
            g[3 + si * n][3 + sj * n] = topo_fastrho(p);
          }
        }
      }
      h[a][b] = h[b][a] = lib::d2f_dxdy_order6(g, step);
    }
  }
}

}  // namespace density
