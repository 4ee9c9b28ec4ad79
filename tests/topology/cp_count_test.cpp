// The count of a crystal's critical points over its unit cell: each point with its images under the
// space group, folded into the cell, a place counted once, so that a point on a special position
// counts as often as the cell holds it, and a maximum on a nucleus is that nucleus.
#include <gtest/gtest.h>

#include <vector>

#include "topology/cp_count.hpp"

namespace {

using lib::Mat3;
using lib::Vec3;
using topology::CrystalPoint;

// P-1 (x, y, z and -x, -y, -z) in a cell of 4 x 5 x 6 A at right angles.
const std::vector<Mat3> kRot = {Mat3{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
                                Mat3{{{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}};
const std::vector<Vec3> kTrans = {Vec3{0, 0, 0}, Vec3{0, 0, 0}};
const Mat3 kCell{{{4, 0, 0}, {0, 5, 0}, {0, 0, 6}}};

TEST(CountOverCell, EachPlaceOnceWithItsImages) {
  const std::vector<Vec3> nuclei = {{0.1, 0.2, 0.3}, {0.3, 0.2, 0.1}};
  const struct {
    std::vector<CrystalPoint> points;
    topology::CellCount expected;
  } cases[] = {
      // a bond in a general position: two places
      {{{{0.2, 0.2, 0.2}, -1}}, {4, 2, 0, 0}},
      // a bond on the inversion centre at 1/2 0 0 and a cage at the origin: one place each
      {{{{0.5, 0.0, 0.0}, -1}, {{0.0, 0.0, 0.0}, 3}}, {4, 1, 0, 1}},
      // the same bond found again from its image a cell away, and a ring 0.01 A from the first
      // (one place): found again is not counted again
      {{{{0.2, 0.2, 0.2}, -1}, {{-0.2, 0.8, -1.2}, -1}, {{0.3, 0.4, 0.5}, 1}, {{0.3025, 0.4, 0.5}, 1}},
       {4, 2, 2, 0}},
      // a maximum on a nucleus (an image of it) is that nucleus; one apart is a place of its own
      {{{{0.9, 0.8, 0.7}, -3}, {{0.7, 0.7, 0.7}, -3}}, {6, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    const topology::CellCount count = topology::count_over_cell(nuclei, c.points, kRot, kTrans, kCell);
    EXPECT_EQ(count.n, c.expected.n);
    EXPECT_EQ(count.b, c.expected.b);
    EXPECT_EQ(count.r, c.expected.r);
    EXPECT_EQ(count.c, c.expected.c);
    EXPECT_EQ(count.sum(), c.expected.n - c.expected.b + c.expected.r - c.expected.c);
  }
}

}  // namespace
