// The file code's calls return why they failed, with the file's name, for their caller to print.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include <gtest/gtest.h>

#include "shell/filemodule.hpp"
#include "shell/writers.hpp"  // for write_line
#include "support/session.hpp"
#include "support/unprivileged.hpp"

namespace {

namespace fs = std::filesystem;
using filemodule::FileOutcome;
using filemodule::OpenMode;
using testing_support::Session;

const filemodule::Stream kUnit{41};

// Each refusal of open_unit names the file and says why: the system's error and words, or the
// program's own reason with no system error; the same call on a free name succeeds.
TEST(FileOutcome, ARefusedOpenReturnsTheNameAndWhy) {
  Session s;
  s.open_report_and_check();
  s.write_file("there.dat", "text\n");
  s.write_file("protected.dat", "text\n");
  fs::create_directories(s.dir / "folder");
  ::chmod((s.dir / "protected.dat").c_str(), 0444);
  testing_support::as_unprivileged_user(s.dir, [&] {
    struct Case {
      const char* file;
      OpenMode mode;
      int error;
      const char* words;
    };
    const Case cases[] = {
        {"missing.dat", OpenMode::old, 0, "no such file"},
        {"there.dat", OpenMode::new_file, 0, "the file exists"},
        {"folder", OpenMode::staged, 0, "it is a directory"},
        {"protected.dat", OpenMode::staged, EACCES, "permission denied"},
        {"qubrex.out", OpenMode::staged, 0, "it is this run's report or check file"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.file);
      const std::string name = (s.dir / c.file).string();
      const FileOutcome opened = filemodule::open_unit(kUnit, name, c.mode);
      EXPECT_FALSE(opened);
      EXPECT_EQ(opened.name, name);
      EXPECT_EQ(opened.error, c.error);
      EXPECT_EQ(opened.words, c.words);
    }
    const std::string free_name = (s.dir / "new.dat").string();
    const FileOutcome opened = filemodule::open_unit(kUnit, free_name, OpenMode::new_file);
    EXPECT_TRUE(opened);
    EXPECT_EQ(opened.name, free_name);
    EXPECT_TRUE(opened.words.empty());
    EXPECT_TRUE(filemodule::close_unit_checked(kUnit));
  });
}

// A write that failed on a unit is returned by its close, in the system's words, and only once;
// a failure without a reason names the likely causes.
TEST(FileOutcome, TheCloseReturnsTheWriteThatFailed) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  Session s;
  s.open_report_and_check();
  ASSERT_TRUE(filemodule::open_unit(kUnit, "/dev/full", OpenMode::staged));
  filemodule::write_line(kUnit, std::string(70000, 'x'));
  const FileOutcome closed = filemodule::close_unit_checked(kUnit);
  EXPECT_FALSE(closed);
  EXPECT_EQ(closed.name, "/dev/full");
  EXPECT_EQ(closed.error, ENOSPC);
  EXPECT_EQ(filemodule::write_failure_words(closed),
            " the system refused to write it: no space left on device");

  ASSERT_TRUE(filemodule::open_unit(kUnit, "/dev/full", OpenMode::staged));
  EXPECT_TRUE(filemodule::close_unit_checked(kUnit));
  EXPECT_EQ(filemodule::write_failure_words(FileOutcome::refused("out.dat", {})),
            " the disk may be full or the file protected");
}

// A file the run makes under a name it chooses is refused where a folder stands, and a staged output
// whose temporary file was removed meanwhile is not committed: each with the system's error.
TEST(FileOutcome, MadeAndCommittedFilesReturnTheSystemsError) {
  Session s;
  s.open_report_and_check();
  const std::string folder = (s.dir / "made").string();
  fs::create_directories(folder);
  filemodule::FileStream out;
  const FileOutcome made = filemodule::open_new_file(out, folder);
  EXPECT_FALSE(made);
  EXPECT_EQ(made.name, folder);
  EXPECT_EQ(made.error, EISDIR);
  EXPECT_EQ(made.words, "is a directory");

  const std::string name = (s.dir / "out.dat").string();
  ASSERT_TRUE(filemodule::stage_file(out, name));
  for (const auto& entry : fs::directory_iterator(s.dir))
    if (entry.path().filename().string().ends_with(".part")) fs::remove(entry.path());
  out << "text\n";
  const FileOutcome closed = filemodule::close_file(out, name);
  EXPECT_FALSE(closed);
  EXPECT_EQ(closed.name, name);
  EXPECT_EQ(closed.error, ENOENT);
  EXPECT_EQ(filemodule::write_failure_words(closed),
            " the system refused to write it: no such file or directory");
  EXPECT_FALSE(fs::exists(name));
}

}  // namespace
