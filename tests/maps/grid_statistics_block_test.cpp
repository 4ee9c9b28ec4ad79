// The statistics block a grid filler writes after its grid: every figure against direct sums over the
// filled values (each value once in the sum, the node count as divisor).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "maps/grid_fillers.hpp"
#include "maps_fixture.hpp"

namespace {

using maps_testing::MapSession;

// A missing label gives NaN, which fails any EXPECT_NEAR; the 14-character cut keeps stod from
// reading past the field.
double figure(const std::string& block, const std::string& label) {
  const auto at = block.find(label);
  return at == std::string::npos ? std::nan("") : std::stod(block.substr(at + label.size(), 14));
}

TEST(GridStatisticsBlock, FiguresOfAFilledGridAgainstDirectSums) {
  MapSession s;
  s.load(maps_testing::water());
  s.install_atoms("TOT");
  const int nx = 9, ny = 8, nz = 5;
  MapSession::square_grid({3.4, 3.5, 4.2}, 0.21, {nx, ny, nz});
  maps::charj2_eigenval("LMIN");
  const std::string report = s.report();
  // The last heading is taken, so an earlier block in the report cannot be read instead.
  const auto at = report.rfind(" statistic on the values : \n");
  ASSERT_NE(at, std::string::npos);
  const std::string block = report.substr(at);

  const auto& v = gridmodule::state.GRIDVALUE;
  // 9 * 8 * 5 = 360, held as a double for the divisions below.
  const double n = nx * ny * nz;
  double sum = 0.0, squares = 0.0;
  for (std::size_t p = 0; p < static_cast<std::size_t>(n); ++p) {
    sum += v[p];
    squares += v[p] * v[p];
  }
  const double mean = sum / n;
  double deviations = 0.0;
  // Needs a second pass, since the mean must be known first. It covers all of GRIDVALUE, so it
  // matches the sums above only when that holds exactly n values.
  for (double x : v) deviations += (x - mean) * (x - mean);
  auto near = [](double printed, double exact) {
    // Relative tolerance, with a small absolute term for an exact figure of zero.
    EXPECT_NEAR(printed, exact, 1e-6 * std::abs(exact) + 1e-12);
  };
  near(figure(block, "    min ="), *std::min_element(v.begin(), v.end()));
  near(figure(block, "    max ="), *std::max_element(v.begin(), v.end()));
  near(figure(block, "    summ="), sum);
  near(figure(block, "    mean="), mean);
  // rms is taken about zero, rmsd about the mean: values 1 and 3 give 2.236 and 1.
  near(figure(block, "    rms ="), std::sqrt(squares / n));
  near(figure(block, "    rmsd="), std::sqrt(deviations / n));
}

}  // namespace
