// Shared work of the grid-limit dialogues: the value array of the current grid and integer rounding.
#include "grids/grid_math.hpp"

#include <algorithm>
#include <cmath>
#include <new>

#include "platform/platform.hpp"  // for advise_large_pages
#include "shell/errors.hpp"       // for erralloc
#include "shell/gridmodule.hpp"   // for GRIDVALUE

namespace grids::detail {

void allocate_gridvalue(std::string_view routine) {
  auto& gm = gridmodule::state;
  gm.GRIDVALUE.clear();
  gm.GRIDVALUE.shrink_to_fit();
  // A product beyond any memory (or beyond the index range) is an allocation failure, not a wrap-around.
  const double wanted = static_cast<double>(std::max(gm.nx, 0)) * std::max(gm.ny, 0) * std::max(gm.nz, 0);
  if (wanted > 1.0e12) shell::erralloc("GRIDVALUE", routine);
  try {
    const auto n = static_cast<std::size_t>(std::max(gm.nx, 0)) *
                   static_cast<std::size_t>(std::max(gm.ny, 0)) *
                   static_cast<std::size_t>(std::max(gm.nz, 0));
    gm.GRIDVALUE.reserve(n);
    platform::advise_large_pages(gm.GRIDVALUE.data(), n * sizeof(double));
    gm.GRIDVALUE.assign(n, 0.0);
  } catch (const std::bad_alloc&) {
    shell::erralloc("GRIDVALUE", routine);
  } catch (const std::length_error&) {
    shell::erralloc("GRIDVALUE", routine);
  }
}

double fourier_grid_step() {
  // The reflection list keeps its resolution limit with the Fourier code; without reflection data
  // the limit is 0 and the minimum step applies.
  const double resolution_limit = 0.0;
  return std::max(0.1, 0.5 * resolution_limit);
}

int nearest(double x) {
  // Counts and indices beyond the integer range cannot describe a grid; they are held at its ends.
  constexpr double limit = 2147483647.0;
  if (!(std::abs(x) < limit)) return x > 0 ? 2147483647 : -2147483647;
  return static_cast<int>(std::lround(x));
}

int point_count(double x) {
  // Room is left for the "+ 1" of the count formulas.
  constexpr double limit = 2147483646.0;
  if (!(std::abs(x) < limit)) return x > 0 ? 2147483646 : -2147483646;
  return static_cast<int>(x);
}

}  // namespace grids::detail
