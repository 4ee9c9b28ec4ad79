// The charge fit to a potential grid: shell points, normal equations, equal-charge constraints.
#include "electrostatics/charge_fit.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "atomtypes/element_data.hpp"  // for zatomic, vdw_radius
#include "grids/map3d.hpp"             // for the potential grid record and its reader
#include "lib/fortran_format.hpp"      // for fmt_f, fmt_e, fmt_i, read_ints, read_words
#include "lib/text_routines.hpp"       // for trim_right, lc2uc
#include "model/params.hpp"            // for the molecule
#include "selection/file_echo.hpp"     // for echo_file_name
#include "shell/askopenfile.hpp"       // for askopenfile, left_file_question
#include "shell/dialogue.hpp"          // for askanswer_char, askanswer_real, answer_read_past
#include "shell/errors.hpp"            // for errorw
#include "shell/filemodule.hpp"        // for close_unit
#include "shell/writers.hpp"           // for write_line, write_free, flush
#include "symmetry/kept_symmetry.hpp"  // for equiv_codes
#include "symmetry/ortep_codes.hpp"    // for sym_xyz, image_code_fault

namespace electrostatics {
namespace {

using filemodule::Stream;

// Fits one point charge per selected atom to a potential grid by linear least squares and prints
// the charges. fit_charge drives the work: it reads the grid and the shell limits, lets
// shell_system flag the nodes and sum the normal equations, may swap in the fit with symmetry
// images, merges the charges the user ties together, and hands the reduced system to
// solve_normal_equations. A charge is known by its position in the list of selected atoms, and
// that position indexes places, radii, the rows of m and u, and the constraint pairs alike. A
// ShellSystem belongs to the places it was built from, so the two must be replaced together.
void both(std::string_view line) {
  filemodule::write_line(Stream::console, line);
  filemodule::write_line(Stream::report, line);
}

// Joins the values in fixed-width fields with no separator, so the caller's width has to leave
// room for a gap between numbers.
std::string row_text(const std::vector<double>& values, int width, int decimals) {
  std::string line;
  for (double v : values) line += fortran::fmt_f(v, width, decimals);
  return line;
}

// The limit is also spelled out as 99 in the two messages of the pair dialogue, which must change
// along with it.
constexpr int max_pairs = 99;

// Images of an atom closer than this share one place (an atom on a special position).
constexpr double same_place = 0.01;

// The flag of node (i, j, k), 1-based, first index fastest.
std::size_t node_of(const std::array<int, 3>& nbox, int i, int j, int k) {
  // With nbox 4, 3, 2 the node (2, 3, 1) gives 1 + 4 * (2 + 3 * 0) = 9. The cast makes the
  // products long long, so a large grid does not overflow int.
  return static_cast<std::size_t>((i - 1) + nbox[0] * ((j - 1) + static_cast<long long>(nbox[1]) * (k - 1)));
}

double distance(const lib::Vec3& p, const lib::Vec3& r) {
  return std::sqrt((p[0] - r[0]) * (p[0] - r[0]) + (p[1] - r[1]) * (p[1] - r[1]) +
                   (p[2] - r[2]) * (p[2] - r[2]));
}

}  // namespace

// Works in two passes over the grid: the first flags the shell nodes and gathers their count and
// potential range, the second adds each flagged node to m and u. With no node in the shell, count,
// sum, vmin, vmax, m and u all stay zero, so callers test count before they solve or average.
ShellSystem shell_system(const map_::map& grid, const GridPoint& point, const std::vector<AtomPlaces>& places,
                         const std::vector<double>& radius, double dmin, double dmax) {
  const auto nbox = grid.nbox;
  const int n = static_cast<int>(places.size());
  const long long total = static_cast<long long>(nbox[0]) * nbox[1] * nbox[2];
  ShellSystem system;
  system.in_shell.assign(static_cast<std::size_t>(total), 0);
  for (int k = 1; k <= nbox[2]; ++k)
    for (int j = 1; j <= nbox[1]; ++j)
      for (int i = 1; i <= nbox[0]; ++i) {
        const lib::Vec3 p = point(i, j, k);
        // The start value caps the distance: a node 14 Angstrom from every surface counts as 10,
        // which a dmax of 2 still rejects.
        double d = 10.0;
        // The smallest distance over all places decides, so a node inside one atom is out even if
        // it lies well outside another. With a radius of 1.7, a node 3.0 from the centre gives 1.3
        // and passes limits of 0 and 2; one at 1.0 gives -0.7 and fails a dmin of 0.
        for (int s = 0; s < n; ++s)
          for (const lib::Vec3& x : places[static_cast<std::size_t>(s)])
            d = std::min(d, distance(p, x) - radius[static_cast<std::size_t>(s)]);
        if (d < dmin || d > dmax) continue;
        const double v = map_::value(grid, i, j, k);
        system.in_shell[node_of(nbox, i, j, k)] = 1;
        // The first accepted node sets both limits; starting from the zeros of the struct would
        // give a wrong minimum for a shell whose potentials are all positive.
        system.vmin = system.count == 0 ? v : std::min(system.vmin, v);
        system.vmax = system.count == 0 ? v : std::max(system.vmax, v);
        system.sum += v;
        ++system.count;
      }
  system.m.assign(static_cast<std::size_t>(n) * n, 0.0);
  system.u.assign(static_cast<std::size_t>(n), 0.0);
  std::vector<double> w(static_cast<std::size_t>(n));
  for (int i = 1; i <= nbox[0]; ++i)
    for (int j = 1; j <= nbox[1]; ++j)
      for (int k = 1; k <= nbox[2]; ++k) {
        if (!system.in_shell[node_of(nbox, i, j, k)]) continue;
        const lib::Vec3 p = point(i, j, k);
        // The basis of an atom: the potential of a unit charge at each of its places.
        for (int s = 0; s < n; ++s) {
          double sum = 0.0;
          // With dmin at zero or above and positive radii, no shell node can coincide with a
          // place, so the division is by at least the radius. A negative dmin lets nodes inside
          // the atoms through.
          for (const lib::Vec3& x : places[static_cast<std::size_t>(s)]) sum += 1.0 / distance(p, x);
          w[static_cast<std::size_t>(s)] = sum;
        }
        const double v = map_::value(grid, i, j, k);
        // Each node adds w[a] * v to u and w[a] * w[b] to m, which are the sums that setting the
        // derivatives of the squared misfit to zero asks for. Both halves of the symmetric matrix
        // are filled, since the printout and the merging of groups read whole rows.
        for (int a = 0; a < n; ++a) {
          system.u[static_cast<std::size_t>(a)] += w[static_cast<std::size_t>(a)] * v;
          for (int b = 0; b < n; ++b)
            system.m[static_cast<std::size_t>(a * n + b)] +=
                w[static_cast<std::size_t>(a)] * w[static_cast<std::size_t>(b)];
        }
      }
  return system;
}

// Walks the nodes flagged in system and compares the map there with the sum of charge / distance
// over all places. The grid and places must be those system was built with, and charges needs one
// entry per entry of places. An empty shell gives 0.
double rms_misfit(const map_::map& grid, const GridPoint& point, const ShellSystem& system,
                  const std::vector<AtomPlaces>& places, const std::vector<double>& charges) {
  const auto nbox = grid.nbox;
  double squares = 0.0;
  long long count = 0;
  for (int k = 1; k <= nbox[2]; ++k)
    for (int j = 1; j <= nbox[1]; ++j)
      for (int i = 1; i <= nbox[0]; ++i) {
        if (!system.in_shell[node_of(nbox, i, j, k)]) continue;
        const lib::Vec3 p = point(i, j, k);
        double model = 0.0;
        // All places of one entry carry the same full charge; it is not divided among them.
        for (std::size_t s = 0; s < places.size(); ++s)
          for (const lib::Vec3& x : places[s]) model += charges[s] / distance(p, x);
        const double r = map_::value(grid, i, j, k) - model;
        squares += r * r;
        ++count;
      }
  return count > 0 ? std::sqrt(squares / static_cast<double>(count)) : 0.0;
}

// Starts from a copy of the atoms' own places, so the atom stays first in its list and an entry
// that gains no image compares equal to the original. images must have an entry, possibly empty,
// for each atom.
std::vector<AtomPlaces> tied_places(const std::vector<AtomPlaces>& atoms,
                                    const std::vector<AtomPlaces>& images) {
  std::vector<AtomPlaces> tied = atoms;
  for (std::size_t s = 0; s < tied.size(); ++s)
    for (const lib::Vec3& x : images[s]) {
      bool seen = false;
      // The comparison runs over the growing list, so two images that fall on each other are also
      // kept once, not only an image that falls on the atom.
      for (const lib::Vec3& y : tied[s]) seen = seen || distance(x, y) < same_place;
      if (!seen) tied[s].push_back(x);
    }
  return tied;
}

int find_atom(std::string_view name, int residue) {
  // Both names are cut to five characters before the blanks are trimmed, so a longer name typed by
  // the user still matches on its first five. Case and leading blanks count.
  const std::string wanted(lib::trim_right(name.substr(0, std::min<std::size_t>(5, name.size()))));
  const auto& mol = params::mol;
  // The loop is bounded by the atom count and by the size of the array, so a count larger than the
  // array cannot read past its end.
  for (int i = 0; i < mol.natom && i < static_cast<int>(mol.atom.size()); ++i) {
    const auto& a = mol.atom[static_cast<std::size_t>(i)];
    if (std::string(lib::trim_right(a.name.substr(0, std::min<std::size_t>(5, a.name.size())))) == wanted &&
        a.nres == residue)
      return i + 1;
  }
  return 0;
}

// A union-find over positions, so pairs chain: ties 3-1 and 3-4 among five atoms put 1, 3 and 4
// together and return 0, 1, 2, 1, 1. A repeated pair, or an atom paired with itself, changes
// nothing.
std::vector<int> charge_groups(int n, const std::vector<std::pair<int, int>>& pairs) {
  std::vector<int> parent(static_cast<std::size_t>(n));
  std::iota(parent.begin(), parent.end(), 0);
  auto root = [&](int a) {
    while (parent[static_cast<std::size_t>(a)] != a) a = parent[static_cast<std::size_t>(a)];
    return a;
  };
  for (const auto& [a, b] : pairs) {
    const int ra = root(a), rb = root(b);
    // The larger root is hung below the smaller, so the root of a group is its lowest position and
    // the parent links cannot form a loop.
    if (ra != rb) parent[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
  }
  // Groups numbered in the order of their first atom.
  std::vector<int> group(static_cast<std::size_t>(n), -1), number_of_root(static_cast<std::size_t>(n), -1);
  int next = 0;
  for (int i = 0; i < n; ++i) {
    const int r = root(i);
    // A number is handed out when a root is first met, so the numbers run from 0 without gaps; the
    // caller takes the highest plus one as the number of groups.
    if (number_of_root[static_cast<std::size_t>(r)] < 0) number_of_root[static_cast<std::size_t>(r)] = next++;
    group[static_cast<std::size_t>(i)] = number_of_root[static_cast<std::size_t>(r)];
  }
  return group;
}

// Factors m into L times its transpose, then solves forwards and backwards. For m = 4, 2, 2, 3 and
// u = 8, 8 the factor is 2, 1, 1.414; the forward pass gives 4, 2.828 and the backward pass x = 1,
// 2. m is taken by value because the factor overwrites its lower triangle; the upper one is not
// read. If factoring fails, x is left as it was.
bool solve_normal_equations(std::vector<double> m, std::vector<double>& x, const std::vector<double>& u,
                            int n) {
  const auto at = [&](int i, int j) -> double& { return m[static_cast<std::size_t>(i * n + j)]; };
  double largest = 0.0;
  // The largest diagonal element sets the scale for the pivot test, so the test does not depend on
  // how many nodes were summed.
  for (int i = 0; i < n; ++i) largest = std::max(largest, std::abs(at(i, i)));
  if (n == 0 || largest == 0.0 || !std::isfinite(largest)) return false;
  for (int j = 0; j < n; ++j) {
    double d = at(j, j);
    for (int k = 0; k < j; ++k) d -= at(j, k) * at(j, k);
    // Two charges with the same basis, as in m = 5, 5, 5, 5, leave a second pivot of about 5 - 5 =
    // 0 and are refused here. The test is written as a negation so that a NaN pivot fails it too.
    if (!(d > 1.0e-12 * largest)) return false;
    at(j, j) = std::sqrt(d);
    for (int i = j + 1; i < n; ++i) {
      double s = at(i, j);
      for (int k = 0; k < j; ++k) s -= at(i, k) * at(j, k);
      at(i, j) = s / at(j, j);
    }
  }
  x = u;
  for (int i = 0; i < n; ++i) {
    // Ascending order is needed: row i uses the entries of x before it, which must already be
    // solved.
    for (int k = 0; k < i; ++k) x[static_cast<std::size_t>(i)] -= at(i, k) * x[static_cast<std::size_t>(k)];
    x[static_cast<std::size_t>(i)] /= at(i, i);
  }
  // The backward pass uses the transpose of L, hence at(k, i) in place of at(i, k), and runs from
  // the last row because each row needs the entries after it.
  for (int i = n - 1; i >= 0; --i) {
    for (int k = i + 1; k < n; ++k)
      x[static_cast<std::size_t>(i)] -= at(k, i) * x[static_cast<std::size_t>(k)];
    x[static_cast<std::size_t>(i)] /= at(i, i);
  }
  // The divisions can still overflow with a tiny pivot or huge u, so a result that is not finite
  // counts as no solution.
  return std::all_of(x.begin(), x.end(), [](double v) { return std::isfinite(v); });
}

namespace {

std::string rms_words(double misfit, long long points) {
  return std::string(lib::trim(fortran::fmt_f(misfit, 14, 6))) + " e/A rms over " +
         fortran::free_int(static_cast<long long>(points)) + " points";
}

// Of the two fits of a model that declares EQUIV, the one whose charges (unconstrained) reproduce the
// map the better on its own shell points is the system to solve (the tied one replaces the atoms'
// own); one line says which it is and how well each does. Returns the places of the fit kept.
std::vector<AtomPlaces> choose_images(const map_::map& grid, const GridPoint& point,
                                      const std::vector<double>& radius, double dmin, double dmax,
                                      const std::string& equiv, const std::vector<AtomPlaces>& alone,
                                      const std::vector<AtomPlaces>& tied, ShellSystem& system) {
  const int n = static_cast<int>(alone.size());
  // The tied atoms get a shell of their own, since the images add surface: nodes close to an image
  // drop out and nodes around it come in. The two misfits are therefore taken over different sets
  // of nodes.
  ShellSystem tied_system = shell_system(grid, point, tied, radius, dmin, dmax);
  std::vector<double> q_alone, q_tied;
  // The trial solutions ignore the equal-charge pairs, which the user is asked for only later. A
  // system that fails here may still be solved once groups are merged, so failure is not an error
  // at this point.
  const bool alone_solved = system.count > 0 && solve_normal_equations(system.m, q_alone, system.u, n);
  const bool tied_solved =
      tied_system.count > 0 && solve_normal_equations(tied_system.m, q_tied, tied_system.u, n);
  if (!tied_solved) return alone;  // nothing to weigh: the atoms alone, as for a model without EQUIV
  const double misfit_tied = rms_misfit(grid, point, tied_system, tied, q_tied);
  // The 0 stands in when the atoms alone have no solution; take_tied tests alone_solved first, so
  // it is not compared.
  const double misfit_alone = alone_solved ? rms_misfit(grid, point, system, alone, q_alone) : 0.0;
  const std::string tied_words = rms_words(misfit_tied, tied_system.count);
  const std::string alone_words =
      alone_solved ? rms_words(misfit_alone, system.count) : std::string("no solution");
  // A tie goes to the images. With misfits of 0.012 tied and 0.030 alone the tied fit is kept; the
  // other way round the atoms alone are.
  const bool take_tied = !alone_solved || misfit_tied <= misfit_alone;
  const std::string head = " ### warning: the model declares EQUIV " + equiv + ": ";
  if (take_tied) {
    shell::tell_everywhere(head + "each selected atom's charge is fitted at the atom and its images by " +
                           equiv + " (the molecule), which reproduces the map within " + tied_words +
                           " (the selected atoms alone: " + alone_words + "): the map holds the molecule");
    // The caller's system must change together with the places returned, because the matrix, the
    // node count and the averages printed later are read from it.
    system = std::move(tied_system);
    return tied;
  }
  shell::tell_everywhere(head +
                         "the charges are fitted at the selected atoms alone (the asymmetric unit), which "
                         "reproduces the map within " +
                         alone_words + " (each atom with its images by " + equiv + ": " + tied_words +
                         "): the map holds the asymmetric unit, as the answer 55501 alone makes it");
  return alone;
}

}  // namespace

// Runs the dialogue from start to end: grid file, shell limits, selected atoms, shell and
// equations, constraint pairs, solution, printout. The order of the questions is the order in
// which the answers are read, so moving one changes what existing input means.
void fit_charge() {
  auto& mol = params::mol;
  filemodule::write_line(Stream::check, " FIT_CHARGE   ");
  filemodule::write_line(Stream::report, " FIT_CHARGE   ");
  std::string flags = "maskat ";
  for (int f : mol.maskatom) flags += " " + std::to_string(f);
  filemodule::write_line(Stream::check, flags);

  // The potential grid.
  const Stream grid_unit = filemodule::unit_stream(70);
  std::string name;
  shell::askopenfile(grid_unit, name, "--> enter potential 3D grid ", "old");
  selection::echo_file_name(name);
  // Leaving the file question ends the command before anything is read or fitted.
  if (shell::left_file_question(name)) return;
  map_::map grid;
  map_::read_3dmap(grid_unit, grid, mol, 1, Stream::report, "XPLOR", name);
  filemodule::close_unit(grid_unit);
  const auto nbox = grid.nbox;
  const long long total = static_cast<long long>(nbox[0]) * nbox[1] * nbox[2];
  // The node loops index the grid by nbox and the coordinates are divided by ncell, so a grid
  // whose size differs from the product of nbox, or an ncell of zero, has to be stopped here.
  if (total <= 0 || grid.grid.size() != static_cast<std::size_t>(total) || grid.ncell[0] <= 0 ||
      grid.ncell[1] <= 0 || grid.ncell[2] <= 0)
    shell::errorw(0, "FITQ: the potential grid " + name + " holds no X-PLOR map", "", "");

  std::array<double, 2> shell_limits{0.0, 2.0};
  shell::askanswer_real(shell_limits, "(2F6.2)", std::array<double, 2>{0.0, 2.0},
                        " min & max distance to van der Waals surface?      [0. 2.] ", " answer");
  // The limits are not compared with each other: a dmin above dmax accepts no node and ends at the
  // test for an empty shell.
  const double dmin = shell_limits[0], dmax = shell_limits[1];
  filemodule::write_line(Stream::report, "min & max distance to van der Waals surface" +
                                             fortran::fmt_f(dmin, 6, 2) + fortran::fmt_f(dmax, 6, 2));

  // Selected atoms: Cartesian positions and van der Waals radii.
  std::vector<int> selected;
  // selected holds 0-based indices into mol.atom; its own positions 0 to n-1 number the charges
  // from here on.
  for (int i = 0; i < mol.natom && i < static_cast<int>(mol.maskatom.size()); ++i)
    if (mol.maskatom[static_cast<std::size_t>(i)] != 0) selected.push_back(i);
  const int n = static_cast<int>(selected.size());
  filemodule::write_free(Stream::report, "number of selected atoms: " + fortran::free_int(n));
  filemodule::write_free(Stream::console, "number of selected atoms: " + fortran::free_int(n));
  // Without a selected atom there would be no group either, and the search for the highest group
  // number below would dereference the end of an empty vector.
  if (n == 0) shell::errorw(0, "FITQ: no atom is selected, so there is no charge to fit", "", "");
  const auto to_cartesian = [&](const lib::Vec3& f) {
    const auto& m = mol.frac2orth;
    return lib::Vec3{m[0][0] * f[0] + m[0][1] * f[1] + m[0][2] * f[2],
                     m[1][0] * f[0] + m[1][1] * f[1] + m[1][2] * f[2],
                     m[2][0] * f[0] + m[2][1] * f[1] + m[2][2] * f[2]};
  };
  std::vector<lib::Vec3> q(static_cast<std::size_t>(n));
  std::vector<double> radius(static_cast<std::size_t>(n));
  for (int s = 0; s < n; ++s) {
    const auto& a = mol.atom[static_cast<std::size_t>(selected[static_cast<std::size_t>(s)])];
    q[static_cast<std::size_t>(s)] = to_cartesian(a.xyz);
    const int z = species::zatomic(a.chem);
    // The atomic number is checked before it is used to look up the radius, because the radius
    // decides which nodes belong to the shell.
    if (z < 0 || z > species::max_atomic_number)
      shell::errorw(0, "FITQ: the species " + a.chem + " of atom " + a.name + " names no element",
                    "its van der Waals radius is unknown", "");
    radius[static_cast<std::size_t>(s)] = species::vdw_radius(z);
  }
  const std::array<double, 3> step{mol.cell[0] / grid.ncell[0], mol.cell[1] / grid.ncell[1],
                                   mol.cell[2] / grid.ncell[2]};
  filemodule::write_line(Stream::check, "DUX, DUY, DUZ" + fortran::fmt_f(step[0], 10, 5) +
                                            fortran::fmt_f(step[1], 10, 5) + fortran::fmt_f(step[2], 10, 5));
  // The grid origin is taken as whole grid steps, rounded to the nearest, so that node numbers can
  // be added to it.
  std::array<int, 3> first{};
  for (int a = 0; a < 3; ++a)
    first[static_cast<std::size_t>(a)] =
        static_cast<int>(std::lround(grid.origin[static_cast<std::size_t>(a)]));
  // Grid points in the Cartesian frame of the atoms (the fractional point along the cell edges).
  const GridPoint point = [&](int i, int j, int k) {
    // Node 1 lies on the origin, hence the -1. With an origin of -4 and 40 steps along the cell
    // edge, i = 1 gives the fraction -0.1 and i = 5 gives 0.
    return to_cartesian({(first[0] - 1 + i) / static_cast<double>(grid.ncell[0]),
                         (first[1] - 1 + j) / static_cast<double>(grid.ncell[1]),
                         (first[2] - 1 + k) / static_cast<double>(grid.ncell[2])});
  };

  // The shell points and the normal equations of the atoms' 1/d basis; for a model that declares
  // EQUIV (a molecule on a special position, the parameters file its asymmetric unit), also those of
  // each atom tied to its images by the EQUIV codes, the molecule of the answer 55501 EQUIV. A map
  // file does not say which images made it: the fit that reproduces the map the better is kept, and
  // one line says which and how well each does.
  std::vector<AtomPlaces> alone(static_cast<std::size_t>(n));
  for (int s = 0; s < n; ++s) alone[static_cast<std::size_t>(s)] = {q[static_cast<std::size_t>(s)]};
  ShellSystem system = shell_system(grid, point, alone, radius, dmin, dmax);
  // places names the model that system describes at each moment; it starts as the atoms alone and
  // changes only if choose_images keeps the images.
  std::vector<AtomPlaces> places = alone;
  const std::string equiv = symmetry::equiv_codes(mol);
  if (!equiv.empty()) {
    std::vector<AtomPlaces> images(static_cast<std::size_t>(n));
    for (const std::string& code : fortran::read_words(equiv)) {
      // A code that image_code_fault objects to is passed over, and the remaining codes still give
      // their images.
      if (!symmetry::image_code_fault(code, mol.nsym).empty()) continue;
      for (int s = 0; s < n; ++s) {
        lib::Vec3 f{};
        // The symmetry code is applied to the fractional coordinates, and the image is turned into
        // Cartesian ones afterwards, the frame in which distances are measured.
        symmetry::sym_xyz(mol.atom[static_cast<std::size_t>(selected[static_cast<std::size_t>(s)])].xyz, code,
                          f);
        images[static_cast<std::size_t>(s)].push_back(to_cartesian(f));
      }
    }
    const std::vector<AtomPlaces> tied = tied_places(alone, images);
    // If every image falls on its own atom the two models are the same, so the second fit and its
    // message are skipped.
    if (tied != alone) places = choose_images(grid, point, radius, dmin, dmax, equiv, alone, tied, system);
  }
  const long long count = system.count;
  // The average and the counts are printed before the empty shell is reported, so an empty shell
  // must not divide by zero here.
  const double average = count > 0 ? system.sum / static_cast<double>(count) : 0.0;
  filemodule::write_line(Stream::console,
                         " number of grid points selected:" + fortran::fmt_i(static_cast<int>(count), 9) +
                             " /" + fortran::fmt_i(static_cast<int>(total), 9));
  filemodule::write_line(
      Stream::report, "number of grid points selected:" + fortran::fmt_i(static_cast<int>(count), 9) + " /" +
                          fortran::fmt_i(static_cast<int>(total), 9));
  const std::string figures =
      fortran::fmt_f(average, 9, 5) + fortran::fmt_f(system.vmin, 9, 5) + fortran::fmt_f(system.vmax, 9, 5);
  filemodule::write_line(Stream::console, " Average MIN & MAX value in selected region:" + figures);
  filemodule::write_line(Stream::report, "Average MIN & MAX value in selected region:" + figures);
  if (count == 0) {
    shell::errorw(0,
                  "FITQ: no grid point lies between " + fortran::free_real(dmin) + " and " +
                      fortran::free_real(dmax) + " Angstrom from the van der Waals surface",
                  "widen the shell or give a grid that covers the selected atoms", "");
  }
  filemodule::write_free(Stream::console, "number of atomic charges to fit: " + fortran::free_int(n));
  filemodule::write_free(Stream::report, "number of atomic charges to fit: " + fortran::free_int(n));

  // These refer to system as it stands after choose_images, so they describe the fit that was
  // kept. They must not be bound any earlier.
  const std::vector<double>& m = system.m;
  const std::vector<double>& u = system.u;
  filemodule::write_line(Stream::report, "");
  filemodule::write_line(Stream::report, "MATRIX M");
  for (int a = 0; a < n; ++a)
    filemodule::write_line(Stream::report,
                           row_text(std::vector<double>(m.begin() + a * n, m.begin() + (a + 1) * n), 9, 0));
  filemodule::write_line(Stream::report, "VECTOR U " + row_text(u, 9, 0));
  filemodule::write_line(Stream::report, " equation M . Q = U ");
  filemodule::write_line(Stream::check, "sum V/Datom" + row_text(u, 12, 4));
  filemodule::write_line(Stream::check, "charges:  Q = M**-1 U ");

  // Equal-charge constraints.
  filemodule::write_line(Stream::console, "Constrain some charges Q1=Q2 ? ");
  static const std::vector<std::string> yes_no = {"Y", "N"};
  std::string apply(1, ' ');
  shell::askanswer_char(apply, "N", 1, " Apply constraints?      Y, [N] :", " Your choice :", 1, &yes_no);
  std::vector<std::pair<int, int>> pairs;
  if (apply[0] == 'Y') {
    filemodule::write_line(Stream::console, "enter equivalent atoms  Q1=Q2  (A1 N1 A2 N2)");
    filemodule::write_line(Stream::console, "'END'  or return to finish");
    // A blank line ends the pairs, a line that holds only a comment does not: the next line is
    // the next pair.
    const shell::CommentLinesPassedOver comments_passed_over;
    constexpr const char* kPairQuestion = " atom1 NR1 atom2 NR2 ?  :";
    for (;;) {
      std::string line;
      shell::askanswer_char(line, "", 0, kPairQuestion, " Your choice :");
      // A line that gives no pair is read past: the next line gives the next pair.
      const auto read_past = [&](std::string_view why) { shell::answer_read_past(kPairQuestion, line, why); };
      const std::vector<std::string> words = fortran::read_words(line);
      // A blank line has no words and gives an empty first word, so it ends the loop below before
      // the test for four words could reject it. Upper-casing a copy lets "end" work in either
      // case while the atom names stay as typed.
      std::string first_word =
          words.empty() ? std::string() : words[0].substr(0, std::min<std::size_t>(10, words[0].size()));
      lib::lc2uc(first_word);
      if (std::string(lib::trim_right(first_word)).empty() || first_word == "END") break;
      // The count is tested before words[1] and words[3] are touched. Fewer than four words or an
      // unreadable residue number refuses the line; words after the fourth are ignored.
      const auto r1 = words.size() < 4 ? std::nullopt : fortran::parse_int(words[1]);
      const auto r2 = words.size() < 4 ? std::nullopt : fortran::parse_int(words[3]);
      if (!r1 || !r2) {
        read_past("it is no pair of atoms with their residue numbers");
        continue;
      }
      const std::string name1 = words[0].substr(0, std::min<std::size_t>(5, words[0].size()));
      const std::string name2 = words[2].substr(0, std::min<std::size_t>(5, words[2].size()));
      const int a1 = find_atom(name1, static_cast<int>(*r1)), a2 = find_atom(name2, static_cast<int>(*r2));
      // Both atoms are reported before the line is refused, so a pair with two unknown atoms names
      // both at once.
      if (a1 == 0)
        filemodule::write_free(Stream::console, "atom not found:  " + name1 + " " + std::to_string(*r1));
      if (a2 == 0)
        filemodule::write_free(Stream::console, "atom not found:  " + name2 + " " + std::to_string(*r2));
      if (a1 == 0 || a2 == 0) {
        read_past("no atom of the model has this name and residue number");
        continue;
      }
      // find_atom counts from 1 and selected from 0, hence the -1. With 4, 7, 9 selected, atom 8
      // of the model is index 7 and stands at position 1, the row of its charge in m.
      const auto pos1 = std::find(selected.begin(), selected.end(), a1 - 1);
      const auto pos2 = std::find(selected.begin(), selected.end(), a2 - 1);
      if (pos1 == selected.end() || pos2 == selected.end()) {
        read_past("an atom of the pair is not among the atoms whose charges are fitted");
        continue;
      }
      // Only valid pairs count towards the limit. Further ones are refused, and the loop goes on
      // reading until the end of the list is given.
      if (static_cast<int>(pairs.size()) >= max_pairs) {
        filemodule::write_free(Stream::console,
                               "at most 99 pairs of atoms can be constrained: pair left out");
        read_past("at most 99 pairs of atoms can be constrained");
        continue;
      }
      // The printed numbers count from 1 within the selected atoms, while the stored pairs count
      // from 0 as charge_groups expects.
      const int pa = static_cast<int>(pos1 - selected.begin()) + 1,
                pb = static_cast<int>(pos2 - selected.begin()) + 1;
      pairs.emplace_back(pa - 1, pb - 1);
      const std::string pair_line =
          "atom1=atom2  " + name1 + " " + std::to_string(*r1) + "    " + name2 + " " + std::to_string(*r2);
      filemodule::write_free(Stream::console,
                             pair_line + "   atom# " + std::to_string(pa) + " " + std::to_string(pb));
      filemodule::write_free(Stream::report, pair_line);
    }
  }
  filemodule::write_free(Stream::console, "number of constrained pairs of atoms: " +
                                              fortran::free_int(static_cast<int>(pairs.size())));

  // The merged basis: one function, the sum of the atoms' 1/d, per group of equal charges.
  const std::vector<int> group = charge_groups(n, pairs);
  const int ng = *std::max_element(group.begin(), group.end()) + 1;
  std::vector<double> mg(static_cast<std::size_t>(ng) * ng, 0.0), ug(static_cast<std::size_t>(ng), 0.0);
  // Giving atoms one common charge adds up their rows and columns. If the first and third of three
  // atoms are tied, the groups are 0, 1, 0, so ug[0] = u0 + u2 and mg[0][0] = m00 + m02 + m20 +
  // m22. Without pairs each atom is its own group and mg equals m.
  for (int a = 0; a < n; ++a) {
    const int ga = group[static_cast<std::size_t>(a)];
    ug[static_cast<std::size_t>(ga)] += u[static_cast<std::size_t>(a)];
    for (int b = 0; b < n; ++b)
      mg[static_cast<std::size_t>(ga * ng + group[static_cast<std::size_t>(b)])] +=
          m[static_cast<std::size_t>(a * n + b)];
  }
  for (std::size_t p = 0; p < pairs.size(); ++p)
    filemodule::write_line(Stream::check, "constrained atoms: #" + fortran::fmt_i(pairs[p].first + 1, 5) +
                                              fortran::fmt_i(pairs[p].second + 1, 5));
  if (!pairs.empty()) {
    filemodule::write_line(Stream::report, "MATRIX after constraints");
    for (int a = 0; a < ng; ++a)
      filemodule::write_line(
          Stream::report,
          row_text(std::vector<double>(mg.begin() + a * ng, mg.begin() + (a + 1) * ng), 8, 0));
  }
  filemodule::write_line(Stream::check, " matrix MMM  ");
  for (int a = 0; a < ng; ++a) {
    std::string line;
    for (int b = 0; b < ng; ++b) line += fortran::fmt_e(mg[static_cast<std::size_t>(a * ng + b)], 10, 2);
    filemodule::write_line(Stream::check, line);
  }
  filemodule::write_line(Stream::check, " matrix UUU  " + row_text(ug, 12, 4));
  filemodule::write_line(Stream::report, "vector U" + row_text(ug, 8, 0));
  // Flushed before solving, so the matrices are already written out if the system turns out to be
  // singular.
  filemodule::flush(Stream::check);

  std::vector<double> qg;
  if (!solve_normal_equations(mg, qg, ug, ng)) {
    shell::errorw(0, "FITQ: the normal equations of the fit cannot be solved (singular system)",
                  "the shell points do not tell the charges of the selected atoms apart:",
                  "widen the shell, select fewer atoms or constrain equivalent ones");
  }

  // Output: the charge of every selected atom.
  both(" atoms  :");
  std::string labels;
  for (int s = 0; s < n; ++s) {
    std::string label(
        lib::trim_right(mol.atom[static_cast<std::size_t>(selected[static_cast<std::size_t>(s)])].name));
    // Names are right-aligned in ten columns to stand above the charges, which are printed ten
    // wide. A longer name is not cut and shifts the rest of its row.
    if (label.size() < 10) label.insert(0, 10 - label.size(), ' ');
    labels += label;
    // Rows hold ten entries and the last atom closes a shorter one: 23 atoms give rows of 10, 10
    // and 3.
    if ((s + 1) % 10 == 0 || s + 1 == n) {
      both(labels);
      labels.clear();
    }
  }
  both(pairs.empty() ? " charges:" : " constrained charges:");
  std::string values;
  double total_charge = 0.0;
  for (int s = 0; s < n; ++s) {
    // Tied atoms look up the same group charge, but each is printed and added to the sum
    // separately: a group of three at 0.1 contributes 0.3.
    const double charge = qg[static_cast<std::size_t>(group[static_cast<std::size_t>(s)])];
    total_charge += charge;
    values += fortran::fmt_f(charge, 10, 4);
    if ((s + 1) % 10 == 0 || s + 1 == n) {
      both(values);
      values.clear();
    }
  }
  both(" sum of charges:" + fortran::fmt_f(total_charge, 10, 5));
  // Tied to their images, the charges above are the unit's: the molecule holds each at every place.
  if (places != alone) {
    // An atom on a special position has fewer places and so counts less often. A charge of 0.2 at
    // two places and one of -0.4 at a single place sum to -0.2 for the unit but to 0 for the
    // molecule.
    double molecule = 0.0;
    for (int s = 0; s < n; ++s)
      molecule += qg[static_cast<std::size_t>(group[static_cast<std::size_t>(s)])] *
                  static_cast<double>(places[static_cast<std::size_t>(s)].size());
    both(" charge of the molecule, each atom at each of its places:" + fortran::fmt_f(molecule, 10, 5));
  }
}

}  // namespace electrostatics
