// The atomic tables, wave-function and van der Waals coefficients files that kelpo.ini names may be
// named pipes: a pipe with a writer is read whole to the writer's end, once, and the run computes
// what it computes from the same text in a plain file; a pipe that no program writes into is
// refused with its reason, as a file that cannot be read is, and never holds the run. As root and
// as the user nobody.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_program.hpp"
#include "support/runner.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"  // for write_library_ini
#include "support/text_count.hpp"       // for has

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::ChildSetup;
using testing_support::exit_status;
using testing_support::IniFiles;
using testing_support::Session;

const fs::path kLibrary = fs::path(QUBREX_SOURCE_DIR) / "LibKelpo";

using testing_support::has;

// The total density at a point (reads the atomic tables and the wave functions), and the van der
// Waals energy of the two molecules of the dimer (reads the coefficients file).
const std::string kPointJob = "water.par\nSTAT\nTOT\nPT\n\n\n5.3785 5.2929 5.0\n\npoint.txt\nSTOP\n";
const std::string kVdwJob = "water_dimer.par\nENER\nVDW\nZONE 1\nFINI\n55501\nZONE 2\nFINI\n55501\nSTOP\n";

// The lines of the report that hold the van der Waals energies.
std::string energy_lines(const std::string& report) {
  std::string lines;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);)
    if (std::regex_search(line, std::regex(R"((?:energy|Energy|ENERGY).*\d\.\d)")) && !has(line, "from file"))
      lines += line + "\n";
  return lines;
}

struct Row {
  const char* key;   // the kelpo.ini key
  const char* file;  // the shipped file the pipe stands for
  const std::string* job;
};

// The files of kelpo.ini in a library: the atomic tables and the wave functions, and the van der
// Waals coefficients; the one of `key` replaced by `declared`.
IniFiles library_files(const fs::path& library, const std::string& key, const std::string& declared) {
  return {{"VDW", (library / "vdw_LJ_ER_uff.dat").string()}, {key, declared}};
}

// The output a run's numbers are compared by: the point file, or the energies of the report.
std::string numbers_of(const Session& s, const Row& row) {
  if (row.job == &kPointJob) return Session::read_file(s.dir / "point.txt");
  return energy_lines(Session::read_file(s.dir / "job.out"));
}

TEST(LibraryPipes, APipeWithAWriterIsReadWholeOneWithoutIsRefusedNeverWaitedFor) {
  const Row rows[] = {
      {"TABL", "kelpo.tab", &kPointJob},
      {"WAVE", "WAVEF", &kPointJob},
      {"VDW", "vdw_LJ_ER_uff.dat", &kVdwJob},
  };
  for (const testing_support::Runner& who : testing_support::runners()) {
    for (const Row& row : rows) {
      // The numbers of the run with the plain files.
      std::string expected;
      {
        Session s;
        for (const char* model : {"water.par", "water_dimer.par"})
          s.write_file(model, Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples" / model));
        s.write_file("job.inp", *row.job);
        testing_support::write_library_ini(s.home, kLibrary,
                                           library_files(kLibrary, row.key, (kLibrary / row.file).string()));
        ChildSetup setup;
        setup.dir = s.dir;
        setup.home = s.home;
        setup.errors_to_console = true;
        ChildProgram run(QUBREX_BINARY, {"job.inp"}, setup);
        ASSERT_EQ(exit_status(run.finish(120)), 0) << Session::read_file(s.dir / "console.txt");
        expected = numbers_of(s, row);
        ASSERT_FALSE(expected.empty()) << Session::read_file(s.dir / "job.out");
      }
      for (const bool writer : {true, false}) {
        SCOPED_TRACE(std::string("FILE ") + row.key +
                     (writer ? ", a pipe with a writer" : ", a pipe without") + ", " + who.label);
        Session s;
        for (const char* model : {"water.par", "water_dimer.par"})
          s.write_file(model, Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples" / model));
        s.write_file("job.inp", *row.job);
        // Named as the shipped file (the van der Waals form is read from the name's letters).
        fs::create_directories(s.home / "pipes");
        const fs::path pipe = s.home / "pipes" / row.file;
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // Another user reads the library of its own copy of the program.
        const testing_support::RunBy by(who, s);
        by.write_ini(s.home, library_files(by.library(), row.key, pipe.string()));
        ChildSetup setup;
        setup.dir = s.dir;
        setup.home = s.home;
        setup.errors_to_console = true;
        if (who.other()) setup.prepare = [] { ::umask(0277); };
        setup = by.setup(setup, {s.dir, s.home});
        // The writer gives the shipped file's text once, to the first reader, and ends.
        const std::string text = Session::read_file(kLibrary / row.file);
        std::unique_ptr<ChildProgram> feeder;
        if (writer) {
          ChildSetup quiet;
          quiet.console = (s.dir.parent_path() / "writer.txt").string();
          feeder = std::make_unique<ChildProgram>(
              [pipe, text] {
                const int fd = ::open(pipe.c_str(), O_WRONLY | O_CLOEXEC);
                if (fd < 0) return 1;
                for (std::size_t done = 0; done < text.size();) {
                  const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
                  if (put <= 0) return 2;
                  done += static_cast<std::size_t>(put);
                }
                return ::close(fd) == 0 ? 0 : 3;
              },
              quiet);
        }
        ChildProgram run(by.program(), {"job.inp"}, setup);
        const int status = run.finish(120);
        const std::string console = Session::read_file(s.dir / "console.txt");
        ASSERT_NE(status, -1) << "the run did not end: " << console;
        ASSERT_NE(exit_status(status), testing_support::kIdentityNotTaken)
            << "the test could not take the identity of the user nobody";
        if (writer) {
          EXPECT_EQ(exit_status(feeder->finish(10)), 0);
          EXPECT_EQ(exit_status(status), 0) << console;
          EXPECT_EQ(numbers_of(s, row), expected) << console;
          EXPECT_FALSE(has(console, "WARNING")) << console;
          continue;
        }
        const std::string refused = "it is a named pipe that no program writes into";
        EXPECT_TRUE(has(console, pipe.string())) << console;
        EXPECT_TRUE(has(console, refused)) << console;
        if (row.job == &kPointJob) {
          // The shipped library takes the place of the declared file, as of a missing one, and says so.
          EXPECT_EQ(exit_status(status), 0) << console;
          EXPECT_TRUE(has(
              console, std::string("FILE  ") + row.key + "  of kelpo.ini names a file that cannot be read"))
              << console;
          EXPECT_EQ(numbers_of(s, row), expected) << console;
        } else {
          EXPECT_TRUE(has(console, "Cannot open the van der Waals coefficients file:")) << console;
          EXPECT_EQ(numbers_of(s, row), "") << console;
        }
      }
    }
  }
}

}  // namespace
