// The shipped example commands files, for the tests that run each of them as a test of its own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

// The commands files of examples/ (their names, sorted).
inline std::vector<std::string> shipped_commands_files() {
  std::vector<std::string> names;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples"))
    if (entry.is_regular_file() && entry.path().extension() == ".inp")
      names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A test's name for a commands file: its stem, with every character a test name cannot hold made "_".
struct ExampleName {
  std::string operator()(const testing::TestParamInfo<std::string>& info) const {
    std::string name = std::filesystem::path(info.param).stem().string();
    for (char& c : name)
      if (std::isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
    return name;
  }
};

}  // namespace testing_support
