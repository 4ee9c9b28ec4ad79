// The default contour levels of a plot: recognising the map's property, pens and line styles of
// the three level families, the levels of the chosen scheme, and their listing.
#pragma once

#include <iosfwd>
#include <string>

namespace contourmodule {

// Run at the start of every plot. grid_file is the planar grid file about to be drawn: when no map
// command has set the property, its title (already in gridmodule's title) gives the property and,
// unless the caller has already put them in gridmodule (extremes_known), its values the extremes,
// read from `grid` where the caller has the file open (read to its end), else from the file opened
// once by its name.
void contdefault(const std::string& grid_file, bool extremes_known = false, std::istream* grid = nullptr);

// The levels of the Laplacian scheme: 2, 4 and 8 times 10^n for n = -1 .. 5.
inline constexpr double kLaplacianLevels[21] = {0.2,  0.4,   0.8,   2,     4,      8,      20,
                                                40,   80,    200,   400,   800,    2000,   4000,
                                                8000, 20000, 40000, 80000, 200000, 400000, 800000};

}  // namespace contourmodule
