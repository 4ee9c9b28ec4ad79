// Whole sessions of the critical-point commands on the shipped water model: CRIT finds both bond
// points and writes cp.dat and Gcp_Vcp.dat, GRAD and MAPR write their plane maps (with the named
// critical points of the plane), and the energy map, which has no evaluator yet, is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/session.hpp"
#include "support/text_count.hpp"
#include "symmetry/atom_contrib.hpp"   // for the atoms of the density searched
#include "topology/cp_searches.hpp"    // for critfind, the search between two atoms
#include "topology/criticalpoint.hpp"  // for the points of the last search

namespace {

using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

void prepare(Session& s) {
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream ini(s.home / ".config/kelpo/kelpo.ini");
  ini << " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " << (source / "LibKelpo/kelpo.tab").string()
      << "\n FILE  WAVE  " << (source / "LibKelpo/WAVEF").string() << "\n FILE  VDW   \n";
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
}

using testing_support::count;

TEST(CritSession, ShippedExampleFindsBothBondsAndWritesItsFiles) {
  Session s;
  prepare(s);
  s.write_file("crit.inp", Session::read_file(source / "examples/crit.inp"));
  ASSERT_EQ(s.run({(s.dir / "crit.inp").string()}), 0);
  const std::string cp = Session::read_file(s.dir / "cp.dat");
  EXPECT_EQ(count(cp, "(3,-1)"), 2u);
  EXPECT_GT(count(cp, "path+"), 2u);  // the bond paths follow their points
  EXPECT_NE(cp.find("! CPs and Laplacian of function: DEN"), std::string::npos);
  const std::string gcp = Session::read_file(s.dir / "Gcp_Vcp.dat");
  EXPECT_EQ(count(gcp, "(3,-1)\n"), 2u);
  // Poincare-Hopf for a molecule: three nuclei, two bonds, no ring or cage.
  const auto counts = topology::count_critical_points();
  EXPECT_EQ(counts.b, 2);
  EXPECT_EQ(3 - counts.b + counts.r - counts.c, 1);
  const std::string report = Session::read_file(s.dir / "crit.out");
  EXPECT_NE(report.find("2 real Critical Points Found."), std::string::npos);
}

// Each search opens the files it is given and closes them however it ends (also after the answer 0).
TEST(CritSession, EverySearchWritesTheFilesItNames) {
  Session s;
  prepare(s);
  s.write_file("job.inp",
               "water.par\n"
               "CRIT\nSTAT\nTOT\n\nfirst.dat\n0\n"
               "CRIT\nSTAT\nTOT\n\nsecond.dat\nB\n\n\n\ngcp_one.dat\n"
               "CRIT\nSTAT\nTOT\n\nthird.dat\nB\n\n\n\ngcp_two.dat\n"
               "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  EXPECT_EQ(count(Session::read_file(s.dir / "first.dat"), "(3,-1)"), 0u);
  EXPECT_EQ(count(Session::read_file(s.dir / "second.dat"), "(3,-1)"), 2u);
  EXPECT_EQ(count(Session::read_file(s.dir / "third.dat"), "(3,-1)"), 2u);
  EXPECT_EQ(count(Session::read_file(s.dir / "gcp_one.dat"), "(3,-1)\n"), 2u);
  EXPECT_EQ(count(Session::read_file(s.dir / "gcp_two.dat"), "(3,-1)\n"), 2u);
}

TEST(CritSession, GradientAndFunctionMapsWritePlanesWithNamedCriticalPoints) {
  Session s;
  prepare(s);
  s.write_file(
      "job.inp",
      "water.par\n"
      "GRAN\nSTAT\nTOT\nPL\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n0.1\n\n\nB\n\n\n\n\ngrad.grid\ngrad.ps\nN\n"
      "MAPR\nSTAT\nTOT\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n0.1\n\nmapr.grid\nmapr.ps\nN\n"
      "GRAL\nSTAT\nTOT\nXP\n\n\n1.5\n\n\n\n\ngradient.xplor\n"
      "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const std::string grad = Session::read_file(s.dir / "grad.grid");
  EXPECT_NE(grad.find("cp1"), std::string::npos);
  EXPECT_NE(grad.find("cp2"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(s.dir / "gradient.xplor"));
  const std::string mapr = Session::read_file(s.dir / "mapr.grid");
  EXPECT_NE(mapr.find("O1"), std::string::npos);
  EXPECT_EQ(mapr.find("cp1"), std::string::npos);  // a density map lists no critical points
}

TEST(CritSession, HelixFileIsInTheWorkingDirectory) {
  Session s;
  prepare(s);
  s.write_file("job.inp",
               "water.par\n"
               "CRIT\nSTAT\nTOT\n\n\nX\n\n\n\n\n"
               "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::string helix = Session::read_file(s.dir / "CP_search");
  EXPECT_EQ(helix.rfind("N  res H0 res O res", 0), 0u);
}

}  // namespace

namespace {

// An unbounded iteration budget is refused (the default is taken in commands-file mode), and an
// atom selection that names no atom stops a commands-file run with a plain-text message.
TEST(CritSession, IterationBudgetIsBoundedAndUnknownAtomStopsTheRun) {
  {
    Session s;
    prepare(s);
    s.write_file("job.inp", "water.par\nCRIT\nSTAT\nTOT\n\n\nB\n\n\n50000\n\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
    const std::string report = Session::read_file(s.dir / "job.out");
    EXPECT_NE(report.find("max number of 3D iterations   300"), std::string::npos);
  }
  {
    Session s;
    prepare(s);
    s.write_file("job.inp", "water.par\nCRIT\nSTAT\nTOT\n\n\nB\nXX9\n\n\n\nSTOP\n");
    EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
    const std::string report = Session::read_file(s.dir / "job.out");
    EXPECT_NE(report.find("CP search around atom: XX9"), std::string::npos);
    EXPECT_EQ(report.find('\xA8'), std::string::npos);
  }
}

}  // namespace

namespace {

// MAPR with the interpolated density gives the map of the exact density up to the interpolation of
// the spherical parts: the same extremes within a percent.
TEST(CritSession, InterpolatedFunctionMapMatchesTheExactOne) {
  Session s;
  prepare(s);
  const std::string plane = "XY\nO1\n\nH1\n\nH2\n\n\n\n\n0.1\n\n";
  s.write_file("job.inp", "water.par\nMAPR\nSTAT\nTOT\n\n" + plane +
                              "exact.grid\nexact.ps\nN\nMAPR\nSTIN\nTOT\n\n" + plane +
                              "fast.grid\nfast.ps\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  std::vector<std::pair<double, double>> ranges;
  for (auto at = report.find(" min & max  of grid"); at != std::string::npos;
       at = report.find(" min & max  of grid", at + 1))
    ranges.emplace_back(std::stod(report.substr(at + 19, 15)), std::stod(report.substr(at + 34, 15)));
  ASSERT_EQ(ranges.size(), 2u);
  EXPECT_NEAR(ranges[1].second, ranges[0].second, 0.01 * ranges[0].second);
  EXPECT_NEAR(ranges[1].first, ranges[0].first, 0.01 * ranges[0].second);
  EXPECT_TRUE(std::filesystem::exists(s.dir / "fast.grid"));
}

}  // namespace

namespace {

// Type P searches once from the position given (map-frame coordinates) and finds the bond point
// next to it: the point the search between the atoms O1 and H1 finds, run on the same density.
TEST(CritSession, SearchFromAGivenPositionFindsTheNearestBondPoint) {
  Session s;
  prepare(s);
  s.write_file("job.inp", "water.par\nCRIT\nSTAT\nTOT\n\n\nP\n3\n\n0.556 0.545 0.50\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  ASSERT_EQ(topology::state.records.size(), 1u);
  const auto& cp = topology::state.records[0].cp;
  EXPECT_EQ(topology::state.records[0].sign, -1);
  EXPECT_NE(Session::read_file(s.dir / "job.out").find("(3,-1)"), std::string::npos);

  const auto& list = atom_contrib::state.contrib_dens;
  ASSERT_EQ(list.size(), 3u);
  topology::PairSearch pair;  // O1 and H1, as the bond search takes them
  pair.atom_i = list[0].natom;
  pair.atom_j = list[1].natom;
  pair.pos1 = list[0].xyz;
  pair.pos2 = list[1].xyz;
  pair.natoms = static_cast<int>(list.size());
  const topology::CpResult bond = topology::critfind(topology::density_field(), pair);
  ASSERT_EQ(bond.status, 1);
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(cp.P[a], bond.P[a], 1e-4) << a;
  // The position given lies some 0.015 A from that point, not on it: the search moved.
  EXPECT_GT(std::hypot(5.56 - bond.P[0], 5.45 - bond.P[1], 5.0 - bond.P[2]), 0.01);
}

// The numbers that follow `key` on each line of text that holds it.
std::vector<double> numbers_after(const std::string& text, const std::string& key) {
  std::vector<double> values;
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    values.push_back(std::strtod(text.c_str() + at + key.size(), nullptr));
  return values;
}

// A search that runs to its end above its tolerance says so in one line on the console and in the
// report, not only in the check file. A search from a position minimising the density of the water
// molecule (which has no minimum) stops at |grad| = 3.18E-03 after its 100 iterations; the pair
// searches of the shipped example (type A) that end so are counted per pass, as many as the check
// file's lines of searches not converged, against the tolerance 1e-5 of the density's searches.
TEST(CritSession, SearchesThatDoNotConvergeSaySo) {
  {
    Session s;
    prepare(s);
    s.write_file("job.inp", "water.par\nCRIT\nSTAT\nTOT\n\ncp.dat\nP\n1\n\n0.55 0.5 0.5\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
    const auto norms = numbers_after(Session::read_file(s.dir / "qubrex.check"),
                                     "critical point 3D search not converged. |grad|=");
    ASSERT_EQ(norms.size(), 1u);
    EXPECT_NEAR(norms[0], 3.18e-3, 5e-6);
    const std::string line =
        " the search from the position did not converge: it stopped at |grad| = 3.18E-03, above its "
        "tolerance 1.00E-05, and found no critical point (the iterations are in the check file)\n";
    EXPECT_EQ(count(Session::read_file(s.dir / "job.out"), line), 1u);
    EXPECT_EQ(count(s.console.output, line), 1u);
  }
  Session s;
  prepare(s);
  s.write_file("crit.inp", Session::read_file(source / "examples/crit.inp"));
  ASSERT_EQ(s.run({(s.dir / "crit.inp").string()}), 0);
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  const std::string report = Session::read_file(s.dir / "crit.out");
  std::vector<double> norms = numbers_after(check, "critical point 3D search not converged. |grad|=");
  for (const char* key :
       {"in 1D is not converged |Grad|=", "CP search in 1 dimension is not converged |Grad|>1E-4"})
    for (double v : numbers_after(check, key)) norms.push_back(v);
  ASSERT_FALSE(norms.empty());
  int said = 0;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    const auto at = line.find(" search of this pass did not converge");
    const auto at_many = line.find(" searches of this pass did not converge");
    if (at == std::string::npos && at_many == std::string::npos) continue;
    said += std::stoi(line);
    EXPECT_NE(s.console.output.find(line + "\n"), std::string::npos) << line;
    const bool tolerance = line.find(", above their tolerance 1.00E-05,") != std::string::npos ||
                           line.find(", above its tolerance 1.00E-05,") != std::string::npos;
    EXPECT_TRUE(tolerance) << line;
  }
  EXPECT_EQ(said, static_cast<int>(norms.size())) << report;
}

}  // namespace

namespace {

// A file of the search that cannot be written (here a device that is always full, named as the
// file's answer) ends the run with its name, instead of leaving it empty and saying it was written.
// The helix file CP_search, whose name the program chooses itself, is never written into a device
// put at its name (tests/e2e/fixed_names_test.cpp).
TEST(CritSession, FailedWriteOfASearchFileEndsTheRunNamingIt) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    const char* file;
    const char* type;
    const char* what;
  };
  for (const Case& c :
       {Case{"cp.dat", "B", "critical-point file"}, Case{"Gcp_Vcp.dat", "B", "energy-density file"}}) {
    SCOPED_TRACE(c.file);
    Session s;
    prepare(s);
    std::filesystem::create_symlink("/dev/full", s.dir / c.file);
    s.write_file("job.inp", std::string("water.par\nCRIT\nSTAT\nTOT\n\n\n") + c.type + "\n\n\n\n\nSTOP\n");
    EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
    const auto at = s.console.output.find(std::string("cannot write the ") + c.what + ":");
    ASSERT_NE(at, std::string::npos) << s.console.output;
    EXPECT_NE(s.console.output.find((s.dir / c.file).string(), at), std::string::npos);
    if (std::string(c.file) == "cp.dat") {
      EXPECT_EQ(s.console.output.find("was written"), std::string::npos);
    }
  }
}

}  // namespace

namespace {

struct Listed {
  std::string label, name1, name2, signature;
  std::array<double, 3> P{};
};

// The critical-point lines of cp.dat: label, Cartesian position, the two atoms and the signature.
std::vector<Listed> cp_file_points(const std::string& cp) {
  static const std::regex line(
      R"(^(cp\d+)\s+\S+\s+\S+\s+\S+\s+(\S+)\s+(\S+)\s+(\S+)\s+\d+\s+(\S+)\s+\d+\s+(\S+)\s+sym\S*\s+(\(3,[-+]\d\)))");
  std::vector<Listed> points;
  std::istringstream in(cp);
  std::smatch m;
  for (std::string text; std::getline(in, text);)
    if (std::regex_search(text, m, line))
      points.push_back({m[1], m[5], m[6], m[7], {std::stod(m[2]), std::stod(m[3]), std::stod(m[4])}});
  return points;
}

// The atoms of a parameters file of a 20 A cubic cell, in Cartesian coordinates.
std::map<std::string, std::array<double, 3>> atoms_of(const std::string& par) {
  std::map<std::string, std::array<double, 3>> atoms;
  std::istringstream in(par);
  for (std::string text; std::getline(in, text);) {
    if (text.rfind("ATOM ", 0) != 0) continue;
    std::istringstream fields(text.substr(5));
    int number = 0, residue = 0;
    std::string name, resname;
    double x = 0, y = 0, z = 0;
    fields >> number >> name >> resname >> residue >> x >> y >> z;
    atoms[name] = {20.0 * x, 20.0 * y, 20.0 * z};
  }
  return atoms;
}

// Sum of the "real Critical Points Found." counts of a report, and the point lines it lists.
std::pair<int, int> report_counts(const std::string& report) {
  static const std::regex found(R"((-?\d+) real Critical Points Found\.)");
  static const std::regex listed(R"(^ cp\d+ .*\(3,[-+]\d\))");
  int total = 0, lines = 0;
  std::istringstream in(report);
  std::smatch m;
  for (std::string text; std::getline(in, text);) {
    if (std::regex_search(text, m, found)) {
      EXPECT_GE(std::stoi(m[1]), 0) << text;
      total += std::stoi(m[1]);
    }
    if (std::regex_search(text, listed)) ++lines;
  }
  return {total, lines};
}

// Benzene, types A and L: the report's list, its count lines and cp.dat give the same points, and
// every bond point is named by the two atoms it lies between. Alone, the long-distance search keeps
// the ring point only: the C-C bond points its long pairs run into are not its points.
TEST(CritSession, ReportCountsAndCpFileAgreeAndNameTheBondedAtoms) {
  const std::string par = Session::read_file(source / "tests/data/maps/benzene.par");
  const auto atoms = atoms_of(par);
  for (const auto& [type, expected] : {std::pair{"A", 13}, std::pair{"L", 1}}) {
    SCOPED_TRACE(type);
    Session s;
    prepare(s);
    s.write_file("benzene.par", par);
    s.write_file("job.inp", std::string("benzene.par\nCRIT\nSTAT\nTOT\n\n\n") + type + "\n\n\n\n\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
    const auto [found, lines] = report_counts(Session::read_file(s.dir / "job.out"));
    const auto points = cp_file_points(Session::read_file(s.dir / "cp.dat"));
    EXPECT_EQ(found, expected);
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(static_cast<int>(points.size()), expected);
    for (const auto& p : points) {
      if (p.signature != "(3,-1)") continue;
      std::vector<std::pair<double, std::string>> by_distance;
      for (const auto& [name, xyz] : atoms)
        by_distance.emplace_back(std::hypot(xyz[0] - p.P[0], xyz[1] - p.P[1], xyz[2] - p.P[2]), name);
      std::sort(by_distance.begin(), by_distance.end());
      const std::set<std::string> nearest{by_distance[0].second, by_distance[1].second};
      EXPECT_EQ(nearest, (std::set<std::string>{p.name1, p.name2})) << p.label;
    }
  }
}

// A search started on the oxygen nucleus stops there at once: the step it would take is too small
// to go on, while the differences of the density's cusp leave a gradient far above 0.001. The point
// is listed in the report but is no critical point: the count of critical points and cp.dat agree
// on none, a line says why, and its values, far beyond the fields of ordinary points (a density of
// some 2104 e/A^3, Hessians of 1e7 to 1e13), are written whole, never as asterisks.
TEST(CritSession, SearchStartedOnANucleusCountsWhatCpDatHoldsAndWritesNoStars) {
  for (const std::string field : {"STAT", "LAPL"}) {
    SCOPED_TRACE(field);
    Session s;
    prepare(s);
    const std::string energies = field == "STAT" ? "\n" : "";  // LAPL asks no energy-density file
    s.write_file("job.inp",
                 "water.par\nCRIT\n" + field + "\nTOT\n\n\nP\n3\n" + energies + "0.5 0.5 0.5\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
    const std::string report = Session::read_file(s.dir / "job.out");
    const auto [found, lines] = report_counts(report);
    const auto points = cp_file_points(Session::read_file(s.dir / "cp.dat"));
    EXPECT_EQ(found, 0);
    EXPECT_EQ(lines, 1);
    EXPECT_TRUE(points.empty());
    EXPECT_NE(report.find("     1 point(s) listed above ended with |grad| >= 0.001"), std::string::npos)
        << report;
    // A run of asterisks only in the rules of stars that frame some messages.
    for (const std::filesystem::path name : {"job.out", "qubrex.check", "cp.dat"}) {
      std::istringstream in(Session::read_file(s.dir / name));
      for (std::string line; std::getline(in, line);) {
        if (line.find("***") != std::string::npos) {
          EXPECT_EQ(line.find_first_not_of("* "), std::string::npos) << name << ": " << line;
        }
      }
    }
    if (field == "LAPL") {
      const std::smatch dens = [&] {
        std::smatch m;
        std::regex_search(report, m, std::regex(R"(dens= ?(\d+\.\d{4})\n)"));
        return m;
      }();
      ASSERT_FALSE(dens.empty()) << report;
      std::smatch density;
      ASSERT_TRUE(std::regex_search(report, density, std::regex(R"(Density at laplacian_CP:\s*(\S+))")));
      EXPECT_EQ(dens[1].str(), density[1].str());
      EXPECT_NEAR(std::stod(dens[1].str()), 2104.46, 0.01);
    }
  }
}

// A plane search drops the points it finds again: its counts never go below zero and add up to the
// points it keeps.
TEST(CritSession, PlaneSearchCountsThePointsItKeeps) {
  Session s;
  prepare(s);
  s.write_file("benzene.par", Session::read_file(source / "tests/data/maps/benzene.par"));
  s.write_file("job.inp",
               "benzene.par\nGRAN\nSTAT\nTOT\nPL\n\nXY\nC1\n\nC3\n\nC5\n\n-3 3\n-3 3\n\n\n0.2\n"
               "\nA\n\n\n\n\ngrad.grid\ngrad.ps\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const auto [found, lines] = report_counts(Session::read_file(s.dir / "job.out"));
  EXPECT_EQ(found, 13);
  EXPECT_EQ(lines, 13);
  EXPECT_EQ(topology::state.records.size(), 13u);
}

}  // namespace

namespace {

// A search that writes the default files again starts them afresh: nothing of a longer earlier
// file is left after the new end.
TEST(CritSession, DefaultFilesWrittenAgainKeepNothingOfTheEarlierSearch) {
  Session s;
  prepare(s);
  s.write_file("job.inp",
               "water.par\n"
               "CRIT\nSTAT\nTOT\n\n\nB\n\n\n\n\n"
               "CRIT\nSTAT\nTOT\n\n\nB\nH1\n\n\n\n"
               "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  const std::string cp = Session::read_file(s.dir / "cp.dat");
  EXPECT_EQ(count(cp, "(3,-1)"), 1u);  // the O1-H1 bond only
  EXPECT_EQ(count(cp, "!  CPs of molecular file:"), 1u);
  EXPECT_EQ(count(Session::read_file(s.dir / "Gcp_Vcp.dat"), "(3,-1)\n"), 1u);
}

}  // namespace
