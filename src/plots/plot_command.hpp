// The plot command and the one entry of the contour plotter: asking the PostScript file name,
// drawing the current grid file into it, and opening it in the declared viewer.
//
// Usual usage (a map command that has just written a plane):
//   grids::writegrid2d();   // records the current grid file name
//   plots::display();
#pragma once

#include <iosfwd>

namespace plots {

// Draws the current grid file (gridmodule's gridfile_name; its nx and ny say whether it is a plane).
// from_file: the file is drawn as it stands (the PLOT command), see contourv; `grid`, when given,
// is that file as its question opened it.
void display(bool from_file = false, std::istream* grid = nullptr);

// PLOT: asks a planar grid file and draws it. False when the answer was EXIT.
bool plot_command();

}  // namespace plots
