// Laplacian, Hessian eigenvalues and the fast-density Hessian by finite differences of the evaluators.
#include "density/laplacian.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "density/density_module.hpp"  // for density_value
#include "density/fast_density.hpp"    // for topo_fastrho
#include "lib/eigen.hpp"               // for eigenval
#include "lib/finite_diff.hpp"         // for d2f_dx2_order6, d2f_dxdy_order6

namespace density {

namespace {

constexpr double lapl_step = 0.003;
constexpr double inverse_lapl_step = 333.33333333333331;
constexpr double hess_step = 0.005;

}  // namespace

double laplacian(const std::array<double, 3>& r) {
  const double f0 = density_module::density_value(r);
  double sum = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    lib::Stencil7 f{};
    f[3] = f0;
    for (int m : {-3, -2, -1, 1, 2, 3}) {
      std::array<double, 3> p = r;
      p[axis] += m * lapl_step;
      f[m + 3] = density_module::density_value(p);
    }
    sum += lib::d2f_dx2_order6(f, lapl_step);
  }
  return sum;
}

double lapl_fast(const std::array<double, 3>& r) {
  double s = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    std::array<double, 3> p = r;
    p[axis] = r[axis] + lapl_step;
    s += density_module::density_value(p);
    p[axis] = r[axis] - lapl_step;
    s += density_module::density_value(p);
  }
  const double f0 = density_module::density_value(r);
  return (s - 6.0 * f0) * inverse_lapl_step * inverse_lapl_step;
}

void hessian_ord4(PointFunction f, const std::array<double, 3>& r, Mat3& h) {
  const double step = hess_step;
  const double f0 = f(r);
  for (int a = 0; a < 3; ++a) {
    std::array<double, 5> g{};
    for (int m = -2; m <= 2; ++m) {
      if (m == 0) {
        g[2] = f0;
        continue;
      }
      std::array<double, 3> p = r;
      p[a] += m * step;
      g[m + 2] = f(p);
    }
    h[a][a] = (16.0 * (g[3] + g[1]) - 30.0 * g[2] - (g[4] + g[0])) / (12.0 * step * step);
  }
  // Nested fourth-order first differences over the plane of two axes.
  static constexpr double c[5] = {1.0, -8.0, 0.0, 8.0, -1.0};
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      double sum = 0.0;
      for (int i = -2; i <= 2; ++i) {
        if (i == 0) continue;
        double inner = 0.0;
        for (int j = -2; j <= 2; ++j) {
          if (j == 0) continue;
          std::array<double, 3> p = r;
          p[a] += i * step;
          p[b] += j * step;
          inner += c[j + 2] * f(p);
        }
        sum += c[i + 2] * inner;
      }
      h[a][b] = h[b][a] = sum / (144.0 * step * step);
    }
  }
}

std::array<double, 3> symmetric_eigenvalues(const Mat3& m) {
  lib::Mat3 vec{};
  lib::Vec3 val{};
  lib::eigenval(m, vec, val);
  return val;
}

double lambda_eigenvalue(const std::array<double, 3>& r, int k) {
  Mat3 h{};
  hessian_ord4(&density_module::density_value, r, h);
  const std::array<double, 3> e = symmetric_eigenvalues(h);
  return e[std::clamp(k, 1, 3) - 1];
}

void topo_fasthess(const std::array<double, 3>& r, Mat3& h) {
  const double step = hess_step;
  const double f0 = topo_fastrho(r);
  for (int a = 0; a < 3; ++a) {
    lib::Stencil7 f{};
    f[3] = f0;
    for (int m : {-3, -2, -1, 1, 2, 3}) {
      std::array<double, 3> p = r;
      p[a] += m * step;
      f[m + 3] = topo_fastrho(p);
    }
    h[a][a] = lib::d2f_dx2_order6(f, step);
  }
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
      h[a][b] = h[b][a] = lib::d2f_dxdy_order6(g, step, filemodule::Stream::report);
    }
  }
}

}  // namespace density
