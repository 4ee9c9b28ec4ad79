// How often a piece of text stands in a report, a console transcript or an output file.
#pragma once

#include <cstddef>
#include <string>

namespace testing_support {

// Occurrences of `piece` in `text`, overlapping ones included.
inline std::size_t count(const std::string& text, const std::string& piece) {
  std::size_t n = 0;
  for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

}  // namespace testing_support
