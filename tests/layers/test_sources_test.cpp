// Checks of the test sources themselves, for what a test must do to pass from any checkout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// A test that starts the real program as another user runs a copy given to that user
// (program_for_others): the build folder may stand in a home that only its owner may enter.
TEST(TestSources, TheProgramRunAsAnotherUserIsACopyOfItsOwn) {
  std::vector<std::string> offenders;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(QUBREX_SOURCE_DIR) / "tests")) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !(name.ends_with(".cpp") || name.ends_with(".hpp"))) continue;
    const std::string text = text_of(entry.path());
    if (text.find("setuid(") != std::string::npos && text.find("QUBREX_BINARY") != std::string::npos &&
        text.find("program_for_others") == std::string::npos)
      offenders.push_back(entry.path().string());
  }
  EXPECT_TRUE(offenders.empty()) << "these start the program as another user from the build folder:\n"
                                 << testing::PrintToString(offenders);
}

}  // namespace
