// Array statistics by rank: every value counted once, so that the figures are those of the values
// as a file of the array holds them; the 3D form prints in E form, the 2D and 1D forms in fixed point.
#include "statistics/statistic_interface.hpp"

#include <cmath>
#include <cstddef>

#include "lib/fortran_format.hpp"     // for fmt_es, fmt_f
#include "statistics/value_sums.hpp"  // for value_spread, deviation_squares, point_count

namespace statistic_interface {
namespace {

using fortran::fmt_es;
using fortran::fmt_f;

// The figures of the first nx * ny * nz values with the divisor n, or nothing to print when n <= 0
// or an extent is below 1.
std::optional<Statistics> figures(std::span<const double> values, int nx, int ny, int nz, long long n) {
  if (n <= 0) return std::nullopt;
  const std::size_t count = statistics::point_count(nx, ny, nz, values.size());
  if (count == 0) return std::nullopt;
  values = values.first(count);
  const auto spread = statistics::value_spread(values);
  const double divisor = static_cast<double>(n);
  Statistics st;
  st.minimum = spread.minimum;
  st.maximum = spread.maximum;
  st.sum = spread.sum;
  st.mean = spread.sum / divisor;
  st.rms = std::sqrt(spread.sum_squares / divisor);
  st.rmsd = std::sqrt(statistics::deviation_squares(values, st.mean) / divisor);
  return st;
}

void print_head(const Statistics& st, filemodule::Stream unit) {
  filemodule::write_line(unit, " statistic on the values : ");
  filemodule::write_line(unit,
                         "    min =" + fmt_es(st.minimum, 14, 6) + "    max =" + fmt_es(st.maximum, 14, 6));
}

std::optional<Statistics> fixed_point(std::span<const double> values, int nx, int ny, long long n,
                                      filemodule::Stream unit) {
  const auto st = figures(values, nx, ny, 1, n);
  if (!st) return st;
  print_head(*st, unit);
  filemodule::write_line(unit, " mean=" + fmt_f(st->mean, 15, 5) + "    summ=" + fmt_f(st->sum, 15, 5));
  filemodule::write_line(unit, " rms =" + fmt_f(st->rms, 15, 5) + "    rmsd=" + fmt_f(st->rmsd, 15, 5));
  return st;
}

}  // namespace

std::optional<Statistics> statistic_3(std::span<const double> values, int nx, int ny, int nz, long long n,
                                      filemodule::Stream unit) {
  const auto st = figures(values, nx, ny, nz, n);
  if (!st) return st;
  print_head(*st, unit);
  filemodule::write_line(unit, "    mean=" + fmt_es(st->mean, 14, 6) + "    summ=" + fmt_es(st->sum, 14, 6));
  filemodule::write_line(unit, "    rms =" + fmt_es(st->rms, 14, 6) + "    rmsd=" + fmt_es(st->rmsd, 14, 6));
  return st;
}

std::optional<Statistics> statistic_2(std::span<const double> values, int nx, int ny, long long n,
                                      filemodule::Stream unit) {
  return fixed_point(values, nx, ny, n, unit);
}

std::optional<Statistics> statistic_1(std::span<const double> values, int nx, long long n,
                                      filemodule::Stream unit) {
  return fixed_point(values, nx, 1, n, unit);
}

}  // namespace statistic_interface
