// The molecular envelope: -1.5 inside the molecule (grooves too narrow for the probes included),
// +1.5 in open space, 1.5 - distance to open space in the boundary layer.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "grids/grid_axes.hpp"     // for matricedimopt
#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f
#include "maps/vdw_masks.hpp"      // for surf_molenv, surface_atoms, the generator state
#include "shell/gridmodule.hpp"    // for the current grid
#include "shell/writers.hpp"       // for console, write_line, flush

namespace maps {
namespace {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

using filemodule::console;
// Flushing after every line keeps the trace complete up to the last step reached, even if the run
// stops inside a long loop.
void trace(std::string_view line) {
  filemodule::write_line(Stream::check, line);
  filemodule::flush(Stream::check);
}

// Displacement in whole grid steps; d2 is its squared length in steps, kept as an integer so that
// comparisons are exact.
struct Offset {
  int dx, dy, dz, d2;
};

// Offsets of the sphere of n steps (in the plane when nz = 1), by increasing squared length.
std::vector<Offset> sphere_offsets(int n, bool plane) {
  std::vector<Offset> offsets;
  const int nzr = plane ? 0 : n;
  for (int dx = -n; dx <= n; ++dx)
    for (int dy = -n; dy <= n; ++dy)
      for (int dz = -nzr; dz <= nzr; ++dz) {
        const int d2 = dx * dx + dy * dy + dz * dz;
        if (d2 <= n * n) offsets.push_back({dx, dy, dz, d2});
      }
  // The neighbour search in surf_molenv relies on this order: the first free node it meets is then
  // the nearest one. The node itself (d2 = 0) comes first.
  std::stable_sort(offsets.begin(), offsets.end(),
                   [](const Offset& a, const Offset& b) { return a.d2 < b.d2; });
  return offsets;
}

}  // namespace

// Each length is derived from the previous one held in envelope_state, so the order and number of
// calls fix the sequence. For a positive product frexp gives m in [0.5, 1), hence a length from
// 1.9 up to 3.4. From s = 3.0: 6.57 * 9.27 = 60.90 = 0.9516 * 64, giving 3.25.
double next_probe_length() {
  double& s = envelope_state.s;
  int exponent = 0;
  const double m = std::frexp((s + 3.57) * (s + 6.27), &exponent);
  s = 3.0 * m + 0.4;
  return s;
}

// Works in three steps: atom spheres label the nodes in w, probe boxes relabel enclosed nodes as
// 8, and the distance to the nearest node still labelled 0 becomes the grid value. w needs at
// least nx * ny * nz elements; its old contents are discarded.
void surf_molenv(std::span<int> w) {
  auto& gm = gridmodule::state;
  auto& value = gm.GRIDVALUE;
  const int nx = gm.nx, ny = gm.ny, nz = gm.nz;
  trace("start SURF_MOLENV");
  std::fill(w.begin(), w.end(), 0);
  double x0 = 0, y0 = 0;
  grids::matricedimopt(x0, y0);
  const double z0 = gm.grid_lim[2][0];
  const double hx = gm.grid_step[0], hy = gm.grid_step[1], hz = gm.grid_step[2];
  // Indices are 1-based with i running fastest; there is no range check, so callers test inside()
  // or limit their loops first.
  auto node = [&](int i, int j, int k) {
    return static_cast<std::size_t>(i - 1) +
           static_cast<std::size_t>(nx) * ((j - 1) + static_cast<std::size_t>(ny) * (k - 1));
  };
  auto inside = [&](int i, int j, int k) {
    return i >= 1 && i <= nx && j >= 1 && j <= ny && k >= 1 && k <= nz;
  };

  // Atom spheres: core (20), van der Waals (7), border layer of 1.5 A (2).
  const SurfaceAtoms atoms = surface_atoms();
  long long n20 = 0, n7 = 0, n2 = 0;
  for (std::size_t a = 0; a < atoms.xyz.size(); ++a) {
    const auto& p = atoms.xyz[a];
    const double rv = atoms.rv[a];
    const int ic = static_cast<int>((p[0] - x0) / hx + 1), jc = static_cast<int>((p[1] - y0) / hy + 1),
              kc = static_cast<int>((p[2] - z0) / hz + 1);
    // Radii in steps of hx, applied along all three axes, so round spheres presuppose equal steps.
    // With rv = 1.7 and hx = 0.25: nr = 6, nin = 3, nout = 12.
    const int nr = static_cast<int>(rv / hx), nin = static_cast<int>((rv - 0.9) / hx),
              nout = static_cast<int>((rv + 1.5) / hx);
    for (int di = -nout; di <= nout; ++di)
      for (int dj = -nout; dj <= nout; ++dj)
        for (int dk = -nout; dk <= nout; ++dk) {
          const int i = ic + di, j = jc + dj, k = kc + dk;
          if (!inside(i, j, k)) continue;
          const int r2 = di * di + dj * dj + dk * dk;
          int& label = w[node(i, j, k)];
          // The stronger label wins whatever the atom order: 20 is final, 7 replaces 2, and 2
          // never replaces 7. n20 counts a node once, whereas n7 and n2 count it again for each
          // overlapping atom.
          if (r2 > nout * nout || label == 20) continue;
          if (r2 <= nin * nin) {
            label = 20;
            ++n20;
          } else if (r2 <= nr * nr) {
            label = 7;
            ++n7;
          } else if (label < 4) {
            label = 2;
            ++n2;
          }
        }
  }
  const long long total = static_cast<long long>(nx) * ny * nz;
  console("Nnuc Ninner Nborder_ext  Notot" + fmt_i(n20, 10) + fmt_i(n7, 10) + fmt_i(n2, 10) +
          fmt_i(total, 12));

  // Probe boxes: a free or border node walled in at every probe point counts as inside (8).
  const bool plane = nz == 1;
  for (int pass = 1; pass <= 15; ++pass) {
    // All three lengths are drawn even for a plane, which keeps the generator's sequence
    // independent of nz.
    const double l1 = next_probe_length(), l2 = next_probe_length(), l3 = next_probe_length();
    const int px = static_cast<int>(l1 / hx), py = static_cast<int>(l2 / hy),
              pz = plane ? 0 : static_cast<int>(l3 / hz);
    // Passes cycle through the box's 6 face centres, 12 edge midpoints and 8 corners. A plane has
    // 4, 4 and no points, and an empty set removes nothing.
    const int nonzero = pass % 3 == 1 ? 1 : pass % 3 == 2 ? 2 : 3;
    std::vector<std::array<int, 3>> probes;
    for (int a = -1; a <= 1; ++a)
      for (int b = -1; b <= 1; ++b)
        for (int c = -1; c <= 1; ++c) {
          if (plane && c != 0) continue;
          if ((a != 0) + (b != 0) + (c != 0) != nonzero) continue;
          probes.push_back({a * px, b * py, c * pz});
        }
    long long removed = 0;
    const int klo = plane ? 1 : pz + 1, khi = plane ? 1 : nz - pz;
    // The margins keep every probe point on the grid, so no inside() test is needed; nodes nearer
    // the edge keep their label.
    for (int i = px + 1; i <= nx - px; ++i)
      for (int j = py + 1; j <= ny - py; ++j)
        for (int k = klo; k <= khi; ++k) {
          int& label = w[node(i, j, k)];
          if (label != 0 && label != 2) continue;
          bool walled = !probes.empty();
          for (const auto& o : probes) {
            // Labels 0 and 2 count as open. An 8 set earlier in the same pass already acts as a
            // wall, so the result depends on the node order and this loop must stay serial.
            if (w[node(i + o[0], j + o[1], k + o[2])] < 3) {
              walled = false;
              break;
            }
          }
          if (walled) {
            label = 8;
            ++removed;
          }
        }
    console(fmt_i(pass % 5 + 1, 3) + fmt_f(l3, 7, 2) +
            "  number of inner points removed:" + fmt_i(removed, 5));
  }

  // 5.0 marks a node as undecided; no final value can equal it, and stage 2 handles only nodes
  // still holding it.
  std::fill(value.begin(), value.end(), 5.0);
  // Two stages of growing probe spheres; the neighbourhood is walked directly, so any grid step
  // works (no fixed-size buffer bounds the radius).
  for (int stage = 1; stage <= 2; ++stage) {
    const double radius = stage == 1 ? 1.5 : 3.0;
    const int n = static_cast<int>(radius / hx);
    console("NNP DIS" + fmt_i(n, 6) + fmt_f(radius, 8, 2));
    const std::vector<Offset> offsets = sphere_offsets(n, plane);
    // In the parallel loop w is only read and each iteration writes its own node's value; the
    // counters are combined by the reduction.
    long long interior = 0, exterior = 0, boundary = 0;
#pragma omp parallel for collapse(2) schedule(dynamic, 4) reduction(+ : interior, exterior, boundary)
    for (int i = 1; i <= nx; ++i) {
      for (int j = 1; j <= ny; ++j) {
        for (int k = 1; k <= nz; ++k) {
          double& v = value[node(i, j, k)];
          if (v != 5.0) continue;
          const int label = w[node(i, j, k)];
          if (label == 8 || label == 20) {
            v = -1.5;
            ++interior;
            continue;
          }
          int first_free = -1;
          bool some_taken = false;
          for (const auto& o : offsets) {
            const int ii = i + o.dx, jj = j + o.dy, kk = k + o.dz;
            if (!inside(ii, jj, kk)) continue;
            if (w[node(ii, jj, kk)] == 0) {
              if (first_free < 0) first_free = o.d2;
            } else {
              some_taken = true;
            }
            // Once a free node is known, only the presence of a taken one still matters, and the
            // reverse; neighbours off the grid count as neither.
            if (first_free >= 0 && some_taken) break;
          }
          if (!some_taken) {
            v = 1.5;
            ++exterior;
          } else if (first_free >= 0) {
            // With hx = 0.5 and first_free = 9 the distance is 1.5 and the value 0; a free node
            // beside a taken one has distance 0 and gets 1.5.
            v = 1.5 - hx * std::sqrt(static_cast<double>(first_free));
            ++boundary;
          } else if (stage == 2) {
            v = -1.5;
            ++interior;
          }
        }
      }
    }
    // The last probe radius is where the next envelope's generator starts.
    if (stage == 2) envelope_state.s = radius;
    console("number of interior/exterior points:" + fmt_i(interior, 10) + fmt_i(exterior, 10) + " /" +
            fmt_i(total, 12));
    console("number of 2nd interior points:  " + fmt_i(boundary, 10));
  }
  // The guard is needed because max_element returns the end iterator for an empty range, which
  // must not be dereferenced.
  const int max_label = w.empty() ? 0 : *std::max_element(w.begin(), w.end());
  console("max value molenv " + fmt_i(max_label, 6));
  trace("done SURF_MOLENV");
}

}  // namespace maps
