// A clean session for the grid file tests: reports open, working directory set, commands-file answers.
#pragma once

#include <sstream>
#include <string>
#include <vector>

#include "grids/grid_fixture.hpp"
#include "shell/errors.hpp"
#include "shell/gridmodule.hpp"

namespace grid_files_testing {

struct FilesSession : grid_testing::GridSession {
  FilesSession() {
    gridmodule::reset();
    xpmodule::reset();
    filemodule::state.workdir = dir.string() + "/";
  }
  ~FilesSession() {
    gridmodule::reset();
    xpmodule::reset();
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
  // Opens a unit for writing on a file of the working directory.
  filemodule::Stream open_out(int number, const std::string& name) const {
    const filemodule::Stream s{number};
    filemodule::open_unit(s, path(name), filemodule::OpenMode::staged);
    return s;
  }
  filemodule::Stream open_in(int number, const std::string& name) const {
    const filemodule::Stream s{number};
    filemodule::open_unit(s, path(name), filemodule::OpenMode::old);
    return s;
  }
};

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

// The current grid with the given counts and values v(i, j, k) (1-based).
template <class F>
void fill_grid(int nx, int ny, int nz, F f) {
  auto& g = gridmodule::state;
  g.nx = nx;
  g.ny = ny;
  g.nz = nz;
  g.GRIDVALUE.assign(static_cast<std::size_t>(nx * ny * nz), 0.0);
  for (int k = 1; k <= nz; ++k)
    for (int j = 1; j <= ny; ++j)
      for (int i = 1; i <= nx; ++i) gridmodule::gridvalue(i, j, k) = f(i, j, k);
}

}  // namespace grid_files_testing
