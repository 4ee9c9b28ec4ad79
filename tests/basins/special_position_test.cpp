// INTE ZC of a molecule on a special position (a water on the 2-fold axis of C2/c, O1 on the axis
// with MUL 2, H2 the image 55502 of H1; an ethylene on the 2/m site of C2/m) against the same molecule
// written whole in P1: the basins of the whole molecule, the table that adds up, and the electron
// count weighted by Q / MUL.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "basin_table.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const fs::path data(QUBREX_TEST_DATA);

using basins_testing::basin_rows;
using basins_testing::Row;

double value_after(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return -1e9;
  std::istringstream in(text.substr(at + label.size()));
  double x = -1e9;
  in >> x;
  return x;
}

// One ZC run of all the atoms' basins with the kept symmetry `codes`, by default at a step of 0.3 A and
// a margin of 2.5 A: the report.
std::string zc_report(const std::string& model, const std::string& codes, const std::string& margin = "2.5",
                      const std::string& step = "0.3") {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(data / "basins" / model, s.dir / model);
  s.write_file("job.inp", model + "\nINTE\nDEN\nTOT\nALL\nEND\n" + codes + "\nZC\nALL\nEND\n" + margin +
                              "\n" + step + "\n\nN\nSTOP\n");
  EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  return Session::read_file(s.dir / "job.out");
}

TEST(SpecialPosition, ZcOfAMoleculeOnATwoFoldAxisAgreesWithItWrittenWholeInP1) {
  const std::string c2c = zc_report("water_c2c.par", "55501 55502");
  const std::string p1 = zc_report("water_c2c_p1.par", "");
  const auto rows = basin_rows(c2c);
  const auto whole = basin_rows(p1);
  ASSERT_EQ(rows.size(), 4u) << c2c;
  ASSERT_EQ(whole.size(), 3u) << p1;

  // O1 55501, the file's own image, holds the basin of the oxygen nucleus its two half-weight images
  // share; the image 55502 on the same nucleus has no basin of its own, and a line says so.
  EXPECT_NEAR(rows.at("O1 55501").value, whole.at("O1 55501").value, 0.02);
  EXPECT_NEAR(rows.at("O1 55501").volume, whole.at("O1 55501").volume, 0.15 * whole.at("O1 55501").volume);
  EXPECT_TRUE(rows.at("O1 55501").marked);
  EXPECT_EQ(rows.at("O1 55502").value, 0.0);
  EXPECT_EQ(rows.at("O1 55502").volume, 0.0);
  EXPECT_FALSE(rows.at("O1 55502").marked);
  EXPECT_NE(c2c.find(" O1 55502 stands on the nucleus of O1 55501 (an atom on a special position)"),
            std::string::npos)
      << c2c;
  EXPECT_EQ(p1.find("stands on the nucleus"), std::string::npos);
  EXPECT_NEAR(rows.at("H1 55501").value, whole.at("H1 55501").value, 0.01);
  EXPECT_TRUE(rows.at("H1 55501").marked);
  // H1 55502 (H2) is not chosen: it shows only the shares of its border cells, and the rest of it is
  // on the line of what was not integrated.
  EXPECT_FALSE(rows.at("H1 55502").marked);
  EXPECT_LT(rows.at("H1 55502").value, whole.at("H2 55501").value);
  EXPECT_NEAR(
      rows.at("H1 55502").value + value_after(c2c, " Not integrated (basins not chosen), at order 5 :"),
      whole.at("H2 55501").value, 0.05);
  EXPECT_EQ(p1.find(" Not integrated"), std::string::npos);

  // The table and the unassigned part add up to the total, and the whole molecule, the oxygen and
  // twice the hydrogen, holds the electrons of the P1 model's three basins.
  double table = 0.0;
  for (const auto& [atom, row] : rows) table += row.value;
  const double unassigned = value_after(c2c, " Unassigned density :");
  EXPECT_NEAR(table + unassigned, value_after(c2c, " Integration at order 5  : "), 1e-5);
  double p1_total = 0.0;
  for (const auto& [atom, row] : whole) p1_total += row.value;
  EXPECT_NEAR(rows.at("O1 55501").value + 2.0 * rows.at("H1 55501").value, p1_total, 0.03);
  EXPECT_NEAR(p1_total, 10.0, 0.01);  // O: 2 core and Pval 6.30, each H: Pval 0.85

  // The count of the species times the symmetry count stays (2 x (8 + 1)), and the count weighted by
  // Q / MUL is the molecule's: 2 x (8 / 2 + 1), as the P1 model's 8 + 1 + 1.
  EXPECT_NEAR(value_after(c2c, " Total nb. electrons for density:"), 18.0, 1e-9);
  EXPECT_NEAR(value_after(c2c, " Total nb. electrons for density, weighted by Q/MUL:"), 10.0, 1e-9);
  EXPECT_NEAR(value_after(p1, " Total number of   electrons for density:"), 10.0, 1e-9);
  EXPECT_NEAR(value_after(p1, " Total nb. electrons for density, weighted by Q/MUL:"), 10.0, 1e-9);
}

// An ethylene on the 2/m site of C2/m (C1 on the 2-fold axis, MUL 2), kept with 55501 and its EQUIV
// codes, against the molecule written whole in P1: the same box and grid, the same labels. Only the
// 55501 images can be chosen, so H1 55502 to 55504 and the second carbon are left out; C1 has the
// whole basin of the P1 C1 all the same, to the last printed digit. Far from the nuclei its basin ends
// along the mirror between H1 55502 and H1 55503 in a sliver thinner than a cell, held only in
// sub-cells of their border cells, none of which has a face on a cell of C1.
// The C2/c water with H1's basin alone chosen, as written and a cell away along a (every x + 1, the
// image of H1 on the axis 75502), in a box 3 A around H1 and its image: the table, the unassigned part
// and what was not integrated hold the molecule's 10 electrons in both settings, where one point a
// cell, missing the core of the oxygen it left out, gave 8.47.
TEST(SpecialPosition, WhatWasNotIntegratedIsTheRestOfTheMoleculeInEitherSetting) {
  std::string moved = Session::read_file(data / "basins/water_c2c.par");
  for (const auto& [from, to] :
       std::vector<std::pair<std::string, std::string>>{{"EQUIV 55502", "EQUIV 75502"},
                                                        {"H1_sym55502", "H1_sym75502"},
                                                        {"  0.000000  0.150000", "  1.000000  0.150000"},
                                                        {"  0.072227  0.076765", "  1.072227  0.076765"}}) {
    const auto at = moved.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    moved.replace(at, from.size(), to);
  }
  const struct {
    std::string text;
    std::string codes;
  } settings[] = {{Session::read_file(data / "basins/water_c2c.par"), "55501 55502"}, {moved, "55501 75502"}};
  for (int n = 0; n < 2; ++n) {
    SCOPED_TRACE(settings[n].codes);
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("w.par", settings[n].text);
    s.write_file("job.inp", "w.par\nINTE\nDEN\nTOT\nALL\nEND\n" + settings[n].codes +
                                "\nZC\nATOM H1\nEND\n3.0\n0.3\n\nN\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    double table = 0.0;
    for (const auto& [atom, row] : basin_rows(report)) table += row.value;
    const double left = value_after(report, " Not integrated (basins not chosen), at order 5 :");
    EXPECT_NEAR(table + value_after(report, " Unassigned density :") + left, 10.0, 5e-3);
    EXPECT_GT(left, 8.0);
  }
}

TEST(SpecialPosition, TheBasinOfAnAtomOnATwoFoldAxisIsThatOfItsTwinInP1WhicheverImagesAreChosen) {
  const std::string c2m = zc_report("ethylene_c2m.par", "55501 55502 55503 55504", "2.0", "0.4");
  const std::string p1 = zc_report("ethylene_c2m_p1.par", "", "2.0", "0.4");
  const auto rows = basin_rows(c2m);
  const auto whole = basin_rows(p1);
  ASSERT_EQ(rows.size(), 8u) << c2m;
  ASSERT_EQ(whole.size(), 6u) << p1;
  for (const char* label : {" Volume of Integration  :", " Integration at order 1 :"})
    EXPECT_EQ(value_after(c2m, label), value_after(p1, label)) << label;
  for (const char* atom : {"C1 55501", "H1 55501"}) {
    EXPECT_TRUE(rows.at(atom).marked) << atom;
    EXPECT_EQ(rows.at(atom).volume, whole.at(atom).volume) << atom;
    EXPECT_EQ(rows.at(atom).value, whole.at(atom).value) << atom;
  }
}

}  // namespace
