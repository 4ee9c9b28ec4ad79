// The command interpreter on single lines: keywords, echoes, system commands, unknown keywords,
// include files, cumulation and the stop words.
#include "commands/select.hpp"

#include <gtest/gtest.h>

#include <sstream>

#include "shell/calcul_option.hpp"
#include "shell/data_files.hpp"  // for parfile_loaded, parfile_short
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/menu.hpp"      // for journal_command_line, is_journal_command_line
#include "shell/run_mode.hpp"  // for the run mode
#include "shell/shell_text.hpp"
#include "shell/stream_lines.hpp"   // for read_line
#include "shell/writers.hpp"        // for flush
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using filemodule::Stream;
using testing_support::Session;

// A session with open reports and a model marked as loaded, in interactive or commands-file mode.
struct Interpreter : Session {
  explicit Interpreter(bool commands_file) {
    auto& st = filemodule::state;
    st.workdir = dir.string() + "/";
    testing_support::open_stream(st.report, dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(st.check, dir / "qubrex.check", std::ios::out);
    testing_support::open_stream(st.journal, dir / "qubrex.inp", std::ios::out);
    data_files::state.parfile_loaded = 1;
    run_mode::state.inpexist = commands_file ? 1 : 0;
  }
  std::string file(const char* name) {
    for (Stream s : {Stream::report, Stream::check, Stream::journal}) filemodule::flush(s);
    return read_file(dir / name);
  }
  // Runs one line; returns the exit status when the line ended the run, -1 otherwise.
  int run(const std::string& line) {
    try {
      shell::select_command(line, 300);
      return -1;
    } catch (const shell::RunEnd& end) {
      return end.status;
    }
  }
};

TEST(Select, KeywordsComparedOnFourCharactersBlanksIncluded) {
  Interpreter s(false);
  EXPECT_EQ(s.run("CUMULATE"), -1);
  EXPECT_EQ(s.run("ENDX"), -1);
  EXPECT_EQ(s.run("LSX"), -1);
  const std::string report = s.file("qubrex.out");
  EXPECT_NE(report.find(" Command::: CUMULATE\n"), std::string::npos);
  EXPECT_NE(report.find("Energy will be cumulated"), std::string::npos);
  // The unknown line is echoed in the field of the line's length (300), blank padded.
  const std::string known = " command not known: ";
  const auto at = s.console.output.find(known + "ENDX");
  ASSERT_NE(at, std::string::npos) << s.console.output;
  const auto end = s.console.output.find('\n', at);
  const std::string field = s.console.output.substr(at + known.size(), end - at - known.size());
  EXPECT_EQ(field.size(), 300u);
  EXPECT_EQ(field.find_first_not_of(' ', 4), std::string::npos);
  EXPECT_EQ(s.console.output.compare(end + 1, 30, " <return> to obtain main menu\n"), 0);
  EXPECT_NE(s.console.output.find(" command not known: LSX "), std::string::npos);
  EXPECT_TRUE(s.console.shell_commands.empty());
  // The journal holds the commands that ran, as typed: a replay would stop at a mistyped one.
  EXPECT_EQ(s.file("qubrex.inp"), "CUMULATE\n");
}

TEST(Select, SystemCommandsWithoutReturnHint) {
  Interpreter s(false);
  // While a command runs, what the run wrote before it is on disk: a signal that ends the run then
  // appends its block after it.
  std::vector<std::string> on_disk;
  s.console.while_command_runs = [&] { on_disk.push_back(Session::read_file(s.dir / "qubrex.out")); };
  s.run("LS");
  s.run("DIR");
  s.run("SYST echo hello");
  EXPECT_EQ(s.console.shell_commands, (std::vector<std::string>{"ls -l", "DIR", "echo hello"}));
  EXPECT_EQ(s.console.output.find("<return>"), std::string::npos);
  EXPECT_NE(s.file("qubrex.out").find(" Command::: SYST echo hello\n CALLING SYSTEM : \necho hello\n"),
            std::string::npos);
  ASSERT_EQ(on_disk.size(), 3u);
  EXPECT_NE(on_disk[0].find(" Command::: LS\n ls UNIX-command \n"), std::string::npos) << on_disk[0];
  EXPECT_NE(on_disk[1].find(" Command::: DIR\n DIR DOS -command \n"), std::string::npos) << on_disk[1];
  EXPECT_NE(on_disk[2].find(" CALLING SYSTEM : \necho hello\n"), std::string::npos) << on_disk[2];
}

TEST(Select, UnknownKeywordIsFatalInCommandsFileMode) {
  Interpreter s(true);
  EXPECT_GT(s.run("XYZW"), 0);
  EXPECT_NE(Session::read_file(s.dir / "qubrex.out").find(" This command does not exist :\n\nXYZW"),
            std::string::npos);
}

TEST(Select, BlankKeywordOnlyEchoes) {
  Interpreter s(false);
  EXPECT_EQ(s.run("    "), -1);
  EXPECT_EQ(s.console.output, " <return> to obtain main menu\n");
}

TEST(Select, StopWordsEndTheRun) {
  for (const char* word : {"STOP", "QUIT", "END", "FINI", "EXIT"}) {
    Interpreter s(true);
    EXPECT_EQ(s.run(word), 0) << word;
    EXPECT_EQ(s.console.output, "  end of Qubrex ...\n");
    EXPECT_EQ(s.console.slept_seconds, 1);
    EXPECT_FALSE(filemodule::state.report.is_open());
    EXPECT_NE(Session::read_file(s.dir / "qubrex.check").find("  end of qubrex software \n"),
              std::string::npos);
  }
}

TEST(Select, CumulatedEnergyAtStop) {
  {
    Interpreter s(true);
    filemodule::state.cmdfile_name = (s.dir / "job.inp").string();
    data_files::state.parfile_short = "mol.par";
    s.run("CUMU");
    EXPECT_EQ(s.run("STOP"), 0);
    EXPECT_NE(s.console.output.find("\n Average energy =      0.0000 kJ/mol  job.inp  mol.par N= 0\n"),
              std::string::npos);
  }
  {
    Interpreter s(true);
    filemodule::state.cmdfile_name = "job.inp";
    data_files::state.parfile_short = "mol.par";
    auto& c = calcul_option::state;
    s.run("CUMU");
    c.cumul_energy += 10.0;  // two energies of the energy command, then the cumulation restarts
    c.cumul_energy += 20.0;
    c.cumul_count += 2;
    s.run("CUMU");
    c.cumul_energy += -12.5;
    c.cumul_count += 1;
    EXPECT_EQ(s.run("STOP"), 0);
    EXPECT_NE(s.console.output.find("\n Cumulated energy=     30.0000 kJ/mol job.inp mol.par\n"),
              std::string::npos);
    EXPECT_NE(s.console.output.find("\n Average Energy =    -12.5000 kJ/mol  job.inp  mol.par N=  1\n"),
              std::string::npos);
    EXPECT_NE(Session::read_file(s.dir / "qubrex.out")
                  .find("\ncumulated energy =    -12.5000  kJ/mol  job.inp  mol.par\n"),
              std::string::npos);
  }
}

TEST(Select, IncludeRunsFirstLineAtOnceAndSwitchesTheSource) {
  Interpreter s(false);
  s.write_file("sub.inp", "SYST echo one\nSYST echo two\nINCL END\n");
  EXPECT_EQ(s.run("INCL sub.inp"), -1);
  EXPECT_EQ(s.console.shell_commands, std::vector<std::string>{"echo one"});
  auto& st = filemodule::state;
  const auto& mode = run_mode::state;
  EXPECT_EQ(mode.inpexist, 1);
  EXPECT_EQ(mode.input_unit, Stream::include);
  std::string line;
  ASSERT_TRUE(shell::read_line(mode.input_unit, line));
  EXPECT_EQ(line, "SYST echo two");
  ASSERT_TRUE(shell::read_line(mode.input_unit, line));
  s.run(line);
  EXPECT_EQ(mode.inpexist, 0);
  EXPECT_EQ(mode.input_unit, Stream::cmdfile);
  EXPECT_FALSE(st.include.is_open());
  EXPECT_NE(s.console.output.find(" end of included commands fileEND\n \n"), std::string::npos);
}

TEST(Select, IncludeFailures) {
  {
    // Interactively the command only ends; from a commands file the commands it was to run would
    // be missing: the run ends there, naming the file and the line.
    Interpreter s(false);
    EXPECT_EQ(s.run("INCL missing.inp"), -1);
    EXPECT_NE(s.console.output.find(" include file not found: " + (s.dir / "missing.inp").string()),
              std::string::npos);
  }
  Interpreter s(true);
  filemodule::state.cmdfile_name = (s.dir / "job.inp").string();
  for (const char* name : {"missing.inp", "folder"}) {
    std::filesystem::create_directories(s.dir / "folder");
    EXPECT_EQ(s.run(std::string("INCL ") + name), 1) << name;
    EXPECT_NE(s.console.output.find(" include file not found: " + (s.dir / name).string()),
              std::string::npos);
    EXPECT_NE(s.console.output.find(" the INCL command is at line 0 of job.inp"), std::string::npos);
  }
  s.write_file("empty.inp", "");
  EXPECT_EQ(s.run("INCL empty.inp"), -1);
  EXPECT_FALSE(filemodule::state.include.is_open());
  s.write_file("blank_first.inp", " STAT\n");
  EXPECT_GT(s.run("INCL blank_first.inp"), 0);  // its first line is not cleaned: " STA" is unknown
}

// INCL END with no include file open changes nothing: the commands go on from where they come.
TEST(Select, StrayIncludeEndChangesNoSource) {
  for (const bool commands_file : {true, false}) {
    Interpreter s(commands_file);
    auto& st = filemodule::state;
    st.cmdfile_name = (s.dir / "job.inp").string();
    EXPECT_EQ(s.run("INCL END"), -1);
    EXPECT_EQ(run_mode::state.inpexist, commands_file ? 1 : 0);
    EXPECT_EQ(run_mode::state.input_unit, Stream::cmdfile);
    EXPECT_NE(s.file("qubrex.out").find(" ### warning"), std::string::npos);
    EXPECT_NE(s.console.output.find("INCL END with no include file open"), std::string::npos);
    EXPECT_EQ(s.console.output.find("<return>"), std::string::npos);  // no tail, as after INCL END
  }
}

// A line is never cut at the length it is given: a SYST line runs whole, and so does the first
// line of an include file, which is not cleaned: its "!" and what follows are part of the command.
TEST(Select, LinesBeyondTheirLengthRunWhole) {
  Interpreter s(false);
  const std::string command = "echo " + std::string(400, 'x');
  EXPECT_EQ(s.run("SYST " + command), -1);
  s.write_file("sub.inp", "SYST " + command + " ! the note\nINCL END\n");
  EXPECT_EQ(s.run("INCL sub.inp"), -1);
  EXPECT_EQ(s.console.shell_commands, (std::vector<std::string>{command, command + " ! the note"}));
}

TEST(Select, NestedIncludeReturnsToTheOuterFile) {
  Interpreter s(true);
  s.write_file("outer.inp", "INCL inner.inp\nSYST echo outer\nINCL END\n");
  s.write_file("inner.inp", "SYST echo inner\nINCL END\n");
  s.run("INCL outer.inp");
  const auto& mode = run_mode::state;
  std::string line;
  ASSERT_TRUE(shell::read_line(mode.input_unit, line));  // INCL END of inner
  s.run(line);
  ASSERT_TRUE(shell::read_line(mode.input_unit, line));
  EXPECT_EQ(line, "SYST echo outer");
  s.run(line);
  ASSERT_TRUE(shell::read_line(mode.input_unit, line));
  s.run(line);
  EXPECT_EQ(mode.input_unit, Stream::cmdfile);
  EXPECT_EQ(mode.inpexist, 1);
  EXPECT_EQ(s.console.shell_commands, (std::vector<std::string>{"echo inner", "echo outer"}));
}

// Files that include each other would never reach their INCL END: the run ends naming the chain.
TEST(Select, FilesIncludingEachOtherAreRefusedNamingTheChain) {
  struct Case {
    const char* label;
    const char* included;  // the INCL line run first
    const char* chain;
  };
  for (const Case& c : {Case{"itself", "loop.inp", " INCL chain: job.inp -> loop.inp -> loop.inp"},
                        Case{"each other", "a.inp", " INCL chain: job.inp -> a.inp -> b.inp -> a.inp"},
                        Case{"the commands file", "c.inp", " INCL chain: job.inp -> c.inp -> job.inp"}}) {
    Interpreter s(true);
    s.write_file("loop.inp", "INCL loop.inp\n");
    s.write_file("a.inp", "INCL b.inp\n");
    s.write_file("b.inp", "INCL ./a.inp\n");
    s.write_file("c.inp", "INCL job.inp\n");
    filemodule::state.cmdfile_name = s.write_file("job.inp", "n2.par\n").string();
    EXPECT_EQ(s.run(std::string("INCL ") + c.included), 1) << c.label;
    EXPECT_NE(s.console.output.find(" is already being read:"), std::string::npos)
        << c.label << s.console.output;
    EXPECT_NE(s.console.output.find(c.chain), std::string::npos) << c.label << s.console.output;
  }
  // The same file included again after its INCL END is no loop.
  Interpreter s(true);
  s.write_file("once.inp", "SYST echo once\nINCL END\n");
  EXPECT_EQ(s.run("INCL once.inp"), -1);
  EXPECT_EQ(s.run("INCL END"), -1);
  EXPECT_EQ(s.run("INCL once.inp"), -1);
  EXPECT_EQ(s.console.shell_commands, (std::vector<std::string>{"echo once", "echo once"}));
}

// The journal keeps a command line as it was typed (the note cleaned off, the keyword in capital
// letters, the blanks at its ends removed), so that its replay runs the command as the line did. A
// judge of a file at the journal's name takes the lines a session types for commands (the keyword
// alone or in a longer word, and a word after it; PARA with its name; SYST and INCL with any text)
// for command lines, and the notes that only begin with a keyword for none.
TEST(Select, TheJournalKeepsTheCommandLineTypedAndItsJudgeTellsItFromANote) {
  Interpreter s(false);
  struct Row {
    const char* typed;    // as the command loop hands it on: its first four characters upper-cased
    bool judged_command;  // a journal whose first command it is is replaced by the next session
  };
  const Row rows[] = {
      {"STATUS", true},
      {"STAT TOT", true},
      {"AXYZfile", true},
      {"AXYZ b.xyz", true},
      {"HELP stat", true},
      {"?", true},
      {"NCI", true},
      {"END", true},
      {"CUMULATE now", true},
      {"PARA water.par", true},
      {"PARA   water.par", true},
      {"PARA my model.par", true},
      {"PARAwater.par", true},
      {"PARAmy model.par", true},
      {"SYST ls -l", true},
      {"SYST   ls", true},
      {"SYST", true},
      {"INCL more.inp", true},
      {"END of the notes", false},
      {"SYSTls -l", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(shell::journal_command_line(row.typed), row.typed);
    EXPECT_EQ(shell::is_journal_command_line(row.typed), row.judged_command);
  }
  for (const char* note : {"STATUS: draft, numbers below are not checked", "END of the notes, keep this",
                           "GRIDs to redo", "PARAMETERS: final", "SYSTEM", "stat", "STAT ", " STAT"})
    EXPECT_FALSE(shell::is_journal_command_line(note)) << note;
  // Typed at the prompt, the lines the journal takes: as the command loop hands them on.
  for (const char* typed : {"HELP stat", "SYSTls -l", "CUMULATE now"}) s.run(typed);
  EXPECT_EQ(s.file("qubrex.inp"), "HELP stat\nSYSTls -l\nCUMULATE now\n");
  EXPECT_EQ(shell::journal_command_line("axyz b.xyz ! the coordinates"), "AXYZ b.xyz");
}

TEST(Select, HelpShowsTheMenu) {
  Interpreter s(false);
  s.run("?");
  s.run("help");
  const std::string menu_end = " qubrex >  \n <return> to obtain main menu\n";
  const auto first = s.console.output.find(menu_end);
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(s.console.output.find(menu_end, first + 1), std::string::npos);
}

TEST(Select, HelpListsExactlyTheCommandsOfThisBuildWithOneLineEach) {
  Interpreter s(false);
  s.run("HELP");
  const std::string& out = s.console.output;
  const auto begin = out.find(" qubrex interactive > available commands:\n");
  const auto end = out.find(" qubrex >  \n");
  ASSERT_NE(begin, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::vector<std::string> keywords;
  std::istringstream lines(out.substr(begin, end - begin));
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    const auto colon = line.find(" : ");
    ASSERT_NE(colon, std::string::npos) << line;
    EXPECT_GT(line.size(), colon + 8) << "a command without its line: " << line;
    keywords.push_back(shell::text::trimmed(line.substr(1, colon - 1)));
  }
  EXPECT_EQ(keywords, (std::vector<std::string>{"STOP QUIT END FINI EXIT",
                                                "INCL",
                                                "STAT",
                                                "GRAN GRAD GRAL",
                                                "BASI",
                                                "LAPL",
                                                "LAPF",
                                                "LMIN LMAX LMED",
                                                "NCI",
                                                "ELEC ELEX ELEY ELEZ ELEP",
                                                "FOUR",
                                                "SVDW MASK",
                                                "PLAN CYLI",
                                                "ENER",
                                                "INTE",
                                                "CRIT",
                                                "FITQ",
                                                "SELE",
                                                "LS",
                                                "DIR",
                                                "SYST",
                                                "HELP ?",
                                                "PARA",
                                                "AXYZ",
                                                "WRIT",
                                                "CONT",
                                                "GRID",
                                                "PLOT",
                                                "CUMU",
                                                "INIT",
                                                "MAPR"}));
}

}  // namespace
