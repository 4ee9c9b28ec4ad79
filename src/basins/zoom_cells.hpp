// Zoomed integration of one rough cell of a basin integration: 4 x 4 x 4 sub-cells by the 27-point
// rule, rough sub-cells split again 3 x 3 x 3, and in a border cell every sub-cell traced to its basin.
#pragma once

#include <array>
#include <vector>

#include "basins/basin_frame.hpp"      // for BasinFrame, Cell
#include "integration/cell_rules.hpp"  // for CellTables, References
#include "lib/derivatives.hpp"         // for Evaluator

namespace basins {

// What one zoomed cell gives, as fractions of the cell (entries 0..natom-1 for atoms 1..natom).
struct ZoomResult {
  std::vector<double> zoom_sum;
  std::vector<double> zoom_vol;
  double zoom_unassigned = 0.0;
  int zoom2_count = 0;
  int border_zoom2_count = 0;  // rough border sub-cells (each a console line for the caller to write)
  long long traces_cut = 0;    // traces of this cell ended by the step cap
  long long traces_faded = 0;  // traces of this cell lost where the basin function is negligible
};

// The tables of a sub-cell: the rule offsets and the tracing offsets paired with each point group.
struct ZoomTables {
  integration::CellTables rule;  // the cell's tables times 1/4
  std::array<Vec3, 8> trace8{};
  std::array<Vec3, 12> trace12{};
  std::array<Vec3, 6> trace6{};
};

// Integrates cell c (lower corner `corner` in the grid frame) of frame; result sized natom. Reads the
// frame and writes nothing else, so cells are zoomed on several threads at once.
void topo_zoom1c(lib::Evaluator fzoom, lib::Evaluator fbasin, const Vec3& corner, const ZoomTables& tables,
                 const integration::References& refs, const BasinFrame& frame, const Cell& c,
                 ZoomResult& result);

}  // namespace basins
