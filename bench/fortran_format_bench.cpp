// Cost of the fixed-width fields and of list-directed reading, as grid and reflection files use them.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/fortran_format.hpp"

namespace {

void BM_fmt_e_13_5(benchmark::State& state) {
  double v = 1.2345e-3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fortran::fmt_e(v, 13, 5));
    v += 0.731;
  }
}
BENCHMARK(BM_fmt_e_13_5);

void BM_fmt_f_12_5(benchmark::State& state) {
  double v = -3.3;
  for (auto _ : state) {
    benchmark::DoNotOptimize(fortran::fmt_f(v, 12, 5));
    v += 0.731;
  }
}
BENCHMARK(BM_fmt_f_12_5);

void BM_read_reals_line_of_six(benchmark::State& state) {
  const std::string line = "  0.12345E+01 -0.54321E-02  1.5D0, 7 8.25 -3.0e-7";
  for (auto _ : state) benchmark::DoNotOptimize(fortran::read_reals(line, 6));
}
BENCHMARK(BM_read_reals_line_of_six);

}  // namespace

BENCHMARK_MAIN();
