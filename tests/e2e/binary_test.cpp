// The real program as a subprocess: a new user's HOME, stdin closed, exit status and files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/session.hpp"

namespace {

using testing_support::Session;

// Runs the program in the session's directory with HOME set to the session's and stdin closed.
int run_binary(const Session& s, const std::string& argument) {
  const std::string line = "cd '" + s.dir.string() + "' && HOME='" + s.home.string() +
                           "' '" QUBREX_BINARY "' '" + argument + "' < /dev/null > console.txt 2>&1";
  const int status = std::system(line.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

const std::string kModel = Session::read_file(std::filesystem::path(QUBREX_TEST_DATA) / "e2e/n2.par");

TEST(Binary, OrderlyRunExitsWithZero) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nSYST echo hello > hello.txt\nHELP\n");
  EXPECT_EQ(run_binary(s, "job.inp"), 0);
  EXPECT_EQ(Session::read_file(s.dir / "hello.txt"), "hello\n");
  EXPECT_NE(Session::read_file(s.dir / "job.out").find(" Command::: SYST echo hello > hello.txt\n"),
            std::string::npos);
  EXPECT_EQ(Session::read_file(s.home / ".config/kelpo/kelpo.ini"),
            " FILE  DIR   \n FILE  DISP  \n FILE  TABL  \n FILE  WAVE  \n FILE  VDW   \n");
}

TEST(Binary, UnknownKeywordExitsWithFailure) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nXYZW\n");
  EXPECT_NE(run_binary(s, "job.inp"), 0);
  EXPECT_NE(Session::read_file(s.dir / "job.out").find(" This command does not exist :"), std::string::npos);
}

}  // namespace

namespace {

// A large map interrupted by SIGTERM while it is written: no file is left under its name half
// written, the map it was to replace stays whole, and the report says what happened.
TEST(Binary, InterruptedMapLeavesNoPartialFileUnderItsName) {
  namespace fs = std::filesystem;
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("gridmap.xplor", "an older map\n");
  // The total density over the cell as an X-PLOR map of 180^3 points (about 70 MB of text), written
  // to the default name, which this run replaces.
  s.write_file("job.inp", "n2.par\nSTAT\nTOT\nXP\n\n\n\nA\n0.0 0.0 0.0 0.99 0.99 0.99\n180 180 180\n\n\n");
  const std::string commands = (s.dir / "job.inp").string();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(s.dir.c_str()) != 0) _exit(127);
    setenv("HOME", s.home.c_str(), 1);
    if (!freopen("/dev/null", "r", stdin) || !freopen("console.txt", "w", stdout)) _exit(127);
    execl(QUBREX_BINARY, QUBREX_BINARY, commands.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  // Wait for the map's temporary file, then interrupt the run.
  auto temporary_present = [&] {
    for (const auto& entry : fs::directory_iterator(s.dir))
      if (entry.path().filename().string().ends_with(".part")) return true;
    return false;
  };
  bool seen = false;
  int status = 0;
  bool ended = false;
  for (int i = 0; i < 240000 && !seen && !ended; ++i) {
    seen = temporary_present();
    if (!seen) {
      ended = waitpid(pid, &status, WNOHANG) == pid;
      usleep(500);
    }
  }
  ASSERT_TRUE(seen) << "the run ended before it wrote its map: " << Session::read_file(s.dir / "console.txt");
  kill(pid, SIGTERM);
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);

  EXPECT_EQ(Session::read_file(s.dir / "gridmap.xplor"), "an older map\n");
  for (const auto& entry : fs::directory_iterator(s.dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.ends_with(".part")) << name;
    EXPECT_FALSE(name.ends_with(".lock")) << name;
  }
  const std::string removed =
      " unfinished output removed, not written: " + (s.dir / "gridmap.xplor").string() + "\n";
  for (const char* file : {"job.out", "qubrex.check", "console.txt"}) {
    const std::string text = Session::read_file(s.dir / file);
    EXPECT_NE(text.find(" ### RUN INTERRUPTED BY SIGTERM ###\n" + removed), std::string::npos) << file << "\n"
                                                                                               << text;
  }
}

}  // namespace
