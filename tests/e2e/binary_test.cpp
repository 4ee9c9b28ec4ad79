// The real program as a subprocess: a new user's HOME, stdin closed, exit status and files.
#include <gtest/gtest.h>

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
