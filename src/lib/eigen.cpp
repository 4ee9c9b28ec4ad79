// Symmetric eigen-solutions: shifted power iterations for 3x3 matrices, cyclic Jacobi for n x n.
#include "lib/eigen.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/platform.hpp"  // for the console pause

namespace lib {
namespace {

// Power iteration from (1, 1, 1): stops at a change below 1e-6 or after 100 products.
Vec3 power_iteration(const Mat3& m) {
  Vec3 v{1.0, 1.0, 1.0};
  double delta = 100.0;
  int count = 0;
  while (delta > 1.0e-6 && count < 100) {
    ++count;
    Vec3 w;
    for (int i = 0; i < 3; ++i) w[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
    double length = norme(w);
    if (length <= 1.0e-15) length = 1.0e-15;
    const double scale = 1.0 / length;
    for (double& c : w) c *= scale;
    delta = norme(Vec3{w[0] - v[0], w[1] - v[1], w[2] - v[2]});
    v = w;
  }
  return v;
}

double dot(const Vec3& u, const Vec3& v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

double rayleigh_quotient(const Mat3& a, const Vec3& v) {
  Vec3 av;
  for (int i = 0; i < 3; ++i) av[i] = a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2];
  return dot(v, av) / dot(v, v);
}

bool is_unit(const Vec3& v) { return std::abs(norme(v) - 1.0) < 1.0e-3; }

// Length of a v - lambda v.
double residual(const Mat3& a, const Vec3& v, double lambda) {
  Vec3 r;
  for (int i = 0; i < 3; ++i) r[i] = a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2] - lambda * v[i];
  return norme(r);
}

// The three compare-exchange steps that put the eigenvalues in descending order.
void sort_descending(Mat3& vec, Vec3& val) {
  constexpr int pairs[3][2] = {{0, 2}, {1, 2}, {0, 1}};
  for (const auto& pr : pairs) {
    if (val[pr[0]] < val[pr[1]]) {
      std::swap(val[pr[0]], val[pr[1]]);
      std::swap(vec[pr[0]], vec[pr[1]]);
    }
  }
}

template <class T>
bool jacobi_sweeps(std::span<T> ap, int n, std::span<T> d, std::span<T> v, int& nrot, std::span<T> b,
                   std::span<T> z) {
  // 1-based packed index of (i, j), i <= j.
  auto at = [&](int i, int j) -> T& { return ap[static_cast<std::size_t>(i + j * (j - 1) / 2 - 1)]; };
  auto vv = [&](int i, int j) -> T& { return v[static_cast<std::size_t>((i - 1) * n + (j - 1))]; };
  auto rotate = [](T& x, T& y, T s, T tau) {
    const T g = x, h = y;
    x = g - s * (h + g * tau);
    y = h + s * (g - h * tau);
  };

  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) vv(i, j) = (i == j) ? T(1) : T(0);
  for (int i = 1; i <= n; ++i) {
    b[i - 1] = d[i - 1] = at(i, i);
    z[i - 1] = T(0);
  }
  nrot = 0;

  for (int sweep = 1; sweep <= 50; ++sweep) {
    T sm = T(0);
    for (int q = 2; q <= n; ++q)
      for (int p = 1; p < q; ++p) sm += std::abs(at(p, q));
    if (sm == T(0)) return true;
    const T tresh = sweep < 4 ? T(0.2) * sm / T(n) / T(n) : T(0);
    for (int q = 2; q <= n; ++q) {
      for (int p = 1; p < q; ++p) {
        const T g = T(100) * std::abs(at(p, q));
        T& dp = d[p - 1];
        T& dq = d[q - 1];
        if (sweep > 4 && std::abs(dp) + g == std::abs(dp) && std::abs(dq) + g == std::abs(dq)) {
          at(p, q) = T(0);
          continue;
        }
        if (!(std::abs(at(p, q)) > tresh)) continue;
        T h = dq - dp;
        T t;
        if (std::abs(h) + g == std::abs(h)) {
          t = at(p, q) / h;
        } else {
          const T theta = T(0.5) * h / at(p, q);
          t = T(1) / (std::abs(theta) + std::sqrt(theta * theta + T(1)));
          if (theta < T(0)) t = -t;
        }
        const T c = T(1) / std::sqrt(t * t + T(1));
        const T s = t * c;
        const T tau = s / (T(1) + c);
        h = t * at(p, q);
        z[p - 1] -= h;
        z[q - 1] += h;
        dp -= h;
        dq += h;
        at(p, q) = T(0);
        for (int j = 1; j <= p - 1; ++j) rotate(at(j, p), at(j, q), s, tau);
        for (int j = p + 1; j <= q - 1; ++j) rotate(at(p, j), at(j, q), s, tau);
        for (int j = q + 1; j <= n; ++j) rotate(at(p, j), at(q, j), s, tau);
        for (int j = 1; j <= n; ++j) rotate(vv(j, p), vv(j, q), s, tau);
        ++nrot;
      }
    }
    for (int i = 0; i < n; ++i) {
      b[i] += z[i];
      d[i] = b[i];
      z[i] = T(0);
    }
  }

  return false;
}

// The extreme eigenvectors by Jacobi rotations, for the matrices on which the power iterations
// cannot find them. Same conventions as the iterations: rows 0 and 2
// have components of non-negative sum, row 1 = row 2 x row 0.
bool extremes_by_jacobi(const Mat3& a, Vec3& row1, double& lambda1, Vec3& row3, double& lambda3) {
  double ap[6] = {a[0][0], a[0][1], a[1][1], a[0][2], a[1][2], a[2][2]};
  double d[3], v[9], b[3], z[3];
  int nrot = 0;
  const bool converged = jacobi_sweeps<double>(ap, 3, d, v, nrot, b, z);
  int order[3] = {0, 1, 2};
  std::stable_sort(order, order + 3, [&](int i, int j) { return d[i] > d[j]; });
  auto column = [&](int k) {
    Vec3 c{v[0 * 3 + k], v[1 * 3 + k], v[2 * 3 + k]};
    if (c[0] + c[1] + c[2] < 0.0)
      for (double& x : c) x = -x;
    return c;
  };
  row1 = column(order[0]);
  lambda1 = d[order[0]];
  row3 = column(order[2]);
  lambda3 = d[order[2]];
  return converged;
}

// Not converged: tell the user, and wait for a line when someone is at the console.
void report_unconverged() {
  platform::Platform& console = platform::current();
  console.write_line(jacobi_unconverged_message);
  console.flush();
  if (console.console_is_terminal()) {
    std::string ignored;
    console.read_line(ignored);
  }
}

}  // namespace

bool eigenval(const Mat3& a, Mat3& vec, Vec3& val) {
  const double s = norm33sq(a);
  if (s < 1.0e-30) {
    val = {0.0, 0.0, 0.0};
    return true;
  }

  // Shift so that the iteration finds the end of the spectrum farthest from the smallest diagonal.
  double sigma = std::min({a[0][0], a[1][1], a[2][2]});
  if (sigma > 0.0) sigma = 0.0;
  Mat3 shifted = a;
  for (int i = 0; i < 3; ++i) shifted[i][i] -= sigma;
  Vec3 row1 = power_iteration(shifted);
  double lambda1 = rayleigh_quotient(a, row1);

  // Reflected matrix lambda1 I - a: the other end of the spectrum.
  Mat3 reflected;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) reflected[i][j] = (i == j ? lambda1 : 0.0) - a[i][j];
  Vec3 row3 = power_iteration(reflected);
  double lambda3 = rayleigh_quotient(a, row3);

  // The iterations fail when (1, 1, 1) lies in the null space of the iterated matrix, and converge
  // too slowly within 100 products when both ends of the shifted spectrum have nearly the same
  // magnitude; the pairs are then taken from Jacobi rotations instead.
  const bool finite_input = std::isfinite(s);
  const double tolerance = 5.0e-5 * std::sqrt(s);
  const bool found = std::isfinite(lambda1) && std::isfinite(lambda3) && is_unit(row1) && is_unit(row3) &&
                     std::abs(dot(row1, row3)) < 1.0e-3 && residual(a, row1, lambda1) <= tolerance &&
                     residual(a, row3, lambda3) <= tolerance;
  bool converged = true;
  if (finite_input && !found) converged = extremes_by_jacobi(a, row1, lambda1, row3, lambda3);

  const double lambda2 = (a[0][0] + a[1][1] + a[2][2]) - lambda1 - lambda3;
  Vec3 row2;
  crosuv(row3, row1, row2);
  vec = {row1, row2, row3};
  val = {lambda1, lambda2, lambda3};
  sort_descending(vec, val);
  return converged;
}

void jacob3(std::span<double> ap, int n, int /*np*/, int /*nn*/, std::span<double> d, std::span<double> v,
            int& nrot, std::span<double> b, std::span<double> z) {
  if (!jacobi_sweeps<double>(ap, n, d, v, nrot, b, z)) report_unconverged();
}

void sjacob3(std::span<float> ap, int n, int /*np*/, int /*nn*/, std::span<float> d, std::span<float> v,
             int& nrot, std::span<float> b, std::span<float> z) {
  if (!jacobi_sweeps<float>(ap, n, d, v, nrot, b, z)) report_unconverged();
}

}  // namespace lib
