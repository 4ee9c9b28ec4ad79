// The statistics block a grid filler writes after its grid: every figure against direct sums over the
// filled values (trapezoid weights for the sum, the node count as divisor).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "maps/grid_fillers.hpp"
#include "maps_fixture.hpp"

namespace {

using maps_testing::MapSession;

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
  const auto at = report.rfind(" statistic on the values : \n");
  ASSERT_NE(at, std::string::npos);
  const std::string block = report.substr(at);

  const auto& v = gridmodule::state.GRIDVALUE;
  const double n = nx * ny * nz;
  auto end_weight = [](int i, int extent) { return i == 0 || i == extent - 1 ? 0.5 : 1.0; };
  double weighted = 0.0, squares = 0.0;
  std::size_t p = 0;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i, ++p) {
        weighted += end_weight(i, nx) * end_weight(j, ny) * end_weight(k, nz) * v[p];
        squares += v[p] * v[p];
      }
  const double mean = weighted / n;
  double deviations = 0.0;
  for (double x : v) deviations += (x - mean) * (x - mean);
  auto near = [](double printed, double exact) {
    EXPECT_NEAR(printed, exact, 1e-6 * std::abs(exact) + 1e-12);
  };
  near(figure(block, "    min ="), *std::min_element(v.begin(), v.end()));
  near(figure(block, "    max ="), *std::max_element(v.begin(), v.end()));
  near(figure(block, "    summ="), weighted);
  near(figure(block, "    mean="), mean);
  near(figure(block, "    rms ="), std::sqrt(squares / n));
  near(figure(block, "    rmsd="), std::sqrt(deviations / n));
}

}  // namespace
