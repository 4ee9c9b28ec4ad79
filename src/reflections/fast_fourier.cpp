// Mixed-radix fast Fourier transform: factor steps of 2, 3, 4, 5, 8 and any odd factor, along any axis.
//
// The lines of an axis are transformed a block at a time: the block's lines are gathered into work
// rows that hold one value of every line (real and imaginary parts apart), so that each step of the
// transform is the same arithmetic on whole rows, which the compiler turns into vector instructions.
// The steps are those of Stockham's self-sorting form: each reads one row set and writes the other,
// and the result comes out in natural order without a digit-reversal pass. Rotations come from one
// table of exp(sigma 2 pi i j / n) per axis, each entry from its own sine and cosine, so long lines
// keep full precision (no recurrence drift). The work rows of each thread are kept from call to call.
#include "reflections/fast_fourier.hpp"

#include <algorithm>
#include <cmath>
#include <memory>   // for the kept plans
#include <numbers>  // for std::numbers::pi
#include <string>
#include <utility>  // for std::move

#include "lib/failure.hpp"        // for lib::Failure on a bad axis number
#include "platform/platform.hpp"  // for advise_large_pages

namespace fast_fourier {

factor_list factorize(int length) {
  factor_list result;
  std::vector<int>& f = result.factors;
  int k = length;
  while (k % 16 == 0) {
    f.push_back(4);
    k /= 16;
  }
  for (int j = 3;; j += 2) {
    while (k % (j * j) == 0) {
      f.push_back(j);
      k /= j * j;
    }
    if (static_cast<long long>(j) * j > k) break;
  }
  if (k <= 4) {
    result.square_count = static_cast<int>(f.size());
    if (k != 1) f.push_back(k);
  } else {
    if (k % 4 == 0) {
      f.push_back(2);
      k /= 4;
    }
    result.square_count = static_cast<int>(f.size());
    for (int j = 2; j <= k; j = (j == 2) ? 3 : j + 2) {
      if (k % j == 0) {
        f.push_back(j);
        k /= j;
      }
    }
  }
  for (int i = result.square_count - 1; i >= 0; --i) f.push_back(f[i]);
  return result;
}

namespace {

constexpr double c72 = 0.3090169943749474;    // cos 72
constexpr double sn72 = 0.9510565162951535;   // sin 72
constexpr double sn120 = 0.8660254037844386;  // sin 120

// One step of the transform: `radix`-point transforms over every `span`-th position, after the
// steps of the factors before it (whose product is `span`).
struct step_plan {
  int radix = 1;
  int span = 1;
  // exp(sigma 2 pi i r k / (span radix)) for k = 0 .. span-1, r = 1 .. radix-1, at [k (radix-1) + r-1]
  std::vector<double> rotation_re, rotation_im;
  // cos(2 pi j / p) and sigma sin(2 pi j / p), j = 0 .. p-1, of an odd radix p above 5
  std::vector<double> cosine, sine;
};

// Everything one axis length needs; read only while the lines are transformed.
struct axis_plan {
  int length = 0;
  double sigma = -1.0;
  std::vector<step_plan> steps;
  int largest_radix = 1;

  axis_plan(int n, bool inverse) : length(n), sigma(inverse ? 1.0 : -1.0) {
    // The radices: 8 while eight divides, a last 4 or 2, then the odd primes in increasing order.
    std::vector<int> radices;
    int k = n;
    while (k % 8 == 0) radices.push_back(8), k /= 8;
    if (k % 4 == 0) radices.push_back(4), k /= 4;
    if (k % 2 == 0) radices.push_back(2), k /= 2;
    for (int p = 3; k > 1; p += 2) {
      if (static_cast<long long>(p) * p > k) p = k;  // what is left is prime
      while (k % p == 0) radices.push_back(p), k /= p;
    }
    std::vector<double> table_re(n), table_im(n);  // exp(sigma 2 pi i j / n)
    for (int j = 0; j < n; ++j) {
      const double angle = 2.0 * std::numbers::pi * static_cast<double>(j) / n;
      table_re[j] = std::cos(angle);
      table_im[j] = sigma * std::sin(angle);
    }
    int span = 1;
    for (int p : radices) {
      step_plan s;
      s.radix = p;
      s.span = span;
      largest_radix = std::max(largest_radix, p);
      const long long unit = n / (static_cast<long long>(span) * p);  // table step of exp(2 pi i / (span p))
      s.rotation_re.resize(static_cast<std::size_t>(span) * (p - 1));
      s.rotation_im.resize(s.rotation_re.size());
      for (int kk = 0; kk < span; ++kk)
        for (int r = 1; r < p; ++r) {
          const std::size_t at = static_cast<std::size_t>(kk) * (p - 1) + (r - 1);
          const long long j = static_cast<long long>(r) * kk * unit;  // below n
          s.rotation_re[at] = table_re[j];
          s.rotation_im[at] = table_im[j];
        }
      if (p > 5 && p % 2 == 1) {
        s.cosine.resize(p);
        s.sine.resize(p);
        for (int j = 0; j < p; ++j) {
          const double angle = 2.0 * std::numbers::pi * j / p;
          s.cosine[j] = std::cos(angle);
          s.sine[j] = sigma * std::sin(angle);
        }
      }
      steps.push_back(std::move(s));
      span *= p;
    }
  }
};

// The plan of an axis length and direction, kept by the calling thread for the next calls: its tables
// take one sine and cosine per point, as much as transforming a few lines. The plans of a few
// lengths are kept, the oldest given up first.
const axis_plan& plan_of(int length, bool inverse) {
  constexpr std::size_t kept = 8;
  thread_local std::vector<std::unique_ptr<const axis_plan>> plans;
  const double sigma = inverse ? 1.0 : -1.0;
  for (const auto& plan : plans)
    if (plan->length == length && plan->sigma == sigma) return *plan;
  if (plans.size() == kept) plans.erase(plans.begin());
  plans.push_back(std::make_unique<const axis_plan>(length, inverse));
  return *plans.back();
}

// The rows of one block of W lines: row j holds position j of every line, real parts and imaginary
// parts in arrays of their own.
template <int W>
struct rows {
  double* re;
  double* im;
  double* r(int j) const { return re + static_cast<std::ptrdiff_t>(j) * W; }
  double* i(int j) const { return im + static_cast<std::ptrdiff_t>(j) * W; }
};

// The p-point transform y_s = sum_r v_r exp(sigma 2 pi i r s / p) of one lane, in place, for the
// radices with a kernel of their own.
template <int P>
__attribute__((always_inline)) inline void small_dft(double* vr, double* vi, double sigma) {
  if constexpr (P == 2) {
    const double ar = vr[0], ai = vi[0];
    vr[0] = ar + vr[1], vi[0] = ai + vi[1];
    vr[1] = ar - vr[1], vi[1] = ai - vi[1];
  } else if constexpr (P == 3) {
    const double s120 = sigma * sn120;
    const double sr = vr[1] + vr[2], si = vi[1] + vi[2];
    const double dr = (vr[1] - vr[2]) * s120, di = (vi[1] - vi[2]) * s120;
    const double tr = vr[0] - 0.5 * sr, ti = vi[0] - 0.5 * si;
    vr[0] += sr, vi[0] += si;
    vr[1] = tr - di, vi[1] = ti + dr;
    vr[2] = tr + di, vi[2] = ti - dr;
  } else if constexpr (P == 4) {
    const double akpr = vr[0] + vr[2], akpi = vi[0] + vi[2], akmr = vr[0] - vr[2], akmi = vi[0] - vi[2];
    const double ajpr = vr[1] + vr[3], ajpi = vi[1] + vi[3];
    const double ajmr = (vr[1] - vr[3]) * sigma, ajmi = (vi[1] - vi[3]) * sigma;
    vr[0] = akpr + ajpr, vi[0] = akpi + ajpi;
    vr[2] = akpr - ajpr, vi[2] = akpi - ajpi;
    vr[1] = akmr - ajmi, vi[1] = akmi + ajmr;  // akm + i sigma ajm
    vr[3] = akmr + ajmi, vi[3] = akmi - ajmr;
  } else if constexpr (P == 5) {
    const double s72 = sigma * sn72;
    const double c2 = c72 * c72 - s72 * s72, s2 = 2.0 * c72 * s72;
    const double s14r = vr[1] + vr[4], s14i = vi[1] + vi[4], d14r = vr[1] - vr[4], d14i = vi[1] - vi[4];
    const double s23r = vr[2] + vr[3], s23i = vi[2] + vi[3], d23r = vr[2] - vr[3], d23i = vi[2] - vi[3];
    const double t1r = vr[0] + c72 * s14r + c2 * s23r, t1i = vi[0] + c72 * s14i + c2 * s23i;
    const double u1r = s72 * d14r + s2 * d23r, u1i = s72 * d14i + s2 * d23i;
    const double t2r = vr[0] + c2 * s14r + c72 * s23r, t2i = vi[0] + c2 * s14i + c72 * s23i;
    const double u2r = s2 * d14r - s72 * d23r, u2i = s2 * d14i - s72 * d23i;
    vr[0] += s14r + s23r, vi[0] += s14i + s23i;
    vr[1] = t1r - u1i, vi[1] = t1i + u1r;
    vr[4] = t1r + u1i, vi[4] = t1i - u1r;
    vr[2] = t2r - u2i, vi[2] = t2i + u2r;
    vr[3] = t2r + u2i, vi[3] = t2i - u2r;
  } else {
    static_assert(P == 8);
    // two 4-point transforms of the even and the odd inputs, joined by exp(sigma 2 pi i k / 8)
    double er[4] = {vr[0], vr[2], vr[4], vr[6]}, ei[4] = {vi[0], vi[2], vi[4], vi[6]};
    double orr[4] = {vr[1], vr[3], vr[5], vr[7]}, oi[4] = {vi[1], vi[3], vi[5], vi[7]};
    small_dft<4>(er, ei, sigma);
    small_dft<4>(orr, oi, sigma);
    constexpr double h = 0.7071067811865476;  // sqrt(1/2)
    // o1 (1 + sigma i) h, o2 sigma i, o3 (-1 + sigma i) h
    const double o1r = (orr[1] - sigma * oi[1]) * h, o1i = (oi[1] + sigma * orr[1]) * h;
    const double o2r = -sigma * oi[2], o2i = sigma * orr[2];
    const double o3r = (-orr[3] - sigma * oi[3]) * h, o3i = (-oi[3] + sigma * orr[3]) * h;
    vr[0] = er[0] + orr[0], vi[0] = ei[0] + oi[0];
    vr[4] = er[0] - orr[0], vi[4] = ei[0] - oi[0];
    vr[1] = er[1] + o1r, vi[1] = ei[1] + o1i;
    vr[5] = er[1] - o1r, vi[5] = ei[1] - o1i;
    vr[2] = er[2] + o2r, vi[2] = ei[2] + o2i;
    vr[6] = er[2] - o2r, vi[6] = ei[2] - o2i;
    vr[3] = er[3] + o3r, vi[3] = ei[3] + o3i;
    vr[7] = er[3] - o3r, vi[7] = ei[3] - o3i;
  }
}

// One butterfly of a radix with its own kernel on every lane: inputs `in` + r `parts` rotated by
// (wr, wi)[r - 1] (not when `rotated` is false: the rotations are all 1), outputs `out` + r `span`.
template <int W, int P, bool rotated>
__attribute__((always_inline)) inline void small_butterfly(const rows<W>& x, int in, int parts,
                                                           const rows<W>& y, int out, int span,
                                                           const double* wr, const double* wi, double sigma) {
  const double* xr[P];
  const double* xi[P];
  double* yr[P];
  double* yi[P];
  for (int r = 0; r < P; ++r) {
    xr[r] = x.r(in + r * parts), xi[r] = x.i(in + r * parts);
    yr[r] = y.r(out + r * span), yi[r] = y.i(out + r * span);
  }
#pragma GCC ivdep
  for (int w = 0; w < W; ++w) {
    double vr[P], vi[P];
    vr[0] = xr[0][w], vi[0] = xi[0][w];
    for (int r = 1; r < P; ++r) {
      if constexpr (rotated) {
        vr[r] = xr[r][w] * wr[r - 1] - xi[r][w] * wi[r - 1];
        vi[r] = xr[r][w] * wi[r - 1] + xi[r][w] * wr[r - 1];
      } else {
        vr[r] = xr[r][w], vi[r] = xi[r][w];
      }
    }
    small_dft<P>(vr, vi, sigma);
    for (int r = 0; r < P; ++r) yr[r][w] = vr[r], yi[r][w] = vi[r];
  }
}

// One butterfly of any odd radix p: sums and differences of mirrored inputs halve the
// multiplications. `scratch` holds 2 p rows.
template <int W>
__attribute__((always_inline)) inline void odd_butterfly(const step_plan& s, const rows<W>& x, int in,
                                                         int parts, const rows<W>& y, int out, int span,
                                                         const double* wr, const double* wi,
                                                         double* scratch) {
  const int p = s.radix;
  const int half = (p - 1) / 2;
  // scratch rows: sums S_q at 2 (q-1), differences D_q at 2 (q-1) + 1, real then imaginary parts
  const rows<W> sd{scratch, scratch + static_cast<std::ptrdiff_t>(p) * W};
  const double* __restrict x0r = x.r(in);
  const double* __restrict x0i = x.i(in);
  double y0r[W], y0i[W];
  for (int w = 0; w < W; ++w) y0r[w] = x0r[w], y0i[w] = x0i[w];
  for (int q = 1; q <= half; ++q) {
    const double* __restrict xar = x.r(in + q * parts);
    const double* __restrict xai = x.i(in + q * parts);
    const double* __restrict xbr = x.r(in + (p - q) * parts);
    const double* __restrict xbi = x.i(in + (p - q) * parts);
    double* __restrict sr = sd.r(2 * (q - 1));
    double* __restrict si = sd.i(2 * (q - 1));
    double* __restrict dr = sd.r(2 * (q - 1) + 1);
    double* __restrict di = sd.i(2 * (q - 1) + 1);
    const double ca = wr[q - 1], sa = wi[q - 1], cb = wr[p - q - 1], sb = wi[p - q - 1];
    for (int w = 0; w < W; ++w) {
      const double ar = xar[w] * ca - xai[w] * sa, ai = xar[w] * sa + xai[w] * ca;
      const double br = xbr[w] * cb - xbi[w] * sb, bi = xbr[w] * sb + xbi[w] * cb;
      sr[w] = ar + br;
      si[w] = ai + bi;
      dr[w] = ar - br;
      di[w] = ai - bi;
      y0r[w] += ar + br;
      y0i[w] += ai + bi;
    }
  }
  const double* cs = s.cosine.data();
  const double* sn = s.sine.data();
  for (int j = 1; j <= half; ++j) {
    double ar[W], ai[W], br[W], bi[W];
    for (int w = 0; w < W; ++w) ar[w] = x0r[w], ai[w] = x0i[w], br[w] = 0.0, bi[w] = 0.0;
    int t = 0;
    for (int q = 1; q <= half; ++q) {
      t += j;
      if (t >= p) t -= p;
      const double c = cs[t], sv = sn[t];
      const double* __restrict sr = sd.r(2 * (q - 1));
      const double* __restrict si = sd.i(2 * (q - 1));
      const double* __restrict dr = sd.r(2 * (q - 1) + 1);
      const double* __restrict di = sd.i(2 * (q - 1) + 1);
      for (int w = 0; w < W; ++w) {
        ar[w] += c * sr[w];
        ai[w] += c * si[w];
        br[w] += sv * dr[w];
        bi[w] += sv * di[w];
      }
    }
    double* __restrict yar = y.r(out + j * span);
    double* __restrict yai = y.i(out + j * span);
    double* __restrict ybr = y.r(out + (p - j) * span);
    double* __restrict ybi = y.i(out + (p - j) * span);
    for (int w = 0; w < W; ++w) {
      yar[w] = ar[w] - bi[w];  // A + i B
      yai[w] = ai[w] + br[w];
      ybr[w] = ar[w] + bi[w];  // A - i B
      ybi[w] = ai[w] - br[w];
    }
  }
  double* __restrict yr = y.r(out);
  double* __restrict yi = y.i(out);
  for (int w = 0; w < W; ++w) yr[w] = y0r[w], yi[w] = y0i[w];
}

template <int W, int P>
__attribute__((always_inline)) inline void small_step(const step_plan& s, int n, const rows<W>& x,
                                                      const rows<W>& y, double sigma) {
  const int span = s.span;
  const int parts = n / P;
  const int groups = n / (span * P);
  for (int g = 0; g < groups; ++g)
    small_butterfly<W, P, false>(x, g * span, parts, y, g * span * P, span, nullptr, nullptr, sigma);
  for (int k = 1; k < span; ++k) {
    const double* wr = s.rotation_re.data() + static_cast<std::size_t>(k) * (P - 1);
    const double* wi = s.rotation_im.data() + static_cast<std::size_t>(k) * (P - 1);
    for (int g = 0; g < groups; ++g)
      small_butterfly<W, P, true>(x, g * span + k, parts, y, g * span * P + k, span, wr, wi, sigma);
  }
}

// One step of the transform on the rows, input x, output y (Stockham): position g span + k of the
// input's radix parts, rotated, goes through the radix-point transform into positions
// g span radix + k + r span of the output.
template <int W>
__attribute__((always_inline)) inline void transform_step(const step_plan& s, int n, const rows<W>& x,
                                                          const rows<W>& y, double* scratch, double sigma) {
  switch (s.radix) {
    case 2:
      return small_step<W, 2>(s, n, x, y, sigma);
    case 3:
      return small_step<W, 3>(s, n, x, y, sigma);
    case 4:
      return small_step<W, 4>(s, n, x, y, sigma);
    case 5:
      return small_step<W, 5>(s, n, x, y, sigma);
    case 8:
      return small_step<W, 8>(s, n, x, y, sigma);
    default:
      break;
  }
  const int p = s.radix;
  const int span = s.span;
  const int parts = n / p;
  const int groups = n / (span * p);
  for (int k = 0; k < span; ++k) {
    const double* wr = s.rotation_re.data() + static_cast<std::size_t>(k) * (p - 1);
    const double* wi = s.rotation_im.data() + static_cast<std::size_t>(k) * (p - 1);
    for (int g = 0; g < groups; ++g)
      odd_butterfly<W>(s, x, g * span + k, parts, y, g * span * p + k, span, wr, wi, scratch);
  }
}

// The work rows of one thread, kept from call to call: two row sets of n rows of W lines and the
// sums and differences of the odd radices.
std::vector<double>& work_rows() {
  thread_local std::vector<double> rows;
  return rows;
}

// The lines of one axis: line l (0 .. count-1) starts at first(l) and runs `stride` values apart.
struct axis_lines {
  std::size_t n = 0, stride = 1, span = 1;  // span = n stride
};

// Transforms the W lines from line `l0` on: gathered from `from` (times `scale`), transformed, and
// put back into `to` (which may be `from`).
template <int W>
__attribute__((always_inline)) inline void transform_block(const axis_plan& plan, const axis_lines& lines,
                                                           std::size_t l0, const complex* from, complex* to,
                                                           double scale) {
  const int n = plan.length;
  const std::size_t row_set = static_cast<std::size_t>(n) * W;
  std::vector<double>& work = work_rows();
  const std::size_t needed = 4 * row_set + 2 * static_cast<std::size_t>(plan.largest_radix) * W;
  if (work.size() < needed) work.resize(needed);
  rows<W> a{work.data(), work.data() + row_set};
  rows<W> b{work.data() + 2 * row_set, work.data() + 3 * row_set};
  double* scratch = work.data() + 4 * row_set;
  std::size_t first[W];
  {
    // one division for the block, then line by line
    std::size_t outer = l0 / lines.stride, inner = l0 % lines.stride;
    for (int w = 0; w < W; ++w) {
      first[w] = outer * lines.span + inner;
      if (++inner == lines.stride) inner = 0, ++outer;
    }
  }
  const std::size_t stride = lines.stride;
  if (stride == 1) {
    for (int w = 0; w < W; ++w) {
      const complex* line = from + first[w];
      for (int j = 0; j < n; ++j) {
        const std::size_t row = static_cast<std::size_t>(j) * W;
        a.re[row + w] = line[j].real() * scale;
        a.im[row + w] = line[j].imag() * scale;
      }
    }
  } else {
    for (int j = 0; j < n; ++j) {
      const std::size_t row = static_cast<std::size_t>(j) * W;
      for (int w = 0; w < W; ++w) {
        const complex v = from[first[w] + j * stride];
        a.re[row + w] = v.real() * scale;
        a.im[row + w] = v.imag() * scale;
      }
    }
  }
  for (const step_plan& s : plan.steps) {
    transform_step<W>(s, n, a, b, scratch, plan.sigma);
    std::swap(a, b);
  }
  if (stride == 1) {
    for (int w = 0; w < W; ++w) {
      complex* line = to + first[w];
      for (int j = 0; j < n; ++j) {
        const std::size_t row = static_cast<std::size_t>(j) * W;
        line[j] = complex(a.re[row + w], a.im[row + w]);
      }
    }
  } else {
    for (int j = 0; j < n; ++j) {
      const std::size_t row = static_cast<std::size_t>(j) * W;
      for (int w = 0; w < W; ++w) to[first[w] + j * stride] = complex(a.re[row + w], a.im[row + w]);
    }
  }
}

constexpr int lines_per_block = 16;  // lines transformed together: a row is two whole cache lines

// The block transforms compiled for each instruction set (the vector width of the machine that runs);
// no fused multiply-add, so every set computes the same operations in the same order.
__attribute__((target_clones("avx2", "default"))) void transform_lines(const axis_plan& plan,
                                                                       const axis_lines& lines,
                                                                       std::size_t l0, const complex* from,
                                                                       complex* to, double scale) {
  transform_block<lines_per_block>(plan, lines, l0, from, to, scale);
}
__attribute__((target_clones("avx2", "default"))) void transform_line(const axis_plan& plan,
                                                                      const axis_lines& lines, std::size_t l,
                                                                      const complex* from, complex* to,
                                                                      double scale) {
  transform_block<1>(plan, lines, l, from, to, scale);
}

// Every line of one axis from `from` into `to` (the same array or another of the same extents),
// multiplied by `scale` on the way.
void transform_axis(const complex* from, complex* to, std::size_t total_count, int axis_length,
                    std::size_t axis_span, bool inverse, double scale) {
  if (axis_length <= 1) {
    if (from != to || scale != 1.0)
      for (std::size_t i = 0; i < total_count; ++i) to[i] = from[i] * scale;
    return;
  }
  const axis_plan& plan = plan_of(axis_length, inverse);
  axis_lines lines;
  lines.n = static_cast<std::size_t>(axis_length);
  lines.stride = axis_span / lines.n;
  lines.span = axis_span;
  const std::size_t count = total_count / lines.n;
  const long long blocks = static_cast<long long>(count / lines_per_block);
  const std::size_t rest = blocks * lines_per_block;
  if (total_count >= 32768) {
#pragma omp parallel for schedule(static)
    for (long long block = 0; block < blocks; ++block)
      transform_lines(plan, lines, static_cast<std::size_t>(block) * lines_per_block, from, to, scale);
  } else {
    for (long long block = 0; block < blocks; ++block)
      transform_lines(plan, lines, static_cast<std::size_t>(block) * lines_per_block, from, to, scale);
  }
  for (std::size_t l = rest; l < count; ++l) transform_line(plan, lines, l, from, to, scale);
}

// fftn from `from` into `to`: the first transformed axis reads `from`, scales and writes `to`.
void transform_axes(const complex* from, complex* to, const std::vector<int>& extents,
                    const std::vector<int>& axes, bool inverse) {
  const int rank = static_cast<int>(extents.size());
  std::vector<int> list;
  if (axes.empty()) {
    for (int a = 1; a <= rank; ++a) list.push_back(a);
  } else {
    list.assign(axes.begin(),
                axes.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(axes.size()), rank));
  }
  for (int a : list)
    if (a < 1 || a > rank)
      throw lib::Failure("fast_fourier: axis " + std::to_string(a) + " outside 1.." + std::to_string(rank));
  std::size_t total_count = 1;
  for (int e : extents) total_count *= static_cast<std::size_t>(e);
  if (total_count == 0) return;
  double transformed = 1.0;
  for (int a : list) transformed *= extents[a - 1];
  double scale = std::sqrt(1.0 / transformed);
  const complex* source = from;
  for (int a : list) {
    if (extents[a - 1] <= 1) continue;
    std::size_t span = 1;
    for (int b = 0; b < a; ++b) span *= static_cast<std::size_t>(extents[b]);
    transform_axis(source, to, total_count, extents[a - 1], span, inverse, scale);
    source = to;
    scale = 1.0;
  }
  // no axis to transform: the values are copied (and scaled, by 1 unless an axis of one point repeats)
  if (source == from && (from != to || scale != 1.0))
    for (std::size_t i = 0; i < total_count; ++i) to[i] = from[i] * scale;
}

}  // namespace

void fftradix(complex* values, std::size_t total_count, int axis_length, std::size_t axis_span,
              bool inverse) {
  transform_axis(values, values, total_count, axis_length, axis_span, inverse, 1.0);
}

void fftn(complex* values, const std::vector<int>& extents, const std::vector<int>& axes, bool inverse) {
  transform_axes(values, values, extents, axes, inverse);
}

namespace {

// A box of the extents of `values` whose memory is asked for on large pages: a transform of a few
// million points otherwise spends much of its time faulting in the fresh memory page by page.
complex_box fresh_box_like(const complex_box& values) {
  complex_box box;
  box.n = values.n;
  box.values.reserve(values.values.size());
  platform::advise_large_pages(box.values.data(), values.values.size() * sizeof(complex));
  return box;
}

}  // namespace

complex_box fft3d(const complex_box& values, bool inverse, const std::vector<int>& axes) {
  complex_box result = fresh_box_like(values);
  result.values.resize(values.values.size());
  // the first transformed axis reads the input and writes the result
  transform_axes(values.values.data(), result.values.data(), {values.n[0], values.n[1], values.n[2]}, axes,
                 inverse);
  return result;
}

complex_box fft3d(complex_box&& values, bool inverse, const std::vector<int>& axes) {
  complex_box result = std::move(values);
  fftn(result.values.data(), {result.n[0], result.n[1], result.n[2]}, axes, inverse);
  return result;
}

complex_plane fft2d(const float_plane_view& values, bool inverse, const std::vector<int>& axes) {
  complex_plane result(values.n[0], values.n[1]);
  for (int j = 0; j < values.n[1]; ++j)
    for (int i = 0; i < values.n[0]; ++i) {
      const std::complex<float> v = values.data[i * values.stride[0] + j * values.stride[1]];
      result.at(i, j) = complex(v.real(), v.imag());
    }
  fftn(result.values.data(), {values.n[0], values.n[1]}, axes, inverse);
  return result;
}

}  // namespace fast_fourier
