// Stored answers (a commands file, answers piped to the console) run by the real program from a
// folder of the user's: where the files they name are read and written, and the outputs that are
// refused or renamed because a write would lose a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "e2e/example_outputs.hpp"  // for check_example_outputs
#include "support/child_program.hpp"
#include "support/session.hpp"
#include "support/shipped_examples.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

// Starts the program in the folder top with HOME, an argument (none when empty) and the standard
// input (a file, or /dev/null); the console goes to a file outside top.
std::unique_ptr<testing_support::ChildProgram> start_program(const fs::path& top, const fs::path& home,
                                                             const std::string& argument,
                                                             const fs::path& input, const fs::path& console) {
  testing_support::ChildSetup setup;
  setup.dir = top;
  setup.home = home;
  setup.input = input.string();
  setup.console = console.string();
  setup.errors_to_console = true;
  return std::make_unique<testing_support::ChildProgram>(
      QUBREX_BINARY, argument.empty() ? std::vector<std::string>{} : std::vector<std::string>{argument},
      setup);
}

// Its exit status, waited for at most 15 minutes; -1 when it ended otherwise or not in time.
int exit_status(testing_support::ChildProgram& run) { return testing_support::exit_status(run.finish(900)); }

int run_program(const fs::path& top, const fs::path& home, const std::string& argument, const fs::path& input,
                const fs::path& console) {
  return exit_status(*start_program(top, home, argument, input, console));
}

std::string read_text(const fs::path& p) { return Session::read_file(p); }

// The files under a folder, as paths relative to it.
std::vector<std::string> files_under(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) names.push_back(fs::relative(entry.path(), folder).string());
  std::sort(names.begin(), names.end());
  return names;
}

// True when a file matches a pattern holding at most one "*".
bool matches(const std::string& name, const std::string& pattern) {
  const auto star = pattern.find('*');
  if (star == std::string::npos) return name == pattern;
  const std::string head = pattern.substr(0, star);
  const std::string tail = pattern.substr(star + 1);
  return name.size() >= head.size() + tail.size() && name.compare(0, head.size(), head) == 0 &&
         name.compare(name.size() - tail.size(), tail.size(), tail) == 0;
}

// The README's run from the top of the repository, for every shipped commands file (each a test of
// its own, so that they run side by side): each ends with status 0 and writes its report and its maps
// beside it, in examples/, and nothing elsewhere. Each runs in a copy of the repository's examples and
// library laid out as in the repository, as in a fresh clone, so that the source tree is left as it is,
// with its own HOME and console file. The crystal example, whose search takes minutes, runs here only:
// its outputs are checked here as examples_test.cpp checks the others'.
class ReadmeRun : public testing::TestWithParam<std::string> {};

TEST_P(ReadmeRun, FromTheRepositoryTop) {
  const std::string& name = GetParam();
  Session s;
  const fs::path source(QUBREX_SOURCE_DIR);
  const fs::path top = s.dir / "repository";
  fs::create_directories(top);
  fs::copy(source / "examples", top / "examples", fs::copy_options::recursive);
  fs::copy(source / "LibKelpo", top / "LibKelpo", fs::copy_options::recursive);
  const std::vector<std::string> library = files_under(top / "LibKelpo");
  const fs::path home = s.dir / "home";
  fs::create_directories(home);

  EXPECT_EQ(run_program(top, home, "examples/" + name, "/dev/null", s.dir / "console"), 0)
      << read_text(s.dir / "console");
  const std::string stem = fs::path(name).stem().string();
  EXPECT_NE(read_text(top / "examples" / (stem + ".out")).find("  end of qubrex software "),
            std::string::npos);
  // Nothing beside examples/ and LibKelpo/, no examples/examples/, the library as it was.
  std::vector<std::string> at_top;
  for (const auto& entry : fs::directory_iterator(top)) at_top.push_back(entry.path().filename().string());
  std::sort(at_top.begin(), at_top.end());
  EXPECT_EQ(at_top, (std::vector<std::string>{"LibKelpo", "examples"}));
  EXPECT_FALSE(fs::exists(top / "examples" / "examples"));
  EXPECT_EQ(files_under(top / "LibKelpo"), library);
  if (name == testing_support::kExampleRunOnceFromTheTop)
    testing_support::check_example_outputs(name, top / "examples");
}

INSTANTIATE_TEST_SUITE_P(EveryExample, ReadmeRun,
                         testing::ValuesIn(testing_support::shipped_commands_files()),
                         testing_support::ExampleName());

TEST(StoredAnswers, TheReadmeRunsTheExampleStat) {
  const auto names = testing_support::shipped_commands_files();
  EXPECT_NE(std::find(names.begin(), names.end(), "stat.inp"), names.end());
}

const std::string kModel = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par");

// The same model with H1 moved along a (0.575702 -> 0.6), to tell which of two files was read.
std::string moved_model() {
  std::string text = kModel;
  const std::string from = "0.575702  0.558580";
  text.replace(text.find(from), from.size(), "0.600000  0.558580");
  return text;
}

// The answers of STAT TOT on the default cube, up to its file name.
const std::string kCube = "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n\n";
// The answers of STAT DEF on the plane of the three atoms, up to the grid file name.
const std::string kPlane = "STAT\nDEF\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n\n\n";

constexpr const char* kFolder = "<folder>";  // kelpo.ini is a folder

struct Case {
  const char* what;
  std::vector<std::pair<std::string, std::string>> files;  // laid out under the starting folder
  const char* ini;                   // kelpo.ini (nullptr: none, kFolder: a folder in its place)
  std::string argument;              // the commands file ("": none, the answers are piped)
  std::string piped;                 // the standard input
  int status;                        // the exit status: 0, or 1 for a refusal
  std::vector<std::string> written;  // files that must exist ("*": any text)
  std::vector<std::string> absent;   // files or folders that must not
  std::vector<std::pair<std::string, std::string>> holding;  // a file and a text it holds
  const char* console = nullptr;  // a text the console's file holds after its opening lines
};

// The files of /dev named as a dated output beside /dev/stdout.
std::vector<std::string> dated_in_dev() {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator("/dev"))
    if (entry.path().filename().string().starts_with("stdout_")) names.push_back(entry.path().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StoredAnswers, FilesAreReadAndWrittenWhereTheAnswersNameThem) {
  const std::vector<std::string> dated_before = dated_in_dev();
  const std::string wavef = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "LibKelpo/WAVEF");
  const std::vector<Case> cases = {
      {"a name with a folder is opened from the starting folder, a bare name in the working directory",
       {{"data/water.par", kModel},
        {"sub/data/water.par", moved_model()},
        {"sub/job.inp", "data/water.par\nAXYZ\nsub/w.xyz\nAXYZ\nw2.xyz\nSTOP\n"}},
       nullptr,
       "sub/job.inp",
       "",
       0,
       {"sub/w.xyz", "sub/w2.xyz", "sub/job.out", "sub/qubrex.check"},
       {"sub/sub", "w2.xyz", "sub/job_*"},
       {{"sub/w.xyz", "H      5.75702   5.58580"}}},
      {"an input named with a folder, found only inside the working directory, is read there",
       {{"sub/data/water.par", moved_model()}, {"sub/job.inp", "data/water.par\nAXYZ\nw.xyz\nSTOP\n"}},
       nullptr,
       "sub/job.inp",
       "",
       0,
       {"sub/w.xyz"},
       {},
       {{"sub/w.xyz", "H      6.00000   5.58580"}}},
      {"default names go into the working directory once",
       {{"sub/water.par", kModel}, {"sub/job.inp", "water.par\n" + kPlane + "def.grid\n\nN\nAXYZ\n\nSTOP\n"}},
       nullptr,
       "sub/job.inp",
       "",
       0,
       {"sub/def.grid", "sub/plot1.ps", "sub/mol.xyz"},
       {"sub/sub", "plot1.ps", "mol.xyz"},
       {{"sub/plot1.ps", "%!PS"}}},
      {"piped answers name files as a commands file does",
       {{"sub/water.par", kModel}},
       nullptr,
       "",
       "sub/water.par\nAXYZ\nsub/w.xyz\nAXYZ\nw2.xyz\nSTOP\n",
       0,
       {"sub/w.xyz", "w2.xyz", "qubrex.out", "qubrex.inp"},
       {"sub/sub"},
       {}},
      {"an output named as the report or the check file takes a dated name",
       {{"water.par", kModel}, {"job.inp", "water.par\nAXYZ\njob.out\nAXYZ\nqubrex.check\nSTOP\n"}},
       nullptr,
       "job.inp",
       "",
       0,
       {"job_2*.out", "qubrex_2*.check"},
       {},
       {{"job.out", "  end of qubrex software "}, {"job_2*.out", "H      5.75702"}}},
      {"an output over the wave-function file kelpo.ini names is refused before any command read it",
       {{"water.par", kModel},
        {"lib/WAVEF", wavef},
        {"job.inp", "water.par\n" + kCube + "t.cube\nGRID\nCU\nSCAL\nt.cube\n2\nlib/WAVEF\nSTOP\n"}},
       " FILE WAVE lib/WAVEF\n",
       "job.inp",
       "",
       1,
       {"t.cube"},
       {"lib/WAVEF_*"},
       {{"lib/WAVEF", wavef.substr(0, 200)}, {"job.out", "(the wave-function file)"}}},
      {"a kelpo.ini that is a folder is a warning: the run goes on with the defaults",
       {{"water.par", kModel}, {"job.inp", "water.par\nAXYZ\nw.xyz\nSTOP\n"}},
       kFolder,
       "job.inp",
       "",
       0,
       {"w.xyz"},
       {},
       {{"job.out", "the initialization file is a folder"}}},
      {"an output name ending with a separator names a folder: the file without it, with a warning",
       {{"water.par", kModel}, {"job.inp", "water.par\nAXYZ\nout/\nAXYZ\nw.xyz\nSTOP\n"}},
       nullptr,
       "job.inp",
       "",
       0,
       {"out", "w.xyz"},
       {},
       {{"job.out", "the output file name out/ names a folder: written as the file out"},
        {"out", "H      5.75702"}}},
      {"the same piped: the answers stay in step",
       {{"water.par", kModel}},
       nullptr,
       "",
       "water.par\nAXYZ\nout/\nAXYZ\nw.xyz\nSTOP\n",
       0,
       {"out", "w.xyz"},
       {},
       {{"qubrex.out", "names a folder: written as the file out"}}},
      // Piped answers are stored work: an existing output takes the dated name a commands file
      // gives, without the Append/Overwrite question, which would take the next answer.
      {"piped answers writing a name twice: the second output takes a dated name",
       {{"water.par", kModel}},
       nullptr,
       "",
       "water.par\nAXYZ\nw.xyz\nAXYZ\nw.xyz\nAXYZ\nw3.xyz\nSTOP\n",
       0,
       {"w.xyz", "w_2*.xyz", "w3.xyz"},
       {"TOT", "Y", "A"},
       {{"w3.xyz", "H      5.75702   5.58580"}, {"qubrex.inp", "AXYZ\nw.xyz\nAXYZ\nw.xyz\nAXYZ\nw3.xyz\n"}}},
      {"piped answers run again in the folder of their first run",
       {{"water.par", kModel}, {"w.xyz", "the first run's\n"}, {"w3.xyz", "the first run's\n"}},
       nullptr,
       "",
       "water.par\nAXYZ\nw.xyz\nAXYZ\nw3.xyz\nSTOP\n",
       0,
       {"w_2*.xyz", "w3_2*.xyz"},
       {},
       {{"w.xyz", "the first run's"}, {"w3.xyz", "the first run's"}, {"w3_2*.xyz", "H      4.24298"}}},
      // A device is written as named: /dev/stdout leads to the console's file, which takes the
      // coordinates after the lines the console holds, and nothing is made in /dev.
      {"an output to /dev/stdout while the console is a file",
       {{"water.par", kModel}, {"job.inp", "water.par\nAXYZ\n/dev/stdout\nAXYZ\nw.xyz\nSTOP\n"}},
       nullptr,
       "job.inp",
       "",
       0,
       {"w.xyz"},
       {},
       {{"job.out", "Opened  xyz file: /dev/stdout"}},
       "O      5.00000   5.00000   5.00000\nH      5.75702   5.58580   5.00000\nH      4.24298   5.58580   "
       "5.00000\n"},
      {"a grid to /dev/stdout while the console is a file",
       {{"water.par", kModel},
        {"job.inp", "water.par\nSTAT\nTOT\nXP\n\n\n\n\n\n3 3 3\n\n/dev/stdout\nSTOP\n"}},
       nullptr,
       "job.inp",
       "",
       0,
       {},
       {},
       {},
       "REMARK TOT  Static Density generated for file water.par\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Session s;
    const fs::path top = s.dir / "top";
    for (const auto& [name, text] : c.files) {
      fs::create_directories((top / name).parent_path());
      std::ofstream(top / name) << text;
    }
    fs::create_directories(top);
    const fs::path ini = s.home / ".config/kelpo/kelpo.ini";
    if (c.ini == kFolder) {
      fs::create_directories(ini);
    } else if (c.ini != nullptr) {
      fs::create_directories(ini.parent_path());
      std::ofstream(ini) << c.ini;
    }
    const fs::path input = s.dir / "answers.txt";
    std::ofstream(input) << c.piped;
    const fs::path console = s.dir / "console.txt";
    EXPECT_EQ(run_program(top, s.home, c.argument, input, console), c.status) << read_text(console);

    const std::vector<std::string> files = files_under(top);
    auto found = [&](const std::string& pattern) {
      const auto it =
          std::find_if(files.begin(), files.end(), [&](const std::string& f) { return matches(f, pattern); });
      return it == files.end() ? std::string() : *it;
    };
    for (const std::string& name : c.written) EXPECT_NE(found(name), "") << name << " is not written";
    for (const std::string& name : c.absent) {
      EXPECT_EQ(found(name), "") << name << " is written";
      if (name.find('*') == std::string::npos) {
        EXPECT_FALSE(fs::exists(top / name)) << name;
      }
    }
    for (const auto& [name, text] : c.holding) {
      const std::string file = found(name);
      EXPECT_NE(read_text(top / file).find(text), std::string::npos) << name << " does not hold: " << text;
    }
    if (c.console != nullptr) {
      const std::string shown = read_text(console);
      const auto at = shown.find(c.console);
      EXPECT_NE(at, std::string::npos) << shown;
      EXPECT_LT(shown.find(" molecular parameters file:"), at) << "the lines before stay: " << shown;
    }
  }
  // Nothing was made beside a device.
  EXPECT_EQ(dated_in_dev(), dated_before);
}

}  // namespace
