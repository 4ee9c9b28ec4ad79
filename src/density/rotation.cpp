// Rotation matrices of real spherical harmonics, Euler angles of local frames, and the rotation of
// every atom's multipole populations into the global Cartesian frame.
#include "density/rotation.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>

#include "lib/angles.hpp"          // for atgt
#include "lib/fortran_format.hpp"  // for fmt_a, fmt_f, fmt_i
#include "lib/matrix_inverse.hpp"  // for minv
#include "lib/random_numbers.hpp"  // for factorial_n, binomialcoef
#include "lib/vectors.hpp"         // for mat_vec
#include "model/atom_lookup.hpp"   // for fullatom
#include "shell/errors.hpp"        // for errorw, RunEnd
#include "shell/writers.hpp"       // for write_line, write_free

namespace density {

namespace {

constexpr double pi = 3.14159265358979323846;
// This is 1/(4 pi) to seven digits, which bounds the precision of slot 1 in plm_rotation.
constexpr double one_over_four_pi = 0.07957747;

// Row l - 1 serves order l through its first 2l + 1 entries; the zeros that fill the rest must not
// become divisors. Components run from m = l down, cosine before sine, with m = 0 last. The matrix
// builders use ratios within one row, so a factor common to a row cancels out.
const std::array<std::array<double, 13>, 6> table_L = {{
    {1, 1, 1},
    {3, 6, 3, 3, 0.5},
    {15, 15, 15, 30, 1.5, 1.5, 0.5},
    {105, 420, 105, 105, 7.5, 15, 2.5, 2.5, 0.625},
    {945, 945, 945, 945, 52.5, 52.5, 52.5, 52.5, 1.875, 1.875, 0.125},
    {10395, 10395, 10395, 10395, 472.5, 472.5, 157.5, 157.5, 13.125, 13.125, 2.625, 2.625, 0.0625},
}};

// Same layout as table_L but applied inversely: the element at row i, column j is multiplied by
// L[j] / L[i] and by N[i] / N[j].
const std::array<std::array<double, 13>, 6> table_N = {{
    {0.31831, 0.31831, 0.31831},
    {0.375, 0.75, 0.75, 0.75, 0.206748},
    {0.424413, 0.424413, 1.0, 2.0, 0.320333, 0.320333, 0.244854},
    {0.46875, 1.875, 1.25, 1.25, 0.330591, 0.661182, 0.474002, 0.474002, 0.347086},
    {0.5093, 0.5093, 1.5, 1.5, 0.34515, 0.34515, 1.6875, 1.6875, 0.32298, 0.32298, 0.07674},
    {0.54687, 0.54687, 1.75, 1.75, 0.36104, 0.36104, 0.65132, 0.65132, 0.32611, 0.32611, 0.41721, 0.41721,
     0.04171},
}};

// m of component i (1-based) of order l, and whether it is of sine type.
inline int comp_m(int l, int i) { return l + 1 - (i + 1) / 2; }
// For l = 2, i = 1 to 5 gives m = 2, 2, 1, 1, 0; the last i is odd, so m = 0 counts as cosine
// type.
inline bool comp_sine(int i) { return i % 2 == 0; }

long long factorial(int n) { return static_cast<long long>(lib::factorial_n(n)); }

long long binomial(int n, int k) { return lib::binomialcoef(n, k); }

// Inverse in place (Gauss-Jordan with complete pivoting); returns the determinant, 0 when singular.
double invert(LevelMatrix& a, int n) {
  // Room for the largest level, 13 x 13; smaller ones are packed without gaps because minv
  // receives a span of n * n numbers.
  std::array<double, 169> flat{};
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) flat[i * n + j] = a[i][j];
  double det = 0.0;
  lib::minv(std::span<double>(flat.data(), n * n), n, det);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i][j] = flat[i * n + j];
  return det;
}

[[noreturn]] void nullvector(int atom) {
  shell::errorw(0, " zero length axis vector,  atom :" + model::fullatom(atom));
}

// Rotates the populations of level l with the level's own factor tables.
void apply_rotation(std::span<const double> p, int l, int atom, double alpha, double gamma, double cos_beta,
                    std::span<double> out) {
  multipol_mat_rot(p, 2 * l + 1, l + 1, atom, table_L[l - 1], table_N[l - 1], alpha, gamma, cos_beta, out);
}

// Both vectors are fractional and the cell may be oblique, so they are made Cartesian before the
// product; for unit vectors the result is the cosine of their angle.
double metric_dot(const DensityModel& model, const Vec3& u, const Vec3& v) {
  const Vec3 cu = lib::mat_vec(model.frac2orth, u), cv = lib::mat_vec(model.frac2orth, v);
  return cu[0] * cv[0] + cu[1] * cv[1] + cu[2] * cv[2];
}

// Divides the transposed cofactors by the determinant, so m must be non-singular.
Mat3 inverse3(const Mat3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat3 r{};
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return r;
}

}  // namespace

const std::array<double, 13>& rotation_factors_L(int l) { return table_L[l - 1]; }
const std::array<double, 13>& rotation_factors_N(int l) { return table_N[l - 1]; }

// Computes the reduced rotation elements d(m', m) of order l from the half angle of beta. Row 6 +
// m' leaves room for m' down to -6; m starts at 0 because rosh reads no negative m. Check with l =
// 1, m = m' = 0, cos_beta = 0.5: t = 0 gives c^2 = 0.75, t = 1 gives -s^2 = -0.25, and their sum
// 0.5 is cos_beta.
void ccmm(ReducedMatrix& d, int l, double cos_beta) {
  double c = std::sqrt((cos_beta + 1.0) * 0.5);
  // Rounding can put cos_beta just above 1; without the cap the next root would be taken of a
  // negative number.
  if (c > 1.0) c = 1.0;
  const double s = std::sqrt(1.0 - c * c);
  for (int m = 0; m <= l; ++m) {
    for (int mp = -l; mp <= l; ++mp) {
      double sum = 0.0;
      // These limits keep both binomials in range and the exponents of c and s at zero or above.
      const int t0 = std::max(0, m - mp), t1 = std::min(l + m, l - mp);
      for (int t = t0; t <= t1; ++t) {
        const double sign = (t % 2 == 0) ? 1.0 : -1.0;
        sum += sign * static_cast<double>(binomial(l + m, t)) *
               static_cast<double>(binomial(l - m, l - mp - t)) * std::pow(c, 2 * l - 2 * t + m - mp) *
               std::pow(s, 2 * t - m + mp);
      }
      const double sigma = (mp < 0 && (-mp) % 2 == 1) ? -1.0 : 1.0;
      d[6 + mp][m] = sigma * sum;
    }
  }
}

// Builds the real matrix of order l for a general beta: each element joins d at +mj and -mj, with
// gamma acting on the rows and alpha on the columns. The four cases are the cosine or sine type of
// row i and column j.
void rosh(LevelMatrix& r, int l, double alpha, const ReducedMatrix& d, double gamma,
          const std::array<double, 13>& L, const std::array<double, 13>& N) {
  const int n = 2 * l + 1;
  for (int i = 1; i <= n; ++i) {
    const int mi = comp_m(l, i);
    for (int j = 1; j <= n; ++j) {
      const int mj = comp_m(l, j);
      const double a = mj * alpha + mi * gamma;
      const double b = mi * gamma - mj * alpha;
      const double dp = d[6 + mj][mi], dq = d[6 - mj][mi];
      double t;
      if (!comp_sine(i) && !comp_sine(j)) {
        t = std::cos(a) * dp + std::cos(b) * dq;
      } else if (!comp_sine(i)) {
        t = std::sin(a) * dp - std::sin(b) * dq;
      } else if (!comp_sine(j)) {
        t = -std::sin(a) * dp - std::sin(b) * dq;
      } else {
        t = std::cos(a) * dp - std::cos(b) * dq;
      }
      // For mj = 0 both terms read the same element of d with the same angle and add up to twice
      // the value, so half is taken.
      const double h = (mj == 0) ? 0.5 : 1.0;
      r[i - 1][j - 1] = t * h * static_cast<double>(factorial(l - mj)) /
                        static_cast<double>(factorial(l - mi)) * (L[j - 1] / L[i - 1]) *
                        (N[i - 1] / N[j - 1]);
    }
  }
}

// Replaces rosh when local z lies along +Z or -Z, where a single angle about the axis is left.
// Components of different m do not mix, so w has a 2 x 2 block for each m above 0: for l = 2, m =
// 2 takes indices 0 and 1, m = 1 takes 2 and 3, and m = 0 takes 4.
void roshcb(LevelMatrix& r, double cos_beta, int l, double alpha, const std::array<double, 13>& L,
            const std::array<double, 13>& N) {
  const int n = 2 * l + 1;
  LevelMatrix w{};
  const int m0 = n - 1;  // 0-based index of the m = 0 component
  // multipol_mat_rot comes here with |cos_beta| above 0.999, so this test just tells +Z from -Z.
  if (cos_beta >= -0.99) {
    w[m0][m0] = 1.0;
    for (int m = 1; m <= l; ++m) {
      const int ip = 2 * (l - m), im = ip + 1;
      const double phi = m * alpha;
      w[ip][ip] = std::cos(phi);
      w[im][im] = std::cos(phi);
      w[ip][im] = -std::sin(phi);
      w[im][ip] = std::sin(phi);
    }
  } else {
    // With the axis reversed, m = 0 takes the sign (-1)^l, cosine components (-1)^(l+m) and sine
    // components the opposite. For l = 1 and alpha = 0 the diagonal is 1, -1, -1: a half turn, not
    // a mirror.
    w[m0][m0] = (l % 2 == 0) ? 1.0 : -1.0;
    for (int m = 1; m <= l; ++m) {
      const int ip = 2 * (l - m), im = ip + 1;
      const double phi = m * alpha;
      const double e = ((l + m) % 2 == 0) ? 1.0 : -1.0;
      w[ip][ip] = e * std::cos(phi);
      w[im][im] = -e * std::cos(phi);
      w[ip][im] = -e * std::sin(phi);
      w[im][ip] = -e * std::sin(phi);
    }
  }
  // Stored transposed and with the table ratios of rosh, so that multipol_mat_rot can invert
  // either matrix in the same way.
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) r[j][i] = w[i][j] * (L[i] / L[j]) * (N[j] / N[i]);
  }
}

// Multiplies the populations, as a row vector, by the inverse of the matrix from rosh or roshcb. n
// must be 2 * lp1 - 1, and p and out must be separate storage, since out is written while p is
// still being read. gamma has no effect when |cos_beta| exceeds 0.999.
void multipol_mat_rot(std::span<const double> p, int n, int lp1, int atom, const std::array<double, 13>& L,
                      const std::array<double, 13>& N, double alpha, double gamma, double cos_beta,
                      std::span<double> out) {
  const int l = lp1 - 1;
  LevelMatrix r{};
  if (std::abs(cos_beta) <= 0.999) {
    ReducedMatrix d{};
    ccmm(d, l, cos_beta);
    rosh(r, l, alpha, d, gamma, L, N);
  } else {
    roshcb(r, cos_beta, l, alpha, L, N);
  }
  if (invert(r, n) == 0.0) nullvector(atom);
  for (int k = 0; k < n; ++k) {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += p[j] * r[j][k];
    out[k] = s;
  }
}

// The rows of q are the local axes in Cartesian components. alpha comes from the Z components of
// local x and y, gamma from the X and Y components of local z; all four vanish when local z lies
// along Z, so callers must keep away from that axis. The clamp absorbs rounding, as a value below
// -1 would give ccmm a negative root.
void euler_of_matrix(const Mat3& q, double& alpha, double& cos_beta, double& gamma) {
  cos_beta = std::clamp(q[2][2], -1.0, 1.0);
  alpha = std::atan2(q[1][2], q[0][2]);
  if (alpha < 0.0) alpha += 2.0 * pi;
  gamma = std::atan2(q[2][1], -q[2][0]);
  if (gamma < 0.0) gamma += 2.0 * pi;
}

// Picks one of three routes by the tilt of local z. The limit must agree with the one in
// multipol_mat_rot: a frame described by two angles has to reach rosh, since roshcb takes no
// gamma.
void rotate_level(std::span<const double> p, int l, const Mat3& q, int atom, std::span<double> out) {
  if (std::abs(q[2][2]) <= 0.999) {
    double alpha, cos_beta, gamma;
    euler_of_matrix(q, alpha, cos_beta, gamma);
    apply_rotation(p, l, atom, alpha, gamma, cos_beta, out);
    return;
  }
  // The zeros are compared exactly, so even a tiny tilt takes the route further down. In the exact
  // case, a frame turned by +30 degrees about Z has q[1][0] = -0.5 and q[0][0] = 0.866, giving
  // alpha = -30 degrees.
  if (q[0][2] == 0.0 && q[1][2] == 0.0 && q[2][0] == 0.0 && q[2][1] == 0.0) {
    // Local z exactly along +Z or -Z: a turn about Z (and a half turn about Y).
    const double alpha = std::atan2(q[2][2] * q[1][0], q[0][0]);
    apply_rotation(p, l, atom, alpha, 0.0, q[2][2], out);
    return;
  }
  // A near-axial frame: Q = A T with T the frame (x = Y, y = Z, z = X) and A = Q T^t, both far from
  // the axis, so both Euler constructions are well conditioned and the small tilt is kept.
  const Mat3 t = {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}};
  // T just permutes axes, so row i of A is q[i][1], q[i][2], q[i][0]. A local z of (0.02, 0,
  // 0.9998) gives a[2][2] = 0.02, well inside the general branch, and t[2][2] is 0.
  Mat3 a{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) a[i][j] = q[i][0] * t[j][0] + q[i][1] * t[j][1] + q[i][2] * t[j][2];
  }
  // Holds the populations between the two rotations, A first and then T; a separate buffer is
  // needed because apply_rotation cannot work in place.
  std::array<double, 13> mid{};
  double alpha, cos_beta, gamma;
  euler_of_matrix(a, alpha, cos_beta, gamma);
  apply_rotation(p, l, atom, alpha, gamma, cos_beta, std::span<double>(mid.data(), 2 * l + 1));
  euler_of_matrix(t, alpha, cos_beta, gamma);
  apply_rotation(std::span<const double>(mid.data(), 2 * l + 1), l, atom, alpha, gamma, cos_beta, out);
}

// With the vectors returned here, metric_dot of x_axis and a fractional vector gives that vector's
// Cartesian X component, and likewise for Y and Z; euler_of_axes depends on this.
void popaxes(const DensityModel& model, Vec3& x_axis, Vec3& y_axis, Vec3& z_axis) {
  filemodule::write_line(filemodule::Stream::check, " start popaxes");
  // The Cartesian unit vectors seen in fractional components: the columns of the inverse matrix.
  const Mat3 inv = inverse3(model.frac2orth);
  for (int i = 0; i < 3; ++i) {
    x_axis[i] = inv[i][0];
    y_axis[i] = inv[i][1];
    z_axis[i] = inv[i][2];
  }
  filemodule::write_free(filemodule::Stream::check, "done popaxes");
}

// atom counts from 1. The stored axes become the rows of q and must be perpendicular unit vectors,
// since rotate_level reads q[2][2] as the cosine of beta.
Mat3 local_frame_matrix(const DensityModel& model, int atom) {
  const ModelAtom& a = model.atoms[atom - 1];
  Mat3 q{};
  for (int i = 0; i < 3; ++i) {
    const Vec3 frac = {a.local_axes[3 * i], a.local_axes[3 * i + 1], a.local_axes[3 * i + 2]};
    q[i] = lib::mat_vec(model.frac2orth, frac);
  }
  return q;
}

void euler_of_axes(const DensityModel& model, int atom, const Vec3& lx, const Vec3& ly, const Vec3& lz,
                   const Vec3& x_axis, const Vec3& y_axis, const Vec3& z_axis, double& alpha,
                   double& cos_beta, double& gamma) {
  // The atom's label is only needed by the message of an undefined angle.
  auto angle = [atom](double y, double x) {
    return lib::atgt(y, x, x == 0.0 && y == 0.0 ? model::fullatom(atom) : std::string());
  };
  cos_beta = metric_dot(model, z_axis, lz);
  if (std::abs(cos_beta) <= 0.999) {
    alpha = angle(metric_dot(model, z_axis, ly), metric_dot(model, z_axis, lx));
    gamma = angle(metric_dot(model, y_axis, lz), -metric_dot(model, x_axis, lz));
  } else {
    // Close to the axis, alpha and gamma turn about practically the same line and cannot be told
    // apart, so alpha carries the whole turn.
    gamma = 0.0;
    alpha = angle(cos_beta * metric_dot(model, x_axis, ly), metric_dot(model, x_axis, lx));
  }
}

void eulerian(const DensityModel& model, int atom, const Vec3& x_axis, const Vec3& y_axis, const Vec3& z_axis,
              double& alpha, double& cos_beta, double& gamma) {
  const ModelAtom& a = model.atoms[atom - 1];
  filemodule::write_line(filemodule::Stream::check,
                         fortran::fmt_a(a.name, 5) + " " + fortran::fmt_a(a.axis_code, 3));
  const Vec3 lx = {a.local_axes[0], a.local_axes[1], a.local_axes[2]};
  const Vec3 ly = {a.local_axes[3], a.local_axes[4], a.local_axes[5]};
  const Vec3 lz = {a.local_axes[6], a.local_axes[7], a.local_axes[8]};
  euler_of_axes(model, atom, lx, ly, lz, x_axis, y_axis, z_axis, alpha, cos_beta, gamma);
}

// The record has m = 0 first, then cosine and sine pairs of rising m; v needs m = l first and m =
// 0 last. For l = 2, pop[5] goes to v[4], pop[6] and pop[7] to v[2] and v[3], pop[8] and pop[9] to
// v[0] and v[1]. For l = 6 the last index read is 49, the end of the record.
void level_in_rotation_order(const std::array<double, 50>& pop, int l, std::array<double, 13>& v) {
  v = {};
  const int n = 2 * l + 1;
  const int offset = l * l + 1;  // record index of the order's first population
  // Dipoles are recorded with m = 0 already last, so they keep their order.
  if (l == 1) {
    for (int k = 0; k < 3; ++k) v[k] = pop[offset + k];
    return;
  }
  v[n - 1] = pop[offset];
  for (int k = 1; k <= l; ++k) {
    v[2 * (l - k)] = pop[offset + 2 * k - 1];
    v[2 * (l - k) + 1] = pop[offset + 2 * k];
  }
}

// Tells whether component c changes sign when one local axis is reversed. s is the sum of the two
// axis numbers from the axis code and selects the third axis: 3 reverses Z, 4 reverses Y, 5
// reverses X. For l = 1 these flip c = 3, c = 2 and c = 1 respectively; other sums flip nothing.
bool reflected_component(int l, int c, int s) {
  const int m = comp_m(l, c);
  const bool sine = comp_sine(c) && c != 2 * l + 1;
  if (s == 3) return (l + m) % 2 == 1;
  if (s == 4) return sine;
  if (s == 5) return m != 0 && (sine ? m % 2 == 0 : m % 2 == 1);
  return false;
}

// Does not rotate yet: it fills levels[l - 1][i] with the local populations in rotation order,
// signs adjusted for left-handed frames. It also changes the model, where a zero multiplicity
// becomes 1 so that it can serve as a divisor.
void rotmultipole(DensityModel& model, LevelArrays& levels) {
  using fortran::fmt_a;
  using fortran::fmt_f;
  using fortran::fmt_i;
  const auto check = filemodule::Stream::check;
  filemodule::write_free(check, "start rotmultipole");
  const int natom = static_cast<int>(model.atoms.size());
  for (ModelAtom& a : model.atoms) {
    if (a.multiplicity == 0.0) a.multiplicity = 1.0;
  }
  for (auto& lv : levels) lv.assign(natom, std::array<double, 13>{});
  if (model.write_axes_info) model.write_axes_info();
  filemodule::write_free(check, "ATOM  RES  NR     NSF     OCC      XYZ   ");
  for (int i = 0; i < natom; ++i) {
    const ModelAtom& a = model.atoms[i];
    std::string code = a.axis_code;
    // Padding makes code[1] and code[2] valid for a short axis code.
    code.resize(3, ' ');
    for (char& ch : code) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    int first = 0, second = 0;
    const auto axis_number = [](char ch) { return ch == 'X' ? 1 : ch == 'Y' ? 2 : ch == 'Z' ? 3 : 0; };
    if (code == "3ZB") {
      first = 3, second = 1;
    } else if (code == "3ZX" || code == "3BZ") {
      first = 1, second = 2;
    } else {
      // A character other than X, Y or Z gives 0, which rules out the sign changes below.
      first = axis_number(code[1]);
      second = axis_number(code[2]);
    }
    filemodule::write_line(check, fmt_a(a.name, 5) + "  " + fmt_a(a.resname, 3) + fmt_i(a.resnumber, 4) +
                                      fmt_i(a.species, 6) + fmt_f(a.occupancy, 7, 3) +
                                      fmt_f(a.frac[0], 9, 5) + fmt_f(a.frac[1], 9, 5) +
                                      fmt_f(a.frac[2], 9, 5));
    const char mark = static_cast<char>(
        std::tolower(static_cast<unsigned char>(a.axis_code.empty() ? ' ' : a.axis_code[0])));
    const bool left_handed = (mark == '-' || mark == 'n') && first != 0 && second != 0;
    const int s = std::abs(first + second);
    for (int l = 1; l <= 6; ++l) {
      const int n = 2 * l + 1;
      auto& v = levels[l - 1][i];
      level_in_rotation_order(a.pop, l, v);
      // The Euler matrices describe proper rotations and cannot contain a mirror, so a left-handed
      // frame is handled through the signs of its populations.
      if (left_handed) {
        for (int c = 1; c <= n; ++c)
          if (reflected_component(l, c, s)) v[c - 1] = -v[c - 1];
      }
    }
  }
  filemodule::write_free(check, "rotmultipole done");
}

void plm_rotation(multipoles::PlmArray& plm, DensityModel& model) {
  const auto check = filemodule::Stream::check;
  filemodule::write_free(check, "start  subroutine plm_rotation ");
  LevelArrays levels;
  rotmultipole(model, levels);
  // Must come before the atom loop, where eulerian and local_frame_matrix read the local axes.
  if (model.compute_local_axes) model.compute_local_axes(model);
  Vec3 gx, gy, gz;
  popaxes(model, gx, gy, gz);
  const int natom = static_cast<int>(model.atoms.size());
  multipoles::create_multipoles(plm, natom);
  static const char* const tags[6] = {"DIP ", "QUA ", "OCT ", "HEX ", "32P ", "64P "};
  // Slots count from 1. Order 4 ends at slot 25 and order 5 starts at 27, so slot 26 keeps the
  // zero from create_multipoles; order 6 ends at 38 + 12 = 50, the last slot.
  static const int first_slot[6] = {2, 5, 10, 17, 27, 38};
  for (int i = 1; i <= natom; ++i) {
    const ModelAtom& a = model.atoms[i - 1];
    // The monopole is spherical and needs no rotation; an atom of level 1 is complete after it.
    plm[i - 1][0] = one_over_four_pi * a.pop[1];
    if (a.level == 1) continue;
    double alpha, cos_beta, gamma;
    eulerian(model, i, gx, gy, gz, alpha, cos_beta, gamma);
    const Mat3 q = local_frame_matrix(model, i);
    for (int l = 1; l <= 6; ++l) {
      const int n = 2 * l + 1;
      std::array<double, 13> v = levels[l - 1][i - 1];
      // These sign changes act on the sine component of m = 3 for l = 3 and l = 4. They must
      // precede rotate_level, which mixes the components.
      if (l == 3) v[1] = -v[1];
      if (l == 4) v[3] = -v[3];
      if (l == 5) {
        for (int k = 0; k < n; ++k) v[k] = -v[k];
      }
      std::array<double, 13> out{};
      rotate_level(std::span<const double>(v.data(), n), l, q, i, std::span<double>(out.data(), n));
      double total = 0.0;
      for (int k = 0; k < n; ++k) total += std::abs(out[k]);
      // The threshold affects the listing alone; smaller populations are still stored below, in
      // rotation order with m = 0 last.
      if (total > 0.001) {
        std::string line = tags[l - 1];
        for (int k = 0; k < n; ++k) line += fortran::fmt_f(out[k], 8, 3);
        filemodule::write_line(check, line);
      }
      for (int k = 0; k < n; ++k) plm[i - 1][first_slot[l - 1] - 1 + k] = out[k];
    }
  }
  filemodule::write_line(check, "");
  filemodule::write_free(check, "done  plm_rotation ");
}

}  // namespace density
