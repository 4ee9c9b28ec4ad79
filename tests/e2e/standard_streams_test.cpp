// The real program and what it is given that is no input it can read whole, or that its start-up
// would replace: answers on the standard input from the file that becomes the report or the check
// file, a console written into such a file, a device or a named pipe as commands file, lines that
// never end in every file of short records and in a commands file, and an argument that names a
// file with a "!" as it stands. A refusal ends with status 1, names the file (and the line), and,
// where it comes before the start-up writes anything, leaves the folder as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/binary_run.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"  // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::Session;

const std::string kWater = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par");
const std::string kLongLine(std::size_t{2} << 20, 'x');  // past the 1 MiB of a record's line

using testing_support::has;

// The names in a folder and below it.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).string());
  return names;
}

struct Case {
  const char* name;
  std::function<void(const Session&)> files;  // written before the run (water.par is there)
  std::vector<std::string> args;
  std::string input;                    // the standard input, a file of the folder
  std::string console = "console.txt";  // the standard output and error, a file of the folder
  int status;
  std::vector<std::string> said;  // in the file `said_in`
  std::string said_in = "console.txt";
  bool nothing_written = false;  // the folder holds what it held before (and the console)
  std::vector<std::string> absent = {};
};

struct StartedRun {
  const Case* c;
  std::unique_ptr<Session> session;
  std::set<std::string> before;
  std::string input;  // what the standard input's file held
  std::unique_ptr<ChildProgram> program;
};

void write_commands(const Session& s, const std::string& name, const std::string& lines) {
  s.write_file(name, "water.par\n" + lines);
}

TEST(StandardStreams, InputsThatWouldBeLostOrNeverEndAreRefusedAndTheOthersRun) {
  const std::string answers = "water.par\nSTOP\n";
  const std::vector<Case> cases = {
      {"answers piped from the file that becomes the check file",
       [&](const Session& s) { s.write_file("qubrex.check", answers); },
       {},
       "qubrex.check",
       "console.txt",
       1,
       {"the standard input reads " + std::string("{dir}/qubrex.check"), "replaces by its check file"},
       "console.txt",
       true},
      {"answers piped from the file that becomes the report",
       [&](const Session& s) { s.write_file("qubrex.out", answers); },
       {},
       "qubrex.out",
       "console.txt",
       1,
       {"the standard input reads {dir}/qubrex.out", "replaces by its report"},
       "console.txt",
       true},
      // A commands-file run reads no answers on its standard input: nothing there is lost, and the
      // run does its work.
      {"a commands-file run whose standard input is its report",
       [&](const Session& s) {
         write_commands(s, "job.inp", "STOP\n");
         s.write_file("job.out", "notes of mine\n");
       },
       {"job.inp"},
       "job.out",
       "console.txt",
       0,
       {"Running Qubrex using the commands file job.inp"},
       "console.txt",
       false,
       {}},
      {"a named pipe as commands file",
       [](const Session& s) { ASSERT_EQ(::mkfifo((s.dir / "pipe.inp").c_str(), 0600), 0); },
       {"pipe.inp"},
       "",
       "console.txt",
       1,
       {"input file= pipe.inp", "it is a named pipe, not a commands file"},
       "console.txt",
       true},
      {"a device as commands file",
       [](const Session& s) { fs::create_symlink("/dev/zero", s.dir / "zero.inp"); },
       {"zero.inp"},
       "",
       "console.txt",
       1,
       {"input file= zero.inp", "it is a device, not a commands file"},
       "console.txt",
       true},
      {"a device as molecular parameters file argument: its endless line",
       [](const Session& s) { fs::create_symlink("/dev/zero", s.dir / "zero.par"); },
       {"%zero.par"},
       "",
       "console.txt",
       1,
       {"file zero.par, line 1: more than 1048576 characters without a line end",
        "no line of a molecular parameters file is so long"}},
      {"a device as parameters file on the commands file's first line",
       [](const Session& s) {
         fs::create_symlink("/dev/zero", s.dir / "zero.par");
         s.write_file("job.inp", "zero.par\nSTOP\n");
       },
       {"job.inp"},
       "",
       "console.txt",
       1,
       {"file zero.par, line 1: more than 1048576 characters without a line end",
        "no line of a molecular parameters file is so long"}},
      {"a parameters file whose third line never ends",
       [&](const Session& s) {
         s.write_file("long.par", kWater.substr(0, kWater.find('\n', kWater.find('\n') + 1) + 1) + kLongLine);
         s.write_file("job.inp", "long.par\nSTOP\n");
       },
       {"job.inp"},
       "",
       "console.txt",
       1,
       {"file long.par, line 3: more than 1048576 characters"}},
      {"an initialization file whose second line never ends",
       [&](const Session& s) {
         std::ofstream(s.home / ".config/kelpo/kelpo.ini", std::ios::app) << kLongLine;
         write_commands(s, "job.inp", "STOP\n");
       },
       {"job.inp"},
       "",
       "console.txt",
       1,
       {"the initialization file cannot be read:",
        "line 6 holds more than 1048576 characters without a line end"}},
      {"an atomic tables file whose first line never ends",
       [&](const Session& s) {
         s.write_file("long.tab", kLongLine);
         std::ofstream(s.home / ".config/kelpo/kelpo.ini", std::ios::app)
             << " FILE  TABL  " << (s.dir / "long.tab").string() << "\n";
         write_commands(s, "job.inp", "STAT\nTOT\nPT\n\n\n0.1 0.2 0.3\n\npoint.txt\nSTOP\n");
       },
       {"job.inp"},
       "",
       "console.txt",
       1,
       {"file {dir}/long.tab, line 1: more than 1048576 characters", "no line of an atomic tables file"}},
      {"a grid file whose title never ends",
       [&](const Session& s) {
         s.write_file("in.cube", kLongLine + "\n");
         write_commands(s, "job.inp", "GRID\nCU\nSCAL\nin.cube\n2\nout.cube\nSTOP\n");
       },
       {"job.inp"},
       "",
       "console.txt",
       1,
       {"file in.cube, line 1: more than 1048576 characters", "no line of a grid file"},
       "console.txt",
       false,
       {"out.cube"}},
      {"a commands file whose second line goes on past 256 MiB",
       [](const Session& s) {
         s.write_file("big.inp", "water.par\n");
         fs::resize_file(s.dir / "big.inp", std::uintmax_t{300} << 20);  // zeros, without a line end
       },
       {"big.inp"},
       "",
       "console.txt",
       1,
       {"file big.inp, line 2: more than 268435456 characters without a line end",
        "no line of a commands file is so long"},
       "console.txt",
       true},
      {"answers piped to the standard input whose second line goes on past 256 MiB",
       [](const Session& s) {
         s.write_file("answers.txt", "water.par\n");
         fs::resize_file(s.dir / "answers.txt", std::uintmax_t{300} << 20);  // zeros, without a line end
       },
       {},
       "answers.txt",
       "console.txt",
       1,
       {"the standard input, line 2: more than 268435456 characters without a line end",
        "no answer is so long"}},
      {"a SYST line of 140 000 characters runs whole",
       [](const Session& s) {
         write_commands(s, "job.inp", "SYST echo " + std::string(140000, 'y') + " | wc -c\nSTOP\n");
       },
       {"job.inp"},
       "",
       "console.txt",
       0,
       {"140001"}},
      {"a commands file in a folder whose name holds a \"!\"",
       [](const Session& s) {
         fs::create_directory(s.dir / "run!1");
         s.write_file("run!1/water.par", kWater);
         s.write_file("run!1/job.inp", "water.par\nSTOP\n");
       },
       {"run!1/job.inp"},
       "",
       "console.txt",
       0,
       {"Working Directory:  run!1/", "commands file was entered as argument: {dir}/run!1/job.inp"},
       "console.txt",
       false,
       {"runout", "qubrex.check"}},
      {"a note after the commands file's name",
       [](const Session& s) { write_commands(s, "job.inp", "STOP\n"); },
       {"job.inp ! the second try"},
       "",
       "console.txt",
       0,
       {"Running Qubrex using the commands file job.inp"}},
      {"a console written into the file that becomes the report",
       [](const Session& s) { write_commands(s, "job.inp", "STOP\n"); },
       {"job.inp"},
       "",
       "job.out",
       0,
       {"the console (the standard output and the standard error) wrote into {dir}/job.out, which this run "
        "replaced by its report",
        "the console's lines of this run are not kept"},
       "job.out"},
      {"a console written into the file that becomes the journal",
       [&](const Session& s) { s.write_file("answers.txt", answers); },
       {},
       "answers.txt",
       "qubrex.inp",
       0,
       {"the console (the standard output and the standard error) wrote into {dir}/qubrex.inp, which this "
        "run replaced by its journal"},
       "qubrex.out"},
  };

  std::vector<StartedRun> runs;
  const auto finish = [&] {
    for (StartedRun& run : runs) {
      const Case& c = *run.c;
      SCOPED_TRACE(c.name);
      const int status = run.program->finish(600);
      ASSERT_TRUE(WIFEXITED(status)) << status;
      const Session& s = *run.session;
      const std::string said = Session::read_file(s.dir / c.said_in);
      EXPECT_EQ(WEXITSTATUS(status), c.status) << said.substr(0, 4000);
      for (std::string part : c.said) {
        for (auto at = part.find("{dir}"); at != std::string::npos; at = part.find("{dir}"))
          part.replace(at, 5, s.dir.string());
        EXPECT_TRUE(has(said, part)) << part << "\n" << said.substr(0, 4000);
      }
      if (c.nothing_written) {
        std::set<std::string> after = names_in(s.dir);
        after.erase(c.console);
        EXPECT_EQ(after, run.before);
        if (!c.input.empty()) {
          EXPECT_EQ(Session::read_file(s.dir / c.input), run.input);
        }
      }
      for (const std::string& name : c.absent)
        EXPECT_FALSE(fs::exists(fs::symlink_status(name.starts_with("/") ? fs::path(name) : s.dir / name)))
            << name;
    }
    runs.clear();
  };
  for (const Case& c : cases) {
    auto session = std::make_unique<Session>();
    const Session& s = *session;
    testing_support::library_in_ini(s);
    s.write_file("water.par", kWater);
    if (c.files) c.files(s);
    std::set<std::string> before = names_in(s.dir);
    const std::string input = c.input.empty() ? std::string() : Session::read_file(s.dir / c.input);
    testing_support::ChildSetup setup =
        testing_support::in_session(s, c.input.empty() ? "/dev/null" : c.input);
    setup.console = c.console;
    setup.prepare = [] {
      ::setenv("OMP_NUM_THREADS", "1", 1);
      // A run that read an endless input whole would end short of memory, not fill the machine's.
      const rlimit memory{rlim_t{3} << 30, rlim_t{3} << 30};
      ::setrlimit(RLIMIT_AS, &memory);
    };
    auto program = std::make_unique<ChildProgram>(QUBREX_BINARY, c.args, setup);
    runs.push_back({&c, std::move(session), std::move(before), input, std::move(program)});
    if (runs.size() == 6) finish();  // a few runs at once: most of them wait on their pause
  }
  finish();
}

}  // namespace
