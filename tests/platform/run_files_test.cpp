// The run's own files: a stream on a descriptor, and a file of the run from its making to its end,
// written on the descriptor it was made with and given its name without replacing a file that came
// to the name meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/run_files.hpp"
#include "platform/test_folder.hpp"  // for TestFolder, read
#include "support/identity.hpp"      // for Identity, give_to, nobody_identity
#include "support/open_stream.hpp"   // for open_stream
#include "support/unprivileged.hpp"  // for as_unprivileged_user

namespace {

namespace fs = std::filesystem;

using platform_tests::read;

struct Folder : platform_tests::TestFolder {
  Folder() : TestFolder("qubrex_run_files_") {}
  std::string at(const std::string& name) const { return (dir / name).string(); }
  // The folder held open, where the run makes its temporary files beside an output.
  platform::Folder held() const { return platform::Folder(dir.string()); }
  // The temporary file of an output of the folder; the commit takes the name in place of `judged`,
  // what the name held when the output was opened (none: nothing is replaced).
  platform::RunFile temporary(const std::string& name) const {
    return platform::RunFile::temporary(held(), at(name));
  }
  int commit(platform::RunFile& file, const std::string& name,
             const std::optional<platform::EntryFacts>& judged = std::nullopt) const {
    const int error = file.commit(name);
    return error == EEXIST && judged && platform::same_entry(*judged, platform::look_at(held(), name).entry)
               ? file.replace(name, *judged)
               : error;
  }
};

std::vector<std::string> temporaries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().ends_with(".part")) names.push_back(entry.path().string());
  return names;
}

// The stream reads and writes as std::fstream does: text written, a header filled in after the body,
// read back from the start, appended to at the end, large writes beyond its buffer.
TEST(RunFiles, AStreamOnADescriptorReadsAndWritesAsAFileStream) {
  Folder f;
  const std::string name = f.at("table.txt");
  std::string body;
  for (int i = 0; i < 20000; ++i) body += "row " + std::to_string(i) + "\n";
  {
    platform::FileStream out;
    testing_support::open_stream(out, name, std::ios::in | std::ios::out | std::ios::trunc);
    ASSERT_TRUE(out.is_open());
    out << "header to fill\n" << body;
    const auto end = out.tellp();
    out.seekp(0);
    out << "HEADER";
    out.seekg(0);
    std::string first, second;
    std::getline(out, first);
    std::getline(out, second);
    EXPECT_EQ(first, "HEADER to fill");
    EXPECT_EQ(second, "row 0");
    out.seekp(end);
    out << "last\n";
    out.close();
    EXPECT_FALSE(out.fail());
  }
  EXPECT_EQ(read(name), "HEADER to fill\n" + body + "last\n");
  platform::FileStream more;
  testing_support::open_stream(more, name, std::ios::out | std::ios::app);
  more << "appended\n";
  more.close();
  EXPECT_EQ(read(name), "HEADER to fill\n" + body + "last\nappended\n");
  platform::FileStream missing;
  testing_support::open_stream(missing, f.at("none/x"), std::ios::in | std::ios::out);
  EXPECT_FALSE(missing.is_open());
  EXPECT_TRUE(missing.fail());
}

// The commit gives the name; what the name held when the output was opened is replaced; a file that
// came to the name since (another run's output of it) stays, and the commit says EEXIST, the
// output still the run's to name otherwise; a temporary file replaced by a link is not renamed.
TEST(RunFiles, TheCommitReplacesOnlyWhatTheNameHeldWhenTheOutputWasOpened) {
  Folder f;
  const auto write = [](platform::RunFile& file, const std::string& text) {
    platform::FileStream out;
    out.attach(file.release_descriptor());
    out << text;
    out.close();
    return !out.fail();
  };
  {
    SCOPED_TRACE("a new name");
    platform::RunFile file = f.temporary("a.cube");
    ASSERT_TRUE(file);
    ASSERT_TRUE(write(file, "cube A\n"));
    EXPECT_EQ(f.commit(file, "a.cube"), 0);
    EXPECT_EQ(read(f.at("a.cube")), "cube A\n");
  }
  {
    SCOPED_TRACE("the older file of the name");
    const platform::EntryFacts older = platform::look_at(f.held(), "a.cube").entry;
    platform::RunFile file = f.temporary("a.cube");
    ASSERT_TRUE(write(file, "cube B\n"));
    EXPECT_EQ(f.commit(file, "a.cube", older), 0);
    EXPECT_EQ(read(f.at("a.cube")), "cube B\n");
  }
  {
    SCOPED_TRACE("a file that came to the name after");
    platform::RunFile x = f.temporary("b.cube");
    platform::RunFile y = f.temporary("b.cube");
    ASSERT_TRUE(write(x, "big X\n") && write(y, "small Y\n"));
    EXPECT_EQ(f.commit(y, "b.cube"), 0);
    EXPECT_EQ(f.commit(x, "b.cube"), EEXIST);
    EXPECT_EQ(read(f.at("b.cube")), "small Y\n");
    EXPECT_EQ(f.commit(x, "b_2.cube"), 0);
    EXPECT_EQ(read(f.at("b_2.cube")), "big X\n");
  }
  {
    SCOPED_TRACE("a temporary file replaced by a link");
    std::ofstream(f.at("notes")) << "a user's notes\n";
    platform::RunFile file = f.temporary("c.cube");
    ASSERT_TRUE(write(file, "cube C\n"));
    fs::remove(file.path());
    fs::create_symlink(f.at("notes"), file.path());
    EXPECT_EQ(f.commit(file, "c.cube"), ESTALE);
    file.discard();
    EXPECT_FALSE(fs::exists(fs::symlink_status(f.at("c.cube"))));
    EXPECT_EQ(read(f.at("notes")), "a user's notes\n");
    EXPECT_TRUE(fs::is_symlink(file.path()));  // what was put there is left as it is
    fs::remove(file.path());
    fs::remove(f.at("notes"));
  }
  {
    SCOPED_TRACE("a file neither committed nor discarded");
    { platform::RunFile file = f.temporary("d.cube"); }
  }
  EXPECT_TRUE(temporaries(f.dir).empty());
}

// Written on the descriptor it was made with, a file of the run is written whatever the permissions
// it was made with (umask 0277 makes it read-only for its owner) and at the limit of open files,
// where a second open of it would fail.
TEST(RunFiles, AFileIsWrittenUnderARestrictiveUmaskAndAtTheLimitOfOpenFiles) {
  Folder f;
  testing_support::as_unprivileged_user(f.dir, [&] {
    const mode_t before = ::umask(0277);
    for (const bool temporary : {true, false}) {
      SCOPED_TRACE(temporary ? "a temporary file" : "a file made new");
      const std::string name = f.at(temporary ? "job.cube" : "job.out");
      platform::RunFile file =
          temporary ? f.temporary(fs::path(name).filename().string())
                    : platform::RunFile::made_exclusive(f.held(), fs::path(name).filename().string());
      ASSERT_TRUE(file) << platform::error_words(file.error());
      platform::FileStream out;
      out.attach(file.release_descriptor());
      out << "all of it\n";
      out.close();
      EXPECT_FALSE(out.fail());
      if (temporary) {
        EXPECT_EQ(f.commit(file, fs::path(name).filename().string()), 0);
      }
      EXPECT_EQ(read(name), "all of it\n");
    }
    ::umask(before);
  });
  // At the limit, in a child: every descriptor but the file's is taken.
  const std::string name = f.at("report.out");
  std::fflush(stdout);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit{64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
    platform::RunFile file = platform::RunFile::made_exclusive(f.held(), "report.out");
    if (!file) ::_exit(3);
    while (::dup(0) >= 0) {
    }
    if (errno != EMFILE) ::_exit(4);
    platform::FileStream out;
    out.attach(file.release_descriptor());
    out << "the report\n";
    out.close();
    ::_exit(out.fail() ? 5 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(read(name), "the report\n");
}

// A file made exclusively takes only a name that holds nothing: a file, a link (to a file or to no
// file), a named pipe or a folder at the name stays as it is, nothing is made where a link leads, and
// the refusal is EEXIST.
TEST(RunFiles, AFileMadeExclusivelyRemovesNothingThatHoldsItsName) {
  Folder f;
  std::ofstream(f.dir / "file") << "a file\n";
  std::ofstream(f.dir / "target") << "the target\n";
  fs::create_symlink(f.dir / "target", f.dir / "link");
  fs::create_symlink(f.dir / "made-through", f.dir / "dangling");
  ASSERT_EQ(::mkfifo(f.at("pipe").c_str(), 0600), 0);
  fs::create_directory(f.dir / "folder");
  for (const char* name : {"file", "link", "dangling", "pipe", "folder"}) {
    SCOPED_TRACE(name);
    const auto before = fs::symlink_status(f.dir / name).type();
    errno = 0;
    EXPECT_LT(platform::make_exclusive(f.held(), name), 0);
    EXPECT_EQ(errno, EEXIST);
    platform::RunFile file = platform::RunFile::made_exclusive(f.held(), name);
    EXPECT_FALSE(file);
    EXPECT_EQ(file.error(), EEXIST);
    EXPECT_EQ(fs::symlink_status(f.dir / name).type(), before);
  }
  EXPECT_EQ(read(f.dir / "file"), "a file\n");
  EXPECT_EQ(read(f.dir / "target"), "the target\n");
  EXPECT_FALSE(fs::exists(f.dir / "made-through"));
  platform::RunFile made = platform::RunFile::made_exclusive(f.held(), "free");
  ASSERT_TRUE(made) << platform::error_words(made.error());
  EXPECT_TRUE(platform::is_made_file(f.held(), "free", made.identity()));
}

}  // namespace

namespace {

// An overwrite in place that cannot hold the descriptors a signal gives the older text back through
// (the limit of open files reached after its copy aside, or between its two descriptors) is refused
// with the system's reason, the file as it was: it is never written without a way back.
TEST(RunFiles, AnOverwriteInPlaceWithoutItsWayBackIsRefused) {
  Folder f;
  const std::string name = f.at("target.cube");
  std::ofstream(name) << "the older text\n";
  for (int free_descriptors : {1, 2}) {
    SCOPED_TRACE(free_descriptors);
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      const int fd = ::open(name.c_str(), O_RDWR);
      const platform::Folder near = f.held();
      rlimit limit{64, 64};
      if (fd < 0 || ::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
      // Every number below the limit taken, then as many given back as the aside file and its
      // descriptors may take: one for the aside file alone, two for it and one of the file's.
      std::vector<int> taken;
      for (int held = ::dup(0); held >= 0; held = ::dup(0)) taken.push_back(held);
      for (int n = 0; n < free_descriptors; ++n) {
        ::close(taken.back());
        taken.pop_back();
      }
      const platform::InPlace kept = platform::InPlace::overwrite(fd, near, name);
      ::_exit(kept.error() == EMFILE ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read(name), "the older text\n");
  }
}

}  // namespace
