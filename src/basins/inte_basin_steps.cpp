// The basin steps of INTE, and the adapter between the integration dispatcher's basin call and the
// basin engine.
#include "basins/inte_basin_steps.hpp"

#include <algorithm>
#include <string>

#include "basins/basin_engine.hpp"     // for topo_integor5zoom4x3basc
#include "basins/basin_selection.hpp"  // for topo_selecbas, topo_gridgeom
#include "integration/dispatcher.hpp"  // for BasinCall
#include "model/params.hpp"            // for the atom and species names of the table
#include "shell/calcul_option.hpp"     // for DENSTYPE and potyp
#include "shell/gridmodule.hpp"        // for GRIDVALUE
#include "shell/writers.hpp"           // for write_line

namespace basins {
namespace {

double run_basin_engine(const integration::BasinCall& call) {
  const auto& opt = calcul_option::state;
  const integration::EngineInput& input = *call.input;
  BasinRun run;
  run.fzoom = call.fzoom;
  run.fgrid = call.fgrid;
  run.fbasin = call.fbasin;
  run.frame.nx = input.grid.n[0];
  run.frame.ny = input.grid.n[1];
  run.frame.nz = input.grid.n[2];
  run.frame.origin = input.grid.start;
  run.frame.step = input.grid.step;
  run.frame.axes = input.grid.axes;
  run.dvol = input.dV;
  run.uconst = input.unit_factor;
  // A density integrated in the basins of the potential (ZV) runs with the potential's kind
  // installed to trace them, and a potential integrated in the basins of the density (ZC) with the
  // total density installed: it is still electrons, or V*A^3, that the caller integrates.
  run.run = opt.potyp.compare(0, 3, "UNI") == 0 || call.run_kind == integration::RunKind::density
                ? IntegrandRun::density
            : opt.DENSTYPE.compare(0, 3, "UNI") == 0 || call.run_kind == integration::RunKind::potential
                ? IntegrandRun::potential
                : IntegrandRun::energy;
  run.nuclear_only = opt.DENSTYPE.compare(0, 3, "NUC") == 0;
  filemodule::write_line(filemodule::Stream::check, opt.DENSTYPE + "  " + opt.potyp + "  ");

  // One table row per list entry, and one basin flag per entry whatever the caller's array holds.
  const auto& mol = params::mol;
  const int count = std::clamp(call.atom_count, 0, call.list ? static_cast<int>(call.list->size()) : 0);
  for (int u = 0; u < count; ++u) {
    const auto& entry = (*call.list)[static_cast<std::size_t>(u)];
    BasinAtom atom;
    atom.position = entry.xyz;
    atom.ortep = entry.ortep;
    atom.atom = entry.natom;
    if (entry.natom >= 1 && entry.natom <= mol.natom) {
      const auto& a = mol.atom[static_cast<std::size_t>(entry.natom - 1)];
      atom.name = a.name;
      atom.species = a.chem;
    }
    atom.selected = static_cast<std::size_t>(u) < call.basin_flags.size() &&
                    call.basin_flags[static_cast<std::size_t>(u)] != 0;
    run.atoms.push_back(atom);
  }
  std::fill(gridmodule::state.GRIDVALUE.begin(), gridmodule::state.GRIDVALUE.end(), 0.0);
  return topo_integor5zoom4x3basc(run).sum;
}

}  // namespace

integration::BasinSteps inte_basin_steps() { return {&topo_selecbas, &topo_gridgeom, &run_basin_engine}; }

}  // namespace basins
