// The record a run keeps in its lock file, and what a later run removes of a run killed outright.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct Folder {
  fs::path dir = fs::temp_directory_path() / ("qubrex_lock_record_" + std::to_string(::getpid()));
  Folder() {
    fs::remove_all(dir);
    fs::create_directories(dir / "elsewhere");
  }
  ~Folder() {
    platform::release_run_lock();
    fs::remove_all(dir);
  }
  fs::path file(const std::string& name, const std::string& text = "half a map\n") const {
    std::ofstream(dir / name) << text;
    return dir / name;
  }
};

// The lock file of a process killed while it wrote two outputs (one in another folder) lists their
// temporary files: those go, and only those. Whatever else the record names (a damaged record, a
// user's file, a file of another process, a link) stays.
TEST(RunLockRecord, TheTemporaryFilesOfAKilledRunAreRemovedAndNamedAndNothingElse) {
  Folder f;
  const fs::path cube = f.file(".gridmap.cube.qubrex-987654.part");
  const fs::path other_folder = f.file("elsewhere/.cp.dat.qubrex-987654.part");
  const fs::path other_process = f.file(".cp.dat.qubrex-98765.part");
  const fs::path not_hidden = f.file("results.txt");
  const fs::path unlisted = f.file(".mine.qubrex-987654.part");
  const fs::path after_end = f.file(".late.qubrex-987654.part");
  const fs::path link = f.dir / ".link.qubrex-987654.part";
  fs::create_symlink(not_hidden, link);
  const fs::path lock = f.file(
      "qubrex.check.lock", "987654\n" + cube.string() + "\n" + other_folder.string() + "\n" +
                               other_process.string() + "\n" + not_hidden.string() + "\n" + link.string() +
                               "\n.relative.qubrex-987654.part\n" + "end\n" + after_end.string() + "\n");
  platform::Leftovers leftovers;
  ASSERT_EQ(platform::take_run_lock(lock.string(), &leftovers), platform::LockResult::taken);
  EXPECT_EQ(leftovers.process, 987654);
  EXPECT_EQ(leftovers.removed,
            (std::vector<std::string>{lock.string(), cube.string(), other_folder.string()}));
  EXPECT_FALSE(fs::exists(cube));
  EXPECT_FALSE(fs::exists(other_folder));
  for (const fs::path& kept : {other_process, not_hidden, unlisted, after_end})
    EXPECT_TRUE(fs::exists(kept)) << kept;
  EXPECT_TRUE(fs::is_symlink(link));
  // The lock is this process's now.
  const std::string own = std::to_string(::getpid());
  EXPECT_EQ(read(lock), own + "\nend\n");
}

// The record follows the table of unfinished outputs, with absolute paths, and goes with the lock.
TEST(RunLockRecord, ListsTheUnfinishedOutputsWhileTheyAreWritten) {
  Folder f;
  const fs::path lock = f.dir / "qubrex.check.lock";
  platform::Leftovers leftovers;
  ASSERT_EQ(platform::take_run_lock(lock.string(), &leftovers), platform::LockResult::taken);
  EXPECT_EQ(leftovers.process, 0);
  EXPECT_TRUE(leftovers.removed.empty());
  const std::string own = std::to_string(::getpid());
  const fs::path temporary = f.dir / (".map.cube.qubrex-" + own + ".part");
  const int slot = platform::add_unfinished_output(temporary.string(), (f.dir / "map.cube").string());
  ASSERT_GE(slot, 0);
  EXPECT_EQ(read(lock), own + "\n" + temporary.string() + "\nend\n");
  platform::remove_unfinished_output(slot);
  EXPECT_EQ(read(lock), own + "\nend\n");
  platform::release_run_lock();
  EXPECT_FALSE(fs::exists(lock));
}

// A lock file of an earlier version holds the process number only; an empty one names no process.
TEST(RunLockRecord, AnOlderOrEmptyLockFileIsTakenOver) {
  struct Case {
    const char* text;
    long process;
  };
  for (const Case& c : {Case{"31337\n", 31337}, Case{"", 0}, Case{"not a number\n", 0}}) {
    Folder f;
    const fs::path lock = f.file("qubrex.check.lock", c.text);
    platform::Leftovers leftovers;
    ASSERT_EQ(platform::take_run_lock(lock.string(), &leftovers), platform::LockResult::taken) << c.text;
    EXPECT_EQ(leftovers.process, c.process) << c.text;
    EXPECT_EQ(leftovers.removed.size(), c.process != 0 ? 1u : 0u) << c.text;
  }
}

}  // namespace
