// A basin integration with no basin chosen: every basin shows 0 integral and 0 volume and the sum is
// 0, while the order-1 pass still covers the labelled cells. The engine on analytic Gaussian atoms,
// then INTE ZC and ZV on the shipped water model from commands files written from the dialogue.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "basins/analytic_fields.hpp"
#include "basins/basin_engine.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using basins_testing::gaussian_atoms;
using basins_testing::gaussian_box_integral;
using basins_testing::gaussian_cube_run;
using testing_support::Session;

// Two Gaussian atoms labelled over the whole box, and one whose basin function (exactly 0 beyond
// 2 A) leaves the outer cells without basin: with no basin chosen neither the basins nor the cells
// without basin are integrated.
TEST(NoBasinChosen, EngineIntegratesNoCell) {
  struct Case {
    const char* name;
    std::vector<basins_testing::GaussianAtom> atoms;
    lib::Evaluator fbasin;
    bool all_labelled;
  } cases[] = {
      {"two atoms",
       {{{-0.7, 0.0, 0.0}, 10.0, 2.0}, {{0.7, 0.0, 0.0}, 10.0, 2.0}},
       &basins_testing::gaussian_field,
       true},
      {"cells without basin", {{{0.0, 0.0, 0.0}, 3.0, 0.5}}, &basins_testing::compact_field, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    gaussian_atoms() = c.atoms;
    basins::BasinRun run = gaussian_cube_run(25, 3.0);
    run.fbasin = c.fbasin;
    for (auto& a : run.atoms) a.selected = 0;
    const basins::BasinResult r = basins::topo_integor5zoom4x3basc(run);
    for (std::size_t n = 0; n < run.atoms.size(); ++n) {
      EXPECT_EQ(r.basin_sum[n], 0.0);
      EXPECT_EQ(r.basin_vol[n], 0.0);
    }
    EXPECT_EQ(r.unassigned, 0.0);
    EXPECT_EQ(r.sum, 0.0);
    EXPECT_EQ(r.count5, 0);
    EXPECT_EQ(r.nzoom1, 0);
    EXPECT_EQ(s.console.output.find(" QQQQ"), std::string::npos);
    // The order-1 pass still sums the labelled cells: over the whole box, the box integral of the
    // atoms (closed form) to the accuracy of a lower-corner sum on 0.25 A steps.
    const long long cells = 24LL * 24 * 24;
    if (c.all_labelled) {
      EXPECT_EQ(r.labelled_cells, cells);
      double box = 0.0;
      for (const auto& a : c.atoms) box += gaussian_box_integral(a, {-3, -3, -3}, {3, 3, 3});
      EXPECT_NEAR(r.order1, box, 0.01 * box);
    } else {
      EXPECT_GT(r.labelled_cells, 0);
      EXPECT_LT(r.labelled_cells, cells);
    }
  }
}

// The rows of the atomic basin table of a report: atom name, integral, volume and whether marked.
struct Row {
  std::string name;
  double value = 0, volume = 0;
  bool marked = false;
};

std::vector<Row> basin_rows(const std::string& report) {
  std::vector<Row> rows;
  std::istringstream in(report);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string species, ortep;
    Row row;
    if (words >> species >> row.name >> ortep >> row.value >> row.volume && ortep == "55501") {
      row.marked = line.find("QQQQ") != std::string::npos;
      rows.push_back(row);
    }
  }
  return rows;
}

// The value after the first occurrence of label, or NaN.
double value_after(const std::string& text, const std::string& label) {
  const auto at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::stod(text.substr(at + label.size(), 20));
}

// INTE, the property, its kind, the fragment (all atoms) and its symmetry codes, the type, the
// basins to integrate (END at once: none), the margin and step of the box, the margin of the
// contributing atoms and N to "one basin after the other".
TEST(NoBasinChosen, InteTableIsAllZeroAndTheRunGoesOn) {
  struct Case {
    const char* name;
    std::string commands;
    double order1;  // the order-1 integral over the labelled cells; NaN: not checked
    double volume;  // the volume of the labelled cells (A^3); NaN: not checked
  } cases[] = {
      // The box is that of all three atoms: x from 4.24298 - 3 to 5.75702 + 3 A in 38 steps refitted
      // to 10/51 A, y from 2 to 8.5858 A in 33 steps of 0.2 A, z 30 steps of 0.2 A: 295.0588 A^3,
      // every cell of it in a basin of the density, which holds nearly all of water's 10 electrons.
      {"ZC density", "INTE\nDEN\nTOT\nALL\nEND\n55501\nZC\nEND\n3.0\n0.2\n\nN\n", 10.0,
       38 * (10.0 / 51) * 33 * 0.2 * 30 * 0.2},
      {"ZV potential", "INTE\nPOT\nTOT\nALL\nEND\n55501\nZV\nEND\n2.0\n0.3\n\nN\n", std::nan(""),
       std::nan("")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    testing_support::library_in_ini(s);
    fs::copy_file(fs::path(QUBREX_SOURCE_DIR) / "examples/water.par", s.dir / "water.par");
    s.write_file("job.inp", "water.par\n" + c.commands + "STOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::string report = Session::read_file(s.dir / "job.out");
    const std::vector<Row> rows = basin_rows(report);
    ASSERT_EQ(rows.size(), 3u) << report;
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      EXPECT_EQ(row.value, 0.0);
      EXPECT_EQ(row.volume, 0.0);
      EXPECT_FALSE(row.marked);
    }
    EXPECT_EQ(value_after(report, " Unassigned density :"), 0.0) << report;
    EXPECT_EQ(value_after(report, " Integration at order 5  : "), 0.0) << report;
    EXPECT_EQ(
        testing_support::count(s.console.output, "empty atoms selection (the atomic basins to integrate)"),
        1u);
    if (!std::isnan(c.order1)) {
      EXPECT_NEAR(value_after(report, " Integration at order 1 :"), c.order1, 0.05);
    }
    if (!std::isnan(c.volume)) {
      EXPECT_NEAR(value_after(report, " Volume of Integration  :"), c.volume, 1e-3);
    }
  }
}

}  // namespace
