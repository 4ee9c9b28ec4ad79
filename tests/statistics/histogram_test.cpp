// Histograms of grid values, answered from a commands file: the printed tables of a hand-worked
// case, counts that cover every value whatever the width, the cap on the number of intervals, the
// answers that draw nothing, and figures too wide for their fields.
#include "statistics/histogram.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "lib/overflow_figures.hpp"
#include "statistics_fixture.hpp"

namespace {

using statistics::histogram;
using statistics_testing::Reports;

struct Table {
  std::size_t intervals = 0;      // the figure after " NUMBER OF INTERVALS = ", minus one
  std::vector<double> low, high;  // the printed bounds of the linear table
  std::vector<int> count;
  std::vector<int> log_stars;
  bool printed = false;
};

// Reads the tables back from the report.
Table read_table(Reports& r) {
  Table t;
  int section = 0;  // 1 linear table, 2 logarithmic table
  for (const std::string& line : r.report_lines()) {
    if (line.find(" NUMBER OF INTERVALS = ") != std::string::npos)
      t.intervals = std::stoul(line.substr(line.find('=') + 1)) - 1;
    if (line.find("Intervals      Number") != std::string::npos) section = 1;
    if (line.find("Intervals     Log_Freq") != std::string::npos) section = 2;
    if (line.rfind(" [", 0) != 0) continue;
    t.printed = true;
    const int figure = std::stoi(line.substr(24, 6));
    EXPECT_EQ(line.size(), 33u + 41u) << line;
    if (section == 1) {
      t.low.push_back(std::stod(line.substr(2, 10)));
      t.high.push_back(std::stod(line.substr(12, 10)));
      t.count.push_back(figure);
    } else {
      // The logarithmic table's figure is the length of its bar.
      EXPECT_EQ(line.find_first_not_of('*', 33), 33u + static_cast<std::size_t>(figure)) << line;
      t.log_stars.push_back(figure);
    }
  }
  return t;
}

int total(const Table& t) {
  int n = 0;
  for (int c : t.count) n += c;
  return n;
}

TEST(Histogram, HandWorkedTables) {
  Reports r("0.5\n");
  histogram(5, 1, 1, std::vector<double>{-1, -0.5, 0, 0.5, 1});
  const std::string text = r.report();
  EXPECT_NE(text.find("\n        GRID#1 --> HISTOGRAM of VALUES ---\n"
                      " maximal value =     1.000000\n"
                      " minimal value =    -1.000000\n"
                      " default interval step =     0.200000\n"
                      " enter 0   for  NO  histogram analysis\n"),
            std::string::npos)
      << text;
  const std::string stars(40, '*');
  EXPECT_NE(text.find("  NUMBER OF INTERVALS = 6\n"
                      "         Intervals      Number    HISTOGRAM \n"
                      " [  -1.25000  -0.75000 [     1   " +
                      stars +
                      " \n"
                      " [  -0.75000  -0.25000 [     1   "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(" [   0.75000   1.25000 [     1   " + stars +
                      " \n"
                      "\n\n"
                      " Histogram with Logarithmic scale   40*ln(freq+1] / ln(freq_max+1) \n"
                      "\n"
                      "        Intervals     Log_Freq    HISTOGRAM \n"
                      " [  -1.25000  -0.75000 [    40   " +
                      stars + " \n"),
            std::string::npos)
      << text;
  EXPECT_NE(r.s.console.output.find("\n\n see Histograms in qubrex.out\n"), std::string::npos);
  const Table t = read_table(r);
  EXPECT_EQ(t.intervals, 5u);
  EXPECT_EQ(t.count, std::vector<int>(5, 1));
}

TEST(Histogram, EveryValueLiesInItsPrintedInterval) {
  struct Case {
    std::vector<double> values;
    const char* width;
  };
  std::vector<double> ramp, band, spread;
  for (int v = 0; v <= 100; ++v) ramp.push_back(v);
  for (int p = 0; p < 40; ++p) band.push_back(10.0 + p / 39.0);  // all far above zero
  for (int p = 0; p < 200; ++p) spread.push_back(std::sin(p * 0.37) * 3.3 - 0.4);
  const Case cases[] = {
      {ramp, "10"},            // 12 bounds, 11 intervals
      {band, "0.25"},          // no interval near zero
      {{0.4, 1.6, 1.0}, "1"},  // the smallest and largest need one more interval than their span
      {spread, "0.7"},        {spread, "0.013"}, {{-7.5, -7.25, -6.0}, "0.5"},
  };
  for (const Case& c : cases) {
    Reports r(std::string(c.width) + "\n");
    histogram(static_cast<int>(c.values.size()), 1, 1, c.values);
    const Table t = read_table(r);
    ASSERT_EQ(t.count.size(), t.intervals) << c.width;
    EXPECT_EQ(total(t), static_cast<int>(c.values.size())) << c.width;
    EXPECT_EQ(r.report().find("outside the table"), std::string::npos) << c.width;
    const double w = std::stod(c.width);
    for (std::size_t l = 0; l < t.count.size(); ++l) {
      EXPECT_NEAR(t.high[l] - t.low[l], w, 1e-5);
      const double centre = (t.low[l] + t.high[l]) / 2 / w;
      EXPECT_NEAR(centre, std::round(centre), 1e-4);  // centred on a whole multiple of the width
      int inside = 0;
      for (double v : c.values) inside += v >= t.low[l] - 1e-9 && v < t.high[l] - 1e-9;
      EXPECT_EQ(t.count[l], inside) << c.width << " interval " << l;
    }
    // The fullest interval shows 40 logarithmic stars, 39 where the single-precision logarithm
    // falls short.
    int most = 0;
    for (int s : t.log_stars) most = std::max(most, s);
    EXPECT_GE(most, 39);
    EXPECT_LE(most, 40);
  }
  {
    Reports r("10\n");
    histogram(101, 1, 1, ramp);
    EXPECT_EQ(read_table(r).intervals, 11u);
  }
}

TEST(Histogram, TinyWidthsAreCappedAtAThousandBounds) {
  for (const char* width : {"1e-4", "1e-300"}) {
    Reports r(std::string(width) + "\n");
    histogram(3, 1, 1, std::vector<double>{0.0, 0.5, 1.0});
    const Table t = read_table(r);
    EXPECT_NE(r.report().find(" NUMBER OF INTERVALS = 1000\n"), std::string::npos) << width;
    EXPECT_EQ(t.count.size(), 999u);
    EXPECT_EQ(t.log_stars.size(), 999u);
    EXPECT_EQ(total(t), 1) << width;  // only the smallest value lies within the first 999 intervals
    EXPECT_NE(r.report().find(" 2 of the 3 values lie outside the table of 999 intervals"),
              std::string::npos);
  }
}

// Hand-counted: the values 0, 1, ... 63 with a width of 0.05 would need 1262 bounds; the table's 999
// intervals are centred on 0, 0.05, ... 49.9 and end at 49.925, so 0 to 49 are counted and the 14
// values 50 to 63 are not, which the report and the console say, with a width that takes them all:
// 63/997 = 0.06319 rounded up to 0.0632 needs 997 + 2 bounds.
TEST(Histogram, ValuesBeyondTheCappedTableAreSaid) {
  std::vector<double> values;
  for (int v = 0; v < 64; ++v) values.push_back(v);
  const std::string said =
      " 14 of the 64 values lie outside the table of 999 intervals and are not counted in it; a width of "
      "0.0632 or more counts them all\n";
  {
    Reports r("0.05\n");
    histogram(4, 4, 4, values);
    const Table t = read_table(r);
    EXPECT_EQ(t.intervals, 999u);
    EXPECT_EQ(total(t), 50);
    EXPECT_NEAR(t.high.back(), 49.925, 1e-9);
    EXPECT_NE(r.report().find(said), std::string::npos) << r.report().substr(0, 600);
    EXPECT_NE(r.s.console.output.find(said), std::string::npos);
  }
  Reports r("0.0632\n");
  histogram(4, 4, 4, values);
  EXPECT_EQ(read_table(r).intervals, 998u);
  EXPECT_EQ(total(read_table(r)), 64);
  EXPECT_EQ(r.report().find("outside the table"), std::string::npos);
}

// Values near the largest double: the extremes, the step and the bounds too wide for their fields
// are written whole in E form; the outer bounds lie beyond the range of a double and are said to
// overflow, once.
TEST(Histogram, FiguresTooWideForTheirFieldsAreWrittenWhole) {
  Reports r("\n");
  histogram(3, 1, 1, std::vector<double>{-1.7e308, 0.0, 1.7e308});
  const std::string text = r.report();
  for (const char* line :
       {" maximal value = 1.700000E+308\n", " minimal value = -1.700000E+308\n",
        " default interval step = 3.400000E+307\n", " [  overflow -1.53000E+308 [     1   ",
        " [ -1.70000E+307 1.70000E+307 [     1   ", " [ 1.53000E+308  overflow [     1   "})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  const std::string note(lib::overflow_note());
  ASSERT_NE(text.find(note), std::string::npos) << text;
  EXPECT_EQ(text.find(note), text.rfind(note));
  EXPECT_EQ(text.find("Inf"), std::string::npos);
}

TEST(Histogram, DeclinedOrEmptyHistogramsStopEarly) {
  // All values equal: the default width 0 declines; a negative width is refused for the default.
  for (const char* answer : {"\n", "0\n", "-1\n"}) {
    Reports r(answer);
    histogram(2, 2, 1, std::vector<double>(4, 3.25));
    const std::string text = r.report();
    EXPECT_NE(text.find(" default interval step =     0.000000\n"), std::string::npos);
    EXPECT_EQ(text.find("NUMBER OF INTERVALS"), std::string::npos) << answer;
    EXPECT_EQ(text.find(" ["), std::string::npos);
  }
  // A grid without values still asks its one question, and counts nothing.
  Reports r("1\n");
  histogram(0, 1, 1, std::vector<double>{});
  const std::string text = r.report();
  EXPECT_NE(text.find(" NUMBER OF INTERVALS = 2\n"), std::string::npos) << text;
  EXPECT_EQ(text.find(" ["), std::string::npos);
  EXPECT_EQ(r.s.console.output.find("see Histograms"), std::string::npos);
}

}  // namespace
