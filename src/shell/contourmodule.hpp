// The options and work arrays of the contour plotter for the whole run (module contourmodule): line
// mode, contouring scheme, the levels of the three level families, pens and line styles, the plotted
// plane as the plot grid reader left it, the page transform of the PostScript pen layer and the
// plot file.
//
// The record lives here, with the run state, because the map commands read its line mode and the
// CONT command writes the property code; the routines that fill it are in src/plots.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace contourmodule {

inline constexpr int kMaxLevels = 90;  // levels per family
// Level families: index 0 positive levels, 1 negative levels, 2 the zero level (drawing order).
using Levels = std::array<std::array<double, kMaxLevels>, 3>;

struct State {
  double level_max = 0.0;  // highest level of the manual scheme M
  double level_min = 0.0;  // lowest level of the manual scheme M
  Levels level{};          // level[f][k]: family f, level k (0-based)
  double level_start = 0.0;
  double level_step = 0.0;
  std::array<int, 3> nlevel{};  // levels drawn per family, at most kMaxLevels
  std::array<int, 10> PEN{};    // pen of each family (entries 0..2 used)
  std::array<int, 3> IMPR{};    // line style per family: -1 solid, -5 dashed
  double plot_size = 0.0;       // the map's longer side, cm
  double H = 0.0;               // dash length, cm
  double DS = 0.0;              // drawing step, cm
  int NC = 0;                   // levels of the family being set up
  std::string legend = std::string(40, ' ');
  std::vector<double> DDD;         // the plotted plane's values, x fastest
  std::vector<double> dens;        // two values per point; the first is the value traced
  std::vector<double> xa, ya, za;  // listed points: fractions of DX and DY, and the height
  // Pen-layer page transform, set at every plot start.
  double xorig = 0.0, yorig = 0.0;
  double plot_scale = 0.0;
  double xoffset = 0.0, yoffset = 0.0;
  char cont_mode = 'A';  // A automatic, L logarithmic, M manual, R square root, P Laplacian
  double cont_incr = 0.0;
  char line_mode = 'I';  // I isocontours, G gradient lines, B basin lines, P bond paths
  std::array<std::string, 10> colour{"black", "red  ", "green", "blue ", "yello",
                                     "viole", "turqu", "grey ", "yeloS", "greyg"};
  bool manual_chosen = false;  // scheme M was chosen once in the run (bound of the L minimum)
  std::string plotfile_name;   // the PostScript file of the plot
  std::string plotfile_view;   // its name without the folder
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace contourmodule
