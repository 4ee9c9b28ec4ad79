// Links and records planted in a shared working folder, on the real program: the run lock and the
// temporary files of its outputs are opened without following a link and never taken from a file
// that was there, and a lock record left by hand makes no run remove anything but the temporary
// files such a record may name. Each planted target keeps its bytes, and the run still does its
// work.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/child_program.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");
const std::string kNotes = "a user's notes\n";

using testing_support::has;

TEST(PlantedLinks, NothingPlantedInTheWorkingFolderMakesARunWriteOrRemoveAnotherFile) {
  struct Case {
    const char* label;
    // Plants in the working folder what leads to `target` (a file outside it unless said).
    std::function<void(const Session&, const fs::path& target)> plant;
    // Plants in the run's process, once its number is known, before the program starts.
    std::function<void(const fs::path& target)> plant_in_run;
    bool target_inside;  // the target lies in the working folder
    const char* said;    // on the console (empty: nothing in particular)
  };
  const std::vector<Case> cases = {
      {"the lock name a link to a file",
       [](const Session& s, const fs::path& target) {
         fs::create_symlink(target, s.dir / "qubrex.check.lock");
       },
       {},
       false,
       "qubrex.check.lock cannot be taken safely: it is a symbolic link;"},
      {"the lock name a dangling link",
       [](const Session& s, const fs::path& target) {
         fs::remove(target);
         fs::create_symlink(target, s.dir / "qubrex.check.lock");
       },
       {},
       false,
       "qubrex.check.lock cannot be taken safely: it is a symbolic link;"},
      // The temporary name an earlier version gave the coordinate file (the process number alone).
      {"a temporary file's name a link",
       {},
       [](const fs::path& target) {
         fs::create_symlink(target, ".m.xyz.qubrex-" + std::to_string(::getpid()) + ".part");
       },
       false,
       ""},
      {"a lock record naming a file outside the folder",
       [](const Session& s, const fs::path& target) {
         fs::copy_file(target, target.parent_path() / ".notes987654");
         s.write_file("qubrex.check.lock", "987654\n" + (target.parent_path() / ".notes987654").string() +
                                               "\n" + target.string() + "\nend\n");
       },
       {},
       false,
       ""},
      {"a lock record naming a hidden file inside the folder",
       [](const Session& s, const fs::path& target) {
         s.write_file("qubrex.check.lock", "987654\n" + target.filename().string() + "\nend\n");
       },
       {},
       true,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", "n2.par\nAXYZ\nm.xyz\nSTOP\n");
    const fs::path target = c.target_inside ? s.write_file(".notes987654", kNotes) : [&] {
      const fs::path outside = s.home / "elsewhere/notes";
      fs::create_directories(outside.parent_path());
      std::ofstream(outside) << kNotes;
      return outside;
    }();
    if (c.plant) c.plant(s, target);
    const bool target_existed = fs::exists(target);
    testing_support::ChildSetup setup = testing_support::in_session(s);
    if (c.plant_in_run) setup.prepare = [&] { c.plant_in_run(target); };
    ChildProgram run(QUBREX_BINARY, {(s.dir / "job.inp").string()}, setup);
    const int status = run.finish(600);
    const std::string console = Session::read_file(s.dir / "console.txt");
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << console;
    EXPECT_EQ(WEXITSTATUS(status), 0) << console;
    EXPECT_TRUE(has(console, c.said)) << console;
    EXPECT_EQ(fs::exists(target), target_existed);
    if (target_existed) {
      EXPECT_EQ(Session::read_file(target), kNotes);
    }
    for (const auto& entry : fs::directory_iterator(target.parent_path())) {
      if (entry.path().filename().string().starts_with(".notes")) {
        EXPECT_EQ(Session::read_file(entry.path()), kNotes) << entry.path();
      }
    }
    // The run did its work: the coordinate file is a file of its own, with the model's atoms.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(s.dir / "m.xyz")));
    EXPECT_TRUE(has(Session::read_file(s.dir / "m.xyz"), "N   ")) << Session::read_file(s.dir / "m.xyz");
  }
}

}  // namespace
