// Free-format items of the species print-outs (numbers as a list-directed write shows them), and trimming.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace species::listing {

inline std::string item(int value) { return " " + std::to_string(value); }
inline std::string item(long long value) { return " " + std::to_string(value); }
inline std::string item(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " %.8g", value);
  return buf;
}

// The text without its leading and trailing blanks.
inline std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace species::listing
