// How often and where a piece of text stands in a report, a console transcript or an output file.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// Occurrences of `piece` in `text`, overlapping ones included.
inline std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

// The lines of `text` that hold `piece`, in their order, each with its line end.
inline std::string lines_with(const std::string& text, const std::string& piece) {
  std::istringstream in(text);
  std::string kept;
  for (std::string line; std::getline(in, line);)
    if (line.find(piece) != std::string::npos) kept += line + "\n";
  return kept;
}

// The number after each occurrence of `key` in `text`, in their order.
inline std::vector<double> values_after(const std::string& text, const std::string& key) {
  std::vector<double> values;
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    values.push_back(std::strtod(text.c_str() + at + key.size(), nullptr));
  return values;
}

}  // namespace testing_support
