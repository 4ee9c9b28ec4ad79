// Every shipped example run by an ordinary user (the user nobody when the tests run as root) under
// the umask 0277, which makes every file the run makes read-only for its owner: the run ends well
// and writes the same files, byte for byte, as under the usual umask 0022 (dates, times and the
// run's folder aside). A file the run made earlier in the run (INTE's transcript, a default output
// written twice) is the run's own to write again, and so are its own files of an earlier run in the
// folder when the example is run again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "e2e/example_outputs.hpp"  // for kExampleRunOnceFromTheTop
#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/runner.hpp"
#include "support/session.hpp"
#include "support/shipped_examples.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::kIdentityNotTaken;
using testing_support::Session;

// The runner of a run: the user nobody when the tests run as root and `nobody` asks it, else the
// tests' own user. Another user runs a copy of the program and its library in a folder of the
// session's own (the build's folder may be closed to it).
testing_support::RunBy runner_in(const Session& s, bool nobody) {
  return {nobody && ::geteuid() == 0 ? testing_support::user_nobody() : testing_support::tests_user(), s};
}

// Runs the commands file in the folder under the umask, as nobody when the tests run as root and
// `nobody` asks it (the session's folders given to it first); the exit status, -1 when it ended
// otherwise, kIdentityNotTaken when the identity could not be taken.
int run_in(const Session& s, const fs::path& folder, const std::string& commands, mode_t mask,
           bool nobody = true) {
  const testing_support::RunBy by = runner_in(s, nobody);
  testing_support::ChildSetup setup = testing_support::in_session(s);
  setup.dir = folder;
  setup.home = folder / "home";  // each run makes its own kelpo.ini, as a new user's first run does
  setup.prepare = [mask] { ::umask(mask); };
  ChildProgram run(by.program(), {commands}, by.setup(setup, {s.dir.parent_path()}));
  return testing_support::exit_status(run.finish(900));
}

// A file's text with what differs from run to run masked: every figure of a line that tells a date,
// a time (a plot shows the hour and minute it was drawn) or the processor's seconds, and the run's
// folder.
std::string masked(const fs::path& file, const fs::path& folder) {
  static const std::regex told(
      R"(\d\d/\d\d/\d\d\d\d|\d\d:\d\d:\d\d|\(\d\d : \d\d\) show|CreationDate|CPU|[Tt]ime|[Ss]econds|_\d{8}_\d{6})");
  // A number with the blanks before it, so that a time of more figures than the other run's (10.5 s
  // against 9.5 s in the same field) reads alike.
  static const std::regex figure(R"( *\d[\d.]*)");
  std::string text = Session::read_file(file);
  for (std::size_t at = text.find(folder.string()); at != std::string::npos;
       at = text.find(folder.string(), at + 1))
    text.replace(at, folder.string().size(), std::string(folder.string().size(), '~'));
  std::string out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // Only a line holding a '/', a ':', a '_' or one of the words can tell one (a map's lines of
    // numbers, nearly all of its text, never go through the expression).
    const bool may_tell = line.find_first_of("/:_") != std::string::npos ||
                          line.find("CreationDate") != std::string::npos ||
                          line.find("CPU") != std::string::npos || line.find("ime") != std::string::npos ||
                          line.find("econds") != std::string::npos;
    if (may_tell && std::regex_search(line, told)) line = std::regex_replace(line, figure, "#");
    out += line + "\n";
    start = end + 1;
  }
  return out;
}

// The files of a folder (not its subfolders) by name, masked.
std::map<std::string, std::string> files_of(const fs::path& folder) {
  std::map<std::string, std::string> files;
  static const std::regex dated(R"(_\d{8}_\d{6})");
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file())
      files[std::regex_replace(entry.path().filename().string(), dated, "_dated")] =
          masked(entry.path(), folder);
  return files;
}

class RestrictiveUmask : public testing::TestWithParam<std::string> {};

TEST_P(RestrictiveUmask, AnExampleWritesWhatItWritesUnderTheUsualUmask) {
  const std::string& name = GetParam();
  Session s;
  // Folders of one length: the report's fixed fields that hold the folder keep their widths.
  const fs::path usual = s.dir / "usual", restrictive = s.dir / "tight";
  for (const fs::path& folder : {usual, restrictive}) {
    fs::create_directories(folder / "home");
    for (const auto& entry : fs::directory_iterator(fs::path(QUBREX_SOURCE_DIR) / "examples"))
      if (entry.is_regular_file() && !fs::exists(folder / entry.path().filename()))
        fs::copy_file(entry.path(), folder / entry.path().filename());
  }
  ASSERT_EQ(run_in(s, usual, name, 0022), 0) << Session::read_file(usual / "console.txt");
  const int status = run_in(s, restrictive, name, 0277);
  ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the user nobody";
  EXPECT_EQ(status, 0) << Session::read_file(restrictive / "console.txt");
  const auto expected = files_of(usual);
  const auto written = files_of(restrictive);
  ASSERT_EQ(written.size(), expected.size());
  for (const auto& [file, text] : expected) {
    SCOPED_TRACE(file);
    ASSERT_EQ(written.count(file), 1u);
    EXPECT_EQ(written.at(file), text);
  }
  // Made read-only for its owner, as the umask asks.
  struct stat report {};
  ASSERT_EQ(::stat((restrictive / (fs::path(name).stem().string() + ".out")).c_str(), &report), 0);
  EXPECT_EQ(report.st_mode & 0777, 0400u);
}

// The same example again in its folder, under the umask 0277, as the tests' user and as nobody: the
// second run replaces the run's own files of the first (its report, check file and INTE's working
// files, read-only for their owner) and ends well, and every other file the first run wrote is still
// there, under its name or kept under a dated name beside it (dates and times aside).
TEST_P(RestrictiveUmask, TheSameExampleRunsAgainInItsFolder) {
  const std::string& name = GetParam();
  const std::string report = fs::path(name).stem().string() + ".out";
  const std::set<std::string> own_files = {report, "qubrex.check", "integr.tmp", "integrate_atom.incl",
                                           "console.txt"};
  static const std::regex stamp(R"(_\d{8}_\d{6}(_\d+)?)");
  for (const bool nobody : {false, true}) {
    if (nobody && ::geteuid() != 0) continue;
    SCOPED_TRACE(nobody ? "as the user nobody" : "as the tests' user");
    Session s;
    const fs::path folder = s.dir / "again";
    fs::create_directories(folder / "home");
    for (const auto& entry : fs::directory_iterator(fs::path(QUBREX_SOURCE_DIR) / "examples"))
      if (entry.is_regular_file()) fs::copy_file(entry.path(), folder / entry.path().filename());
    const int first = run_in(s, folder, name, 0277, nobody);
    ASSERT_NE(first, kIdentityNotTaken) << "the test could not take the identity of the user nobody";
    ASSERT_EQ(first, 0) << Session::read_file(folder / "console.txt");
    std::map<std::string, std::string> written;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) written[entry.path().filename().string()] = masked(entry.path(), folder);
    EXPECT_EQ(run_in(s, folder, name, 0277, nobody), 0) << Session::read_file(folder / "console.txt");
    // The second run's report, ended as a run ends (at the end of the commands or at STOP).
    const std::string second = Session::read_file(folder / report);
    EXPECT_TRUE(second.find(" end of qubrex program") != std::string::npos ||
                second.find(" end of qubrex software") != std::string::npos)
        << second;
    // Each name of the folder, its date stamp taken away, and what it holds.
    std::multimap<std::string, std::string> now;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file())
        now.emplace(std::regex_replace(entry.path().filename().string(), stamp, ""),
                    masked(entry.path(), folder));
    EXPECT_EQ(now.count(report), 1u) << "the report of the first run is kept beside the second's";
    for (const auto& [file, text] : written) {
      if (own_files.count(file) > 0) continue;
      SCOPED_TRACE(file);
      const auto [from, to] = now.equal_range(file);
      const std::string& first_text = text;
      EXPECT_TRUE(std::any_of(from, to, [&first_text](const auto& kept) {
        return kept.second == first_text;
      })) << "the first run's file is lost";
    }
  }
}

// Under the umask 0477 every file the run makes is write-only for its owner: the second INTE of a run
// takes INTE's transcript, which the first made and the run cannot read, as its own, as the tests'
// user and as nobody.
TEST(RestrictiveUmaskRun, TheSecondInteTakesTheTranscriptTheRunMadeWithoutReadingIt) {
  const std::string inte = "INTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n11 11 11\n\n";
  for (const bool nobody : {false, true}) {
    if (nobody && ::geteuid() != 0) continue;
    SCOPED_TRACE(nobody ? "as the user nobody" : "as the tests' user");
    Session s;
    const fs::path folder = s.dir / "twice";
    fs::create_directories(folder / "home");
    fs::copy_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par", folder / "water.par");
    std::ofstream(folder / "job.inp") << "water.par\n" << inte << inte << "STOP\n";
    const int status = run_in(s, folder, "job.inp", 0477, nobody);
    ASSERT_NE(status, kIdentityNotTaken) << "the test could not take the identity of the user nobody";
    EXPECT_EQ(status, 0) << Session::read_file(folder / "console.txt");
    struct stat transcript {};
    ASSERT_EQ(::stat((folder / "integr.tmp").c_str(), &transcript), 0);
    EXPECT_EQ(transcript.st_mode & 0777, 0200u);
  }
}

// The example that takes minutes is left to the suite's one run of it (and checked by hand).
std::vector<std::string> examples() {
  std::vector<std::string> names = testing_support::shipped_commands_files();
  std::erase(names, testing_support::kExampleRunOnceFromTheTop);
  return names;
}

INSTANTIATE_TEST_SUITE_P(EveryCommandsFile, RestrictiveUmask, testing::ValuesIn(examples()),
                         testing_support::ExampleName());

}  // namespace
