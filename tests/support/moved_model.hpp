// A parameters file whose atoms are all moved by a lattice vector: the same crystal, its molecule
// written a cell or more away.
#pragma once

#include <array>
#include <cstdio>
#include <sstream>
#include <string>

namespace testing_support {

// The text of a parameters file with every ATOM line's fractional coordinates (its 6th to 8th
// words) moved by `shift` (fractions of the cell edges: whole cells, or a centring vector of the
// lattice); every other line as it is.
inline std::string moved_model_by(const std::string& text, const std::array<double, 3>& shift) {
  std::istringstream in(text);
  std::string out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::string word[8];
    for (auto& w : word) words >> w;
    if (word[0] != "ATOM") {
      out += line + "\n";
      continue;
    }
    std::string rest;
    std::getline(words, rest);
    char xyz[96];
    std::snprintf(xyz, sizeof xyz, "%10.6f%10.6f%10.6f", std::stod(word[5]) + shift[0],
                  std::stod(word[6]) + shift[1], std::stod(word[7]) + shift[2]);
    out += word[0] + " " + word[1] + "  " + word[2] + " " + word[3] + " " + word[4] + xyz + rest + "\n";
  }
  return out;
}

// The same moved by the whole cells `cells`.
inline std::string moved_model(const std::string& text, const std::array<int, 3>& cells) {
  return moved_model_by(
      text, {static_cast<double>(cells[0]), static_cast<double>(cells[1]), static_cast<double>(cells[2])});
}

}  // namespace testing_support
