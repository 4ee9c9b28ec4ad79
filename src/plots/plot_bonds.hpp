// Bonds on a contour plot: the classification of two listed points as bond, contact or nothing,
// from their distance and elements alone, and the drawing of bonds clipped to the map frame.
#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "plots/isocontour.hpp"  // for PenFn

namespace plots {

enum PairType { kNoPair = 0, kBond = 1, kContact = 2 };

// The element word of a label ("C12" -> "C", "CL1" -> "Cl", "Zn1" -> "Zn").
std::string element_word(const std::string& label);

// Positions: x and y as fractions of the plane's extents dx and dy (Angstrom), z the height in
// Angstrom.
int bond_select(const std::string& label1, const std::string& label2, const std::array<double, 3>& p1,
                const std::array<double, 3>& p2, double dx, double dy);

// Draws the bonds (i, j) (0-based points) between the page positions (cm) clipped to the frame
// 0..width x 0..height; ends with the pen at the origin.
void bplot(const std::vector<std::pair<int, int>>& bonds, const std::vector<std::array<double, 2>>& positions,
           double width, double height, const PenFn& plot);

// The clipping of one bond to the frame: false when nothing of it is drawn.
bool clip_bond(double& x1, double& y1, double& x2, double& y2, double width, double height);

}  // namespace plots
