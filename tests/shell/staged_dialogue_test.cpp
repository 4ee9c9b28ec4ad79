// Outputs opened by the file-name dialogue are staged from the answer on: whatever the user chose
// (a new name, overwrite, append, a default name replaced), the name keeps what it held until the
// new text is complete; an output that would replace a file the run keeps is refused at the
// question.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "shell/askopenfile.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/writers.hpp"  // for write_line, flush, is_open
#include "support/dialogue_session.hpp"
#include "support/held_run.hpp"  // for HeldFunction
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"    // for has
#include "support/unprivileged.hpp"  // for as_unprivileged_user

namespace {

namespace fs = std::filesystem;
using filemodule::Stream;
using testing_support::Session;

const Stream kOut = filemodule::unit_stream(31);

using testing_support::has;

using Dialogue = testing_support::DialogueSession;

TEST(StagedDialogue, TheNameKeepsWhatItHeldUntilTheNewTextIsComplete) {
  struct Case {
    const char* label;
    bool commands_file;
    std::vector<std::string> answers;
    const char* file;    // the name asked
    const char* before;  // its text before the run (null: none)
    const char* after;   // its text once the output is complete
  };
  const Case cases[] = {
      {"overwrite", false, {"old_cp.dat", "Y"}, "old_cp.dat", "old points\n", "new text\n"},
      {"append", false, {"old_cp.dat", "A"}, "old_cp.dat", "old points\n", "old points\n\n    \nnew text\n"},
      {"default name replaced", true, {"plot1.ps"}, "plot1.ps", "old plot\n", "new text\n"},
      {"new name", true, {"fresh.dat"}, "fresh.dat", nullptr, "new text\n"},
  };
  for (const Case& c : cases) {
    for (const bool complete : {true, false}) {
      SCOPED_TRACE(std::string(c.label) + (complete ? ", complete" : ", interrupted by an error"));
      Dialogue d(c.commands_file, c.answers);
      const fs::path file = d.dir / c.file;
      if (c.before != nullptr) d.write_file(c.file, c.before);
      const auto as_before = [&] {
        if (c.before != nullptr)
          EXPECT_EQ(Session::read_file(file), c.before);
        else
          EXPECT_FALSE(fs::exists(file));
      };
      std::string name;
      shell::askopenfile(kOut, name, "output CP (xyz & bond path) file ?", "new");
      ASSERT_EQ(name, file.string());
      as_before();  // the answer changed nothing
      filemodule::write_line(kOut, "new text");
      filemodule::flush(kOut);
      as_before();  // nor does a write on the way
      if (complete) {
        filemodule::close_unit(kOut);
        EXPECT_EQ(Session::read_file(file), c.after);
      } else {
        EXPECT_THROW(shell::errorw(0, "the search cannot go on"), shell::RunEnd);
        as_before();
        EXPECT_TRUE(has(d.console.output, " unfinished output removed, not written: " + file.string()));
      }
      EXPECT_TRUE(d.no_part_file());
    }
  }
}

// A file appended to in place (its folder cannot be written, so no temporary file is made beside
// it) and let go unwritten gets back its own end: on the file the dialogue opened, never on a file a
// link put at its name meanwhile leads to.
TEST(StagedDialogue, AFileAppendedInPlaceAndLetGoGetsBackItsEndNeverThroughALink) {
  Dialogue d(false, {"ro/a.grd", "A"});
  fs::create_directories(d.dir / "ro");
  d.write_file("ro/a.grd", "first\n");
  const std::string outside_text = "another file, which stays as it is\n";
  d.write_file("outside.txt", outside_text);
  testing_support::as_unprivileged_user(d.dir, [&] {
    const fs::path folder = d.dir / "ro";
    ::chmod(folder.c_str(), 0555);
    std::string name;
    shell::askopenfile(kOut, name, "grid ?", "new");
    // The dialogue wrote its separation after the old text, in place; a link takes the name.
    ::chmod(folder.c_str(), 0755);
    fs::create_hard_link(folder / "a.grd", d.dir / "a.kept");
    fs::remove(folder / "a.grd");
    fs::create_symlink(d.dir / "outside.txt", folder / "a.grd");
    ::chmod(folder.c_str(), 0555);
    filemodule::release_unit(kOut);
    ::chmod(folder.c_str(), 0755);
    EXPECT_EQ(Session::read_file(d.dir / "a.kept"), "first\n");
    EXPECT_EQ(Session::read_file(d.dir / "outside.txt"), outside_text);
  });
}

// A file appended to in place (its folder cannot be written) whose writer keeps the older text and
// writes after it: complete, the file holds both; ended before it is complete (an error ends the
// run, or its writer is discarded), it gets back its own end, the older text whole and nothing
// after it, and is never removed.
TEST(StagedDialogue, AFileAppendedInPlaceAndNotCompletedGetsBackItsEnd) {
  enum class End { complete, error, discarded };
  for (const End end : {End::complete, End::error, End::discarded}) {
    SCOPED_TRACE(end == End::complete ? "complete" : end == End::error ? "an error" : "discarded");
    Dialogue d(false, {"ro/a.xyz", "A"});
    fs::create_directories(d.dir / "ro");
    d.write_file("ro/a.xyz", "first\n");
    testing_support::as_unprivileged_user(d.dir, [&] {
      const fs::path folder = d.dir / "ro";
      ::chmod(folder.c_str(), 0555);
      std::string name;
      shell::askopenfile(kOut, name, "xyz ?", "new");
      ASSERT_TRUE(filemodule::stage_unit(kOut));
      filemodule::write_line(kOut, "second");
      filemodule::flush(kOut);
      EXPECT_EQ(Session::read_file(folder / "a.xyz"), "first\n\n    \nsecond\n");  // written in place
      if (end == End::complete) filemodule::close_unit(kOut);
      if (end == End::error) {
        EXPECT_THROW(shell::errorw(0, "the command cannot go on"), shell::RunEnd);
      }
      if (end == End::discarded) filemodule::close_unit(kOut, true);
      ::chmod(folder.c_str(), 0755);
      EXPECT_EQ(Session::read_file(folder / "a.xyz"),
                end == End::complete ? "first\n\n    \nsecond\n" : "first\n");
    });
  }
}

// A file written in place (its folder could not be written at the question) and discarded by its
// writer (close_unit with delete_file) is removed only while its name holds it: another file put at
// the name between the look at the removal and the removal itself (the run held right there, at the
// first call after the look that acts on the name) stays under the name, and nothing is left aside.
TEST(StagedDialogue, ADiscardedFileIsRemovedOnlyWhileItsNameHoldsIt) {
  Dialogue d(false, {"ro/a.xyz", "Y"});
  fs::create_directories(d.dir / "ro");
  d.write_file("ro/a.xyz", "first\n");
  const fs::path folder = d.dir / "ro";
  const auto discard = [&] {
    // As an ordinary user, whom a folder of mode 0555 keeps from making a file beside the name.
    if (!testing_support::become_unprivileged_user(d.dir)) return false;
    ::umask(0277);
    ::chmod(folder.c_str(), 0555);
    std::string name;
    shell::askopenfile(kOut, name, "xyz ?", "new");
    filemodule::write_line(kOut, "second");
    ::chmod(folder.c_str(), 0755);
    ::access("the-removal-begins", F_OK);  // a mark for the hold
    filemodule::close_unit(kOut, true);
    return true;
  };
  auto begun = std::make_shared<bool>(false);
  const auto at_removal = [begun](const testing_support::SystemCall& call) {
    if (call.names_ending("the-removal-begins")) *begun = true;
    return *begun && (call.removes() || call.renames()) && call.paths.size() >= 1 &&
           call.paths[0].ends_with("a.xyz");
  };
  testing_support::HeldFunction held(discard, at_removal);
  ASSERT_TRUE(held.held()) << "the removal was never reached";
  fs::rename(folder / "a.xyz", d.dir / "a.discarded");
  d.write_file("ro/other.tmp", "another file\n");
  fs::rename(folder / "other.tmp", folder / "a.xyz");
  const int status = held.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Session::read_file(folder / "a.xyz"), "another file\n");
  for (const auto& entry : fs::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename(), "a.xyz") << "left in the folder: " << entry.path();
}

// A writer that lets the dialogue's file go unwritten (it opens the name itself later) leaves the
// name as it was; a writer that keeps nothing of a file appended to writes it anew.
TEST(StagedDialogue, ReleasedOrRestartedOutputs) {
  for (const char* choice : {"Y", "A"}) {
    Dialogue d(false, {"a.grd", choice});
    d.write_file("a.grd", "first\n");
    std::string name;
    shell::askopenfile(kOut, name, "grid ?", "new");
    filemodule::release_unit(kOut);
    EXPECT_FALSE(filemodule::is_open(kOut));
    EXPECT_EQ(Session::read_file(d.dir / "a.grd"), "first\n") << choice;
    EXPECT_TRUE(d.no_part_file());
  }
  {
    Dialogue d(true, {"b.grd"});
    std::string name;
    shell::askopenfile(kOut, name, "grid ?", "new");
    filemodule::release_unit(kOut);
    EXPECT_FALSE(fs::exists(d.dir / "b.grd"));
    EXPECT_TRUE(d.no_part_file());
  }
  {
    Dialogue d(false, {"a.xyz", "A"});
    d.write_file("a.xyz", "first\n");
    std::string name;
    shell::askopenfile(kOut, name, "xyz ?", "new");
    ASSERT_TRUE(filemodule::stage_unit(kOut, false));
    filemodule::write_line(kOut, "second");
    EXPECT_EQ(Session::read_file(d.dir / "a.xyz"), "first\n");
    filemodule::close_unit(kOut);
    EXPECT_EQ(Session::read_file(d.dir / "a.xyz"), "second\n");
  }
}

// The temporary file of an output is renamed to its name only while it is the file the run made: a
// link put in its place (in a folder others may write to) is neither written through nor renamed,
// and the output fails naming the reason. A file appended to keeps its permissions.
TEST(StagedDialogue, OnlyTheTemporaryFileTheRunMadeTakesTheName) {
  const auto temporary_in = [](const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.path().filename().string().ends_with(".part")) return entry.path();
    return fs::path();
  };
  for (const bool own_stream : {false, true}) {
    SCOPED_TRACE(own_stream ? "a caller's stream" : "a unit");
    Dialogue d(true, {});
    const fs::path target = d.write_file("elsewhere", "a user's notes\n");
    const std::string name = (d.dir / "out.dat").string();
    filemodule::FileStream out;
    if (own_stream)
      ASSERT_TRUE(filemodule::stage_file(out, name));
    else
      ASSERT_TRUE(filemodule::open_unit(kOut, name, filemodule::OpenMode::staged));
    const fs::path temporary = temporary_in(d.dir);
    ASSERT_FALSE(temporary.empty());
    fs::remove(temporary);
    fs::create_symlink(target, temporary);
    filemodule::FileOutcome done;
    if (own_stream) {
      out << "new text\n";
      done = filemodule::close_file(out, name);
    } else {
      filemodule::write_line(kOut, "new text");
      done = filemodule::close_unit_checked(kOut);
    }
    EXPECT_FALSE(done);
    EXPECT_TRUE(has(filemodule::write_failure_words(done), " was replaced by another file or a link"));
    EXPECT_EQ(Session::read_file(target), "a user's notes\n");
    EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
    EXPECT_TRUE(fs::is_symlink(temporary));
  }
  {
    Dialogue d(false, {"private.dat", "A"});
    const fs::path file = d.write_file("private.dat", "first\n");
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    std::string name;
    shell::askopenfile(kOut, name, "xyz ?", "new");
    filemodule::write_line(kOut, "second");
    filemodule::close_unit(kOut);
    EXPECT_EQ(Session::read_file(file), "first\n\n    \nsecond\n");
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
  }
}

// A grid file is never appended to: the user's "A" keeps the old file whole, and the grid goes to a
// new file beside it.
TEST(StagedDialogue, AGridAnsweredAppendGoesBesideTheOldFile) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("n2.par", Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par"));
  s.write_file("old.cube", "an older cube\n");
  s.console.input = {"STAT", "TOT", "CU", "", "", "", "", "", "", "", "", "3 3 3", "old.cube", "A", "STOP"};
  s.console.terminal = true;  // a person chooses to append
  ASSERT_EQ(s.run({"%" + (s.dir / "n2.par").string()}), 0) << s.console.output;
  EXPECT_EQ(Session::read_file(s.dir / "old.cube"), "an older cube\n");
  EXPECT_TRUE(has(s.console.output,
                  " a grid file cannot be appended to: " + (s.dir / "old.cube").string() +
                      " is kept\n the grid is written to the new file: " + (s.dir / "old_1.cube").string()));
  EXPECT_TRUE(has(Session::read_file(s.dir / "old_1.cube"), "    3    "));  // the cube's point counts
  for (const auto& entry : fs::directory_iterator(s.dir))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
}

// A write-protected file is not overwritten behind its protection: the user is told and asked again.
TEST(StagedDialogue, AWriteProtectedFileIsNotOverwritten) {
  Dialogue d(false, {"locked.dat", "Y", "other.dat"});
  d.write_file("locked.dat", "kept\n");
  fs::permissions(d.dir / "locked.dat", fs::perms::owner_write, fs::perm_options::remove);
  // The system lets its administrator write any file.
  testing_support::as_unprivileged_user(d.dir.parent_path(), [&] {
    std::string name;
    shell::askopenfile(kOut, name, "file ?", "new");
    EXPECT_EQ(name, (d.dir / "other.dat").string());
    EXPECT_TRUE(has(d.console.output, "  WARNING : this file cannot be overwritten !!! "));
  });
  EXPECT_EQ(Session::read_file(d.dir / "locked.dat"), "kept\n");
}

// The same file under any name: its path, "./", a detour through a folder, a symbolic or a hard
// link. A missing output compares by its resolved path; a file the run wrote itself is no input.
TEST(FilesTheRunReads, AreKnownUnderAnyNameAndOnlyThem) {
  Dialogue d(true, {});
  const fs::path input = d.write_file("model.par", "TITLE\n");
  fs::create_directory(d.dir / "sub");
  fs::create_symlink(input, d.dir / "soft.par");
  fs::create_hard_link(input, d.dir / "hard.par");
  filemodule::note_input(input.string(), "the parameters file");
  const std::string what = input.string() + " (the parameters file)";
  for (const std::string& name :
       {input.string(), (d.dir / "./model.par").string(), (d.dir / "sub/../model.par").string(),
        (d.dir / "soft.par").string(), (d.dir / "hard.par").string()})
    EXPECT_EQ(filemodule::kept_as(filemodule::look_at_name(name)), what) << name;
  EXPECT_EQ(filemodule::kept_as(filemodule::look_at_name((d.dir / "other.par").string())), "");
  // A name of a file that is gone (moved away by an editor) is still the name the run read.
  fs::remove(input);
  EXPECT_EQ(filemodule::kept_as(filemodule::look_at_name((d.dir / "sub/../model.par").string())), what);

  // Refused by every output mode; the input is kept.
  d.write_file("model.par", "TITLE\n");
  using filemodule::OpenMode;
  for (const OpenMode mode : {OpenMode::new_file, OpenMode::staged, OpenMode::append}) {
    const filemodule::FileOutcome opened = filemodule::open_unit(kOut, (d.dir / "soft.par").string(), mode);
    EXPECT_FALSE(opened) << static_cast<int>(mode);
    EXPECT_EQ(opened.words, "it is a file this run reads: " + what) << static_cast<int>(mode);
  }
  EXPECT_EQ(Session::read_file(d.dir / "model.par"), "TITLE\n");
  // An input read again is read.
  EXPECT_TRUE(filemodule::open_unit(kOut, input.string(), filemodule::OpenMode::old));
  filemodule::close_unit(kOut);

  // A file this run wrote, read back, stays its own output.
  const std::string made = (d.dir / "made.cube").string();
  const std::size_t inputs = filemodule::state.inputs.size();
  ASSERT_TRUE(filemodule::open_unit(kOut, made, filemodule::OpenMode::staged));
  filemodule::write_line(kOut, "values");
  ASSERT_TRUE(filemodule::close_unit_checked(kOut));
  ASSERT_TRUE(filemodule::open_unit(kOut, made, filemodule::OpenMode::old));
  filemodule::close_unit(kOut);
  EXPECT_EQ(filemodule::state.inputs.size(), inputs);
}

// An output named as a file the run reads: one it keeps (its model, its commands) is never
// replaced, but a commands file's new output beside it takes a dated name as beside any existing
// file; data read (a grid) is an ordinary file, which an output may replace (a map updated in
// place).
TEST(FilesTheRunReads, AnOutputNamedAsOneReplacesItOnlyWhenItIsNotKept) {
  enum class Outcome { asked_again, dated, replaced, run_ended };
  struct Case {
    const char* label;
    bool commands_file;
    const char* file;  // the input, noted as read before the question
    bool kept;
    const char* mode;
    std::vector<std::string> answers;
    Outcome outcome;
  };
  const Case cases[] = {
      {"console, model, unknown",
       false,
       "in.dat",
       true,
       "unknown",
       {"./in.dat", "out.dat"},
       Outcome::asked_again},
      {"console, model, new", false, "in.dat", true, "new", {"in.dat", "out.dat"}, Outcome::asked_again},
      {"console, grid read, unknown", false, "in.dat", false, "unknown", {"in.dat"}, Outcome::replaced},
      {"console, grid read, new, overwrite",
       false,
       "in.dat",
       false,
       "new",
       {"in.dat", "Y"},
       Outcome::replaced},
      {"commands, model, new", true, "in.dat", true, "new", {"in.dat"}, Outcome::dated},
      {"commands, model, unknown", true, "in.dat", true, "unknown", {"in.dat"}, Outcome::run_ended},
      {"commands, model named as a default output",
       true,
       "plot1.ps",
       true,
       "new",
       {"plot1.ps"},
       Outcome::run_ended},
      {"commands, grid read, new", true, "in.dat", false, "new", {"in.dat"}, Outcome::dated},
      {"commands, grid read, unknown", true, "in.dat", false, "unknown", {"in.dat"}, Outcome::replaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Dialogue d(c.commands_file, c.answers);
    const fs::path input = d.write_file(c.file, "read\n");
    filemodule::note_input(input.string(), c.kept ? "an INCL file" : "a grid file", c.kept);
    const std::string what = input.string() + (c.kept ? " (an INCL file)" : " (a grid file)");
    std::string name;
    if (c.outcome == Outcome::run_ended) {
      EXPECT_THROW(shell::askopenfile(kOut, name, "output ?", c.mode), shell::RunEnd);
      EXPECT_TRUE(
          has(d.console.output, " the output file " + input.string() + " is a file this run reads: " + what +
                                    "\n\n   an output never replaces an input of the run: give it another "
                                    "name\n  the name is at line 1 of job.inp"))
          << d.console.output;
      EXPECT_EQ(Session::read_file(input), "read\n");
      continue;
    }
    shell::askopenfile(kOut, name, "output ?", c.mode);
    ASSERT_TRUE(filemodule::is_open(kOut));
    filemodule::write_line(kOut, "written");
    filemodule::close_unit(kOut);
    switch (c.outcome) {
      case Outcome::asked_again:
        EXPECT_EQ(name, (d.dir / "out.dat").string());
        EXPECT_TRUE(
            has(d.console.output, " this file is a file this run reads: " + what +
                                      "\n an output never replaces an input of the run: give another name\n"))
            << d.console.output;
        EXPECT_FALSE(has(d.console.output, "Append"));  // no choice is offered that would replace it
        EXPECT_EQ(Session::read_file(input), "read\n");
        break;
      case Outcome::dated: {
        const std::string dated = (d.dir / "in_20261214_103015.dat").string();
        EXPECT_EQ(name, dated);
        EXPECT_EQ(Session::read_file(input), "read\n");
        EXPECT_EQ(Session::read_file(dated), "written\n");
        EXPECT_TRUE(has(d.report(), " the new file is : " + dated));
        EXPECT_EQ(has(d.report(), " it is a file this run reads: " + what + "; it is kept as it is\n"),
                  c.kept)
            << d.report();
        // The kept file stays what the run reads under its name; a grid read is read in its new
        // version.
        ASSERT_TRUE(filemodule::open_unit(kOut, input.string(), filemodule::OpenMode::old));
        EXPECT_EQ(filemodule::state.unit_names[static_cast<int>(kOut)], c.kept ? input.string() : dated);
        filemodule::close_unit(kOut);
        break;
      }
      case Outcome::replaced:
        EXPECT_EQ(fs::path(name).lexically_normal(), input);
        EXPECT_EQ(Session::read_file(input), "written\n");
        break;
      case Outcome::run_ended:
        break;
    }
    EXPECT_TRUE(d.no_part_file());
  }
}

// The same for a name given without its folder (the working folder of a run started on a bare
// commands-file name): the name the question let go and the name staged again are one name, whether
// or not a file is there.
TEST(StagedDialogue, AnOutputNamedWithoutItsFolderReplacesOnlyWhatItsQuestionFound) {
  Dialogue d(true, {});
  ASSERT_TRUE(filemodule::open_unit(kOut, "a.cube", filemodule::OpenMode::staged));
  filemodule::release_unit(kOut);
  d.write_file("other.part", "the other run's cube\n");
  fs::rename(d.dir / "other.part", d.dir / "a.cube");
  ASSERT_TRUE(filemodule::open_unit(kOut, "a.cube", filemodule::OpenMode::staged));
  filemodule::write_line(kOut, "this run's cube");
  const filemodule::FileOutcome closed = filemodule::close_unit_checked(kOut);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed.name, "a_20261214_103015.cube");
  EXPECT_EQ(Session::read_file(d.dir / "a.cube"), "the other run's cube\n");
  EXPECT_EQ(Session::read_file(d.dir / "a_20261214_103015.cube"), "this run's cube\n");
  EXPECT_TRUE(d.no_part_file());
}

// Who writes an output its question opened and its writer let go: its unit staged again (a GRID
// result), or a stream of the writer's own (a plot).
enum class Writer { unit, stream };

// The output `name` staged again by the writer, `text` written on it and its end: what its close says.
filemodule::FileOutcome write_again(Writer writer, const std::string& name, const std::string& text) {
  if (writer == Writer::unit) {
    if (filemodule::FileOutcome opened = filemodule::open_unit(kOut, name, filemodule::OpenMode::staged);
        !opened)
      return opened;
    filemodule::write_line(kOut, text);
    return filemodule::close_unit_checked(kOut);
  }
  filemodule::FileStream out;
  if (filemodule::FileOutcome staged = filemodule::stage_file(out, name); !staged) return staged;
  out << text << "\n";
  return filemodule::close_file(out, name);
}

// A link put at an output's name after its question, which found none there, is never written
// through when the writer stages the name again (the grid computed, the plot drawn): the file it
// leads to keeps its bytes, the link stays, and the output takes a dated name beside it. A link the
// question found there is written through as before, and a link to no file makes no file where it
// points: the output takes the link's place.
TEST(StagedDialogue, ALinkPutAtAnOutputsNameAfterItsQuestionIsNeverWrittenThrough) {
  for (const Writer writer : {Writer::unit, Writer::stream}) {
    SCOPED_TRACE(writer == Writer::unit ? "a unit staged again" : "a stream of the writer's own");
    Dialogue d(true, {});
    const fs::path outside = d.write_file("outside.txt", "outside\n");
    const std::string name = (d.dir / "out.dat").string();
    ASSERT_TRUE(filemodule::open_unit(kOut, name, filemodule::OpenMode::staged));
    filemodule::release_unit(kOut);
    fs::create_symlink(outside, name);
    const filemodule::FileOutcome done = write_again(writer, name, "the output");
    ASSERT_TRUE(done) << done.words;
    EXPECT_EQ(Session::read_file(outside), "outside\n");
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_EQ(done.name, (d.dir / "out_20261214_103015.dat").string());
    EXPECT_EQ(done.taken, name);
    EXPECT_EQ(Session::read_file(done.name), "the output\n");
    EXPECT_TRUE(has(d.console.output, " The new file is named : out_20261214_103015.dat\n"))
        << d.console.output;
    EXPECT_TRUE(d.no_part_file());
  }
  {
    SCOPED_TRACE("a link the question found there");
    Dialogue d(true, {});
    const fs::path target = d.write_file("target.txt", "older\n");
    const std::string name = (d.dir / "out.dat").string();
    fs::create_symlink(target, name);
    ASSERT_TRUE(filemodule::open_unit(kOut, name, filemodule::OpenMode::staged));
    filemodule::release_unit(kOut);
    filemodule::FileStream out;
    ASSERT_TRUE(filemodule::stage_file(out, name));
    out << "the output\n";
    ASSERT_TRUE(filemodule::close_file(out, name));
    EXPECT_EQ(Session::read_file(target), "the output\n");
    EXPECT_TRUE(fs::is_symlink(name));
  }
  for (const bool released : {false, true}) {
    SCOPED_TRACE(released ? "a link to no file, let go and staged again" : "a link to no file");
    Dialogue d(true, {});
    const fs::path nowhere = d.dir / "nowhere.txt";
    const std::string name = (d.dir / "out.dat").string();
    fs::create_symlink(nowhere, name);
    ASSERT_TRUE(filemodule::open_unit(kOut, name, filemodule::OpenMode::staged));
    if (released) {
      filemodule::release_unit(kOut);
      EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
      ASSERT_TRUE(filemodule::open_unit(kOut, name, filemodule::OpenMode::staged));
    }
    filemodule::write_line(kOut, "the output");
    ASSERT_TRUE(filemodule::close_unit_checked(kOut));
    EXPECT_FALSE(fs::exists(fs::symlink_status(nowhere)));
    EXPECT_FALSE(fs::is_symlink(name));
    EXPECT_EQ(Session::read_file(name), "the output\n");
  }
}

// Under a umask that makes every file the run makes read-only for its owner (0277), a file this run
// made is its own to replace: an output written twice under one name (a default name, a name
// opened as it is), INTE's transcript made again. A file write-protected by anyone else, or by a
// person since the run made it, is refused as before.
TEST(StagedDialogue, AFileThisRunMadeIsItsOwnToReplaceUnderARestrictiveUmask) {
  Dialogue d(true, {});
  const fs::path locked = d.write_file("locked.dat", "kept\n");
  fs::permissions(locked, fs::perms::owner_write, fs::perm_options::remove);
  testing_support::as_unprivileged_user(d.dir.parent_path(), [&] {
    // Given back as the checks end: run here as the tests' own user, they share this process.
    struct RestrictiveUmask {
      mode_t before = ::umask(0277);
      ~RestrictiveUmask() { ::umask(before); }
    } restrictive;
    using filemodule::OpenMode;
    const std::string grid = (d.dir / "grid").string();
    for (const char* text : {"first", "second"}) {
      ASSERT_TRUE(filemodule::open_unit(kOut, grid, OpenMode::staged)) << text;
      filemodule::write_line(kOut, text);
      ASSERT_TRUE(filemodule::close_unit_checked(kOut)) << text;
    }
    EXPECT_EQ(Session::read_file(grid), "second\n");
    // Opened as it is by its question, staged by its writer.
    ASSERT_TRUE(filemodule::open_unit(kOut, grid, OpenMode::output_unknown));
    ASSERT_TRUE(filemodule::stage_unit(kOut, false));
    filemodule::write_line(kOut, "third");
    ASSERT_TRUE(filemodule::close_unit_checked(kOut));
    EXPECT_EQ(Session::read_file(grid), "third\n");
    const std::string transcript = (d.dir / "integr.tmp").string();
    for (const char* text : {"first", "second"}) {
      const filemodule::FileOutcome made = filemodule::open_working_file(kOut, transcript);
      ASSERT_TRUE(made) << text << ": " << made.words;
      filemodule::write_line(kOut, text);
      filemodule::close_unit(kOut);
    }
    EXPECT_EQ(Session::read_file(transcript), "second\n");
    for (const fs::path& file : {fs::path(grid), fs::path(transcript)})
      EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read) << file;

    // Not this run's to replace: a file protected before the run, one protected again by hand.
    fs::permissions(grid, fs::perms::owner_read | fs::perms::group_read);
    for (const fs::path& file : {locked, fs::path(grid)}) {
      const filemodule::FileOutcome refused = filemodule::open_unit(kOut, file.string(), OpenMode::staged);
      EXPECT_FALSE(refused) << file;
      EXPECT_EQ(refused.words, "permission denied") << file;
      EXPECT_FALSE(filemodule::open_working_file(kOut, file.string())) << file;
    }
  });
  EXPECT_EQ(Session::read_file(locked), "kept\n");
}

// A dated name chosen at the question that another run takes before this output is complete (the
// same output written within the second) gives the next free one of the name asked ("_2"), said as
// any dated name is, and a later read of the name asked reads it.
TEST(StagedDialogue, ADatedNameTakenMeanwhileGivesTheNextFreeOne) {
  Dialogue d(true, {"a.cube"});
  d.write_file("a.cube", "the older cube\n");
  std::string name;
  shell::askopenfile(kOut, name, "---> Grid File Name ? : ", "new");
  const std::string dated = (d.dir / "a_20261214_103015.cube").string();
  ASSERT_EQ(name, dated);
  d.write_file("a_20261214_103015.cube", "another run's cube\n");
  filemodule::write_line(kOut, "this run's cube");
  const filemodule::FileOutcome closed = filemodule::close_unit_checked(kOut);
  ASSERT_TRUE(closed) << closed.words;
  const std::string next = (d.dir / "a_20261214_103015_2.cube").string();
  EXPECT_EQ(closed.name, next);
  EXPECT_EQ(closed.taken, dated);
  EXPECT_EQ(Session::read_file(next), "this run's cube\n");
  EXPECT_EQ(Session::read_file(dated), "another run's cube\n");
  EXPECT_EQ(Session::read_file(d.dir / "a.cube"), "the older cube\n");
  EXPECT_TRUE(has(d.console.output,
                  " Warning! The file  a_20261214_103015.cube  already exists !\n"
                  " The new file is named : a_20261214_103015_2.cube\n"))
      << d.console.output;
  EXPECT_EQ(filemodule::redirected_name(d.dir / "a.cube"), next);
  EXPECT_TRUE(d.no_part_file());
}

// The same for an output its writer lets go after the question and stages again, on its unit (a
// GRID result) or on a stream of its own (a plot): the output goes on with the name its question
// was answered with.
TEST(StagedDialogue, AnOutputLetGoKeepsTheNameItsQuestionWasAnsweredWith) {
  for (const Writer writer : {Writer::unit, Writer::stream}) {
    SCOPED_TRACE(writer == Writer::unit ? "a unit staged again" : "a stream of the writer's own");
    Dialogue d(true, {"a.cube"});
    d.write_file("a.cube", "the older cube\n");
    std::string name;
    shell::askopenfile(kOut, name, "---> Grid File Name ? : ", "new");
    const std::string dated = (d.dir / "a_20261214_103015.cube").string();
    ASSERT_EQ(name, dated);
    filemodule::release_unit(kOut);
    d.write_file("a_20261214_103015.cube", "another run's cube\n");
    const filemodule::FileOutcome closed = write_again(writer, name, "this run's cube");
    ASSERT_TRUE(closed) << closed.words;
    EXPECT_EQ(closed.name, (d.dir / "a_20261214_103015_2.cube").string());
    EXPECT_EQ(Session::read_file(closed.name), "this run's cube\n");
    EXPECT_EQ(Session::read_file(dated), "another run's cube\n");
    EXPECT_TRUE(d.no_part_file());
  }
}

}  // namespace

// Two outputs of one name (two runs in two folders naming ../shared/a.cube, or two units of one
// run): the one completed first takes the name; the other, completed later, replaces nothing that
// came to the name after it was opened: it takes a dated name beside it, with the lines every dated
// name gets, and both are kept. A later read of the name reads the dated file this run wrote.
TEST(StagedDialogue, AnOutputCompletedAfterAnotherOfItsNameTakesADatedName) {
  Dialogue d(true, {});
  const Stream other = filemodule::unit_stream(32 + 1);
  const std::string name = (d.dir / "a.cube").string();
  ASSERT_TRUE(filemodule::open_unit(kOut, name, filemodule::OpenMode::staged));
  ASSERT_TRUE(filemodule::open_unit(other, name, filemodule::OpenMode::staged));
  filemodule::write_line(kOut, "the big cube");
  filemodule::write_line(other, "the small cube");
  ASSERT_TRUE(filemodule::close_unit_checked(other));
  EXPECT_EQ(Session::read_file(name), "the small cube\n");
  ASSERT_TRUE(filemodule::close_unit_checked(kOut));
  EXPECT_EQ(Session::read_file(name), "the small cube\n");
  const std::string dated = (d.dir / "a_20261214_103015.cube").string();
  EXPECT_EQ(Session::read_file(dated), "the big cube\n");
  EXPECT_TRUE(
      has(d.console.output,
          " Warning! The file  a.cube  already exists !\n The new file is named : a_20261214_103015.cube\n"))
      << d.console.output;
  EXPECT_TRUE(has(d.report(), " the new file is : " + dated));
  EXPECT_EQ(filemodule::redirected_name(name), dated);
  for (const auto& entry : fs::directory_iterator(d.dir))
    EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
}

// An output that its question opened and its writer let go (the grid computed, the plot drawn)
// before staging the name again replaces only what the name held at the question: a file that
// another run completed under the name meanwhile stays, and this output takes a dated name.
TEST(StagedDialogue, AnOutputLetGoAndStagedAgainReplacesOnlyWhatItsQuestionFound) {
  struct Case {
    const char* label;
    bool existed;                   // the name held a file at the question (opened as it was)
    bool replaced_meanwhile;        // another run completed its output of the name meanwhile
    filemodule::OpenMode question;  // how the question opened the name
  };
  const Case cases[] = {
      {"a new name, another run's output came meanwhile", false, true, filemodule::OpenMode::staged},
      {"an existing file, replaced by another run meanwhile", true, true,
       filemodule::OpenMode::output_unknown},
      {"an existing file, left as it was", true, false, filemodule::OpenMode::output_unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Dialogue d(true, {});
    const std::string name = (d.dir / "a.cube").string();
    if (c.existed) d.write_file("a.cube", "the older cube\n");
    ASSERT_TRUE(filemodule::open_unit(kOut, name, c.question));
    filemodule::release_unit(kOut);
    if (c.replaced_meanwhile) {
      // The other run's complete output takes the name as a new file (renamed into place).
      d.write_file("other.part", "the other run's cube\n");
      fs::rename(d.dir / "other.part", name);
    }
    ASSERT_TRUE(filemodule::open_unit(kOut, name, filemodule::OpenMode::staged));
    filemodule::write_line(kOut, "this run's cube");
    ASSERT_TRUE(filemodule::close_unit_checked(kOut));
    const std::string dated = (d.dir / "a_20261214_103015.cube").string();
    if (c.replaced_meanwhile) {
      EXPECT_EQ(Session::read_file(name), "the other run's cube\n");
      EXPECT_EQ(Session::read_file(dated), "this run's cube\n");
      EXPECT_TRUE(has(d.console.output, " The new file is named : a_20261214_103015.cube\n"))
          << d.console.output;
    } else {
      EXPECT_EQ(Session::read_file(name), "this run's cube\n");
      EXPECT_FALSE(fs::exists(dated));
    }
    for (const auto& entry : fs::directory_iterator(d.dir))
      EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
  }
}
