// Command lines reach their command whole, whatever their length, from a commands file and piped
// on the standard input alike; a stray INCL END leaves the commands where they come from; the
// start-up names the commands file it takes and refuses one that names no parameters file.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::count;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

using testing_support::has;

// "SYST rm -f", blanks, " <file>": a line of the given length whose command, cut at 300 characters
// (99 for the first line of an include file), would remove another file.
std::string long_removal(std::size_t length, const std::string& file) {
  const std::string head = "SYST rm -f";
  return head + std::string(length - head.size() - file.size() - 1, ' ') + " " + file;
}

// Runs the lines after the parameters file from a commands file, or piped on the standard input.
int run_lines(Session& s, const std::vector<std::string>& lines, bool piped) {
  s.write_file("n2.par", kModel);
  if (piped) {
    s.console.terminal = false;
    s.console.input = {"n2.par"};
    s.console.input.insert(s.console.input.end(), lines.begin(), lines.end());
    return s.run({});
  }
  std::string text = "n2.par\n";
  for (const auto& line : lines) text += line + "\n";
  s.write_file("job.inp", text);
  return s.run({"job.inp"});
}

// A line longer than the command buffer, and an include file's first line longer than its 99
// characters, run as written: the command is the whole rest of the line, never the file name cut
// short. A comment after "!" is cut from a command line; the first line of an include file runs as
// it stands, its "!" and what follows included.
TEST(CommandLines, LongLinesRunWhole) {
  struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::string include;  // sub.inp, when the lines include it
    std::string command;  // what the shell is given
  };
  const std::string command_line = long_removal(304, "keep.par.bak");
  const std::string first_line = long_removal(130, "keep.par.bak");
  const std::vector<Case> cases = {
      {"a command line of 304 characters", {command_line, "STOP"}, "", command_line.substr(5)},
      {"a command line of 304 characters and a comment",
       {command_line + " ! the backup", "STOP"},
       "",
       command_line.substr(5)},
      {"an include file whose first line has 130 characters",
       {"INCL sub.inp", "STOP"},
       first_line + "   ! the backup\nINCL END\n",
       first_line.substr(5) + "   ! the backup"},
  };
  for (const Case& c : cases) {
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (piped ? ", piped" : ", commands file"));
      Session s;
      if (!c.include.empty()) s.write_file("sub.inp", c.include);
      EXPECT_EQ(run_lines(s, c.lines, piped), 0) << s.console.output;
      ASSERT_EQ(s.console.shell_commands.size(), 1u);
      EXPECT_EQ(s.console.shell_commands[0], c.command);
      const std::string report = Session::read_file(s.dir / (piped ? "qubrex.out" : "job.out"));
      EXPECT_TRUE(has(report, " CALLING SYSTEM : \n" + c.command + "\n")) << report;
    }
  }
}

// The real program with the real shell: the file the line names is the one removed, the file whose
// name the line's first 300 characters hold is kept. A line longer than one argument of a program
// (128 KiB) runs whole too.
TEST(CommandLines, TheProgramRemovesOnlyTheFileTheWholeLineNames) {
  for (const std::size_t length : {std::size_t{304}, std::size_t{200} * 1024}) {
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(std::to_string(length) + (piped ? " piped" : " commands file"));
      Session s;
      s.write_file("n2.par", kModel);
      s.write_file("keep.par", "kept\n");
      s.write_file("keep.par.bak", "old\n");
      const std::string line = long_removal(length, "keep.par.bak");
      if (length == 304) {
        ASSERT_EQ(line.substr(0, 300).substr(292), "keep.par");
      }
      s.write_file("job.inp", "n2.par\n" + line + "\nSTOP\n");
      testing_support::ChildSetup setup = testing_support::in_session(s, piped ? "job.inp" : "/dev/null");
      testing_support::ChildProgram run(
          QUBREX_BINARY, piped ? std::vector<std::string>{} : std::vector<std::string>{"job.inp"}, setup);
      const int status = run.finish(120);
      ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
      EXPECT_EQ(WEXITSTATUS(status), 0) << Session::read_file(s.dir / "console.txt");
      EXPECT_TRUE(fs::exists(s.dir / "keep.par"));
      EXPECT_FALSE(fs::exists(s.dir / "keep.par.bak"));
    }
  }
}

// The argument names its commands file whole, a long path being no fixed-width text; an argument
// that names an existing file as it stands is that file, its "!" no note: "run!1/job.inp" runs the
// file of the folder "run!1", never the file "run" that the name cut at its "!" would name.
TEST(CommandLines, ArgumentNamesItsFileWhole) {
  for (const std::string& folder :
       {std::string("run!1"), std::string(150, 'a') + "/" + std::string(150, 'b')}) {
    SCOPED_TRACE(folder);
    Session s;
    s.write_file(folder + "/n2.par", kModel);
    s.write_file(folder + "/job.inp", "n2.par\nSYST echo ran\n");
    s.write_file(folder.substr(0, 3), "not a commands file\n");  // what the name cut short would name
    EXPECT_EQ(s.run({(s.dir / folder / "job.inp").string()}), 0) << s.console.output;
    EXPECT_EQ(s.console.shell_commands, std::vector<std::string>{"echo ran"});
    EXPECT_TRUE(fs::exists(s.dir / folder / "job.out"));
    EXPECT_FALSE(fs::exists(s.dir / "runout"));
  }
}

// The real program and the real shell: the argument ends where its "!" stands, and the first line
// of an include file runs as it stands, its "!" included, where a command line is cut there.
TEST(CommandLines, TheArgumentIsCleanedAndAnIncludeFileFirstLineIsNot) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nSYST echo C ! D > c.txt\nINCL sub.inp\nSTOP\n");
  s.write_file("sub.inp", "SYST echo A ! B > first.txt\nSYST echo E ! F > e.txt\nINCL END\n");
  EXPECT_EQ(testing_support::run_binary(s, "job.inp ! the second try"), 0)
      << Session::read_file(s.dir / "console.txt");
  EXPECT_TRUE(fs::exists(s.dir / "job.out"));
  EXPECT_EQ(Session::read_file(s.dir / "first.txt"), "A ! B\n");
  // A command line's comment goes with what follows it: echo prints to the console.
  EXPECT_FALSE(fs::exists(s.dir / "c.txt"));
  EXPECT_FALSE(fs::exists(s.dir / "e.txt"));
  const std::string console = Session::read_file(s.dir / "console.txt");
  EXPECT_TRUE(has(console, "\nC\n")) << console;
  EXPECT_TRUE(has(console, "\nE\n")) << console;
}

// On this system a backslash is a character of a file name, not a folder separator: a commands
// file and an include file named with one are files of the working directory, and the report is
// named beside the commands file.
TEST(CommandLines, BackslashIsPartOfAFileName) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("a\\b.inp", "n2.par\nINCL c\\d.cmd\nSTOP\n");
  s.write_file("c\\d.cmd", "AXYZ\nw.xyz\nINCL END\n");
  EXPECT_EQ(s.run({"a\\b.inp"}), 0) << s.console.output;
  EXPECT_TRUE(fs::exists(s.dir / "a\\b.out"));
  EXPECT_TRUE(fs::exists(s.dir / "w.xyz"));
  EXPECT_FALSE(has(s.console.output, "include file not found")) << s.console.output;
}

// INCL END with no include file open is out of place: a warning line, and the commands go on from
// the commands file (or the console) rather than from the other.
TEST(CommandLines, StrayIncludeEndIsSkippedWithAWarning) {
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "piped" : "commands file");
    Session s;
    // What the console would give after a commands file left for it.
    if (!piped) s.console.input = {"SYST echo console"};
    EXPECT_EQ(run_lines(s, {"AXYZ", "before.xyz", "INCL END", "AXYZ", "after.xyz", "STOP"}, piped), 0)
        << s.console.output;
    EXPECT_TRUE(fs::exists(s.dir / "before.xyz"));
    EXPECT_TRUE(fs::exists(s.dir / "after.xyz"));
    EXPECT_TRUE(s.console.shell_commands.empty());
    const std::string warning =
        piped ? " ### warning: INCL END with no include file open: nothing to end, the line is skipped\n"
              : " ### warning at line 4 of job.inp: INCL END with no include file open: the line is skipped,"
                " the commands go on from job.inp\n";
    EXPECT_EQ(count(s.console.output, warning), 1u) << s.console.output;
    EXPECT_EQ(count(Session::read_file(s.dir / (piped ? "qubrex.out" : "job.out")), warning), 1u);
    EXPECT_FALSE(has(s.console.output, "end of included commands file"));
  }
}

// A commands file whose first line holds NUL bytes (a file filled with zeros after a crash) names
// no parameters file: an error, not a run without a model that ends as a success.
TEST(CommandLines, FirstLineOfNulBytesIsAnError) {
  for (const std::string& text :
       {std::string(4096, '\0'), std::string("\n\n") + std::string(12, '\0') + "\nSTAT\n"}) {
    Session s;
    s.write_file("job.inp", text);
    EXPECT_EQ(s.run({"job.inp"}), 1);
    EXPECT_TRUE(has(s.console.output,
                    "The file " + (s.dir / "job.inp").string() + " holds NUL bytes in its first line"))
        << s.console.output;
    EXPECT_TRUE(has(Session::read_file(s.dir / "job.out"), " holds NUL bytes in its first line"));
  }
}

// kelpo.ini names a working directory (FILE DIR): a bare commands-file name is taken there. The
// console and the report name its full path, and a file of the name in the start folder, which is
// not read, is told.
TEST(CommandLines, CommandsFileOfTheIniFolderNamedWithItsFullPath) {
  Session s;
  const auto work = s.dir / "data";
  fs::create_directories(s.home / ".config/kelpo");
  std::ofstream(s.home / ".config/kelpo/kelpo.ini") << "FILE DIR " << work.string() << "\n";
  s.write_file("data/n2.par", kModel);
  s.write_file("data/job.inp", "n2.par\nSYST echo data\n");
  s.write_file("job.inp", "n2.par\nSYST echo start folder\n");
  s.write_file("n2.par", kModel);
  EXPECT_EQ(s.run({"job.inp"}), 0);
  EXPECT_EQ(s.console.shell_commands, std::vector<std::string>{"echo data"});
  const std::string full = (work / "job.inp").string();
  const std::string report = Session::read_file(work / "job.out");
  EXPECT_TRUE(has(s.console.output, " opening qubrex input file :: " + full + "\n")) << s.console.output;
  EXPECT_TRUE(has(report, " Qubrex input commands file is :  " + full + "\n")) << report;
  const std::string warning =
      "the commands file is taken in the working directory of kelpo.ini (FILE DIR): " + full;
  const std::string copy =
      " the start folder holds a file of that name too, which is not read: " + (s.dir / "job.inp").string();
  for (const std::string* text : std::vector<const std::string*>{&s.console.output, &report}) {
    EXPECT_TRUE(has(*text, warning)) << *text;
    EXPECT_TRUE(has(*text, copy)) << *text;
  }
  // Named with its folder, the start folder's file runs, with no warning.
  Session t;
  fs::create_directories(t.home / ".config/kelpo");
  std::ofstream(t.home / ".config/kelpo/kelpo.ini") << "FILE DIR " << (t.dir / "data").string() << "\n";
  t.write_file("data/job.inp", "n2.par\nSYST echo data\n");
  t.write_file("n2.par", kModel);
  t.write_file("job.inp", "n2.par\nSYST echo start folder\n");
  EXPECT_EQ(t.run({"./job.inp"}), 0);
  EXPECT_EQ(t.console.shell_commands, std::vector<std::string>{"echo start folder"});
  EXPECT_FALSE(has(t.console.output, "WARNING"));
}

// The working directory typed after five names of the model that name no file is stored in kelpo.ini
// as FILE DIR, and the question says so, and how to undo it: a later run given a bare commands-file
// name runs the file of that folder, until INIT, DIR and "." give the runs back the folder each
// starts in.
TEST(CommandLines, TheWorkingDirectoryTypedAtTheFileQuestionIsSaidToBeStoredAndINITUndoesIt) {
  Session s;
  fs::create_directories(s.home / ".config/kelpo");
  const auto data = s.dir / "data";
  s.write_file("data/n2.par", kModel);
  s.write_file("data/job.inp", "n2.par\nSYST echo data\n");
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nSYST echo start folder\n");
  const auto session = [&](const std::vector<std::string>& typed) {
    testing_support::reset_all_modules();
    s.console = platform::ScriptedPlatform{};
    s.console.environment["HOME"] = s.home.string();
    s.console.terminal = true;
    s.console.input.assign(typed.begin(), typed.end());
    return s.run({});
  };
  const auto commands_file = [&] {
    testing_support::reset_all_modules();
    s.console = platform::ScriptedPlatform{};
    s.console.environment["HOME"] = s.home.string();
    EXPECT_EQ(s.run({"job.inp"}), 0) << s.console.output;
    return s.console.shell_commands;
  };
  ASSERT_EQ(session({"a.par", "b.par", "c.par", "d.par", "e.par", data.string(), "n2.par", "STOP"}), 0)
      << s.console.output;
  EXPECT_TRUE(
      has(s.console.output,
          "\n the answer is stored in kelpo.ini as FILE DIR for later runs too (to undo it: INIT, then "
          "DIR, then \".\")\n Working directory   ?  \n"))
      << s.console.output;
  EXPECT_TRUE(
      has(Session::read_file(s.home / ".config/kelpo/kelpo.ini"), "FILE  DIR    " + data.string() + "/\n"));
  EXPECT_EQ(commands_file(), std::vector<std::string>{"echo data"});

  ASSERT_EQ(session({"n2.par", "INIT", "DIR", ".", "EXIT", "STOP"}), 0) << s.console.output;
  EXPECT_EQ(commands_file(), std::vector<std::string>{"echo start folder"});
}

// Without a home folder (HOME unset or empty) there is no kelpo.ini: the run takes the default
// library with a warning and writes nothing at the root of the file system.
TEST(CommandLines, NoHomeFolderTakesTheDefaultsAndWritesNoInitializationFile) {
  const bool root_config_before = fs::exists("/.config");
  for (const bool unset : {true, false}) {
    SCOPED_TRACE(unset ? "HOME unset" : "HOME empty");
    Session s;
    if (unset) {
      s.console.environment.erase("HOME");
    } else {
      s.console.environment["HOME"] = "";
    }
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", "n2.par\nSYST echo run\nSTOP\n");
    EXPECT_EQ(s.run({"job.inp"}), 0) << s.console.output;
    EXPECT_EQ(s.console.shell_commands, std::vector<std::string>{"echo run"});
    const std::string warning =
        "no initialization file: the environment variable HOME is not set (or is empty)";
    EXPECT_TRUE(has(s.console.output, warning)) << s.console.output;
    EXPECT_TRUE(has(Session::read_file(s.dir / "job.out"), warning));
    EXPECT_TRUE(has(s.console.output, " Atomic Tables  FILE : LibKelpo/kelpo.tab\n"));
    EXPECT_TRUE(fs::is_empty(s.home));
    if (!root_config_before) {
      EXPECT_FALSE(fs::exists("/.config"));
    }
  }
}

}  // namespace

// Whom the terminal's Ctrl-C during SYST, LS or DIR speaks for: a person typing commands at the
// terminal, whose session goes on (also through an include file the person typed INCL for), or
// stored work (answers piped, a commands file, a file either includes), which ends with the command.
TEST(CommandLines, CtrlCEndsTheSystemCommandOnlyForAPersonTypingCommands) {
  using platform::CtrlC;
  struct Case {
    const char* name;
    bool terminal;
    std::vector<std::string> args;
    std::vector<std::string> typed;  // after the parameters file
    std::vector<CtrlC> keys;         // of the commands run, in order
  };
  const std::vector<Case> cases = {
      {"typed at a terminal",
       true,
       {},
       {"SYST echo a", "LS", "INCL sub.inp", "DIR"},
       {CtrlC::ends_command, CtrlC::ends_command, CtrlC::ends_command, CtrlC::ends_command}},
      {"piped", false, {}, {"SYST echo a", "LS"}, {CtrlC::ends_run, CtrlC::ends_run}},
      {"piped, an include file", false, {}, {"INCL sub.inp"}, {CtrlC::ends_run}},
      {"a commands file", true, {"job.inp"}, {}, {CtrlC::ends_run, CtrlC::ends_run}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", "n2.par\nSYST echo a\nLS\n");
    s.write_file("sub.inp", "SYST echo included\nINCL END\n");
    s.console.terminal = c.terminal;
    if (c.args.empty()) s.console.input.push_back("n2.par");
    s.console.input.insert(s.console.input.end(), c.typed.begin(), c.typed.end());
    EXPECT_EQ(s.run(c.args), 0) << s.console.output;
    EXPECT_EQ(s.console.shell_keys, c.keys);
  }
}

// Through include files inside each other the session stays whose it was: the commands of an inner
// file that a person's INCL led to end alone at the terminal's Ctrl-C, and so do the outer file's
// after the inner INCL END; the nested include files of a commands file keep the run's ending.
TEST(CommandLines, CtrlCSpeaksForTheSessionThroughNestedIncludes) {
  using platform::CtrlC;
  for (const bool typed : {true, false}) {
    SCOPED_TRACE(typed ? "typed at a terminal" : "a commands file");
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("outer.inp", "SYST echo outer\nINCL inner.inp\nSYST echo after\nINCL END\n");
    s.write_file("inner.inp", "SYST echo inner\nINCL END\n");
    s.write_file("job.inp", "n2.par\nINCL outer.inp\n");
    s.console.terminal = true;
    if (typed) s.console.input = {"n2.par", "INCL outer.inp"};
    EXPECT_EQ(s.run(typed ? std::vector<std::string>{} : std::vector<std::string>{"job.inp"}), 0)
        << s.console.output;
    EXPECT_EQ(s.console.shell_commands, (std::vector<std::string>{"echo outer", "echo inner", "echo after"}));
    const CtrlC key = typed ? CtrlC::ends_command : CtrlC::ends_run;
    EXPECT_EQ(s.console.shell_keys, (std::vector<CtrlC>{key, key, key}));
  }
}

// A system command that cannot be started (no process left to the user, say) is told with the
// system's reason, and the run goes on.
TEST(CommandLines, ASystemCommandThatCannotStartIsTold) {
  Session s;
  s.console.command_start_failure = "resource temporarily unavailable";
  EXPECT_EQ(run_lines(s, {"SYST echo a", "AXYZ", "m.xyz"}, false), 0) << s.console.output;
  EXPECT_TRUE(fs::exists(s.dir / "m.xyz"));
  const std::string warning = "the system command could not be started: resource temporarily unavailable\n";
  EXPECT_EQ(count(s.console.output, " ### WARNING ###\n  " + warning), 1u) << s.console.output;
  EXPECT_EQ(count(Session::read_file(s.dir / "job.out"), warning), 1u);
}
