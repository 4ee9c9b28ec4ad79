// The lines the command interpreter writes to the report before each command runs, the listing of
// the selected atoms after SELE and the lines of PARA: their texts are the program's own, and a
// report reader (or a person comparing two runs) relies on them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "shell/filemodule.hpp"
#include "shell/writers.hpp"  // for flush
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

// A run of one command line followed by `answers`, on the water model; returns the report.
std::string report_of(const std::string& command, const std::string& answers = "STOP\n") {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\n" + command + "\n" + answers);
  s.run({"job.inp"});
  filemodule::flush(filemodule::Stream::report);  // a run ended inside a dialogue leaves it open
  return Session::read_file(s.dir / "job.out");
}

// The report lines right after the echo of the command line, as many as expected.
std::vector<std::string> lines_after_echo(const std::string& report, const std::string& command,
                                          std::size_t count) {
  const std::string echo = "\n Command::: " + command + "\n";
  auto at = report.find(echo);
  if (at == std::string::npos) return {"(no echo of the command: " + echo + ")"};
  at += echo.size();
  std::vector<std::string> lines;
  while (lines.size() < count && at < report.size()) {
    const auto end = report.find('\n', at);
    lines.push_back(report.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

struct FirstLines {
  const char* command;
  std::vector<std::string> lines;
};

TEST(CommandTable, WritesEachCommandsFirstLinesToTheReportRightAfterItsEcho) {
  const std::string nci = " Non Covalent Interactions ";
  const std::vector<FirstLines> table = {
      {"STAT", {" Static Electron Density "}},
      {"GRAN", {" electron density gradient "}},
      {"GRAD", {" electron density gradient "}},
      {"GRAL", {" electron density gradient "}},
      {"LAPL", {" Laplacien of Electron Density "}},
      {"LAPF", {" Fast Laplacien of Electron Density"}},
      {"LMIN", {" Hessian Eigenvalues "}},
      {"LMED", {" Hessian Eigenvalues "}},
      {"LMAX", {" Hessian Eigenvalues "}},
      {"NCI",
       {" Non Covalent Interactions ", " nci= k * |grad(rho)| / rho**(4/3) ",
        " with k = 1 / [ 2 * (3*Pi*Pi)**(1/3) ] ", " J. Am. Chem. Soc. 2010, 132, 6498"}},
      {"ELEC", {" Electrostatic Potential "}},
      {"ELEX", {" Electrostatic Potential "}},
      {"ELEP", {" Electrostatic Potential "}},
      {"FOUR", {" FOURIER Transform "}},
      {"MASK", {" Mask around van der Waals Surface  or around atoms "}},
      {"SVDW", {" Mask around van der Waals Surface  or around atoms "}},
      {"ENER", {" preparation for the energy calculation"}},
      {"INTE", {" preparation for property integration "}},
      {"SELE", {" Atoms selections "}},
      {"LS", {" ls UNIX-command "}},
      {"DIR", {" DIR DOS -command "}},
      {"AXYZ", {" write file.xyz "}},
      {"PLOT", {" plot from a grid "}},
      {"SYST echo a  b", {" CALLING SYSTEM : ", "echo a  b"}},
      {"CUMU", {" Energy will be cumulated over nextcalculations. Cumul now set to zero"}},
      {"PARA water.par", {"", std::string(42, '='), "", " Read a (new) molecular parameters File"}},
  };
  for (const FirstLines& c : table) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(lines_after_echo(report_of(c.command), c.command, c.lines.size()), c.lines);
  }
}

// After SELE: the title line, then one line per selected atom (name in 5 columns, two blanks, the
// residue name in 3 and its number in 5), then one per selected dummy atom (its name in 5).
TEST(CommandTable, SeleListsTheSelectedAtomsAndDummiesInTheReport) {
  Session s;
  testing_support::library_in_ini(s);
  std::string model = Session::read_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par");
  const auto atoms = model.find("ATOMS");
  ASSERT_NE(atoms, std::string::npos);
  model.insert(atoms, "DUMMY 2\n DUMY 0.5 0.5 0.6 DX\n DUMY 0.5 0.6 0.5\n");
  s.write_file("water.par", model);
  s.write_file("job.inp", "water.par\nSELE\nATOM O1\nATOM 3\nATOM DUM2\nFINI\nSTOP\n");
  EXPECT_EQ(s.run({"job.inp"}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::string listing = " selected atoms : \nO1     WAT    1\nH2     WAT    1\nDUM2 \n";
  EXPECT_NE(report.find(listing), std::string::npos) << report;
}

}  // namespace
