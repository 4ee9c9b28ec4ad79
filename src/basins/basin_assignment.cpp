// The labelling of the cells of the integration grid by basin: seeds, shells, border refinement.
#include "basins/basin_assignment.hpp"

#include <algorithm>
#include <string>

#include "basins/gradient_trace.hpp"  // for tgrel
#include "lib/fortran_format.hpp"     // for fmt_i, free_int
#include "shell/filemodule.hpp"       // for the console and check lines

namespace basins {
namespace {

using filemodule::Stream;
using fortran::fmt_i;
using fortran::free_int;

int& label_of(BasinFrame& f, const Cell& c) { return f.basin_label[at(f, c)]; }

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
      auto visit = [&](const Cell& cell) {
        if (!inside(frame, cell) || label_of(frame, cell) != 0) return;
        const int label = tgrel(f, cell, frame);
        label_of(frame, cell) = label;
        if (label == n) gained = true;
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
    for (int i = 1; i <= frame.nx - 1; ++i)
      for (int j = 1; j <= frame.ny - 1; ++j)
        for (int k = 1; k <= frame.nz - 1; ++k) {
          const Cell c{i, j, k};
          const std::size_t o = at(frame, c);
          if (!reexamine[o] || !frame.basin_border[o]) continue;
          const int label = tgrel(f, c, frame);
          if (label == frame.basin_label[o]) continue;
          frame.basin_label[o] = label;
          ++changes;
          next_cycle[o] = 1;
          for (const Cell& d : face_offsets) {
            const Cell nb = shifted(c, d);
            if (inside(frame, nb)) next_cycle[at(frame, nb)] = 1;
          }
        }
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
