// Whole sessions of the program, in-process on the scripted platform: start-up, report names,
// modes, the command loop, include files, the journal and its replay, the end of run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "support/session.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;

const std::string kModel = Session::read_file(std::filesystem::path(QUBREX_TEST_DATA) / "e2e/n2.par");

using testing_support::count;

// The command lines echoed in a report, in order.
std::vector<std::string> echoed_commands(const std::string& report) {
  std::vector<std::string> lines;
  for (auto at = report.find(" Command::: "); at != std::string::npos;
       at = report.find(" Command::: ", at + 1))
    lines.push_back(report.substr(at, report.find('\n', at) - at));
  return lines;
}

TEST(Session, NewUserCommandsFileWithUnknownKeyword) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nSYST echo hello\nHELP\nXYZW\nSYST echo never\n");
  EXPECT_NE(s.run({"job.inp"}), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find(" Command::: SYST echo hello\n"), std::string::npos);
  EXPECT_NE(report.find(" This command does not exist :"), std::string::npos);
  EXPECT_EQ(s.console.shell_commands, (std::vector<std::string>{"echo hello"}));
  EXPECT_TRUE(s.console.process_limit_raised);
  EXPECT_EQ(Session::read_file(s.home / ".config/kelpo/kelpo.ini"),
            " FILE  DIR   \n FILE  DISP  \n FILE  TABL  \n FILE  WAVE  \n FILE  VDW   \n");
  EXPECT_FALSE(std::filesystem::exists(s.dir / "qubrex.out"));
  EXPECT_TRUE(std::filesystem::exists(s.dir / "qubrex.check"));
}

// A command that is not known ends a commands-file run with its error block on the console too, so
// that a log of the console searched for the error finds it, and in both reports.
TEST(Session, UnknownKeywordBlockOnTheConsoleAndInBothReports) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\nXYZW\n");
  EXPECT_NE(s.run({"job.inp"}), 0);
  for (const std::string& stream : {s.console.output, Session::read_file(s.dir / "job.out"),
                                    Session::read_file(s.dir / "qubrex.check")}) {
    EXPECT_EQ(count(stream, "### ERROR DETECTED !! PROGRAM RUN ABORTED ###"), 1u) << stream;
    EXPECT_NE(stream.find(" This command does not exist :"), std::string::npos) << stream;
    EXPECT_NE(stream.find("XYZW"), std::string::npos) << stream;
    EXPECT_NE(stream.find(" at line 2 of job.inp"), std::string::npos) << stream;
  }
}

// A parameters file given as the commands file (its "%" forgotten) is said, with the command that
// reads it as the model; the run itself goes as before. A commands file whose first line names a
// missing file, and one that names its model, get no such line.
TEST(Session, AParametersFileGivenAsCommandsFileIsSaid) {
  struct Case {
    const char* name;
    const char* argument;  // the file given, written with the text
    std::string text;
    const char* report;
    const char* said;  // expected on the console and in the report, empty for nothing
  };
  for (const Case& c :
       {Case{"model", "n2_copy.par", kModel, "n2_copy.parout",
             " n2_copy.par reads as a molecular parameters file (its CELL and ATOMS records), and its first "
             "line names no file: to read it as the model, run  qubrex %n2_copy.par"},
        Case{"model in a folder", "data/n2_copy.par", kModel, "data/n2_copy.parout",
             "run  qubrex %data/n2_copy.par"},
        Case{"model without a first comment", "bare.par", kModel.substr(kModel.find("CELL")), "bare.parout",
             "run  qubrex %bare.par"},
        Case{"missing model", "job.inp", "gone.par\nSTAT\n", "job.out", ""},
        Case{"commands file", "job.inp", "n2.par\nSYST echo hi\n", "job.out", ""}}) {
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file(c.argument, c.text);
    s.run({c.argument});
    const std::string report = Session::read_file(s.dir / c.report);
    EXPECT_FALSE(report.empty()) << c.name;
    for (const std::string* stream : {static_cast<const std::string*>(&s.console.output), &report}) {
      if (*c.said == '\0')
        EXPECT_EQ(stream->find("reads as a molecular parameters file"), std::string::npos)
            << c.name << *stream;
      else
        EXPECT_EQ(count(*stream, c.said), 1u) << c.name << *stream;
    }
  }
}

TEST(Session, OrderlyEndOfCommandsFile) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("job.inp", "n2.par\n\nSYST echo a   ! comment\n");
  EXPECT_EQ(s.run({"job.inp"}), 0);
  EXPECT_EQ(s.console.slept_seconds, 3);
  const std::string& out = s.console.output;
  EXPECT_TRUE(out.ends_with("\n end of qubrex program ....\n.\n.\n")) << out;
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_TRUE(report.ends_with("\n end of qubrex program \n"));
  EXPECT_NE(report.find(" Command::: SYST echo a\n"), std::string::npos);
  EXPECT_EQ(count(out, "available commands:"), 0u);  // no menu in commands-file mode
  EXPECT_EQ(s.console.shell_commands.back(), "echo a");
}

TEST(Session, ReportNamedAfterTheCommandsFile) {
  struct Case {
    const char* commands_file;
    const char* report;
  };
  for (const Case& c : {Case{"job.INP", "job.out"}, Case{"job.txt", "job.txtout"}, Case{"a.inp.bak", "a.out"},
                        Case{"x.inp.y.inp", "x.out"}, Case{"sub/deep/job.inp", "sub/deep/job.out"}}) {
    Session s;
    const auto model = s.write_file("n2.par", kModel);
    // An absolute path on the first line names the parameters file.
    const auto commands = s.write_file(c.commands_file, model.string() + "\n");
    EXPECT_EQ(s.run({commands.string()}), 0) << c.commands_file;
    EXPECT_TRUE(std::filesystem::exists(s.dir / c.report)) << c.commands_file;
    EXPECT_TRUE(std::filesystem::exists(commands.parent_path() / "qubrex.check")) << c.commands_file;
    EXPECT_NE(Session::read_file(s.dir / c.report).find("n2.par"), std::string::npos);
  }
}

TEST(Session, CommandsFileFromTheIniWorkingDirectory) {
  Session s;
  const auto work = s.dir / "data";
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream(s.home / ".config/kelpo/kelpo.ini") << "FILE DIR " << work.string() << "\n";
  s.write_file("data/n2.par", kModel);
  s.write_file("data/job.inp", "n2.par\n");
  EXPECT_EQ(s.run({"job.inp"}), 0);
  EXPECT_TRUE(std::filesystem::exists(work / "job.out"));
  EXPECT_NE(s.console.output.find(" Working Directory: " + work.string() + "/\n"), std::string::npos);
}

TEST(Session, EmptyOrMissingCommandsFileIsFatal) {
  {
    Session s;
    s.write_file("job.inp", "\n   \n");
    EXPECT_NE(s.run({"job.inp"}), 0);
    EXPECT_NE(s.console.output.find("job.inp exists but is empty"), std::string::npos);
  }
  {
    Session s;
    EXPECT_NE(s.run({"none.inp"}), 0);
    EXPECT_NE(s.console.output.find("cannot open qubrex input file: check if it exists."), std::string::npos);
  }
}

TEST(Session, CommandsFileThatIsADirectoryIsAnError) {
  Session s;
  std::filesystem::create_directories(s.dir / "job.inp");
  s.console.input = {"", "SYST echo typed"};
  EXPECT_EQ(s.run({"job.inp"}), 1);
  EXPECT_NE(s.console.output.find(" it is a directory, not a commands file"), std::string::npos);
  EXPECT_TRUE(s.console.shell_commands.empty());  // no interactive mode
  EXPECT_FALSE(std::filesystem::exists(s.dir / "job.out"));
}

TEST(Session, InteractiveMenuAtFirstBlankLineAndEveryFourth) {
  Session s;
  // The first answer leaves the parameters-file question blank: no model.
  s.console.input = {"", "", "", "", "SYST echo x", "", "", "", "", ""};
  EXPECT_EQ(s.run({}), 0);
  // The start-up menu, the first of three blank lines, the first and fifth of five.
  EXPECT_EQ(count(s.console.output, " qubrex interactive > available commands:"), 4u);
  EXPECT_EQ(s.console.slept_seconds, 3);
}

TEST(Session, InteractiveIncludeThenBackToTheConsole) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("sub.inp", "syst echo one\nSYST echo two\nINCL END\n");
  s.console.input = {"n2.par", "incl sub.inp", "SYST echo three"};
  EXPECT_EQ(s.run({}), 0);
  EXPECT_EQ(s.console.shell_commands, (std::vector<std::string>{"echo one", "echo two", "echo three"}));
}

// An include file that ends without its INCL END: a warning names it, and the commands go on from
// the file (or console) that included it. A question left at the end of the include file takes
// its default there: the including file's next line is a command, not that answer.
TEST(Session, IncludeFileWithoutIncludeEndGoesBackToTheIncludingFile) {
  struct Case {
    const char* label;
    std::vector<std::string> args;   // empty: interactive
    std::vector<std::string> typed;  // console lines
    std::vector<std::string> shell;  // the SYST commands run, in order
    std::vector<std::string> ended;  // the include files said to end without INCL END, in order
    const char* place;               // where the commands go on after the first of them
    const char* written;             // a file the run writes ("" none)
  };
  const Case cases[] = {
      {"commands file",
       {"job.inp"},
       {},
       {"echo inside", "echo after"},
       {"sub.inp"},
       "the commands go on after its INCL command, line 2 of job.inp",
       ""},
      {"nested",
       {"nest.inp"},
       {},
       {"echo a1", "echo inside", "echo a2", "echo after"},
       {"sub.inp", "a.inp"},
       "the commands go on after its INCL command, line 2 of a.inp",
       ""},
      {"answers ended",
       {"ask.inp"},
       {},
       {"echo after"},
       {"axyz.inp"},
       "the commands go on after its INCL command, line 2 of ask.inp",
       "mol.xyz"},
      {"console",
       {},
       {"n2.par", "INCL sub.inp", "SYST echo console"},
       {"echo inside", "echo console"},
       {"sub.inp"},
       "the commands go on from the console",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("sub.inp", "SYST echo inside\n");
    s.write_file("job.inp", "n2.par\nINCL sub.inp\nSYST echo after\n");
    s.write_file("a.inp", "SYST echo a1\nINCL sub.inp\nSYST echo a2\n");
    s.write_file("nest.inp", "n2.par\nINCL a.inp\nSYST echo after\n");
    s.write_file("axyz.inp", "AXYZ\n");
    s.write_file("ask.inp", "n2.par\nINCL axyz.inp\nSYST echo after\n");
    s.console.input.assign(c.typed.begin(), c.typed.end());
    EXPECT_EQ(s.run(c.args), 0) << s.console.output;
    EXPECT_EQ(s.console.shell_commands, c.shell);
    const std::string report =
        Session::read_file(s.dir / (c.args.empty() ? std::string("qubrex.out")
                                                   : c.args[0].substr(0, c.args[0].size() - 3) + "out"));
    std::size_t at = 0;
    for (const std::string& file : c.ended) {
      const std::string said = "the include file ends without its line INCL END: " + file + "\n";
      at = s.console.output.find(said, at);
      EXPECT_NE(at, std::string::npos) << file << "\n" << s.console.output;
      EXPECT_NE(report.find(said), std::string::npos) << file << "\n" << report;
    }
    EXPECT_NE(s.console.output.find(std::string(c.place) + "\n"), std::string::npos) << s.console.output;
    EXPECT_EQ(s.console.output.find("ERROR"), std::string::npos) << s.console.output;
    if (*c.written != '\0') {
      EXPECT_TRUE(std::filesystem::exists(s.dir / c.written));
    }
  }
}

TEST(Session, ModelArgumentReadWithoutQuestion) {
  Session s;
  s.write_file("n2.par", kModel);
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream(s.home / ".config/kelpo/kelpo.ini") << "FILE DIR " << s.dir.string() << "\n";
  s.console.input = {"SYST echo x"};
  EXPECT_EQ(s.run({"%n2.par"}), 0);
  EXPECT_NE(s.console.output.find(" input molecular file: %" + (s.dir / "n2.par").string()),
            std::string::npos);
  EXPECT_EQ(s.console.output.find("PARAMETERS FILE ?"), std::string::npos);
  EXPECT_NE(s.console.output.find(" qubrex input molecular file was entered as argument: "),
            std::string::npos);
}

TEST(Session, JournalOfAnInteractiveRunReplaysTheSameCommands) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("mygrid",
               "a grid\n    0    2.0000    2.0000    0.0000\n    5    5    1   ! NX  NY  NZ \n"
               "0 1 2 3 4\n1 2 3 4 5\n2 3 4 5 6\n3 4 5 6 7\n4 5 6 7 8\n");
  s.write_file("sub.inp", "SYST echo sub\nINCL END\n");
  s.console.input = {"n2.par", "SYST echo hi", "PLOT",         "mygrid", "my.ps",
                     "N",      "CUMU",         "INCL sub.inp", "",       "QUIT"};
  EXPECT_EQ(s.run({}), 0);
  const std::string journal = Session::read_file(s.dir / "qubrex.inp");
  EXPECT_EQ(journal, "n2.par\nSYST echo hi\nPLOT\nmygrid\nmy.ps\nN\nCUMU\nINCL sub.inp\nQUIT\n");
  const auto interactive_commands = echoed_commands(Session::read_file(s.dir / "qubrex.out"));
  const auto interactive_shell = s.console.shell_commands;

  testing_support::reset_all_modules();
  s.console = platform::ScriptedPlatform{};
  s.console.environment["HOME"] = s.home.string();
  s.write_file("replay.inp", journal);
  EXPECT_EQ(s.run({"replay.inp"}), 0);
  EXPECT_EQ(echoed_commands(Session::read_file(s.dir / "replay.out")), interactive_commands);
  EXPECT_EQ(s.console.shell_commands, interactive_shell);
  EXPECT_EQ(interactive_commands.size(), 7u);
}

}  // namespace
