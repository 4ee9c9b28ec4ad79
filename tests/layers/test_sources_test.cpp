// Checks of the test sources themselves, for what a test must do to pass from any checkout and for
// the one way a test takes another user's identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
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
  const std::regex takes_identity(R"(\b(setuid|run_as|take_identity)\()");
  std::vector<std::string> offenders;
  for (const auto& entry : fs::recursive_directory_iterator(fs::path(QUBREX_SOURCE_DIR) / "tests")) {
    const std::string name = entry.path().filename().string();
    if (!entry.is_regular_file() || !(name.ends_with(".cpp") || name.ends_with(".hpp"))) continue;
    const std::string text = text_of(entry.path());
    if (std::regex_search(text, takes_identity) && text.find("QUBREX_BINARY") != std::string::npos &&
        text.find("program_for_others") == std::string::npos)
      offenders.push_back(entry.path().string());
  }
  EXPECT_TRUE(offenders.empty()) << "these start the program as another user from the build folder:\n"
                                 << testing::PrintToString(offenders);
}

// The code of a C++ source: its comments dropped, its string and character literals kept (a shell
// line in a string is code).
std::string code_of(const std::string& text) {
  std::string code;
  std::size_t i = 0;
  const auto copy_to = [&](std::size_t end) {
    end = std::min(end, text.size());
    code.append(text, i, end - i);
    i = end;
  };
  while (i < text.size()) {
    const bool word_before =
        i > 0 && (std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_');
    if (text.compare(i, 2, "//") == 0) {
      i = std::min(text.find('\n', i), text.size());
    } else if (text.compare(i, 2, "/*") == 0) {
      const std::size_t end = text.find("*/", i + 2);
      i = end == std::string::npos ? text.size() : end + 2;
      code += ' ';
    } else if (text.compare(i, 2, "R\"") == 0 && !word_before) {
      const std::size_t open = text.find('(', i + 2);
      const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
      const std::size_t end = open == std::string::npos ? text.size() : text.find(close, open);
      copy_to(end == std::string::npos ? text.size() : end + close.size());
    } else if (text[i] == '"' || (text[i] == '\'' && !word_before)) {  // not a digit separator
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != text[i] && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
      copy_to(end + 1);
    } else {
      code += text[i++];
    }
  }
  return code;
}

// What switches a process to another user: the system calls, and the commands that run a program
// as another user (in a shell line).
bool switches_identity(const std::string& code) {
  static const std::regex call(R"(\b(set(e|re|res|fs)?[ug]id|setgroups)\s*\()");
  static const std::regex command(R"(\b(setpriv|runuser)\b|(^|[\s"'`(;&|])su\s)");
  return std::regex_search(code, call) || std::regex_search(code, command);
}

// The test sources under `tests` (a tree laid out as the project's tests) that switch identity
// outside its support folder, relative to it. The fixtures' folder holds no test source, and this
// file names what it looks for.
std::vector<std::string> identity_switches(const fs::path& tests) {
  std::vector<std::string> found;
  for (auto it = fs::recursive_directory_iterator(tests); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path relative = it->path().lexically_relative(tests);
    if (it->is_directory() && (relative == "support" || relative == "data")) {
      it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file() || relative == fs::path("layers") / "test_sources_test.cpp") continue;
    const std::string extension = it->path().extension().string();
    const bool cxx = extension == ".cpp" || extension == ".hpp" || extension == ".h";
    if (!cxx && extension != ".py" && extension != ".sh" && extension != ".cmake" && extension != ".txt")
      continue;
    const std::string text = text_of(it->path());
    if (switches_identity(cxx ? code_of(text) : text)) found.push_back(relative.generic_string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Another user's identity is taken in one place, tests/support/identity.hpp: no test writes its own
// switch, which would leave out a group, or keep a way back to root, that the one place does not.
TEST(TestSources, OnlyTheSupportFolderSwitchesIdentity) {
  const auto found = identity_switches(fs::path(QUBREX_SOURCE_DIR) / "tests");
  EXPECT_TRUE(found.empty()) << "these switch identity outside tests/support (use support/identity.hpp):\n"
                             << testing::PrintToString(found);
}

// A call in a test's code and a command in a shell line are found; the support folder's own switch,
// a comment that names a call and a file mode's "setgid bit" are not.
TEST(TestSources, CheckFindsAnIdentitySwitchOutsideTheSupportFolder) {
  EXPECT_EQ(identity_switches(fs::path(QUBREX_TEST_DATA) / "layers" / "identity" / "tests"),
            (std::vector<std::string>{"e2e/own_switch_test.cpp", "e2e/shell_line_test.cpp"}));
}

}  // namespace
