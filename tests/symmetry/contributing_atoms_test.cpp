// Contributing-atom lists: the record operations, the listing, the builders and the dummy images.
#include <gtest/gtest.h>

#include <algorithm>

#include "lib/text_routines.hpp"
#include "shell/errors.hpp"
#include "support/session.hpp"
#include "symmetry/atom_contrib.hpp"
#include "symmetry/calculation_context.hpp"
#include "symmetry/contributing_atoms.hpp"
#include "symmetry/kept_symmetry.hpp"
#include "symmetry/model_fixture.hpp"
#include "symmetry/ortep_codes.hpp"

namespace {

using atom_contrib::contrib_list;
using symmetry::Mat3;
using symmetry::Vec3;

// The base session loads the P21/c model before this constructor body runs, so frac2orth already
// holds the cell when the frame is set. An origin away from zero makes a position computed without
// subtracting it come out wrong.
struct ContribSession : symmetry_testing::P21cSession {
  ContribSession() {
    // The map frame of a grid: the cell's Cartesian frame with its origin at (0.5, 0, 0).
    symmetry::context::set_frame(params::mol.frac2orth, {0.5, 0, 0});
  }
};

// Reads its arguments from the shared kept-symmetry state and the current model on each call, so a
// test must choose the operations first and may change kwdsym or maskatom between calls.
void build(contrib_list& list, int& count, std::string_view keyword = "CONTRIB") {
  const auto& k = symmmodule::state;
  const auto& mol = params::mol;
  // The capacity natom * nkeep is the most images there can be, one per atom and kept operation (2
  // atoms and 3 operations give 6), so this helper cannot meet the overflow stop.
  symmetry::symopatome2(k.nkeep, mol, list, count, keyword, k.kwdsym, mol.natom * k.nkeep, mol.maskatom,
                        k.rot_keep, k.trans_keep, k.itrans_keep, k.itrans_ABCI_keep, k.ortep_keep);
}

Vec3 times(const Mat3& m, const Vec3& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

TEST(AtomContrib, CreateInitialiseSetAndDestroy) {
  contrib_list list;
  atom_contrib::create_atomcontrib(list, 3);
  ASSERT_EQ(list.size(), 3u);
  // One number more than the list has entries: the 10 has nowhere to go, and entry 2 still gets
  // its 9 although the count passed is 1.
  std::vector<int> numbers = {7, 8, 9, 10};
  atom_contrib::set_natom_atomcontrib(list, numbers, 1);  // the extent decides, not the count
  EXPECT_EQ(list[2].natom, 9);
  // The codes come in different widths, the first padded to 16 characters. Each entry stores 24,
  // hence the 5 + 19 expected below.
  std::vector<std::string> codes = {"55501" + std::string(11, ' '), "64502", "1_2_3_04"};
  atom_contrib::set_ortep_atomcontrib(list, codes, 3);
  EXPECT_EQ(list[0].ortep, "55501" + std::string(19, ' '));
  // Creating again over a filled list must leave blank entries: entry 0 held 7 and a code before
  // this call.
  atom_contrib::create_atomcontrib(list, 2);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].natom, 0);
  EXPECT_EQ(list[0].transabci, "  ");
  EXPECT_EQ(list[0].ortep, std::string(24, ' '));
  // A negative size is taken as an empty list.
  atom_contrib::create_atomcontrib(list, -4);
  EXPECT_TRUE(list.empty());
  atom_contrib::destroy_atomcontrib(list);
  // The second call meets a list that is already empty and must leave it so.
  atom_contrib::destroy_atomcontrib(list);
  EXPECT_TRUE(list.empty());
}

TEST(AtomContrib, ListingGoesToTheCheckFileAbove100Entries) {
  // 100 and 101 stand on either side of the limit: 100 entries are still listed in the report, 101
  // go to the check file. Each length has its own session, so the texts hold one listing only.
  for (int n : {0, 100, 101}) {
    ContribSession s;
    contrib_list list;
    atom_contrib::create_atomcontrib(list, n);
    for (auto& e : list) {
      e.natom = 1;
      e.rot = {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}};
      // 1000.00 takes seven characters where the column has six, so it prints as asterisks; so
      // does the operation number 1000 in its column of three.
      e.xyz = {1000.0, -2.5, 0.25};
      e.nsym = 1000;
    }
    atom_contrib::write_atomcontrib3(list, params::mol, filemodule::Stream::report, "CONTRIB");
    const std::string report = s.text("qubrex.out");
    const std::string check = s.text("qubrex.check");
    const std::string entry = "    1 C1       1 ****** -2.50  0.25   ***        X;Y;Z\n";
    const std::string rule(59, '=');
    const std::string head = rule + "\n contributing atoms for the calculation:  \n" +
                             "atom# name  nres  xyz_position         sym#  Tx Ty Tz LatMod Sym_card \n";
    if (n == 0) {
      EXPECT_EQ(report, head + "\n" + rule + "\n");
    } else if (n == 100) {
      EXPECT_NE(report.find(entry), std::string::npos);
    } else {
      // Comparing the whole report shows that no entry is printed there as well, only the line
      // pointing to the check file.
      EXPECT_EQ(report, head + " contributing atoms are printed in qubrex.check\n\n" + rule + "\n");
      EXPECT_NE(check.find(entry), std::string::npos);
    }
  }
}

// Images are R x + t of every kept operation, in the map frame, atom by atom and operation by
// operation.
TEST(Symopatome2, ImagesInTheMapFrameInTheirOrder) {
  ContribSession s;
  // Three kinds of code: the identity, operation 2 moved by (1, -1, 0), and 45653, operation 3
  // inverted and moved by (-1, 0, 1).
  symmetry::sym_to_keep_defined("55501 64502 45653");
  contrib_list list;
  int count = 0;
  build(list, count);
  const auto& mol = params::mol;
  const auto& k = symmmodule::state;
  ASSERT_EQ(count, 6);
  ASSERT_EQ(list.size(), 6u);
  for (int i = 0; i < 2; ++i)
    for (int m = 0; m < 3; ++m) {
      // The atom is the outer index and the operation the inner one: the second atom under the
      // first operation is entry 3 * 1 + 0 = 3.
      const auto& e = list[static_cast<std::size_t>(3 * i + m)];
      EXPECT_EQ(e.natom, i + 1);
      EXPECT_EQ(e.nsym, m + 1);
      EXPECT_EQ(e.nchem, mol.atom[i].nchem);
      Vec3 frac;
      // The expected position is worked out from the code's text, not from rot_keep and
      // trans_keep, so it also checks that the code and the kept matrices agree.
      symmetry::sym_xyz(mol.atom[i].xyz, lib::trim_right(k.ortep_keep[m]), frac);
      frac[0] -= 0.5;  // the frame's origin
      const Vec3 expected = times(mol.frac2orth, frac);
      for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(e.xyz[j], expected[j], 1e-12);
      // Only the five characters of the code are compared, as the two strings are padded to
      // different widths, 24 in the list and 16 in the kept operations.
      EXPECT_EQ(e.ortep.substr(0, 5), k.ortep_keep[m].substr(0, 5));
    }
  const std::string report = s.text("qubrex.out");
  EXPECT_NE(report.find(" Number of ATOMS CONTRIBUTING TO MAP:       6   D   "), std::string::npos);
  const std::string check = s.text("qubrex.check");
  EXPECT_NE(check.find("O1    RES    1       3"), std::string::npos);
  EXPECT_NE(check.find("     2    rot_keep  -1.  0.  0.    0.  1.  0.    0.  0. -1.  "), std::string::npos)
      << check;
  EXPECT_NE(check.find("done subroutine symopatome2  no. atoms=     6"), std::string::npos);
}

TEST(Symopatome2, SelectionAndKeywords) {
  ContribSession s;
  symmetry::sym_to_keep_defined("55501 55502");
  params::mol.maskatom = {0, 0};
  contrib_list list;
  // Starting from -1 shows that the call itself writes the 0.
  int count = -1;
  build(list, count);
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(list.empty());
  EXPECT_NE(s.console.output.find(" Warning: # ATOMS CONTRIBUTING = 0 "), std::string::npos);
  build(list, count, "VISIBLE");  // every atom, selected or not
  EXPECT_EQ(count, 4);
  EXPECT_NE(s.text("qubrex.check").find(" Number of SELECTED ATOMS FOR THE MAP VISUALISATION:       4"),
            std::string::npos);
}

TEST(Symopatome2, CellAndXtalModes) {
  ContribSession s;
  // At x = 0.9999 the second atom's translates fall at 1.9999 and -0.0001, so a tolerance of
  // 0.0001 or more at the cell's faces would let an extra image in.
  symmetry_testing::make_model({"X,Y,Z"}, 'P', false, {{"C1", {0.0, 0.3, 0.3}}, {"C2", {0.9999, 0.5, 0.5}}});
  symmetry::sym_to_keep_defined("55501 65501 45501");
  contrib_list list;
  int count = 0;
  symmmodule::state.kwdsym = "CELL";
  build(list, count);
  // (0, .3, .3) and (1, .3, .3) are in the cell (bounds included), (-1, .3, .3) is not; the second
  // atom is inside only without translation.
  ASSERT_EQ(count, 3);
  EXPECT_EQ(list[0].nsym, 1);
  EXPECT_EQ(list[1].nsym, 2);
  EXPECT_EQ(list[2].natom, 2);
  // XTAL drops operation 1, leaving 2 atoms under 2 operations. The list is reused, so the loop
  // below also shows that a new build replaces the old entries.
  symmmodule::state.kwdsym = "XTAL";
  build(list, count);
  EXPECT_EQ(count, 4);
  for (const auto& e : list) EXPECT_NE(e.nsym, 1);
  symmmodule::state.kwdsym = "AUTO";
  build(list, count);
  EXPECT_EQ(count, 6);
}

// A critical-point search in the crystal keeps the model's own molecule, around which it searches;
// every other calculation with XTAL leaves it out, and the other keywords are the same for all.
TEST(Symopatome2, CrystalSearchKeepsTheOwnMolecule) {
  ContribSession s;
  symmetry_testing::make_model({"X,Y,Z"}, 'P', false, {{"C1", {0.0, 0.3, 0.3}}, {"C2", {0.9999, 0.5, 0.5}}});
  symmetry::sym_to_keep_defined("55501 65501 45501");
  // kwdsym goes in through the shared state and task as an argument; count is the number of images
  // expected from 2 atoms and 3 operations.
  struct Case {
    const char* kwdsym;
    const char* task;
    int count;
  };
  for (const Case& c : {Case{"XTAL", "CRIT", 6}, Case{"XTAL", "STAT", 4}, Case{"XTAL", "", 4},
                        Case{"CELL", "CRIT", 3}, Case{"AUTO", "CRIT", 6}}) {
    symmmodule::state.kwdsym = c.kwdsym;
    contrib_list list;
    int count = 0;
    symmetry::contributing_list(list, count, c.task);
    EXPECT_EQ(count, c.count) << c.kwdsym << " " << c.task;
    ASSERT_EQ(static_cast<int>(list.size()), count);
    const bool own = std::any_of(list.begin(), list.end(), [](const auto& e) { return e.nsym == 1; });
    // Only the cases that expect 4 images lack the model's own molecule: 6 less its 2 atoms. CELL
    // has 3 and still holds it.
    EXPECT_EQ(own, c.count != 4) << c.kwdsym << " " << c.task;
  }
}

TEST(Symopatome2, LongListsAreCutInTheirListing) {
  ContribSession s;
  std::vector<symmetry_testing::AtomSpec> atoms(10, {"C", {0.1, 0.1, 0.1}});
  symmetry_testing::make_model({"X,Y,Z"}, 'P', false, atoms);
  symmmodule::state.kwdsym = "AUTO";
  s.console.input = {"AUTO"};
  symmetry::symtokeep();  // 125 kept operations, 1250 images
  contrib_list list;
  int count = 0;
  build(list, count);
  EXPECT_EQ(count, 1250);
  const std::string check = s.text("qubrex.check");
  const auto from = check.find(" Generated Atom List:");
  const auto to = check.find(std::string(59, '='), from);
  int lines = 0;
  // The leading line break ties the match to the start of a line, and the closing rule bounds the
  // search. When nothing more is found, npos is not below that bound and the loop ends.
  for (auto at = check.find("\nC     RES", from); at < to; at = check.find("\nC     RES", at + 1)) ++lines;
  EXPECT_EQ(lines, 999);
  // The operations are cut as well: 100 of the 125 are written.
  EXPECT_NE(check.find("   100    rot_keep"), std::string::npos);
  EXPECT_EQ(check.find("   101    rot_keep"), std::string::npos);
  EXPECT_NE(check.find(" etc..."), std::string::npos);
}

TEST(Symopatome2, MoreImagesThanTheCapacityStopTheRun) {
  ContribSession s;
  symmetry::sym_to_keep_defined("55501 55502");
  const auto& k = symmmodule::state;
  contrib_list list;
  int count = 0;
  // Called directly because build would pass a sufficient capacity; here 2 atoms under 2
  // operations make 4 images for 3 places.
  EXPECT_THROW(
      symmetry::symopatome2(k.nkeep, params::mol, list, count, "CONTRIB", k.kwdsym, 3, params::mol.maskatom,
                            k.rot_keep, k.trans_keep, k.itrans_keep, k.itrans_ABCI_keep, k.ortep_keep),
      shell::RunEnd);
  EXPECT_NE(s.text("qubrex.check").find("Number of ATOMS CONTRIBUTING > MAXiMUM ALLOWED"), std::string::npos);
}

TEST(SymopatomeRed, OperationsOfSelectedAtomsWithoutPositions) {
  ContribSession s;
  symmetry::sym_to_keep_defined("55501 64502 55551");
  // Only the second atom is selected, so the three entries are its three operations and all carry
  // atom number 2.
  params::mol.maskatom = {0, 1};
  const auto& k = symmmodule::state;
  contrib_list list;
  int count = 0;
  symmetry::symopatome_red(k.nkeep, list, count, 6, k.rot_keep, k.trans_keep, k.itrans_keep,
                           k.itrans_ABCI_keep, k.ortep_keep);
  ASSERT_EQ(count, 3);
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(list[m].natom, 2);
    EXPECT_EQ(list[m].nsym, m + 1);
    EXPECT_EQ(list[m].xyz, (Vec3{0, 0, 0}));
    EXPECT_EQ(list[m].rot, k.rot_keep[m]);
  }
  // In 64502 the digits 6, 4 and 5 count from 5, giving the translation (1, -1, 0).
  EXPECT_EQ(list[1].itrans, symmmodule::lattice_translation_number(1, -1, 0));
}

TEST(Symopdummy, ImagesOfSelectedDummiesByMode) {
  ContribSession s;
  auto& mol = params::mol;
  // Two dummy atoms added to the P21/c model.
  mol.dummy.resize(2);
  mol.maskdum = {1, 1};
  mol.ndummy = 2;
  mol.dummy[0] = {{0.1, 0.1, 0.1}, "DUM1 ", 1};
  mol.dummy[1] = {{0.2, 0.3, 0.4}, "DUM2 ", 2};
  // Replaces the session's shifted origin, so a dummy's own image is simply frac2orth times its
  // fractional position.
  symmetry::context::set_frame(mol.frac2orth, {0, 0, 0});
  symmetry::sym_to_keep_defined("55501 55502 55503");
  std::vector<Vec3> positions;
  std::vector<int> numbers;
  int count = 0;
  // SELE keeps every image of both selected dummies, 2 * 3 = 6, which just fills the capacity.
  symmetry::symopdummy(3, positions, numbers, count, "SELE", 6);
  ASSERT_EQ(count, 6);
  EXPECT_EQ(numbers, (std::vector<int>{1, 1, 1, 2, 2, 2}));
  const Vec3 own = times(mol.frac2orth, mol.dummy[0].dum_xyz);
  for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(positions[0][j], own[j], 1e-12);

  // With these three operations, none of them translated, XTAL keeps no dummy image, not even
  // those of operations 2 and 3.
  symmetry::symopdummy(3, positions, numbers, count, "XTAL", 6);
  EXPECT_EQ(count, 0);
  // AUTO: the box's faces belong to it.
  const Vec3 p = times(mol.frac2orth, mol.dummy[1].dum_xyz);
  // The box's lower corner is exactly the second dummy's own position, so that image lies on three
  // faces at once.
  symmetry::context::set_contrib_box(p, {p[0] + 1, p[1] + 1, p[2] + 1});
  symmetry::symopdummy(3, positions, numbers, count, "AUTO", 6);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(numbers[0], 2);
  // Moving one face past the dummy by 1e-9 is enough to lose it: the comparison has no tolerance
  // of that size.
  symmetry::context::set_contrib_box({p[0] + 1e-9, p[1], p[2]}, {p[0] + 1, p[1] + 1, p[2] + 1});
  symmetry::symopdummy(3, positions, numbers, count, "AUTO", 6);
  EXPECT_EQ(count, 0);
  EXPECT_NE(s.text("qubrex.check").find(" NO. SELECTED DUMMY ATOMS FOR THE MAP VISUALISATION:   0"),
            std::string::npos);
}

}  // namespace
