// Array statistics by rank: every value counted once, so that the figures are those of the values
// as a file of the array holds them; the 3D form prints in E form, the 2D and 1D forms in fixed point.
#include "statistics/statistic_interface.hpp"

#include <cmath>
#include <cstddef>

#include "lib/overflow_figures.hpp"   // for figure_es, figure_f, overflow_note
#include "shell/writers.hpp"          // for write_line
#include "statistics/value_sums.hpp"  // for value_spread, deviation_squares, point_count

namespace statistic_interface {
namespace {

using lib::figure_es;
using lib::figure_f;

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
  filemodule::write_line(
      unit, "    min =" + figure_es(st.minimum, 14, 6) + "    max =" + figure_es(st.maximum, 14, 6));
}

// Under a block with a figure written as overflow, the line that says why.
void note_overflow(const Statistics& st, filemodule::Stream unit) {
  for (double v : {st.minimum, st.maximum, st.sum, st.mean, st.rms, st.rmsd})
    if (lib::overflowed(v)) {
      filemodule::write_line(unit, lib::overflow_note());
      return;
    }
}

std::optional<Statistics> fixed_point(std::span<const double> values, int nx, int ny, long long n,
                                      filemodule::Stream unit) {
  const auto st = figures(values, nx, ny, 1, n);
  if (!st) return st;
  print_head(*st, unit);
  filemodule::write_line(unit, " mean=" + figure_f(st->mean, 15, 5) + "    summ=" + figure_f(st->sum, 15, 5));
  filemodule::write_line(unit, " rms =" + figure_f(st->rms, 15, 5) + "    rmsd=" + figure_f(st->rmsd, 15, 5));
  note_overflow(*st, unit);
  return st;
}

}  // namespace

std::optional<Statistics> statistic_3(std::span<const double> values, int nx, int ny, int nz, long long n,
                                      filemodule::Stream unit) {
  const auto st = figures(values, nx, ny, nz, n);
  if (!st) return st;
  print_head(*st, unit);
  filemodule::write_line(unit,
                         "    mean=" + figure_es(st->mean, 14, 6) + "    summ=" + figure_es(st->sum, 14, 6));
  filemodule::write_line(unit,
                         "    rms =" + figure_es(st->rms, 14, 6) + "    rmsd=" + figure_es(st->rmsd, 14, 6));
  note_overflow(*st, unit);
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
