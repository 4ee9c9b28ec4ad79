// Statistics of one or two 3D grids for GRID STAT: figures, extremes and their positions, integral,
// roughness, correlation, sign split and histograms.
#include "gridtools/grid_stat.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "grids/grid_file_io.hpp"            // for trim
#include "gridtools/grid_fourier.hpp"        // for judge_grid_f000
#include "lib/fortran_format.hpp"            // for fmt_i_whole, free_int
#include "lib/overflow_figures.hpp"          // for figure_f, figure_es, overflow_note
#include "platform/platform.hpp"             // for sleep_seconds
#include "shell/run_mode.hpp"                // for interactive
#include "shell/writers.hpp"                 // for write_line, new_line, write_free
#include "statistics/histogram.hpp"          // for histogram
#include "statistics/masked_statistics.hpp"  // for statistic_mask
#include "statistics/value_sums.hpp"         // for value_spread
#include "statistics/variation.hpp"          // for variation_f1, variation_f2

namespace gridtools {

using filemodule::Stream;
using fortran::fmt_i_whole;

namespace {

using filemodule::write_line;
void after_empty(Stream s, std::string_view text) {
  filemodule::new_line(s);
  filemodule::write_line(s, text);
}
const std::string dashes = std::string(45, '-');

// The figures of statistic_mask with its conventions for an empty selection: count 1, extremes at
// their starting values.
struct Masked {
  // The count starts at 1 because it is used later as a divisor for the mean product of two grids.
  // With a mean of 0 the integral of an empty selection still comes out as 0.
  long long count = 1;
  double mean = 0, rms = 0, rmsd = 0, minimum = 99999.0, maximum = -99999.0;
};

// `selection` runs parallel to the values of g, one entry per point. It is either a mask grid or
// the work array that the caller fills. With nothing selected, the defaults of Masked are returned
// untouched.
Masked masked(const map_::map& g, std::span<const double> selection) {
  const auto st = statistics::statistic_mask(g.nbox[0], g.nbox[1], g.nbox[2], g.grid, selection);
  Masked m;
  if (st.count == 0) return m;
  m.count = st.count;
  m.mean = st.mean;
  m.rms = st.rms;
  m.rmsd = st.rmsd;
  m.minimum = st.minimum;
  m.maximum = st.maximum;
  return m;
}

// Mean, rms and rmsd over all values with the divisor n, and the extremes.
struct Plain {
  double mean = 0, rms = 0, rmsd = 0, minimum = 0, maximum = 0;
};

// Gets the figures from two sums: the values 1, 2, 3 give sum 6 and sum of squares 14, so mean 2,
// rms 2.1602 and rmsd sqrt(14/3 - 4) = 0.8165. Rounding can push that difference slightly below 0
// for a nearly constant grid, hence the floor before the root. n must not be 0; the caller passes
// at least 1.
Plain plain(std::span<const double> values, double n) {
  const statistics::ValueSpread spread = statistics::value_spread(values);
  Plain p;
  p.mean = spread.sum / n;
  p.rms = std::sqrt(spread.sum_squares / n);
  // Sums beyond the range of a double leave no variance to take (infinity less infinity).
  p.rmsd = std::isfinite(spread.sum_squares) && std::isfinite(p.mean)
               ? std::sqrt(std::max(spread.sum_squares / n - p.mean * p.mean, 0.0))
               : std::numeric_limits<double>::infinity();
  p.minimum = spread.minimum;
  p.maximum = spread.maximum;
  return p;
}

// Adds up the entries, which equals the number of selected points as long as they are 0 or 1.
// Fractional entries are summed first and then cut: three of 0.5 give 1.
long long selected(std::span<const double> selection) {
  double s = 0.0;
  for (double v : selection) s += v;
  return static_cast<long long>(s);
}

}  // namespace

// Grid 1 is measured first, since its rms and rmsd set the number format and enter the comparison
// with grid 2. `mask` is read only when use_mask is set, and `grid2` only when the two names
// differ. Arrays are matched by flat position without a check, so the grids in use must have as
// many points as grid 1 and the same layout.
void grid_manip_stat(const map_::map& grid1, const map_::map& grid2, const map_::map& mask, bool use_mask,
                     const std::string& name1, const std::string& name2, GridFormat format) {
  const Stream con = Stream::console, rep = Stream::report;
  write_line(Stream::check, " grid_manip_stat");
  write_line(rep, " 3D GRID STATISTICS");
  const int nx = grid1.nbox[0], ny = grid1.nbox[1], nz = grid1.nbox[2];
  const long long points = static_cast<long long>(nx) * ny * nz;
  // At least 1, so that an empty grid does not divide by zero. With a mask and two files, n is
  // replaced by the mask's count before the correlation is taken.
  double n = static_cast<double>(std::max<long long>(points, 1));
  // The printing helpers below capture this flag by reference, so lines printed before it is set
  // use the fixed format and later ones follow it.
  bool scientific = false;
  bool overflow = false;  // a figure printed as overflow: one line says so at the end
  // A figure in its field (whole when too wide for it), or the word overflow when its sums go beyond
  // the range of a double.
  auto figure = [&](std::string text, double v) {
    // The flag is only ever raised, never cleared, so one overflowed figure anywhere is enough for
    // the closing note. The text arrives already formatted and is passed through unchanged.
    overflow = overflow || lib::overflowed(v);
    return text;
  };
  auto field = [&](double v) {
    return figure(scientific ? lib::figure_es(v, 15, 7) : lib::figure_f(v, 15, 7), v);
  };
  auto fixed = [&](double v, int width, int decimals) {
    return figure(lib::figure_f(v, width, decimals), v);
  };
  auto stat_line = [&](std::string_view label, std::initializer_list<double> values) {
    std::string line(label);
    for (double v : values) line += field(v);
    return line;
  };
  auto short_es = [&](double v) { return figure(lib::figure_es(v, 14, 5), v); };
  // One array serves in turn as the selection for the sign splits and as the masked values for the
  // histogram. Each use overwrites the one before, so its figures must be taken first.
  std::vector<double> work(grid1.grid.size(), 0.0);
  const std::string shown1 = " " + grids::fileio::trim(name1);
  const std::string shown2 = " " + grids::fileio::trim(name2);

  double mean1 = 0, rms1 = 0, rmsd1 = 0, minimum = 0, maximum = 0;
  long long count = 1;
  std::array<int, 3> at_max{}, at_min{};
  // Stays false in masked mode, where the extremes are not searched for, and then no position
  // lines are printed.
  bool positions = false;
  if (use_mask) {
    for (Stream s : {rep, con}) after_empty(s, " statistics for grid #1, within mask");
    for (Stream s : {rep, con}) write_line(s, shown1);
    const Masked m = masked(grid1, mask.grid);
    count = m.count;
    mean1 = m.mean, rms1 = m.rms, rmsd1 = m.rmsd, minimum = m.minimum, maximum = m.maximum;
    write_line(con, " mask: number of points=" + fmt_i_whole(count, 9) + " /" + fmt_i_whole(points, 9));
    write_line(con, stat_line(" mask*map#1: mean rms rmsd=", {mean1, rms1, rmsd1}));
    write_line(con, stat_line(" mask*map#1: min & max    =", {minimum, maximum}));
    write_line(rep, stat_line("mask* map#1: mean rms rmsd=", {mean1, rms1, rmsd1}));
    write_line(rep, stat_line("maxk*map #1: min & max    =", {minimum, maximum}));
  } else {
    after_empty(con, " statistics for grid #1 :");
    after_empty(rep, " statistics for grid #1");
    for (Stream s : {rep, con}) write_line(s, shown1);
    const Plain p = plain(grid1.grid, n);
    mean1 = p.mean, rms1 = p.rms, rmsd1 = p.rmsd, minimum = p.minimum, maximum = p.maximum;
    // The first point in the order i, then j, then k (i outermost) that holds each extreme.
    bool found_max = false, found_min = false;
    // The extremes are matched by exact equality, with no tolerance, as they are meant to be
    // values of this same grid. Indices count from 1, as the position functions expect. If either
    // extreme finds no match, as in an empty grid, neither position is shown.
    for (int i = 1; i <= nx; ++i)
      for (int j = 1; j <= ny; ++j)
        for (int k = 1; k <= nz; ++k) {
          const double v = map_::value(grid1, i, j, k);
          if (!found_max && v == maximum) at_max = {i, j, k}, found_max = true;
          if (!found_min && v == minimum) at_min = {i, j, k}, found_min = true;
        }
    positions = found_max && found_min;
  }
  // The fixed format has 7 decimals, so an rmsd of 0.00005 would keep only three digits; such
  // small spreads and rms values above 99999 go to exponent form. A constant grid, with rmsd 0,
  // does too. The choice made from grid 1 also holds for the lines of grid 2.
  scientific = rms1 > 99999.0 || rmsd1 < 1.0e-4;
  // In masked mode this repeats the figures already reported, now in the format just chosen.
  write_line(rep, stat_line(" map #1: mean rms rmsd=", {mean1, rms1, rmsd1}));
  write_line(rep, stat_line(" map #1: min & max    =", {minimum, maximum}));

  if (positions) {
    // Writes one extreme twice to each stream, first as a fraction of the cell and then in
    // Angstrom, both worked out from the grid's own header.
    auto position_lines = [&](std::string_view label, const std::array<int, 3>& p) {
      const lib::Vec3 f = fractional_position(grid1, format, p[0], p[1], p[2]);
      const lib::Vec3 o = cartesian_position(grid1, format, p[0], p[1], p[2]);
      auto line = [&](const lib::Vec3& v, std::string_view suffix) {
        return std::string(label) + fixed(v[0], 9, 4) + fixed(v[1], 9, 4) + fixed(v[2], 9, 4) +
               std::string(suffix);
      };
      for (Stream s : {con, rep}) {
        write_line(s, line(f, " (fractional coordinates)"));
        write_line(s, line(o, " (orthogonal coor.)"));
      }
    };
    position_lines(" max at:", at_max);
    position_lines(" min at:", at_min);
  }

  const bool cube = format == GridFormat::cube;
  filemodule::write_free(con, std::string("grid format : ") + (cube ? "CU" : "XP") +
                                  "    units are in: " + (cube ? "e/Bohr**N " : "e/A**N    "));
  // Cube values are per cubic bohr; X-PLOR values are per cubic Angstrom already.
  const double to_angstrom = cube ? per_cubic_bohr : 1.0;
  // The mean must be multiplied by the number of points it was taken over: the mask's count when
  // there is a mask, else the whole grid.
  const double n1 = use_mask ? static_cast<double>(count) : n;
  // Mean times count restores the plain sum, which is then weighted by the volume per point. A
  // cube with mean 0.01, 1000 points and an element of 0.008 cubic Angstrom gives 0.01 * 1000 *
  // 0.008 * 6.74834 = 0.539867.
  const double integral1 = mean1 * n1 * grid1.elem_volume * to_angstrom;
  write_line(rep, " simple integration of map1 (order 1)   :" + fixed(integral1, 12, 6));
  // Over the whole grid, a density map of the model's cell: the integral is its F(000).
  if (!use_mask) judge_grid_f000(grid1, format, name1, integral1);

  // Both roughness figures run over the full grid, even in masked mode.
  const double rough1 = statistics::variation_f1(grid1.grid, nx, ny, nz);
  const double rough2 = statistics::variation_f2(grid1.grid, nx, ny, nz);
  after_empty(rep, " Analysis of function variations");
  write_line(rep, " rms [F(i+1)-F(i)] / rms[F(i)]        :" + fixed(rough1, 12, 6));
  write_line(rep, " rms [F(i+1)+F(i-1)-2F(i)] / rms[F(i)]:" + fixed(rough2, 12, 6));

  // The names are compared as given, before trimming. Equal names mean there is no second grid,
  // and the whole comparison is skipped.
  const bool two_files = name1 != name2;
  if (two_files) {
    after_empty(rep, " map2");
    filemodule::write_free(con, dashes);
    // n still holds the full number of points here; n2 changes to the mask's count only in the
    // masked branch.
    double mean2 = 0, rms2 = 0, rmsd2 = 0, n2 = n;
    if (use_mask) {
      for (Stream s : {rep, con}) after_empty(s, " statistics for grid #2, within mask");
      for (Stream s : {rep, con}) write_line(s, shown2);
      const Masked m = masked(grid2, mask.grid);
      // This overwrites the count from grid 1, and the extremes are overwritten as well. Both
      // grids are selected by the same mask, and the extremes of grid 1 have already been printed.
      count = m.count;
      n2 = static_cast<double>(count);
      mean2 = m.mean, rms2 = m.rms, rmsd2 = m.rmsd, minimum = m.minimum, maximum = m.maximum;
      write_line(rep, stat_line(" mask*map#2: mean rms rmsd=", {mean2, rms2, rmsd2}));
      write_line(rep, stat_line("mask*map #2: min & max    =", {minimum, maximum}));
      write_line(rep, stat_line("mask*map #2: mean rms rmsd=", {mean2, rms2, rmsd2}));
      write_line(rep, stat_line("mask*map #2: min & max    =", {minimum, maximum}));
    } else {
      for (Stream s : {rep, con}) after_empty(s, " statistics for grid #2 :");
      for (Stream s : {rep, con}) write_line(s, shown2);
      const Plain p = plain(grid2.grid, n);
      mean2 = p.mean, rms2 = p.rms, rmsd2 = p.rmsd, minimum = p.minimum, maximum = p.maximum;
    }
    for (Stream s : {rep, con}) {
      write_line(s, stat_line(" map #2: mean rms rmsd=", {mean2, rms2, rmsd2}));
      write_line(s, stat_line(" map #2: min & max    =", {minimum, maximum}));
    }
    // The conversion factor comes from the one `format` argument, so both grids are taken to be of
    // the same format.
    const double integral2 = mean2 * n2 * grid2.elem_volume * to_angstrom;
    write_line(rep, " integration of map2 (order 1):" + fixed(integral2, 12, 6));
    if (!use_mask) judge_grid_f000(grid2, format, name2, integral2);
    filemodule::write_free(con, dashes);

    double cross = 0.0;
    if (use_mask) {
      after_empty(con, " computing correlation coeff directly within mask");
      // The mask only selects here; its value does not scale the product. The sum must cover the
      // same points as mean1 and mean2, or the covariance below would mix different sets.
      for (std::size_t p = 0; p < grid1.grid.size(); ++p)
        if (mask.grid[p] != 0.0) cross += grid1.grid[p] * grid2.grid[p];
      n = static_cast<double>(count);
    } else {
      for (std::size_t p = 0; p < grid1.grid.size(); ++p) cross += grid1.grid[p] * grid2.grid[p];
    }
    // Covariance as mean product less product of means. For 1, 2, 3 against 2, 4, 6 the cross sum
    // is 28, so 28/3 - 2 * 4 = 1.3333; divided by the rmsd values 0.8165 and 1.6330 this gives a
    // correlation of 1.
    const double cov = cross / n - mean1 * mean2;
    using lib::derived_figure;
    // A constant grid has rmsd 0; the floor of 1.0e-15 keeps the division defined.
    const double corr =
        derived_figure(cov / std::max(rmsd1, 1.0e-15) / std::max(rmsd2, 1.0e-15), {cov, rmsd1, rmsd2});
    after_empty(rep, " correlation coef=" + fixed(corr, 11, 7));
    after_empty(con, " correlation coef (grid1,grid2)=" + fixed(corr, 11, 7));
    // The rms difference comes from figures already at hand, without another pass: the mean of
    // (a-b)^2 is rms1^2 + rms2^2 - 2 * cross/n. In the example of 1, 2, 3 against 2, 4, 6 that is
    // 4.6667 + 18.6667 - 18.6667, whose root is 2.1602. Nearly equal grids can give a tiny
    // negative number, which the floor at 0 catches.
    const double d = derived_figure(std::sqrt(std::max(rms1 * rms1 + rms2 * rms2 - 2.0 * cross / n, 0.0)),
                                    {rms1, rms2, cross});
    // Means can be negative, so the magnitude is tested rather than taking a maximum, which would
    // turn -0.5 into 1.0e-15. Only a mean closer to 0 than that is replaced.
    const double m1 = std::abs(mean1) >= 1.0e-15 ? mean1 : 1.0e-15;
    const double m2 = std::abs(mean2) >= 1.0e-15 ? mean2 : 1.0e-15;
    write_line(rep, " mean2/mean1  & mean1/mean2=" + short_es(derived_figure(mean2 / m1, {mean1, mean2})) +
                        short_es(derived_figure(mean1 / m2, {mean1, mean2})));
    write_line(con, " rms1 & rms2 =" + short_es(rms1) + short_es(rms2));
    const std::string ratios =
        " rms2 /rms1 =" + short_es(derived_figure(rms2 / std::max(rms1, 1.0e-15), {rms1, rms2})) +
        std::string(6, ' ') +
        " rmsd2/rmsd1=" + short_es(derived_figure(rmsd2 / std::max(rmsd1, 1.0e-15), {rmsd1, rmsd2}));
    write_line(con, ratios);
    write_line(rep, ratios);
    write_line(con, " rms(grid1-grid2) =" + short_es(d));
    // The difference is set against the geometric mean of the two rms values, so exchanging the
    // grids does not change the figure.
    write_line(con,
               " rms(grid1-grid2)/(rms1*rms2)**(1/2) =" +
                   short_es(derived_figure(d / std::max(std::sqrt(rms1 * rms2), 1.0e-8), {d, rms1, rms2})));
    filemodule::write_free(con, dashes);
  }

  if (!use_mask) {
    // Refills the whole work array with 1 where the test holds and 0 elsewhere. The figures and
    // the count of one selection must be taken before the next call.
    auto select = [&](auto keep) {
      for (std::size_t p = 0; p < work.size(); ++p) work[p] = keep(grid1.grid[p]) ? 1.0 : 0.0;
    };
    select([](double v) { return v > 0.0; });
    Masked m = masked(grid1, work);
    filemodule::write_free(con, dashes);
    after_empty(con, " statistics for only positive values in grid #1");
    // The count is summed from the selection and not taken from m.count, which is 1 for an empty
    // selection. A grid without positive values therefore shows 0 here.
    filemodule::write_free(con, "number of >0 positive values " + fortran::free_int(selected(work)) + " / " +
                                    fortran::free_int(points));
    write_line(con, stat_line(" map#1(>0): mean rms rmsd=", {m.mean, m.rms, m.rmsd}));
    select([](double v) { return v < 0.0; });
    m = masked(grid1, work);
    after_empty(con, " statistics for only negative values in grid#1");
    filemodule::write_free(con, "number of <0 negative values " + fortran::free_int(selected(work)) + " / " +
                                    fortran::free_int(points));
    write_line(con, stat_line(" map#1(<0): mean rms rmsd=", {m.mean, m.rms, m.rmsd}));
    // Zeros need only a count, as their mean and rms are 0 anyway. A NaN passes none of the three
    // tests, so the three counts need not add up to the number of points.
    select([](double v) { return v == 0.0; });
    after_empty(con, " number of zero values" + fmt_i_whole(selected(work), 9));
    write_line(con, "");
  }

  // Histograms: all values, then (masked mode) the values times the mask, outside points as zeros.
  if (use_mask) {
    after_empty(con, two_files ? " Histogram, NOT taking into account the mask"
                               : " Histogram, with mask NOT taken into account");
  }
  // This first histogram takes the values of grid 1 as they are, with or without a mask.
  statistics::histogram(nx, ny, nz, grid1.grid);
  if (use_mask) {
    // Here the mask's value does scale the data, so a mask entry of 0.5 halves the value. Points
    // outside stay in the array as zeros, and the number of values is that of the full grid.
    for (std::size_t p = 0; p < work.size(); ++p) work[p] = grid1.grid[p] * mask.grid[p];
    after_empty(con, two_files ? " Histogram, taking into account the mask"
                               : " Histogram, with mask  taken into account");
    statistics::histogram(nx, ny, nz, work);
  }

  if (use_mask && two_files) {
    // Sign split within the mask: the test gives 1 or 0, and multiplying by the mask clears the
    // points outside it. The printed count is the sum of these products, so it is a number of
    // points when the mask holds 0 and 1.
    auto split = [&](auto keep, std::string_view title, std::string_view count_text, std::string_view label) {
      for (std::size_t p = 0; p < work.size(); ++p)
        work[p] = (keep(grid1.grid[p]) ? 1.0 : 0.0) * mask.grid[p];
      after_empty(con, title);
      filemodule::write_free(con, std::string(count_text) + " " + fortran::free_int(selected(work)));
      const Masked m = masked(grid1, work);
      write_line(con, stat_line(label, {m.mean, m.rms, m.rmsd}));
    };
    split([](double v) { return v < 0.0; }, " statistics for only negative values in grid #1, within mask",
          "number of <0 negative values, within mask", " map#1(<0): mean rms rmsd=");
    split([](double v) { return v > 0.0; }, " statistics for only positive values in grid, within mask",
          "number of >0 positive values, within mask", " map#1(>0): mean rms rmsd=");
    // Written out rather than passed to split, because zeros get a count but no line of mean, rms
    // and rmsd.
    for (std::size_t p = 0; p < work.size(); ++p) work[p] = (grid1.grid[p] == 0.0 ? 1.0 : 0.0) * mask.grid[p];
    after_empty(con, " number of zero values, within mask" + fmt_i_whole(selected(work), 9));
    write_line(con, "");
  }

  // Must come after the last figure is formatted, since any line above may have raised the flag.
  if (overflow)
    for (Stream s : {rep, con}) after_empty(s, lib::overflow_note());
  // Outside interactive mode each call holds the run for ten seconds before it returns.
  if (!filemodule::interactive()) platform::current().sleep_seconds(10);
}

}  // namespace gridtools
