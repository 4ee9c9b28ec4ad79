// The header of a cube file the real program wrote, read back by the tests that tell two runs'
// cubes apart.
#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testing_support {

// The points along each axis of a cube file (the first field of its lines 4 to 6, each followed by
// ";"); empty when it has none.
inline std::string cube_points(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string line, points;
  for (int k = 1; k <= 6 && std::getline(in, line); ++k) {
    std::istringstream fields(line);
    std::string first;
    if (k >= 4 && fields >> first) points += first + ";";
  }
  return points;
}

}  // namespace testing_support
