// The source folders form one-way layers: a file includes only its own folder and the folders below.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The layers, bottom up: the one place where their order is written. A new folder of src/ gets its
// place here when it lands.
const std::vector<std::string> layer_order = {
    "platform",    "lib",    "shell",       "quadrature", "model",          "symmetry",
    "atomtypes",   "loader", "density",     "selection",  "grids",          "statistics",
    "plots",       "maps",   "reflections", "gridtools",  "electrostatics", "topology",
    "integration", "basins", "fasttables",  "energies",   "commands",
};

// The platform's own files, bottom up, by their names without extension: a file of the platform
// includes its own header and the platform headers below it only, so that its parts never reach
// one another in a loop. A new file of the platform gets its place here.
const std::vector<std::string> platform_order = {
    "line_reader", "resources",  "unfinished_outputs", "run_files",         "run_lock",
    "commands",    "interrupts", "platform",           "scripted_platform",
};

// The place of a platform file in that order ("platform/run_lock.cpp" -> 4); -1 when it has none.
int platform_place(const std::string& relative) {
  const std::string stem = fs::path(relative).stem().string();
  for (std::size_t i = 0; i < platform_order.size(); ++i)
    if (platform_order[i] == stem) return static_cast<int>(i);
  return -1;
}

// The layer of a path relative to src/ ("grids/cube_file.hpp" -> "grids"); -1 for files at the top
// (main.cpp), which may include anything. Nested folders belong to their top folder.
int layer_of(const std::string& relative) {
  const auto slash = relative.find('/');
  if (slash == std::string::npos) return -1;
  const std::string top = relative.substr(0, slash);
  for (std::size_t i = 0; i < layer_order.size(); ++i)
    if (layer_order[i] == top) return static_cast<int>(i);
  return -2;
}

// Every include of a project header that points to a higher layer, or inside the platform to a file
// above the includer, and every folder or platform file missing from the orders, as
// "file:line: text".
std::vector<std::string> violations(const fs::path& src) {
  std::vector<std::string> found;
  const std::regex include_line(R"(^\s*#\s*include\s*"([^"]+)\")");
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    if (!entry.is_regular_file()) continue;
    const auto ext = entry.path().extension();
    if (ext != ".cpp" && ext != ".hpp" && ext != ".h") continue;
    const std::string rel = fs::relative(entry.path(), src).generic_string();
    const int from = layer_of(rel);
    if (from == -2) {
      found.push_back(rel + ": folder not in the layer order");
      continue;
    }
    const bool in_platform = rel.starts_with("platform/");
    const int place = in_platform ? platform_place(rel) : -1;
    if (in_platform && place < 0) found.push_back(rel + ": file not in the platform's order");
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const std::string included = m[1].str();
      const int to = layer_of(included);
      if (to < 0) continue;  // a header beside the includer or a system header
      const std::string where = rel + ":" + std::to_string(number) + ": " + line;
      if (from >= 0 && to > from) found.push_back(where);
      // Inside the platform: its own header, or one below it.
      if (in_platform && place >= 0 && included.starts_with("platform/") &&
          fs::path(included).stem() != fs::path(rel).stem()) {
        const int below = platform_place(included);
        if (below < 0 || below >= place) found.push_back(where);
      }
    }
  }
  return found;
}

std::string joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "\n";
  return s;
}

TEST(Layers, SourceIncludesOnlyDownward) {
  const auto found = violations(fs::path(QUBREX_SOURCE_DIR) / "src");
  EXPECT_TRUE(found.empty()) << joined(found);
}

TEST(Layers, CheckFindsAnUpwardInclude) {
  const fs::path fixtures = fs::path(QUBREX_TEST_DATA) / "layers";
  EXPECT_TRUE(violations(fixtures / "downward" / "src").empty());
  const auto found = violations(fixtures / "upward" / "src");
  ASSERT_EQ(found.size(), 1u) << joined(found);
  EXPECT_EQ(found[0], "lib/a.hpp:2: #include \"shell/errors.hpp\"  // upward");
}

// Inside the platform: a file that reaches a platform file above it (or one without a place in the
// order), and a file without a place, are found; the file's own header and those below are not.
TEST(Layers, CheckFindsAnUpwardIncludeInsideThePlatform) {
  auto found = violations(fs::path(QUBREX_TEST_DATA) / "layers" / "platform" / "src");
  std::sort(found.begin(), found.end());  // in any order the folder is listed
  EXPECT_EQ(found, (std::vector<std::string>{
                       "platform/notes.cpp: file not in the platform's order",
                       "platform/run_files.cpp:5: #include \"platform/interrupts.hpp\"  // upward",
                       "platform/run_files.cpp:6: #include \"platform/notes.hpp\"  // no place",
                   }))
      << joined(found);
}

}  // namespace
