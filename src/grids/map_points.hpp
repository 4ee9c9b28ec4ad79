// The points that place a map on the molecule: a plane through three atoms or points, the centre and
// extent of the molecule for the gradient-line square, and the extents of the atoms of a 3D box.
//
// Each routine leaves ORIG and DIRPT of planmodule ready for grids::planvec.
#pragma once

#include <span>
#include <string_view>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace grids {

// The plane dialogue: plane type, then origin and two direction points, each with an ORTEP code.
void atomorig2d();
// One point of the plane dialogue (which: 0 origin, 1 first, 2 second direction point), fractional.
void atomdirection(lib::Vec3& xyz, int which);
// The centring translation of a lattice code ("+A", "+B", "+C", "+I"; second character).
void lattice_tran(std::string_view code, lib::Vec3& v);

// Gradient-line square: centres the map on the selected atoms; size = their largest extent (Angstrom).
void atomoriggr(double& size);
// 3D boxes: asks which atoms define the box and returns their fractional extents over the used
// symmetry operations (the first only in modes "AUTO" and "CELL").
// The centre and size of the chosen atoms' box: on the console when asked ("Molecule" when every atom
// is chosen, else "Selection"), then always the three report lines.
void report_box_centre(bool whole, const lib::Vec3& centre, const lib::Vec3& dimension, bool on_console);

void atomorigxp(lib::Vec3& xmax, lib::Vec3& xmin, int nsym, std::string_view mode,
                std::span<const lib::Mat3> rot, std::span<const lib::Vec3> trans);

}  // namespace grids
