// The 3D map record: creation, cell and orientation conversions, interpolation, release.
#include <gtest/gtest.h>

#include <cmath>

#include "grids/grid_files_fixture.hpp"
#include "grids/map3d.hpp"

namespace {

TEST(Map3d, CreatedRecordIsCleared) {
  grid_files_testing::FilesSession s;
  map_::map m;
  map_::create_map(m, {2, 3, 4}, "test");
  EXPECT_EQ(m.grid.size(), 24u);
  EXPECT_EQ(m.title, std::string(128, ' '));
  EXPECT_EQ(m.ncell, (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(m.conv_factor, 1.0);
  // A second creation without a release in between is reported on the console, which the session
  // captures.
  map_::create_map(m, {1, 1, 2}, "test");
  EXPECT_NE(s.console.output.find("test exists already"), std::string::npos);
  map_::destroy_map(m, "test");
  map_::destroy_map(m, "test");
  EXPECT_NE(s.console.output.find("Why should I nullify this unassociated pointer?"), std::string::npos);
  // Releasing twice only prints a message, but initializing a record that has no grid ends the
  // run.
  EXPECT_THROW(map_::initialize_map(m, {1, 1, 1}), shell::RunEnd);
}

TEST(Map3d, CellFromOrientationAndBack) {
  map_::map m;
  m.orient = {lib::Vec3{0.1, 0, 0}, lib::Vec3{0, 0.2, 0}, lib::Vec3{0, 0, 0.3}};
  // Eleven points span ten steps, so the 0.1 step along the first axis gives an edge of 1.0.
  m.ncell = {11, 11, 11};
  map_::do_cell_from_mat(m);
  const std::array<double, 6> want{1.0, 2.0, 3.0, 90, 90, 90};
  for (int i = 0; i < 6; ++i)
    EXPECT_NEAR(m.mcell[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], 1e-12);

  m.mcell = {4.0, 5.0, 6.0, 90, 90, 120};
  // The steps number 8, 10 and 12, so each edge is divided into steps of 0.5. The first step
  // vector is 0.5 x (sin 120, cos 120, 0) = (0.433, -0.25, 0), and the second lies along y.
  m.ncell = {9, 11, 13};
  lib::Mat3 cell{};
  map_::do_mat_from_cell(m, cell);
  EXPECT_NEAR(m.orient[0][0], 0.5 * std::sqrt(3.0) / 2, 1e-12);
  EXPECT_NEAR(m.orient[0][1], -0.25, 1e-12);
  EXPECT_NEAR(m.orient[1][1], 0.5, 1e-12);
  // the rebuilt orientation gives the same cell again
  map_::do_cell_from_mat(m);
  EXPECT_NEAR(m.mcell[0], 4.0, 1e-9);
  EXPECT_NEAR(m.mcell[5], 120.0, 1e-9);
  // The cell matrix holds whole edges as columns, while orient holds single steps as rows.
  EXPECT_NEAR(cell[1][0], 4.0 * -0.5, 1e-12);  // column 1 = (a sin gamma, a cos gamma, 0)
}

TEST(Map3d, TricubicInterpolationIsExactForCubics) {
  map_::map m;
  map_::create_map(m, {8, 8, 8}, "");
  auto f = [](double x, double y, double z) { return x * x * x - 2 * x * y + y * z * z + 3.0; };
  // No variable exceeds the third power, so tricubic interpolation must reproduce f between points
  // up to rounding; a lower order would miss the x cubed term. Positions are in grid indices
  // counted from 1.
  for (int k = 1; k <= 8; ++k)
    for (int j = 1; j <= 8; ++j)
      for (int i = 1; i <= 8; ++i) map_::value(m, i, j, k) = f(i, j, k);
  EXPECT_NEAR(map_::density({3.4, 4.25, 5.5}, m), f(3.4, 4.25, 5.5), 1e-9);
  // On a grid point the result must be the stored value, here 64 - 32 + 64 + 3 = 99.
  EXPECT_NEAR(map_::density({4.0, 4.0, 4.0}, m), f(4, 4, 4), 1e-9);
}

}  // namespace
