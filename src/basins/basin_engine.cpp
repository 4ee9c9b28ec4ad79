// The basin integration engine: label the cells, pick the cells of the chosen basins and their
// borders, integrate them by the order-3/order-5/zoom rules and share border cells among basins.
// The engine is the list of its steps (at the end of the file), each a function below, in order.
#include "basins/basin_engine.hpp"

#include <omp.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "basins/gradient_trace.hpp"   // for topo_tracegrad
#include "basins/zoom_cells.hpp"       // for topo_zoom1c
#include "density/functions.hpp"       // for energy and its potential
#include "density/notices.hpp"         // for the evaluators' notices, written in cell order
#include "integration/cell_rules.hpp"  // for the cell rules, their tests and the frequency analysis
#include "lib/fortran_format.hpp"      // for fmt_f, fmt_i, free_int
#include "lib/text_routines.hpp"       // for trim_right
#include "shell/run_mode.hpp"          // for dialogue_stream, notes_stream
#include "shell/writers.hpp"           // for write_line, write_free, new_line

namespace basins {
namespace {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

using integration::weight27;

Vec3 plus(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
void console_then_report(const std::string& line) {
  filemodule::write_line(Stream::console, line);
  filemodule::write_line(Stream::report, line);
}

std::string padded(std::string text, std::size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

// Ends the run before any thread starts when the integrand is the energy density and no potential
// is installed for it: the fatal error cannot leave a parallel loop.
void require_integrands(const BasinRun& run) {
  if (run.fzoom == &functions::energy || run.fgrid == &functions::energy) functions::require_potential();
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

// ---- The header -------------------------------------------------------------------------------------------

void write_header(const BasinRun& run) {
  const BasinFrame& frame = run.frame;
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
}

// ---- The basin of every cell ------------------------------------------------------------------------------

bool own_image(const BasinAtom& a) { return padded(a.ortep, 24).substr(0, 24) == padded("55501", 24); }

// The images of one atom that stand on one nucleus (an atom on a special position) grow one basin,
// held by the file's own image: the higher-numbered of them would otherwise take the nucleus cell and
// the whole basin, and the file's image would show none.
void assign_basins(BasinRun& run, BasinResult& out) {
  prepare_frame(run.frame);
  std::vector<Vec3> nuclei(run.atoms.size());
  std::vector<int> atom(run.atoms.size());
  std::vector<char> own(run.atoms.size());
  for (std::size_t n = 0; n < run.atoms.size(); ++n) {
    nuclei[n] = run.atoms[n].position;
    atom[n] = run.atoms[n].atom;
    own[n] = own_image(run.atoms[n]) ? 1 : 0;
  }
  out.owner = nucleus_owners(nuclei, atom, own);
  out.assignment = topo_gridbasin(run.fbasin, run.frame, nuclei, out.owner);
}

// ---- Cell selection ---------------------------------------------------------------------------------------

// The cells to integrate (1 for each, in cell order): those of the chosen basins and every border
// cell, so that a chosen basin has the same cells and shares whichever other basins are chosen; cells
// that reached no basin are integrated too, into the unassigned part (and counted in out), so nothing
// leaves the total unseen. A run that chose no basin integrates no cell: its table is all 0 and so is
// its sum.
std::vector<char> select_cells(const BasinRun& run, BasinResult& out) {
  const BasinFrame& frame = run.frame;
  std::vector<char> cell_integrate(cell_count(frame), 0);
  if (std::none_of(run.atoms.begin(), run.atoms.end(), [](const BasinAtom& a) { return a.selected != 0; }))
    return cell_integrate;
  // A basin is integrated when its atom, or an image merged into it, is chosen.
  std::vector<char> chosen(run.atoms.size(), 0);
  for (std::size_t n = 0; n < run.atoms.size(); ++n) {
    if (run.atoms[n].selected == 0) continue;
    const int holder = n < out.owner.size() ? out.owner[n] : static_cast<int>(n) + 1;
    chosen[static_cast<std::size_t>(holder - 1)] = 1;
  }
  // Two nuclei in one cell: the cell goes to the higher-numbered atom, and the basin of the other is
  // empty. Where that atom is chosen and the holder is not, a line says where its density went.
  for (std::size_t n = 0; n < run.atoms.size(); ++n) {
    if (chosen[n] == 0) continue;
    const Cell c = topo_getgco(frame, run.atoms[n].position);
    if (!inside(frame, c)) continue;
    const int label = frame.basin_label[at(frame, c)];
    if (label <= 0 || static_cast<std::size_t>(label) > run.atoms.size() ||
        static_cast<std::size_t>(label) == n + 1 || chosen[static_cast<std::size_t>(label - 1)] != 0)
      continue;
    out.held_nuclei.push_back({static_cast<int>(n), label - 1});
  }
  auto selected = [&](int label) {
    return label > 0 && static_cast<std::size_t>(label) <= run.atoms.size() &&
           chosen[static_cast<std::size_t>(label - 1)] != 0;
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
        // Every border cell, whatever basins its neighbours have: its sub-cells are traced and may
        // reach a chosen basin that labels none of its neighbours. Along a zero-flux surface far from
        // the nuclei a basin ends in a sliver thinner than a cell (beside a mirror between two unchosen
        // hydrogens, the sliver of the carbon whose bond the mirror cuts), held only in the sub-cells
        // of other basins' border cells.
        if (selected(label) || frame.basin_border[o] != 0) cell_integrate[o] = 1;
      }
  return cell_integrate;
}

// ---- The order-1 pass and its references ------------------------------------------------------------------

// fgrid at the lower corner of every labelled cell (one point per cell), taken on all threads and
// summed in cell order. Thread t takes the t-th stretch of the cells into its own record, so the
// records in thread order hold the notices in cell order.
integration::NodePass order1_pass(const BasinRun& run) {
  const BasinFrame& frame = run.frame;
  std::vector<std::size_t> labelled;
  for (std::size_t o = 0; o < cell_count(frame); ++o)
    if (frame.basin_label[o] > 0) labelled.push_back(o);
  std::vector<double> corner_values(labelled.size());
  const long long nlabelled = static_cast<long long>(labelled.size());
  std::vector<notices::Record> noted(static_cast<std::size_t>(omp_get_max_threads()));
#pragma omp parallel if (nlabelled >= 64)
  {
    const long long t = omp_get_thread_num(), threads = omp_get_num_threads();
    notices::Recording on(noted[static_cast<std::size_t>(t)]);
    for (long long n = nlabelled * t / threads, end = nlabelled * (t + 1) / threads; n < end; ++n) {
      const std::size_t u = static_cast<std::size_t>(n);
      corner_values[u] = run.fgrid(cartesian(frame, lower_corner(frame, cell_of(frame, labelled[u]))));
    }
  }
  for (const notices::Record& record : noted) notices::write(record);
  integration::NodePass pass;
  for (double f : corner_values) {
    pass.s1 += f;
    pass.s2 += f * f;
    ++pass.n;
    pass.table.add(f);
  }
  return pass;
}

// The reference deviation and magnitude of the pass (its frequency analysis on the check file).
integration::References references_of(const integration::NodePass& pass) {
  integration::References refs;
  refs.dev_ref = integration::reference_deviation(pass);
  // Never below 100, so that small integrands are not refined for their magnitude alone.
  refs.mag_ref = std::max(100.0, integration::reference_magnitude(pass, Stream::check));
  return refs;
}

// ---- The order-1 report -----------------------------------------------------------------------------------

void report_order1(const BasinRun& run, const integration::NodePass& pass, BasinResult& out) {
  const std::string unit = padded(run.run == IntegrandRun::density     ? " electrons"
                                  : run.run == IntegrandRun::potential ? " V*A^3"
                                                                       : " e^2/A/mol",
                                  12);
  out.labelled_cells = pass.n;
  out.order1 = pass.s1 * run.dvol * (run.run == IntegrandRun::potential ? run.uconst : 1.0);
  filemodule::write_line(filemodule::dialogue_stream(), " At first :  simple integration on regular grid ");
  console_then_report(" Integration at order 1 :" + fmt_f(out.order1, 17, 6) + unit);
  console_then_report(" Volume of Integration  :" + fmt_f(static_cast<double>(pass.n) * run.dvol, 17, 6) +
                      " Angstrom**3");
  console_then_report(" Integrating now at order 5 ... ");
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, " Calculation at order 1 : " + fmt_f(out.order1, 14, 6) +
                                             std::string(lib::trim_right(unit)));
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, " integrating at order 5  with  double-zoom x4 & x3");
}

// ---- The sub-cell tables of the cell pass -----------------------------------------------------------------

// The offsets that point as the rows of `rule` do (the sign of each component, 0 staying 0), with
// the lengths of `length` along the three axes.
template <std::size_t N>
void toward(const std::array<Vec3, N>& rule, const Vec3& length, Vec3* rows) {
  for (std::size_t l = 0; l < N; ++l)
    for (int a = 0; a < 3; ++a) {
      const double sign = rule[l][a] > 0 ? 1.0 : rule[l][a] < 0 ? -1.0 : 0.0;
      rows[l][a] = sign * length[a];
    }
}

// The grid-frame offsets from a cell centre that the cell pass shares border cells by, and the
// tables handed to the zoom.
struct SubCellTables {
  Vec3 h{};                       // half a step along each axis
  integration::CellTables rules;  // the rule points of the cell
  std::array<Vec3, 8> octant8{};  // centres of the 2 x 2 x 2 octants, toward the rule3 points
  std::array<Vec3, 27> sub27{};   // centres of the 3 x 3 x 3 sub-cells, toward the order-5 points
  ZoomTables zoom;
};

SubCellTables sub_cell_tables(const Vec3& step) {
  SubCellTables t;
  t.h = {step[0] / 2.0, step[1] / 2.0, step[2] / 2.0};
  t.rules = integration::CellTables::from_steps(step);
  const Vec3 quarter{0.5 * t.h[0], 0.5 * t.h[1], 0.5 * t.h[2]};
  toward(t.rules.rule3, quarter, t.octant8.data());
  // A third of a step, 2 h times 0.3333333333333333; the zoom's tracing offsets are a quarter of it.
  Vec3 third{}, third_of_quarter{};
  for (int a = 0; a < 3; ++a) {
    third[a] = 2.0 * t.h[a] * 0.3333333333333333;
    third_of_quarter[a] = third[a] * 0.25;
  }
  toward(t.rules.rule8, third, &t.sub27[1]);
  toward(t.rules.rule12, third, &t.sub27[9]);
  toward(t.rules.rule6, third, &t.sub27[21]);
  t.zoom.rule = t.rules.scaled(0.25);
  toward(t.rules.rule8, third_of_quarter, t.zoom.trace8.data());
  toward(t.rules.rule12, third_of_quarter, t.zoom.trace12.data());
  toward(t.rules.rule6, third_of_quarter, t.zoom.trace6.data());
  return t;
}

// ---- The cell pass ----------------------------------------------------------------------------------------

// One share of a cell given to a basin (or, label not positive, to the unassigned part).
struct Addition {
  int label = 0;
  double value = 0.0;
  double share = 0.0;
};

// What one integrated cell gives, in the order a serial pass adds it.
// What is left of a cell after its rule values and tests: nothing (a cell given whole to its basin),
// the double zoom, or the sharing of a border cell among the basins of its 27 sub-cells (settled at
// order 5) or of its 8 octants (at order 3). In the order of their usual cost, the costliest first.
enum class Rest : unsigned char { zoom, share27, share8, none };

struct CellOutcome {
  std::vector<Addition> additions;  // one for a cell given whole, 8 or 27 for a shared border cell
  bool zoomed = false;
  ZoomResult zoom;
  bool order3_border = false;  // a border cell settled at order 3 (a console line)
  long long count5 = 0;
  long long traces_cut = 0;
  long long traces_faded = 0;
  notices::Record noted;  // what the evaluations of the cell noted, in their order
  Rest rest = Rest::none;
  std::array<double, 27> v{};  // the rule values the sharing gives out: order 5, or order 3 at 0..8
};

// The integration of one cell, given the labels: reads the run, the frame and the tables, writes
// only the outcome. head() takes the rule values and the tests and settles a cell given whole; rest()
// then does what is left, so that the costly rests of a block can be taken first.
struct CellPass {
  const BasinRun& run;
  const SubCellTables& t;
  const integration::References& refs;

  int trace(const Vec3& u, CellOutcome& r) const {
    TraceLog log;
    const int label = topo_tracegrad(run.fbasin, cartesian(run.frame, u), run.frame, log);
    if (log.cut) ++r.traces_cut;
    if (log.faded) ++r.traces_faded;
    return label;
  }

  double fgrid(const Vec3& u) const { return run.fgrid(cartesian(run.frame, u)); }

  Vec3 centre(const Cell& cell) const { return plus(lower_corner(run.frame, cell), t.h); }

  void head(const Cell& cell, CellOutcome& r) const {
    r.additions.clear();
    r.zoomed = false;
    r.order3_border = false;
    r.count5 = 0;
    r.traces_cut = 0;
    r.traces_faded = 0;
    r.noted.clear();
    r.rest = Rest::none;
    notices::Recording on(r.noted);
    const BasinFrame& frame = run.frame;
    const std::size_t o = at(frame, cell);
    const int label = frame.basin_label[o];
    const bool border = frame.basin_border[o] != 0;
    const Vec3 c = centre(cell);
    std::array<double, 27>& v = r.v;
    v[0] = fgrid(c);
    std::array<double, 9> v3{};
    v3[0] = v[0];
    for (int l = 0; l < 8; ++l) v3[static_cast<std::size_t>(1 + l)] = fgrid(plus(c, t.rules.rule3[l]));
    const integration::Measures m3 = integration::measures(v3, integration::weight9);
    if (!integration::order5_test(m3, refs)) {
      if (!border) {
        r.additions.push_back({label, m3.mean, 1.0});
      } else {
        r.order3_border = true;
        std::copy(v3.begin(), v3.end(), v.begin());
        r.rest = Rest::share8;
      }
      return;
    }
    r.count5 = 26;
    for (int l = 0; l < 8; ++l) v[static_cast<std::size_t>(1 + l)] = fgrid(plus(c, t.rules.rule8[l]));
    for (int l = 0; l < 12; ++l) v[static_cast<std::size_t>(9 + l)] = fgrid(plus(c, t.rules.rule12[l]));
    for (int l = 0; l < 6; ++l) v[static_cast<std::size_t>(21 + l)] = fgrid(plus(c, t.rules.rule6[l]));
    const integration::Measures m5 = integration::measures(v, weight27);
    // Border cells are held to thresholds 1.2 times tighter.
    integration::Measures tested = m5;
    if (border) {
      tested.mean *= 1.2;
      tested.deviation *= 1.2;
    }
    if (integration::zoom_test(tested, refs))
      r.rest = Rest::zoom;
    else if (!border)
      r.additions.push_back({label, m5.mean, 1.0});
    else
      r.rest = Rest::share27;
  }

  void rest(const Cell& cell, CellOutcome& r) const {
    notices::Recording on(r.noted);  // after the notices of the head
    const Vec3 c = centre(cell);
    switch (r.rest) {
      case Rest::zoom:
        r.zoomed = true;
        r.zoom.zoom_sum.assign(run.atoms.size(), 0.0);
        r.zoom.zoom_vol.assign(run.atoms.size(), 0.0);
        topo_zoom1c(run.fzoom, run.fbasin, lower_corner(run.frame, cell), t.zoom, refs, run.frame, cell,
                    r.zoom);
        r.traces_cut += r.zoom.traces_cut;
        r.traces_faded += r.zoom.traces_faded;
        break;
      case Rest::share27:
        for (std::size_t s = 0; s < 27; ++s)
          r.additions.push_back({trace(plus(c, t.sub27[s]), r), r.v[s] * weight27, weight27});
        break;
      case Rest::share8:
        for (std::size_t l = 0; l < 8; ++l)
          r.additions.push_back({trace(plus(c, t.octant8[l]), r), r.v[1 + l] / 8.0, 1.0 / 8.0});
        break;
      case Rest::none:
        break;
    }
  }
};

// Progress on the console: a line at every tenth of the cells to integrate (to_integrate in all),
// written once that many cells are integrated; integrated and tenth carry the count from block to
// block. The lines do not depend on the number of threads, nor does anything else: only the moment
// they are written does.
struct Progress {
  long long to_integrate = 0;
  long long integrated = 0;
  int tenth = 1;
  long long mark(int m) const { return (to_integrate * m + 9) / 10; }
  // The lines of the tenths reached with `integrated` cells done.
  void reach(long long done) {
    integrated = done;
    for (; tenth <= 10 && integrated >= mark(tenth); ++tenth) {
      filemodule::write_line(
          Stream::console, " Integrated cells :" + fmt_i(mark(tenth), 10) + " of" + fmt_i(to_integrate, 10));
      filemodule::flush(Stream::console);
    }
  }
};

// The cells of a block integrated on all threads, each into its own outcome, the threads taking the
// next cell as they come free: first the head of every cell in order, then the rests, the costliest
// kinds first (a cell that zooms costs a hundred times more than one given whole: begun last, it
// would keep the other threads waiting). The calling thread writes the progress lines between its
// cells; nothing else writes until the block ends.
void integrate_block(const CellPass& pass, const std::vector<Cell>& block, std::vector<CellOutcome>& outcomes,
                     Progress& progress) {
  if (block.empty()) return;
  if (outcomes.size() < block.size()) outcomes.resize(block.size());
  const long long nblock = static_cast<long long>(block.size());
  const long long before = progress.integrated;
  std::atomic<long long> done{0};
  // Runs job(n) for n = item(0), item(1), ... (count in all) on all threads; a job that ends its
  // cell (returns true) counts it.
  auto on_all_threads = [&](long long count, auto&& item, auto&& job) {
    std::atomic<long long> next{0};
#pragma omp parallel if (count >= 16)
    {
      const bool writer = omp_get_thread_num() == 0;
      for (long long k = next.fetch_add(1, std::memory_order_relaxed); k < count;
           k = next.fetch_add(1, std::memory_order_relaxed)) {
        if (!job(item(k))) continue;
        const long long finished = done.fetch_add(1, std::memory_order_relaxed) + 1;
        if (writer) progress.reach(before + finished);
      }
    }
  };
  on_all_threads(
      nblock, [](long long k) { return static_cast<std::size_t>(k); },
      [&](std::size_t n) {
        pass.head(block[n], outcomes[n]);
        return outcomes[n].rest == Rest::none;
      });
  std::vector<std::size_t> rests;
  for (Rest kind : {Rest::zoom, Rest::share27, Rest::share8})
    for (std::size_t n = 0; n < block.size(); ++n)
      if (outcomes[n].rest == kind) rests.push_back(n);
  on_all_threads(
      static_cast<long long>(rests.size()), [&](long long k) { return rests[static_cast<std::size_t>(k)]; },
      [&](std::size_t n) {
        pass.rest(block[n], outcomes[n]);
        return true;
      });
  progress.reach(before + nblock);
}

// Adds one cell's outcome to the basins, with its lines (the notices of its evaluations on the check
// file, its border and zoom lines on the console).
void add_outcome(const CellOutcome& r, BasinFrame& frame, BasinResult& out) {
  const std::size_t natom = out.basin_sum.size();
  notices::write(r.noted);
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
    return;
  }
  for (const Addition& add : r.additions) {
    if (add.label > 0 && static_cast<std::size_t>(add.label) <= natom) {
      out.basin_sum[static_cast<std::size_t>(add.label - 1)] += add.value;
      out.basin_vol[static_cast<std::size_t>(add.label - 1)] += add.share;
    } else {
      out.unassigned += add.value;
    }
  }
}

// Every cell to integrate, in blocks of whole layers: the cells of a block are integrated on all
// threads, each into its own outcome, and the outcomes are added to the basins in cell order, after
// the progress line of their layer, as a single thread would add them, so the populations are the
// same bit for bit on any number of threads.
void cell_pass(BasinRun& run, const std::vector<char>& cell_integrate, const integration::References& refs,
               BasinResult& out) {
  BasinFrame& frame = run.frame;
  const SubCellTables tables = sub_cell_tables(frame.step);
  const CellPass pass{run, tables, refs};
  constexpr std::size_t block_cells = 8192;
  std::vector<Cell> block;
  std::vector<std::size_t> layer_end;  // end of each layer of the block in `block`
  std::vector<CellOutcome> outcomes;
  int first_layer = 1;
  Progress progress;
  progress.to_integrate = std::count(cell_integrate.begin(), cell_integrate.end(), 1);
  for (int k = 1; k < frame.nz; ++k) {
    for (int j = 1; j < frame.ny; ++j)
      for (int i = 1; i < frame.nx; ++i)
        if (cell_integrate[at(frame, {i, j, k})]) block.push_back({i, j, k});
    layer_end.push_back(block.size());
    if (block.size() < block_cells && k + 1 < frame.nz) continue;
    integrate_block(pass, block, outcomes, progress);
    std::size_t u = 0;
    for (std::size_t l = 0; l < layer_end.size(); ++l) {
      integration::print_plan(first_layer + static_cast<int>(l) - 1, frame.nz);
      for (; u < layer_end[l]; ++u) add_outcome(outcomes[u], frame, out);
    }
    block.clear();
    layer_end.clear();
    first_layer = k + 1;
  }
}

// ---- The cells not integrated ---------------------------------------------------------------------------

// What the labelled cells that the cell pass does not integrate hold (the basins not chosen, but for
// every border cell): each cell by the rules of the chosen basins (order 3, order 5 where it varies,
// the double zoom where it is still rough), whole, since none of them is a border cell; on all threads,
// added in cell order. One point a cell would count the cusp of a nucleus at a cell centre as if it
// filled the cell (water at 0.3 A: 64.8 e where 8.28 e are left out), and miss the core of a nucleus
// between the centres (1.2 to 1.8 e short at 0.2 to 0.35 A). What the evaluators note here is left out
// of the check file, which lists the points of the integration.
void not_integrated_pass(const BasinRun& run, const std::vector<char>& cell_integrate,
                         const integration::References& refs, BasinResult& out) {
  const BasinFrame& frame = run.frame;
  std::vector<std::size_t> left_out;
  for (std::size_t o = 0; o < cell_count(frame); ++o)
    if (frame.basin_label[o] > 0 && cell_integrate[o] == 0) left_out.push_back(o);
  const SubCellTables tables = sub_cell_tables(frame.step);
  const CellPass pass{run, tables, refs};
  std::vector<double> cell_means(left_out.size());
  const long long nleft = static_cast<long long>(left_out.size());
#pragma omp parallel if (nleft >= 16)
  {
    CellOutcome r;
#pragma omp for schedule(dynamic, 16)
    for (long long n = 0; n < nleft; ++n) {
      const Cell cell = cell_of(frame, left_out[static_cast<std::size_t>(n)]);
      pass.head(cell, r);
      if (r.rest != Rest::none) pass.rest(cell, r);
      double mean = 0.0;
      for (const Addition& add : r.additions) mean += add.value;
      if (r.zoomed) {
        for (double x : r.zoom.zoom_sum) mean += x;
        mean += r.zoom.zoom_unassigned;
      }
      cell_means[static_cast<std::size_t>(n)] = mean;
    }
  }
  for (double mean : cell_means) out.not_integrated += mean;
  out.cells_not_integrated = nleft;
}

// ---- Totals -----------------------------------------------------------------------------------------------

double total(const BasinResult& out) {
  double s = out.unassigned;
  for (double x : out.basin_sum) s += x;
  return s;
}

// The sums in the unit of the run (an energy run also writes its total before the unit factor).
void totals(const BasinRun& run, BasinResult& out) {
  for (std::size_t n = 0; n < out.basin_sum.size(); ++n) {
    out.basin_sum[n] *= run.dvol;
    out.basin_vol[n] *= run.dvol;
  }
  out.unassigned *= run.dvol;
  out.not_integrated *= run.dvol * run.uconst;
  if (run.run == IntegrandRun::energy) {
    out.sum = total(out);
    filemodule::write_line(filemodule::notes_stream(),
                           " Integration at order 5 : " + fmt_f(out.sum, 17, 8) + " e^2/A/mol  ");
  }
  for (double& x : out.basin_sum) x *= run.uconst;
  out.unassigned *= run.uconst;
  out.sum = total(out);
  out.traces_cut = run.frame.traces_cut;
  out.traces_faded = run.frame.traces_faded;
}

// ---- The atomic basin table -------------------------------------------------------------------------------

// The order-1 integration takes one point a cell, at its lower corner: a nucleus on a node puts its
// cusp into it as if it filled the cell, one between the nodes leaves its core out (a water molecule
// reads 25.1, 40.9, 8.2 and 103.6 electrons at steps of 0.2, 0.25, 0.3 and 0.35 A). It sets the
// thresholds of the rules and is no population; where it misses what the rules give over the same box
// (the table, the unassigned part and the cells not integrated) by more than 1 % (0.01 at least), a
// line says by how much.
void report_order1_miss(const BasinRun& run, const BasinResult& out, const std::string& unit) {
  const double box = out.sum + out.not_integrated;
  const double order1 = out.order1 * (run.run == IntegrandRun::energy ? run.uconst : 1.0);
  const double miss = order1 - box;
  if (!(std::abs(miss) > std::max(0.01 * std::abs(box), 0.01))) return;
  const std::string u(lib::trim_right(unit));
  auto number = [](double v) { return std::string(lib::trim(fmt_f(v, 16, 6))); };
  console_then_report(" The integration at order 1 (one point a cell, at its lower corner) is " +
                      number(std::abs(miss)) + u + (miss > 0.0 ? " above" : " below") + " the " +
                      number(box) + u +
                      " that the rules give over the box: it only sets the thresholds of the rules");
}

void report_basins(const BasinRun& run, const BasinResult& out) {
  const std::string unit = padded(run.run == IntegrandRun::density     ? " e"
                                  : run.run == IntegrandRun::potential ? " V*A^3"
                                                                       : " kJ/mol",
                                  12);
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
  for (std::size_t n = 0; n < run.atoms.size(); ++n) {
    const BasinAtom& a = run.atoms[n];
    const std::string row = padded(a.species, 4).substr(0, 4) + " " + padded(a.name, 5).substr(0, 4) + " " +
                            padded(a.ortep, 24).substr(0, 24) + fmt_f(out.basin_sum[n], 13, 6) +
                            fmt_f(out.basin_vol[n], 13, 6) + "   " + (a.selected ? " QQQQ" : "     ");
    filemodule::write_line(own_image(a) ? Stream::console : Stream::check, " " + row);
    filemodule::write_line(Stream::report, row);
  }
  console_then_report(" Unassigned density :" + fmt_f(out.unassigned, 15, 6));
  if (out.cells_not_integrated > 0)
    // What the basins not chosen hold beyond the shares of their border cells, by the same rules, so
    // that a part of the box left out is never silent.
    console_then_report(
        " Not integrated (basins not chosen), at order 5 :" + fmt_f(out.not_integrated, 15, 6) + " in" +
        fmt_i(out.cells_not_integrated, 10) + " cells");
  report_order1_miss(run, out, unit);
  auto named = [](const BasinAtom& a) {
    return std::string(lib::trim_right(padded(a.name, 5).substr(0, 4))) + " " +
           std::string(lib::trim_right(padded(a.ortep, 24).substr(0, 24)));
  };
  for (std::size_t n = 0; n < run.atoms.size() && n < out.owner.size(); ++n) {
    const std::size_t holder = static_cast<std::size_t>(out.owner[n] - 1);
    if (holder == n) continue;
    // An image on the nucleus of another image of its atom: its density is in that image's basin.
    console_then_report(" " + named(run.atoms[n]) + " stands on the nucleus of " + named(run.atoms[holder]) +
                        " (an atom on a special position): one basin, in the row of " +
                        named(run.atoms[holder]));
  }
  for (const auto& [robbed, holder] : out.held_nuclei)
    console_then_report(" " + named(run.atoms[static_cast<std::size_t>(holder)]) +
                        " holds the nucleus cell of " + named(run.atoms[static_cast<std::size_t>(robbed)]) +
                        " (two nuclei in one cell): its basin, not chosen, has the density of both");
  if (out.cells_without_basin > 0 || out.traces_cut > 0 || out.traces_faded > 0 ||
      out.assignment.unsettled > 0) {
    // Parts of the box that no basin holds are in the unassigned part; say how many there are.
    console_then_report(
        " Cells without basin (in the unassigned part) :" + fmt_i(out.cells_without_basin, 10) + " of" +
        fmt_i(static_cast<long long>(cell_count(run.frame)), 10));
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
  filemodule::write_line(filemodule::notes_stream(), "");
}

// ---- The counters -----------------------------------------------------------------------------------------

void report_counters(const BasinFrame& frame, const BasinResult& out) {
  const long long nodes = static_cast<long long>(frame.nx) * frame.ny * frame.nz;
  const std::size_t ncells = cell_count(frame);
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
}

}  // namespace

BasinResult topo_integor5zoom4x3basc(BasinRun& run) {
  BasinResult out;
  out.basin_sum.assign(run.atoms.size(), 0.0);
  out.basin_vol.assign(run.atoms.size(), 0.0);
  write_header(run);
  if (run.nuclear_only) return out;  // the nuclear density: nothing to integrate
  out.ran = true;
  assign_basins(run, out);
  const std::vector<char> cell_integrate = select_cells(run, out);
  require_integrands(run);
  const integration::NodePass order1 = order1_pass(run);
  const integration::References refs = references_of(order1);
  report_order1(run, order1, out);
  cell_pass(run, cell_integrate, refs, out);
  not_integrated_pass(run, cell_integrate, refs, out);
  totals(run, out);
  report_basins(run, out);
  report_counters(run.frame, out);
  return out;
}

}  // namespace basins
