// The values of an X-PLOR map file that the Fourier tests read back.
#pragma once

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.hpp"

namespace reflections_testing {

// The values of an X-PLOR map file: the grid counts from its index line, then one section per
// plane of 12-character fields, first index fastest.
struct XplorMap {
  int nx = 0, ny = 0, nz = 0;
  std::array<int, 3> intervals{}, first{};  // grid point (i, j, k) is at fractional (first + i) / intervals
  std::vector<double> values;
  double at(int i, int j, int k) const { return values[static_cast<std::size_t>(i + nx * (j + ny * k))]; }
};

inline XplorMap read_xplor(const std::filesystem::path& path) {
  std::istringstream in(testing_support::Session::read_file(path));
  std::string line;
  XplorMap map;
  for (int n = 0; n < 5; ++n) std::getline(in, line);
  std::istringstream counts(line);
  int v[9];
  for (int& x : v) counts >> x;
  map.nx = v[2] - v[1] + 1, map.ny = v[5] - v[4] + 1, map.nz = v[8] - v[7] + 1;
  map.intervals = {v[0], v[3], v[6]};
  map.first = {v[1], v[4], v[7]};
  std::getline(in, line);  // cell
  std::getline(in, line);  // ZYX
  const int per_plane = map.nx * map.ny;
  for (int k = 0; k < map.nz; ++k) {
    std::getline(in, line);  // plane number
    int read = 0;
    while (read < per_plane && std::getline(in, line))
      for (std::size_t at = 0; at + 12 <= line.size() && read < per_plane; at += 12, ++read)
        map.values.push_back(std::stod(line.substr(at, 12)));
  }
  return map;
}

}  // namespace reflections_testing
