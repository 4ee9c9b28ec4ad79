// Outputs and the files a run reads or keeps: an output never replaces the commands file, an INCL
// file, the parameters file, the library or the run's own files (report, check file, lock,
// journal, kelpo.ini), named as they are or through another path or a link; a new output beside
// such a file takes a dated name, as beside any existing file. A grid read earlier is data, which a
// GRID output named so replaces. Relative names lie in the working directory, and the report beside
// the commands file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

// A 2 x 2 x 2 cube of one atom, the input of GRID.
const std::string kCube = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/tiny.cube");

// The stamp of a dated name at the scripted clock (14 December 2026, 10:30:15).
const std::string kStamp = "_20261214_103015";

using testing_support::has;

bool no_part_file(const fs::path& dir) {
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    if (entry.path().filename().string().ends_with(".part")) return false;
  return true;
}

// The GRID command scaling a.cube by 2 into the output named.
std::string scal_into(const std::string& name) { return "GRID\nCU\nSCAL\na.cube\n2\n" + name + "\n"; }

// The AXYZ command writing the coordinate file named.
std::string axyz_into(const std::string& name) { return "AXYZ\n" + name + "\n"; }

TEST(OutputsOverInputs, AFileTheRunKeepsIsNeverReplacedAndANewOutputBesideItIsDated) {
  struct Output {
    const char* kind;
    std::string (*commands)(const std::string& name);
    bool replaces;  // the output's question replaces an existing file (GRID); else it is new (dated)
  };
  const Output outputs[] = {
      {"cube of GRID", scal_into, true},
      {"xyz file of AXYZ", axyz_into, false},
      {"cube of STAT",
       [](const std::string& n) { return "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n5 5 5\n" + n + "\n"; }, false},
  };
  struct Input {
    const char* file;
    const char* role;
  };
  const Input inputs[] = {
      {"job.inp", "the commands file"},
      {"n2.par", "the parameters file"},
      {"inc.inp", "an INCL file"},
  };
  // The ways to name the input; "link" names a symbolic link to it.
  const std::vector<std::string> ways = {"same", "./", "sub/../", "absolute", "link"};
  for (const Output& output : outputs) {
    for (const Input& input : inputs) {
      for (const std::string& way : ways) {
        SCOPED_TRACE(std::string(output.kind) + " over " + input.role + " named " + way);
        Session s;
        testing_support::library_in_ini(s);
        fs::create_directory(s.dir / "sub");
        std::string name = input.file;
        if (way == "./" || way == "sub/../") name = way + name;
        if (way == "absolute") name = (s.dir / input.file).string();
        if (way == "link") {
          fs::create_symlink(s.dir / input.file, s.dir / "link.dat");
          name = "link.dat";
        }
        s.write_file("n2.par", kModel);
        s.write_file("a.cube", kCube);
        s.write_file("inc.inp", "SYST echo included\nINCL END\n");
        const std::string commands = "n2.par\nINCL inc.inp\n" + output.commands(name) + "STOP\n";
        s.write_file("job.inp", commands);
        const std::vector<std::pair<std::string, std::string>> kept = {
            {"job.inp", commands}, {"n2.par", kModel}, {"inc.inp", "SYST echo included\nINCL END\n"}};

        const int status = s.run({(s.dir / "job.inp").string()});
        for (const auto& [file, text] : kept) EXPECT_EQ(Session::read_file(s.dir / file), text) << file;
        const std::string what = (s.dir / input.file).string() + " (" + input.role + ")";
        // A bare name is taken in the working directory, a name with a folder as typed.
        const std::string asked = name.find('/') != std::string::npos ? name : (s.dir / name).string();
        if (output.replaces) {
          EXPECT_NE(status, 0);
          EXPECT_TRUE(
              has(s.console.output, " the output file " + asked + " is a file this run reads: " + what))
              << s.console.output;
          EXPECT_TRUE(has(s.console.output, " of job.inp")) << s.console.output;  // the line of the name
        } else {
          EXPECT_EQ(status, 0) << s.console.output;
          const std::string report = Session::read_file(s.dir / "job.out");
          EXPECT_TRUE(has(report, " it is a file this run reads: " + what + "; it is kept as it is"))
              << report;
          const std::string file = fs::path(name).filename().string();
          const std::string dated =
              fs::path(asked)
                  .replace_filename(file.substr(0, file.find('.')) + kStamp + file.substr(file.find('.')))
                  .string();
          EXPECT_TRUE(has(report, " the new file is : " + dated)) << report;
          EXPECT_FALSE(Session::read_file(dated).empty()) << dated;
        }
        EXPECT_TRUE(no_part_file(s.dir));
        if (way == "link") {
          EXPECT_TRUE(fs::is_symlink(s.dir / "link.dat"));
        }
      }
    }
  }
}

// The library files the run reads are kept too; a file the run wrote and read back is its own
// output, which a later command may write again.
TEST(OutputsOverInputs, LibraryFilesAreKeptAndTheRunsOwnOutputsAreNot) {
  // A new coordinate file beside the atomic tables is dated; a GRID output, which replaces its
  // file, is refused.
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "GRID output" : "AXYZ");
    Session s;
    const fs::path tables = s.dir / "lib/kelpo.tab";
    fs::create_directories(s.dir / "lib");
    fs::copy_file(fs::path(QUBREX_SOURCE_DIR) / "LibKelpo/kelpo.tab", tables);
    s.write_file((s.home / ".config/kelpo/kelpo.ini").string(),
                 " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " + tables.string() + "\n FILE  WAVE  " +
                     (fs::path(QUBREX_SOURCE_DIR) / "LibKelpo/WAVEF").string() + "\n FILE  VDW   \n");
    const std::string before = Session::read_file(tables);
    s.write_file("n2.par", kModel);
    s.write_file("a.cube", kCube);
    s.write_file("job.inp", "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n5 5 5\nfirst.cube\n" +
                                (replaced ? scal_into("lib/kelpo.tab") : axyz_into("lib/kelpo.tab")) +
                                "STOP\n");
    const int status = s.run({(s.dir / "job.inp").string()});
    EXPECT_EQ(Session::read_file(tables), before);
    if (replaced) {
      EXPECT_NE(status, 0);
      EXPECT_TRUE(has(s.console.output,
                      " is a file this run reads: " + tables.string() + " (the atomic tables file)"))
          << s.console.output;
    } else {
      EXPECT_EQ(status, 0) << s.console.output;
      EXPECT_TRUE(has(Session::read_file(s.dir / ("lib/kelpo" + kStamp + ".tab")), "N      "));
      EXPECT_TRUE(
          has(Session::read_file(s.dir / "job.out"), " (the atomic tables file); it is kept as it is"));
    }
  }
  {
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("n2.par", kModel);
    s.write_file("job.inp",
                 "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n5 5 5\nrho.cube\n"
                 "GRID\nCU\nSCAL\nrho.cube\n2\ntwice.cube\n"
                 "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n4 4 4\nrho.cube\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    EXPECT_TRUE(fs::exists(s.dir / "twice.cube"));
    // The last STAT wrote its 4 x 4 x 4 cube under a dated name beside its first one, as for any
    // existing output of a commands file.
    EXPECT_TRUE(
        has(Session::read_file(s.dir / "job.out"), " the new file is : " + (s.dir / "rho_").string()));
  }
}

// Any answer to an output's question is a file name: one shaped like another question's answer is
// written all the same, with a warning line on the console and in the report.
TEST(OutputsOverInputs, OutputNamesShapedLikeOtherAnswersAreWrittenWithAWarning) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("n2.par", kModel);
  const std::vector<std::string> names = {"x", "42", "END", "NCI", "STAT"};
  std::string commands = "n2.par\n";
  for (const std::string& name : names) commands += axyz_into(name);
  s.write_file("job.inp", commands + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  int line = 3;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Session::read_file(s.dir / name), Session::read_file(s.dir / "x"));
    EXPECT_TRUE(has(Session::read_file(s.dir / name), "N   "));
    const std::string warning =
        " ### WARNING: the file name \"" + name + "\" at line " + std::to_string(line) +
        " of job.inp looks like the answer to another question: the file is written as " +
        (s.dir / name).string() + "; the commands file may be out of step with the questions";
    EXPECT_TRUE(has(s.console.output, warning)) << s.console.output;
    EXPECT_TRUE(has(report, warning));
    line += 2;
  }
}

// Where the files of a run lie: the report beside the commands file, named from its own name; a
// bare name, and a default name, in the working directory (the commands file's folder); a name with
// a folder as typed, from the folder the program was started in, for outputs and inputs alike (an
// input found only inside the working directory is read there).
TEST(OutputsOverInputs, RelativeNamesLieWhereTheAnswersNameThem) {
  struct Case {
    const char* label;
    const char* commands_file;  // the argument, relative to the folder the program starts in
    std::string commands;       // after the parameters file's line
    std::function<void(const Session&)> before;
    std::function<void(const Session&)> after;
  };
  const std::string unrelated = "an unrelated file\n";
  const std::vector<Case> cases = {
      {"report of a commands file in a folder named like a commands file", "data/test.input/job.inp", "",
       [&](const Session& s) { s.write_file("data/test.out", unrelated); },
       [&](const Session& s) {
         EXPECT_EQ(Session::read_file(s.dir / "data/test.out"), unrelated);
         EXPECT_TRUE(has(Session::read_file(s.dir / "data/test.input/job.out"), " Command::: STOP"));
       }},
      {"output with a folder", "a/job.inp", axyz_into("out/d.xyz"),
       [&](const Session& s) {
         fs::create_directories(s.dir / "out");
         s.write_file("a/out/d.xyz", unrelated);
       },
       [&](const Session& s) {
         EXPECT_EQ(Session::read_file(s.dir / "a/out/d.xyz"), unrelated);
         EXPECT_TRUE(has(Session::read_file(s.dir / "out/d.xyz"), "N   "));
       }},
      {"default output name", "a/job.inp", axyz_into(""), [](const Session&) {},
       [](const Session& s) {
         EXPECT_FALSE(fs::exists(s.dir / "mol.xyz"));
         EXPECT_TRUE(has(Session::read_file(s.dir / "a/mol.xyz"), "N   "));
       }},
      {"inputs and output with a folder", "a/job.inp",
       "GRID\nCU\nSCAL\nsub/in.cube\n2\nsub/out.cube\nGRID\nCU\nSCAL\nstart/in.cube\n3\na/sub/out3.cube\n",
       [&](const Session& s) {
         s.write_file("a/sub/in.cube", kCube);  // found only inside the working directory
         fs::create_directories(s.dir / "sub");
         s.write_file("start/in.cube", kCube);
         s.write_file("a/start/in.cube", "not read\n");  // the name as typed is read first
       },
       [](const Session& s) {
         EXPECT_TRUE(has(Session::read_file(s.dir / "sub/out.cube"), "0.16000E+01"));
         EXPECT_TRUE(has(Session::read_file(s.dir / "a/sub/out3.cube"), "0.24000E+01"));
         EXPECT_FALSE(fs::exists(s.dir / "a/sub/out.cube"));
         EXPECT_FALSE(fs::exists(s.dir / "a/a"));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    testing_support::library_in_ini(s);
    const fs::path folder = fs::path(c.commands_file).parent_path();
    s.write_file((folder / "n2.par").string(), kModel);
    s.write_file(c.commands_file, "n2.par\n" + c.commands + "STOP\n");
    c.before(s);
    EXPECT_EQ(s.run({c.commands_file}), 0) << s.console.output;
    c.after(s);
    EXPECT_TRUE(no_part_file(s.dir));
  }
}

// The run's own files (kelpo.ini, the lock, the report, the check file, the journal) are kept as
// its inputs are; a named pipe is written to while a program reads it and refused otherwise; a
// device such as /dev/null is written to.
TEST(OutputsOverInputs, TheRunsOwnFilesAndFilesThatAreNoFiles) {
  struct Case {
    const char* label;
    bool interactive;
    std::string commands;  // after the parameters file (commands file, or console lines)
    int status;
    std::vector<std::string> said;  // on the console or in the report
    std::function<void(const Session&)> after;
  };
  const auto ini = [](const Session& s) { return (s.home / ".config/kelpo/kelpo.ini").string(); };
  const std::vector<Case> cases = {
      {"GRID output named as the kelpo.ini read",
       false,
       scal_into("@ini"),
       1,
       {" is a file this run writes: @ini (the initialization file)"},
       [&](const Session& s) { EXPECT_TRUE(has(Session::read_file(ini(s)), " FILE  TABL  ")); }},
      {"GRID output named as the lock",
       false,
       scal_into("qubrex.check.lock"),
       1,
       {" is a file this run writes: @dir/qubrex.check.lock (this run's lock file)"},
       [](const Session& s) {
         EXPECT_FALSE(has(Session::read_file(s.dir / "job.out"), "Grid cube is written"));
       }},
      // No run reads the report or the check file: a commands file's output named so takes a dated
      // name and the run goes on; at the console another name is asked.
      {"GRID output named as the report",
       false,
       scal_into("job.out"),
       0,
       {" it is a file this run writes: @dir/job.out (this run's report); it is kept as it is",
        " the new file is : @dir/job" + kStamp + ".out"},
       [](const Session& s) {
         EXPECT_TRUE(has(Session::read_file(s.dir / ("job" + kStamp + ".out")), "0.16000E+01"));
         EXPECT_TRUE(has(Session::read_file(s.dir / "job.out"), " Command::: STOP"));
       }},
      {"GRID output named as the report at the console",
       true,
       scal_into("qubrex.out") + "out.cube\n",
       0,
       {" this file is a file this run writes: qubrex.out (this run's report)"},
       [](const Session& s) { EXPECT_TRUE(has(Session::read_file(s.dir / "out.cube"), "0.16000E+01")); }},
      {"coordinate file named as the check file at the console",
       true,
       axyz_into("qubrex.check") + "ok.xyz\n",
       0,
       {" this file is a file this run writes: qubrex.check (this run's check file)"},
       [](const Session& s) { EXPECT_TRUE(has(Session::read_file(s.dir / "ok.xyz"), "N   ")); }},
      {"coordinate file named as the journal",
       true,
       axyz_into("qubrex.inp") + "ok.xyz\n",
       0,
       {" this file is a file this run writes: qubrex.inp (this run's journal)"},
       [](const Session& s) {
         EXPECT_TRUE(Session::read_file(s.dir / "qubrex.inp").starts_with("n2.par\nAXYZ\nok.xyz\n"));
         EXPECT_TRUE(has(Session::read_file(s.dir / "ok.xyz"), "N   "));
       }},
      // A named pipe is written as named while a program reads it; one that no program reads would
      // hold the run for ever: it takes no output, and stored answers write a dated file beside
      // it, as beside any existing name.
      {"GRID output named as a pipe that no program reads",
       false,
       scal_into("pipe"),
       0,
       {" it is a named pipe that no program reads: it is left as it is",
        " the new file is : @dir/pipe" + kStamp},
       [](const Session& s) {
         EXPECT_TRUE(fs::is_fifo(s.dir / "pipe"));
         EXPECT_TRUE(has(Session::read_file(s.dir / ("pipe" + kStamp)), "0.16000E+01"));
       }},
      {"coordinate file named as a pipe that no program reads, at the console",
       true,
       axyz_into("pipe") + "ok.xyz\n",
       0,
       {"  WARNING !  file:  pipe   cannot be opened: it is a named pipe that no program reads"},
       [](const Session& s) {
         EXPECT_TRUE(fs::is_fifo(s.dir / "pipe"));
         EXPECT_TRUE(has(Session::read_file(s.dir / "ok.xyz"), "N   "));
       }},
      {"coordinate file to /dev/null",
       false,
       axyz_into("/dev/null"),
       0,
       {" Opened  xyz file: /dev/null"},
       [](const Session& s) { EXPECT_FALSE(has(Session::read_file(s.dir / "job.out"), "the new file is")); }},
      {"coordinate file to /dev/null at the console",
       true,
       axyz_into("/dev/null"),
       0,
       {"  opened xyz file: /dev/null"},
       [](const Session& s) { EXPECT_FALSE(has(s.console.output, "Append")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("n2.par", kModel);
    s.write_file("a.cube", kCube);
    ASSERT_EQ(::mkfifo((s.dir / "pipe").c_str(), 0644), 0);
    const auto placed = [&](std::string text) {
      for (const auto& [key, value] :
           {std::pair<std::string, std::string>{"@ini", ini(s)}, {"@dir", s.dir.string()}})
        for (auto at = text.find(key); at != std::string::npos; at = text.find(key))
          text.replace(at, key.size(), value);
      return text;
    };
    const std::string commands = placed(c.commands);
    int status = 0;
    if (c.interactive) {
      s.console.terminal = true;  // a person answers at the console
      s.console.input.push_back("n2.par");
      for (std::size_t at = 0; at < commands.size();) {
        const auto end = commands.find('\n', at);
        s.console.input.push_back(commands.substr(at, end - at));
        at = end + 1;
      }
      s.console.input.push_back("STOP");
      status = s.run({});
    } else {
      s.write_file("job.inp", "n2.par\n" + commands + "STOP\n");
      status = s.run({(s.dir / "job.inp").string()});
    }
    EXPECT_EQ(status, c.status) << s.console.output;
    const std::string said =
        s.console.output + Session::read_file(s.dir / (c.interactive ? "qubrex.out" : "job.out"));
    for (const std::string& part : c.said)
      EXPECT_TRUE(has(said, placed(part))) << placed(part) << "\n" << said;
    c.after(s);
    EXPECT_TRUE(no_part_file(s.dir));
  }
}

}  // namespace
