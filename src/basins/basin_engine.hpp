// The basin integration engine (integration types ZC and ZV): a property integrated over the
// topological atomic basins of the current integration grid, basin by basin, with the atomic basin
// table on the report.
//
// Usual usage (the integration dispatcher):
//   BasinRun run{fzoom, fgrid, fbasin, frame geometry, dvol, uconst, kind, atoms};
//   BasinResult r = basins::topo_integor5zoom4x3basc(run);   // also writes the table
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "basins/basin_assignment.hpp"  // for BasinAssignment
#include "basins/basin_frame.hpp"       // for BasinFrame, Vec3
#include "lib/derivatives.hpp"          // for Evaluator

namespace basins {

// What is integrated, which fixes the unit and where the unit factor applies.
enum class IntegrandRun { density, potential, energy };

// One entry of the contributing-atom list, as the table shows it.
struct BasinAtom {
  Vec3 position{};  // nucleus, Cartesian (Angstrom) in the grid's frame
  std::string species = std::string(4, ' ');
  std::string name = std::string(5, ' ');
  std::string ortep = std::string(24, ' ');  // "55501" and blanks for the untransformed molecule
  int selected = 0;                          // maskbas: 1 when this atom's basin is integrated
  int atom = 0;  // its atom of the model (1-based; 0 unknown): coinciding images of one atom merge
};

struct BasinRun {
  lib::Evaluator fzoom = nullptr;   // integrand inside zoomed cells
  lib::Evaluator fgrid = nullptr;   // integrand of the order-1 pass and the cell rules
  lib::Evaluator fbasin = nullptr;  // function whose uphill paths define the basins
  BasinFrame frame;                 // geometry set by the caller (nx, ny, nz, origin, step, axes)
  double dvol = 0.0;                // volume of one grid cell (Angstrom^3)
  double uconst = 1.0;              // unit factor of the property
  IntegrandRun run = IntegrandRun::density;
  bool nuclear_only = false;  // density kind NUC: nothing is integrated
  std::vector<BasinAtom> atoms;
};

struct BasinResult {
  std::vector<double> basin_sum;       // per atom, in the unit of the run
  std::vector<double> basin_vol;       // per atom, Angstrom^3
  double unassigned = 0.0;             // integral of the integrated parts that reached no basin
  double sum = 0.0;                    // basins + unassigned
  double not_integrated = 0.0;         // labelled cells not integrated: value at their centres
  long long cells_not_integrated = 0;  // labelled cells outside the chosen basins and their borders
  double order1 = 0.0;                 // order-1 integral of the labelled cells
  long long labelled_cells = 0;        // cells with a positive label
  long long cells_without_basin = 0;   // cells labelled 0 or -1 (integrated into unassigned)
  BasinAssignment assignment;
  std::vector<int> owner;  // per atom, the entry (1-based) whose basin holds its nucleus (nucleus_owners)
  // Chosen atoms whose nucleus cell another, unchosen atom holds (two nuclei in one cell), with that
  // atom, whose basin has the density of both: (chosen, holder), 0-based entries.
  std::vector<std::pair<int, int>> held_nuclei;
  long long traces_cut = 0;    // gradient paths ended by the step cap (given no basin)
  long long traces_faded = 0;  // gradient paths lost where the basin function is negligible
  long long count5 = 0;
  long long nzoom1 = 0;
  long long nzoom2 = 0;
  bool ran = false;  // false for the density kind NUC
};

// Runs the engine on run (its frame is prepared and labelled here) and writes the report lines.
BasinResult topo_integor5zoom4x3basc(BasinRun& run);

}  // namespace basins
