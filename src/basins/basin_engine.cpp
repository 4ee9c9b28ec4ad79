// The basin integration engine: label the cells, pick the cells of the chosen basins and their
// borders, integrate them by the order-3/order-5/zoom rules and share border cells among basins.
#include "basins/basin_engine.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "basins/gradient_trace.hpp"     // for topo_tracegrad
#include "basins/zoom_cells.hpp"         // for topo_zoom1c
#include "density/density_module.hpp"    // for density, density_value, reports_negative
#include "density/functions.hpp"         // for energy and its potential
#include "electrostatics/potential.hpp"  // for potentials, potentials_quiet
#include "integration/cell_rules.hpp"    // for the cell rules, their tests and the frequency analysis
#include "lib/fortran_format.hpp"        // for fmt_f, fmt_i, free_int
#include "lib/text_routines.hpp"         // for trim_right
#include "shell/filemodule.hpp"          // for the report, check and console lines

namespace basins {
namespace {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

using integration::weight27;

Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
bool commands_file() { return filemodule::state.inpexist == 1; }
Stream first_unit() { return commands_file() ? Stream::check : Stream::console; }
Stream second_unit() { return commands_file() ? Stream::report : Stream::console; }
void console_then_report(const std::string& line) {
  filemodule::write_line(Stream::console, line);
  filemodule::write_line(Stream::report, line);
}

std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

// Evaluations that would have written report lines, to be made again on one thread in the order of
// a serial run (each call repeats its lines).
using Deferred = std::vector<std::pair<lib::Evaluator, Vec3>>;
thread_local Deferred* deferred_calls = nullptr;
void defer(lib::Evaluator original, const Vec3& r) {
  if (deferred_calls) deferred_calls->emplace_back(original, r);
}
void replay(const Deferred& calls) {
  for (const auto& [f, r] : calls) f(r);
}

// The program's evaluators that write lines (a negative total density, a point on a nucleus), run
// without writing: they run on several threads at once, and their lines are written afterwards.
double quiet_density(const Vec3& r) {
  const double value = density_module::density_value(r);
  if (value < 0.0 && density_module::reports_negative()) defer(&density_module::density, r);
  return value;
}
double quiet_potentials(const Vec3& r) {
  bool would_write = false;
  const double value = electrostatics::potentials_quiet(r, would_write);
  if (would_write) defer(&electrostatics::potentials, r);
  return value;
}
double quiet_energy(const Vec3& r) {
  // The same product as functions::energy (the density first, then the potential).
  const double d = density_module::density_value(r);
  bool would_write = d < 0.0 && density_module::reports_negative();
  double v = 0.0;
  if (functions::state.potential == &electrostatics::potentials)
    v = electrostatics::potentials_quiet(r, would_write);
  else
    v = functions::state.potential(r);
  if (would_write) defer(&functions::energy, r);
  return -(v * d);
}
lib::Evaluator quiet_twin(lib::Evaluator f) {
  if (f == &density_module::density) return &quiet_density;
  if (f == &electrostatics::potentials) return &quiet_potentials;
  if (f == &functions::energy) return &quiet_energy;
  return f;
}

struct Evaluators {
  lib::Evaluator fzoom, fgrid, fbasin;
};
Evaluators quiet_evaluators(const BasinRun& run) {
  // An energy density without its potential is a fatal error: raised here, before the threads.
  if ((run.fzoom == &functions::energy || run.fgrid == &functions::energy) &&
      functions::state.potential == nullptr)
    functions::energy({0.0, 0.0, 0.0});
  return {quiet_twin(run.fzoom), quiet_twin(run.fgrid), quiet_twin(run.fbasin)};
}

Cell cell_of(const BasinFrame& f, std::size_t o) {
  const std::size_t nx = static_cast<std::size_t>(f.nx - 1), ny = static_cast<std::size_t>(f.ny - 1);
  return {static_cast<int>(o % nx) + 1, static_cast<int>((o / nx) % ny) + 1,
          static_cast<int>(o / (nx * ny)) + 1};
}
Vec3 lower_corner(const BasinFrame& f, const Cell& c) {
  return {f.origin[0] + (c[0] - 1) * f.step[0], f.origin[1] + (c[1] - 1) * f.step[1],
          f.origin[2] + (c[2] - 1) * f.step[2]};
}

// One share of a cell given to a basin (or, label not positive, to the unassigned part).
struct Addition {
  int label = 0;
  double value = 0.0;
  double share = 0.0;
};

// What one integrated cell gives, in the order a serial pass adds it.
struct CellOutcome {
  std::vector<Addition> additions;  // one for a cell given whole, 8 or 27 for a shared border cell
  bool zoomed = false;
  ZoomResult zoom;
  bool order3_border = false;  // a border cell settled at order 3 (a console line)
  long long count5 = 0;
  long long traces_cut = 0;
  long long traces_faded = 0;
  Deferred deferred;
};

// The integration of one cell, given the labels: reads the frame and the tables, writes only the
// outcome.
struct CellPass {
  const BasinRun& run;
  const Evaluators& f;
  const BasinFrame& frame;
  const integration::CellTables& rules;
  const integration::References& refs;
  const Vec3& h;
  const std::array<Vec3, 8>& octant8;
  const std::array<Vec3, 27>& sub27;
  const ZoomTables& zoom_tables;
  std::size_t natom;

  int trace(const Vec3& u, CellOutcome& r) const {
    TraceLog log;
    const int label = topo_tracegrad(f.fbasin, cartesian(frame, u), frame, log);
    if (log.cut) ++r.traces_cut;
    if (log.faded) ++r.traces_faded;
    return label;
  }

  void integrate(const Cell& cell, CellOutcome& r) const {
    r.additions.clear();
    r.zoomed = false;
    r.order3_border = false;
    r.count5 = 0;
    r.traces_cut = 0;
    r.traces_faded = 0;
    r.deferred.clear();
    deferred_calls = &r.deferred;
    const std::size_t o = at(frame, cell);
    const int label = frame.basin_label[o];
    const bool border = frame.basin_border[o] != 0;
    const Vec3 c0 = lower_corner(frame, cell);
    const Vec3 c = plus(c0, h);
    auto add = [&](int l, double value, double share) { r.additions.push_back({l, value, share}); };
    std::array<double, 27> v{};
    v[0] = f.fgrid(cartesian(frame, c));
    std::array<double, 9> v3{};
    v3[0] = v[0];
    for (int l = 0; l < 8; ++l)
      v3[static_cast<std::size_t>(1 + l)] = f.fgrid(cartesian(frame, plus(c, rules.rule3[l])));
    const integration::Measures m3 = integration::measures(v3, integration::weight9);
    if (!integration::order5_test(m3, refs)) {
      if (!border) {
        add(label, m3.mean, 1.0);
      } else {
        r.order3_border = true;
        for (int l = 0; l < 8; ++l) {
          const int b = trace(plus(c, octant8[static_cast<std::size_t>(l)]), r);
          add(b, v3[static_cast<std::size_t>(1 + l)] / 8.0, 1.0 / 8.0);
        }
      }
      deferred_calls = nullptr;
      return;
    }
    r.count5 = 26;
    for (int l = 0; l < 8; ++l)
      v[static_cast<std::size_t>(1 + l)] = f.fgrid(cartesian(frame, plus(c, rules.rule8[l])));
    for (int l = 0; l < 12; ++l)
      v[static_cast<std::size_t>(9 + l)] = f.fgrid(cartesian(frame, plus(c, rules.rule12[l])));
    for (int l = 0; l < 6; ++l)
      v[static_cast<std::size_t>(21 + l)] = f.fgrid(cartesian(frame, plus(c, rules.rule6[l])));
    const integration::Measures m5 = integration::measures(v, weight27);
    // Border cells are held to thresholds 1.2 times tighter.
    integration::Measures tested = m5;
    if (border) {
      tested.mean *= 1.2;
      tested.deviation *= 1.2;
    }
    if (integration::zoom_test(tested, refs)) {
      r.zoomed = true;
      r.zoom.zoom_sum.assign(natom, 0.0);
      r.zoom.zoom_vol.assign(natom, 0.0);
      topo_zoom1c(f.fzoom, f.fbasin, c0, zoom_tables, refs, frame, cell, r.zoom);
      r.traces_cut += r.zoom.traces_cut;
      r.traces_faded += r.zoom.traces_faded;
    } else if (!border) {
      add(label, m5.mean, 1.0);
    } else {
      for (std::size_t t = 0; t < 27; ++t) add(trace(plus(c, sub27[t]), r), v[t] * weight27, weight27);
    }
    deferred_calls = nullptr;
  }
};

}  // namespace

BasinResult topo_integor5zoom4x3basc(BasinRun& run) {
  BasinResult out;
  BasinFrame& frame = run.frame;
  const std::size_t natom = run.atoms.size();
  out.basin_sum.assign(natom, 0.0);
  out.basin_vol.assign(natom, 0.0);
  filemodule::write_free(Stream::check, "start subroutine INTEGOR5ZOOM4X3BASC");
  filemodule::new_line(Stream::report);
  filemodule::write_line(Stream::report, " start integration at order 5 zoom x4x3");
  filemodule::new_line(Stream::console);
  filemodule::write_line(Stream::console, " start integration at order 5 zoom x4x3");
  filemodule::write_line(Stream::check, " Integration volume is : " + fmt_f(run.dvol, 9, 4));
  filemodule::write_line(Stream::check, "grid info : duxyz, nnxyz, uvw : " + fmt_f(frame.step[0], 9, 3) +
                                            fmt_f(frame.step[1], 9, 3) + fmt_f(frame.step[2], 9, 3) +
                                            fmt_f(frame.origin[0], 9, 3) + fmt_f(frame.origin[1], 9, 3) +
                                            fmt_f(frame.origin[2], 9, 3) + fmt_i(frame.nx, 5) +
                                            fmt_i(frame.ny, 5) + fmt_i(frame.nz, 5));
  for (int a = 0; a < 3; ++a)
    filemodule::write_line(Stream::check, fmt_f(frame.axes[a][0], 9, 3) + fmt_f(frame.axes[a][1], 9, 3) +
                                              fmt_f(frame.axes[a][2], 9, 3));
  filemodule::write_line(Stream::check, "");
  if (run.nuclear_only) return out;
  out.ran = true;

  prepare_frame(frame);
  std::vector<Vec3> nuclei(natom);
  for (std::size_t n = 0; n < natom; ++n) nuclei[n] = run.atoms[n].position;
  out.assignment = topo_gridbasin(run.fbasin, frame, nuclei);
  const std::size_t ncells = cell_count(frame);

  // Cells of the chosen basins and the border cells of other basins that touch them by a face; cells
  // that reached no basin are integrated too, into the unassigned part, so nothing leaves the total
  // unseen.
  std::vector<char> cell_integrate(ncells, 0);
  auto selected = [&](int label) {
    return label > 0 && static_cast<std::size_t>(label) <= natom &&
           run.atoms[static_cast<std::size_t>(label - 1)].selected != 0;
  };
  for (int k = 1; k < frame.nz; ++k)
    for (int j = 1; j < frame.ny; ++j)
      for (int i = 1; i < frame.nx; ++i) {
        const Cell c{i, j, k};
        const std::size_t o = at(frame, c);
        const int label = frame.basin_label[o];
        if (label <= 0) {
          cell_integrate[o] = 1;
          ++out.cells_without_basin;
          continue;
        }
        if (selected(label)) cell_integrate[o] = 1;
        if (frame.basin_border[o] == 0) continue;
        for (const Cell& d : face_offsets) {
          const Cell n = shifted(c, d);
          if (inside(frame, n) && selected(frame.basin_label[at(frame, n)])) cell_integrate[o] = 1;
        }
      }

  // Order-1 pass over the labelled cells (one point per cell, its lower corner): the reference
  // deviation and magnitude. The values are taken on all threads and summed in cell order.
  const Evaluators quiet = quiet_evaluators(run);
  std::vector<std::size_t> labelled;
  for (std::size_t o = 0; o < ncells; ++o)
    if (frame.basin_label[o] > 0) labelled.push_back(o);
  std::vector<double> corner_values(labelled.size());
  std::vector<Deferred> corner_deferred(labelled.size());
  const long long nlabelled = static_cast<long long>(labelled.size());
#pragma omp parallel for schedule(static) if (nlabelled >= 64)
  for (long long n = 0; n < nlabelled; ++n) {
    const std::size_t u = static_cast<std::size_t>(n);
    const Cell c = cell_of(frame, labelled[u]);
    deferred_calls = &corner_deferred[u];
    corner_values[u] = quiet.fgrid(cartesian(frame, lower_corner(frame, c)));
    deferred_calls = nullptr;
  }
  integration::NodePass pass;
  for (std::size_t u = 0; u < labelled.size(); ++u) {
    replay(corner_deferred[u]);
    const double f = corner_values[u];
    pass.s1 += f;
    pass.s2 += f * f;
    ++pass.n;
    pass.table.add(f);
  }
  out.labelled_cells = pass.n;
  integration::References refs;
  refs.dev_ref = integration::reference_deviation(pass);
  // Never below 100, so that small integrands are not refined for their magnitude alone.
  refs.mag_ref = std::max(100.0, integration::reference_magnitude(pass, Stream::check));
  const long long nodes = static_cast<long long>(frame.nx) * frame.ny * frame.nz;

  std::string unit = run.run == IntegrandRun::density     ? " electrons"
                     : run.run == IntegrandRun::potential ? " V*A^3"
                                                          : " e^2/A/mol";
  unit = padded(unit, 12);
  out.order1 = pass.s1 * run.dvol * (run.run == IntegrandRun::potential ? run.uconst : 1.0);
  filemodule::write_line(first_unit(), " At first :  simple integration on regular grid ");
  console_then_report(" Integration at order 1 :" + fmt_f(out.order1, 17, 6) + unit);
  console_then_report(" Volume of Integration  :" + fmt_f(static_cast<double>(pass.n) * run.dvol, 17, 6) +
                      " Angstrom**3");
  console_then_report(" Integrating now at order 5 ... ");
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, " Calculation at order 1 : " + fmt_f(out.order1, 14, 6) +
                                             std::string(lib::trim_right(unit)));
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, " integrating at order 5  with  double-zoom x4 & x3");

  // Cell pass.
  const Vec3 h{frame.step[0] / 2.0, frame.step[1] / 2.0, frame.step[2] / 2.0};
  const integration::CellTables rules = integration::CellTables::from_steps(frame.step);
  std::array<Vec3, 27> sub27{};
  std::array<Vec3, 8> octant8{};
  for (int l = 0; l < 8; ++l)
    for (int a = 0; a < 3; ++a) {
      const double sign = rules.rule3[l][a] > 0 ? 1.0 : -1.0;
      octant8[static_cast<std::size_t>(l)][a] = sign * 0.5 * h[a];
    }
  auto third_of = [&](const Vec3& offset, int a) {
    return (offset[a] > 0 ? 1.0 : offset[a] < 0 ? -1.0 : 0.0) * 2.0 * h[a] * 0.3333333333333333;
  };
  for (int l = 0; l < 8; ++l)
    for (int a = 0; a < 3; ++a) sub27[static_cast<std::size_t>(1 + l)][a] = third_of(rules.rule8[l], a);
  for (int l = 0; l < 12; ++l)
    for (int a = 0; a < 3; ++a) sub27[static_cast<std::size_t>(9 + l)][a] = third_of(rules.rule12[l], a);
  for (int l = 0; l < 6; ++l)
    for (int a = 0; a < 3; ++a) sub27[static_cast<std::size_t>(21 + l)][a] = third_of(rules.rule6[l], a);
  ZoomTables zoom_tables;
  zoom_tables.rule = rules.scaled(0.25);
  for (int l = 0; l < 8; ++l)
    for (int a = 0; a < 3; ++a) zoom_tables.trace8[l][a] = sub27[static_cast<std::size_t>(1 + l)][a] * 0.25;
  for (int l = 0; l < 12; ++l)
    for (int a = 0; a < 3; ++a) zoom_tables.trace12[l][a] = sub27[static_cast<std::size_t>(9 + l)][a] * 0.25;
  for (int l = 0; l < 6; ++l)
    for (int a = 0; a < 3; ++a) zoom_tables.trace6[l][a] = sub27[static_cast<std::size_t>(21 + l)][a] * 0.25;

  CellPass cp{run, quiet, frame, rules, refs, h, octant8, sub27, zoom_tables, natom};
  auto give = [&](int label, double value, double share) {
    if (label > 0 && static_cast<std::size_t>(label) <= natom) {
      out.basin_sum[static_cast<std::size_t>(label - 1)] += value;
      out.basin_vol[static_cast<std::size_t>(label - 1)] += share;
    } else {
      out.unassigned += value;
    }
  };
  // In blocks of whole layers: the cells of a block are integrated on all threads, each into its own
  // outcome, and the outcomes are added to the basins in cell order, as a single thread would add
  // them, so the populations are the same bit for bit on any number of threads.
  constexpr std::size_t block_cells = 8192;
  std::vector<Cell> block;
  std::vector<std::size_t> layer_end;  // end of each layer of the block in `block`
  std::vector<CellOutcome> outcomes;
  int first_layer = 1;
  // Progress on the console: a line at every tenth of the cells to integrate. The cells up to each
  // tenth are integrated before the line is written and the cells after it, so the lines are the
  // same on any number of threads.
  const long long to_integrate = std::count(cell_integrate.begin(), cell_integrate.end(), 1);
  long long integrated = 0;
  int tenth = 1;
  auto tenth_mark = [&](int m) { return (to_integrate * m + 9) / 10; };
  for (int k = 1; k < frame.nz; ++k) {
    for (int j = 1; j < frame.ny; ++j)
      for (int i = 1; i < frame.nx; ++i)
        if (cell_integrate[at(frame, {i, j, k})]) block.push_back({i, j, k});
    layer_end.push_back(block.size());
    if (block.size() < block_cells && k + 1 < frame.nz) continue;
    if (outcomes.size() < block.size()) outcomes.resize(block.size());
    const long long nblock = static_cast<long long>(block.size());
    for (long long from = 0; from < nblock;) {
      const long long to = std::min(nblock, from + (tenth_mark(tenth) - integrated));
#pragma omp parallel for schedule(dynamic) if (to - from >= 16)
      for (long long n = from; n < to; ++n)
        cp.integrate(block[static_cast<std::size_t>(n)], outcomes[static_cast<std::size_t>(n)]);
      integrated += to - from;
      from = to;
      for (; tenth <= 10 && integrated >= tenth_mark(tenth); ++tenth) {
        filemodule::write_line(
            Stream::console, " Integrated cells :" + fmt_i(integrated, 10) + " of" + fmt_i(to_integrate, 10));
        filemodule::flush(Stream::console);
      }
    }
    std::size_t u = 0;
    for (std::size_t l = 0; l < layer_end.size(); ++l) {
      integration::print_plan(first_layer + static_cast<int>(l) - 1, frame.nz);
      for (; u < layer_end[l]; ++u) {
        const CellOutcome& r = outcomes[u];
        replay(r.deferred);
        out.count5 += r.count5;
        frame.traces_cut += r.traces_cut;
        frame.traces_faded += r.traces_faded;
        if (r.order3_border) filemodule::write_free(Stream::console, "Border element al order3");
        if (r.zoomed) {
          for (int n = 0; n < r.zoom.border_zoom2_count; ++n)
            filemodule::write_free(Stream::console, "Border element at zoom 2");
          for (std::size_t n = 0; n < natom; ++n) {
            out.basin_sum[n] += r.zoom.zoom_sum[n];
            out.basin_vol[n] += r.zoom.zoom_vol[n];
          }
          out.unassigned += r.zoom.zoom_unassigned;
          out.nzoom2 += r.zoom.zoom2_count;
          ++out.nzoom1;
          continue;
        }
        for (const Addition& add : r.additions) give(add.label, add.value, add.share);
      }
    }
    block.clear();
    layer_end.clear();
    first_layer = k + 1;
  }

  // Totals in the unit of the run.
  for (std::size_t n = 0; n < natom; ++n) {
    out.basin_sum[n] *= run.dvol;
    out.basin_vol[n] *= run.dvol;
  }
  out.unassigned *= run.dvol;
  auto total = [&] {
    double s = out.unassigned;
    for (double x : out.basin_sum) s += x;
    return s;
  };
  if (run.run == IntegrandRun::energy) {
    out.sum = total();
    filemodule::write_line(second_unit(),
                           " Integration at order 5 : " + fmt_f(out.sum, 17, 8) + " e^2/A/mol  ");
  }
  for (double& x : out.basin_sum) x *= run.uconst;
  out.unassigned *= run.uconst;
  out.sum = total();
  unit = padded(run.run == IntegrandRun::density     ? " e"
                : run.run == IntegrandRun::potential ? " V*A^3"
                                                     : " kJ/mol",
                12);
  out.traces_cut = frame.traces_cut;
  out.traces_faded = frame.traces_faded;

  // The atomic basin table.
  console_then_report(" Integration at order 5  : " + fmt_f(out.sum, 17, 8) + unit);
  filemodule::new_line(Stream::console);
  filemodule::write_line(Stream::console, "################ Atomic basins ######################");
  filemodule::write_free(Stream::console, "Integration is only complete in atomic basins marked with QQQ");
  filemodule::new_line(Stream::console);
  filemodule::write_line(Stream::console,
                         " Atom  Symmetry" + std::string(12, ' ') + "integrated_property   volume A**3");
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, "############## Atomic basins ####################");
  filemodule::write_line(Stream::report, " Integration is only complete in atomic basins marked with QQQ.");
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report,
                         " Atom  Symmetry" + std::string(12, ' ') + "integrated_property  volume A**3");
  for (std::size_t n = 0; n < natom; ++n) {
    const BasinAtom& a = run.atoms[n];
    const std::string row = padded(a.species, 4).substr(0, 4) + " " + padded(a.name, 5).substr(0, 4) + " " +
                            padded(a.ortep, 24).substr(0, 24) + fmt_f(out.basin_sum[n], 13, 6) +
                            fmt_f(out.basin_vol[n], 13, 6) + "   " + (a.selected ? " QQQQ" : "     ");
    const bool identity = padded(a.ortep, 24).substr(0, 24) == padded("55501", 24);
    filemodule::write_line(identity ? Stream::console : Stream::check, " " + row);
    filemodule::write_line(Stream::report, row);
  }
  console_then_report(" Unassigned density :" + fmt_f(out.unassigned, 15, 6));
  if (out.cells_without_basin > 0 || out.traces_cut > 0 || out.traces_faded > 0 ||
      out.assignment.unsettled > 0) {
    // Parts of the box that no basin holds are in the unassigned part; say how many there are.
    console_then_report(
        " Cells without basin (in the unassigned part) :" + fmt_i(out.cells_without_basin, 10) + " of" +
        fmt_i(static_cast<long long>(ncells), 10));
    if (out.traces_cut > 0)
      console_then_report(" Gradient paths cut after " + fortran::free_int(trace_step_cap) +
                          " steps (given no basin) :" + fmt_i(out.traces_cut, 10));
    if (out.traces_faded > 0)
      console_then_report(" Gradient paths lost where the basin function is negligible (given no basin) :" +
                          fmt_i(out.traces_faded, 10));
    if (out.assignment.unsettled > 0)
      console_then_report(" Cells whose basin did not settle in " + fortran::free_int(refinement_cycle_cap) +
                          " refinement cycles :" + fmt_i(out.assignment.unsettled, 10));
  }
  filemodule::write_line(Stream::console, std::string(52, '#'));
  filemodule::write_line(Stream::report, std::string(53, '#'));
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, "NOTICE : Atomic volumes are pertinent");
  filemodule::write_line(Stream::report,
                         " only if all symmetry cards are declared to account for surrounding atoms.");
  filemodule::write_line(second_unit(), "");

  const double cells = static_cast<double>(ncells);
  filemodule::write_line(Stream::check, " rmsd Threshold for zoom_1 " + fmt_f(1.0, 7, 3) + " %");
  filemodule::write_line(Stream::check, " Number of function calculations:");
  filemodule::write_line(Stream::check, " - Order 1: " + fmt_i(nodes, 13));
  filemodule::write_line(Stream::check, " - Order 3: " + fmt_i(9 * static_cast<long long>(ncells), 13));
  filemodule::write_line(Stream::check, " - Order 5: " + fmt_i(out.count5, 13));
  filemodule::write_line(Stream::check, " - Zoom 1 only: " + fmt_i(729 * out.nzoom1, 9));
  filemodule::write_line(Stream::check, " - Zoom 2:  " + fmt_i(216 * out.nzoom2, 13));
  const double z1 = cells > 0 ? 100.0 * (out.nzoom1 / cells - out.nzoom2 / (64.0 * cells)) : 0.0;
  const double z2 = cells > 0 ? 100.0 * out.nzoom2 / (64.0 * cells) : 0.0;
  filemodule::write_line(Stream::check,
                         " Contribution (%volume) of only first zooming :" + fmt_f(z1, 9, 3) + " % ");
  filemodule::write_line(Stream::check,
                         " Contribution (%volume) of   second   zooming :" + fmt_f(z2, 9, 3) + " % ");
  return out;
}

}  // namespace basins
