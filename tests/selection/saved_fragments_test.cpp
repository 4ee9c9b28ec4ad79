// Fragments of a peptide saved with capping hydrogens read back with PARA: a capping atom made for
// one residue and pointed at from another is named with its residue, so every axis atom of the new
// file is one it holds, and the frames of the kept atoms are those of the whole model.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "selection_fixture.hpp"
#include "support/shipped_library.hpp"

namespace {

using selection_testing::SelectionSession;
using selection_testing::Snapshot;
using selection_testing::snapshot;
using testing_support::library_in_ini;
using testing_support::Session;

const std::string kPeptide = Session::read_file(selection_testing::source / "examples/peptide.par");

// The outcome of a run of "SELE, the steps, SAVE with the capping answer, PARA of the new file" on
// the model text.
struct Outcome {
  int status = -1;
  std::string saved;  // the new file
  std::string report;
};

Outcome save_and_read_back(const std::string& model, const std::string& steps, const std::string& cap) {
  Session s;
  library_in_ini(s);
  s.write_file("model.par", model);
  s.write_file("job.inp",
               "model.par\nSELE\n" + steps + "SAVE\n" + cap + "\nfrag.par\nFINI\nPARA frag.par\nSTOP\n");
  Outcome run;
  run.status = s.run({(s.dir / "job.inp").string()});
  run.saved = Session::read_file(s.dir / "frag.par");
  run.report = Session::read_file(s.dir / "job.out");
  return run;
}

// The model and the new file as the reader leaves them, with their frames.
std::pair<Snapshot, Snapshot> read_both(const std::string& model, const std::string& saved) {
  SelectionSession s;
  s.load(s.write_file("model.par", model));
  const Snapshot whole = snapshot();
  s.load(s.write_file("frag.par", saved));
  return {whole, snapshot()};
}

lib::Vec3 place_of(const molecule_module::molecule& mol, int number) {
  const int k = std::abs(number);
  if (k >= 1 && k <= mol.natom) return mol.atom[static_cast<std::size_t>(k - 1)].xyz;
  if (k > mol.natom && k <= mol.natom + mol.ndummy)
    return mol.dummy[static_cast<std::size_t>(k - mol.natom - 1)].dum_xyz;
  ADD_FAILURE() << "axis atom number " << number << " names no atom";
  return {};
}

// Every kept atom of the new file (its first atoms, in model order) has axis atoms at the places of
// the model's, with the same signs, and the same frame.
void expect_same_axes_and_frames(const Snapshot& model, const Snapshot& saved, const std::vector<int>& kept) {
  for (std::size_t n = 0; n < kept.size(); ++n) {
    const auto& a = model.mol.atom[static_cast<std::size_t>(kept[n] - 1)];
    const auto& b = saved.mol.atom[n];
    SCOPED_TRACE(a.name + " " + std::to_string(a.nres));
    ASSERT_EQ(b.name, a.name);
    const int naxes = a.axis[0] == '3' ? 3 : 2;
    const std::array<int, 3> ma{a.nax, a.nay, a.naz}, sa{b.nax, b.nay, b.naz};
    for (int k = 0; k < naxes; ++k) {
      ASSERT_NE(sa[static_cast<std::size_t>(k)], 0) << "axis atom " << k + 1;
      EXPECT_EQ(sa[static_cast<std::size_t>(k)] < 0, ma[static_cast<std::size_t>(k)] < 0);
      EXPECT_EQ(place_of(saved.mol, sa[static_cast<std::size_t>(k)]),
                place_of(model.mol, ma[static_cast<std::size_t>(k)]))
          << "axis atom " << k + 1;
    }
    for (std::size_t c = 0; c < 9; ++c)
      EXPECT_NEAR(saved.dloc[n][c], model.dloc[static_cast<std::size_t>(kept[n] - 1)][c], 1e-13);
  }
}

// The frames of the atoms whose axis atoms are capping atoms of another residue, worked out by hand
// from the coordinates of examples/peptide.par (orthorhombic cell 12 x 14 x 16 A): X, Y, Z of the
// frame as fractional components, X along the first axis atom for XY, Z along it for ZX.
struct HandFrame {
  const char* name;
  int nres;
  std::array<double, 9> frame;
};
const HandFrame kH0Gly2{
    "H0   ",
    2,
    {0.076309900023728, -0.00180455855430936, 0.0250640443894643, -0.029089645842045, 0.0317340189765734,
     0.0515677921696842, -0.0165842126010696, -0.0639666821426989, 0.0248758213851767}};
const HandFrame kCaGly2{
    "CA   ",
    2,
    {-0.0570989379839965, 0.0342594998283972, -0.0342594998283972, 0.0527805361497675, 0.0545698784231944,
     -0.00770149154563828, 0.0299728331875259, -0.030829464100311, -0.0517032271669817}};
const HandFrame kCaAla3{
    "CA   ",
    3,
    {-0.074055135705651, -0.0292965296902799, -0.0128172744637457, 0.00946985492902912, -0.0450169942456809,
     0.0480025435100132, -0.0370216580893564, 0.0470874122618499, 0.0379173217921612}};

TEST(SavedFragments, CappingAtomsOfAnotherResidueAreNamedWithTheirResidue) {
  struct Case {
    const char* steps;
    std::vector<int> kept;                // model atoms of the fragment
    std::vector<std::string> axis_lines;  // lines of the new file naming a capping atom of another residue
    std::vector<HandFrame> hand;          // frames of the atoms of those lines
  } cases[] = {
      // The whole peptide less the N of residue 2: the C of residue 1 makes H9001, which H0 and CA
      // of residue 2 point at.
      {"ALL\n-ATOM N 2\n",
       {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       {" ZX  1_H9001        CA            DIP  K2    V0  M0  Q0",
        " XY  1_H9001        C             OCT  K3    V0  M0  Q0"},
       {kH0Gly2, kCaGly2}},
      // The carbons: H9003 (N of residue 2) is made by C of residue 1, H9005 (N of residue 3) by C
      // of residue 2; the CA after each points at it.
      {"CHEM C\n",
       {3, 5, 6, 10, 11, 15, 16},
       {" XY  1_H9003        C             OCT  K1    V0  M0  Q0",
        " XY  2_H9005        C             OCT  K1    V0  M0  Q0"},
       {kCaGly2, kCaAla3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    const Outcome run = save_and_read_back(kPeptide, c.steps, "Y");
    ASSERT_EQ(run.status, 0) << run.report;
    for (const auto& line : c.axis_lines)
      EXPECT_NE(run.saved.find("\n" + line + "\n"), std::string::npos) << run.saved;
    const auto [model, saved] = read_both(kPeptide, run.saved);
    ASSERT_GT(saved.mol.natom, static_cast<int>(c.kept.size()));  // the capping atoms follow
    expect_same_axes_and_frames(model, saved, c.kept);
    for (const HandFrame& h : c.hand) {
      SCOPED_TRACE(std::string(h.name) + std::to_string(h.nres));
      std::size_t n = 0;
      while (n < c.kept.size() && !(saved.mol.atom[n].name == h.name && saved.mol.atom[n].nres == h.nres))
        ++n;
      ASSERT_LT(n, c.kept.size());
      for (std::size_t k = 0; k < 9; ++k) EXPECT_NEAR(saved.dloc[n][k], h.frame[k], 1e-13);
    }
  }
}

// A residue number below 0 cannot go before "_": the reader takes its sign as a reversed axis atom
// of the residue without it. An atom of such a residue pointed at from another residue, kept or
// capped, is named by its number in the new file.
TEST(SavedFragments, AtomsOfANegativeResidueAreNamedByTheirNumber) {
  std::string model = kPeptide;
  for (std::size_t at = model.find("ALA    1 "); at != std::string::npos; at = model.find("ALA    1 "))
    model.replace(at, 9, "ALA   -1 ");
  const std::size_t axis = model.find("ZX 2_CA 1_C ");
  ASSERT_NE(axis, std::string::npos);
  model.replace(axis, 12, "ZX 2_CA 6 ");  // C of residue -1, by its number
  struct Case {
    const char* steps;
    const char* cap;
    std::vector<int> kept;
    const char* line;
  } cases[] = {
      {"ALL\n",
       "N",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       " ZX  CA             6             QUA  K1    V0  M0  Q0"},
      {"ALL\n-ATOM N 2\n",
       "Y",
       {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17},
       " ZX  17             CA            DIP  K2    V0  M0  Q0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.steps);
    const Outcome run = save_and_read_back(model, c.steps, c.cap);
    ASSERT_EQ(run.status, 0) << run.report;
    EXPECT_NE(run.saved.find(std::string("\n") + c.line + "\n"), std::string::npos) << run.saved;
    const auto [whole, saved] = read_both(model, run.saved);
    expect_same_axes_and_frames(whole, saved, c.kept);
  }
}

// Residues 2 and 3 of the peptide, whose axis atoms reach residue 1 only through N of residue 2 and
// otherwise name kept atoms of the other residue (3_N, 2_C): the file is written to the byte as the
// layout has it, with a capping atom or with a dummy atom, after a first line of date and name.
TEST(SavedFragments, ContiguousSelectionIsWrittenToTheByte) {
  const struct {
    const char* cap;
    const char* expected;  // the file after its first line
  } cases[] = {{"Y", "selection/peptide_zone23_capped.txt"}, {"N", "selection/peptide_zone23_dummies.txt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cap);
    const Outcome run = save_and_read_back(kPeptide, "ZONE 2 3\n", c.cap);
    ASSERT_EQ(run.status, 0) << run.report;
    const std::size_t end = run.saved.find('\n');
    ASSERT_NE(end, std::string::npos);
    const std::string first = run.saved.substr(0, end);
    EXPECT_EQ(first.substr(0, 15), "! KELPO.3      ");
    EXPECT_EQ(first.substr(38, 2), "  ");
    EXPECT_TRUE(first.ends_with("/frag.par")) << first;
    EXPECT_EQ(run.saved.substr(end + 1), Session::read_file(selection_testing::fixture(c.expected)));
  }
}

}  // namespace
