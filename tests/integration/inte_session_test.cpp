// Whole sessions of INTE: electron counts of the shipped water model and of an isolated carbon atom
// against their populations, the potential run that also counts electrons, the transcript, the
// per-atom replay through INCL with the commands after INTE still run, and the working files that
// must not replace a user's files.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "integration/inte_command.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::Session;
namespace fs = std::filesystem;

const fs::path source(QUBREX_SOURCE_DIR);
const fs::path data(QUBREX_TEST_DATA);

// The numbers that follow each occurrence of a label in a text.
std::vector<double> values_after(const std::string& text, const std::string& label) {
  std::vector<double> v;
  for (auto at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    std::istringstream in(text.substr(at + label.size()));
    double x = 0;
    if (in >> x) v.push_back(x);
  }
  return v;
}

// The INTE dialogue of a density run of the whole model on a grid type, with a box of n nodes per
// axis (the X-PLOR box dialogue of the grid types).
std::string grid_inte(const std::string& property, const std::string& kind, const std::string& atoms,
                      const std::string& type, int n) {
  const std::string nodes = std::to_string(n);
  return "INTE\n" + property + "\n" + kind + "\n" + atoms + "END\n\n" + type + "\n\nA\n\n" + nodes + " " +
         nodes + " " + nodes + "\n\n";
}

TEST(InteSession, WaterElectronCountsByEngineAndTheCommandsAfterInteRun) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\n" + grid_inte("DEN", "TOT", "ALL\n", "Z5", 31) +
                              grid_inte("DEN", "TOT", "ALL\n", "O1", 61) +
                              grid_inte("POT", "NEU", "ALL\n", "O1", 31) + "LS\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  // O has 2 core electrons and Pval 6.32, each H Pval 0.84: 10 electrons.
  const auto z5 = values_after(report, " Integration at order 5 cube: ");
  ASSERT_EQ(z5.size(), 1u) << report;
  EXPECT_NEAR(z5[0], 10.0, 2e-3);
  // O1 weighs every node fully: the cusp of the oxygen core costs it about 1 % on a 0.12 A grid.
  const auto o1 = values_after(report, " integrated density TOT  is : ");
  ASSERT_EQ(o1.size(), 2u);
  EXPECT_NEAR(o1[1], 10.0, 0.15);
  // Only O1 counts electrons (Z5 has no count to report); the potential run counts the electrons of
  // its own list, whose total density is set up too, and says so.
  const auto counts = values_after(report, " The integration of the volume yields");
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_NEAR(counts[0], o1[1], 1e-4);  // the same sum, printed with 4 and 6 decimals
  EXPECT_GT(counts[1], 9.0);
  EXPECT_EQ(report.find("in the UNI density"), std::string::npos);
  EXPECT_NE(report.find(" electrons in the TOT density "), std::string::npos);
  EXPECT_EQ(values_after(report, " The integrated potential NEU  is : ").size(), 1u);
  EXPECT_NE(report.find(" Volt*Angstrom^3"), std::string::npos);
  // The command after the three INTE ran.
  EXPECT_NE(report.find("Command::: LS"), std::string::npos);
  // The transcript of the last INTE: its recorded rows.
  const std::string transcript = Session::read_file(s.dir / "integr.tmp");
  EXPECT_EQ(transcript.rfind("INTE \nPOT\nNEU\n ALL\n END\n55501\n O1\n", 0), 0u) << transcript;
}

// A node on a nucleus makes the node sum of O1 meaningless (water: 53.66 e on 25^3 nodes, whose
// middle node is the oxygen nucleus; 24^3 has none there): the atom is named in a warning.
TEST(InteSession, ANodeOnANucleusIsNamedInAWarning) {
  for (const int n : {25, 24}) {
    SCOPED_TRACE(n);
    Session s;
    testing_support::library_in_ini(s);
    fs::copy_file(source / "examples/water.par", s.dir / "water.par");
    s.write_file("job.inp", "water.par\n" + grid_inte("DEN", "TOT", "ALL\n", "O1", n) + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    const auto count = values_after(report, " integrated density TOT  is : ");
    ASSERT_EQ(count.size(), 1u);
    const bool warned = report.find("within 0.02 A of the nucleus of: O1 55501") != std::string::npos;
    EXPECT_EQ(warned, n == 25) << report;
    if (n == 25) {
      EXPECT_GT(count[0], 20.0);  // the cusp node alone adds tens of electrons
    } else {
      EXPECT_NEAR(count[0], 10.0, 2.0);
    }
  }
}

// The warning judges the node by its term in the sum: on nodes 0.01 A apart around the oxygen, one
// of them on its nucleus, that node holds 0.0021 e of the 1.49 e of the box (0.14 %), so nothing is
// said; on the coarse grid of 25 nodes (0.25 A) the nucleus is named, after the sum it speaks of.
TEST(InteSession, ANodeOnANucleusIsJudgedByItsTermInTheSum) {
  const std::string box = "INTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n4.9 4.9 4.9 5.1 5.1 5.1\n21 21 21\n\n";
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\n" + box + grid_inte("DEN", "TOT", "ALL\n", "O1", 25) + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  const auto sums = values_after(report, " integrated density TOT  is : ");
  ASSERT_EQ(sums.size(), 2u);
  const std::string warning = "a node of the integration grid lies within 0.02 A of the nucleus of: O1 55501";
  EXPECT_EQ(testing_support::count(report, warning), 1u) << report;
  const auto third = report.rfind(" integration order1 over whole grid :");
  EXPECT_GT(report.find(warning), third);
}

// A grid whose arrays no computer holds is refused before any node is computed (once a run of hours
// with no progress, or a bare "std::bad_alloc").
TEST(InteSession, AGridBeyondMemoryIsRefusedUpFront) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n4000000 4000000 2\n\nSTOP\n");
  EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find("integration: the grid of 4000000 x 4000000 x 2 nodes needs"), std::string::npos)
      << report;
  EXPECT_EQ(report.find("integrated density"), std::string::npos);
}

TEST(InteSession, IsolatedCarbonIntegratesToItsElectronsAndItsDeformationToZero) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(data / "integration/carbon.par", s.dir / "carbon.par");
  s.write_file("job.inp", "carbon.par\n" + grid_inte("DEN", "TOT", "ATOM\nC1\n", "Z5", 31) +
                              grid_inte("DEN", "DEF", "ATOM\nC1\n", "Z5", 31) + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  const auto z5 = values_after(report, " Integration at order 5 cube: ");
  ASSERT_EQ(z5.size(), 2u) << report;
  // 2 core electrons and Pval 4 in a box of 3 A around the atom.
  EXPECT_NEAR(z5[0], 6.0, 2e-3);
  // Pval equal to the neutral valence population, and dipoles and quadrupoles, which integrate to 0
  // over a box centred on the atom.
  EXPECT_NEAR(z5[1], 0.0, 1e-6);
}

// The atoms whose basins a report's basin tables mark as integrated (QQQQ), table after table.
std::vector<std::string> marked_basins(const std::string& report) {
  std::vector<std::string> atoms;
  std::istringstream in(report);
  for (std::string line; std::getline(in, line);) {
    if (line.size() < 4 || line.compare(line.size() - 4, 4, "QQQQ") != 0) continue;
    std::istringstream row(line);
    std::string species, name;
    row >> species >> name;
    atoms.push_back(name);
  }
  return atoms;
}

// A basin run of O1 and H2 of the water model on a small box (0.5 A around the atoms, a step of
// 0.3 A), all at once or one basin after the other.
std::string basin_inte(const std::string& per_atom) {
  return "INTE\nDEN\nTOT\nALL\nEND\n\nZC\n+ATOM\nO1\n+ATOM\nH2\nEND\n0.5\n0.3\n\n" + per_atom + "\n";
}

TEST(InteSession, PerAtomReplayIntegratesEachChosenBasinThroughIncludedCommands) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\n" + basin_inte("Y") + "LS\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  // The choice of both basins, then one engine run per chosen atom, each with that atom's flag only.
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  const auto both = check.find("mask of atom basins 1 0 1");
  const auto first = check.find("mask of atom basins 1 0 0");
  const auto second = check.find("mask of atom basins 0 0 1");
  ASSERT_NE(both, std::string::npos) << check;
  EXPECT_LT(both, first);
  EXPECT_LT(first, second);
  EXPECT_NE(second, std::string::npos);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_EQ(marked_basins(report), (std::vector<std::string>{"O1", "H2"})) << report;
  // The replay file of the last atom.
  EXPECT_EQ(Session::read_file(s.dir / "integrate_atom.incl"),
            "INTE\nDEN\nTOT\nALL\nEND\n55501\nZC\n+ATOM\nH2\nEND\n   0.500   ! grid size: margin around "
            "selected atoms\n"
            "   0.300   ! grid_step\n   3.500   ! margin around box\nN\nINCL END\n");
  EXPECT_NE(report.find(" basins integrated one after the other:      2"), std::string::npos);
  EXPECT_NE(report.find("Command::: LS"), std::string::npos);  // the user's commands go on
}

TEST(InteSession, AllBasinsInOneRunAndTheRecordedTranscript) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\n" + basin_inte("N") + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  // One engine run, with both chosen basins.
  EXPECT_EQ(marked_basins(Session::read_file(s.dir / "job.out")), (std::vector<std::string>{"O1", "H2"}));
  EXPECT_NE(Session::read_file(s.dir / "qubrex.check").find("mask of atom basins 1 0 1"), std::string::npos);
  EXPECT_EQ(Session::read_file(s.dir / "integr.tmp"),
            "INTE \nDEN\nTOT\n ALL\n END\n55501\n ZC\n +ATOM\nO1\n +ATOM\nH2\n END\n"
            "   0.500   ! grid size: margin around selected atoms \n   0.300   ! grid_step \n   3.500   ! "
            "margin around box\n");
}

// ZC runs the basin engine of this build on the basins of the three atoms of the shipped water
// model: the basins share out the model's 10 electrons (O: 2 core and Pval 6.32, each H: Pval 0.84)
// and the whole box, the oxygen takes electrons from the hydrogens, and the two hydrogens, mirror
// images but for the oxygen's small odd quadrupoles, take nearly the same share.
TEST(InteSession, BasinTypesRunTheBasinEngineOfThisBuild) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nZC\nALL\nEND\n3.0\n0.3\n\nN\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  ASSERT_NE(report.find("Atomic basins"), std::string::npos) << report;

  // The rows of the basin table: species, atom, symmetry code, electrons, volume, mark.
  struct Basin {
    double electrons = 0, volume = 0;
    std::string mark;
  };
  std::map<std::string, Basin> basins;
  for (const std::string atom : {"O1", "H1", "H2"}) {
    const std::string head = std::string(1, atom[0]) + "    " + atom + "   55501";
    const auto at = report.find("\n" + head);
    ASSERT_NE(at, std::string::npos) << head << "\n" << report;
    std::istringstream row(report.substr(at + 1, report.find('\n', at + 1) - at - 1));
    std::string species, name, code;
    Basin& b = basins[atom];
    row >> species >> name >> code >> b.electrons >> b.volume >> b.mark;
    EXPECT_EQ(b.mark, "QQQQ") << atom;  // every basin selected, so every one complete
  }
  const double electrons = basins["O1"].electrons + basins["H1"].electrons + basins["H2"].electrons;
  EXPECT_NEAR(electrons, 10.0, 2e-3);
  // Every cell of the box went to a basin: no unassigned density, the volumes add up to the box.
  const auto unassigned = values_after(report, " Unassigned density :");
  ASSERT_EQ(unassigned.size(), 1u);
  EXPECT_NEAR(unassigned[0], 0.0, 1e-6);
  const auto box = values_after(report, " Volume of Integration  :");
  ASSERT_EQ(box.size(), 1u);
  EXPECT_NEAR(basins["O1"].volume + basins["H1"].volume + basins["H2"].volume, box[0], 1e-3);
  // The oxygen is negative and each hydrogen positive, by about one electron and half an electron
  // as in water's atoms-in-molecules charges; the two hydrogens alike.
  EXPECT_GT(8.0 - basins["O1"].electrons, -1.4);
  EXPECT_LT(8.0 - basins["O1"].electrons, -0.8);
  for (const std::string atom : {"H1", "H2"}) {
    EXPECT_GT(1.0 - basins[atom].electrons, 0.35) << atom;
    EXPECT_LT(1.0 - basins[atom].electrons, 0.7) << atom;
  }
  EXPECT_NEAR(basins["H1"].electrons, basins["H2"].electrons, 0.03);
}

TEST(InteSession, AUserFileNamedLikeTheTranscriptIsNotReplaced) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("integr.tmp", "my own notes\n");
  s.write_file("job.inp", "water.par\n" + grid_inte("DEN", "TOT", "ALL\n", "O1", 11) + "STOP\n");
  EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
  EXPECT_EQ(Session::read_file(s.dir / "integr.tmp"), "my own notes\n");
}

// A working file of INTE that cannot be made (a folder at its name) ends the run naming the file
// and the system's reason, and the folder stays.
TEST(InteSession, AWorkingFileThatCannotBeMadeIsNamedWithItsReason) {
  // The transcript of a run on a grid type; the replay file of a basin integration atom by atom.
  const std::pair<std::string, std::string> cases[] = {
      {"integr.tmp", grid_inte("DEN", "TOT", "ALL\n", "O1", 11)},
      {"integrate_atom.incl", "INTE\nDEN\nTOT\nALL\nEND\n\nZC\n+ATOM\nH2\nEND\n0.5\n0.3\n\nY\n"}};
  for (const auto& [name, inte] : cases) {
    SCOPED_TRACE(name);
    Session s;
    testing_support::library_in_ini(s);
    fs::copy_file(source / "examples/water.par", s.dir / "water.par");
    fs::create_directory(s.dir / name);
    s.write_file("job.inp", "water.par\n" + inte + "STOP\n");
    EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
    const std::string console = s.console.output;
    EXPECT_NE(console.find("cannot be written"), std::string::npos) << console;
    EXPECT_NE(console.find("is a directory"), std::string::npos) << console;
    EXPECT_TRUE(fs::is_directory(s.dir / name));
  }
}

struct ReplayCase {
  std::vector<std::string> transcript;
  std::vector<std::string> expected;  // empty: an error
  std::string error;
};

TEST(InteReplay, CommandsOfOneAtomFromTheTranscript) {
  const std::vector<ReplayCase> cases = {
      // A ZC line in lower case after blanks counts; the three box lines are copied as read.
      {{"INTE ", "DEN", "TOT", " ALL", " END", "55501", "   zc  ", " ATOM", "O1", " END", "   3.000 ! a",
        "   0.200 ! b", "   3.500 ! c", "extra"},
       {"INTE ", "DEN", "TOT", "ALL", "END", "55501", "zc  ", "+ATOM ", "O1   ", "END ", "   3.000 ! a",
        "   0.200 ! b", "   3.500 ! c", "N ", "INCL END"},
       ""},
      // ZC1 is not the type line: the search runs out.
      {{"INTE ", "DEN", " ZC1"}, {}, "integration: premature end of commands"},
      // The basin selection never ends.
      {{"INTE ", " ZC", " ATOM", "O1"}, {}, "Integration: premature end of commands"},
      // The box lines are missing.
      {{"INTE ", " ZC", " END", "   3.000"}, {}, "Integration: Premature end of commands"},
  };
  for (const ReplayCase& c : cases) {
    const auto r = integration::replay_commands(c.transcript, "O1   ");
    if (c.error.empty()) {
      EXPECT_TRUE(r.ok()) << r.text2;
      EXPECT_EQ(r.lines, c.expected);
    } else {
      EXPECT_FALSE(r.ok());
      EXPECT_EQ(r.text2, c.error);
    }
  }
  // The error block numbers the line after the last one read.
  EXPECT_EQ(integration::replay_commands({"INTE ", "DEN", " ZC1"}, "O1").number, 4);
  EXPECT_EQ(integration::replay_commands({"INTE ", " ZC", " END", "1"}, "O1").number, 5);
}

// A nucleus on a special position is the place of as many images as the operations of its site:
// the warning of a node on it counts and names it once. In the urea-like crystal (C1 and O1 on a
// site mm2 whose four operations are kept) a grid of 89 intervals along c has nodes 0.0007 A from
// C1 (29/89 against 0.3260) and 0.0010 A from O1 (53/89 against 0.5953): two nuclei, not eight.
TEST(InteSession, ANodeOnANucleusOnASpecialPositionIsWarnedOnce) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(data / "symmetry/urea.par", s.dir / "urea.par");
  s.write_file("job.inp",
               "urea.par\nINTE\nDEN\nTOT\nALL\nEND\n55501 56502 55507 45508\nO1\n\nA\n"
               "-0.2 2.6 1.3 0.2 3.0 2.99\n5 5 33\n\nSTOP\n");
  ASSERT_EQ(s.run({"job.inp"}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  const auto at = report.find("a node of the integration grid lies within 0.02 A of the nucleus of:");
  ASSERT_NE(at, std::string::npos) << report;
  const std::string line = report.substr(at, report.find('\n', at) - at);
  EXPECT_NE(line.find(": C1 55501 (.0007 A) O1 55501 (.0010 A)"), std::string::npos) << line;
  EXPECT_EQ(line.substr(line.size() - 8), "       2") << line;
}

// The closing block of a potential run that counts no electrons (Z5) says so after its electron
// counts, whose density part is 0; the O1 engine, which counts the electrons of its nodes in a
// potential run too, and a density run write no such line.
TEST(InteSession, APotentialRunSaysItCountsNoElectrons) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(source / "examples/water.par", s.dir / "water.par");
  s.write_file("job.inp", "water.par\n" + grid_inte("POT", "NEU", "ALL\n", "Z5", 21) +
                              grid_inte("POT", "NEU", "ALL\n", "O1", 21) +
                              grid_inte("DEN", "TOT", "ALL\n", "Z5", 21) + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::string line = " a potential run integrates no density and counts no electrons\n";
  EXPECT_EQ(testing_support::count(report, line), 1u) << report;
  EXPECT_NE(report.find(" Nb valence electrons for density with symmetries      0.0000\n" + line),
            std::string::npos)
      << report;
  // The first run's: before the second INTE.
  EXPECT_LT(report.find(line), report.find(" Command::: INTE", report.find(" Command::: INTE") + 1));
  EXPECT_EQ(testing_support::count(s.console.output, line), 1u) << s.console.output;
}

// The closing block's count weighted by Q/MUL is the electrons the images carry: each atom's core,
// Pval and P00, so that a charged model counts its charge, as its density integrates to it; the
// counts of the species stay those of the neutral atoms.
TEST(InteSession, TheWeightedClosingTotalIsTheElectronsTheDensityHolds) {
  struct Case {
    fs::path model;
    double carried;  // hand count: core + Pval + P00 over the atoms
    double neutral;  // the species' electrons
  };
  const Case cases[] = {
      // C, N, O: 2 core each; Pval 4.00 + 6.45 + 5.20 + 3 x 0.95 and P00 0.05 on C: a charge of -0.55
      {data / "electrostatics/formamide_p1.par", 6.0 + 18.50 + 0.05, 24.0},
      // O: 2 core and Pval 6.32; each H: Pval 0.84; no P00
      {source / "examples/water.par", 2.0 + 6.32 + 2 * 0.84, 10.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model.filename().string());
    Session s;
    testing_support::library_in_ini(s);
    fs::copy_file(c.model, s.dir / "model.par");
    s.write_file("job.inp", "model.par\n" + grid_inte("DEN", "TOT", "ALL\n", "Z5", 25) + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    const auto carried = values_after(report, " Total nb. electrons for density, weighted by Q/MUL:");
    const auto neutral = values_after(report, " Total number of   electrons for density:");
    const auto integrated = values_after(report, " Integration at order 5 cube: ");
    ASSERT_EQ(carried.size(), 1u) << report;
    ASSERT_EQ(neutral.size(), 1u) << report;
    ASSERT_EQ(integrated.size(), 1u) << report;
    EXPECT_NEAR(carried[0], c.carried, 1e-9);
    EXPECT_NEAR(neutral[0], c.neutral, 1e-9);
    EXPECT_NEAR(integrated[0], c.carried, 5e-3);
  }
}

}  // namespace
