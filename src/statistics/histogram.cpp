// Histogram of grid values: the width dialogue, the interval counts and the two star tables.
#include "statistics/histogram.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <iomanip>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "lib/fortran_format.hpp"     // for fmt_i_whole, free_int
#include "lib/overflow_figures.hpp"   // for figure_f, overflowed, overflow_note
#include "shell/dialogue.hpp"         // for askanswer_real
#include "shell/writers.hpp"          // for report, write_free, write_line
#include "statistics/value_sums.hpp"  // for point_count

namespace statistics {
namespace {

using filemodule::Stream;
using lib::figure_f;

constexpr int kMaxBounds = 1000;
constexpr int kBarLength = 41;

using filemodule::report;

std::string bar(int stars) {
  std::string b(static_cast<std::size_t>(kBarLength), ' ');
  for (int c = 0; c < stars && c < kBarLength; ++c) b[static_cast<std::size_t>(c)] = '*';
  return b;
}

// One table line: the interval, its figure (count or logarithmic star count) and the bar.
std::string interval_line(double low, double high, int figure, int stars) {
  return " [" + figure_f(low, 10, 5) + figure_f(high, 10, 5) + " [" + fortran::fmt_i_whole(figure, 6) +
         "   " + bar(stars);
}

// A width of three significant digits, rounded up from `least`.
std::string width_above(double least) {
  const double unit = std::pow(10.0, std::floor(std::log10(least)) - 2.0);
  std::ostringstream text;
  text << std::setprecision(3) << std::ceil(least / unit) * unit;
  return text.str();
}

}  // namespace

void histogram(int nx, int ny, int nz, std::span<const double> values) {
  values = values.first(point_count(nx, ny, nz, values.size()));
  report("");
  report("        GRID#1 --> HISTOGRAM of VALUES ---");
  double vmax = -std::numeric_limits<double>::max(), vmin = std::numeric_limits<double>::max();
  for (double v : values) {
    if (v > vmax) vmax = v;
    if (v < vmin) vmin = v;
  }
  // No value to compare (an empty grid, or NaN only): the question is still asked, with a 0 default.
  if (vmin > vmax) vmin = vmax = 0.0;
  // A range beyond the largest double (values near +/-1.8E+308) is taken a tenth at a time.
  const double range = vmax - vmin;
  const double default_width = std::isfinite(range) ? range * 0.1 : vmax * 0.1 - vmin * 0.1;
  report(" maximal value =" + figure_f(vmax, 13, 6));
  report(" minimal value =" + figure_f(vmin, 13, 6));
  report(" default interval step =" + figure_f(default_width, 13, 6));
  // Extremes or bounds beyond the range of a double are written as overflow, and said so once.
  bool noted = false;
  auto note_overflow = [&](std::initializer_list<double> figures) {
    for (double f : figures)
      if (!noted && lib::overflowed(f)) {
        report(lib::overflow_note());
        noted = true;
      }
  };
  note_overflow({vmax, vmin, default_width});
  report(" enter 0   for  NO  histogram analysis");

  std::array<double, 1> width{};
  const std::array<double, 1> preset{default_width};
  const std::array<double, 2> limits{0.0, 0.0};
  shell::askanswer_real(width, "(F8.3)", preset, " enter histogram interval ", " interval = ", limits, "MIN");
  const double w = width[0];
  if (!(w > 0.0)) return;

  // Interval c (from 0) is centred on (first_centre + c) w and runs from bound(c) = (first_centre + c
  // - 1/2) w, included, to bound(c + 1), excluded. The bound count is compared with its cap in floating
  // point, so that a tiny width cannot overflow it.
  const double first_centre = std::floor(vmin / w + 0.5);
  const double needed = std::floor(vmax / w + 0.5) - first_centre + 2.0;
  const int nint = needed <= kMaxBounds ? static_cast<int>(needed) : kMaxBounds;
  filemodule::write_free(Stream::report, " NUMBER OF INTERVALS = " + fortran::free_int(nint));
  const int intervals = nint - 1;
  auto bound = [&](int c) { return (first_centre + c - 0.5) * w; };

  std::vector<int> count(static_cast<std::size_t>(intervals), 0);
  for (double v : values) {
    const double c = std::floor(v / w + 0.5) - first_centre;
    if (c >= 0.0 && c < intervals) ++count[static_cast<std::size_t>(c)];
  }
  int nmax = 0;
  std::size_t counted = 0;
  for (int c : count) {
    nmax = std::max(nmax, c);
    counted += static_cast<std::size_t>(c);
  }
  // The table stops at its cap: the values beyond its last interval are counted nowhere, and said so
  // with a width whose table holds them all (a range of 997 widths needs at most 999 intervals).
  if (counted < values.size()) {
    std::string line = " " + std::to_string(values.size() - counted) + " of the " +
                       std::to_string(values.size()) + " values lie outside the table of " +
                       std::to_string(intervals) + " intervals and are not counted in it";
    if (std::isfinite(range) && range > 0.0)
      line += "; a width of " + width_above(range / 997.0) + " or more counts them all";
    filemodule::write_line(Stream::console, line);
    report(line);
  }
  if (nmax == 0) return;

  const double per_count = 1.0 / nmax;
  filemodule::write_free(Stream::report, "        Intervals      Number    HISTOGRAM ");
  for (int c = 0; c < intervals; ++c) {
    const int n = count[static_cast<std::size_t>(c)];
    report(interval_line(bound(c), bound(c + 1), n, static_cast<int>(40.0 * n * per_count)));
  }
  note_overflow({bound(0), bound(intervals)});  // the bounds rise from the first to the last
  filemodule::write_line(Stream::console, "");
  filemodule::write_line(Stream::console, "");
  filemodule::write_line(Stream::console, " see Histograms in qubrex.out");

  // The logarithm of each count is held in single precision: the fullest interval may show 39 stars.
  const double per_log = 1.0 / std::log(static_cast<double>(nmax) + 1.0);
  report("");
  report("");
  report(" Histogram with Logarithmic scale   40*ln(freq+1] / ln(freq_max+1) ");
  report("");
  report("        Intervals     Log_Freq    HISTOGRAM ");
  for (int c = 0; c < intervals; ++c) {
    const int n = count[static_cast<std::size_t>(c)];
    const float log_frequency = n > 0 ? std::log(static_cast<float>(n) + 1.0f) : 0.0f;
    const int stars = static_cast<int>(static_cast<double>(log_frequency) * 40.0 * per_log);
    report(interval_line(bound(c), bound(c + 1), stars, stars));
  }
  filemodule::write_free(Stream::report, "");
}

}  // namespace statistics
