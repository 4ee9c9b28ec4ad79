// The basin choice of a basin integration and the nuclei in the grid frame.
#include "basins/basin_selection.hpp"

#include <algorithm>
#include <string>
#include <string_view>

#include "lib/fortran_format.hpp"      // for fmt_i
#include "model/params.hpp"            // for the molecule's atoms
#include "selection/selection.hpp"     // for selection
#include "shell/planmodule.hpp"        // for SVMAT, TVMAT, VECPL, ORIG
#include "shell/writers.hpp"           // for new_line, write_line, write_free
#include "symmetry/kept_symmetry.hpp"  // for prepar_sym
#include "symmetry/symmmodule.hpp"     // for the kept ORTEP codes

namespace basins {
namespace {

std::string padded(std::string text, std::size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

int flag_identity_images(std::vector<int>& flags, int n, const atom_contrib::contrib_list& list,
                         const std::vector<int>& atom_flags, const std::vector<std::string>& kept_codes) {
  const int entries = std::clamp(n, 0, static_cast<int>(list.size()));
  flags.assign(static_cast<std::size_t>(std::max(n, 0)), 0);
  int count = 0;
  for (int u = 0; u < entries; ++u) {
    const auto& entry = list[static_cast<std::size_t>(u)];
    const int atom = entry.natom;
    if (atom < 1 || atom > static_cast<int>(atom_flags.size()) ||
        atom_flags[static_cast<std::size_t>(atom - 1)] != 1)
      continue;
    for (const std::string& code : kept_codes) {
      const std::size_t width = std::max(code.size(), entry.ortep.size());
      if (padded(entry.ortep, width) == padded(code, width)) {
        flags[static_cast<std::size_t>(u)] = 1;
        ++count;
        break;
      }
    }
  }
  return count;
}

void topo_selecbas(std::vector<int>& flags, int n, const atom_contrib::contrib_list& list) {
  using filemodule::Stream;
  const auto& mol = params::mol;
  std::vector<int> atom_flags(static_cast<std::size_t>(std::max(mol.natom, 0)), 0);
  std::vector<int> dummy_flags(static_cast<std::size_t>(std::max(mol.ndummy, 0)), 0);
  filemodule::new_line(Stream::console);
  filemodule::write_line(Stream::console, " you can integrate around a selection of atomic basins");
  filemodule::write_free(Stream::console, "Select atoms to integrate");
  int nsel = 0, ndsel = 0;
  // No basin chosen is a choice like another: the engine then integrates no cell, and the table shows
  // every basin with 0 and the sum 0. The box, which has no size around no atom, is then the box
  // around every atom of the integrated fragment (the INTE driver).
  static constexpr std::string_view what = "the atomic basins to integrate";
  static constexpr std::string_view outcome =
      "no basin is integrated, every basin shows 0 integral and 0 volume and the sum is 0 (the grid "
      "is built around all atoms of the integrated fragment)";
  selection::selection(nsel, ndsel, atom_flags, dummy_flags, what, outcome);
  symmetry::prepar_sym("INTE ");
  const int count = flag_identity_images(flags, n, list, atom_flags, symmmodule::state.ortep_keep);
  filemodule::write_line(Stream::console, " number of atoms selected:" + fortran::fmt_i(count, 4));
  if (count == 0 && nsel > 0)
    selection::warn_empty_selection(
        what, "no selected atom is an atom of the integrated fragment under the kept symmetry 55501; " +
                  std::string(outcome));
}

void topo_gridgeom(int n, atom_contrib::contrib_list& list) {
  const auto& pm = planmodule::state;
  const auto& ap = atoplan::state;
  const auto& mol = params::mol;
  const int entries = std::clamp(n, 0, static_cast<int>(list.size()));
  const lib::Vec3 o = lib::mat_vec(pm.VECPL, pm.ORIG);
  std::vector<lib::Vec3> positions(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) positions[i] = list[i].xyz;
  for (int i = 0; i < entries; ++i) {
    const auto& entry = list[static_cast<std::size_t>(i)];
    const int s = entry.nsym;
    if (entry.natom < 1 || entry.natom > mol.natom || s < 1 || s > static_cast<int>(ap.SVMAT.size()) ||
        s > static_cast<int>(ap.TVMAT.size()))
      continue;
    const lib::Vec3 p = mol.atom[static_cast<std::size_t>(entry.natom - 1)].xyz;
    const lib::Vec3 r = lib::mat_vec(ap.SVMAT[static_cast<std::size_t>(s - 1)], p);
    const lib::Vec3& t = ap.TVMAT[static_cast<std::size_t>(s - 1)];
    positions[static_cast<std::size_t>(i)] = {r[0] + t[0] - o[0], r[1] + t[1] - o[1], r[2] + t[2] - o[2]};
  }
  atom_contrib::set_coord_atomcontrib(list, positions, entries);
  atom_contrib::write_atomcontrib3(list, mol, filemodule::Stream::check, "CONTRIB");
}

}  // namespace basins
