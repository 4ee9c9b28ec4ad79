// AXYZ over an existing coordinate file, on the real program, as root and as the user nobody
// (umask 0277): at a terminal the answer A keeps the file's frame and the new frame follows it (an xyz file
// may hold several frames), Y replaces it, and a run ended while it appends leaves the older frame whole,
// staged or appended in place;
// stored answers keep the file as it is and write the frame under a dated name beside it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>  // for O_ACCMODE: the open of a file to read it

#include <csignal>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/child_program.hpp"
#include "support/folder_files.hpp"  // for matching_files
#include "support/held_run.hpp"
#include "support/hold_at_write.hpp"
#include "support/identity.hpp"  // for give_to
#include "support/pseudo_terminal.hpp"
#include "support/runner.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::ChildSetup;
using testing_support::exit_status;
using testing_support::kIdentityNotTaken;
using testing_support::Session;

// The frame AXYZ writes of the shipped water model.
const std::string kFrame =
    "O      5.00000   5.00000   5.00000\n"
    "H      5.75702   5.58580   5.00000\n"
    "H      4.24298   5.58580   5.00000\n";
// The frame the file holds before the run (another model's, written by hand).
const std::string kOldFrame =
    "N      1.00000   2.00000   3.00000\n"
    "N      1.00000   2.00000   4.09700\n";
// What the dialogue writes between the older text and the new one.
const std::string kSeparation = "\n    \n";

using testing_support::has;

using Who = testing_support::Runner;
using testing_support::runners;

// A session with the water model and an older w.xyz.
struct XyzRun {
  Session s;
  std::string program = QUBREX_BINARY;
  std::string hold_library = QUBREX_HOLD_LIBRARY;
  XyzRun() {
    s.write_file("water.par", Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
    s.write_file("w.xyz", kOldFrame);
  }
  // The setup of a run in the session's folder, its console in console.txt, its standard input
  // `input` (a terminal's name: a person types the answers); for nobody (umask 0277, which makes
  // every file it makes read-only for itself), a copy of the program, its library and the hold
  // library, and the session's folders of its own.
  ChildSetup setup(const Who& who, const std::string& input) {
    const testing_support::RunBy by(who, s);
    program = by.program();
    hold_library = by.hold_library();
    by.write_ini(s.home);
    ChildSetup setup;
    setup.dir = s.dir;
    setup.home = s.home;
    setup.input = input;
    setup.errors_to_console = true;
    const bool nobody = who.other();
    setup.prepare = [nobody] { ::umask(nobody ? 0277 : 0022); };
    return by.setup(setup, {s.dir, s.home});
  }
  // The hold library the user may read, preloaded in place of the build's.
  void hold_at_write(ChildSetup& setup, const std::string& output, std::uintmax_t bytes) {
    testing_support::hold_at_write(setup, output, bytes);
    setup.prepare = [before = setup.prepare, library = hold_library] {
      before();
      ::setenv("LD_PRELOAD", library.c_str(), 1);
    };
  }
  // The same, on the file appended to in place.
  void hold_at_write_in_place(ChildSetup& setup, const std::string& output, std::uintmax_t bytes) {
    testing_support::hold_at_write_in_place(setup, output, bytes);
    setup.prepare = [before = setup.prepare, library = hold_library] {
      before();
      ::setenv("LD_PRELOAD", library.c_str(), 1);
    };
  }
  std::string console() const { return Session::read_file(s.dir / "console.txt"); }
};

// Starts the program of `setup`, held at its point (hold_at_write), looks there (`at_hold`), sends it
// `signal` and lets it go on: its status, or -2 when it never stopped at the point.
int signalled_at_hold(const std::string& program_path, const ChildSetup& setup, int signal,
                      const std::function<void()>& at_hold = {}) {
  ChildProgram program(program_path, {}, setup);
  if (!program.started() || !program.wait_stopped()) return -2;
  if (at_hold) at_hold();
  ::kill(program.pid(), signal);
  ::kill(program.pid(), SIGCONT);
  return program.finish(120);
}

// The answers typed at a terminal, and what the run leaves in w.xyz and in v.xyz (the name typed
// after a refused answer; empty: no such file).
TEST(XyzAppend, AtATerminalAppendKeepsTheOlderFrameAndTheNewOneFollows) {
  struct Case {
    const char* label;
    const char* answers;  // after the parameters file
    std::string w_xyz;
    bool write_protected = false;  // w.xyz read-only before the run (nobody may not append to it)
  };
  const Case cases[] = {
      {"A", "AXYZ\nw.xyz\nA\nSTOP\n", kOldFrame + kSeparation + kFrame},
      {"a", "AXYZ\nw.xyz\na\nSTOP\n", kOldFrame + kSeparation + kFrame},
      {"Y", "AXYZ\nw.xyz\nY\nSTOP\n", kFrame},
      {"twice A: two frames after the older one", "AXYZ\nw.xyz\nA\nAXYZ\nw.xyz\nA\nSTOP\n",
       kOldFrame + kSeparation + kFrame + kSeparation + kFrame},
      // Root may append to a read-only file; an ordinary user is told and names another file.
      {"A to a read-only file", "AXYZ\nw.xyz\nA\nv.xyz\nSTOP\n", kOldFrame, true},
  };
  for (const Who& who : runners()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.label) + ", " + who.label);
      XyzRun run;
      if (c.write_protected)
        fs::permissions(run.s.dir / "w.xyz", fs::perms::owner_read | fs::perms::group_read);
      testing_support::PseudoTerminal terminal;
      ASSERT_TRUE(terminal.hold_without_echo());
      ASSERT_TRUE(terminal.type(std::string("water.par\n") + c.answers));
      ChildProgram program(run.program, {}, run.setup(who, terminal.name()));
      const int status = program.finish(120);
      const std::string screen = run.console();
      ASSERT_NE(exit_status(status), kIdentityNotTaken)
          << "the test could not take the identity of the user nobody";
      EXPECT_EQ(exit_status(status), 0) << screen;
      const bool refused = c.write_protected && who.other();
      const std::string expected = c.write_protected && !refused ? kOldFrame + kSeparation + kFrame : c.w_xyz;
      EXPECT_EQ(Session::read_file(run.s.dir / "w.xyz"), expected) << screen;
      EXPECT_EQ(Session::read_file(run.s.dir / "v.xyz"), refused ? kFrame : "") << screen;
      EXPECT_EQ(has(screen, "this file cannot be appended"), refused) << screen;
      EXPECT_TRUE(has(screen, std::string("opened xyz file: ") + (refused ? "v.xyz" : "w.xyz"))) << screen;
      // A file appended to, or kept, keeps the permissions it had.
      if (expected.starts_with(kOldFrame)) {
        EXPECT_EQ(fs::status(run.s.dir / "w.xyz").permissions() & fs::perms::all,
                  c.write_protected ? fs::perms::owner_read | fs::perms::group_read
                                    : fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                          fs::perms::others_read);
      }
      EXPECT_TRUE(testing_support::matching_files(run.s.dir, R"(\..*\.part)").empty());
    }
  }
}

// A run ended (SIGTERM, a closed terminal) while it writes the new frame after the older one: the
// file holds the older frame alone, byte for byte, and the run says the output was not written.
TEST(XyzAppend, AnAppendEndedBeforeItIsCompleteLeavesTheOlderFrameWhole) {
  for (const Who& who : runners()) {
    for (const int signal : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(who.label) + ", signal " + std::to_string(signal));
      XyzRun run;
      testing_support::PseudoTerminal terminal;
      ASSERT_TRUE(terminal.hold_without_echo());
      ASSERT_TRUE(terminal.type("water.par\nAXYZ\nw.xyz\nA\nSTOP\n"));
      ChildSetup setup = run.setup(who, terminal.name());
      // Held at the write of the new frame: its temporary file holds the older frame already.
      run.hold_at_write(setup, "w.xyz", kOldFrame.size());
      const int status = signalled_at_hold(run.program, setup, signal);
      ASSERT_NE(status, -2) << "the run did not stop at the write of the frame\n" << run.console();
      ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status << run.console();
      EXPECT_EQ(WTERMSIG(status), signal);
      EXPECT_EQ(Session::read_file(run.s.dir / "w.xyz"), kOldFrame);
      EXPECT_TRUE(testing_support::matching_files(run.s.dir, R"(\..*\.part)").empty());
      EXPECT_TRUE(has(Session::read_file(run.s.dir / "qubrex.out"),
                      " unfinished output removed, not written: w.xyz\n"))
          << run.console();
    }
  }
}

// The same through a link the question found at the name: the run appends to the file it leads to
// in place (the separation written when the frame begins, the frame at its end). Ended between the
// two, the file gets back its older end, byte for byte, and the run says it cut the append back and
// kept the file.
TEST(XyzAppend, AnAppendInPlaceEndedBeforeItIsCompleteGetsBackTheOlderEnd) {
  for (const Who& who : runners()) {
    SCOPED_TRACE(who.label);
    XyzRun run;
    fs::create_directory(run.s.dir / "data");
    fs::rename(run.s.dir / "w.xyz", run.s.dir / "data/w.xyz");
    fs::create_symlink("data/w.xyz", run.s.dir / "w.xyz");
    testing_support::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.hold_without_echo());
    ASSERT_TRUE(terminal.type("water.par\nAXYZ\nw.xyz\nA\nSTOP\n"));
    ChildSetup setup = run.setup(who, terminal.name());
    // Held at the write of the frame: the file holds the older frame and the separation already.
    run.hold_at_write_in_place(setup, "w.xyz", kOldFrame.size() + kSeparation.size());
    const int status = signalled_at_hold(run.program, setup, SIGTERM, [&] {
      EXPECT_EQ(Session::read_file(run.s.dir / "data/w.xyz"), kOldFrame + kSeparation);
    });
    ASSERT_NE(status, -2) << "the run did not stop at the write of the frame\n" << run.console();
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status << run.console();
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(Session::read_file(run.s.dir / "data/w.xyz"), kOldFrame);
    EXPECT_TRUE(fs::is_symlink(run.s.dir / "w.xyz"));
    const std::string report = Session::read_file(run.s.dir / "qubrex.out");
    EXPECT_TRUE(has(report, " unfinished append cut back to the older text, the file kept: w.xyz\n"))
        << report;
    EXPECT_FALSE(has(report, "unfinished output removed")) << report;
  }
}

// Stored answers ask no Append/Overwrite question: the older file stays byte for byte and the
// frame goes to a dated file beside it, from a commands file as from answers piped in.
TEST(XyzAppend, StoredAnswersKeepTheOlderFileAndWriteTheFrameBesideIt) {
  for (const Who& who : runners()) {
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(std::string(who.label) + (piped ? ", answers piped" : ", a commands file"));
      XyzRun run;
      run.s.write_file(piped ? "answers.txt" : "job.inp", "water.par\nAXYZ\nw.xyz\nSTOP\n");
      const ChildSetup setup = run.setup(who, piped ? "answers.txt" : "/dev/null");
      ChildProgram program(run.program,
                           piped ? std::vector<std::string>{} : std::vector<std::string>{"job.inp"}, setup);
      const int status = program.finish(120);
      ASSERT_NE(exit_status(status), kIdentityNotTaken)
          << "the test could not take the identity of the user nobody";
      EXPECT_EQ(exit_status(status), 0) << run.console();
      EXPECT_EQ(Session::read_file(run.s.dir / "w.xyz"), kOldFrame);
      const auto dated = testing_support::matching_files(run.s.dir, R"(w_\d{8}_\d{6}\.xyz)");
      ASSERT_EQ(dated.size(), 1u) << run.console();
      EXPECT_EQ(Session::read_file(dated[0]), kFrame);
    }
  }
}

// What stands at w.xyz is swapped right after the run's look at it, while the run is held at the
// call that acts on the name next: the open that reads the older text an append copies (swapped for
// a link to the runner's private file, as a colleague may in a folder the group writes), and the
// rename that replaces the older file by the new one (swapped for another run's complete file, put
// in its place). The run acts only on the entry its look judged: the private text is never read
// into an output, the other run's file stays under the name, and the new frame goes beside it.
TEST(XyzAppend, AnEntrySwappedAfterTheLookIsNeitherReadNorReplaced) {
  const std::string secret = "the runner's private notes\n";
  const std::string other = "another run's frame\n";
  struct Case {
    const char* label;
    const char* answer;
    std::function<bool(const testing_support::SystemCall&)> at;
  };
  const Case cases[] = {
      {"the older text an append copies", "A",
       [](const testing_support::SystemCall& call) {
         return call.number == SYS_openat && (call.arguments[2] & (O_ACCMODE | O_CREAT)) == O_RDONLY &&
                call.names_ending("w.xyz");
       }},
      {"the older file a new one replaces", "Y",
       [](const testing_support::SystemCall& call) {
         // A rename onto the name that may replace what it holds (not one that never replaces).
         return call.renames() && call.paths.size() == 2 && call.paths[1].ends_with("w.xyz") &&
                !(call.number == SYS_renameat2 && call.arguments[4] == 1);
       }},
  };
  for (const Who& who : runners()) {
    for (const fs::perms folder : {fs::perms{02775}, fs::perms{0777}}) {
      for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ", " + who.label + ", folder " +
                     (folder == fs::perms{0777} ? "0777" : "2775"));
        XyzRun run;
        run.s.write_file("../private.txt", secret);
        const fs::path private_file = run.s.dir.parent_path() / "private.txt";
        fs::permissions(private_file, fs::perms::owner_read | fs::perms::owner_write);
        testing_support::PseudoTerminal terminal;
        ASSERT_TRUE(terminal.hold_without_echo());
        ASSERT_TRUE(terminal.type(std::string("water.par\nAXYZ\nw.xyz\n") + c.answer + "\nSTOP\n"));
        ChildSetup setup = run.setup(who, terminal.name());
        ASSERT_TRUE(testing_support::RunBy(who, run.s).give(private_file));
        fs::permissions(run.s.dir, folder);
        testing_support::HeldRun held(run.program, {}, setup, c.at);
        ASSERT_TRUE(held.held()) << run.console();
        const fs::path name = run.s.dir / "w.xyz";
        fs::rename(name, run.s.dir / "w.kept");
        if (std::string(c.answer) == "A") {
          fs::create_symlink(private_file, name);
        } else {
          run.s.write_file("other.tmp", other);
          fs::rename(run.s.dir / "other.tmp", name);
        }
        held.go_on();
        const int status = held.child().finish(120);
        ASSERT_NE(exit_status(status), kIdentityNotTaken);
        EXPECT_EQ(exit_status(status), 0) << run.console();
        EXPECT_EQ(Session::read_file(private_file), secret);
        EXPECT_EQ(Session::read_file(run.s.dir / "w.kept"), kOldFrame);
        for (const auto& entry : fs::directory_iterator(run.s.dir)) {
          const std::string text = Session::read_file(entry.path());
          EXPECT_FALSE(entry.path() != name && has(text, secret))
              << entry.path() << " holds the private text";
          EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
        }
        if (std::string(c.answer) == "A") {
          EXPECT_TRUE(fs::is_symlink(name));
        } else {
          EXPECT_EQ(Session::read_file(name), other) << run.console();
        }
        const auto dated = testing_support::matching_files(run.s.dir, R"(w_\d{8}_\d{6}\.xyz)");
        ASSERT_EQ(dated.size(), 1u) << run.console();
        // An append that could not read the older text it judged writes its own text alone.
        EXPECT_EQ(Session::read_file(dated[0]), std::string(c.answer) == "A" ? kSeparation + kFrame : kFrame);
      }
    }
  }
}

// At a terminal, the Append answer over w.xyz: right before the run opens the older text its append
// copies (held at that open), a colleague's plain file is put at the name in a folder the group
// writes. That file is no older text the run judged: its text is copied into no output, it keeps its
// name, and the frame goes beside it under a dated name, with the separation the append wrote alone.
TEST(XyzAppend, AColleaguesFilePutAtTheNameBeforeItsOlderTextIsCopiedIsNotCopied) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs two users of one group: run as root";
  const std::string colleagues = "a colleague's frame\n";
  for (const Who& who : runners()) {
    SCOPED_TRACE(who.label);
    XyzRun run;
    testing_support::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.hold_without_echo());
    ASSERT_TRUE(terminal.type("water.par\nAXYZ\nw.xyz\nA\nSTOP\n"));
    ChildSetup setup = run.setup(who, terminal.name());
    fs::permissions(run.s.dir, fs::perms{02775});
    testing_support::HeldRun held(run.program, {}, setup, [](const testing_support::SystemCall& call) {
      return call.number == SYS_openat && (call.arguments[2] & (O_ACCMODE | O_CREAT)) == O_RDONLY &&
             call.names_ending("w.xyz");
    });
    ASSERT_TRUE(held.held()) << run.console();
    const fs::path name = run.s.dir / "w.xyz";
    fs::rename(name, run.s.dir / "w.kept");
    run.s.write_file("colleague.tmp", colleagues);
    ASSERT_TRUE(
        testing_support::give_to(run.s.dir / "colleague.tmp", testing_support::Identity{1001, 4242, {4242}}));
    fs::rename(run.s.dir / "colleague.tmp", name);
    held.go_on();
    const int status = held.child().finish(120);
    ASSERT_NE(exit_status(status), kIdentityNotTaken);
    EXPECT_EQ(exit_status(status), 0) << run.console();
    EXPECT_EQ(Session::read_file(name), colleagues);
    EXPECT_EQ(Session::read_file(run.s.dir / "w.kept"), kOldFrame);
    const auto dated = testing_support::matching_files(run.s.dir, R"(w_\d{8}_\d{6}\.xyz)");
    ASSERT_EQ(dated.size(), 1u) << run.console();
    EXPECT_EQ(Session::read_file(dated[0]), kSeparation + kFrame);
  }
}

}  // namespace
