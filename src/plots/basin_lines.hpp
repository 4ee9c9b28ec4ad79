// Basin boundary lines on a contour plot: for bonded atoms, and for contact atoms that are not
// second neighbours, a line through the lowest value between them, traced both ways by steepest
// descent of the plotted map.
#pragma once

namespace plots {

// Reads the plane and its atoms from gridmodule (as the plot grid reader left them) and draws into
// the open plot file; lists the pairs in the check file, the report and on the console.
void basin_lines();

}  // namespace plots
