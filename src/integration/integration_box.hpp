// The integration box of a basin integration: the extremes of the chosen atoms' images along the
// cell axes, and the grid around them with a margin, fitted to the cell and made current.
//
// Usual usage (the INTE driver):
//   Vec3 hi, lo;
//   integration::topo_atomrigxpint(hi, lo, flags, n, list);
//   integration::limitgrid_integr(lo, hi);     // asks margin and step; gridmodule and xpmodule set
#pragma once

#include <span>
#include <vector>

#include "lib/vectors.hpp"            // for Vec3
#include "symmetry/atom_contrib.hpp"  // for contrib_list

namespace integration {

// The entries a box is built around: the flagged ones and the images of their atoms that the list
// holds under the operations the model declares to make its molecule whole (EQUIV), so that a
// molecule on a special position lies whole in the box. Without such images: the flags as given.
std::vector<int> molecule_box_flags(std::span<const int> flags, int n,
                                    const atom_contrib::contrib_list& list);

// Largest and smallest fractional coordinates of the images of the flagged entries (rotation times
// the atom's fractional position plus translation); the frame becomes the XY plane frame.
void topo_atomrigxpint(lib::Vec3& maximum, lib::Vec3& minimum, std::span<const int> flags, int n,
                       const atom_contrib::contrib_list& list);
// Asks the margin and the grid step, and makes the box of n nodes per axis current (XP frame).
void limitgrid_integr(const lib::Vec3& minimum, const lib::Vec3& maximum);

// The node count of an axis spanning length with step h: round(length / h) + 1 (halves away from 0).
int integration_node_count(double length, double h);

}  // namespace integration
