// Calls per second of the numeric routines on the hot paths of the property engines: the 3x3
// eigen-solution of a Hessian, the 3x3 inverse and determinant, and the finite-difference stencils.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "lib/eigen.hpp"           // for eigenval
#include "lib/finite_diff.hpp"     // for the stencils
#include "lib/matrix_inverse.hpp"  // for inverse_matrice3_3, determ_n_real8

namespace {

// Times small matrix and stencil routines on inputs built before the timed loop, so generation is
// not measured. The fixed seed makes equal calls return equal matrices, so both determinant
// benchmarks work on the same data. The loops step through that pool with a masked counter and
// pass results to DoNotOptimize, which keeps the calls from being discarded.
std::vector<lib::Mat3> hessians(bool symmetric) {
  std::mt19937 gen(5);
  std::vector<lib::Mat3> out(256);
  for (lib::Mat3& a : out)
    for (int i = 0; i < 3; ++i)
      for (int j = symmetric ? i : 0; j < 3; ++j) {
        // The remainder 0 to 2000 becomes -10.00 to 10.00 in steps of 0.01: 1500 gives 5.0.
        a[i][j] = static_cast<double>(gen() % 2001) / 100.0 - 10.0;
        if (symmetric) a[j][i] = a[i][j];
      }
  return out;
}

void BM_eigenval(benchmark::State& state) {
  const auto mats = hessians(true);
  lib::Mat3 vec;
  lib::Vec3 val;
  std::size_t k = 0;
  for (auto _ : state) {
    // The mask 255 fits a pool of exactly 256 matrices: k = 256 reads entry 0 again.
    lib::eigenval(mats[k++ & 255], vec, val);
    benchmark::DoNotOptimize(val);
  }
}
BENCHMARK(BM_eigenval);

void BM_inverse_matrice3_3(benchmark::State& state) {
  const auto mats = hessians(false);
  lib::Mat3 inv;
  double det = 0;
  std::size_t k = 0;
  for (auto _ : state) {
    lib::inverse_matrice3_3(mats[k++ & 255], inv, det);
    benchmark::DoNotOptimize(inv);
  }
}
BENCHMARK(BM_inverse_matrice3_3);

void BM_determ_3x3_fixed(benchmark::State& state) {
  const auto mats = hessians(false);
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(determinant::determ_n_real8(3, mats[k++ & 255]));
}
BENCHMARK(BM_determ_3x3_fixed);

void BM_determ_3x3_general(benchmark::State& state) {
  const auto mats = hessians(false);
  // Row-by-row copies of the same matrices, nine values each, made outside the timing.
  std::vector<std::vector<double>> flat;
  for (const auto& m : mats)
    flat.push_back({m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]});
  std::size_t k = 0;
  for (auto _ : state) benchmark::DoNotOptimize(determinant::determ_n_real8(3, flat[k++ & 255]));
}
BENCHMARK(BM_determ_3x3_general);

void BM_mixed_derivative_order6(benchmark::State& state) {
  lib::Table7 t;
  // Only the 0.1 * i * j term has a mixed difference; 0.01 * i adds none.
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) t[i][j] = 0.1 * i * j + 0.01 * i;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lib::d2f_dxdy_order6(t, 0.003));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_mixed_derivative_order6);

}  // namespace

BENCHMARK_MAIN();
