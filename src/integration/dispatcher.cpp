// The integration dispatcher: unit factor, cell volume, engine choice, the nuclei term and the
// result lines.
#include "integration/dispatcher.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "atomtypes/chemtypes.hpp"        // for get_z_atomic_1
#include "density/density_module.hpp"     // for density_module::density
#include "density/fast_density.hpp"       // for topo_fastrho
#include "density/functions.hpp"          // for functions::energy
#include "density/notices.hpp"            // for reported: the potential at a nucleus with its notices
#include "electrostatics/potential.hpp"   // for potentials, smooth_potentials
#include "grids/grid_axes.hpp"            // for matricedimopt
#include "grids/nodes_on_nuclei.hpp"      // for nearest_node, warn_nodes_on_nuclei
#include "integration/box_engines.hpp"    // for the box engines
#include "integration/box_integrand.hpp"  // for the integrand at a node on a nucleus
#include "lib/failure.hpp"                // for Failure: a singular axes matrix
#include "lib/fortran_format.hpp"         // for fmt_f, fmt_e, free_real
#include "lib/matrix_inverse.hpp"         // for inverse_matrice3_3
#include "lib/text_routines.hpp"          // for trim
#include "model/cellmodule.hpp"           // for get_cell_volume
#include "model/params.hpp"               // for the molecule
#include "shell/calcul_option.hpp"        // for the run's kinds and type
#include "shell/errors.hpp"               // for errorw
#include "shell/gridmodule.hpp"           // for the current grid
#include "shell/planmodule.hpp"           // for atoplan grid_axes
#include "shell/run_mode.hpp"             // for dialogue_stream
#include "shell/writers.hpp"              // for write_free, write_line, new_line

namespace integration {

namespace {

using filemodule::Stream;
using filemodule::write_free;
using filemodule::write_line;
using fortran::fmt_f;

bool is_unit(std::string_view kind) { return kind.substr(0, 3) == "UNI"; }
std::string code3(std::string_view kind) {
  return std::string(kind.substr(0, std::min<std::size_t>(3, kind.size())));
}

double basin_call(const std::string& type, RunKind run_kind, const EngineInput& input,
                  std::span<const int> flags, int count, const atom_contrib::contrib_list& list,
                  double result, const BasinEngine& basin_engine) {
  const std::string& code = calcul_option::state.property_code;
  BasinCall call;
  call.input = &input;
  call.basin_flags = flags;
  call.atom_count = count;
  call.list = &list;
  const Evaluator density = &density_module::density;
  const Evaluator fast = &density::topo_fastrho;
  const Evaluator potential = &electrostatics::potentials;
  // The basins of the potential are traced along its gradient: the potential for the derivative's use.
  const Evaluator potential_paths = &electrostatics::smooth_potentials;
  const Evaluator energy = &functions::energy;
  // The grid cells integrate the density itself, as the zoomed cells do: the fast density is the
  // total density only, and its tables (0.05 A apart) miss the cores, which cells of fine grids
  // near a nucleus integrate without a zoom (0.002 e of a water oxygen at a step of 0.05 A).
  const std::string kind = calcul_option::state.DENSTYPE.substr(0, 3);
  const Evaluator grid_density = density;
  // The densities of whole atoms other than the total one (neutral or charged spherical atoms) have
  // basins of their own, which the fast density (the total spherical atoms) does not share: their
  // basins are traced on the density integrated. Partial densities (deformation, valence,
  // multipoles) have no atomic maxima and are integrated over the basins of the total density.
  const bool own_basins = kind == "NEU" || kind == "NCV" || kind == "SPH";
  if (type == "ZC" && code == "D   ")
    call = {density, grid_density, own_basins ? density : fast, &input, flags, count, &list};
  else if (type == "ZC" && code == "V   ")
    call = {potential, potential, fast, &input, flags, count, &list};
  else if (type == "ZC" && code == "E   ")
    call = {energy, energy, fast, &input, flags, count, &list};
  else if (type == "ZV" && code == "D   ")
    call = {density, grid_density, potential_paths, &input, flags, count, &list};
  else if (type == "ZV" && code == "V   ")
    call = {potential, potential, potential_paths, &input, flags, count, &list};
  else
    return result;
  call.run_kind = run_kind;
  assert(basin_engine && "the caller of a basin type passes the basin engine");
  return basin_engine(call);
}

// What the engine holds at once: the plane arrays of the box engines (a few planes of nodes) or,
// for the basin types, some eight bytes per cell (its basin, border and pass flags). A grid whose
// arrays cannot be had is refused before any point is computed, not met by an allocation failure
// halfway through a long run.
void refuse_beyond_memory(const std::string& type, const GridFrame& grid) {
  const double nx = grid.n[0], ny = grid.n[1], nz = grid.n[2];
  const bool basins = type == "ZC" || type == "ZV";
  const double bytes = basins ? 8.0 * nx * ny * nz : 8.0 * 8.0 * nx * ny;
  bool fits = bytes < 1.0e15;
  if (fits) {
    try {
      std::vector<char> probe;
      probe.reserve(static_cast<std::size_t>(bytes));
    } catch (const std::exception&) {
      fits = false;
    }
  }
  if (!fits)
    shell::errorw(0,
                  "integration: the grid of " + fortran::free_int(grid.n[0]) + " x " +
                      fortran::free_int(grid.n[1]) + " x " + fortran::free_int(grid.n[2]) + " nodes needs " +
                      fortran::fmt_f(bytes / 1.0e9, 0, 1) + " GB at once for the " + type + " integration",
                  " more than this computer can allocate", " choose a larger grid step or a smaller margin");
}

// A node within 0.02 A of a nucleus samples the cusp of its core density (or the divergence of its
// potential) as if it filled the cell's volume: on a coarse grid the node sums of O1, O7 and N7 are
// dominated by that one point (10 electrons of water read as 53.66 on one grid and 8.38 on the
// next). The atoms are named in a warning after the sum, where the node's term, weighted as the
// engine weighs a node (`node_weight`: 1 in O1, a half in the mean of nodes and middles of O7 and
// N7), weighs in the result; on fine nodes it holds a few thousandths of it and the sum is right.
void warn_nodes_on_nuclei(const EngineInput& in, const atom_contrib::contrib_list& list, int count,
                          const BoxIntegrand& f, double node_weight, double result) {
  grids::NodeGrid grid;
  grid.axes = in.grid.axes;
  grid.start = in.grid.start;
  grid.step = in.grid.step;
  grid.n = in.grid.n;
  const int n = std::min<int>(count, static_cast<int>(list.size()));
  std::string named;
  int found = 0;
  std::vector<Vec3> places;  // a nucleus on a special position is counted and named once
  for (int a = 0; a < n; ++a) {
    const auto& entry = list[static_cast<std::size_t>(a)];
    const std::optional<grids::NearestNode> nearest = grids::nearest_node(grid, entry.xyz);
    if (!nearest || nearest->distance >= grids::node_on_nucleus_distance) continue;
    if (entry.natom < 1 || entry.natom > params::mol.natom) continue;
    const Vec3 u = in.grid.node(nearest->node[0], nearest->node[1], nearest->node[2]);
    Vec3 r{};
    for (int c = 0; c < 3; ++c)
      r[c] = in.grid.axes[c][0] * u[0] + in.grid.axes[c][1] * u[1] + in.grid.axes[c][2] * u[2];
    const double term = node_weight * f.value(r) * in.dV * in.unit_factor;
    if (!grids::dominates_sum(term, result)) continue;
    if (atom_contrib::place_seen(places, entry.xyz)) continue;
    ++found;
    const auto& atom = params::mol.atom[static_cast<std::size_t>(entry.natom - 1)];
    named += " " + std::string(lib::trim(atom.name)) + " " + std::string(lib::trim(entry.ortep)) + " (" +
             fmt_f(nearest->distance, 0, 4) + " A)";
  }
  if (found == 0) return;
  grids::warn_nodes_on_nuclei(found, "the integration grid", named,
                              " the node sum is dominated by that point and meaningless at this step",
                              " move the box or change the grid step, or integrate with Z5 or ZC");
}

// The nuclei of the run's lists on the nodes of a node sum (O1, O7, N7), judged by the weight of
// their nodes in `result`.
void warn_node_sum(const std::string& type, RunKind kind, const EngineInput& in, double result) {
  if (type != "O1" && type != "O7" && type != "N7") return;
  if (calcul_option::state.DENSTYPE.substr(0, 4) == "NUC ") return;  // nothing was summed
  const auto& ac = atom_contrib::state;
  const BoxIntegrand f = box_integrand(in.integrand_kind);
  const double node_weight = type == "O1" ? 1.0 : 0.5;
  if (kind != RunKind::potential)
    warn_nodes_on_nuclei(in, ac.contrib_dens, ac.ncontrib_dens, f, node_weight, result);
  if (kind == RunKind::potential || kind == RunKind::energy)
    warn_nodes_on_nuclei(in, ac.contrib_pot, ac.ncontrib_pot, f, node_weight, result);
}

}  // namespace

RunSetting run_setting(std::string_view denstype, std::string_view potyp) {
  const bool du = is_unit(denstype), pu = is_unit(potyp);
  if (!du && pu) return {RunKind::density, "STAT", density_unit_factor};
  if (du && !pu) return {RunKind::potential, "STAT", potential_unit_factor};
  if (!du && !pu) return {RunKind::energy, "ENER", energy_unit_factor};
  return {RunKind::volume, "STAT", 1.0};
}

void integration(std::string_view denstype, std::string_view potyp, double& result, double& electron_count,
                 std::span<const int> basin_flags, int atom_count, const atom_contrib::contrib_list& list,
                 const BasinEngine& basin_engine) {
  auto& gm = gridmodule::state;
  const auto& co = calcul_option::state;
  const int inpexist = run_mode::state.inpexist;
  const Stream msg = filemodule::dialogue_stream();
  write_line(Stream::check, "start integration ");

  // The grid values make way for a single element: no engine keeps integrand values.
  gm.GRIDVALUE.assign(1, 0.0);

  EngineInput in;
  double x0 = 0.0, y0 = 0.0;
  grids::matricedimopt(x0, y0);
  in.inpexist = inpexist;
  in.grid.start = {x0, y0, gm.grid_lim[2][0]};
  in.grid.step = gm.grid_step;
  in.grid.n = {gm.nx, gm.ny, gm.nz};
  in.grid.axes = atoplan::state.grid_axes;

  const RunSetting run = run_setting(denstype, potyp);
  in.integrand_kind = run.integrand_kind;
  in.unit_factor = run.unit_factor;
  if (run.kind == RunKind::energy)
    write_line(Stream::check,
               " constant for energy conversion eeA -> kJ :" + fmt_f(energy_unit_factor, 9, 3));
  if (run.kind == RunKind::potential)
    write_line(Stream::check, " constant for potential : " + fmt_f(potential_unit_factor, 9, 3));
  write_line(Stream::report, " constant for unit conversion eeA_kJ :" + fmt_f(in.unit_factor, 10, 3));

  // A cell of no volume (a zero step) would integrate nothing and divide by zero in the rules.
  if (!(in.grid.step[0] > 0.0 && in.grid.step[1] > 0.0 && in.grid.step[2] > 0.0)) {
    shell::errorw(0, "integration: the grid cell has no volume",
                  "grid steps " + fortran::free_real(in.grid.step[0]) + " " +
                      fortran::free_real(in.grid.step[1]) + " " + fortran::free_real(in.grid.step[2]),
                  "choose a grid step above 0");
  }

  in.dV = cellmodule::get_cell_volume(in.grid.step, params::mol.angles);
  write_line(Stream::report, " grid elementary volume : " + fortran::fmt_e(in.dV, 12, 3) + " A**3 ");
  if (!(in.dV > 0.0) || !std::isfinite(in.dV)) {
    shell::errorw(0, "integration: the grid cell has no volume",
                  "check the cell angles of the parameters file", "");
  }
  const std::string type = co.integration_type.substr(0, 2);
  write_free(Stream::check, "integration type :  " + type);
  write_free(Stream::console, "integration type :  " + type + " " + co.property_code);
  refuse_beyond_memory(type, in.grid);
  in.long_run = in.grid.node_count() >= long_run_nodes;
  if (in.long_run)
    write_free(Stream::console, "integration over " + fortran::free_int(in.grid.node_count()) +
                                    " nodes: the planes are shown as they are done");
  if (type == "O1") {
    result = integration_xp(in, electron_count);
  } else if (type == "ZC" || type == "ZV") {
    result = basin_call(type, run.kind, in, basin_flags, atom_count, list, result, basin_engine);
  } else if (type == "Z5") {
    result = integor5zoom4x3(in);
  } else if (type == "O7") {
    result = integration7(in);
  } else if (type == "N7") {
    result = int3or7(in);
  }
  warn_node_sum(type, run.kind, in, result);
  write_free(Stream::console, "INTEGRATION : end of selection");

  const std::string dk = code3(denstype), pk = code3(potyp);
  if (run.kind == RunKind::energy) {
    const double e_nuc = energy_nucleus(denstype, in);
    filemodule::new_line(Stream::report);
    write_line(Stream::report, "E_tot = Q1_nuc * POT2 + Integration Q1_elec * POT2");
    write_line(Stream::report, " contribution of nucleus to energy:" + fmt_f(e_nuc, 16, 6) + " kJ/mol");
    filemodule::new_line(msg);
    write_line(msg, " contribution of nucleus_charges to energy:" + fmt_f(e_nuc, 16, 6) + " kJ/mol");
    write_line(msg, " contribution of nucleus_charges to energy:" +
                        fmt_f(e_nuc * kj_to_e2_per_angstrom, 16, 6) + " e^2/A/mol");
    write_free(msg, "( E_nuclei = sum CHARGE(nucl1) * POT2  )");
    write_line(Stream::report,
               " contribution of nucleus to energy:" + fmt_f(e_nuc, 16, 6) + " kJ/mol  Q1_nuc * POT2");
    result += e_nuc;
    filemodule::new_line(Stream::report);
    write_line(Stream::report,
               " The energy for Rho" + dk + " * V" + pk + " is : " + fmt_f(result, 16, 6) + " kJ/mol  ");
    write_line(Stream::report, " The energy for Rho" + dk + " * V" + pk +
                                   " is : " + fmt_f(result * kj_to_e2_per_angstrom, 16, 6) + " e^2/A /mol ");
  } else if (run.kind == RunKind::density) {
    write_line(Stream::report, " integrated density " + dk + "  is : " + fmt_f(result, 16, 6) + "  e ");
  } else if (run.kind == RunKind::potential) {
    write_line(Stream::report,
               " The integrated potential " + pk + "  is : " + fmt_f(result, 16, 6) + " Volt*Angstrom^3 ");
  }
  write_line(Stream::check, "done integration ");
  filemodule::new_line(msg);
  write_line(msg, " end of INTEGRATION");
}

double energy_nucleus(std::string_view denstype, const EngineInput& in) {
  double e_nuc = 0.0;
  write_line(Stream::check, " start energy_nucleus ");
  const std::string dk = code3(denstype);
  if (dk == "C+N" || dk == "SPH" || dk == "NEU" || dk == "TOT" || dk == "NUC") {
    lib::Mat3 inv{};
    lib::inverse_matrice3_3(in.grid.axes, inv);
    const auto& ac = atom_contrib::state;
    const int n = std::min<int>(ac.ncontrib_dens, static_cast<int>(ac.contrib_dens.size()));
    for (int a = 0; a < n; ++a) {
      const auto& entry = ac.contrib_dens[a];
      const lib::Vec3 g = cartesian(inv, entry.xyz);
      int idx[3];
      for (int d = 0; d < 3; ++d) {
        const double t = (g[d] - in.grid.start[d]) / in.grid.step[d];
        // Truncation toward zero, taken in floating point so that far-away atoms cannot overflow.
        const double tt = std::trunc(t);
        idx[d] = (tt > 2.0e9 || tt < -2.0e9) ? -1 : static_cast<int>(tt) + 1;
      }
      if (idx[0] < 1 || idx[0] > in.grid.n[0] || idx[1] < 1 || idx[1] > in.grid.n[1] || idx[2] < 1 ||
          idx[2] > in.grid.n[2])
        continue;
      if (entry.natom < 1 || entry.natom > static_cast<int>(params::mol.atom.size())) continue;
      const auto& atom = params::mol.atom[entry.natom - 1];
      if (!(atom.amu != 0.0)) {
        shell::errorw(entry.natom, "energy of the nuclei: multiplicity 0 for atom #",
                      "atom " + atom.name + " has the multiplicity 0 in the parameters file",
                      "give every atom its site multiplicity");
      }
      const double z = atomchemtype::get_z_atomic_1(atom.chem);
      write_free(Stream::check, "nucleus value = " + fortran::free_real(z) + " " + atom.chem + " " +
                                    fortran::free_int(entry.natom));
      // The potential at a nucleus meets that nucleus: its short-distance line is written here.
      const double v = notices::reported(&electrostatics::potentials, entry.xyz);
      const double e = v * z * atom.occ / atom.amu;
      write_free(Stream::check, " potential = " + fortran::free_real(v));
      write_free(Stream::check, " E_nucleus = " + fortran::free_real(e) + "  e^2/A ");
      e_nuc += e;
    }
    e_nuc *= in.unit_factor;
    write_line(Stream::report, "Energy computation results : ");
    write_line(Stream::report, " Energy from Nuclei charge density only:" + fmt_f(e_nuc, 13, 3) + " " +
                                   "  kJ/mol (Q_nuc * V_" + calcul_option::state.potyp.substr(0, 3) + ")");
    write_line(Stream::report,
               " Energy from Nuclei charge density only:" + fmt_f(e_nuc * kj_to_e2_per_angstrom, 13, 3) +
                   " " + " e^2/mol (Q_nuc * V_" + calcul_option::state.potyp.substr(0, 3) + ")");
  }
  write_line(Stream::check, " done energy_nucleus, Enucleus = " + fmt_f(e_nuc, 15, 3) + "kJ/mol");
  return e_nuc;
}

}  // namespace integration
