// Finite-difference gradients and Hessians of a property evaluator.
#include "lib/derivatives.hpp"

#include "lib/finite_diff.hpp"  // for the difference stencils

namespace lib {
namespace {

// Samples a function around a point and hands most of the values to the difference stencils. These
// versions take a plain function pointer and follow the same steps as the templates in the header,
// so a change to one belongs in the other too. The Hessians compute the diagonal and the upper
// triangle, then mirror the latter.
constexpr double hessian_step = 0.005;

// Passing the same axis twice with db = 0 moves along one axis, as the diagonal and gradient loops
// do.
Vec3 displaced(const Vec3& r, int a, double da, int b, double db) {
  Vec3 p = r;
  p[a] += da;
  p[b] += db;
  return p;
}

// Mirrors the three mixed elements computed into the upper triangle.
void mirror(Mat3& h) {
  h[1][0] = h[0][1];
  h[2][0] = h[0][2];
  h[2][1] = h[1][2];
}

constexpr int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};

}  // namespace

void get_hessian(Evaluator f, const Vec3& r, Mat3& h) {
  const double s = hessian_step;
  const double f0 = f(r);
  for (int a = 0; a < 3; ++a) {
    lib::Stencil7 line{};
    for (int n = -3; n <= 3; ++n) line[n + 3] = n == 0 ? f0 : f(displaced(r, a, n * s, a, 0.0));
    h[a][a] = lib::d2f_dx2_order6(line, s);
  }
  for (const auto& [a, b] : pairs) {
    // Only the two diagonals of the 7x7 table enter the sixth-order mixed stencil.
    lib::Table7 t{};
    for (int n = 1; n <= 3; ++n) {
      for (int sa : {-1, 1}) {
        // For n = 2 the four points land at indices 1 and 5, two steps either side of the centre
        // index 3.
        for (int sb : {-1, 1}) t[sa * n + 3][sb * n + 3] = f(displaced(r, a, sa * n * s, b, sb * n * s));
      }
    }
    h[a][b] = lib::d2f_dxdy_order6(t, s);
  }
  mirror(h);
}

void get_hessian_ord4(Evaluator f, const Vec3& r, Mat3& h) {
  const double s = hessian_step;
  const double f0 = f(r);
  for (int a = 0; a < 3; ++a) {
    lib::Stencil5 line{};
    for (int n = -2; n <= 2; ++n) line[n + 2] = n == 0 ? f0 : f(displaced(r, a, n * s, a, 0.0));
    h[a][a] = lib::d2f_dx2_order4(line, s);
  }
  for (const auto& [a, b] : pairs) {
    lib::Table5 t{};
    for (int m = -2; m <= 2; ++m) {
      // Points with m or n zero are skipped and stay 0 in the table, leaving 16 evaluations per
      // pair.
      if (m == 0) continue;
      for (int n = -2; n <= 2; ++n) {
        if (n != 0) t[m + 2][n + 2] = f(displaced(r, a, m * s, b, n * s));
      }
    }
    h[a][b] = lib::d2f_dxdy_order4(t, s);
  }
  mirror(h);
}

double gradient_norm2(const Vec3& r, Evaluator f, std::string_view code) {
  const double s = code.substr(0, 3) == "POT" ? 0.07 : 0.001;
  double sum = 0.0;
  for (int a = 0; a < 3; ++a) {
    lib::Stencil7 line{};
    // line[3] stays 0: a central first difference has no centre term.
    for (int n = 1; n <= 3; ++n) line[3 - n] = f(displaced(r, a, -n * s, a, 0.0));
    for (int n = 1; n <= 3; ++n) line[3 + n] = f(displaced(r, a, n * s, a, 0.0));
    const double g = lib::df_dx_order6(line, s);
    sum += g * g;
  }
  return sum;
}

Vec3 gradient_simpl(const Vec3& r, double h, Evaluator f) {
  Vec3 g{};
  for (int a = 0; a < 3; ++a) {
    // Half a step to each side puts the two points h apart, hence the division by h.
    const double minus = f(displaced(r, a, -0.5 * h, a, 0.0));
    const double plus = f(displaced(r, a, 0.5 * h, a, 0.0));
    g[a] = (plus - minus) / h;
  }
  return g;
}

// Returns the squared length; no root is taken.
double gradient_norm_simpl(const Vec3& r, double h, Evaluator f) {
  const Vec3 g = gradient_simpl(r, h, f);
  return g[0] * g[0] + g[1] * g[1] + g[2] * g[2];
}

double gradient_basin(const Vec3& r, const Vec3& u, Evaluator f) {
  const Vec3 minus{r[0] - 0.005 * u[0], r[1] - 0.005 * u[1], r[2] - 0.005 * u[2]};
  const Vec3 plus{r[0] + 0.005 * u[0], r[1] + 0.005 * u[1], r[2] + 0.005 * u[2]};
  const double fm = f(minus);
  // The points lie 0.01 apart for a unit u, hence the factor 100; a u of length 2 would double the
  // result.
  return (f(plus) - fm) * 100.0;
}

}  // namespace lib
