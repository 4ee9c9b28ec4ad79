// The plot grid reader: one plane (section) of a planar grid file, with its title, extents, listed
// points and values, into gridmodule and the plotter's arrays.
#pragma once

#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace plots {

inline constexpr int kMaxPlotPoints = 1000;  // listed points a plot can label

struct PlotGrid {
  std::string title;       // the plane's title line, 60 characters
  std::string title_line;  // the same line, 80 characters (the title of a plot of the file)
  int natoms = 0;          // listed points
  double DX = 0.0, DY = 0.0, DZ = 0.0;
  std::vector<std::string> labels;  // 5 characters each
  int nx = 0, ny = 0;
  int section = 1;  // the plane read
};

// Reads the plane from the start of the open file. A file of several planes (gridmodule's nz above
// 1 before the call) asks which one. Fills gridmodule (grid_step = DX DY DZ, natoms_plane,
// ATOMGRID, crit_sgn, nx, ny, nz, GRIDVALUE) and contourmodule (xa ya za, DDD, dens). Every
// failure ends the run with its message; a line that cannot be read (a value or an atom position
// that is not a finite number among them) is named by file_name, its line and its field.
PlotGrid readgrid(std::istream& in, std::string_view file_name = "");

// The value words of lines, numbers written together split at a "-" that follows neither a blank
// nor an exponent letter.
std::vector<std::string> split_value_words(const std::string& line);

}  // namespace plots
