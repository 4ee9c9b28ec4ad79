// Mixed-radix fast Fourier transform: factor steps of 2, 3, 4, 5 and any odd factor, along any axis.
//
// Each block of neighbouring lines goes through a decimation-in-time recursion over the factor list
// into a work buffer, so the result comes out in natural order without a separate digit-reversal
// pass. Rotations come
// from one table of exp(sigma 2 pi i j / L) per axis, each entry from its own sine and cosine, so
// long lines keep full precision (no recurrence drift).
#include "reflections/fast_fourier.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>  // for std::numbers::pi
#include <string>

#include "lib/failure.hpp"  // for lib::Failure on a bad axis number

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

// Everything one axis length needs; read only while the lines are transformed.
struct axis_plan {
  int length = 0;
  double sigma = -1.0;
  std::vector<int> factors;
  std::vector<complex> rotation;  // exp(sigma 2 pi i j / length), j = 0 .. length-1
  // cos(2 pi j / p) and sigma sin(2 pi j / p) of each odd factor p above 5, by factor position
  std::vector<std::vector<double>> cosine, sine;
  int largest_factor = 1;

  axis_plan(int n, bool inverse) : length(n), sigma(inverse ? 1.0 : -1.0) {
    factors = factorize(n).factors;
    rotation.resize(n);
    for (int j = 0; j < n; ++j) {
      const double angle = 2.0 * std::numbers::pi * static_cast<double>(j) / n;
      rotation[j] = complex(std::cos(angle), sigma * std::sin(angle));
    }
    cosine.resize(factors.size());
    sine.resize(factors.size());
    for (std::size_t i = 0; i < factors.size(); ++i) {
      const int p = factors[i];
      largest_factor = std::max(largest_factor, p);
      if (p <= 5) continue;
      if (i > 0 && factors[i - 1] == p) {
        cosine[i] = cosine[i - 1];
        sine[i] = sine[i - 1];
        continue;
      }
      cosine[i].resize(p);
      sine[i].resize(p);
      for (int j = 0; j < p; ++j) {
        const double angle = 2.0 * std::numbers::pi * j / p;
        cosine[i][j] = std::cos(angle);
        sine[i][j] = sigma * std::sin(angle);
      }
    }
  }
};

constexpr double c72 = 0.3090169943749474;    // cos 72
constexpr double sn72 = 0.9510565162951535;   // sin 72
constexpr double sn120 = 0.8660254037844386;  // sin 120

inline complex times_i(complex z) { return {-z.imag(), z.real()}; }
// z w written out: the library's operator* checks for infinities and NaNs on every product.
inline complex rotate(complex z, complex w) {
  return {z.real() * w.real() - z.imag() * w.imag(), z.real() * w.imag() + z.imag() * w.real()};
}

// The p-point transform y_r = sum_q t_q exp(sigma 2 pi i q r / p), written in place into t.
void kernel(const axis_plan& plan, std::size_t level, complex* t, complex* scratch) {
  const int p = plan.factors[level];
  const double sigma = plan.sigma;
  switch (p) {
    case 2: {
      const complex a = t[0], b = t[1];
      t[0] = a + b;
      t[1] = a - b;
      return;
    }
    case 3: {
      const complex s = t[1] + t[2];
      const complex d = (t[1] - t[2]) * (sigma * sn120);
      const complex base = t[0] - 0.5 * s;
      t[0] = t[0] + s;
      t[1] = base + times_i(d);
      t[2] = base - times_i(d);
      return;
    }
    case 4: {
      const complex akp = t[0] + t[2], akm = t[0] - t[2];
      const complex ajp = t[1] + t[3], ajm = (t[1] - t[3]) * sigma;
      t[0] = akp + ajp;
      t[1] = akm + times_i(ajm);
      t[2] = akp - ajp;
      t[3] = akm - times_i(ajm);
      return;
    }
    case 5: {
      const double s72 = sigma * sn72;
      const double c2 = c72 * c72 - s72 * s72, s2 = 2.0 * c72 * s72;
      const complex s14 = t[1] + t[4], d14 = t[1] - t[4];
      const complex s23 = t[2] + t[3], d23 = t[2] - t[3];
      const complex x0 = t[0];
      const complex t1 = x0 + c72 * s14 + c2 * s23, u1 = s72 * d14 + s2 * d23;
      const complex t2 = x0 + c2 * s14 + c72 * s23, u2 = s2 * d14 - s72 * d23;
      t[0] = x0 + s14 + s23;
      t[1] = t1 + times_i(u1);
      t[4] = t1 - times_i(u1);
      t[2] = t2 + times_i(u2);
      t[3] = t2 - times_i(u2);
      return;
    }
    default: {
      // general odd factor: sums and differences of mirrored inputs halve the multiplications
      const std::vector<double>& cs = plan.cosine[level];
      const std::vector<double>& sn = plan.sine[level];
      const int half = (p - 1) / 2;
      complex* sums = scratch;
      complex* diffs = scratch + half;
      complex y0 = t[0];
      for (int q = 1; q <= half; ++q) {
        sums[q - 1] = t[q] + t[p - q];
        diffs[q - 1] = t[q] - t[p - q];
        y0 += sums[q - 1];
      }
      const complex x0 = t[0];
      for (int r = 1; r <= half; ++r) {
        complex a = x0, b = 0.0;
        int index = 0;
        for (int q = 1; q <= half; ++q) {
          index += r;
          if (index >= p) index -= p;
          a += cs[index] * sums[q - 1];
          b += sn[index] * diffs[q - 1];
        }
        t[r] = a + times_i(b);
        t[p - r] = a - times_i(b);
      }
      t[0] = y0;
      return;
    }
  }
}

// The transform of `width` lines at once, by the factors from `level` on. Position j of line w
// is in[j * stride * width + w] on input and out[j * width + w] on output: neighbouring lines
// share every rotation, table look-up and recursion step.
void transform_lines(const axis_plan& plan, const complex* in, std::size_t stride, int n, complex* out,
                     std::size_t level, complex* scratch, std::size_t width) {
  const int p = plan.factors[level];
  const int m = n / p;
  complex* t = scratch;
  complex* kernel_scratch = scratch + p;
  complex* rotations = scratch + 2 * p;
  const std::size_t step = stride * width;
  if (m == 1) {
    for (std::size_t w = 0; w < width; ++w) {
      for (int q = 0; q < p; ++q) t[q] = in[q * step + w];
      kernel(plan, level, t, kernel_scratch);
      for (int r = 0; r < p; ++r) out[r * width + w] = t[r];
    }
    return;
  }
  for (int q = 0; q < p; ++q)
    transform_lines(plan, in + q * step, stride * p, m, out + q * m * width, level + 1, scratch, width);
  const int rotation_step = plan.length / n;
  for (int k = 0; k < m; ++k) {
    for (int q = 1; q < p; ++q) rotations[q] = plan.rotation[static_cast<std::size_t>(q) * k * rotation_step];
    for (std::size_t w = 0; w < width; ++w) {
      t[0] = out[k * width + w];
      for (int q = 1; q < p; ++q) t[q] = rotate(out[(q * m + k) * width + w], rotations[q]);
      kernel(plan, level, t, kernel_scratch);
      for (int r = 0; r < p; ++r) out[(k + r * m) * width + w] = t[r];
    }
  }
}

constexpr int lines_per_block = 32;  // neighbouring lines gathered together: whole cache lines per read

}  // namespace

void fftradix(complex* values, std::size_t total_count, int axis_length, std::size_t axis_span,
              bool inverse) {
  if (axis_length <= 1) return;
  const axis_plan plan(axis_length, inverse);
  const std::size_t n = static_cast<std::size_t>(axis_length);
  const std::size_t stride = axis_span / n;
  const std::size_t outer_count = total_count / axis_span;
  const std::size_t block_count = (stride + lines_per_block - 1) / lines_per_block;
  const long long jobs = static_cast<long long>(outer_count * block_count);
  const bool parallel = total_count >= 32768;
#pragma omp parallel if (parallel)
  {
    std::vector<complex> gathered(n * lines_per_block), result(n * lines_per_block),
        scratch(3 * static_cast<std::size_t>(plan.largest_factor) + 2);
#pragma omp for schedule(static)
    for (long long job = 0; job < jobs; ++job) {
      const std::size_t outer = static_cast<std::size_t>(job) / block_count;
      const std::size_t first = (static_cast<std::size_t>(job) % block_count) * lines_per_block;
      const std::size_t width = std::min<std::size_t>(lines_per_block, stride - first);
      complex* base = values + outer * axis_span + first;
      for (std::size_t j = 0; j < n; ++j)
        std::copy(base + j * stride, base + j * stride + width,
                  gathered.begin() + static_cast<std::ptrdiff_t>(j * width));
      transform_lines(plan, gathered.data(), 1, axis_length, result.data(), 0, scratch.data(), width);
      for (std::size_t j = 0; j < n; ++j)
        std::copy(result.begin() + static_cast<std::ptrdiff_t>(j * width),
                  result.begin() + static_cast<std::ptrdiff_t>((j + 1) * width), base + j * stride);
    }
  }
}

void fftn(complex* values, const std::vector<int>& extents, const std::vector<int>& axes, bool inverse) {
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
  double transformed = 1.0;
  for (int a : list) transformed *= extents[a - 1];
  if (total_count == 0) return;
  const double scale = std::sqrt(1.0 / transformed);
  for (std::size_t i = 0; i < total_count; ++i) values[i] *= scale;
  for (int a : list) {
    std::size_t span = 1;
    for (int b = 0; b < a; ++b) span *= static_cast<std::size_t>(extents[b]);
    fftradix(values, total_count, extents[a - 1], span, inverse);
  }
}

complex_box fft3d(const complex_box& values, bool inverse, const std::vector<int>& axes) {
  complex_box result = values;
  fftn(result.values.data(), {values.n[0], values.n[1], values.n[2]}, axes, inverse);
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
