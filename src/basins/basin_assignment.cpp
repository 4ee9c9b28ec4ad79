// The labelling of the cells of the integration grid by basin: seeds, shells, border refinement.
#include "basins/basin_assignment.hpp"

#include <omp.h>

#include <algorithm>
#include <string>

#include "basins/gradient_trace.hpp"  // for tgrel
#include "density/notices.hpp"        // for what the basin function notes along a trace
#include "lib/fortran_format.hpp"     // for fmt_i, free_int
#include "shell/filemodule.hpp"       // for the console and check lines

namespace basins {
namespace {

using filemodule::Stream;
using fortran::fmt_i;
using fortran::free_int;

int& label_of(BasinFrame& f, const Cell& c) { return f.basin_label[at(f, c)]; }

Cell cell_at(const BasinFrame& f, std::size_t o) {
  const std::size_t nx = static_cast<std::size_t>(f.nx - 1), ny = static_cast<std::size_t>(f.ny - 1);
  return {static_cast<int>(o % nx) + 1, static_cast<int>((o / nx) % ny) + 1,
          static_cast<int>(o / (nx * ny)) + 1};
}

// Rounds of a sweep traced at once on several threads; a trace still out of date after them is made
// again in the serial order. On one thread only the first round, whose out-of-date traces are then
// made again in order.
int parallel_rounds() { return omp_get_max_threads() > 1 ? 8 : 1; }

// Traces the cells (offsets, in their order) as one sweep on one thread would, where each trace sees
// the labels that take() stored for the cells before it, and passes the labels to take() in that
// order. Each trace reads the labels of the cells before it from the results of the sweep so far
// (EarlierLabels), everything else from the frame. All traces are made at once, then, round after
// round, again at once those that read a label that has changed since; last, in order, any trace
// still out of date is made again. A trace reads nothing else that the sweep changes and draws its
// kicks from its own start point, so its label follows from the labels it read: when every trace
// agrees with the results before it, the results are those of the serial sweep, on any number of
// threads. order must hold -1 for every cell on entry; it does again on return.
//
// What f notes during a trace is kept with the trace and written after the sweep as one thread
// writes it: the notices of every cell's first trace in the order of the sweep, then those of each
// cell whose first trace read a label that the sweep changed, in order (on one thread the cells
// traced again at the end). Such a cell's last trace read the final labels, as one thread's second
// trace does, and a cell whose first trace read only final labels follows the same path again.
template <class Take>
void trace_in_order(lib::Evaluator f, BasinFrame& frame, const std::vector<std::size_t>& cells,
                    std::vector<long long>& order, Take&& take) {
  const long long n = static_cast<long long>(cells.size());
  for (long long u = 0; u < n; ++u) order[cells[static_cast<std::size_t>(u)]] = u;
  std::vector<int> result(cells.size()), next(cells.size());
  for (std::size_t u = 0; u < cells.size(); ++u) result[u] = frame.basin_label[cells[u]];
  std::vector<char> cut(cells.size()), faded(cells.size());
  std::vector<std::vector<LabelRead>> reads(cells.size());
  // The notices and the reads of each cell's first trace, and the notices of its last trace.
  std::vector<char> traced(cells.size(), 0), traced_again(cells.size(), 0);
  std::vector<notices::Record> first_noted(cells.size()), last_noted(cells.size());
  std::vector<std::vector<LabelRead>> first_reads(cells.size());
  const BasinFrame& seen = frame;
  auto trace = [&](std::size_t u, const std::vector<int>& labels) {
    const EarlierLabels earlier{&order, &labels, static_cast<long long>(u)};
    if (traced[u] && !traced_again[u]) {
      first_reads[u] = std::move(reads[u]);
      traced_again[u] = 1;
    }
    notices::Record& noted = traced[u] ? last_noted[u] : first_noted[u];
    traced[u] = 1;
    TraceLog log;
    log.reads = &reads[u];
    log.earlier = &earlier;
    reads[u].clear();
    noted.clear();
    notices::Recording on(noted);
    const int label = tgrel(f, cell_at(seen, cells[u]), seen, log);
    cut[u] = log.cut ? 1 : 0;
    faded[u] = log.faded ? 1 : 0;
    return label;
  };
  // Out of date: a label read from an earlier cell differs from that cell's result now.
  auto out_of_date = [&](std::size_t u) {
    return std::any_of(reads[u].begin(), reads[u].end(), [&](const LabelRead& r) {
      const long long place = order[r.offset];
      return place >= 0 && static_cast<std::size_t>(place) < u &&
             result[static_cast<std::size_t>(place)] != r.label;
    });
  };
  std::vector<std::size_t> redo(cells.size());
  for (std::size_t u = 0; u < cells.size(); ++u) redo[u] = u;
  for (int round = 0, rounds = parallel_rounds(); round < rounds && !redo.empty(); ++round) {
    const long long m = static_cast<long long>(redo.size());
#pragma omp parallel for schedule(dynamic, 4) if (m >= 16)
    for (long long t = 0; t < m; ++t) {
      const std::size_t u = redo[static_cast<std::size_t>(t)];
      next[u] = trace(u, result);
    }
    for (std::size_t u : redo) result[u] = next[u];
    redo.clear();
    for (std::size_t u = 0; u < cells.size(); ++u)
      if (out_of_date(u)) redo.push_back(u);
  }
  for (std::size_t u = 0; u < cells.size(); ++u) {
    if (!redo.empty() && out_of_date(u)) result[u] = trace(u, result);
    if (cut[u]) ++frame.traces_cut;
    if (faded[u]) ++frame.traces_faded;
  }
  for (std::size_t u = 0; u < cells.size(); ++u) notices::write(first_noted[u]);
  auto same_reads = [](const std::vector<LabelRead>& a, const std::vector<LabelRead>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const LabelRead& x, const LabelRead& y) {
      return x.offset == y.offset && x.label == y.label;
    });
  };
  for (std::size_t u = 0; u < cells.size(); ++u)
    if (traced_again[u] && !same_reads(first_reads[u], reads[u])) notices::write(last_noted[u]);
  for (std::size_t u = 0; u < cells.size(); ++u) {
    order[cells[u]] = -1;
    take(cells[u], result[u]);
  }
}

}  // namespace

bool is_border(const BasinFrame& frame, const Cell& c) {
  const int own = frame.basin_label[at(frame, c)];
  for (const Cell& d : face_offsets) {
    const Cell n = shifted(c, d);
    if (!inside(frame, n)) continue;
    const int other = frame.basin_label[at(frame, n)];
    if (own == -1 || (own > 0 && other > 0 && other != own)) return true;
  }
  return false;
}

BasinAssignment topo_gridbasin(lib::Evaluator f, BasinFrame& frame, const std::vector<Vec3>& nuclei) {
  BasinAssignment out;
  const int natom = static_cast<int>(nuclei.size());
  filemodule::write_free(Stream::console, "GRIDBASIN start on grid of size " + free_int(frame.nx) + " " +
                                              free_int(frame.ny) + " " + free_int(frame.nz));
  std::fill(frame.basin_label.begin(), frame.basin_label.end(), 0);
  std::fill(frame.basin_border.begin(), frame.basin_border.end(), 0);
  std::vector<Cell> nucleus_cell(nuclei.size());
  for (int n = 1; n <= natom; ++n) {
    const Cell c = topo_getgco(frame, nuclei[static_cast<std::size_t>(n - 1)]);
    nucleus_cell[static_cast<std::size_t>(n - 1)] = c;
    for (int di = -1; di <= 1; ++di)
      for (int dj = -1; dj <= 1; ++dj)
        for (int dk = -1; dk <= 1; ++dk) {
          const Cell s = shifted(c, {di, dj, dk});
          if (inside(frame, s)) label_of(frame, s) = n;
        }
  }

  filemodule::write_free(Stream::console, "GRIDBASIN Assigning volume elements to atomic basins");
  std::vector<char> active(nuclei.size(), 1);
  std::vector<char> queued(cell_count(frame), 0);
  std::vector<long long> order(cell_count(frame), -1);
  std::vector<std::size_t> todo;
  for (int h = 2;; ++h) {
    if (h == 2) filemodule::write(Stream::console, " GRIDBASIN shell ");
    filemodule::write(Stream::console, fmt_i(h, 4));
    if (h == 15) filemodule::write_line(Stream::console, " ");
    filemodule::write_free(Stream::check, "GRIDBASIN shell " + free_int(h));
    bool any_gain = false;
    for (int n = 1; n <= natom; ++n) {
      filemodule::write_free(Stream::check, "assigning volume of atom # " + free_int(n) + " / " +
                                                free_int(natom) + "  ord= " + free_int(h));
      if (!active[static_cast<std::size_t>(n - 1)]) continue;
      const Cell c = nucleus_cell[static_cast<std::size_t>(n - 1)];
      bool gained = false;
      // The cells of the shell in the order of their first visit; a cell is traced at its first visit
      // when it has no label yet, and a trace always gives one.
      todo.clear();
      auto visit = [&](const Cell& cell) {
        if (!inside(frame, cell)) return;
        const std::size_t o = at(frame, cell);
        if (frame.basin_label[o] != 0 || queued[o]) return;
        queued[o] = 1;
        todo.push_back(o);
      };
      for (int a = -h; a <= h; ++a) {
        for (int b = -h; b <= h; ++b) {
          visit({c[0] + a, c[1] + b, c[2] - h});
          visit({c[0] + a, c[1] + b, c[2] + h});
          visit({c[0] - h, c[1] + a, c[2] + b});
          visit({c[0] + h, c[1] + a, c[2] + b});
          visit({c[0] + b, c[1] - h, c[2] + a});
          visit({c[0] + b, c[1] + h, c[2] + a});
        }
      }
      for (std::size_t o : todo) queued[o] = 0;
      trace_in_order(f, frame, todo, order, [&](std::size_t o, int label) {
        frame.basin_label[o] = label;
        if (label == n) gained = true;
      });
      active[static_cast<std::size_t>(n - 1)] = gained ? 1 : 0;
      any_gain = any_gain || gained;
    }
    if (!any_gain) {
      out.shells = h;
      break;
    }
  }
  filemodule::write_line(Stream::console, " ");
  filemodule::write_free(Stream::console, "GRIDBASIN basic search ended");

  const std::size_t ncells = cell_count(frame);
  std::vector<char> reexamine(ncells, 1), next_cycle(ncells, 0);
  long long changes = 1;
  while (changes >= 1) {
    if (out.cycles == refinement_cycle_cap) {
      // Labels that still flip between basins after this many cycles sit on a path that never settles.
      out.unsettled = changes;
      filemodule::write_free(Stream::console, "GRIDBASIN refinement stopped after " + free_int(out.cycles) +
                                                  " cycles: " + free_int(changes) + " cells did not settle");
      filemodule::write_free(Stream::check, "GRIDBASIN refinement stopped after " + free_int(out.cycles) +
                                                " cycles: " + free_int(changes) + " cells did not settle");
      break;
    }
    ++out.cycles;
    changes = 0;
    std::fill(frame.basin_border.begin(), frame.basin_border.end(), 0);
    std::fill(next_cycle.begin(), next_cycle.end(), 0);
    for (int i = 1; i <= frame.nx - 1; ++i)
      for (int j = 1; j <= frame.ny - 1; ++j)
        for (int k = 1; k <= frame.nz - 1; ++k)
          if (is_border(frame, {i, j, k})) frame.basin_border[at(frame, {i, j, k})] = 1;
    for (int n = 1; n <= natom; ++n) {
      const Cell c = nucleus_cell[static_cast<std::size_t>(n - 1)];
      if (!inside(frame, c)) continue;
      label_of(frame, c) = n;
      frame.basin_border[at(frame, c)] = 0;
    }
    filemodule::write(Stream::console, " GRIDBASIN Border refining, cycle" + fmt_i(out.cycles, 3));
    todo.clear();
    for (int i = 1; i <= frame.nx - 1; ++i)
      for (int j = 1; j <= frame.ny - 1; ++j)
        for (int k = 1; k <= frame.nz - 1; ++k) {
          const std::size_t o = at(frame, {i, j, k});
          if (reexamine[o] && frame.basin_border[o]) todo.push_back(o);
        }
    trace_in_order(f, frame, todo, order, [&](std::size_t o, int label) {
      if (label == frame.basin_label[o]) return;
      frame.basin_label[o] = label;
      ++changes;
      next_cycle[o] = 1;
      const Cell c = cell_at(frame, o);
      for (const Cell& d : face_offsets) {
        const Cell nb = shifted(c, d);
        if (inside(frame, nb)) next_cycle[at(frame, nb)] = 1;
      }
    });
    reexamine = next_cycle;
    filemodule::write_line(Stream::console, "     # Elements displaced " + fmt_i(changes, 7));
  }
  for (int v : frame.basin_label) {
    if (v == 0) ++out.unassigned;
    if (v == -1) ++out.no_basin;
  }
  filemodule::write_free(Stream::console, "GRIDBASIN END");
  return out;
}

}  // namespace basins
