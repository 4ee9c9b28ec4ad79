// The annotation layer of a contour plot: the frame, a mark for every listed atom, dummy atom and
// critical point, and each point's label placed where it hides no other point and no earlier label.
#pragma once

#include <string>
#include <vector>

namespace plots {

struct PlotMark {
  double x = 0.0, y = 0.0;  // cm from the lower left corner of the map
  std::string label;        // 5 characters
  int crit_sgn = 0;         // 0 atoms and dummies; -3, -1, 1, 3 critical points (3, sign)
};

// Draws through the pen layer; label_height also sets the mark size (half of it). The marks are
// left sorted by x up to the first one right of the map. The pen ends at the origin.
void tplot(double width, double height, double label_height, std::vector<PlotMark>& marks);

}  // namespace plots
