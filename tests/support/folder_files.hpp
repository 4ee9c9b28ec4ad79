// The files of a test's folder, by the pattern of their names: what a run left beside its outputs
// (a temporary file, a dated name).
#pragma once

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace testing_support {

// The entries of `folder` (not its subfolders) whose whole name matches `pattern`.
inline std::vector<std::filesystem::path> matching_files(const std::filesystem::path& folder,
                                                         const std::string& pattern) {
  std::vector<std::filesystem::path> found;
  const std::regex re(pattern);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    if (std::regex_match(entry.path().filename().string(), re)) found.push_back(entry.path());
  return found;
}

}  // namespace testing_support
