// The record a run keeps in its lock file, and what a later run removes of a run killed outright.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/run_files.hpp"           // for create_temporary_file, FileStream
#include "platform/run_lock.hpp"            // for take_run_lock
#include "platform/test_folder.hpp"         // for TestFolder, read, run_lock_held
#include "platform/unfinished_outputs.hpp"  // for the table of unfinished outputs
#include "support/child_program.hpp"        // for ChildProgram: a run that holds the lock
#include "support/held_run.hpp"             // for HeldFunction
#include "support/unprivileged.hpp"         // for as_unprivileged_user

namespace {

namespace fs = std::filesystem;

using platform_tests::read;

struct Folder : platform_tests::TestFolder {
  Folder() : TestFolder("qubrex_lock_record_", "elsewhere") {}
  ~Folder() { platform::release_run_lock(); }
  fs::path file(const std::string& name, const std::string& text = "half a map\n") const {
    std::ofstream(dir / name) << text;
    return dir / name;
  }
};

// A working run: a process of its own, which takes the lock and holds it until its standard input
// ends; `got` tells whether the lock gave it `wanted`.
struct WorkingRun {
  testing_support::ChildProgram child;
  bool got = false;
  WorkingRun(const fs::path& lock, platform::LockResult wanted) : child(holding(lock, wanted), piped()) {
    char result = 0;
    got = ::read(child.console(), &result, 1) == 1 && result == 'Y';
  }
  static std::function<int()> holding(const fs::path& lock, platform::LockResult wanted) {
    return [lock, wanted] {
      const bool got = platform::take_run_lock(lock.string()) == wanted;
      if (::write(STDOUT_FILENO, got ? "Y" : "N", 1) != 1) return 2;
      char c = 0;
      while (::read(STDIN_FILENO, &c, 1) > 0) {
      }
      return 0;
    };
  }
  static testing_support::ChildSetup piped() {
    testing_support::ChildSetup setup;
    setup.pipes = true;
    return setup;
  }
};

// The lock file of a process killed while it wrote an output lists the temporary file by its bare
// name: it goes, and only it. Whatever else the record names stays: a file of another folder (by
// its path or by a name with a folder), a file of another process, a user's file that carries the
// process number (".notes987654"), a name without the random part, a link, a line after "end".
TEST(RunLockRecord, OnlyTheTemporaryFilesOfAKilledRunBesideTheLockAreRemoved) {
  Folder f;
  const std::string random = "-0a1b2c3d4e5f.part";
  const fs::path cube = f.file(".gridmap.cube.qubrex-987654" + random);
  const fs::path other_folder = f.file("elsewhere/.cp.dat.qubrex-987654" + random);
  const fs::path other_process = f.file(".cp.dat.qubrex-98765" + random);
  const fs::path notes = f.file(".notes987654");
  const fs::path elsewhere_notes = f.file("elsewhere/.notes987654");
  const fs::path not_hidden = f.file("results.txt");
  const fs::path without_random = f.file(".mine.qubrex-987654.part");
  const fs::path after_end = f.file(".late.qubrex-987654" + random);
  const fs::path link = f.dir / (".link.qubrex-987654" + random);
  fs::create_symlink(not_hidden, link);
  const fs::path lock =
      f.file("qubrex.check.lock",
             "987654\n" + cube.filename().string() + "\n" + other_folder.string() + "\nelsewhere/" +
                 other_folder.filename().string() + "\n" + other_process.filename().string() +
                 "\n.notes987654\n" + elsewhere_notes.string() + "\n" + not_hidden.string() + "\n" +
                 without_random.filename().string() + "\n" + link.filename().string() + "\n" + cube.string() +
                 "\nend\n" + after_end.filename().string() + "\n");
  platform::Leftovers leftovers;
  ASSERT_EQ(platform::take_run_lock(lock.string(), &leftovers), platform::LockResult::taken);
  EXPECT_EQ(leftovers.process, 987654);
  EXPECT_EQ(leftovers.removed, (std::vector<std::string>{lock.string(), cube.string()}));
  EXPECT_FALSE(fs::exists(cube));
  for (const fs::path& kept :
       {other_folder, other_process, notes, elsewhere_notes, not_hidden, without_random, after_end})
    EXPECT_EQ(read(kept), "half a map\n") << kept;
  EXPECT_TRUE(fs::is_symlink(link));
  // The lock is this process's now.
  const std::string own = std::to_string(::getpid());
  EXPECT_EQ(read(lock), own + "\nend\n");
}

// A temporary file a killed run listed is swapped for another file (a colleague's, in a folder the
// group writes) between the next run's look at it and its removal: that file stays.
TEST(RunLockRecord, AFileSwappedForAKilledRunsTemporaryFileStays) {
  Folder f;
  const fs::path left = f.file(".gridmap.cube.qubrex-987654-0a1b2c3d4e5f.part");
  const fs::path lock = f.file("qubrex.check.lock", "987654\n" + left.filename().string() + "\nend\n");
  const auto take = [&] {
    platform::Leftovers leftovers;
    return platform::take_run_lock(lock.string(), &leftovers) == platform::LockResult::taken &&
           leftovers.removed == std::vector<std::string>{lock.string()};
  };
  const auto at_removal = [](const testing_support::SystemCall& call) {
    return (call.removes() || call.renames()) && call.names_holding(".gridmap.cube.qubrex-987654-");
  };
  testing_support::HeldFunction held(take, at_removal);
  ASSERT_TRUE(held.held()) << "the removal was never reached";
  fs::rename(left, f.dir / "left.aside");
  f.file("planted.tmp", "a colleague's map\n");
  fs::rename(f.dir / "planted.tmp", left);
  const int status = held.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the planted file was said removed";
  EXPECT_EQ(read(left), "a colleague's map\n");
  for (const auto& entry : fs::directory_iterator(f.dir))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".gone")) << entry.path();
}

// The record follows the table of unfinished outputs, by the bare names of those beside the lock
// (an output of another folder is not listed), and goes with the lock.
TEST(RunLockRecord, ListsTheUnfinishedOutputsBesideTheLockWhileTheyAreWritten) {
  Folder f;
  const fs::path lock = f.dir / "qubrex.check.lock";
  platform::Leftovers leftovers;
  ASSERT_EQ(platform::take_run_lock(lock.string(), &leftovers), platform::LockResult::taken);
  EXPECT_EQ(leftovers.process, 0);
  EXPECT_TRUE(leftovers.removed.empty());
  const std::string own = std::to_string(::getpid());
  const platform::Folder here_folder(f.dir.string()), there_folder((f.dir / "elsewhere").string());
  const auto here = platform::create_temporary_file(here_folder, "map.cube");
  const auto there = platform::create_temporary_file(there_folder, "cp.dat");
  ASSERT_TRUE(here && there);
  ::close(here->fd);
  ::close(there->fd);
  const int slot =
      platform::add_unfinished_output(here_folder, here->name, (f.dir / "map.cube").string(), here->identity);
  const int other = platform::add_unfinished_output(there_folder, there->name,
                                                    (f.dir / "elsewhere/cp.dat").string(), there->identity);
  ASSERT_GE(slot, 0);
  ASSERT_GE(other, 0);
  EXPECT_EQ(read(lock), own + "\n" + fs::path(here->path).filename().string() + "\nend\n");
  platform::remove_unfinished_output(slot);
  platform::remove_unfinished_output(other);
  EXPECT_EQ(read(lock), own + "\nend\n");
  platform::release_run_lock();
  EXPECT_FALSE(fs::exists(lock));
}

// A lock name that is a link, or no plain file of one name, is not taken: nothing is written
// through it, and it is left as it is.
TEST(RunLockRecord, ALockNameThatIsNoPlainFileIsLeftAsItIs) {
  struct Case {
    const char* label;
    std::function<void(const Folder&, const fs::path& lock, const fs::path& target)> plant;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"a link to a file",
       [](const Folder&, const fs::path& lock, const fs::path& target) { fs::create_symlink(target, lock); },
       "it is a symbolic link"},
      {"a dangling link",
       [](const Folder&, const fs::path& lock, const fs::path& target) {
         fs::remove(target);
         fs::create_symlink(target, lock);
       },
       "it is a symbolic link"},
      {"another name of a file",
       [](const Folder&, const fs::path& lock, const fs::path& target) {
         fs::create_hard_link(target, lock);
       },
       "it is a file with another name (a hard link)"},
      {"a folder", [](const Folder&, const fs::path& lock, const fs::path&) { fs::create_directory(lock); },
       "it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Folder f;
    const fs::path target = f.file("elsewhere/notes", "a user's notes\n");
    const fs::path lock = f.dir / "qubrex.check.lock";
    c.plant(f, lock, target);
    const bool target_existed = fs::exists(target);
    platform::Leftovers leftovers;
    std::string why;
    EXPECT_EQ(platform::take_run_lock(lock.string(), &leftovers, &why), platform::LockResult::unsafe);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(leftovers.process, 0);
    platform::release_run_lock();
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
    EXPECT_EQ(fs::exists(target), target_existed);
    if (target_existed) {
      EXPECT_EQ(read(target), "a user's notes\n");
    }
  }
}

// Only a run's lock record, or nothing, is taken as the lock: a file of other data at the lock's
// name (an input of the run, a user's notes) is not written, cut or removed, and says why. A record
// may be cut short of its "end" (its writer killed) or followed by what an older, longer record
// left; a lock file of an earlier version holds one line.
TEST(RunLockRecord, OnlyALockRecordOrNothingIsTakenAsTheLock) {
  const std::string part = ".m.cube.qubrex-987654-0a1b2c3d4e5f.part";
  struct Case {
    const char* label;
    std::string text;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"nothing", "", true},
      {"a record", "987654\n" + part + "\nend\n", true},
      {"a record cut short after a name", "987654\n" + part + "\n", true},
      {"a record cut short in a name", "987654\n" + part.substr(0, 10), true},
      {"a record cut short in its end", "987654\n" + part + "\nen", true},
      {"a record before an older one's rest", "987654\nend\n" + part.substr(5) + "\nend\n", true},
      {"commands", "STAT\nTOT\nCU\n", false},
      {"a coordinate file, its count first", "2\nN2\nN 0 0 0.55\nN 0 0 -0.55\n", false},
      {"a process number before other lines", "987654\nnotes\n", false},
      {"a short line after other lines", "x\ny\n", false},
      {"one line too long for a process number", "a line of notes of some length\n", false},
      {"zero bytes", std::string("12\0\n", 4), false},
      {"a record's beginning in a file too long for one", "987654\nend\n" + std::string(70000, 'x') + "\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Folder f;
    const fs::path lock = f.file("qubrex.check.lock", c.text);
    struct stat before {};
    ASSERT_EQ(::stat(lock.c_str(), &before), 0);
    std::string why;
    const platform::LockResult result = platform::take_run_lock(lock.string(), nullptr, &why);
    if (c.taken) {
      EXPECT_EQ(result, platform::LockResult::taken);
      EXPECT_EQ(read(lock), std::to_string(::getpid()) + "\nend\n");
    } else {
      EXPECT_EQ(result, platform::LockResult::unsafe);
      EXPECT_EQ(why, "it holds other data than a run's lock record");
      platform::release_run_lock();
      struct stat after {};
      ASSERT_EQ(::stat(lock.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(read(lock), c.text);
    }
  }
}

// A temporary file is made new under a name no one could plant beforehand, and is known by what it
// is: a link or another file put at its name meanwhile is neither written through (the file is
// written on the descriptor it was made with) nor taken for it.
TEST(RunLockRecord, ATemporaryFileIsTheRunsOwnWhateverIsPutAtItsName) {
  Folder f;
  const platform::Folder folder(f.dir.string());
  const auto first = platform::create_temporary_file(folder, "map.cube");
  const auto second = platform::create_temporary_file(folder, "map.cube");
  ASSERT_TRUE(first && second);
  const std::string own = std::to_string(::getpid());
  for (const auto* made : {&*first, &*second}) {
    const std::string name = fs::path(made->path).filename().string();
    EXPECT_TRUE(name.starts_with(".map.cube.qubrex-" + own + "-")) << name;
    EXPECT_TRUE(name.ends_with(".part")) << name;
    EXPECT_TRUE(platform::is_made_file(folder, made->name, made->identity));
  }
  EXPECT_NE(first->path, second->path);

  const fs::path target = f.file("elsewhere/notes", "a user's notes\n");
  fs::remove(first->path);
  fs::create_symlink(target, first->path);
  EXPECT_FALSE(platform::is_made_file(folder, first->name, first->identity));
  platform::FileStream written;
  written.attach(first->fd);
  written << "the map\n";
  written.close();
  EXPECT_FALSE(written.fail());
  EXPECT_EQ(read(target), "a user's notes\n");
  ::close(second->fd);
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

// A record naming a process that still runs (a run that went on without the lock, as it warned) is
// not trusted: the temporary file it names is that run's, and stays.
TEST(RunLockRecord, TheFilesOfAProcessThatStillRunsStay) {
  Folder f;
  std::fflush(stdout);
  const pid_t live = ::fork();
  ASSERT_GE(live, 0);
  if (live == 0) {
    ::pause();
    ::_exit(0);
  }
  const std::string process = std::to_string(live);
  const fs::path part = f.file(".m.cube.qubrex-" + process + "-0a1b2c3d4e5f.part");
  const fs::path lock = f.file("qubrex.check.lock", process + "\n" + part.filename().string() + "\nend\n");
  platform::Leftovers leftovers;
  EXPECT_EQ(platform::take_run_lock(lock.string(), &leftovers), platform::LockResult::taken);
  EXPECT_EQ(leftovers.process, 0);
  EXPECT_TRUE(leftovers.removed.empty());
  EXPECT_EQ(read(part), "half a map\n");
  ::kill(live, SIGKILL);
  ::waitpid(live, nullptr, 0);
}

// A run removes the lock's name at its end only when the name still holds the file it locked: a
// lock file made again after a user removed this one is another run's, and stays.
TEST(RunLockRecord, TheLockOfAnotherRunAtTheNameStays) {
  Folder f;
  const fs::path lock = f.dir / "qubrex.check.lock";
  ASSERT_EQ(platform::take_run_lock(lock.string()), platform::LockResult::taken);
  fs::remove(lock);
  f.file("qubrex.check.lock", "4242\nend\n");
  platform::release_run_lock();
  EXPECT_EQ(read(lock), "4242\nend\n");
  // Its own file goes.
  fs::remove(lock);
  ASSERT_EQ(platform::take_run_lock(lock.string()), platform::LockResult::taken);
  platform::release_run_lock();
  EXPECT_FALSE(fs::exists(lock));
}

// A run's lock given a second name while the run holds it (a hard link; a backup of the project made
// with `cp -al`) is still that run's: the next run is refused, whether it may write the file (its
// owner) or only read it (another user of the folder). Once that run has ended, the file of two
// names is free: it is made anew under its lock, and its other name keeps the record it holds.
TEST(RunLockRecord, ALockGivenASecondNameWhileItsRunWorksRefusesTheNext) {
  for (const bool other_user : {false, true}) {
    if (other_user && ::geteuid() != 0) continue;
    SCOPED_TRACE(other_user ? "the next run another user's" : "the next run its owner's");
    Folder f;
    const fs::path lock = f.dir / "qubrex.check.lock";
    WorkingRun working(lock, platform::LockResult::taken);
    ASSERT_TRUE(working.got);
    fs::create_directories(f.dir / "backup");
    fs::create_hard_link(lock, f.dir / "backup" / "lock");
    const std::string record = read(lock);
    std::string why;
    if (other_user) {
      ASSERT_EQ(::chmod(f.dir.c_str(), 0777), 0);
      testing_support::as_unprivileged_user(f.dir / "elsewhere", [&] {
        EXPECT_EQ(platform::take_run_lock(lock.string(), nullptr, &why),
                  platform::LockResult::held_elsewhere);
      });
    } else {
      EXPECT_EQ(platform::take_run_lock(lock.string(), nullptr, &why), platform::LockResult::held_elsewhere);
    }
    EXPECT_TRUE(platform_tests::run_lock_held(lock.string()));
    EXPECT_EQ(read(lock), record);
    working.child.close_input();
    ASSERT_EQ(working.child.finish(60), 0);
    EXPECT_FALSE(platform_tests::run_lock_held(lock.string()));
    EXPECT_EQ(platform::take_run_lock(lock.string(), nullptr, &why), platform::LockResult::taken);
    EXPECT_EQ(read(lock), std::to_string(::getpid()) + "\nend\n");
    EXPECT_EQ(read(f.dir / "backup" / "lock"), record);
  }
}

// A run locks its folder besides its lock file: while it works, the next run in the folder is
// refused whatever stands at the lock file's name, which neither run takes (a link, a named pipe, a
// folder, a file of other data), and which stays as it was.
TEST(RunLockRecord, WhateverStandsAtTheLocksNameTheNextRunInTheFolderIsRefused) {
  struct Case {
    const char* label;
    std::function<void(const fs::path& lock, const fs::path& notes)> plant;
  };
  const std::vector<Case> cases = {
      {"a link to a file",
       [](const fs::path& lock, const fs::path& notes) { fs::create_symlink(notes, lock); }},
      {"a named pipe",
       [](const fs::path& lock, const fs::path&) { ASSERT_EQ(::mkfifo(lock.c_str(), 0644), 0); }},
      {"a folder", [](const fs::path& lock, const fs::path&) { fs::create_directory(lock); }},
      {"a file of other data",
       [](const fs::path& lock, const fs::path& notes) { fs::copy_file(notes, lock); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Folder f;
    const std::string text = "a user's notes\nof two lines\n";
    const fs::path notes = f.file("elsewhere/notes", text);
    const fs::path lock = f.dir / "qubrex.check.lock";
    c.plant(lock, notes);
    WorkingRun working(lock, platform::LockResult::unsafe);
    EXPECT_TRUE(working.got);
    std::string why;
    EXPECT_EQ(platform::take_run_lock(lock.string(), nullptr, &why), platform::LockResult::held_elsewhere);
    working.child.close_input();
    ASSERT_EQ(working.child.finish(60), 0);
    // Free again once that run has ended.
    EXPECT_EQ(platform::take_run_lock(lock.string(), nullptr, &why), platform::LockResult::unsafe);
    platform::release_run_lock();
    EXPECT_TRUE(fs::exists(fs::symlink_status(lock)));
    EXPECT_EQ(read(notes), text);
    if (fs::is_regular_file(fs::symlink_status(lock))) {
      EXPECT_EQ(read(lock), text);
    }
  }
}

// A lock file the run may read but not write (its own made read-only, as an earlier version made it
// under the umask 0277; another user's in a shared folder) is locked all the same: held by another
// process, the run is refused; free, it is made anew, the run's own, of the mode 0644 every user of
// the folder reads whatever the umask, and what a dead run listed in it goes. A lock file the run can
// neither write nor read may be a running run's: it is not judged, says why (and whether it is the
// run's own user's file), and stays.
TEST(RunLockRecord, ALockFileTheRunMayNotWriteIsLockedAllTheSame) {
  const std::string part = ".m.cube.qubrex-987654-0a1b2c3d4e5f.part";
  const std::string record = "987654\n" + part + "\nend\n";
  struct Case {
    const char* label;
    bool others;       // the lock file is root's in a folder all may write; the run nobody's
    mode_t mode;       // the lock file's (0: no lock file)
    std::string text;  // what it holds
    bool held;         // another process holds its lock
    platform::LockResult result;
    const char* why;
  };
  using platform::LockResult;
  const std::vector<Case> cases = {
      {"an empty file of its own, read-only", false, 0444, "", false, LockResult::taken, ""},
      {"a dead run's record of its own, read-only", false, 0400, record, false, LockResult::taken, ""},
      {"no lock file, made under the umask 0277", false, 0, "", false, LockResult::taken, ""},
      {"another user's free lock", true, 0644, record, false, LockResult::taken, ""},
      {"another user's lock held by its run", true, 0644, "", true, LockResult::held_elsewhere, ""},
      {"another user's lock it may not read", true, 0600, "", false, LockResult::unjudged,
       "the system refused to open it: permission denied"},
      {"a file of its own it may not read", false, 0200, "", false, LockResult::own_unreadable,
       "the system refused to open it: permission denied"},
  };
  for (const Case& c : cases) {
    if (c.others && ::geteuid() != 0) continue;
    SCOPED_TRACE(c.label);
    Folder f;
    const fs::path lock = f.dir / "qubrex.check.lock";
    const fs::path left = f.file(part);
    if (c.mode != 0) {
      f.file("qubrex.check.lock", c.text);
      ASSERT_EQ(::chmod(lock.c_str(), c.mode), 0);
    }
    int other = -1;
    if (c.held) {
      other = ::open(lock.c_str(), O_RDONLY);
      ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    }
    struct stat before {};
    ::stat(lock.c_str(), &before);
    // The run owns the folder, or (another user's lock) the folder is one all may write.
    if (c.others) {
      ASSERT_EQ(::chmod(f.dir.c_str(), 0777), 0);
    }
    testing_support::as_unprivileged_user(c.others ? f.dir / "elsewhere" : f.dir, [&] {
      const mode_t mask = ::umask(0277);
      platform::Leftovers leftovers;
      std::string why;
      EXPECT_EQ(platform::take_run_lock(lock.string(), &leftovers, &why), c.result);
      ::umask(mask);
      EXPECT_EQ(why, c.why);
      if (c.result != LockResult::taken) return;
      struct stat made {};
      ASSERT_EQ(::stat(lock.c_str(), &made), 0);
      EXPECT_EQ(made.st_uid, ::geteuid());
      EXPECT_EQ(made.st_mode & 07777, 0644u);
      EXPECT_EQ(read(lock), std::to_string(::getpid()) + "\nend\n");
      EXPECT_EQ(leftovers.process, c.text.empty() ? 0 : 987654);
      EXPECT_EQ(fs::exists(left), c.text.empty());
      platform::release_run_lock();
      EXPECT_FALSE(fs::exists(lock));
    });
    if (other >= 0) ::close(other);
    if (c.result != LockResult::taken) {
      struct stat after {};
      ASSERT_EQ(::stat(lock.c_str(), &after), 0);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(read(lock), c.text);
      EXPECT_TRUE(fs::exists(left));
    }
  }
}

// The working folder locked by another program (a user serialising jobs with `flock . qubrex job.inp`):
// a run takes its lock file alone, as earlier versions did, and writes its record there; the next
// run is refused, before and after that program lets the folder go, and once the first has ended
// the next takes its folder again. With no plain file to take at the lock's name (a link), a run
// there would have no lock at all: it is refused. A run that holds its folder is known by its mark
// on it: with its lock file's name removed while it works, the next run is still refused, and makes
// no lock file of its own.
TEST(RunLockRecord, AFolderAnotherProgramLocksLeavesTheRunLockedByItsLockFileAlone) {
  using platform::LockResult;
  Folder f;
  const fs::path lock = f.dir / "qubrex.check.lock";
  const int other = ::open(f.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  {
    WorkingRun first(lock, LockResult::taken);
    ASSERT_TRUE(first.got);
    EXPECT_EQ(read(lock), std::to_string(first.child.pid()) + "\nend\n");
    EXPECT_EQ(platform::take_run_lock(lock.string()), LockResult::held_elsewhere);
    ::close(other);  // the other program lets the folder go
    EXPECT_EQ(platform::take_run_lock(lock.string()), LockResult::held_elsewhere);
    first.child.close_input();
    ASSERT_EQ(first.child.finish(60), 0);
  }
  platform::LockHeld held;
  EXPECT_EQ(platform::take_run_lock(lock.string(), nullptr, nullptr, &held), LockResult::taken);
  EXPECT_TRUE(held.folder);
  platform::release_run_lock();

  // In-process: how the run holds its lock, and a link at the lock's name.
  const int again = ::open(f.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(::flock(again, LOCK_EX | LOCK_NB), 0);
  std::string why;
  EXPECT_EQ(platform::take_run_lock(lock.string(), nullptr, &why, &held), LockResult::taken);
  EXPECT_FALSE(held.folder);
  EXPECT_TRUE(held.folder_by_other);
  EXPECT_TRUE(held.record);
  platform::release_run_lock();
  const fs::path notes = f.file("elsewhere/notes", "a user's notes\n");
  fs::create_symlink(notes, lock);
  EXPECT_EQ(platform::take_run_lock(lock.string(), nullptr, &why), LockResult::folder_held_by_other);
  EXPECT_EQ(why, "it is a symbolic link");
  EXPECT_EQ(read(notes), "a user's notes\n");
  fs::remove(lock);
  ::close(again);

  WorkingRun working(lock, LockResult::taken);
  ASSERT_TRUE(working.got);
  fs::remove(lock);
  EXPECT_EQ(platform::take_run_lock(lock.string()), LockResult::held_elsewhere);
  EXPECT_FALSE(fs::exists(fs::symlink_status(lock)));
  working.child.close_input();
  ASSERT_EQ(working.child.finish(60), 0);
}

// A lock file of two names held by a process that locks no folder (a run of an earlier version, which
// locks its lock file alone, or a run in a folder it may not read) may be held from this very folder:
// the next run in the folder is refused as such (`held_shared`), never told that the holder works
// elsewhere. Held by a run that holds its own folder, where this run holds another (a copy of that
// folder made with `cp -al`), the holder works elsewhere (`shared_elsewhere`).
TEST(RunLockRecord, ALockFileOfTwoNamesIsSaidSharedWithAnotherFolderOnlyWhereThatIsKnown) {
  using platform::LockResult;
  Folder f;
  const fs::path lock = f.file("qubrex.check.lock", "31337\n");
  fs::create_directories(f.dir / "backup");
  fs::create_hard_link(lock, f.dir / "backup" / "lock");
  const int earlier = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(earlier, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(platform::take_run_lock(lock.string()), LockResult::held_shared);
  EXPECT_TRUE(platform_tests::run_lock_held(lock.string()));
  EXPECT_EQ(read(lock), "31337\n");
  ::close(earlier);
  fs::remove(f.dir / "backup" / "lock");
  fs::remove(lock);

  const fs::path original = f.dir / "original", copy = f.dir / "copy";
  fs::create_directories(original);
  fs::create_directories(copy);
  WorkingRun working(original / "qubrex.check.lock", LockResult::taken);
  ASSERT_TRUE(working.got);
  fs::create_hard_link(original / "qubrex.check.lock", copy / "qubrex.check.lock");
  EXPECT_EQ(platform::take_run_lock((copy / "qubrex.check.lock").string()), LockResult::shared_elsewhere);
  working.child.close_input();
  ASSERT_EQ(working.child.finish(60), 0);
}

}  // namespace
