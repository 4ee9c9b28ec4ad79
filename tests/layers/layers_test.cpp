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
    "file_identity", "folder",   "line_reader", "resources", "unfinished_outputs", "run_files",
    "run_lock",      "commands", "interrupts",  "platform",  "scripted_platform",
};

// The shell's own files, bottom up, in the same way: the records and text routines every room
// shares, then the file table, the error block above it, and the dialogues that use them all.
const std::vector<std::string> shell_order = {
    // Records, names, pure text and the two interfaces every room uses (the writers, whose streams
    // the file table keeps, and the run's mode): they include no file of the shell above them.
    "shell_text",
    "streams",
    "writers",
    "run_mode",
    "open_mode",
    "file_outcome",
    "open_refusal",
    "calcul_option",
    "gridmodule",
    "contourmodule",
    "planmodule",
    "fourier_summary",
    "critpoint",
    "data_files",
    "interpreter",
    "path_text",
    "paths",
    "file_decision",
    "dated_names",
    "staged_output",
    // The file table, then what writes through it.
    "filemodule",
    "file_roads",
    "notice_counts",
    "menu",
    "errors",
    "matrix_listing",
    "reader_place",
    "stream_lines",
    "system_command",
    "library_files",
    "initfile",
    "dialogue",
    "kind_menus",
    "askopenfile",
    "standard_streams",
};

// The folders whose files keep an order of their own, by folder name.
struct FolderOrder {
  std::string folder;
  std::string owner;  // the words of a message: "the platform's"
  const std::vector<std::string>* order;
};
const std::vector<FolderOrder> folder_orders = {
    {"platform", "the platform's", &platform_order},
    {"shell", "the shell's", &shell_order},
};

// The ordered folder of a path relative to src/ ("shell/errors.cpp" -> the shell's), else nullptr.
const FolderOrder* ordered_folder(const std::string& relative) {
  for (const FolderOrder& f : folder_orders)
    if (relative.starts_with(f.folder + "/")) return &f;
  return nullptr;
}

// The place of a file in its folder's order ("platform/run_lock.cpp" -> 4); -1 when it has none.
int place_in(const FolderOrder& folder, const std::string& relative) {
  const std::string stem = fs::path(relative).stem().string();
  for (std::size_t i = 0; i < folder.order->size(); ++i)
    if ((*folder.order)[i] == stem) return static_cast<int>(i);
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

// The file an include names, relative to src/, found as the compiler finds a quoted include: beside
// the includer first ("errors.hpp", "../shell/errors.hpp"), then from src/ ("shell/errors.hpp"). A
// name found in neither place is read as written from src/ when it names a folder, else as a file
// beside the includer, so that a loop is caught however its include is written.
std::string resolved_include(const fs::path& src, const std::string& includer, const std::string& included) {
  const fs::path beside = (fs::path(includer).parent_path() / included).lexically_normal();
  const bool from_top = fs::path(included).lexically_normal().has_parent_path() &&
                        !included.starts_with("./") && !included.starts_with("../");
  if (fs::is_regular_file(src / beside)) return beside.generic_string();
  if (fs::is_regular_file(src / included) || from_top)
    return fs::path(included).lexically_normal().generic_string();
  return beside.generic_string();
}

// Every include of a project header that points to a higher layer, or inside an ordered folder (the
// platform, the shell) to a file above the includer, and every folder or ordered file missing from
// the orders, as "file:line: text".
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
    const FolderOrder* folder = ordered_folder(rel);
    const int place = folder != nullptr ? place_in(*folder, rel) : -1;
    if (folder != nullptr && place < 0) found.push_back(rel + ": file not in " + folder->owner + " order");
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch m;
      if (!std::regex_search(line, m, include_line)) continue;
      const std::string included = resolved_include(src, rel, m[1].str());
      const int to = layer_of(included);
      if (to < 0) continue;  // a header beside the includer or a system header
      const std::string where = rel + ":" + std::to_string(number) + ": " + line;
      if (from >= 0 && to > from) found.push_back(where);
      // Inside an ordered folder: its own header, or one below it.
      if (folder != nullptr && place >= 0 && ordered_folder(included) == folder &&
          fs::path(included).stem() != fs::path(rel).stem()) {
        const int below = place_in(*folder, included);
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

// Inside the shell: the back edge of a loop (the file table reaching the error block, which writes
// through it) is found, and so is a file without a place; the edge that goes down is not.
TEST(Layers, CheckFindsALoopInsideTheShell) {
  auto found = violations(fs::path(QUBREX_TEST_DATA) / "layers" / "shell" / "src");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{
                       "shell/filemodule.cpp:3: #include \"shell/errors.hpp\"  // upward: closes a loop",
                       "shell/helpers.hpp: file not in the shell's order",
                   }))
      << joined(found);
}

// An include written without its folder, or through the folder above, is the file the compiler
// finds: the loop it closes and the layer it reaches up to are found as with the folder written.
TEST(Layers, CheckResolvesAnIncludeWrittenWithoutItsFolder) {
  auto found = violations(fs::path(QUBREX_TEST_DATA) / "layers" / "bare" / "src");
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found,
            (std::vector<std::string>{
                "lib/text.hpp:2: #include \"../shell/errors.hpp\"  // upward, through the folder above",
                "shell/filemodule.cpp:3: #include \"errors.hpp\"  // upward: closes a loop",
            }))
      << joined(found);
}

}  // namespace
