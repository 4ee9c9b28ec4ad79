// The van der Waals surface masks: distance measures to the atoms, the mask dialogue and engine.
#include "maps/vdw_masks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <span>
#include <string>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "atomtypes/chemtypes.hpp"      // for the species names
#include "atomtypes/element_data.hpp"   // for zatomic and the radii
#include "atomtypes/set_library.hpp"    // for set_library
#include "grids/closest_atom_grid.hpp"  // for write_grid_xp_int
#include "grids/grid_axes.hpp"          // for matricedimopt, for_each_node, PlaneProgress
#include "lib/fortran_format.hpp"       // for fmt_f
#include "maps/map_output.hpp"          // for write_map
#include "maps/plane_masks.hpp"         // for prepar_vdwr
#include "maps/shape_surfaces.hpp"      // for the hydrogen and oxygen shapes
#include "selection/bonds.hpp"          // for bonds_create, the table the shapes read
#include "shell/calcul_option.hpp"      // for the property code and class
#include "shell/dialogue.hpp"           // for askanswer_char, askanswer_real
#include "shell/errors.hpp"             // for errorw, erralloc
#include "shell/gridmodule.hpp"         // for the current grid
#include "shell/planmodule.hpp"         // for atoplan grid_axes
#include "shell/run_mode.hpp"           // for notes_stream
#include "shell/writers.hpp"            // for write_line, flush
#include "symmetry/atom_contrib.hpp"    // for the contributing atoms

namespace maps {
namespace {

using filemodule::Stream;
using lib::Vec3;

// Flushed at once, so the last line in the check stream shows the step reached if the run stops.
void trace(std::string_view line) {
  filemodule::write_line(Stream::check, line);
  filemodule::flush(Stream::check);
}

double distance(const Vec3& a, const Vec3& b) {
  const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// For a radius of 1.5 and a distance of 3.0, D gives 1.5, R, S and Z give 1.0, and N, through the
// default, gives 3.0. Z thus picks its atom by relative distance.
double measure(const SurfaceAtoms& atoms, std::size_t n, const Vec3& point, char letter) {
  const double d = distance(point, atoms.xyz[n]);
  switch (letter) {
    case 'D':
      return d - atoms.rv[n];
    case 'C':
      return d - atoms.rc[n];
    case 'S':
    case 'R':
    case 'Z':
      return d / atoms.rv[n] - 1.0;
    default:
      return d;
  }
}

// The first entry of xs reaching the minimum, and the minimum.
std::size_t first_minimum(std::span<const double> xs, double& minimum) {
  // The strict comparison gives ties to the earlier entry. An empty span returns 0 with the
  // largest double, so a caller must not index with the result unless it knows there are entries.
  minimum = std::numeric_limits<double>::max();
  std::size_t at = 0;
  for (std::size_t n = 0; n < xs.size(); ++n) {
    if (xs[n] < minimum) {
      minimum = xs[n];
      at = n;
    }
  }
  return at;
}

const std::vector<std::string> mask_codes = {"D ", "R ", "N ", "S ", "DZ", "RZ", "Z ", "SZ", "DM",
                                             "RM", "NM", "SM", "E ", "EM", "H ", "O ", "C "};

}  // namespace

// Copies the contributing atoms into parallel arrays with one shared position: position n here is
// the number n + 1 stored in the index grid, which the shapes use to look up atoms. Skipping an
// entry would break that link.
SurfaceAtoms surface_atoms() {
  const auto& list = atom_contrib::state.contrib_dens;
  const int n = std::min<int>(atom_contrib::state.ncontrib_dens, static_cast<int>(list.size()));
  const auto& species_list = atomtypemodule::state.chemicallist;
  SurfaceAtoms atoms;
  for (int k = 0; k < n; ++k) {
    const auto& entry = list[static_cast<std::size_t>(k)];
    const int nchem = entry.nchem;
    const std::string name = nchem >= 1 && nchem <= static_cast<int>(species_list.size())
                                 ? species_list[static_cast<std::size_t>(nchem - 1)].chemtype
                                 : std::string("????");
    const int z = species::zatomic(name);
    // Radii are tabulated by atomic number: a species that names no element has none.
    if (z < 0 || z > species::max_atomic_number)
      shell::errorw(0, "ERROR in mask around atoms", "chemical species " + name + " is not an element",
                    "its van der Waals and covalent radii are unknown");
    atoms.xyz.push_back(entry.xyz);
    atoms.Z.push_back(z);
    atoms.rv.push_back(species::vdw_radius(z));
    atoms.rc.push_back(species::covalent_radius(z));
  }
  return atoms;
}

// Allocates the row that S needs on each call; the grid loop calls the other overload with a row
// per thread instead.
void dist_vdwr(const SurfaceAtoms& atoms, const Vec3& point, char letter, double& X, int& Z, int& index) {
  std::vector<double> work(letter == 'S' ? atoms.xyz.size() : 0);
  dist_vdwr(atoms, point, letter, X, Z, index, work);
}

void dist_vdwr(const SurfaceAtoms& atoms, const Vec3& point, char letter, double& X, int& Z, int& index,
               std::span<double> work) {
  const std::size_t n = atoms.xyz.size();
  // Without atoms the distance is the largest double and both numbers are 0, which later steps
  // take as no atom: the shapes look for atomic numbers 1 and 8.
  if (n == 0) {
    X = std::numeric_limits<double>::max();
    Z = 0;
    index = 0;
    return;
  }
  if (letter != 'S') {
    X = std::numeric_limits<double>::max();
    std::size_t at = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const double x = measure(atoms, k, point, letter);
      if (x < X) {
        X = x;
        at = k;
      }
    }
    index = static_cast<int>(at) + 1;
    Z = atoms.Z[at];
    if (letter == 'Z') X = Z;
    return;
  }
  // The caller's row must hold at least n values; its contents are overwritten.
  const std::span<double> xs = work.first(n);
  for (std::size_t k = 0; k < n; ++k) xs[k] = measure(atoms, k, point, letter);
  const std::size_t at = first_minimum(xs, X);
  index = static_cast<int>(at) + 1;
  Z = atoms.Z[at];
  // A node near where two or three spheres meet is pulled inwards: a smooth surface.
  xs[at] = 10.0;
  double m2 = 0.0;
  const std::size_t second = first_minimum(xs, m2);
  // The correction fades to 0 as the gap reaches 0.3, so the surface has no step there. With X =
  // 0.20 and m2 = m3 = 0.30, X becomes 0.20 - 0.04 = 0.16, then 0.16 - 0.0256 = 0.134, since the
  // second gap is taken from the lowered X.
  if (m2 - X < 0.3) {
    X -= (m2 - X - 0.3) * (m2 - X - 0.3);
    xs[second] = 10.0;
    double m3 = 0.0;
    first_minimum(xs, m3);
    if (m3 - X < 0.3) X -= (m3 - X - 0.3) * (m3 - X - 0.3);
  }
  // Turns the relative distance back into a length, on the scale of D, using the closest atom's
  // radius.
  X *= atoms.rv[at];
}

namespace {

int max_threads() {
#ifdef _OPENMP
  return omp_get_max_threads();
#else
  return 1;
#endif
}

int thread_number() {
#ifdef _OPENMP
  return omp_get_thread_num();
#else
  return 0;
#endif
}

// What a grid of the mask type holds when it is neither a distance to a surface nor a 0/1 shell,
// for the titles of its files (empty: the grid is one of those two).
std::string grid_content(const std::string& code, bool mask_mode) {
  // The order of the tests decides: Z with a blank is ZATO whatever the cut-offs, whereas DZ or DM
  // are named just for cut-offs 0 0 and otherwise return empty.
  if (code[0] == 'E') return "ENVE";
  if (code == "H " || code == "O ") return code.substr(0, 1) + "SHA";
  if (code == "Z " || (!mask_mode && code[1] == 'Z')) return "ZATO";
  if (!mask_mode && code[1] == 'M') return "ZSHA";
  return {};
}

}  // namespace

// w receives the one-based number of the last hydrogen within 1 of the node, or 0; it must have
// room for every grid node.
void dist_vdwr_hydrogen(const SurfaceAtoms& atoms, std::span<int> w) {
  std::fill(w.begin(), w.end(), 0);
  grids::for_each_node(
      [&](std::size_t node, const Vec3& P) {
        for (std::size_t n = 0; n < atoms.xyz.size(); ++n)
          if (atoms.Z[n] == 1 && distance(P, atoms.xyz[n]) <= 1.0) w[node] = static_cast<int>(n) + 1;
      },
      false);
}

// Asks for the mask code and cut-offs, fills the distance, atomic number and atom index at each
// node, then turns them into a shell, an atomic number map or a shape. Values are kept with
// reversed sign until the last loop, which negates the whole grid, so a new branch must follow
// that convention or return early as E does.
void charj2_vdwr() {
  auto& gm = gridmodule::state;
  auto& opt = calcul_option::state;
  const std::size_t nodes = gm.GRIDVALUE.size();
  std::vector<int> zgrid, index, labels;
  try {
    zgrid.assign(nodes, 0);
    index.assign(nodes, 0);
    labels.assign(nodes, 0);
  } catch (const std::bad_alloc&) {
    shell::erralloc("IGRID", "charj2_vdwr");
  }
  std::fill(gm.GRIDVALUE.begin(), gm.GRIDVALUE.end(), 0.0);
  trace("start charj2_vdwr");
  double x0 = 0, y0 = 0;
  grids::matricedimopt(x0, y0);

  const Stream menu = filemodule::notes_stream();
  auto line = [menu](std::string_view text) { filemodule::write_line(menu, text); };
  line("Do you want to compute a mask using: ");
  line("X=D : Distance to van der Waals surface ");
  line("X=R : Distance to van der Waals surface / vdW_Radius");
  line("X=N : Distance to atom Nuclei ");
  line("X=C : Distance to atoms Covalent_radius surface");
  std::string code(2, ' ');
  shell::askanswer_char(code, "D", 1, " Your choice [D] R N ? ", "  Operation : ", 2, &mask_codes);
  const std::string label = code == "C "   ? "covalent radius     "
                            : code == "N " ? "around atom nuclei  "
                                           : "van der Waals       ";
  line("To define a 0/1 Mask of chosen width  around the  surface [" + label + "]");
  line("enter 2 numbers  ");
  line("example: 0. 1.  corresponds to volume outside  of molecule surface, with  0 < X < 1 ");
  line("");
  line(" 1. 2.  corresponds to volume outside of molecule 1<X<2");
  line("-2. 0.  corresponds to the molecule interior     -2<X<0");
  line("");
  line("exception :");
  line(" 0  0 answer:  the X value is stored in the grid ");
  std::array<double, 2> cut{};
  const std::array<double, 2> preset{0.0, 1.0};
  shell::askanswer_real(cut, "(2F10.4)", preset, " R1  R2  [ 0.  1.  ]     : ", " R1  R2  =  ");
  filemodule::write_line(Stream::report, "cut-offs around surface:" + fortran::fmt_f(cut[0], 9, 2) +
                                             fortran::fmt_f(cut[1], 9, 2));
  // The cut-offs may come in either order. The answer 0 0 keeps the distances, and so does a pair
  // as small as 0 0.03, whose sum of squares is 0.0009; the preset 0 1 gives 1 and makes a shell.
  const double lo = std::min(cut[0], cut[1]), hi = std::max(cut[0], cut[1]);
  const bool mask_mode = lo * lo + hi * hi > 0.001;
  filemodule::write_line(Stream::console, "mask type: " + code);
  opt.mask_shape = grid_content(code, mask_mode);

  // Returns before the final negation, so surf_molenv must leave the grid with its final signs.
  if (code[0] == 'E') {
    surf_molenv(labels);
    return;
  }
  // H and O are analytic shapes that read no atoms, so the element check is not run for them.
  const SurfaceAtoms atoms = code == "H " || code == "O " ? SurfaceAtoms{} : surface_atoms();
  if (code != "H " && code != "O ") {
    const auto& a = atoplan::state.grid_axes;
    const char letter = code[0];
    // One work row per thread, made here: nothing is allocated inside the parallel loop.
    std::vector<std::vector<double>> work;
    try {
      work.assign(static_cast<std::size_t>(max_threads()), std::vector<double>(atoms.xyz.size()));
    } catch (const std::bad_alloc&) {
      shell::erralloc("XS", "charj2_vdwr");
    }
    // Every plane in one parallel loop over the rows i of the planes, each plane's progress line
    // written as soon as the plane and those before it are done.
    grids::PlaneProgress progress(gm.nz, gm.nx);
#pragma omp parallel for collapse(2) schedule(dynamic)
    // Each pass of the inner loops writes its own nodes of the three grids, and scratch values go
    // to the thread's own work row, so no locking is needed. Rows of a plane may finish in any
    // order, which is why progress counts nx parts per plane.
    for (int k = 1; k <= gm.nz; ++k) {
      for (int i = 1; i <= gm.nx; ++i) {
        const double z = gm.grid_lim[2][0] + (k - 1) * gm.grid_step[2];
        const double x = x0 + (i - 1) * gm.grid_step[0];
        for (int j = 1; j <= gm.ny; ++j) {
          const double y = y0 + (j - 1) * gm.grid_step[1];
          const Vec3 P{a[0][0] * x + a[0][1] * y + a[0][2] * z, a[1][0] * x + a[1][1] * y + a[1][2] * z,
                       a[2][0] * x + a[2][1] * y + a[2][2] * z};
          const std::size_t node =
              static_cast<std::size_t>(i - 1) +
              static_cast<std::size_t>(gm.nx) * ((j - 1) + static_cast<std::size_t>(gm.ny) * (k - 1));
          double X = 0.0;
          dist_vdwr(atoms, P, letter, X, zgrid[node], index[node],
                    work[static_cast<std::size_t>(thread_number())]);
          gm.GRIDVALUE[node] = X;
        }
        progress.part_done(k);
      }
    }
    progress.finish();
  }
  if (mask_mode) {
    opt.property_code = "M   ";
    // Both limits are included. The -1 becomes +1 in the final negation.
    for (double& v : gm.GRIDVALUE) v = lo <= v && v <= hi ? -1.0 : 0.0;
  }
  const char second = code[1];
  if (second == 'Z' || second == 'M') {
    // The distance gives way to the atomic number: an oxygen node in the shell holds -1 x 8 = -8
    // and is written as 8, one outside as 0. Without a shell each node gets minus its atomic
    // number.
    for (std::size_t n = 0; n < nodes; ++n)
      gm.GRIDVALUE[n] = mask_mode ? gm.GRIDVALUE[n] * zgrid[n] : -static_cast<double>(zgrid[n]);
    grids::write_grid_xp_int(gm.nx, gm.ny, gm.nz, zgrid);
  }
  if (second == 'M') {
    // The bond table and the scale must be set before the two shapes read them. surf_empty comes
    // last because it reshapes the negatives they leave: with factor 1 a carbon node at -6 becomes
    // -6 x (1 - 18) = 102 and is written as -102.
    selection::bonds_create();
    std::array<double, 1> factor{};
    const std::array<double, 1> preset_factor{1.0};
    shell::askanswer_real(factor, "(F10.4)", preset_factor, "scale factor ? [1.0] :", " Your choice: ");
    magnat_module::state.p[0] = factor[0];
    surf_flat_h(zgrid, index);
    surf_flat_o(zgrid, index);
    surf_empty(gm.nx, gm.ny, gm.nz, gm.GRIDVALUE);
  } else if (code == "Z ") {
    // Overwrites any shell made above, so the cut-offs have no effect on the values of this code.
    for (std::size_t n = 0; n < nodes; ++n) gm.GRIDVALUE[n] = -static_cast<double>(zgrid[n]);
  } else if (code == "H ") {
    surf_custom_h();
  } else if (code == "O ") {
    surf_custom_o();
  }
  // 0 - v: nodes outside a mask stay +0 rather than -0 in the written files.
  for (double& v : gm.GRIDVALUE) v = 0.0 - v;
  filemodule::write_line(Stream::check, " end charj2_vdwr ");
  filemodule::write_line(Stream::console, "end of mask creation");
  filemodule::flush(Stream::check);
}

// The order matters: prepar_vdwr sets up the grid and the contributing atoms that charj2_vdwr
// reads, and the extremes are taken after the final negation, before write_map. mask_shape is
// cleared first and set again once the code and cut-offs are known.
void pro_vdw_surf() {
  auto& opt = calcul_option::state;
  opt.property_code = "W   ";
  opt.mask_shape.clear();
  opt.calc_class = "M";
  species::set_library();
  prepar_vdwr();
  charj2_vdwr();
  record_mask_extremes();
  write_map(OutputVariant::mask);
}

}  // namespace maps
