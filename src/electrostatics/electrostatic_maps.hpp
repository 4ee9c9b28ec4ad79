// The electrostatic map commands ELEC, ELEX, ELEY, ELEZ and ELEP: the potential-kind menu, the
// preparation of a potential run and the fillers of grids, planes and single points, the GRASP grid
// and the crystal potential.
//
// Usual usage: the command interpreter calls proelect with the command word once a parameters file
// is loaded; the handler asks the kinds, prepares the grid and the evaluator, fills and writes.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace electrostatics {

// Handler of ELEC (potential), ELEX, ELEY, ELEZ (one field component) and ELEP (three components).
void proelect(std::string_view command);
// Asks the potential kind into potyp (3 characters); short_menu != 0 shows the short menu.
void menuelec(std::string& potyp, int short_menu);
// Ends the run through errorw when potyp has no value at a point (the crystal potential CRY is a
// grid of ELEC): who names the command that needs the potential at any point.
void require_point_kind(std::string_view who);
// Symmetry images, grid, contributing atoms and the evaluator's set-up of a potential run.
void elec_prepar(std::string_view keyword);

// Fills the current 3D grid with the potential (ELEC) or one field component (ELEX/ELEY/ELEZ).
void ele3d(std::string_view command);
// The potential or the field components at the point of a PT map into gridmodule point_value.
void ele_pt(std::string_view command);
// Fills every plane of a plane map with the potential or one field component, reports each plane.
void ele2d(std::string_view command);
// The field component c (0 x, 1 y, 2 z) of the installed potential at r: -dV/dx_c by fourth-order
// differences with step 1e-4 Angstrom.
double field_component(const std::array<double, 3>& r, int c);

// The 65 x 65 x 65 potential grid written as the GRASP file pot.fmt in the working directory, asking
// no name (an older pot.fmt is kept under a dated name once the new one is complete).
void elegrasp();
// The questions of a crystal potential and the run it prepares: the reflection dialogue (code
// receives the answer of the coefficient menu), then the grid, the contributing atoms and the
// evaluator; nothing is computed.
void elecrystal_prepar(std::string& code);
// elecrystal_prepar, then the crystal potential on the grid it prepared.
void elecrystal(std::string& code);
// The atoms of a crystal potential chosen by the selection dialogue: maskelec (the atoms generating
// the potential) and maskdum become the selection, which starts from nothing; maskatom is kept.
void elecrys_sel_atoms();

}  // namespace electrostatics
