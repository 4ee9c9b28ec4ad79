// No output of a run replaces a file the run reads: the commands file, an INCL file, the parameters
// file or the atomic tables, named as they are or through another path or a link, are refused as
// the output of any command; the run ends naming both files and the line, and the input is kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

// A 2 x 2 x 2 cube of one atom, the input of GRID.
const std::string kCube =
    "tiny\ncube\n    1    0.000000    0.000000    0.000000\n"
    "    2    1.000000    0.000000    0.000000\n"
    "    2    0.000000    1.000000    0.000000\n"
    "    2    0.000000    0.000000    1.000000\n"
    "    8    8.000000    0.500000    0.500000    0.500000\n"
    "  1.0E-01  2.0E-01\n  3.0E-01  4.0E-01\n  5.0E-01  6.0E-01\n  7.0E-01  8.0E-01\n";

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(OutputsOverInputs, EveryOutputNamedAsAFileTheRunReadsIsRefusedAndTheFileKept) {
  struct Output {
    const char* kind;
    std::string (*commands)(const std::string& name);
  };
  const Output outputs[] = {
      {"cube of GRID", [](const std::string& n) { return "GRID\nCU\nSCAL\na.cube\n2\n" + n + "\n"; }},
      {"xyz file of AXYZ", [](const std::string& n) { return "AXYZ\n" + n + "\n"; }},
      {"cube of STAT",
       [](const std::string& n) { return "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n5 5 5\n" + n + "\n"; }},
      {"critical-point file",
       [](const std::string& n) { return "CRIT\nSTAT\nTOT\n\n" + n + "\nB\n\n\n\n\n"; }},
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

        EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
        for (const auto& [file, text] : kept) EXPECT_EQ(Session::read_file(s.dir / file), text) << file;
        EXPECT_TRUE(has(s.console.output, " is a file this run reads: " + (s.dir / input.file).string() +
                                              " (" + input.role + ")"))
            << s.console.output;
        // A bare name is taken in the working directory; a name with a folder is used as given.
        const bool bare = way == "same" || way == "link";
        EXPECT_TRUE(
            has(s.console.output, " the output file " + (bare ? (s.dir / name).string() : name) + " is"))
            << s.console.output;
        EXPECT_TRUE(has(s.console.output, " of job.inp")) << s.console.output;  // the line of the name
        for (const auto& entry : fs::directory_iterator(s.dir))
          EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
        if (way == "link") {
          EXPECT_TRUE(fs::is_symlink(s.dir / "link.dat"));
        }
      }
    }
  }
}

// The library files the run reads are inputs too; a file the run wrote and read back is its own
// output, which a later command may write again.
TEST(OutputsOverInputs, LibraryFilesAreInputsAndTheRunsOwnOutputsAreNot) {
  {
    Session s;
    const fs::path tables = s.dir / "lib/kelpo.tab";
    fs::create_directories(s.dir / "lib");
    fs::copy_file(fs::path(QUBREX_SOURCE_DIR) / "LibKelpo/kelpo.tab", tables);
    s.write_file((s.home / ".config/kelpo/kelpo.ini").string(),
                 " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " + tables.string() + "\n FILE  WAVE  " +
                     (fs::path(QUBREX_SOURCE_DIR) / "LibKelpo/WAVEF").string() + "\n FILE  VDW   \n");
    const std::string before = Session::read_file(tables);
    s.write_file("n2.par", kModel);
    s.write_file("job.inp",
                 "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n5 5 5\nfirst.cube\nAXYZ\nlib/kelpo.tab\n");
    EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
    EXPECT_EQ(Session::read_file(tables), before);
    EXPECT_TRUE(has(s.console.output, " (the atomic tables file)")) << s.console.output;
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

}  // namespace
