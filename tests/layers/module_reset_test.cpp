// Every module's global state is reset by the test session: each `State state;` defined in src/ has
// its `<module>::reset();` call in tests/support/session.cpp, so that a module added later cannot be
// left out and carry one test's run into the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A module state found in a source: where it is defined and the namespace that owns it.
struct ModuleState {
  std::string place;   // "file:line"
  std::string module;  // "shell::select_module"
};

// The `State state;` definitions of one source text (not the `extern` declarations), each with its
// enclosing named namespaces joined by "::". Namespaces close on the `}  // namespace` lines that the
// formatter writes.
std::vector<ModuleState> module_states(const std::string& text, const std::string& file) {
  static const std::regex opening(R"(^\s*namespace\s*([A-Za-z_][\w:]*)?\s*\{\s*(//.*)?$)");
  static const std::regex closing(R"(^\s*\}\s*//\s*namespace\b.*$)");
  static const std::regex definition(R"(^\s*(inline\s+)?State\s+state\s*(\{\s*\})?;)");
  std::vector<ModuleState> found;
  std::vector<std::string> open;
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    std::smatch m;
    if (std::regex_match(line, m, opening)) {
      open.push_back(m[1].str());
    } else if (std::regex_match(line, closing)) {
      if (!open.empty()) open.pop_back();
    } else if (std::regex_search(line, definition)) {
      std::string module;
      for (const std::string& name : open)
        if (!name.empty()) module += (module.empty() ? "" : "::") + name;
      found.push_back({file + ":" + std::to_string(number), module});
    }
  }
  return found;
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ModuleReset, TheSessionResetsEveryModuleStateOfTheSources) {
  const fs::path root(QUBREX_SOURCE_DIR);
  const std::string session = file_text(root / "tests/support/session.cpp");
  ASSERT_FALSE(session.empty());
  std::vector<ModuleState> states;
  for (const auto& entry : fs::recursive_directory_iterator(root / "src")) {
    const auto ext = entry.path().extension();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".hpp")) continue;
    const std::string rel = fs::relative(entry.path(), root).generic_string();
    for (const ModuleState& s : module_states(file_text(entry.path()), rel)) states.push_back(s);
  }
  // The scan sees the states it must: a few modules of different layers and forms.
  std::vector<std::string> modules;
  for (const ModuleState& s : states) modules.push_back(s.module);
  for (const char* known : {"filemodule", "shell::select_module", "interpreter", "vdwaals", "integration"})
    EXPECT_NE(std::find(modules.begin(), modules.end(), known), modules.end()) << known;

  std::string missing;
  for (const ModuleState& s : states) {
    if (s.module.empty())
      missing += s.place + ": a State outside a named namespace\n";
    else if (session.find(" " + s.module + "::reset();") == std::string::npos)
      missing += s.place + ": no " + s.module + "::reset(); in tests/support/session.cpp\n";
  }
  EXPECT_TRUE(missing.empty()) << missing;
}

TEST(ModuleReset, ScanNamesTheNamespaceOfEachDefinition) {
  const std::string text =
      "namespace outer {\n"
      "namespace {\n"
      "int helper() { return 0; }\n"
      "}  // namespace\n"
      "extern State state;\n"
      "State state;\n"
      "namespace inner {\n"
      "inline State state;\n"
      "}  // namespace inner\n"
      "namespace fs = std::filesystem;\n"
      "}  // namespace outer\n"
      "namespace a::b {\n"
      "State state{};\n"
      "}  // namespace a::b\n";
  const auto found = module_states(text, "x.hpp");
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].place, "x.hpp:6");
  EXPECT_EQ(found[0].module, "outer");
  EXPECT_EQ(found[1].module, "outer::inner");
  EXPECT_EQ(found[2].module, "a::b");
}

}  // namespace
