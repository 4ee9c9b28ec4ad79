// Checks of the test sources themselves, for what a test must do to pass from any checkout and for
// the one way a test takes another user's identity and sets up another user's run of the program.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_program.hpp"    // for ChildProgram, ChildSetup
#include "support/runner.hpp"           // for handed_inside, closed_places_check
#include "support/shipped_library.hpp"  // for write_library_ini

namespace {

namespace fs = std::filesystem;

std::string text_of(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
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

// The test sources under `tests` (a tree laid out as the project's tests), relative to it, whose
// code meets `found`, outside its support folder. The fixtures' folder holds no test source, and
// this file names what it looks for.
std::vector<std::string> sources_outside_support(const fs::path& tests,
                                                 const std::function<bool(const std::string& code)>& found) {
  std::vector<std::string> sources;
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
    if (found(cxx ? code_of(text) : text)) sources.push_back(relative.generic_string());
  }
  std::sort(sources.begin(), sources.end());
  return sources;
}

// The test sources that switch identity outside the support folder.
std::vector<std::string> identity_switches(const fs::path& tests) {
  return sources_outside_support(tests, switches_identity);
}

// What sets up a run as another user by hand: the identity taken, a copy of the program made, a
// file or folder given to a user or a group, the in-process checks of another user starting the
// program (which would run the build's, in a folder that user may not enter).
bool sets_up_another_users_run(const std::string& code) {
  static const std::regex by_hand(R"(\b(take_identity|program_for_others|l?chown|fchown(at)?)\s*\()");
  return std::regex_search(code, by_hand) || (code.find("as_unprivileged_user") != std::string::npos &&
                                              code.find("QUBREX_BINARY") != std::string::npos);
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

// A test that runs the program as another user sets that run up through tests/support/runner.hpp
// alone (RunBy): the copy of the program and its library that user may read, the folders given to
// it, its kelpo.ini, the identity taken, and the check that the run is handed no place inside the
// checkout. No test gives its files to a user or a group by hand.
TEST(TestSources, OnlyTheSupportFolderSetsUpAnotherUsersRun) {
  const auto found =
      sources_outside_support(fs::path(QUBREX_SOURCE_DIR) / "tests", sets_up_another_users_run);
  EXPECT_TRUE(found.empty()) << "these set up another user's run by hand (use support/runner.hpp):\n"
                             << testing::PrintToString(found);
}

// The identity taken, a program copied, a folder given to a group and the checks of another user
// starting the program are found in a test's code; the support folder's own and a comment that
// names them are not.
TEST(TestSources, CheckFindsARunSetUpByHandOutsideTheSupportFolder) {
  EXPECT_EQ(sources_outside_support(fs::path(QUBREX_TEST_DATA) / "layers" / "run_setup" / "tests",
                                    sets_up_another_users_run),
            (std::vector<std::string>{"e2e/checks_start_program_test.cpp", "e2e/copies_program_test.cpp",
                                      "e2e/group_folder_test.cpp", "e2e/takes_identity_test.cpp"}));
}

// What a run by another user is handed that lies inside a folder that user may not enter (the
// checkout, the build) is found, each place once, and fails the test as the program starts; a
// folder whose name only begins as the checkout's, and a copy's library, are no such place.
TEST(TestSources, ARunByAnotherUserHandedAPlaceInsideTheCheckoutFailsItsTest) {
  const fs::path top = fs::path(testing::TempDir()) / "closed_places";
  fs::remove_all(top);
  const fs::path checkout = top / "checkout", home = top / "session/home";
  fs::create_directories(home / ".config/kelpo");
  const std::vector<fs::path> closed{checkout, checkout / "build/src"};
  testing_support::ChildSetup setup;
  setup.dir = top / "session/work";
  setup.home = home;
  setup.input = "answers.txt";
  const auto ini = [&home](const std::string& library) { testing_support::write_library_ini(home, library); };
  const std::string copy = (top / "session/program/qubrex").string();
  ini((top / "session/program/LibKelpo").string());
  EXPECT_EQ(testing_support::handed_inside(copy, {"job.inp", "%" + (top / "checkout-old/w.par").string()},
                                           setup, closed),
            std::vector<std::string>{});
  ini((checkout / "LibKelpo").string());
  setup.input = (checkout / "examples/answers.txt").string();
  const std::string built = (checkout / "build/src/qubrex").string();
  EXPECT_EQ(testing_support::handed_inside(built, {"job.inp", "%" + (checkout / "examples/w.par").string()},
                                           setup, closed),
            (std::vector<std::string>{
                "the program: " + built, "an argument: %" + (checkout / "examples/w.par").string(),
                "the standard input: " + (checkout / "examples/answers.txt").string(),
                "a line of kelpo.ini:  FILE  TABL  " + (checkout / "LibKelpo/kelpo.tab").string(),
                "a line of kelpo.ini:  FILE  WAVE  " + (checkout / "LibKelpo/WAVEF").string()}));
  // The check of a run by another user fails the test as the program starts: the copy's kelpo.ini
  // naming the wave functions of the checkout.
  setup.input = "answers.txt";
  testing_support::write_library_ini(home, top / "session/program/LibKelpo",
                                     {{"WAVE", (checkout / "LibKelpo/WAVEF").string()}});
  setup.check = testing_support::closed_places_check("as the user nobody", closed);
  EXPECT_NONFATAL_FAILURE(testing_support::ChildProgram(copy, {"job.inp"}, setup),
                          "a line of kelpo.ini:  FILE  WAVE  " + (checkout / "LibKelpo/WAVEF").string());
  fs::remove_all(top);
}

}  // namespace
