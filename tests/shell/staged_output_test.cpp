// A staged output's life on its own: written beside its name, it takes the name only at its end,
// beside a file that came there meanwhile under the next dated name of the name it was asked under.
#include "shell/staged_output.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/session.hpp"

namespace {

using filemodule::FileOutcome;
using filemodule::OpenMode;
using filemodule::StagedKey;
using filemodule::StagedOutput;
using filemodule::StagedOutputs;
using testing_support::Session;

// The temporary file of an output named `name`, in its folder.
platform::RunFile temporary_of(const std::string& name) {
  return platform::RunFile::temporary(platform::Folder::of_file(name), name);
}
// What the name holds now, which the output's commit may replace (none: nothing there).
std::optional<platform::EntryFacts> judged_at(const std::string& name) {
  const platform::EntryFacts there =
      platform::look_at(platform::Folder::of_file(name), std::filesystem::path(name).filename().string())
          .entry;
  return there.exists() ? std::optional<platform::EntryFacts>(there) : std::nullopt;
}

// Stages `name` on `out` through a registry, as the file table does.
StagedOutput& staged(StagedOutputs& outputs, platform::FileStream& out, const std::string& name,
                     const std::string& asked, OpenMode mode = OpenMode::staged) {
  StagedOutput output = StagedOutput::of(temporary_of(name), name, asked, mode);
  output.judged = judged_at(name);
  outputs.stage(StagedKey::of_name(name), out, std::move(output));
  return *outputs.find(StagedKey::of_name(name));
}

// Another run completes a file at the output's name before this one ends: that file stays, and the
// output goes beside it. A dated name chosen at the question (asked under pot.fmt) gives the next one
// of pot.fmt ("_2"), never a dated name of the dated name; a name the user typed gets its own. The
// session's clock reads 2026-12-14 10:30:15.
TEST(StagedOutputs, AFileThatCameToTheNameStaysAndTheOutputGoesBesideIt) {
  struct Case {
    std::string name, asked, committed;
  };
  const std::vector<Case> cases = {
      {"pot_20261214_103015.fmt", "pot.fmt", "pot_20261214_103015_2.fmt"},
      {"map.cube", "", "map_20261214_103015.cube"},
  };
  for (const Case& c : cases) {
    Session s;
    const std::string name = (s.dir / c.name).string();
    StagedOutputs outputs;
    platform::FileStream out;
    staged(outputs, out, name, c.asked.empty() ? "" : (s.dir / c.asked).string());
    out << "this run\n";
    out.close();
    s.write_file(c.name, "another run\n");

    std::optional<StagedOutput> taken = outputs.take(StagedKey::of_name(name));
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(outputs.count(name), 0u);
    const std::string temporary = taken->file.path();
    const FileOutcome outcome = taken->end(true);
    ASSERT_TRUE(outcome) << outcome.words;
    EXPECT_EQ(outcome.name, (s.dir / c.committed).string()) << c.name;
    EXPECT_EQ(outcome.taken, name);
    EXPECT_EQ(Session::read_file(s.dir / c.committed), "this run\n");
    EXPECT_EQ(Session::read_file(name), "another run\n");
    EXPECT_FALSE(std::filesystem::exists(temporary));
  }
}

// An output not complete leaves the name as it was and its temporary file gone; one opened to append
// to is written after the copy its temporary file holds, and replaces the name whole.
TEST(StagedOutputs, AnIncompleteOutputLeavesTheNameAndAnAppendWritesAtTheEnd) {
  Session s;
  const std::string name = s.write_file("cp.dat", "older\n").string();
  StagedOutputs outputs;

  platform::FileStream dropped;
  const std::string temporary = staged(outputs, dropped, name, "").file.path();
  dropped << "half of it";
  dropped.close();
  EXPECT_FALSE(outputs.take(StagedKey::of_name(name))->end(false));
  EXPECT_FALSE(std::filesystem::exists(temporary));
  EXPECT_EQ(Session::read_file(name), "older\n");

  // The file table copies the file appended to into the temporary file before it stages it.
  platform::RunFile copy = temporary_of(name);
  ASSERT_EQ(::write(copy.descriptor(), "older\n", 6), 6);
  platform::FileStream appended;
  StagedOutput output = StagedOutput::of(std::move(copy), name, "", OpenMode::append);
  output.judged = judged_at(name);
  outputs.stage(StagedKey::of_name(name), appended, std::move(output));
  EXPECT_EQ(outputs.find(StagedKey::of_name(name))->stream_mode(),
            std::ios::in | std::ios::out | std::ios::app);
  appended << "newer\n";
  appended.close();
  const FileOutcome outcome = outputs.take(StagedKey::of_name(name))->end(true);
  ASSERT_TRUE(outcome) << outcome.words;
  EXPECT_TRUE(outcome.taken.empty());
  EXPECT_EQ(Session::read_file(name), "older\nnewer\n");
}

}  // namespace
