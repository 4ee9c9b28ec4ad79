// Laplacian, Hessian eigenvalues and the fast-density Hessian by finite differences of the evaluators.
#include "density/laplacian.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "density/density_module.hpp"  // for density_value
#include "density/fast_density.hpp"    // for topo_fastrho

namespace density {

namespace {

constexpr double lapl_step = 0.003;
constexpr double inverse_lapl_step = 333.33333333333331;
constexpr double hess_step = 0.005;

// Sixth-order central second derivative from f(-3..3) (f[0] is f(-3)).
double d2f_dx2_order6(const std::array<double, 7>& f, double h) {
  return (2.0 * (f[0] + f[6]) - 27.0 * (f[1] + f[5]) + 270.0 * (f[2] + f[4]) - 490.0 * f[3]) /
         (180.0 * h * h);
}

// Sixth-order mixed second derivative from the diagonal points g(n, n), g(n, -n), g(-n, n), g(-n, -n).
double d2f_dxdy_order6(const std::array<std::array<double, 4>, 4>& diag, double h) {
  // diag[n][0..3] = g(n,n), g(n,-n), g(-n,n), g(-n,-n) for n = 1..3
  const auto D = [&](int n) { return diag[n][0] - diag[n][1] - diag[n][2] + diag[n][3]; };
  return (270.0 * D(1) - 27.0 * D(2) + 2.0 * D(3)) / (720.0 * h * h);
}

}  // namespace

double laplacian(const std::array<double, 3>& r) {
  const double f0 = density_module::density_value(r);
  double sum = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    std::array<double, 7> f{};
    f[3] = f0;
    for (int m : {-3, -2, -1, 1, 2, 3}) {
      std::array<double, 3> p = r;
      p[axis] += m * lapl_step;
      f[m + 3] = density_module::density_value(p);
    }
    sum += d2f_dx2_order6(f, lapl_step);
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
  double total = 0.0;
  for (const auto& row : m)
    for (double x : row) total += x * x;
  if (total < 1e-30) return {0.0, 0.0, 0.0};
  // Cyclic Jacobi rotations.
  Mat3 a = m;
  for (int sweep = 0; sweep < 60; ++sweep) {
    const double off = a[0][1] * a[0][1] + a[0][2] * a[0][2] + a[1][2] * a[1][2];
    if (off <= 1e-30 * total) break;
    for (int p = 0; p < 2; ++p) {
      for (int q = p + 1; q < 3; ++q) {
        if (a[p][q] == 0.0) continue;
        const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (int k = 0; k < 3; ++k) {
          const double akp = a[k][p], akq = a[k][q];
          a[k][p] = c * akp - s * akq;
          a[k][q] = s * akp + c * akq;
        }
        for (int k = 0; k < 3; ++k) {
          const double apk = a[p][k], aqk = a[q][k];
          a[p][k] = c * apk - s * aqk;
          a[q][k] = s * apk + c * aqk;
        }
      }
    }
  }
  std::array<double, 3> e = {a[0][0], a[1][1], a[2][2]};
  std::sort(e.begin(), e.end(), [](double x, double y) { return x > y; });
  return e;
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
    std::array<double, 7> f{};
    f[3] = f0;
    for (int m : {-3, -2, -1, 1, 2, 3}) {
      std::array<double, 3> p = r;
      p[a] += m * step;
      f[m + 3] = topo_fastrho(p);
    }
    h[a][a] = d2f_dx2_order6(f, step);
  }
  for (int a = 0; a < 3; ++a) {
    for (int b = a + 1; b < 3; ++b) {
      std::array<std::array<double, 4>, 4> diag{};
      for (int n = 1; n <= 3; ++n) {
        const double s = n * step;
        const auto at = [&](double da, double db) {
          std::array<double, 3> p = r;
          p[a] += da;
          p[b] += db;
          return topo_fastrho(p);
        };
        diag[n] = {at(s, s), at(s, -s), at(-s, s), at(-s, -s)};
      }
      h[a][b] = h[b][a] = d2f_dxdy_order6(diag, step);
    }
  }
}

}  // namespace density
