// Building the contributing-atom lists of a calculation: every kept symmetry operation applied to
// every (selected) atom, positioned in the frame of the current map or grid, kept or dropped by the
// symmetry keyword; and the images of the selected dummy atoms for plane maps.
//
// Usual usage (after the kept operations are chosen and the map frame is set up):
//   const auto& k = symmmodule::state;
//   atom_contrib::contrib_list list;
//   int count = 0;
//   symmetry::symopatome2(k.nkeep, params::mol, list, count, "CONTRIB", k.kwdsym,
//                         params::mol.natom * k.nkeep, params::mol.maskatom, k.rot_keep,
//                         k.trans_keep, k.itrans_keep, k.itrans_ABCI_keep, k.ortep_keep);
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/molecule_module.hpp"  // for molecule
#include "symmetry/atom_contrib.hpp"  // for contrib_list

namespace symmetry {

// Keyword "CONTRIB...": selected atoms only, count to the report; any other ("VISIBLE"): every atom,
// count to the check file. Mode "CELL" keeps images inside the cell (bounds included), "XTAL" drops
// the images of the kept operation 55501, any other mode keeps every image.
void symopatome2(int nkeep, const molecule_module::molecule& mol, atom_contrib::contrib_list& list,
                 int& count, std::string_view keyword, std::string_view mode, int capacity,
                 std::span<const int> maskatom, std::span<const Mat3> rot_keep,
                 std::span<const Vec3> trans_keep, std::span<const int> itrans_keep,
                 std::span<const std::string> itrans_ABCI_keep, std::span<const std::string> ortep_keep);

// Which kept operation applies to which selected atom, without positions (integration set-ups).
void symopatome_red(int nkeep, atom_contrib::contrib_list& list, int& count, int capacity,
                    std::span<const Mat3> rot_keep, std::span<const Vec3> trans_keep,
                    std::span<const int> itrans_keep, std::span<const std::string> itrans_ABCI_keep,
                    std::span<const std::string> ortep_keep);

// Images of the selected dummy atoms under the kept operations of symmmodule, in the map frame,
// kept by mode ("AUTO": inside the contributing box; "CELL": inside the box and the cell; "SELE":
// all; any other: none). positions and numbers are resized to the capacity.
void symopdummy(int nkeep, std::vector<Vec3>& positions, std::vector<int>& numbers, int& count,
                std::string_view mode, int capacity);

// The contributing list of a calculation ("CONTRIB"): the selected atoms of the molecule and their
// images under the kept operations of symmmodule; count receives the number of entries. task is the
// calculation's keyword: a critical-point search ("CRIT") in the crystal (XTAL) keeps the model's
// own molecule (55501), around which it searches, so that its density is the whole crystal's.
void contributing_list(atom_contrib::contrib_list& list, int& count, std::string_view task = "");

}  // namespace symmetry
