// ENER with an empty fragment: the selection warns, the energy is 0 with the count 0 beside it, and
// the run goes on in step with its commands file. The commands follow the ENER dialogue: the energy
// kind, fragment A (selection lines up to FINI, then the symmetry codes to keep), fragment B the same
// way, then the integration type (and, for a grid type, the grid questions).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/session.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::count;
using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

// The value after `label` in `text` (the first occurrence), or NaN when the label is missing.
double value_after(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::stod(text.substr(at + label.size(), 20));
}

TEST(EnerEmptyFragment, EnergyIsZeroWithTheCountZeroAndTheRunGoesOn) {
  const std::string a = "ZONE 1\nFINI\n55501\n", b = "ZONE 2\nFINI\n55501\n", none = "FINI\n55501\n";
  struct Case {
    const char* name;
    std::string commands;
    const char* energy;  // the label of the energy in the report
    const char* counts;  // the count line of the report
  } cases[] = {
      {"TOT, fragment A empty, BU", "ENER\nTOT\n" + none + b + "BU\n",
       " The ENERGY DENS_TOT * POT_TOT is :", " # Selected atoms 0"},
      {"DEF, fragment B empty, SP", "ENER\nDEF\n" + a + none + "SP\n",
       " The ENERGY DENS_DEF * POT_DEF is :", " # Selected atoms 0"},
      // Margin, limits by cell axes, their values, the number of points, the margin of the images: all
      // defaults, which around no atom give no grid at all.
      {"DEF, fragment A empty, O1", "ENER\nDEF\n" + none + b + "O1\n\n\n\n\n\n",
       " The ENERGY DENS_DEF * POT_DEF is :", " # Selected atoms 0"},
      {"PNT, fragment A empty", "ENER\nPNT\n" + none + b,
       " The electrostatic energy derived from point charges is :",
       " number of atoms in the 2 selections:     0     0"},
      {"VDW, fragment B empty", "ENER\nVDW\n" + a + none,
       " The van der Waals energy is : ", " number of atoms in the 2 selections:     3     0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    const auto coefficients = s.write_file("species_BU.dat", "O O 2500 90000 4.0\nH H 30 1500 5.0\n");
    std::filesystem::create_directories(s.home / ".config/kelpo");
    std::ofstream(s.home / ".config/kelpo/kelpo.ini")
        << " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " << (source / "LibKelpo/kelpo.tab").string()
        << "\n FILE  WAVE  " << (source / "LibKelpo/WAVEF").string() << "\n FILE  VDWC  "
        << coefficients.string() << "\n";
    std::filesystem::copy_file(source / "examples/water_dimer.par", s.dir / "dimer.par");
    // A second ENER after the empty one shows the commands still in step: its energy is not 0.
    s.write_file("job.inp", "dimer.par\n" + c.commands + "ENER\nTOT\n" + a + b + "BU\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    EXPECT_NE(report.find(c.counts), std::string::npos) << report;
    EXPECT_EQ(value_after(report, c.energy), 0.0) << report;
    EXPECT_EQ(count(report, "  Warning ! no atom selected.  "), 1u);
    EXPECT_NE(s.console.output.find("no atom is selected, the run goes on with none"), std::string::npos);
    EXPECT_EQ(report.find("refused"), std::string::npos) << report;
    const auto last = report.rfind(" The ENERGY DENS_TOT * POT_TOT is :");
    ASSERT_NE(last, std::string::npos);
    EXPECT_LT(std::stod(report.substr(last + 35, 19)), -1.0);  // a hydrogen-bonded water dimer
  }
}

}  // namespace
