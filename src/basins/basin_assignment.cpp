// The labelling of the cells of the integration grid by basin: seeds, shells, border refinement.
#include "basins/basin_assignment.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "basins/gradient_trace.hpp"  // for tgrel
#include "density/notices.hpp"        // for what the basin function notes along a trace
#include "lib/fortran_format.hpp"     // for fmt_i, free_int
#include "shell/writers.hpp"          // for write_free, write, write_line
#include "symmetry/atom_contrib.hpp"  // for same_site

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

// Passes over the traces of a sweep that are out of date made on all threads before the last ones
// are made again in order on one.
constexpr int parallel_passes = 8;

// Traces the cells (offsets, in their order) as one sweep on one thread does, where each trace sees
// the labels that take() stored for the cells before it, and passes the labels to take() in that
// order. Each trace reads the labels of the cells before it from the results of the sweep so far
// (EarlierLabels), everything else from the frame; it reads nothing else that the sweep changes and
// draws its kicks from its own start point, so its label follows from the labels it read.
//
// The threads take the cells in their order, each trace reading the results stored so far, and
// abandon a trace as soon as a result it read changes. A trace is out of date when a label it read
// from an earlier cell differs from that cell's result now; out-of-date traces are made again the
// same way, pass after pass (the first of them reads only results that no longer change, so every
// pass settles at least one), and after a few passes in order on one thread. When no trace is out of
// date the results are those of the serial sweep, on any number of threads. On one thread every
// trace reads results that are final: each cell is traced once, in order, as in the serial sweep.
//
// What f notes during a trace is kept with the cell's last trace, the one that read the labels of
// the serial sweep, and written after the sweep in the order of the cells: the lines of the serial
// sweep. The cells come in segments (ends: the end of each in cells), and before(s) writes what goes
// before the notices of segment s. take(u, offset, label) receives the labels in order. order must
// hold -1 for every cell on entry; it does again on return.
template <class Before, class Take>
void trace_in_order(lib::Evaluator f, BasinFrame& frame, const std::vector<std::size_t>& cells,
                    const std::vector<std::size_t>& ends, std::vector<long long>& order, Before&& before,
                    Take&& take) {
  const std::size_t n = cells.size();
  for (std::size_t u = 0; u < n; ++u) order[cells[u]] = static_cast<long long>(u);
  // The label of each cell so far (its label before the sweep until its first trace ends), read and
  // written atomically while traces run.
  std::vector<int> result(n);
  for (std::size_t u = 0; u < n; ++u) result[u] = frame.basin_label[cells[u]];
  std::vector<char> cut(n), faded(n), redo_flag(n, 1);
  std::vector<std::vector<LabelRead>> reads(n);
  std::vector<notices::Record> noted(n);
  const BasinFrame& seen = frame;
  auto trace = [&](std::size_t u) {
    const EarlierLabels earlier{&order, result.data(), static_cast<long long>(u), true};
    TraceLog log;
    log.reads = &reads[u];
    log.earlier = &earlier;
    reads[u].clear();
    noted[u].clear();
    int label = 0;
    {
      notices::Recording on(noted[u]);
      label = tgrel(f, cell_at(seen, cells[u]), seen, log);
    }
    cut[u] = log.cut ? 1 : 0;
    faded[u] = log.faded ? 1 : 0;
    redo_flag[u] = log.abandoned ? 1 : 0;
    if (!log.abandoned) std::atomic_ref<int>(result[u]).store(label, std::memory_order_relaxed);
  };
  // Out of date: abandoned, or a label read from an earlier cell differs from that cell's result now.
  auto out_of_date = [&](std::size_t u) {
    return redo_flag[u] != 0 || std::any_of(reads[u].begin(), reads[u].end(), [&](const LabelRead& r) {
             const long long place = order[r.offset];
             return place >= 0 && static_cast<std::size_t>(place) < u &&
                    result[static_cast<std::size_t>(place)] != r.label;
           });
  };
  std::vector<std::size_t> redo(n);
  for (std::size_t u = 0; u < n; ++u) redo[u] = u;
  for (int pass = 0; pass < parallel_passes && !redo.empty(); ++pass) {
    const long long m = static_cast<long long>(redo.size());
    std::atomic<long long> next{0};
#pragma omp parallel if (m > 1)
    for (long long t = next.fetch_add(1, std::memory_order_relaxed); t < m;
         t = next.fetch_add(1, std::memory_order_relaxed))
      trace(redo[static_cast<std::size_t>(t)]);
    redo.clear();
    for (std::size_t u = 0; u < n; ++u)
      if (out_of_date(u)) redo.push_back(u);
  }
  for (std::size_t u = 0; u < n && !redo.empty(); ++u)
    if (out_of_date(u)) trace(u);
  for (std::size_t segment = 0, u = 0; segment < ends.size(); ++segment) {
    before(segment);
    for (; u < ends[segment]; ++u) {
      if (cut[u]) ++frame.traces_cut;
      if (faded[u]) ++frame.traces_faded;
      notices::write(noted[u]);
    }
  }
  for (std::size_t u = 0; u < n; ++u) {
    order[cells[u]] = -1;
    take(u, cells[u], result[u]);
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

std::vector<int> nucleus_owners(const std::vector<Vec3>& nuclei, const std::vector<int>& atom,
                                const std::vector<char>& own) {
  const std::size_t n = nuclei.size();
  std::vector<int> owner(n);
  for (std::size_t u = 0; u < n; ++u) owner[u] = static_cast<int>(u) + 1;
  auto same_site = [&](std::size_t u, std::size_t v) {
    const Vec3 d{nuclei[u][0] - nuclei[v][0], nuclei[u][1] - nuclei[v][1], nuclei[u][2] - nuclei[v][2]};
    return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) < atom_contrib::same_site;
  };
  auto atom_of = [&](std::size_t u) { return u < atom.size() ? atom[u] : 0; };
  auto is_own = [&](std::size_t u) { return u < own.size() && own[u] != 0; };
  for (std::size_t u = 0; u < n; ++u) {
    if (atom_of(u) < 1 || owner[u] != static_cast<int>(u) + 1) continue;
    // The images of u's atom on u's site: u is the first of them in list order.
    std::vector<std::size_t> site{u};
    for (std::size_t v = u + 1; v < n; ++v)
      if (atom_of(v) == atom_of(u) && owner[v] == static_cast<int>(v) + 1 && same_site(u, v))
        site.push_back(v);
    std::size_t holder = u;
    for (std::size_t v : site)
      if (is_own(v)) {
        holder = v;
        break;
      }
    for (std::size_t v : site) owner[v] = static_cast<int>(holder) + 1;
  }
  return owner;
}

BasinAssignment topo_gridbasin(lib::Evaluator f, BasinFrame& frame, const std::vector<Vec3>& nuclei,
                               const std::vector<int>& owner) {
  BasinAssignment out;
  const int natom = static_cast<int>(nuclei.size());
  // An entry whose nucleus another entry holds seeds nothing, grows no shell and holds no cell.
  auto holds_nucleus = [&](int n) {
    return owner.empty() || static_cast<std::size_t>(n) > owner.size() ||
           owner[static_cast<std::size_t>(n - 1)] == n;
  };
  filemodule::write_free(Stream::console, "GRIDBASIN start on grid of size " + free_int(frame.nx) + " " +
                                              free_int(frame.ny) + " " + free_int(frame.nz));
  std::fill(frame.basin_label.begin(), frame.basin_label.end(), 0);
  std::fill(frame.basin_border.begin(), frame.basin_border.end(), 0);
  std::vector<Cell> nucleus_cell(nuclei.size());
  for (int n = 1; n <= natom; ++n) {
    const Cell c = topo_getgco(frame, nuclei[static_cast<std::size_t>(n - 1)]);
    nucleus_cell[static_cast<std::size_t>(n - 1)] = c;
    if (!holds_nucleus(n)) continue;
    for (int di = -1; di <= 1; ++di)
      for (int dj = -1; dj <= 1; ++dj)
        for (int dk = -1; dk <= 1; ++dk) {
          const Cell s = shifted(c, {di, dj, dk});
          if (inside(frame, s)) label_of(frame, s) = n;
        }
  }

  filemodule::write_free(Stream::console, "GRIDBASIN Assigning volume elements to atomic basins");
  std::vector<char> active(nuclei.size(), 1);
  for (int n = 1; n <= natom; ++n)
    if (!holds_nucleus(n)) active[static_cast<std::size_t>(n - 1)] = 0;
  std::vector<char> queued(cell_count(frame), 0);
  std::vector<long long> order(cell_count(frame), -1);
  std::vector<std::size_t> todo, ends;
  for (int h = 2;; ++h) {
    if (h == 2) filemodule::write(Stream::console, " GRIDBASIN shell ");
    filemodule::write(Stream::console, fmt_i(h, 4));
    if (h == 15) filemodule::write_line(Stream::console, " ");
    filemodule::write_free(Stream::check, "GRIDBASIN shell " + free_int(h));
    // The shells of all the atoms in one sweep, atom after atom: the cells of an atom's shell in the
    // order of their first visit, a cell traced at its first visit when it has no label yet. A trace
    // always gives a label, so the cells an atom traces follow from the labels before the shell and
    // the cells of the atoms before it; what the atoms before it traced reaches its traces as
    // earlier results of the sweep.
    todo.clear();
    ends.clear();
    for (int n = 1; n <= natom; ++n) {
      if (active[static_cast<std::size_t>(n - 1)]) {
        const Cell c = nucleus_cell[static_cast<std::size_t>(n - 1)];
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
      }
      ends.push_back(todo.size());
    }
    for (std::size_t o : todo) queued[o] = 0;
    std::vector<char> gained(nuclei.size(), 0);
    trace_in_order(
        f, frame, todo, ends, order,
        [&](std::size_t segment) {
          filemodule::write_free(Stream::check, "assigning volume of atom # " + free_int(segment + 1) +
                                                    " / " + free_int(natom) + "  ord= " + free_int(h));
        },
        [&, atom = std::size_t{0}](std::size_t u, std::size_t o, int label) mutable {
          while (u >= ends[atom]) ++atom;
          frame.basin_label[o] = label;
          if (label == static_cast<int>(atom) + 1) gained[atom] = 1;
        });
    bool any_gain = false;
    for (std::size_t a = 0; a < nuclei.size(); ++a) {
      // An atom whose shell gained nothing grows no more.
      if (active[a] && !gained[a]) active[a] = 0;
      any_gain = any_gain || gained[a];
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
      if (!inside(frame, c) || !holds_nucleus(n)) continue;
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
    trace_in_order(
        f, frame, todo, {todo.size()}, order, [](std::size_t) {},
        [&](std::size_t, std::size_t o, int label) {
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
