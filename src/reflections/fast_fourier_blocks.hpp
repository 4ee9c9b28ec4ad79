// The transforms of blocks of lines of the mixed-radix FFT (for the files fast_fourier*.cpp only): the
// plan of an axis length, the butterflies of each radix on the work rows, and one function per block
// width, compiled in files of their own, side by side.
#pragma once

#include <cstddef>
#include <cstring>  // for std::memcpy into vectors
#include <vector>

#include "reflections/fast_fourier.hpp"  // for complex

namespace fast_fourier::stockham {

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

  // The radices and the rotation tables of lines of n points.
  axis_plan(int n, bool inverse);
};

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
__attribute__((always_inline)) inline void small_dft(double* vr, double* vi, double sigma, const double* cs,
                                                     const double* sn) {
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
  } else if constexpr (P % 2 == 1) {
    // 7: sums and differences of mirrored inputs, cs and sn the radix's cosines and signed sines
    constexpr int half = (P - 1) / 2;
    double sr[half], si[half], dr[half], di[half];
    double y0r = vr[0], y0i = vi[0];
    for (int q = 1; q <= half; ++q) {
      sr[q - 1] = vr[q] + vr[P - q], si[q - 1] = vi[q] + vi[P - q];
      dr[q - 1] = vr[q] - vr[P - q], di[q - 1] = vi[q] - vi[P - q];
      y0r += sr[q - 1], y0i += si[q - 1];
    }
    for (int j = 1; j <= half; ++j) {
      double ar = vr[0], ai = vi[0], br = 0.0, bi = 0.0;
      for (int q = 1; q <= half; ++q) {
        const int t = (q * j) % P;
        ar += cs[t] * sr[q - 1], ai += cs[t] * si[q - 1];
        br += sn[t] * dr[q - 1], bi += sn[t] * di[q - 1];
      }
      vr[j] = ar - bi, vi[j] = ai + br;  // A + i B
      vr[P - j] = ar + bi, vi[P - j] = ai - br;
    }
    vr[0] = y0r, vi[0] = y0i;
  } else {
    static_assert(P == 8);
    // two 4-point transforms of the even and the odd inputs, joined by exp(sigma 2 pi i k / 8)
    double er[4] = {vr[0], vr[2], vr[4], vr[6]}, ei[4] = {vi[0], vi[2], vi[4], vi[6]};
    double orr[4] = {vr[1], vr[3], vr[5], vr[7]}, oi[4] = {vi[1], vi[3], vi[5], vi[7]};
    small_dft<4>(er, ei, sigma, cs, sn);
    small_dft<4>(orr, oi, sigma, cs, sn);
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
                                                           const double* wr, const double* wi, double sigma,
                                                           const double* cs, const double* sn) {
  const double* xr[P];
  const double* xi[P];
  double* yr[P];
  double* yi[P];
  for (int r = 0; r < P; ++r) {
    xr[r] = x.r(in + r * parts), xi[r] = x.i(in + r * parts);
    yr[r] = y.r(out + r * span), yi[r] = y.i(out + r * span);
  }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC ivdep
#endif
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
    small_dft<P>(vr, vi, sigma, cs, sn);
    for (int r = 0; r < P; ++r) yr[r][w] = vr[r], yi[r][w] = vi[r];
  }
}

// One butterfly of any odd radix p: sums and differences of mirrored inputs halve the
// multiplications. `scratch` holds 2 p rows.
template <int W, int P>
__attribute__((always_inline)) inline void odd_butterfly(const step_plan& s, const rows<W>& x, int in,
                                                         int parts, const rows<W>& y, int out, int span,
                                                         const double* wr, const double* wi,
                                                         double* scratch) {
  const int p = P != 0 ? P : s.radix;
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

// The steps of an odd radix without a kernel of its own: P the radix when it is fixed at compile time
// (its loops then unrolled), 0 for any.
template <int W, int P>
__attribute__((always_inline)) inline void odd_step(const step_plan& s, int n, const rows<W>& x,
                                                    const rows<W>& y, double* scratch) {
  const int p = P != 0 ? P : s.radix;
  const int span = s.span;
  const int parts = n / p;
  const int groups = n / (span * p);
  for (int k = 0; k < span; ++k) {
    const double* wr = s.rotation_re.data() + static_cast<std::size_t>(k) * (p - 1);
    const double* wi = s.rotation_im.data() + static_cast<std::size_t>(k) * (p - 1);
    for (int g = 0; g < groups; ++g)
      odd_butterfly<W, P>(s, x, g * span + k, parts, y, g * span * p + k, span, wr, wi, scratch);
  }
}

template <int W, int P>
__attribute__((always_inline)) inline void small_step(const step_plan& s, int n, const rows<W>& x,
                                                      const rows<W>& y, double sigma) {
  const int span = s.span;
  const int parts = n / P;
  const int groups = n / (span * P);
  const double* cs = s.cosine.data();
  const double* sn = s.sine.data();
  for (int g = 0; g < groups; ++g)
    small_butterfly<W, P, false>(x, g * span, parts, y, g * span * P, span, nullptr, nullptr, sigma, cs, sn);
  for (int k = 1; k < span; ++k) {
    const double* wr = s.rotation_re.data() + static_cast<std::size_t>(k) * (P - 1);
    const double* wi = s.rotation_im.data() + static_cast<std::size_t>(k) * (P - 1);
    for (int g = 0; g < groups; ++g)
      small_butterfly<W, P, true>(x, g * span + k, parts, y, g * span * P + k, span, wr, wi, sigma, cs, sn);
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
    case 7:
      return small_step<W, 7>(s, n, x, y, sigma);
    case 11:
      return odd_step<W, 11>(s, n, x, y, scratch);
    case 13:
      return odd_step<W, 13>(s, n, x, y, scratch);
    default:
      break;
  }
  odd_step<W, 0>(s, n, x, y, scratch);
}

// The work rows of one thread, kept from call to call: two row sets of n rows of W lines and the
// sums and differences of the odd radices.
inline std::vector<double>& work_rows() {
  thread_local std::vector<double> rows;
  return rows;
}

// Four doubles (two complex values) in one vector, for the shuffles that move values between the
// interleaved complex layout of the data and the rows.
typedef double quad __attribute__((vector_size(32)));
// (by reference: a vector passed by value would depend on the instruction set of the caller)
__attribute__((always_inline)) inline void load_quad(quad& v, const double* p) {
  std::memcpy(&v, p, sizeof v);
}
__attribute__((always_inline)) inline void store_quad(double* p, const quad& v) {
  std::memcpy(p, &v, sizeof v);
}

// The lines of one axis: line l starts at value (l / stride) span + l % stride and runs `stride`
// values apart (span = n stride). The lines of the contiguous axis (stride 1) follow one another; on
// a strided axis, lines l and l + 1 are neighbours in memory unless l + 1 starts a new stretch of
// `stride` lines, which never happens for an even l when the stride is even.
struct axis_lines {
  std::size_t n = 0, stride = 1, span = 1;
};

// Transforms the W lines from line `l0` on: gathered from `from` (times `scale`) into the rows,
// transformed, and put back into `to` (which may be `from`). The direction is fixed at compile time,
// so that the multiplications by sigma become sign changes.
template <int W, bool inverse>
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
  // the first value of each line, in doubles (a complex value is a real and an imaginary double)
  std::size_t first[W];
  {
    std::size_t outer = l0 / lines.stride, inner = l0 % lines.stride;  // one division for the block
    for (int w = 0; w < W; ++w) {
      first[w] = 2 * (outer * lines.span + inner);
      if (++inner == lines.stride) inner = 0, ++outer;
    }
  }
  const std::size_t pos = 2 * lines.stride;  // from one position of a line to the next, in doubles
  // four lines at two positions (contiguous axis) or pairs of neighbouring lines at one position
  // (strided axis of even stride) go through the rows by vector shuffles; other blocks value by value
  const bool contiguous = W % 4 == 0 && lines.stride == 1;
  const bool pairs = W % 4 == 0 && lines.stride % 2 == 0;
  const double* src = reinterpret_cast<const double*>(from);
  if (contiguous) {
    for (int w0 = 0; w0 < W; w0 += 4) {
      const double *l0p = src + first[w0], *l1p = src + first[w0 + 1];
      const double *l2p = src + first[w0 + 2], *l3p = src + first[w0 + 3];
      int j = 0;
      for (; j + 1 < n; j += 2) {
        quad a0, a1, a2, a3;
        load_quad(a0, l0p + 2 * j);
        load_quad(a1, l1p + 2 * j);
        load_quad(a2, l2p + 2 * j);
        load_quad(a3, l3p + 2 * j);
        const quad t0 = __builtin_shufflevector(a0, a1, 0, 4, 2, 6);
        const quad t1 = __builtin_shufflevector(a0, a1, 1, 5, 3, 7);
        const quad t2 = __builtin_shufflevector(a2, a3, 0, 4, 2, 6);
        const quad t3 = __builtin_shufflevector(a2, a3, 1, 5, 3, 7);
        store_quad(a.r(j) + w0, __builtin_shufflevector(t0, t2, 0, 1, 4, 5) * scale);
        store_quad(a.i(j) + w0, __builtin_shufflevector(t1, t3, 0, 1, 4, 5) * scale);
        store_quad(a.r(j + 1) + w0, __builtin_shufflevector(t0, t2, 2, 3, 6, 7) * scale);
        store_quad(a.i(j + 1) + w0, __builtin_shufflevector(t1, t3, 2, 3, 6, 7) * scale);
      }
      if (j < n)  // the last position of an odd length
        for (int w = w0; w < w0 + 4; ++w)
          a.r(j)[w] = src[first[w] + 2 * j] * scale, a.i(j)[w] = src[first[w] + 2 * j + 1] * scale;
    }
  } else if (pairs) {
    for (int j = 0; j < n; ++j)
      for (int w0 = 0; w0 < W; w0 += 4) {
        quad x, y;
        load_quad(x, src + first[w0] + j * pos);
        load_quad(y, src + first[w0 + 2] + j * pos);
        store_quad(a.r(j) + w0, __builtin_shufflevector(x, y, 0, 2, 4, 6) * scale);
        store_quad(a.i(j) + w0, __builtin_shufflevector(x, y, 1, 3, 5, 7) * scale);
      }
  } else {
    for (int j = 0; j < n; ++j)
      for (int w = 0; w < W; ++w)
        a.r(j)[w] = src[first[w] + j * pos] * scale, a.i(j)[w] = src[first[w] + j * pos + 1] * scale;
  }
  for (const step_plan& s : plan.steps) {
    transform_step<W>(s, n, a, b, scratch, inverse ? 1.0 : -1.0);
    std::swap(a, b);
  }
  double* dst = reinterpret_cast<double*>(to);
  if (contiguous) {
    for (int w0 = 0; w0 < W; w0 += 4) {
      double *l0p = dst + first[w0], *l1p = dst + first[w0 + 1];
      double *l2p = dst + first[w0 + 2], *l3p = dst + first[w0 + 3];
      int j = 0;
      for (; j + 1 < n; j += 2) {
        quad r0, r1, i0, i1;
        load_quad(r0, a.r(j) + w0);
        load_quad(r1, a.r(j + 1) + w0);
        load_quad(i0, a.i(j) + w0);
        load_quad(i1, a.i(j + 1) + w0);
        const quad t0 = __builtin_shufflevector(r0, r1, 0, 1, 4, 5);
        const quad t2 = __builtin_shufflevector(r0, r1, 2, 3, 6, 7);
        const quad t1 = __builtin_shufflevector(i0, i1, 0, 1, 4, 5);
        const quad t3 = __builtin_shufflevector(i0, i1, 2, 3, 6, 7);
        store_quad(l0p + 2 * j, __builtin_shufflevector(t0, t1, 0, 4, 2, 6));
        store_quad(l1p + 2 * j, __builtin_shufflevector(t0, t1, 1, 5, 3, 7));
        store_quad(l2p + 2 * j, __builtin_shufflevector(t2, t3, 0, 4, 2, 6));
        store_quad(l3p + 2 * j, __builtin_shufflevector(t2, t3, 1, 5, 3, 7));
      }
      if (j < n)
        for (int w = w0; w < w0 + 4; ++w)
          dst[first[w] + 2 * j] = a.r(j)[w], dst[first[w] + 2 * j + 1] = a.i(j)[w];
    }
  } else if (pairs) {
    for (int j = 0; j < n; ++j)
      for (int w0 = 0; w0 < W; w0 += 4) {
        quad re, im;
        load_quad(re, a.r(j) + w0);
        load_quad(im, a.i(j) + w0);
        store_quad(dst + first[w0] + j * pos, __builtin_shufflevector(re, im, 0, 4, 1, 5));
        store_quad(dst + first[w0 + 2] + j * pos, __builtin_shufflevector(re, im, 2, 6, 3, 7));
      }
  } else {
    for (int j = 0; j < n; ++j)
      for (int w = 0; w < W; ++w)
        dst[first[w] + j * pos] = a.r(j)[w], dst[first[w] + j * pos + 1] = a.i(j)[w];
  }
}

// The transform of the W lines from line `l0` on, compiled for each instruction set (the vector width
// of the machine that runs); no fused multiply-add, so every set computes the same operations in the
// same order. One function per block width (QUBREX_BLOCK_OF_WIDTH), in the file of its width.
typedef void block_function(const axis_plan& plan, const axis_lines& lines, std::size_t l0,
                            const complex* from, complex* to, double scale);
block_function transform_block_of_16, transform_block_of_8, transform_block_of_4, transform_block_of_1;

}  // namespace fast_fourier::stockham

#define QUBREX_BLOCK_OF_WIDTH(W)                                                                        \
  __attribute__((target_clones("avx2", "default"))) void transform_block_of_##W(                        \
      const axis_plan& plan, const axis_lines& lines, std::size_t l0, const complex* from, complex* to, \
      double scale) {                                                                                   \
    if (plan.sigma > 0.0)                                                                               \
      transform_block<W, true>(plan, lines, l0, from, to, scale);                                       \
    else                                                                                                \
      transform_block<W, false>(plan, lines, l0, from, to, scale);                                      \
  }
