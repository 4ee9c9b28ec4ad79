// Free-format items of the species print-outs: numbers as a list-directed write shows them.
#pragma once

#include <cstdio>
#include <string>

namespace species::listing {

inline std::string item(int value) { return " " + std::to_string(value); }
inline std::string item(long long value) { return " " + std::to_string(value); }
inline std::string item(double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, " %.8g", value);
  return buf;
}

}  // namespace species::listing
