// The grid-limit dialogues of every map kind: they ask the limits, steps and point counts of the
// current grid, fill gridmodule and xpmodule and allocate the zeroed value array.
//
// lo and hi are the lowest and highest fractional coordinates of the atoms that define a 3D box
// (grids::atomorigxp). Grid coordinates of the 3D kinds are Angstrom along the normalised a, b, c axes.
#pragma once

#include <span>
#include <string_view>

#include "lib/vectors.hpp"  // for Vec3, Mat3

namespace grids {

// Plane maps (PL): section limits, number of planes, elevations and interval in the plane frame.
void limitgrid2d();
// Gaussian cube and Tessaloid grids (CU, IN).
void limitgridcube(const lib::Vec3& lo, const lib::Vec3& hi);
// X-PLOR maps (XP, XD), one point (PT) and integration grids (class I): points on multiples of steps
// that divide the cell edges.
void limitgridxp(const lib::Vec3& lo, const lib::Vec3& hi);
// A cube of points centred on planmodule's basin_centre (basin runs); lo and hi are not used.
void limitgridxp_basin(const lib::Vec3& lo, const lib::Vec3& hi);
// The box of a critical-point run (class C), which the X-PLOR dialogue keeps as given on the default
// step without node indices, put on the nodes of the cell lattice as the dialogue puts the boxes of
// the other classes (same point counts): an X-PLOR map filled on it is then described by its file.
void snap_box_to_cell();
// Zeroed values for the current grid when GRIDVALUE does not hold nx * ny * nz of them: the X-PLOR
// and point dialogues of the critical-point and integration classes keep none, and a map filled on
// such a grid needs them. A failure ends the run as the dialogues' own allocation does.
void allocate_missing_values(std::string_view routine);
// The margin around a 3D grid inside which symmetry images contribute: gridmodule contrib_box.
void limitxp_bx();
// The whole X-PLOR grid of an integration around the selected atoms' images under the operations
// (rot, trans): box, grid dialogue, map frame, per-operation matrices and contributing margin.
void xplor_grid_around(int nsym, std::span<const lib::Mat3> rot, std::span<const lib::Vec3> trans);

}  // namespace grids
