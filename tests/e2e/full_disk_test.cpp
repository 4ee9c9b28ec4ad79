// The real program writing its small text outputs into a folder on a disk that is full: a tmpfs
// mounted in a mount namespace of a child process (tests run as root; where namespaces or mounts
// are not allowed the test is skipped).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

constexpr int kNoMount = 77;  // the child's status when it could not make the full disk

// Fills the file system of the folder: a filler file grows until a write fails.
void fill(const fs::path& folder) {
  std::FILE* f = std::fopen((folder / "filler").c_str(), "wb");
  if (f == nullptr) return;
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::vector<char> block(4096, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  std::fclose(f);
}

// Starts the program on the commands file in the session's folder with its folder full/ on a full
// disk, in a child process. What full/ holds afterwards (each name, then the text of each file but
// the filler) is written to after.txt beside it. The child's status is the program's, or kNoMount.
pid_t start_on_full_disk(const Session& s, const std::string& commands) {
  const fs::path full = s.dir / "full";
  fs::create_directories(full);
  s.write_file("job.inp", commands);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", full.c_str(), "tmpfs", 0, "size=256k") != 0)
    _exit(kNoMount);
  fill(full);
  const std::string line = "cd '" + s.dir.string() + "' && HOME='" + s.home.string() +
                           "' '" QUBREX_BINARY "' job.inp < /dev/null > console.txt 2>&1";
  const int status = std::system(line.c_str());
  {
    std::ofstream after(s.dir / "after.txt");  // closed before _exit, which flushes nothing
    for (const auto& entry : fs::directory_iterator(full)) {
      const std::string name = entry.path().filename().string();
      if (name != "filler") after << "file " << name << "\n" << Session::read_file(entry.path()) << "\n";
    }
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

// Each small writer whose file cannot be written ends the run with status 1 naming the file, and
// leaves no file under the name, neither empty nor cut, nor its temporary file (once each left an
// empty or partial file under its final name). The runs go side by side: each ends with the
// program's pause after a fatal error.
TEST(FullDisk, SmallTextWritersLeaveNoFileUnderTheirName) {
  struct Case {
    const char* file;      // in full/
    const char* commands;  // after the parameters file
    const char* message;   // the error's first line
  };
  const Case cases[] = {
      {"pt.txt", "STAT\nTOT\nPT\n\nA\n5.0 5.0 5.0\n\nfull/pt.txt\n", "cannot write the point-value file:"},
      {"cp.dat", "CRIT\nSTAT\nTOT\n\nfull/cp.dat\nA\n\n\n\n\n", "cannot write the critical-point file:"},
      {"Gcp_Vcp.dat", "CRIT\nSTAT\nTOT\n\n\nA\n\n\n\nfull/Gcp_Vcp.dat\n",
       "cannot write the energy-density file:"},
      {"new.par", "SELE\nALL\nSAVE\nN\nfull/new.par\nFINI\n", "cannot write the file:"},
      {"dipole.pdb", "WRIT\nDIPO\nY\nN\nMASS\nfull/dipole.pdb\n", "cannot write the file:"},
      {"map.ps", "STAT\nTOT\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n\nmap.grid\nfull/map.ps\nN\n",
       "the plot file could not be written:"},
      {"mol.xyz", "AXYZ\nfull/mol.xyz\n", "cannot write the file:"},
  };
  std::vector<Session> sessions(std::size(cases));
  std::vector<pid_t> children;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Session& s = sessions[k];
    testing_support::library_in_ini(s);
    s.write_file("water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
    children.push_back(start_on_full_disk(s, std::string("water.par\n") + cases[k].commands + "STOP\n"));
  }
  std::vector<int> statuses;
  for (const pid_t pid : children) {
    int status = 0;
    statuses.push_back(pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status)
                                                                                       : -1);
  }
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const Session& s = sessions[k];
    SCOPED_TRACE(c.file);
    if (statuses[k] == kNoMount) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string console = Session::read_file(s.dir / "console.txt");
    EXPECT_EQ(statuses[k], 1) << console;
    const auto at = console.find(c.message);
    ASSERT_NE(at, std::string::npos) << console;
    EXPECT_NE(console.find(std::string("full/") + c.file, at), std::string::npos) << console;
    EXPECT_EQ(console.find("is written"), std::string::npos) << console;
    // Nothing is left in the folder: the file and its temporary were removed.
    EXPECT_EQ(Session::read_file(s.dir / "after.txt"), "");
  }
}

}  // namespace
