// Laplacian, Hessian eigenvalues and the fast-density Hessian by finite differences of the evaluators.
//
// The density at the points of one stencil is evaluated together: one search of the images for the
// whole stencil, each image's terms for all its points at once (the values are those of the density
// evaluator at each point, bit for bit).
#include "density/laplacian.hpp"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "density/density_module.hpp"  // for evaluate_among_points, near_images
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
  // The 19 points: r, then -3, -2, -1, 1, 2, 3 steps along x, y and z.
  constexpr int offsets[6] = {-3, -2, -1, 1, 2, 3};
  std::array<Vec3, 19> points;
  points[0] = r;
  for (int axis = 0; axis < 3; ++axis)
    for (int i = 0; i < 6; ++i) {
      Vec3 p = r;
      p[axis] += offsets[i] * lapl_step;
      points[1 + 6 * axis + i] = p;
    }
  thread_local std::vector<int> near;
  near_images(*prep, r, 3.0 * lapl_step + 1e-6, near);
  std::array<double, 19> f;
  evaluate_among_points(*prep, points.data(), 19, near, f.data());
  double sum = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    lib::Stencil7 line{};
    line[3] = f[0];
    for (int i = 0; i < 6; ++i) line[offsets[i] + 3] = f[1 + 6 * axis + i];
    sum += lib::d2f_dx2_order6(line, lapl_step);
  }
  return sum;
}

double lapl_fast(const std::array<double, 3>& r) {
  const Prepared* prep = density_module::state.prepared.get();
  if (prep == nullptr) return 0.0;
  // +x, -x, +y, -y, +z, -z, then r
  std::array<Vec3, 7> points;
  for (int axis = 0; axis < 3; ++axis) {
    points[2 * axis] = points[2 * axis + 1] = r;
    points[2 * axis][axis] = r[axis] + lapl_step;
    points[2 * axis + 1][axis] = r[axis] - lapl_step;
  }
  points[6] = r;
  thread_local std::vector<int> near;
  near_images(*prep, r, lapl_step + 1e-6, near);
  std::array<double, 7> f;
  evaluate_among_points(*prep, points.data(), 7, near, f.data());
  double s = 0.0;
  for (int i = 0; i < 6; ++i) s += f[i];
  return (s - 6.0 * f[6]) * inverse_lapl_step * inverse_lapl_step;
}

namespace {

// The points a finite-difference routine asks, in its order, then their densities: the routine runs
// once to learn its points (on stand-in values) and once on the densities, evaluated together.
class StencilDensities {
 public:
  // Runs routine(f) twice, f being a callable of one point; the second run's result is returned.
  template <class Routine>
  auto run(const Vec3& r, double reach, Routine routine) {
    points_.clear();
    routine([this](const Vec3& p) {
      points_.push_back(p);
      return 0.0;
    });
    values_.resize(points_.size());
    const Prepared* prep = density_module::state.prepared.get();
    if (prep == nullptr) {
      std::fill(values_.begin(), values_.end(), 0.0);
    } else {
      near_images(*prep, r, reach, near_);
      for (std::size_t first = 0; first < points_.size(); first += kStencilPoints) {
        const int n = static_cast<int>(std::min<std::size_t>(kStencilPoints, points_.size() - first));
        evaluate_among_points(*prep, points_.data() + first, n, near_, values_.data() + first);
      }
    }
    std::size_t next = 0;
    return routine([this, &next](const Vec3&) { return values_[next++]; });
  }

 private:
  std::vector<Vec3> points_;
  std::vector<double> values_;
  std::vector<int> near_;
};

}  // namespace

double lambda_eigenvalue(const std::array<double, 3>& r, int k, bool* converged) {
  thread_local StencilDensities stencil;
  // The fourth-order Hessian reaches 2 steps along two axes at once.
  Mat3 h{};
  stencil.run(r, 2.0 * std::sqrt(2.0) * hess_step + 1e-6, [&](const auto& rho) {
    lib::get_hessian_ord4(rho, r, h);
    return 0;
  });
  lib::Mat3 vectors{};
  lib::Vec3 values{};
  const bool ok = lib::eigenval(h, vectors, values);
  if (converged != nullptr) *converged = ok;
  return values[std::clamp(k, 1, 3) - 1];
}

double density_gradient_norm2(const std::array<double, 3>& r, double& rho) {
  thread_local StencilDensities stencil;
  // the density at r, then the gradient's 18 points (3 steps of 0.001 A along each axis)
  return stencil.run(r, 3.0 * 0.001 + 1e-6, [&](const auto& f) {
    rho = f(r);
    return lib::gradient_norm2(r, f, "DEN");
  });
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
