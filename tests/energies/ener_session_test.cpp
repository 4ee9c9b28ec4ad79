// Whole ENER sessions on water dimers built from the shipped water model: the two roads of the exact
// method against each other, the linearity of the kinds, the exchange of the fragments, the thread
// count, the point-charge energy and the cumulation, and the choices that are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#ifdef _OPENMP
#include <omp.h>
#endif

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"  // for count

namespace {

using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

// The shipped water molecule twice: the second one moved by (dy, dz) in fractions of the 10 A box
// (the first sits at z = z1).
std::string dimer(double z1, double dy, double dz) {
  const std::string water = Session::read_file(source / "examples/water.par");
  const std::string head = water.substr(0, water.find("ATOMS 3"));
  const auto molecule = [](int first, const char* o, const char* h1, const char* h2, int res, double y,
                           double z) {
    char text[1024];
    std::snprintf(text, sizeof text,
                  "ATOM %2d  %-4s WAT %2d  0.500000  %.6f  %.6f  1.0  1  O\n  bXY %s %s QUA K1\nUISO 0.020\n"
                  "  6.32  0.00  0.00  0.00  0.05  0.02 -0.01  0.03  0.00  0.04\n"
                  "ATOM %2d  %-4s WAT %2d  0.575702  %.6f  %.6f  1.0  1  H\n  ZX %s %s DIP K2\nUISO 0.030\n"
                  "  0.84  0.00  0.00  0.00  0.12\n"
                  "ATOM %2d  %-4s WAT %2d  0.424298  %.6f  %.6f  1.0  1  H\n  ZX %s %s DIP K2\nUISO 0.030\n"
                  "  0.84  0.00  0.00  0.00  0.12\n",
                  first, o, res, 0.5 + y, z, h1, h2, first + 1, h1, res, 0.55858 + y, z, o, h2, first + 2, h2,
                  res, 0.55858 + y, z, o, h1);
    return std::string(text);
  };
  return head + "ATOMS 6\n" + molecule(1, "O1", "H1", "H2", 1, 0.0, z1) +
         molecule(4, "O2", "H3", "H4", 2, dy, z1 + dz);
}

// The answers of one ENER command: the kind, its own questions, fragments A and B (by residue), and
// one integration type per computation.
std::string ener(const std::string& kind, const std::string& zone_a, const std::string& zone_b,
                 const std::vector<std::string>& types, const std::string& kind_answers = "") {
  std::string s = "ENER\n" + kind + "\n" + kind_answers;
  s += "ZONE " + zone_a + "\nFINI\n55501\nZONE " + zone_b + "\nFINI\n55501\n";
  for (const auto& t : types) s += t + "\n";
  return s;
}

struct Outcome {
  int status = 0;
  std::string report, console, check;
};

Outcome run(const std::string& par, const std::string& commands) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("model.par", par);
  s.write_file("run.inp", "model.par\n" + commands + "STOP\n");
  Outcome r;
  r.status = s.run({(s.dir / "run.inp").string()});
  r.report = Session::read_file(s.dir / "run.out");
  r.check = Session::read_file(s.dir / "qubrex.check");
  r.console = s.console.output;
  return r;
}

// Every energy " The ENERGY DENS_d * POT_p is :" of the report, in order.
std::vector<double> energies_of(const std::string& report) {
  std::vector<double> e;
  const std::string label = " is :";
  for (auto at = report.find(" The ENERGY DENS_"); at != std::string::npos;
       at = report.find(" The ENERGY DENS_", at + 1)) {
    const auto v = report.find(label, at) + label.size();
    e.push_back(std::stod(report.substr(v, 19)));
  }
  return e;
}

using testing_support::count;

TEST(EnerSession, MultipoleSumMeetsThePairIntegralsAtLongRange) {
  // 7 A apart: every pair is beyond 5 A, so BU sums moments where SP integrates.
  const std::string par = dimer(0.15, 0.0, 0.7);
  // The valence kinds carry their multipoles on both roads (and in both the density and the potential).
  const std::string valence =
      ener("ENE", "1", "2", {"SP"}, "VAL\nNCV\n") + ener("ENE", "1", "2", {"BU"}, "VAL\nNCV\n");
  const Outcome r = run(par, ener("TOT", "1", "2", {"SP"}) + ener("TOT", "1", "2", {"BU"}) +
                                 ener("NEU", "1", "2", {"SP"}) + ener("NEU", "1", "2", {"BU"}) + valence);
  ASSERT_EQ(r.status, 0) << r.console;
  const auto e = energies_of(r.report);
  ASSERT_EQ(e.size(), 6u);
  EXPECT_NEAR(e[5], e[4], 0.01 * std::abs(e[4]));
  EXPECT_GT(std::abs(e[0]), 0.2);                  // two polar molecules do interact
  EXPECT_NEAR(e[1], e[0], 0.01 * std::abs(e[0]));  // penetration and order > 4 are negligible here
  // Neutral spherical atoms far apart: nothing on either road.
  EXPECT_NEAR(e[2], 0.0, 1e-3);
  EXPECT_NEAR(e[3], 0.0, 1e-4);
  EXPECT_NE(r.report.find(" start integration at : "), std::string::npos);
  EXPECT_NE(r.report.find(" kcal/mol "), std::string::npos);
  EXPECT_NE(r.report.find(" e^2/A/mol "), std::string::npos);
}

// The integration type of an energy defaults to BU, the atom-pair road with the Buckingham sum of
// moments: 7 A apart, the default answer gives the energy of BU to the digit and not that of SP,
// whose pair integrals also hold the far penetration. No grid is integrated on either road.
TEST(EnerSession, EnergyIntegrationTypeDefaultsToThePairRoadWithTheBuckinghamSum) {
  const Outcome r = run(dimer(0.15, 0.0, 0.7), ener("TOT", "1", "2", {""}) + ener("TOT", "1", "2", {"BU"}) +
                                                   ener("TOT", "1", "2", {"SP"}));
  ASSERT_EQ(r.status, 0) << r.console;
  const auto e = energies_of(r.report);
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[0], e[1]);
  EXPECT_NE(e[0], e[2]);
  EXPECT_EQ(count(r.check, "  You choose the integration :  BU\n"), 2u);
  EXPECT_EQ(count(r.report, " start integration at : "), 3u);
  EXPECT_EQ(r.report.find("grid elementary volume"), std::string::npos);
  EXPECT_NE(r.report.find(" The ENERGY DENS_TOT * POT_TOT is :"), std::string::npos);
  EXPECT_NE(r.report.find(" kJ/mol sym:55501 * 55501 \n"), std::string::npos);
}

TEST(EnerSession, TotalIsTheSumOfTheNeutralAndDeformationParts) {
  const std::string par = dimer(0.5, -0.29, 0.0);
  std::string commands = ener("TOT", "1", "2", {"SP"});
  for (const char* d : {"NEU", "DEF"})
    for (const char* p : {"NEU", "DEF"})
      commands += ener("ENE", "1", "2", {"SP"}, std::string(d) + "\n" + p + "\n");
  const Outcome r = run(par, commands);
  ASSERT_EQ(r.status, 0) << r.console;
  const auto e = energies_of(r.report);
  ASSERT_EQ(e.size(), 5u);
  EXPECT_NEAR(e[0], e[1] + e[2] + e[3] + e[4], 4e-4);  // four values printed to 1e-4
  EXPECT_NE(r.report.find(" The ENERGY DENS_NEU * POT_DEF is :"), std::string::npos);
}

TEST(EnerSession, ExchangingTheFragmentsKeepsTheEnergy) {
  const std::string par = dimer(0.5, -0.29, 0.0);
  const Outcome r = run(par, ener("TOT", "1", "2", {"SP"}) + ener("TOT", "2", "1", {"SP"}));
  ASSERT_EQ(r.status, 0) << r.console;
  const auto e = energies_of(r.report);
  ASSERT_EQ(e.size(), 2u);
  EXPECT_NEAR(e[0], e[1], 0.01 * std::abs(e[0]));
}

#ifdef _OPENMP
TEST(EnerSession, ThreadCountDoesNotChangeTheEnergy) {
  const std::string par = dimer(0.5, -0.29, 0.0);
  const int threads = omp_get_max_threads();
  omp_set_num_threads(1);
  const Outcome one = run(par, ener("DEF", "1", "2", {"SP"}));
  omp_set_num_threads(4);
  const Outcome four = run(par, ener("DEF", "1", "2", {"SP"}));
  omp_set_num_threads(threads);
  const auto line = [](const std::string& report) {
    const auto at = report.find(" The energy DENS_DEF * POT_DEF is : ");
    return report.substr(at, report.find('\n', at) - at);
  };
  ASSERT_EQ(energies_of(one.report).size(), 1u);
  EXPECT_EQ(line(one.report), line(four.report));
  EXPECT_EQ(energies_of(one.report), energies_of(four.report));
}
#endif

TEST(EnerSession, PointChargesTwoAngstromApart) {
  // Two point charges +1 and -1 (as valence populations) 2 A apart.
  const std::string par =
      "! two point charges\nSC     1  1.000000\nFM   0.0\nUO   0.0\nSO   0.0 0.0\nEX   0.0\n"
      "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n  1.00  1.00\nATOMS 2\n"
      "ATOM  1  H1   CHG  1  0.500000  0.500000  0.500000  1.0  1  H\n  ZX H2 H2 MON K1\nUISO 0.020\n"
      "  1.00  0.00\n"
      "ATOM  2  H2   CHG  2  0.500000  0.500000  0.700000  1.0  1  H\n  ZX H1 H1 MON K1\nUISO 0.020\n"
      "  -1.00  0.00\n";
  const Outcome r = run(par, ener("PNT", "1", "2", {}));
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_NE(r.report.find(" number of atoms in the 2 selections:     1     1"), std::string::npos)
      << r.report;
  EXPECT_NE(r.report.find(" distance between the two atoms :   2.0000 Angstrom"), std::string::npos);
  EXPECT_NE(r.report.find("is :           -0.500000 e**2/A "), std::string::npos);
  EXPECT_NE(r.report.find("is :           -694.6650 kJ/mol "), std::string::npos);
}

TEST(EnerSession, CumulationAndRefusedChoices) {
  const std::string par = dimer(0.5, -0.29, 0.0);
  // PEN runs two computations; FA is not offered for (NEU, DEF) and becomes BU; AT computes nothing.
  const Outcome r = run(par, "CUMU\n" + ener("PEN", "1", "2", {"FA", "SP"}) + ener("TOT", "1", "2", {"AT"}) +
                                 ener("ENE", "1", "2", {"SP"}, "TOT\nCRY\n"));
  ASSERT_EQ(r.status, 0) << r.console;
  const auto e = energies_of(r.report);
  ASSERT_EQ(e.size(), 2u) << r.report;
  EXPECT_EQ(count(r.report, "Which type of integration do you want? [BU] :"), 4u);
  EXPECT_NE(r.report.find("the integration type AT has no engine"), std::string::npos);
  EXPECT_NE(r.report.find("the potential kind CRY has no value at a point"), std::string::npos);
  const auto at = r.report.find(" Average energy =");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NEAR(std::stod(r.report.substr(at + 17, 12)), (e[0] + e[1]) / 2, 1.1e-4);
  EXPECT_NE(r.report.find("N=  2", at), std::string::npos);
}

TEST(EnerSession, MaprMapsTheEnergyDensityOfTwoFragments) {
  // The potential of residue 2 and the density of every atom on the plane of the first water.
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("model.par", dimer(0.5, -0.29, 0.0));
  s.write_file("run.inp",
               "model.par\nMAPR\nENER\nTOT\nZONE 2\nFINI\n55501\nTOT\n\nXY\nO1\n\nH1\n\nH2\n\n\n\n\n0.1\n\n"
               "mapr.grid\nEXIT\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "run.out");
  EXPECT_TRUE(std::filesystem::exists(s.dir / "mapr.grid"));
  EXPECT_NE(report.find(" Number of ATOMS CONTRIBUTING TO MAP:       3"), std::string::npos) << report;
  EXPECT_NE(report.find(" Number of ATOMS CONTRIBUTING TO MAP:       6"), std::string::npos);
}

// The values of the one plane of a planar grid file, row after row.
std::vector<double> plane_values(const std::string& grid) {
  std::istringstream in(grid);
  std::string line;
  std::getline(in, line);  // title
  std::getline(in, line);
  const int listed = std::stoi(line);
  for (int k = 0; k <= listed; ++k) std::getline(in, line);  // the listed points, then NX NY NZ
  std::vector<double> values;
  while (std::getline(in, line) && line.find("--End") == std::string::npos) {
    std::istringstream fields(line);
    for (double v = 0; fields >> v;) values.push_back(v);
  }
  return values;
}

// MAPR ENER asks the potential kind, fragment B alone with its kept images, then the density kind,
// and maps minus the density of the selected atoms times the potential of fragment B. The same
// plane mapped by MAPR STAT (every atom) and by MAPR ELEC (residue 2 selected) gives the product
// node by node. Each answer below is one question of the dialogue, in its order.
TEST(EnerSession, MaprEnergyDensityIsMinusTheDensityTimesThePotentialOfFragmentB) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("dimer.par", Session::read_file(source / "tests/data/energies/water_dimer.par"));
  const std::string plane =
      "\n"                      // kept symmetry of the map: 55501
      "XY\nO1\n\nH1\n\nH2\n\n"  // plane through O1, H1, H2 with their symmetry codes
      "-1.5 1.5\n-1.5 1.5\n"    // X and Y limits
      "1\n0.0\n"                // one plane at elevation 0
      "0.25\n";                 // grid interval
  s.write_file("run.inp",
               "dimer.par\n"
               "MAPR\nENER\n"
               "TOT\n"           // potential kind
               "ZONE 2\nFINI\n"  // fragment B: the atoms of the potential
               "55501\n"         // fragment B's kept images
               "TOT\n" +         // density kind
                   plane +
                   "ener.grid\nener.ps\nN\n"  // grid file, plot file, no viewer
                   "MAPR\nSTAT\nTOT\n" +
                   plane + "rho.grid\nrho.ps\nN\n" + "SELE\nZONE 2\nFINI\nMAPR\nELEC\nTOT\n" + plane +
                   "\n"  // after a partial selection: which atoms the plot shows (all possible)
                   "pot.grid\npot.ps\nN\n"
                   "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "run.out");
  EXPECT_EQ(report.find("does not exist"), std::string::npos);
  EXPECT_EQ(report.find("answer refused"), std::string::npos) << report;
  const auto e = plane_values(Session::read_file(s.dir / "ener.grid"));
  const auto rho = plane_values(Session::read_file(s.dir / "rho.grid"));
  const auto v = plane_values(Session::read_file(s.dir / "pot.grid"));
  ASSERT_EQ(e.size(), 13u * 13u);
  ASSERT_EQ(rho.size(), e.size());
  ASSERT_EQ(v.size(), e.size());
  for (std::size_t k = 0; k < e.size(); ++k) {
    // Six significant digits per value in the files.
    EXPECT_NEAR(e[k], -rho[k] * v[k], 2e-5 * std::abs(e[k]) + 1e-9) << k;
  }
  // The potential is the second molecule's alone: negative all over the first one's plane, where the
  // potential of both molecules would be dominated by the first one's nuclei.
  for (double value : v) EXPECT_LT(value, 0.0);
  for (const char* file : {"ener.ps", "rho.ps", "pot.ps"}) EXPECT_TRUE(std::filesystem::exists(s.dir / file));
}

// ENER VDW with a per-species Buckingham file named in kelpo.ini: fragment B shell by shell (shells 0
// and 1), then the same energy once more on the reference images alone; every answer in step.
TEST(EnerSession, PerSpeciesBuckinghamRunsShellByShell) {
  Session s;
  const std::filesystem::path file = s.write_file("species_BU.dat", "O O 2500 90000 4.0\nH H 30 1500 5.0\n");
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream(s.home / ".config/kelpo/kelpo.ini")
      << " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " << (source / "LibKelpo/kelpo.tab").string()
      << "\n FILE  WAVE  " << (source / "LibKelpo/WAVEF").string() << "\n FILE  VDWC  " << file.string()
      << "\n";
  s.write_file("model.par", dimer(0.5, -0.29, 0.0));
  s.write_file("run.inp",
               "model.par\nENER\nVDW\nZONE 1\nFINI\n55501\nZONE 2\nFINI\nSHLS\n55501\n\n\n\n0 1\n"
               "ENER\nVDW\nZONE 1\nFINI\n55501\nZONE 2\nFINI\n55501\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "run.out");
  std::vector<double> e;
  for (auto at = report.find(" The van der Waals energy is : "); at != std::string::npos;
       at = report.find(" The van der Waals energy is : ", at + 1))
    e.push_back(std::stod(report.substr(at + 31, 12)));
  ASSERT_EQ(e.size(), 3u) << report;
  const auto cumulated = report.find(" Cumulated Evdw in kJ/mol ");
  ASSERT_NE(cumulated, std::string::npos) << report;
  EXPECT_NEAR(std::stod(report.substr(cumulated + 26, 10)), e[0] + e[1], 2e-5);
  EXPECT_EQ(e[2], e[0]);  // shell 0 is the reference image itself
  EXPECT_LT(e[0], 0.0);
}

TEST(EnerSession, ShellPassesRunForBothHalvesOfThePenetrationEnergy) {
  // Fragment B shell by shell (shells 0 and 1 of the lattice): PEN's second half goes over the same two
  // shells as the first; a following ENER with an ordinary choice runs once.
  const std::string shells = "ENER\nPEN\nZONE 1\nFINI\n55501\nZONE 2\nFINI\nSHLS\n55501\n\n\n\n0 1\nBU\nBU\n";
  const Outcome r = run(dimer(0.5, -0.29, 0.0), "CUMU\n" + shells + ener("TOT", "1", "2", {"SP"}));
  ASSERT_EQ(r.status, 0) << r.console;
  const auto e = energies_of(r.report);
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(count(r.report, " The Cumulated ENERGY IS:"), 2u);
  EXPECT_EQ(count(r.report, " The CUMULATED ENERGY IS:"), 2u);
  EXPECT_EQ(count(r.report, " The ENERGY DENS_DEF * POT_NEU is :"), 2u);
  EXPECT_EQ(count(r.report, "0 0 1   1   1 \n"), 2u);  // the generated line of shell 1, once per half
  // The lattice images of shell 1 are 10 A away: neutral atoms add nothing there.
  EXPECT_NEAR(e[1], 0.0, 1e-5);
  EXPECT_NEAR(e[3], 0.0, 1e-5);
  const auto at = r.report.find(" Average energy =");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(r.report.find("N=  5", at), std::string::npos);
}

TEST(EnerSession, GridIntegrationMeetsThePairIntegrals) {
  // Deformation densities 7 A apart: smooth on a 0.1 A grid around fragment A, so the order-1 grid
  // integration of INTE's engines and the spherical pair integrals must agree.
  const std::string grid_answers = "\n\n\n76 67 61\n\n";
  const Outcome r = run(dimer(0.15, 0.0, 0.7),
                        ener("DEF", "1", "2", {"SP"}) + ener("DEF", "1", "2", {"O1"}) + grid_answers);
  ASSERT_EQ(r.status, 0) << r.console;
  const auto e = energies_of(r.report);
  ASSERT_EQ(e.size(), 2u) << r.report;
  EXPECT_GT(std::abs(e[0]), 0.05);
  EXPECT_NEAR(e[1], e[0], 0.01 * std::abs(e[0]));
}

TEST(EnerSession, ShortDistancesGiveOneCheckLinePerPair) {
  // One water molecule in its own potential: the grid of every atom meets the nuclei of B, each pair
  // reports it once with its count of points.
  const Outcome r = run(dimer(0.5, -0.29, 0.0), ener("TOT", "1", "1", {"SP"}));
  ASSERT_EQ(r.status, 0) << r.console;
  const std::size_t lines = count(r.check, "short Distance for POT calc: ");
  EXPECT_GE(lines, 3u);  // at least every atom with itself
  EXPECT_LE(lines, 9u);  // at most once per pair
  EXPECT_NE(r.check.find(" points within 0.05 A, pair 1 1"), std::string::npos);
}

TEST(EnerSession, TotalEnergyOfTheDimerAgreesWithTheZoomedGridEngine) {
  // The hydrogen-bonded dimer, nuclei and cusps included: INTE's order-5 engine with its zoom around
  // the nuclei (default grid) is an independent integration of the same energy.
  const Outcome r = run(dimer(0.5, -0.29, 0.0),
                        ener("TOT", "1", "2", {"SP"}) + ener("TOT", "1", "2", {"Z5"}) + "\n\n\n\n\n");
  ASSERT_EQ(r.status, 0) << r.console;
  const auto e = energies_of(r.report);
  ASSERT_EQ(e.size(), 2u) << r.report;
  EXPECT_LT(e[0], -5.0);
  EXPECT_NEAR(e[1], e[0], 0.003 * std::abs(e[0]));
}

}  // namespace

namespace {

TEST(EnerSession, FastMethodRunsEveryServedKind) {
  // FA for the neutral, deformation and both mixed kinds: reported and cumulated like the others,
  // without a start line. The dimer's neutral energy is within 1 % of the pair integrals (its mixed
  // and deformation ones are not compared: kappa' of 1.16 on H is outside what the fits hold).
  const Outcome r =
      run(dimer(0.5, -0.29, 0.0), "CUMU\n" + ener("NEU", "1", "2", {"FA"}) + ener("NEU", "1", "2", {"SP"}) +
                                      ener("PNS", "1", "2", {"FA", "FA"}) + ener("DFS", "1", "2", {"FA"}));
  ASSERT_EQ(r.status, 0) << r.console;
  const auto e = energies_of(r.report);
  ASSERT_EQ(e.size(), 5u) << r.report;
  EXPECT_NEAR(e[0], e[1], 0.01 * std::abs(e[1]));
  EXPECT_LT(e[0], -5.0);
  EXPECT_EQ(count(r.report, " start integration at : "), 1u);  // the SP run alone
  EXPECT_EQ(count(r.report, " done integration at : "), 5u);
  EXPECT_EQ(count(r.check, " start fast_calc_energy "), 4u);
  for (const char* line : {" The ENERGY DENS_NEU * POT_DFS is :", " The ENERGY DENS_DFS * POT_NEU is :",
                           " The ENERGY DENS_DFS * POT_DFS is :"})
    EXPECT_NE(r.report.find(line), std::string::npos) << line;
  EXPECT_EQ(r.report.find("not available in this build"), std::string::npos);
  const auto at = r.report.find(" Average energy =");
  ASSERT_NE(at, std::string::npos);
  EXPECT_NE(r.report.find("N=  5", at), std::string::npos);
}

}  // namespace

namespace {

TEST(EnerSession, FastMethodRefusesAnAtomWithoutCoefficients) {
  // Xe (54) is beyond the tables: its species comes from a tables file of the test and the
  // relativistic wave functions, which reach Xe.
  Session s;
  const std::string h =
      "CHEM H\nCORE WAVE 1s0\nVALE 1 WAVE 1s1\nMONO SLAT 1 2.26\nDIPO SLAT 1 2.26\n"
      "QUAD SLAT 2 2.26\nOCTA SLAT 0 2.26\nHEXA SLAT 0 2.26\n32PO SLAT 0 2.26\n64PO SLAT 0 2.26\n!\n";
  std::string xe = "CHEM Xe\nCORE WAVE 1s2 2s2 2p6 3s2 3p6 3d10 4s2 4p6 4d10\nVALE 8 WAVE 5s2 5p6\n";
  for (const char* level : {"MONO", "DIPO", "QUAD", "OCTA", "HEXA", "32PO", "64PO"})
    xe += std::string(level) + " SLAT 8 4.0\n";
  const auto tables = s.write_file("xe.tab", h + xe + "!\n");
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream(s.home / ".config/kelpo/kelpo.ini")
      << " FILE  DIR   \n FILE  DISP  \n FILE  TABL  " << tables.string() << "\n FILE  WAVE  "
      << (source / "LibKelpo/Su_Coppens_Macchi.wfn").string() << "\n FILE  VDW   \n";
  s.write_file(
      "model.par",
      "! H and Xe\nSC     1  1.000000\nFM   0.0\nUO   0.0\nSO   0.0 0.0\nEX   0.0\n"
      "CELL 20.0 20.0 20.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n  1.00  1.00\nATOMS 2\n"
      "ATOM  1  H1   MOL  1  0.500000  0.500000  0.500000  1.0  1  H\n  ZX XE1 XE1 MON K1\nUISO 0.020\n"
      "  1.00  0.00\n"
      "ATOM  2  XE1  MOL  2  0.500000  0.500000  0.700000  1.0  1  Xe\n  ZX H1 H1 MON K1\nUISO 0.020\n"
      "  8.00  0.00\n");
  s.write_file("run.inp",
               "model.par\n" + ener("NEU", "1", "2", {"FA"}) + ener("NEU", "1", "2", {"SP"}) + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "run.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "run.out");
  EXPECT_NE(report.find(
                " ENER DENS_NEU * POT_NEU: atom XE1 of species Xe has atomic number 54; the fast method (FA) "
                "has coefficients for atomic numbers 0 to 53 only"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find(" no energy computed"), std::string::npos);
  EXPECT_EQ(energies_of(report).size(), 1u);  // the SP run alone
}

}  // namespace
