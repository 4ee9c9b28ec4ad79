// Whether, how often and where a piece of text stands in a report, a console transcript or an output
// file.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// Whether `part` stands anywhere in `text`.
inline bool has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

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

// The number after the first occurrence of `label` in `text`, on that line (NaN when there is none),
// and, when asked, the rest of the line after the number.
inline double value_after(const std::string& text, const std::string& label, std::string* rest = nullptr) {
  const auto at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  const std::string line = text.substr(at + label.size(), text.find('\n', at) - at - label.size());
  std::istringstream in(line);
  double x = std::nan("");
  in >> x;
  if (rest != nullptr) {
    std::getline(in, *rest);
    rest->erase(rest->find_last_not_of(' ') + 1);
  }
  return x;
}

}  // namespace testing_support
