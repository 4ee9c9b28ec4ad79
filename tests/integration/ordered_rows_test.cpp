// Rows computed on all threads, then added in order: the sums equal a naive serial loop in the same
// order bit for bit, whatever the number of threads, for the helper and for the engine passes built
// on it.
#include "integration/ordered_rows.hpp"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "integration/cell_rules.hpp"
#include "integration/fixed_order.hpp"

namespace {

using integration::GridFrame;
using integration::Vec3;

// Values of very different sizes: every tenth row holds 1e16 or -1e16, which the rows between it and
// the next one add to in part only, so a sum of them depends on the order of the additions.
double awkward(int r) {
  const double big = r % 20 == 0 ? 1.0e16 : (r % 10 == 0 ? -1.0e16 : 0.0);
  return big + 1.0 + 0.37 * r + 1.0 / (r + 3.0);
}

// Runs body with each thread count and restores the default afterwards.
template <class Body>
void with_threads(Body body) {
  for (int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE(threads);
    omp_set_num_threads(threads);
    body();
  }
  omp_set_num_threads(omp_get_num_procs());
}

TEST(OrderedRows, SumsEqualTheSerialLoopBitForBitWhateverTheThreads) {
  constexpr int rows = 257;
  struct Row {
    double value = 0.0;
    double square = 0.0;
    long long count = 0;
  };
  auto row_of = [](int r) { return Row{awkward(r), awkward(r) * awkward(r), r % 3}; };
  // The naive reference: one loop, rows in order.
  double value = 0.0, square = 0.0;
  long long count = 0;
  for (int r = 0; r < rows; ++r) {
    const Row row = row_of(r);
    value += row.value;
    square += row.square;
    count += row.count;
  }
  // The data are such that another order gives another sum: the test could see a reordering.
  double reversed = 0.0;
  for (int r = rows - 1; r >= 0; --r) reversed += row_of(r).value;
  ASSERT_NE(reversed, value);

  with_threads([&] {
    std::atomic<int> calls{0};
    double v = 0.0, s = 0.0;
    long long c = 0;
    integration::add_rows_in_order(
        rows, true,
        [&](int r) {
          ++calls;
          return row_of(r);
        },
        [&](const Row& row) {
          v += row.value;
          s += row.square;
          c += row.count;
        });
    EXPECT_EQ(calls.load(), rows);  // each row computed once
    EXPECT_EQ(v, value);
    EXPECT_EQ(s, square);
    EXPECT_EQ(c, count);
  });

  // No rows: nothing is computed or added.
  for (int none : {0, -2})
    integration::add_rows_in_order(
        none, true,
        [](int) -> double {
          ADD_FAILURE() << "a row computed";
          return 0.0;
        },
        [](double) { ADD_FAILURE() << "a row added"; });
}

// A function whose values vary over many orders of magnitude across the grid.
double steep(const Vec3& p) { return std::exp(30.0 * p[0] - 12.0 * p[1] + 5.0 * p[2]) - 40.0 * p[1]; }

GridFrame frame() {
  GridFrame g;
  g.n = {13, 11, 5};
  g.step = {0.1, 0.09, 0.2};
  g.start = {-0.3, 0.05, -0.1};
  return g;
}

TEST(OrderedRows, EnginePassesEqualANaiveSerialSumWhateverTheThreads) {
  const GridFrame g = frame();
  const integration::Integrand f = steep;
  // Naive serial sums in the engines' order: the node plane j outer, i inner; the cell middles slab
  // by slab, j outer, i inner.
  double plane_sum = 0.0;
  for (int j = 0; j < g.n[1]; ++j)
    for (int i = 0; i < g.n[0]; ++i) plane_sum += f(integration::cartesian(g.axes, g.node(i, j, 2)));
  integration::MiddleSums middles;
  for (int k = 0; k + 1 < g.n[2]; ++k)
    for (int j = 0; j + 1 < g.n[1]; ++j)
      for (int i = 0; i + 1 < g.n[0]; ++i) {
        const Vec3 p = g.node(i, j, k);
        const double v = f(integration::cartesian(
            g.axes, {p[0] + 0.5 * g.step[0], p[1] + 0.5 * g.step[1], p[2] + 0.5 * g.step[2]}));
        middles.sum += v;
        middles.squares += v * v;
      }
  // The class sums: each row (i fixed) summed along j, the rows added in order of i, slab by slab.
  double node_class = 0.0;
  for (int k = 0; k < g.n[2]; ++k)
    for (int i = 0; i < g.n[0]; ++i) {
      double row = 0.0;
      for (int j = 0; j < g.n[1]; ++j) row += f(integration::cartesian(g.axes, g.node(i, j, k)));
      node_class += row;
    }

  const integration::ClassSums one = [&] {
    omp_set_num_threads(1);
    return integration::class_sums(g, f, 1.0, 7);
  }();
  with_threads([&] {
    std::vector<double> plane;
    EXPECT_EQ(integration::fill_node_plane(f, g, 2, plane), plane_sum);
    const integration::MiddleSums m = integration::middle_pass(f, g, nullptr);
    EXPECT_EQ(m.sum, middles.sum);
    EXPECT_EQ(m.squares, middles.squares);
    const integration::ClassSums s = integration::class_sums(g, f, 1.0, 7);
    EXPECT_EQ(s.M, node_class);
    EXPECT_EQ(s.C, one.C);
    EXPECT_EQ(s.F, one.F);
    EXPECT_EQ(s.A5, one.A5);
    EXPECT_EQ(s.A7, one.A7);
    EXPECT_EQ(s.D, one.D);
  });
}

}  // namespace
