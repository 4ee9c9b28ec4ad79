// The plot description's scratch file goes when the plot ends: the file it made, and never another
// entry put at its name meanwhile.
#include "plots/scratch_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/session.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

TEST(ScratchFile, RemovesOnlyTheFileItMade) {
  Session s;
  s.console.environment["TMPDIR"] = s.dir.string();
  fs::path made;
  {
    plots::ScratchFile scratch;
    made = scratch.path();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.parent_path(), s.dir);
    scratch.line("a line");
    EXPECT_TRUE(fs::is_regular_file(made));
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(made)));
  {
    plots::ScratchFile scratch;
    made = scratch.path();
    ASSERT_FALSE(made.empty());
    fs::rename(made, s.dir / "moved");
    std::ofstream(made) << "another file\n";
  }
  EXPECT_EQ(Session::read_file(made), "another file\n");
  EXPECT_TRUE(fs::exists(s.dir / "moved"));
  for (const auto& entry : fs::directory_iterator(s.dir))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".gone")) << entry.path();
}

}  // namespace
