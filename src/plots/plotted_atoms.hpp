// The atoms of the plotted plane as the line tracers see them: labels and fractional positions,
// taken from gridmodule as the plot grid reader left it.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "shell/gridmodule.hpp"  // for the plane and its atoms

namespace plots {

struct PlottedAtoms {
  int n = 0;
  double DX = 0.0, DY = 0.0;                    // the plane's extents, Angstrom
  std::vector<std::string> labels;              // 5 characters
  std::vector<std::array<double, 3>> position;  // fractions of DX and DY; height in Angstrom
  std::string name(int atom) const {            // 1-based; 0 is an empty slot
    return atom == 0 ? std::string(5, ' ') : labels[static_cast<std::size_t>(atom - 1)];
  }
  // The page position (cm from the map's lower left corner) of a fractional point: the map's
  // longer side is 16 cm and y = 0 is its top edge.
  std::array<double, 2> page(double x, double y) const {
    const double scale = 16.0 / std::max(DX, DY);
    return {x * DX * scale, (1.0 - y) * DY * scale};
  }
};

inline PlottedAtoms plotted_atoms() {
  const auto& g = gridmodule::state;
  PlottedAtoms a;
  a.n = std::min<int>(g.natoms_plane, static_cast<int>(g.ATOMGRID.size()));
  a.DX = g.grid_step[0];
  a.DY = g.grid_step[1];
  for (int i = 0; i < a.n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    const std::string label = k < g.plot_labels.size() ? g.plot_labels[k] : std::string();
    a.labels.push_back((label + std::string(5, ' ')).substr(0, 5));
    a.position.push_back({g.ATOMGRID[k][0], g.ATOMGRID[k][1], g.ATOMGRID[k][2]});
  }
  return a;
}

}  // namespace plots
