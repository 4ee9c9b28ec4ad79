// The source folders form one-way layers: a file includes only its own folder and the folders below.
#include <gtest/gtest.h>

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

// Every include of a project header that points to a higher layer, and every folder missing from
// the order, as "file:line: text".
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
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const int to = layer_of(m[1].str());
      if (to < 0) continue;  // a header beside the includer or a system header
      if (from >= 0 && to > from) found.push_back(rel + ":" + std::to_string(number) + ": " + line);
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

}  // namespace
