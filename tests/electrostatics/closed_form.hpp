// The potentials of tools/potential_accuracy.py, the closed form of the model's density apart from the
// program (numpy and scipy's incomplete gamma functions, no table), for the accuracy tests of ELEC.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/outside_tools.hpp"
#include "support/session.hpp"

namespace closed_form {

// The interpreter that runs the script: python3 with scipy (numpy comes with it).
inline testing_support::OutsideTool python() { return testing_support::python_with("scipy"); }

// The rows of numbers the script prints for these arguments (run in `dir`, its output kept there as
// closed_form.txt); a failure naming its output when it does not end well. A row that begins with
// a word (a species' name) keeps that word as its first entry of `names`, in the row's order.
struct Output {
  std::vector<std::vector<double>> rows;
  std::vector<std::string> names;  // per row: the word that began it, or empty
};

inline Output run(const std::filesystem::path& dir, const std::string& arguments) {
  const std::string script = std::string(QUBREX_SOURCE_DIR) + "/tools/potential_accuracy.py";
  const std::string out = (dir / "closed_form.txt").string();
  const std::string line = python().command + " '" + script + "' " + arguments + " > '" + out + "' 2>&1";
  const int status = std::system(line.c_str());
  const std::string text = testing_support::Session::read_file(out);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
  Output result;
  std::istringstream lines(text);
  for (std::string row; std::getline(lines, row);) {
    std::istringstream words(row);
    std::string first;
    if (!(words >> first)) continue;
    std::vector<double> values;
    std::string name;
    char* end = nullptr;
    const double value = std::strtod(first.c_str(), &end);
    if (end != nullptr && *end == '\0')
      values.push_back(value);
    else
      name = first;
    for (double x = 0; words >> x;) values.push_back(x);
    result.rows.push_back(values);
    result.names.push_back(name);
  }
  return result;
}

}  // namespace closed_form
