// Rows computed on all threads, then added in order: how the grid engines share a plane among threads
// and still give sums that are the same, bit for bit, whatever the number of threads.
//
// Usual usage (one plane of an engine's loop):
//   struct Row { double sum = 0.0; long long refined = 0; };
//   double slab = 0.0;
//   add_rows_in_order(
//       rows, worth_threads(nx - 1, ny - 1),
//       [&](int j) { Row r; /* the cells of row j */ return r; },
//       [&](const Row& r) { slab += r.sum; refined += r.refined; });
#pragma once

#include <algorithm>
#include <cstddef>
#include <type_traits>
#include <vector>

namespace integration {

// Computes row(r) for r = 0 .. rows - 1, the rows shared among threads when threaded, and once all
// are computed hands their results to add one by one in row order. A row must depend on no other
// row's work: what add accumulates is then what a serial loop over the rows gives.
template <class RowFn, class AddFn>
void add_rows_in_order(int rows, bool threaded, RowFn&& row, AddFn&& add) {
  using Row = std::decay_t<std::invoke_result_t<RowFn&, int>>;
  std::vector<Row> results(static_cast<std::size_t>(std::max(rows, 0)));
#pragma omp parallel for schedule(dynamic) if (threaded)
  for (int r = 0; r < rows; ++r) results[static_cast<std::size_t>(r)] = row(r);
  for (const Row& result : results) add(result);
}

}  // namespace integration
