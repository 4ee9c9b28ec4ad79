// Array statistics by rank: the trapezoid-weighted 3D form and the plain 2D and 1D forms.
#include "statistics/statistic_interface.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

#include "lib/fortran_format.hpp"     // for fmt_es, fmt_f
#include "statistics/value_sums.hpp"  // for value_spread, deviation_squares, point_count

namespace statistic_interface {
namespace {

using fortran::fmt_es;
using fortran::fmt_f;

// Trapezoid weight of index i (from 0) on an axis of `extent` points.
double trapezoid_weight(int i, int extent) { return extent == 1 || (i > 0 && i < extent - 1) ? 1.0 : 0.5; }

double trapezoid_sum(std::span<const double> values, int nx, int ny, int nz) {
  // The rows are summed on all threads, then weighted and added in row order: the sum of a serial
  // loop over the rows.
  const long long rows = static_cast<long long>(ny) * nz;
  std::vector<double> of_row(static_cast<std::size_t>(rows));
#pragma omp parallel for schedule(dynamic, 64) if (rows > 64)
  for (long long r = 0; r < rows; ++r) {
    const double* p = values.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(nx);
    // The two ends of a row carry half weight (the whole weight on a row of one point).
    double row = 0.0;
    for (int i = 1; i < nx - 1; ++i) row += p[i];
    row += nx == 1 ? p[0] : 0.5 * (p[0] + p[nx - 1]);
    of_row[static_cast<std::size_t>(r)] = row;
  }
  double s = 0.0;
  for (int k = 0; k < nz; ++k) {
    for (int j = 0; j < ny; ++j) {
      const double wjk = trapezoid_weight(j, ny) * trapezoid_weight(k, nz);
      s += wjk *
           of_row[static_cast<std::size_t>(j) + static_cast<std::size_t>(ny) * static_cast<std::size_t>(k)];
    }
  }
  return s;
}

// Everything but the sum, which depends on the rank.
Statistics finish(std::span<const double> values, double sum, long long n) {
  const auto spread = statistics::value_spread(values);
  const double divisor = static_cast<double>(n);
  Statistics st;
  st.minimum = spread.minimum;
  st.maximum = spread.maximum;
  st.sum = sum;
  st.mean = sum / divisor;
  st.rms = std::sqrt(spread.sum_squares / divisor);
  st.rmsd = std::sqrt(statistics::deviation_squares(values, st.mean) / divisor);
  return st;
}

void print_head(const Statistics& st, filemodule::Stream unit) {
  filemodule::write_line(unit, " statistic on the values : ");
  filemodule::write_line(unit,
                         "    min =" + fmt_es(st.minimum, 14, 6) + "    max =" + fmt_es(st.maximum, 14, 6));
}

std::optional<Statistics> plain(std::span<const double> values, int nx, int ny, long long n,
                                filemodule::Stream unit) {
  if (n <= 0) return std::nullopt;
  const std::size_t count = statistics::point_count(nx, ny, 1, values.size());
  if (count == 0) return std::nullopt;
  values = values.first(count);
  const Statistics st = finish(values, statistics::value_spread(values).sum, n);
  print_head(st, unit);
  filemodule::write_line(unit, " mean=" + fmt_f(st.mean, 15, 5) + "    summ=" + fmt_f(st.sum, 15, 5));
  filemodule::write_line(unit, " rms =" + fmt_f(st.rms, 15, 5) + "    rmsd=" + fmt_f(st.rmsd, 15, 5));
  return st;
}

std::optional<Statistics> three_d(std::span<const double> values, int nx, int ny, int nz, long long n,
                                  filemodule::Stream unit, bool trapezoid) {
  if (n <= 0) return std::nullopt;
  const std::size_t count = statistics::point_count(nx, ny, nz, values.size());
  if (count == 0) return std::nullopt;
  values = values.first(count);
  const double sum = trapezoid ? trapezoid_sum(values, nx, ny, nz) : statistics::value_spread(values).sum;
  const Statistics st = finish(values, sum, n);
  print_head(st, unit);
  filemodule::write_line(unit, "    mean=" + fmt_es(st.mean, 14, 6) + "    summ=" + fmt_es(st.sum, 14, 6));
  filemodule::write_line(unit, "    rms =" + fmt_es(st.rms, 14, 6) + "    rmsd=" + fmt_es(st.rmsd, 14, 6));
  return st;
}

}  // namespace

std::optional<Statistics> statistic_3(std::span<const double> values, int nx, int ny, int nz, long long n,
                                      filemodule::Stream unit) {
  return three_d(values, nx, ny, nz, n, unit, true);
}

std::optional<Statistics> statistic_3_plain(std::span<const double> values, int nx, int ny, int nz,
                                            long long n, filemodule::Stream unit) {
  return three_d(values, nx, ny, nz, n, unit, false);
}

std::optional<Statistics> statistic_2(std::span<const double> values, int nx, int ny, long long n,
                                      filemodule::Stream unit) {
  return plain(values, nx, ny, n, unit);
}

std::optional<Statistics> statistic_1(std::span<const double> values, int nx, long long n,
                                      filemodule::Stream unit) {
  return plain(values, nx, 1, n, unit);
}

}  // namespace statistic_interface
