// A numeric routine that cannot go on: the failure it throws, which the run context turns into
// the fatal error block (the library itself writes to no report).
#pragma once

#include <exception>
#include <string>
#include <vector>

namespace lib {

// text1..text3 are the lines of the error block; report_lines, when given, go to the report
// before it (the data that made the routine fail).
struct Failure : std::exception {
  std::string text1, text2, text3;
  std::vector<std::string> report_lines;
  Failure(std::string t1, std::string t2 = {}, std::string t3 = {}, std::vector<std::string> lines = {})
      : text1(std::move(t1)), text2(std::move(t2)), text3(std::move(t3)), report_lines(std::move(lines)) {}
  const char* what() const noexcept override { return text1.c_str(); }
};

}  // namespace lib
