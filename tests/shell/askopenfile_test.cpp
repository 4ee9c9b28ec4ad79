// The file-name dialogue: working directory, defaults, existing and missing files, exits, journal.
#include "shell/askopenfile.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "shell/data_files.hpp"  // for parfile_short
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "shell/stream_lines.hpp"   // for read_line
#include "shell/writers.hpp"        // for flush, is_open
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"
#include "support/unprivileged.hpp"  // for as_unprivileged_user

namespace {

using filemodule::Stream;
using testing_support::Session;

const Stream kGrid = filemodule::unit_stream(31);

struct FileDialogue : Session {
  FileDialogue(bool commands_file, std::vector<std::string> answers) {
    auto& st = filemodule::state;
    st.workdir = dir.string() + "/";
    testing_support::open_stream(st.report, dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(st.check, dir / "qubrex.check", std::ios::out);
    testing_support::open_stream(st.journal, dir / "qubrex.inp", std::ios::out);
    if (commands_file) {
      std::string text;
      for (auto& a : answers) text += a + "\n";
      testing_support::open_stream(st.cmdfile, write_file("job.inp", text), std::ios::in);
      run_mode::state.inpexist = 1;
    } else {
      console.input.assign(answers.begin(), answers.end());
      console.terminal = true;  // a person answers: a name that cannot be used is asked again
    }
  }
  std::string file(const char* name) {
    for (Stream s : {Stream::report, Stream::check, Stream::journal}) filemodule::flush(s);
    return read_file(dir / name);
  }
  std::string work(const std::string& name) const { return (dir / name).string(); }
};

TEST(Askopenfile, CommandsFileExistingOutputGetsDatedNameUnlessDefaultName) {
  struct Case {
    const char* answer;
    const char* opened;
  };
  for (const Case& c : {Case{"grid.cube", "grid_20261214_103015.cube"}, Case{"plot1.ps", "plot1.ps"},
                        Case{"archive.2019.dat", "archive_20261214_103015.2019.dat"},
                        Case{"noext", "noext_20261214_103015"}}) {
    FileDialogue s(true, {c.answer});
    s.write_file(c.answer, "old contents\n");
    std::string name;
    shell::askopenfile(kGrid, name, "---> Grid File Name ? : ", "new");
    EXPECT_EQ(name, s.work(c.opened));
    filemodule::unit(kGrid) << "new\n";
    filemodule::close_unit(kGrid);
    EXPECT_EQ(Session::read_file(s.work(c.opened)), "new\n");
    if (std::string(c.answer) != c.opened) {
      EXPECT_EQ(Session::read_file(s.work(c.answer)), "old contents\n");
      EXPECT_NE(s.console.output.find(std::string("\n Warning! The file  ") + c.answer +
                                      "  already exists !\n The new file is named : " + c.opened + "\n"),
                std::string::npos);
      EXPECT_NE(s.file("qubrex.out").find(" the new file is : " + s.work(c.opened)), std::string::npos);
    }
  }
}

TEST(Askopenfile, CommandsFileMissingInputIsFatal) {
  FileDialogue s(true, {"absent.dat"});
  std::string name;
  EXPECT_THROW(shell::askopenfile(kGrid, name, "grid ?", "old"), shell::RunEnd);
  const std::string report = s.file("qubrex.out");
  const std::string warning = "  WARNING !  file:  " + s.work("absent.dat") + "   not Found \n";
  EXPECT_NE(report.find(warning + warning), std::string::npos);
  EXPECT_NE(report.find(" cannot open  file:  " + s.work("absent.dat")), std::string::npos);
}

// An input question answered with the default its caller offers (FOUR's previous reflection file)
// opens the file to be read only: a read-only file is read and stays as it was. A default that is no
// longer there is refused as any missing input, and nothing is made at its name.
TEST(Askopenfile, AnInputTakenAsItsOfferedDefaultIsOnlyRead) {
  FileDialogue s(true, {"", ""});
  const std::string previous = s.write_file("f.hkl", "  1  0  0  12.5\n").string();
  ::chmod(previous.c_str(), 0444);
  testing_support::as_unprivileged_user(s.dir, [&] {
    std::string name = previous;
    shell::askopenfile(Stream::hklfile, name, " File name ? ", "old", 1, previous);
    EXPECT_EQ(name, previous);
    std::string first;
    ASSERT_TRUE(shell::read_line(Stream::hklfile, first));
    EXPECT_EQ(first, "  1  0  0  12.5");
    filemodule::close_unit(Stream::hklfile);
    EXPECT_EQ(Session::read_file(previous), "  1  0  0  12.5\n");
    const std::string gone = s.work("gone.hkl");
    name = gone;
    EXPECT_THROW(shell::askopenfile(Stream::hklfile, name, " File name ? ", "old", 1, gone), shell::RunEnd);
    EXPECT_NE(s.file("qubrex.out").find(" cannot open  file:  " + gone), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(gone));
  });
}

TEST(Askopenfile, InteractiveWrongNamesListThenAskDirectory) {
  FileDialogue s(false, {"a", "b", "c", "d", "e", "", "f", "good.txt"});
  s.write_file("good.txt", "line\n");
  std::string name;
  shell::askopenfile(kGrid, name, "grid ?", "old");
  EXPECT_EQ(name, s.work("good.txt"));
  EXPECT_EQ(s.console.shell_commands, std::vector<std::string>{"ls"});
  const std::string& out = s.console.output;
  EXPECT_NE(out.find("   You do not know the correct filename\n   list of files :       \n"),
            std::string::npos);
  EXPECT_NE(out.find("   You do not know the correct filename/and or the directory \n"), std::string::npos);
  EXPECT_NE(out.find(" Working directory   ?  "), std::string::npos);
  EXPECT_EQ(s.file("qubrex.inp"), "good.txt\n");
  std::string first;
  ASSERT_TRUE(shell::read_line(kGrid, first));  // left open at its start
  EXPECT_EQ(first, "line");
}

TEST(Askopenfile, EmptyInputFileIsFatalInBothModes) {
  for (bool file_mode : {true, false}) {
    FileDialogue s(file_mode, {"empty.dat", ""});
    s.write_file("empty.dat", "");
    std::string name;
    EXPECT_THROW(shell::askopenfile(kGrid, name, "grid ?", "old"), shell::RunEnd);
    EXPECT_NE(s.console.output.find("CANNOT READ IN FILE " + s.work("empty.dat")), std::string::npos);
  }
}

TEST(Askopenfile, DirectoryPartKeptAndParametersNameRecorded) {
  Session probe;  // a second directory outside the working directory
  const std::string other = (probe.dir / "mol.par").string();
  probe.write_file("mol.par", "TITLE\n");
  {
    FileDialogue s(false, {other});
    std::string name;
    shell::askopenfile(Stream::parfile, name, "par ?", "old");
    EXPECT_EQ(name, other);
    EXPECT_EQ(data_files::state.parfile_short, "mol.par");
    // Outside the journal's folder the journal needs the whole path to find the file again.
    EXPECT_EQ(s.file("qubrex.inp"), other + "\n");
  }
  {
    FileDialogue s(true, {"%mol.par"});
    s.write_file("%mol.par", "TITLE\n");
    std::string name;
    shell::askopenfile(Stream::parfile, name, "par ?", "old");
    EXPECT_EQ(name, s.work("%mol.par"));
    EXPECT_EQ(data_files::state.parfile_short, "mol.par");
  }
}

TEST(Askopenfile, EmptyAnswerTakesTheOfferedFileOrBlankOrAsksAgain) {
  {
    FileDialogue s(true, {""});
    const std::string previous = s.write_file("grid.cube", "keep\n").string();
    std::string name = previous;
    shell::askopenfile(kGrid, name, "grid ?", "new", 1, previous);  // reused without the exists dialogue
    EXPECT_EQ(name, previous);
    EXPECT_EQ(s.console.output.find("already exists"), std::string::npos);
    EXPECT_NE(s.file("qubrex.out").find("\n grid ? [grid.cube]  : \n grid ? [grid.cube] : "),
              std::string::npos);
  }
  {
    FileDialogue s(true, {""});
    std::string name = "unchanged";
    shell::askopenfile(Stream::parfile, name, "par ?", "old", 0, std::string_view("blank"));
    EXPECT_EQ(name, "unchanged");
    EXPECT_FALSE(filemodule::is_open(Stream::parfile));
  }
  {
    FileDialogue s(true, {""});
    std::string name;
    EXPECT_THROW(shell::askopenfile(kGrid, name, "grid ?", "new", 0), shell::RunEnd);
    EXPECT_NE(s.console.output.find(" No file name is given for the grid !!"), std::string::npos);
  }
  {
    FileDialogue s(false, {"", "out.grd"});
    std::string name;
    shell::askopenfile(kGrid, name, "grid ?", "new");
    EXPECT_EQ(name, s.work("out.grd"));
    EXPECT_NE(s.console.output.find(" Please, give a file name :\n"), std::string::npos);
  }
}

TEST(Askopenfile, ExitAndStopAnswers) {
  {
    FileDialogue s(true, {"exit.grd"});
    std::string name = "x";
    shell::askopenfile(kGrid, name, "grid ?", "new");
    EXPECT_EQ(name, "exit.grd");
    EXPECT_FALSE(std::filesystem::exists(s.work("exit.grd")));
  }
  {
    FileDialogue s(false, {"STOP"});
    std::string name;
    try {
      shell::askopenfile(kGrid, name, "grid ?", "new");
      FAIL();
    } catch (const shell::RunEnd& end) {
      EXPECT_EQ(end.status, 0);
    }
  }
}

// The callers leave their command when left_file_question holds for the name returned: it must hold
// exactly when the dialogue returned without opening a file.
TEST(Askopenfile, LeftFileQuestionHoldsExactlyWhenNoFileWasOpened) {
  for (const char* answer : {"EXIT", "exit", "exit.grd", "exitEXIT", "Exit.grd", "EXITS", "my_exit.grd"}) {
    SCOPED_TRACE(answer);
    FileDialogue s(true, {answer});
    std::string name;
    shell::askopenfile(kGrid, name, "grid ?", "new");
    EXPECT_EQ(shell::left_file_question(name), !filemodule::is_open(kGrid));
    filemodule::close_unit(kGrid);
  }
  // Names kept with the blanks of a fixed-width field still read as leaving.
  EXPECT_TRUE(shell::left_file_question("  EXIT   "));
  EXPECT_FALSE(shell::left_file_question(""));
  EXPECT_FALSE(shell::left_file_question("/work/exit.grd"));
}

TEST(Askopenfile, InteractiveExistingFileAppendOverwriteOrRename) {
  {
    FileDialogue s(false, {"a.grd", "A"});
    s.write_file("a.grd", "first\n");
    std::string name;
    shell::askopenfile(kGrid, name, "grid ?", "new");
    filemodule::unit(kGrid) << "more\n";
    filemodule::close_unit(kGrid);
    EXPECT_EQ(Session::read_file(s.work("a.grd")), "first\n\n    \nmore\n");
  }
  {
    FileDialogue s(false, {"a.grd", "y"});
    s.write_file("a.grd", "first\n");
    std::string name;
    shell::askopenfile(kGrid, name, "grid ?", "new");
    filemodule::close_unit(kGrid);
    EXPECT_EQ(Session::read_file(s.work("a.grd")), "");
  }
  {
    FileDialogue s(false, {"a.grd", "", "b.grd"});
    s.write_file("a.grd", "first\n");
    std::string name;
    shell::askopenfile(kGrid, name, "grid ?", "new");
    EXPECT_EQ(name, s.work("b.grd"));
    EXPECT_EQ(Session::read_file(s.work("a.grd")), "first\n");
  }
  {
    FileDialogue s(false, {"a.grd"});  // the console closes at the Append/Overwrite question
    s.write_file("a.grd", "first\n");
    std::string name;
    EXPECT_THROW(shell::askopenfile(kGrid, name, "grid ?", "new"), shell::RunEnd);
    EXPECT_EQ(Session::read_file(s.work("a.grd")), "first\n");
  }
}

}  // namespace

namespace {

// At the end of the answers a file question takes its offered default, saying so, or returns the
// "blank" answer; without a default the name is missing, in both modes, and the run ends.
TEST(Askopenfile, EndOfTheAnswersTakesTheOfferedDefault) {
  for (const bool commands_file : {true, false}) {
    SCOPED_TRACE(commands_file ? "commands file" : "console");
    {
      FileDialogue s(commands_file, {});
      std::string name = s.work("plot1.ps");
      shell::askopenfile(kGrid, name, "---> Plot File Name ? : ", "new", 1, name);
      EXPECT_EQ(name, s.work("plot1.ps"));
      EXPECT_TRUE(filemodule::is_open(kGrid));
      EXPECT_NE(
          s.file("qubrex.out").find(" ### end of the answers at the question \"---> Plot File Name ? :\""),
          std::string::npos);
      EXPECT_EQ(s.file("qubrex.inp"), commands_file ? "" : "plot1.ps\n");
    }
    {
      FileDialogue s(commands_file, {});
      std::string name = "unchanged";
      shell::askopenfile(Stream::parfile, name, "par ?", "old", 0, std::string_view("blank"));
      EXPECT_EQ(name, "unchanged");
      EXPECT_EQ(s.file("qubrex.inp"), commands_file ? "" : "\n");  // the blank answer, for the replay
    }
    {
      FileDialogue s(commands_file, {});
      std::string name;
      EXPECT_THROW(shell::askopenfile(kGrid, name, "grid ?", "new"), shell::RunEnd);
      EXPECT_NE(s.console.output.find(" No file name is given for the grid !!"), std::string::npos);
      EXPECT_NE(s.console.output.find(" the answers have ended"), std::string::npos);
    }
  }
}

// The journal keeps what the replay needs to open the same file: the bare name in the working
// directory, the full path elsewhere or for a name a commands file would refuse, and an EXIT.
TEST(Askopenfile, JournalNamesOpenTheSameFileOnReplay) {
  struct Case {
    const char* answer;
    bool bare;
  };
  for (const Case& c : {Case{"out.grd", true}, Case{"./out.grd", true}, Case{"sub/out.grd", false},
                        Case{"N", false}, Case{"42", false}}) {
    FileDialogue s(false, {c.answer});
    std::filesystem::create_directories(s.dir / "sub");
    std::string name;
    shell::askopenfile(kGrid, name, "grid ?", "new");
    const std::string opened = std::filesystem::absolute(name).lexically_normal().string();
    const std::string bare = std::filesystem::path(opened).filename().string();
    EXPECT_EQ(s.file("qubrex.inp"), (c.bare ? bare : opened) + "\n") << c.answer;
  }
  FileDialogue s(false, {"EXIT"});
  std::string name;
  shell::askopenfile(kGrid, name, "grid ?", "new");
  EXPECT_EQ(s.file("qubrex.inp"), "EXIT\n");
}

}  // namespace

namespace {

// Answers piped to the standard input are stored work, as a commands file is: a name that cannot
// be used is never asked again (which would take the next answer as this one), an existing output
// takes the commands file's dated name without the Append/Overwrite question, and the journal
// keeps the name given, not the dated one. Each case runs from a commands file and piped, with the
// same outcome.
TEST(Askopenfile, PipedAnswersTakeTheCommandsFilesRoad) {
  struct Case {
    const char* what;
    std::vector<std::string> answers;
    const char* status;
    const char* opened;  // the file opened; nullptr: the run ends
    const char* said;    // in the console or the report
  };
  const std::vector<Case> cases = {
      {"an existing output", {"a.grd", "A", "b.grd"}, "new", "a_20261214_103015.grd", " the new file is : "},
      {"an existing default output",
       {"plot1.ps", "A"},
       "new",
       "plot1.ps",
       " WARNING !! this file already exists !!"},
      {"a missing input", {"absent.dat", "good.dat"}, "old", nullptr, " cannot open  file:  "},
      {"a blank answer without default",
       {"", "good.dat"},
       "new",
       nullptr,
       " No file name is given for the grid !!"},
      {"an output in a missing folder",
       {"nodir/out.grd", "good.dat"},
       "new",
       nullptr,
       " cannot open the output file:  nodir/out.grd"},
      {"a name longer than 300 characters",
       {std::string(301, 'n'), "good.dat"},
       "new",
       nullptr,
       "holds 301 characters, longer than the 300 of a file name:"},
      {"the run's report as an input",
       {"qubrex.out", "good.dat"},
       "old",
       nullptr,
       " is this run's report or check file:"},
  };
  for (const Case& c : cases) {
    for (const bool piped : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (piped ? ", piped" : ", commands file"));
      FileDialogue s(!piped, c.answers);
      s.console.terminal = false;
      auto& st = filemodule::state;
      st.outfile_name = s.work("qubrex.out");
      s.write_file("a.grd", "old\n");
      s.write_file("plot1.ps", "old plot\n");
      s.write_file("good.dat", "good\n");
      std::string name;
      if (c.opened == nullptr) {
        EXPECT_THROW(shell::askopenfile(kGrid, name, "file ?", c.status), shell::RunEnd);
      } else {
        shell::askopenfile(kGrid, name, "file ?", c.status);
        EXPECT_EQ(name, s.work(c.opened));
        filemodule::unit(kGrid) << "new\n";
        filemodule::close_unit(kGrid);
        EXPECT_EQ(Session::read_file(s.work(c.opened)), "new\n");
      }
      EXPECT_EQ(Session::read_file(s.work("a.grd")), "old\n");
      const std::string said = s.console.output + s.file("qubrex.out");
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_EQ(said.find("Append"), std::string::npos) << said;
      // The answer after the refused one is never read as a file name.
      EXPECT_EQ(said.find("good.dat"), std::string::npos) << said;
      if (piped && c.opened != nullptr) {
        EXPECT_EQ(s.file("qubrex.inp"), c.answers.front() + "\n");
      }
    }
  }
}

// A device is written as named, in place, from every source: a character device, and a named pipe
// while a program reads it; one that no program reads is not waited for: stored answers write a
// dated file beside it, as beside any existing name.
TEST(Askopenfile, ADeviceIsWrittenAsNamed) {
  for (const bool piped : {false, true}) {
    SCOPED_TRACE(piped ? "piped" : "commands file");
    FileDialogue s(!piped, {"/dev/null", "pipe", "after"});
    s.console.terminal = false;
    std::string name;
    shell::askopenfile(kGrid, name, "file ?", "new");
    EXPECT_EQ(name, "/dev/null");
    filemodule::unit(kGrid) << "nothing\n";
    filemodule::close_unit(kGrid);
    ASSERT_EQ(::mkfifo(s.work("pipe").c_str(), 0600), 0);
    shell::askopenfile(kGrid, name, "file ?", "new");
    EXPECT_EQ(name, s.work("pipe_20261214_103015"));
    filemodule::unit(kGrid) << "beside the pipe\n";
    filemodule::close_unit(kGrid);
    EXPECT_EQ(Session::read_file(name), "beside the pipe\n");
    EXPECT_TRUE(std::filesystem::is_fifo(s.work("pipe")));
    const std::string said = s.console.output + s.file("qubrex.out");
    EXPECT_NE(said.find("it is a named pipe that no program reads: it is left as it is"), std::string::npos)
        << said;
  }
  // With a reader the pipe takes the output, whole, and no file is made beside it. The reader opens
  // the pipe first and reads once the output is complete (the pipe holds it meanwhile).
  FileDialogue s(true, {"pipe"});
  ASSERT_EQ(::mkfifo(s.work("pipe").c_str(), 0600), 0);
  const int reader = ::open(s.work("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string name;
  shell::askopenfile(kGrid, name, "file ?", "new");
  filemodule::unit(kGrid) << "through the pipe\n";
  filemodule::close_unit(kGrid);
  std::string read(64, ' ');
  const ssize_t n = ::read(reader, read.data(), read.size());
  ::close(reader);
  EXPECT_EQ(read.substr(0, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "through the pipe\n");
  for (const auto& entry : std::filesystem::directory_iterator(s.dir)) {
    const std::string file = entry.path().filename().string();
    EXPECT_TRUE(file == "pipe" || file.find("pipe") == std::string::npos) << file;
  }
}

// A writer of its own stream (a plot, which writes back into its header) writes a device through a
// temporary file of the working directory, copied into the device whole once complete: a named
// pipe takes the whole plot, and no file is made in the device's folder.
TEST(Askopenfile, AWriterOfItsOwnStreamFillsADeviceWhenComplete) {
  FileDialogue s(true, {});
  ASSERT_EQ(::mkfifo(s.work("pipe").c_str(), 0600), 0);
  const int reader = ::open(s.work("pipe").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto temporaries = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(s.dir))
      if (entry.path().filename().string().ends_with(".part"))
        names.push_back(entry.path().filename().string());
    return names;
  };
  {
    filemodule::FileStream out;
    ASSERT_TRUE(filemodule::stage_file(out, s.work("pipe")));
    const auto made = temporaries();
    ASSERT_EQ(made.size(), 1u);
    EXPECT_TRUE(made.front().starts_with(".pipe.qubrex-")) << made.front();
    out << "header to fill\nbody\n";
    out.seekp(0);
    out << "HEADER";
    ASSERT_TRUE(filemodule::close_file(out, s.work("pipe")));
  }
  std::string read(64, ' ');
  const ssize_t n = ::read(reader, read.data(), read.size());
  ::close(reader);
  EXPECT_EQ(read.substr(0, static_cast<std::size_t>(std::max<ssize_t>(n, 0))), "HEADER to fill\nbody\n");
  EXPECT_TRUE(temporaries().empty());
  // Without a reader the output is not written, and the writer is told why.
  filemodule::FileStream out;
  ASSERT_TRUE(filemodule::stage_file(out, s.work("pipe")));
  out << "lost\n";
  const filemodule::FileOutcome closed = filemodule::close_file(out, s.work("pipe"));
  EXPECT_FALSE(closed);
  EXPECT_NE(filemodule::write_failure_words(closed).find("no program reads"), std::string::npos);
  EXPECT_TRUE(temporaries().empty());
}

// On Linux a backslash is an ordinary character of a file name: the answer is a bare name, opened
// in the working directory.
TEST(Askopenfile, ABackslashIsPartOfTheNameOnLinux) {
  FileDialogue s(true, {"a\\b.xyz"});
  std::string name;
  shell::askopenfile(kGrid, name, "file ?", "new");
  EXPECT_EQ(name, s.work("a\\b.xyz"));
  filemodule::close_unit(kGrid);
  EXPECT_TRUE(std::filesystem::exists(s.dir / "a\\b.xyz"));
}

}  // namespace
