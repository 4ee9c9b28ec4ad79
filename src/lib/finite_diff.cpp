// Finite-difference derivatives on caller-filled stencils, and interpolation.
#include "lib/finite_diff.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "lib/failure.hpp"  // for Failure

namespace lib {
namespace {

// Double difference D(n, m) of the 7 x 7 table around its centre (1 <= n, m <= 3).
double fhk(const Table7& t, int n, int m) {
  // Indices 1 to 3 keep 3 - n and 3 + n within 0..6 and off the centre. D(1, 2), for example, is
  // t[2][1] - t[2][5] - t[4][1] + t[4][5], and its leading term is 4 n m h² times the mixed
  // derivative.
  if (n < 1 || n > 3 || m < 1 || m > 3)  // a stencil index that cannot exist is a failure of the run
    throw Failure("  WARNING N or M are not available in FHKfunction in D2F_DXDY in mathematical_function");
  return t[3 - n][3 - m] - t[3 - n][3 + m] - t[3 + n][3 - m] + t[3 + n][3 + m];
}

// Neville's scheme on the npts points of the table starting at index `first` (0-based).
template <class T>
T neville(T h, std::span<const T> y, std::size_t first, int npts, T x) {
  // Room for four points, so npts must stay within 1..4; cubic_in_table caps it.
  T xa[4], c[4], d[4];
  for (int i = 0; i < npts; ++i) {
    xa[i] = h * static_cast<T>(first + static_cast<std::size_t>(i));
    c[i] = d[i] = y[first + static_cast<std::size_t>(i)];
  }
  // ns counts from 1 as in the scheme's usual statement.
  int ns = 1;
  T dif = std::abs(x - xa[0]);
  for (int i = 1; i <= npts; ++i) {
    const T dift = std::abs(x - xa[i - 1]);
    // The strict comparison keeps the lower point on a tie.
    if (dift < dif) {
      ns = i;
      dif = dift;
    }
  }
  T result = y[first + static_cast<std::size_t>(ns - 1)];
  --ns;
  // Each pass raises the degree by one. With points at 3h..6h and x = 4.3h, the start is y at 4h
  // (ns = 1 after the decrement), and the corrections are c[1], d[0], c[0].
  for (int m = 1; m <= npts - 1; ++m) {
    for (int i = 1; i <= npts - m; ++i) {
      const T ho = xa[i - 1] - x;
      const T hp = xa[i + m - 1] - x;
      const T w = c[i] - d[i - 1];
      // ho - hp is -m h up to rounding, so h must not be zero.
      const T den = w / (ho - hp);
      d[i - 1] = hp * den;
      c[i - 1] = ho * den;
    }
    T correction;
    // npts - m is at least 1 here, so ns = 0 takes the c branch and d[ns - 1] stays in range.
    if (2 * ns < npts - m) {
      correction = c[ns];
    } else {
      correction = d[ns - 1];
      --ns;
    }
    result += correction;
  }
  return result;
}

template <class T>
T cubic_in_table(T xmax, T h, std::span<const T> y, T x) {
  if (y.empty()) return T(0);
  // u is the 1-based position in the table: x = 4.3h gives 5.3, hence first = 4 and the abscissae
  // 3h..6h, two on each side of x.
  const T u = x / h + T(1);
  const double last = std::round(static_cast<double>(xmax / h + T(1)));  // halves away from zero
  // Never past the end of the table, whatever xmax says.
  const double n_points = std::min(last, static_cast<double>(y.size()));
  double first;  // 1-based index of the first of the four points
  // Written as a negation so that a NaN position also lands on the first points.
  if (!(u >= T(2)))
    first = 1;
  else if (std::floor(static_cast<double>(u)) + 2 > n_points)
    first = n_points - 3;
  else
    first = std::floor(static_cast<double>(u)) - 1;
  const int npts = static_cast<int>(std::min<std::size_t>(4, y.size()));
  // A table of fewer than four points is used whole from its start, and a small xmax cannot push
  // first below 1.
  first = std::clamp(first, 1.0, static_cast<double>(y.size()) - npts + 1);
  return neville<T>(h, y, static_cast<std::size_t>(first) - 1, npts, x);
}

}  // namespace

double df_dx_order4(const Stencil5& f, double h) { return (8.0 * (f[3] - f[1]) + f[0] - f[4]) / (12.0 * h); }

double df_dx_order6(const Stencil7& f, double h) {
  const double a = (f[4] - f[2]) / h, b = (f[5] - f[1]) / h, c = (f[6] - f[0]) / h;
  // For a slope s the quotients are 2s, 4s and 6s, and 90 - 36 + 6 = 60.
  return (45.0 * a - 9.0 * b + c) * (1.0 / 60.0);
}

double d2f_dx2_order4(const Stencil5& f, double h) {
  const double a = (f[1] + f[3] - 2.0 * f[2]) / h, b = (f[0] + f[4] - 2.0 * f[2]) / h;
  return (16.0 * a - b) / (12.0 * h);
}

double d2f_dx2_order6(const Stencil7& f, double h) {
  const double a = (f[2] + f[4] - 2.0 * f[3]) / h, b = (f[1] + f[5] - 2.0 * f[3]) / h,
               c = (f[0] + f[6] - 2.0 * f[3]) / h;
  return (270.0 * a - 27.0 * b + 2.0 * c) / (180.0 * h);
}

double d2f_dxdy_order4(const Table5& t, double h) {
  double g[5] = {};
  // Row 2 has zero weight in the outer derivative, so it is skipped and g[2] stays 0.
  for (int i : {0, 1, 3, 4}) g[i] = df_dx_order4(t[i], h);
  return (8.0 * (g[3] - g[1]) + g[0] - g[4]) / (12.0 * h);
}

double d2f_dxdy_order6(const Table7& t, double h) {
  const double d33 = fhk(t, 3, 3);
  const double d22 = fhk(t, 2, 2);
  const double d11 = fhk(t, 1, 1);
  // D(n, n) leads with 4 n² h²: 1080 - 432 + 72 = 720. The same weights cancel the n⁴ and n⁶
  // terms.
  return (270.0 * d11 - 27.0 * d22 + 2.0 * d33) / (720.0 * h * h);
}

double d2f_dxdy_order6_old(const Table7& t, double h) {
  auto d = [&](int n, int m) { return fhk(t, n, m); };
  // Product of two first-derivative stencils with weights 45, -9, 1, hence 60² = 3600.
  return (d(3, 3) - 9.0 * (d(2, 3) + d(3, 2)) + 45.0 * (d(1, 3) + d(3, 1)) + 81.0 * d(2, 2) -
          405.0 * (d(1, 2) + d(2, 1)) + 2025.0 * d(1, 1)) /
         (3600.0 * h * h);
}

double interpol3(double x1, double x2, double x3, double y1, double y2, double y3, double t) {
  const double a = x1 * x1, b = x2 * x2, c = x3 * x3;
  const double det = x3 * b - x2 * c - x3 * a + x1 * c + x2 * a - x1 * b;
  // det is the product of the abscissa differences up to sign, so this absolute limit depends on
  // their scale: spacing d gives 2d³.
  if (std::abs(det) < static_cast<double>(1.0e-10f))
    throw Failure("ERROR IN INTERPOLATION", "Pb in ipol function in elsub with T", "");
  const double q = x3 * y2 - x2 * y3 - x3 * y1 + x1 * y3 + x2 * y1 - x1 * y2;
  const double r = b * y3 - c * y2 - a * y3 + c * y1 + a * y2 - b * y1;
  const double s = x2 * a * y3 + x3 * b * y1 + x1 * c * y2 - x2 * c * y1 - x1 * b * y3 - x3 * a * y2;
  // Cramer's rule gives the coefficients s/det, r/det and q/det, summed here in Horner form.
  return s / det + t * (r / det + t * q / det);
}

double interpol4(double xmax, double h, std::span<const double> y, double x) {
  return cubic_in_table<double>(xmax, h, y, x);
}

float interpol4_real(float xmax, float h, std::span<const float> y, float x) {
  return cubic_in_table<float>(xmax, h, y, x);
}

}  // namespace lib
