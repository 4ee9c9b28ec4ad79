// Finding the atomic library: the declared file, else the shipped library near the program.
#include "shell/library_files.hpp"

#include <gtest/gtest.h>

#include "shell/filemodule.hpp"
#include "shell/writers.hpp"        // for flush
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using testing_support::Session;

// A session with open reports, the working directory set, and the program placed at `program`
// (relative to the session's directory) as the system reports it.
struct LibrarySession : Session {
  explicit LibrarySession(const std::string& program = "") {
    testing_support::open_stream(filemodule::state.report, dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(filemodule::state.check, dir / "qubrex.check", std::ios::out);
    filemodule::state.workdir = (dir / "work").string() + "/";
    if (!program.empty()) console.executable = (dir / program).string();
  }
  std::string file(const std::string& name) { return write_file(name, "CHEM H\n").string(); }
};

TEST(LibraryFiles, UndeclaredLibraryIsTakenFromTheProgramsBuildOrInstalledTreeBeforeTheWorkingDirectory) {
  struct Case {
    const char* program;
    const char* beside;  // where the program's own library is
  };
  for (const Case& c : {Case{"build/src/qubrex", "build/src/LibKelpo/kelpo.tab"},
                        Case{"prefix/bin/qubrex", "prefix/share/qubrex/LibKelpo/kelpo.tab"}}) {
    LibrarySession s(c.program);
    const std::string shipped = s.file(c.beside);
    s.file("LibKelpo/kelpo.tab");       // from the directory the program was started in
    s.file("work/LibKelpo/kelpo.tab");  // inside the working directory
    for (const char* declared : {"", "LibKelpo/kelpo.tab", "\"LibKelpo/kelpo.tab\""}) {
      const auto found = shell::find_library_file(declared, "kelpo.tab", "TABL");
      EXPECT_TRUE(found.found) << c.program << declared;
      EXPECT_EQ(found.path, shipped) << c.program << declared;
    }
    EXPECT_EQ(s.console.output.find("WARNING"), std::string::npos);
  }
}

TEST(LibraryFiles, WithoutTheProgramsPathTheWorkingDirectoryLibraryIsFound) {
  LibrarySession s;  // a system that does not tell the program's path
  const std::string in_workdir = s.file("work/LibKelpo/WAVEF");
  const auto found = shell::find_library_file("LibKelpo/WAVEF", "WAVEF", "WAVE");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.path, in_workdir);
  s.file("LibKelpo/WAVEF");  // the start directory comes before the working directory
  EXPECT_EQ(shell::find_library_file("", "WAVEF", "WAVE").path, "LibKelpo/WAVEF");
}

TEST(LibraryFiles, DeclaredFileIsTakenAsGivenThenInsideTheWorkingDirectory) {
  LibrarySession s("build/src/qubrex");
  s.file("build/src/LibKelpo/kelpo.tab");
  const std::string own = s.file("mine/my.tab");
  EXPECT_EQ(shell::find_library_file("\"" + own + "\"", "kelpo.tab", "TABL").path, own);
  const std::string relative = s.file("work/tables/my.tab");
  EXPECT_EQ(shell::find_library_file("tables/my.tab", "kelpo.tab", "TABL").path, relative);
  EXPECT_EQ(s.console.output.find("WARNING"), std::string::npos);
}

TEST(LibraryFiles, MissingDeclaredFileFallsBackToTheShippedLibraryWithAWarningNamingTheKey) {
  LibrarySession s("prefix/bin/qubrex");
  const std::string shipped = s.file("prefix/share/qubrex/LibKelpo/WAVEF");
  const auto found = shell::find_library_file("/nowhere/WAVEF", "WAVEF", "WAVE");
  EXPECT_TRUE(found.found);
  EXPECT_EQ(found.path, shipped);
  EXPECT_NE(s.console.output.find("FILE  WAVE  of kelpo.ini names a missing file: /nowhere/WAVEF"),
            std::string::npos)
      << s.console.output;
  EXPECT_NE(s.console.output.find(shipped), std::string::npos);
}

TEST(LibraryFiles, NothingFoundGivesTheNameToReportAndListsThePlacesTried) {
  LibrarySession s("prefix/bin/qubrex");
  const auto declared = shell::find_library_file("/nowhere/my.tab", "kelpo.tab", "TABL");
  EXPECT_FALSE(declared.found);
  EXPECT_EQ(declared.path, "/nowhere/my.tab");
  const auto undeclared = shell::find_library_file("", "kelpo.tab", "TABL");
  EXPECT_FALSE(undeclared.found);
  EXPECT_EQ(undeclared.path, "LibKelpo/kelpo.tab");
  filemodule::flush(filemodule::Stream::check);
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_NE(check.find((s.dir / "prefix/share/qubrex/LibKelpo/kelpo.tab").string()), std::string::npos);
  // a folder of that name is not the file
  s.file("LibKelpo/kelpo.tab/inside");
  EXPECT_FALSE(shell::find_library_file("", "kelpo.tab", "TABL").found);
}

}  // namespace
