// Bond classification from distances and element increments, and bonds clipped to the frame.
#include "plots/plot_bonds.hpp"

#include <cmath>

#include "lib/text_routines.hpp"    // for lc2uc, uc2lc
#include "selection/distances.hpp"  // for distdelta

namespace plots {

// The label is reduced to its first letter in upper case and its second in lower case, then tested
// in an order that matters: Cl, Cu and Cs must come before the bare C, or "CL1" would end as
// carbon. Other pairs under a listed letter fall to that letter, so "CA1" gives "C".
std::string element_word(const std::string& label) {
  std::string first = label.substr(0, 1), second = label.size() > 1 ? label.substr(1, 1) : " ";
  if (first.empty()) first = " ";
  lib::lc2uc(first);
  lib::uc2lc(second);
  const std::string pair = first + second;
  for (const char* exact : {"Cl", "Cu", "Cs"})
    if (pair == exact) return exact;
  for (const char* letter : {"C", "H", "N", "O", "I"})
    if (first == letter) return letter;
  for (const char* exact : {"Br", "Be", "Bi"})
    if (pair == exact) return exact;
  if (first == "B") return "B";
  if (pair == "Fe") return "Fe";
  if (first == "F") return "F";
  for (const char* exact : {"Si", "Se"})
    if (pair == exact) return exact;
  if (first == "S") return "S";
  for (const char* exact : {"Pt", "Pb"})
    if (pair == exact) return exact;
  if (first == "P") return "P";
  // No listed letter matched, so both characters are returned, a digit or blank included.
  return pair;
}

namespace {

// D and Q count only as capitals, since they are tested before the lowering; cp and lp match in
// either case.
bool non_atom(const std::string& label) {
  if (!label.empty() && (label[0] == 'D' || label[0] == 'Q')) return true;
  std::string two = lib::fit(label, 2);
  lib::uc2lc(two);
  return two == "cp" || two == "lp";
}

}  // namespace

int bond_select(const std::string& label1, const std::string& label2, const std::array<double, 3>& p1,
                const std::array<double, 3>& p2, double dx, double dy) {
  // Both labels are screened first, so the increments are looked up for atoms only.
  if (non_atom(label1) || non_atom(label2)) return kNoPair;
  // Only x and y are scaled by the extents, as z is already a length.
  const double d = std::sqrt(std::pow(dx * (p1[0] - p2[0]), 2) + std::pow(dy * (p1[1] - p2[1]), 2) +
                             std::pow(p1[2] - p2[2], 2));
  if (d < static_cast<double>(0.7f) || d > 3.5) return kNoPair;
  // The class depends on the distance plus both increments: if these add up to 0.2, 1.5 becomes
  // 1.7, a bond, while 1.7 becomes 1.9, a contact.
  const double adjusted = d + static_cast<double>(selection::distdelta(lib::fit(element_word(label1), 4))) +
                          static_cast<double>(selection::distdelta(lib::fit(element_word(label2), 4)));
  if (adjusted < 0.3) return kNoPair;
  if (adjusted < 1.8) return kBond;
  if (adjusted < 3.0) return kContact;
  return kNoPair;
}

// Ends are moved in place, x limits before y limits, so the y tests see the heights already cut.
// The arguments may be changed even when the result is false.
bool clip_bond(double& x1, double& y1, double& x2, double& y2, double width, double height) {
  if (x1 < 0.0) {
    if (x2 < 0.0) return false;
    // y1 must be computed before x1 is overwritten. From (-1, 0) to (3, 4) it becomes 0 - 4 * (-1)
    // / 4 = 1. The divisor cannot be zero, because x2 is not negative here.
    y1 = y1 - (y2 - y1) * x1 / (x2 - x1);
    x1 = 0.0;
  }
  if (x1 > width) {
    if (x2 > width) return false;
    y1 = y1 - (x1 - width) * (y2 - y1) / (x2 - x1);
    x1 = width;
  }
  if (x2 < 0.0) {
    y2 = y2 - (y2 - y1) * x2 / (x2 - x1);
    x2 = 0.0;
  }
  if (x2 > width) {
    y2 = y2 - (x2 - width) * (y2 - y1) / (x2 - x1);
    x2 = width;
  }
  if (y1 < 0.0) {
    if (y2 < 0.0) return false;
    x1 = x1 - (x2 - x1) * y1 / (y2 - y1);
    y1 = 0.0;
  }
  if (y1 > height) {
    if (y2 > height) return false;
    x1 = x1 - (y1 - height) * (x2 - x1) / (y2 - y1);
    y1 = height;
  }
  if (y2 < 0.0) {
    x2 = x2 - (x2 - x1) * y2 / (y2 - y1);
    y2 = 0.0;
  }
  if (y2 > height) {
    x2 = x2 - (y2 - height) * (x2 - x1) / (y2 - y1);
    y2 = height;
  }
  return true;
}

void bplot(const std::vector<std::pair<int, int>>& bonds, const std::vector<std::array<double, 2>>& positions,
           double width, double height, const PenFn& plot) {
  for (const auto& [i, j] : bonds) {
    // A negative first index ends the list; later pairs are not drawn.
    if (i < 0) break;
    // The ends are copied because clipping changes them, and other bonds may share the same point.
    double x1 = positions[static_cast<std::size_t>(i)][0], y1 = positions[static_cast<std::size_t>(i)][1];
    double x2 = positions[static_cast<std::size_t>(j)][0], y2 = positions[static_cast<std::size_t>(j)][1];
    if (!clip_bond(x1, y1, x2, y2, width, height)) continue;
    plot(x1, y1, 3);
    plot(x2, y2, 2);
  }
  plot(0.0, 0.0, 3);
}

}  // namespace plots
