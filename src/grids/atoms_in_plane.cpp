// Lists of the items drawn on a 2D map.
#include "grids/atoms_in_plane.hpp"

#include <algorithm>
#include <string>

#include "grids/grid_math.hpp"      // for padded
#include "lib/fortran_format.hpp"   // for fmt_i
#include "model/params.hpp"         // for atom and dummy records
#include "shell/calcul_option.hpp"  // for the property code
#include "shell/critpoint.hpp"      // for the labels and signatures of critical points
#include "shell/dialogue.hpp"       // for askanswer_char
#include "shell/gridmodule.hpp"     // for the lists and the map box
#include "shell/writers.hpp"        // for write_line

namespace grids {
namespace {

using filemodule::Stream;
using lib::Vec3;

// Items closer than this (squared, Angstrom^2) to an item already listed are the same item.
constexpr double kSameItem = 0.001;

void clear_lists() {
  auto& gm = gridmodule::state;
  gm.natoms_plane = 0;
  gm.LAB1.clear();
  gm.LAB2.clear();
  gm.LAB3.clear();
  gm.LATCHEM.clear();
  gm.crit_sgn.clear();
}

void allocate_lists(int nmax) {
  auto& gm = gridmodule::state;
  const auto n = static_cast<std::size_t>(std::max(nmax, 0));
  gm.LAB1.assign(n, std::string(5, ' '));
  gm.LAB2.assign(n, std::string(3, ' '));
  gm.LAB3.assign(n, std::string(4, ' '));
  gm.LATCHEM.assign(n, std::string(4, ' '));
  gm.crit_sgn.assign(n, 0);
}

}  // namespace

void atom_show(char kind, int n, const atom_contrib::contrib_list& items, int nmax,
               std::vector<Vec3>& positions) {
  auto& gm = gridmodule::state;
  const auto& mol = params::mol;
  gm.show_depth = kind == 'C' ? 0.3 : 1.0;
  if (kind == 'A') {
    filemodule::write_line(Stream::check, " atoms in plane ");
    filemodule::write_line(Stream::check, " name, amino, nres ");
  } else {
    filemodule::write_line(Stream::check,
                           kind == 'D' ? " dummy atoms in plane " : " critical points in plane ");
    filemodule::write_line(Stream::check, " name ");
  }
  const auto& lim = gm.grid_lim;
  const double m = gm.map_margin, t = gm.show_depth;
  const double xmin = lim[1][0], xmax = lim[1][1], ymin = -lim[0][1], ymax = -lim[0][0];
  const double zmin = lim[2][0], zmax = lim[2][1];
  const int count = std::min<int>(n, static_cast<int>(items.size()));
  for (int i = 0; i < count; ++i) {
    const auto& item = items[static_cast<std::size_t>(i)];
    const Vec3& p = item.xyz;
    if (p[0] < xmin - m || p[0] > xmax + m || p[1] < ymin - m || p[1] > ymax + m || p[2] < zmin - m - t ||
        p[2] > zmax + m + t)
      continue;
    const bool listed =
        std::any_of(positions.begin(), positions.begin() + gm.natoms_plane, [&](const Vec3& q) {
          const double dx = q[0] - p[0], dy = q[1] - p[1], dz = q[2] - p[2];
          return dx * dx + dy * dy + dz * dz < kSameItem;
        });
    if (listed || gm.natoms_plane >= nmax) continue;
    const auto q = static_cast<std::size_t>(gm.natoms_plane);
    ++gm.natoms_plane;
    if (kind == 'A' && item.natom >= 1 && item.natom <= mol.natom) {
      const auto& atom = mol.atom[static_cast<std::size_t>(item.natom - 1)];
      gm.LAB1[q] = detail::padded(atom.name, 5);
      gm.LAB2[q] = detail::padded(atom.resname, 3);
      gm.LAB3[q] = fortran::fmt_i(atom.nres, 4);
      gm.LATCHEM[q] = detail::padded(atom.chem, 4);
    } else if (kind == 'D') {
      if (item.natom >= 1 && item.natom <= mol.ndummy)
        gm.LAB1[q] = detail::padded(mol.dummy[static_cast<std::size_t>(item.natom - 1)].dum_name, 5);
      gm.LATCHEM[q] = "Q   ";
    } else if (kind == 'C') {
      // Critical points are listed by the label and signature the last search gave them.
      const auto& cp = critpoint::state;
      if (static_cast<std::size_t>(i) < cp.LABCRIT.size()) gm.LAB1[q] = detail::padded(cp.LABCRIT[i], 5);
      if (static_cast<std::size_t>(i) < cp.CRIT_SIGN.size()) gm.crit_sgn[q] = cp.CRIT_SIGN[i];
    }
    filemodule::write_line(Stream::check, gm.LAB1[q] + " " + gm.LAB2[q] + gm.LAB3[q]);
    positions[q] = p;
  }
}

void atominplane(const atom_contrib::contrib_list& list, int n, std::span<const int> flags) {
  auto& gm = gridmodule::state;
  auto& ac = atom_contrib::state;
  filemodule::write_line(Stream::check, " start atominplane " + fortran::fmt_i(ac.ncontrib_dummy, 6) +
                                            fortran::fmt_i(ac.ncontrib_visible, 6));
  clear_lists();
  filemodule::write_line(Stream::check, "atoms shown in plane  ");

  char answer = 'A';
  if (std::any_of(flags.begin(), flags.end(), [](int f) { return f != 1; })) {
    std::string word(1, ' ');
    const std::vector<std::string> allowed{"A", "S"};
    shell::askanswer_char(word, "A", 1,
                          detail::padded("  Display only Selected atoms (S) " + std::string(28, ' ') +
                                             "  or       All possible atoms [A] ?  : ",
                                         150),
                          "  Your choice : ", 1, &allowed);
    answer = word[0];
  }
  // Critical points are listed only on the Laplacian (LAPL, LAPF) and gradient maps, whose values
  // they mark; the Hessian-eigenvalue and NCI maps run the same plane search but list none, and no
  // later map lists the points of an earlier search.
  const std::string& property = calcul_option::state.property_code;
  if (property != "L   " && property != "G   ") ac.ncontrib_crit = 0;

  const bool selected_only = answer == 'S';
  const atom_contrib::contrib_list& atoms = selected_only ? list : ac.contrib_visible;
  const int natoms = selected_only ? n : ac.ncontrib_visible;
  filemodule::write_line(Stream::check,
                         selected_only ? " atominplane only selected atoms " : " atominplane all atoms ");
  const int nmax = natoms + ac.ncontrib_dummy + ac.ncontrib_crit;
  allocate_lists(nmax);
  std::vector<Vec3> positions(static_cast<std::size_t>(std::max(nmax, 0)));

  atom_show('A', natoms, atoms, nmax, positions);
  atom_show('D', ac.ncontrib_dummy, ac.contrib_dummy, nmax, positions);
  if (ac.ncontrib_crit > 0) atom_show('C', ac.ncontrib_crit, ac.contrib_crit, nmax, positions);

  gm.ATOMGRID.assign(positions.begin(), positions.begin() + gm.natoms_plane);
  filemodule::write_line(Stream::check, " end atominplane");
}

void atominplane_simpl() {
  auto& gm = gridmodule::state;
  const auto& ac = atom_contrib::state;
  filemodule::write_line(Stream::check, " start atominplane_simpl ");
  gm.natoms_plane = 0;
  gm.LAB1.clear();
  gm.LAB2.clear();
  gm.LAB3.clear();
  gm.LATCHEM.clear();
  filemodule::write_line(Stream::check, "atoms shown in plane  ");
  filemodule::write_line(Stream::check, " atominplane_simpl all atoms ");
  const int nmax = ac.ncontrib_visible;
  const auto n = static_cast<std::size_t>(std::max(nmax, 0));
  gm.LAB1.assign(n, std::string(5, ' '));
  gm.LAB2.assign(n, std::string(3, ' '));
  gm.LAB3.assign(n, std::string(4, ' '));
  gm.LATCHEM.assign(n, std::string(4, ' '));
  std::vector<Vec3> positions(n);
  // crit_sgn and ATOMGRID are left as they are: the critical-point search reads only the names and the count.
  atom_show('A', nmax, ac.contrib_visible, nmax, positions);
  filemodule::write_line(Stream::check, " end atominplane_simple");
}

}  // namespace grids
