// The box of INTE ZC around a molecule on a special position kept with 55501 and its EQUIV image: a
// benzene on the inversion centre of P2_1/c and a methanol on the mirror of P2_1/m, each against the
// same molecule written whole in P1 in the same cell.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "basin_table.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const fs::path data(QUBREX_TEST_DATA);

using basins_testing::basin_rows;
using basins_testing::Row;

std::array<double, 3> three_after(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  std::array<double, 3> v{std::nan(""), std::nan(""), std::nan("")};
  if (at == std::string::npos) return v;
  std::istringstream in(text.substr(at + label.size()));
  in >> v[0] >> v[1] >> v[2];
  return v;
}

std::string line_with(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  return at == std::string::npos ? std::string() : text.substr(at, text.find('\n', at) - at);
}

// One INTE ZC of the total density of every atom, kept with `codes`, over the basins `basins`
// (selection lines up to END), with a margin of 2.0 A and a step of 0.4 A: the report.
std::string zc_report(const std::string& model, const std::string& codes, const std::string& basins) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(data / "integration" / model, s.dir / model);
  s.write_file("job.inp", model + "\nINTE\nDEN\nTOT\nALL\nEND\n" + codes + "\nZC\n" + basins +
                              "END\n2.0\n0.4\n\nN\nSTOP\n");
  EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  return Session::read_file(s.dir / "job.out");
}

// The box along a, b, c around fractional extremes lo and hi with a margin of 2.0 A.
void expect_box(const std::string& report, const std::array<double, 3>& cell, const std::array<double, 3>& lo,
                const std::array<double, 3>& hi) {
  const auto min = three_after(report, "  min grid XYZ : ");
  const auto max = three_after(report, "  max grid XYZ : ");
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(min[k], cell[k] * lo[k] - 2.0, 6e-4) << k;
    EXPECT_NEAR(max[k], cell[k] * hi[k] + 2.0, 6e-4) << k;
  }
}

// The benzene (C-C 1.39 A, C-H 1.08 A) is centred on the origin; its extremes along a, b and c are
// those of H2 (x), H1 (y) and H3 (z) and of their images through the origin. All its basins are
// chosen; the P1 twin chooses none, which builds its box around all its atoms and labels its cells.
TEST(MoleculeBox, TheBenzeneOnTheInversionCentreLiesWholeInItsBox) {
  const std::string sym = zc_report("benzene_p21c.par", "55501 55503", "ALL\n");
  const std::string p1 = zc_report("benzene_p1.par", "", "");
  const std::array<double, 3> cell{7.2, 9.3, 6.8}, far{0.304860, 0.228587, 0.210279};
  expect_box(sym, cell, {-far[0], -far[1], -far[2]}, far);
  // The same box, grid and labelled cells as the molecule written whole: the density over them agrees.
  for (const char* label : {"  min grid XYZ : ", "  max grid XYZ : ", " number of grid points :",
                            " Integration at order 1 :", " Volume of Integration  :"})
    EXPECT_EQ(line_with(sym, label), line_with(p1, label)) << label;

  // The chosen basins are those of the images 55501, one half of the molecule: 21 of the 42 electrons
  // of the model (6 C of 2 core electrons and Pval 4.05, 6 H of Pval 0.95; every P00 is 0).
  const auto rows = basin_rows(sym);
  ASSERT_EQ(rows.size(), 12u) << sym;
  double half = 0.0;
  for (const char* atom : {"C1", "C2", "C3", "H1", "H2", "H3"}) {
    const Row& row = rows.at(std::string(atom) + " 55501");
    EXPECT_TRUE(row.marked) << atom;
    half += row.value;
  }
  EXPECT_NEAR(half, 21.0, 0.03);
}

// The methanol's C1, O1, H1 and H2 lie on the mirror y = 1/4 with MUL 2, H3 off it, its image 55504
// (x, 1/2 - y, z) the fourth hydrogen. The basin of H3 is chosen: the box holds H3 and its mirror
// image, symmetric about the mirror, as the box of H3 and H4 written whole in P1.
TEST(MoleculeBox, TheMethanolOnTheMirrorHasABoxSymmetricAboutIt) {
  const std::string sym = zc_report("methanol_p21m.par", "55501 55504", "ATOM\nH3\n");
  const std::string p1 = zc_report("methanol_p1.par", "", "ATOM\nH3\nATOM\nH4\n");
  const std::array<double, 3> cell{6.4, 7.2, 5.1};
  expect_box(sym, cell, {0.591488, 0.126391, 0.451742}, {0.591488, 0.373609, 0.451742});
  const auto min = three_after(sym, "  min grid XYZ : ");
  const auto max = three_after(sym, "  max grid XYZ : ");
  EXPECT_NEAR(min[1] + max[1], 7.2 / 2.0, 2e-3);
  for (const char* label : {"  min grid XYZ : ", "  max grid XYZ : ", " number of grid points :"})
    EXPECT_EQ(line_with(sym, label), line_with(p1, label)) << label;
  // The basin of H3 is the same in both, and the mirror image's basin in P1 is its twin.
  const auto rows = basin_rows(sym);
  const auto whole = basin_rows(p1);
  ASSERT_TRUE(rows.count("H3 55501") && whole.count("H3 55501") && whole.count("H4 55501")) << sym << p1;
  EXPECT_NEAR(rows.at("H3 55501").value, whole.at("H3 55501").value, 1e-4);
  EXPECT_NEAR(rows.at("H3 55501").volume, whole.at("H3 55501").volume, 1e-3);
  EXPECT_NEAR(whole.at("H4 55501").value, whole.at("H3 55501").value, 0.01);
}

}  // namespace
