// The real program writing its outputs into a folder on a small or full disk: a tmpfs mounted in a
// mount namespace of a child process (tests run as root; where namespaces or mounts are not allowed
// the test is skipped).
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"  // for exit_status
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

// In a child process: a tmpfs of the given size on `folder`, seen by this process and its children
// only (a mount namespace of its own). False when namespaces or mounts are not allowed.
bool mount_small_disk(const fs::path& folder, const char* size) {
  const std::string options = std::string("size=") + size;
  return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

// The program on the commands file job.inp of `folder`, its console to the session's console.txt;
// its wait status, -1 when it did not end within 10 minutes. It runs in the process group of the
// child that starts it, so that a test that gives up on the child ends both.
int run_program_in(const Session& s, const fs::path& folder) {
  testing_support::ChildSetup setup = testing_support::in_session(s);
  setup.dir = folder;
  setup.own_group = false;
  setup.console = (s.dir / "console.txt").string();
  testing_support::ChildProgram run(QUBREX_BINARY, {"job.inp"}, setup);
  return run.finish(600);
}

// Writes what the folder holds (each name, then the text of each file but the filler) to after.txt
// in the session's folder, and ends the child with the program's status.
[[noreturn]] void end_child(const Session& s, const fs::path& folder, int status, bool texts = true) {
  {
    std::ofstream after(s.dir / "after.txt");  // closed before _exit, which flushes nothing
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name != "filler")
        after << "file " << name << "\n" << (texts ? Session::read_file(entry.path()) + "\n" : std::string());
    }
  }
  _exit(status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : 126);
}

using Child = std::unique_ptr<testing_support::ChildProgram>;

// Runs the body in a child process of its own (where it mounts its small disk), in the session's
// folder with its console in outer.txt there.
Child start_child(const Session& s, const std::function<int()>& body) {
  testing_support::ChildSetup setup;
  setup.dir = s.dir;
  setup.home = s.home;
  setup.console = "outer.txt";
  return std::make_unique<testing_support::ChildProgram>(body, setup);
}

// Starts the program on the commands file in the session's folder with its folder full/ on a full
// disk, in a child process. What full/ holds afterwards is written to after.txt beside it. The
// child's status is the program's, or kNoMount.
Child start_on_full_disk(const Session& s, const std::string& commands) {
  const fs::path full = s.dir / "full";
  fs::create_directories(full);
  s.write_file("job.inp", commands);
  return start_child(s, [&s, full] {
    if (!mount_small_disk(full, "256k")) return kNoMount;
    fill(full);
    end_child(s, full, run_program_in(s, s.dir));
  });
}

// The exit statuses of the children, in order (-1 for one that did not end normally, or not within
// 10 minutes).
std::vector<int> wait_for(const std::vector<Child>& children) {
  std::vector<int> statuses;
  for (const Child& child : children) {
    const int status = child->finish(600);
    statuses.push_back(testing_support::exit_status(status));
  }
  return statuses;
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
  std::vector<Child> children;
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Session& s = sessions[k];
    testing_support::library_in_ini(s);
    s.write_file("water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
    children.push_back(start_on_full_disk(s, std::string("water.par\n") + cases[k].commands + "STOP\n"));
  }
  const std::vector<int> statuses = wait_for(children);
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

// A map's grid file is measured in the folder it goes to, once its name is known: a map written from
// a working folder on a small disk (1 MB) to a folder with room is written; one written to the small
// disk beyond its room is refused before its file is opened, naming both sizes; one whose values
// fit but whose line ends do not is reported with the system's reason. Nothing is left on the disk.
TEST(FullDisk, AMapFileIsMeasuredInItsOwnFolder) {
  struct Case {
    const char* name;
    bool run_inside;                 // the working folder (commands file, reports) on the small disk
    const char* points;              // of the cube
    const char* output;              // its name, {dir}: the session's folder
    int status;                      // the program's
    std::vector<std::string> lines;  // pieces of the console, {small}: the small disk's folder
  };
  const std::vector<Case> cases = {
      {"from a working folder on the small disk to a folder with room",
       true,
       "60 60 60",
       "{dir}/out.cube",
       0,
       {}},
      {"to the small disk, beyond its room",
       false,
       "60 60 60",
       "{dir}/small/out.cube",
       1,
       {"the grid file of 60 x 60 x 60 points takes at least 2.8 MB: its folder {small} has 1.0 MB free",
        "choose a folder with room for it, or make room in this one"}},
      {"to the small disk, the values within its room and the line ends beyond",
       false,
       "40 40 50",
       "{dir}/small/out.cube",
       1,
       {"qubrex program cannot write the cube file:",
        "the system refused to write it: no space left on device"}},
  };
  std::vector<Session> sessions(cases.size());
  std::vector<Child> children;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Session& s = sessions[k];
    testing_support::library_in_ini(s);
    s.write_file("water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
    std::string output = cases[k].output;
    if (const auto at = output.find("{dir}"); at != std::string::npos) output.replace(at, 5, s.dir.string());
    s.write_file("job.inp", std::string("water.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n") + cases[k].points +
                                "\n" + output + "\nSTOP\n");
    const fs::path small = s.dir / "small";
    fs::create_directories(small);
    const bool run_inside = cases[k].run_inside;
    children.push_back(start_child(s, [&s, small, run_inside] {
      if (!mount_small_disk(small, "1m")) return kNoMount;
      if (run_inside)
        for (const char* name : {"job.inp", "water.par"}) fs::copy_file(s.dir / name, small / name);
      end_child(s, small, run_program_in(s, run_inside ? small : s.dir), false);
    }));
  }
  const std::vector<int> statuses = wait_for(children);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    const Session& s = sessions[k];
    SCOPED_TRACE(c.name);
    if (statuses[k] == kNoMount) GTEST_SKIP() << "no tmpfs can be mounted here";
    const std::string console = Session::read_file(s.dir / "console.txt");
    EXPECT_EQ(statuses[k], c.status) << console;
    for (std::string piece : c.lines) {
      if (const auto at = piece.find("{small}"); at != std::string::npos)
        piece.replace(at, 7, (s.dir / "small").string());
      EXPECT_NE(console.find(piece), std::string::npos) << piece << "\n" << console;
    }
    if (c.run_inside) {
      // 216000 values of 13 characters, six to a line, and the head.
      EXPECT_GT(fs::file_size(s.dir / "out.cube"), 216000u * 13u + 216000u / 6u);
    } else {
      EXPECT_EQ(Session::read_file(s.dir / "after.txt"), "");
    }
  }
}

}  // namespace
