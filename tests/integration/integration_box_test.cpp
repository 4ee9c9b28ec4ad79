// The box of a basin integration: node counts, steps fitted to the cell, limits on the cell's lattice
// of steps, the default step by integration type, and the step shown being the step used.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

#include "grids/grid_limits.hpp"
#include "integration/integration_box.hpp"
#include "model/molecule_module.hpp"
#include "model/params.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"
#include "shell/gridmodule.hpp"
#include "shell/writers.hpp"        // for flush
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using testing_support::Session;

// One chosen atom at fractional (0.1, 0.2, 0.3) of a cubic 10 A cell, margin and step given at the
// console; returns the console text.
std::string box_of_one_atom(Session& s, const char* type, const char* step) {
  auto& st = filemodule::state;
  testing_support::open_stream(st.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(st.check, s.dir / "qubrex.check", std::ios::out);
  molecule_module::create_molecule(params::mol, 1, 1, 1, 0);
  molecule_module::set_cell_parameters(params::mol, {10, 10, 10}, {90, 90, 90});
  calcul_option::state.integration_type = type;
  s.console.input = {"3.0", step};
  integration::limitgrid_integr({0.1, 0.2, 0.3}, {0.1, 0.2, 0.3});
  return s.console.output;
}

// Worked by hand: lo = (-2, -1, 0) and hi = (4, 5, 6); 6 A over the step gives the node count; the
// step fitted to a whole number of intervals of the 10 A edge; the lowest node on that lattice, at
// or next to lo.
TEST(IntegrationBox, StepsFittedToTheCellAndShownAsUsed) {
  struct Case {
    const char* step;
    int nodes, intervals;
    double fitted, lower_a;
    const char* shown;
  };
  for (const Case& c :
       {Case{"0.2", 31, 50, 0.2, -2.0, " corresponding to grid step :  0.20000  0.20000  0.20000"},
        // 10 / 0.3 = 33.3: 33 intervals of 10/33 A; -2 / (10/33) = -6.6 gives index -7.
        Case{"0.3", 21, 33, 10.0 / 33.0, -7 * 10.0 / 33.0,
             " corresponding to grid step :  0.30303  0.30303  0.30303"}}) {
    SCOPED_TRACE(c.step);
    Session s;
    const std::string console = box_of_one_atom(s, "ZC", c.step);
    const auto& gm = gridmodule::state;
    EXPECT_EQ((std::array{gm.nx, gm.ny, gm.nz}), (std::array{c.nodes, c.nodes, c.nodes}));
    EXPECT_EQ(xpmodule::state.intervals, (std::array{c.intervals, c.intervals, c.intervals}));
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(gm.grid_step[k], c.fitted);
    EXPECT_NEAR(gm.grid_lim[0][0], c.lower_a, 1e-12);
    EXPECT_NEAR(gm.grid_lim[0][1], c.lower_a + (c.nodes - 1) * c.fitted, 1e-12);
    EXPECT_NE(console.find(std::string(c.shown) + "\n"), std::string::npos) << console;
    filemodule::flush(filemodule::Stream::report);
    EXPECT_NE(Session::read_file(s.dir / "qubrex.out")
                  .find(" corresponding grid step :" + std::string(c.shown).substr(29)),
              std::string::npos);
  }
}

// The box of the grid types O1 and Z5 (the X-PLOR dialogue): 21 nodes over the 6 A box give 0.3 A,
// 33 intervals of the 10 A edge, and the step shown is the fitted 10/33 A.
TEST(IntegrationBox, GridTypesShowTheFittedStep) {
  Session s;
  box_of_one_atom(s, "Z5", "0.2");
  s.console.output.clear();
  calcul_option::state.calc_class = "I";
  s.console.input = {"", "A", "", "21 21 21"};
  grids::limitgridxp({0.1, 0.2, 0.3}, {0.1, 0.2, 0.3});
  EXPECT_NE(s.console.output.find(" corresponding to grid step :  0.30303  0.30303  0.30303\n"),
            std::string::npos)
      << s.console.output;
  EXPECT_DOUBLE_EQ(xpmodule::state.duxyz[0], 10.0 / 33.0);
}

TEST(IntegrationBox, DefaultStepByIntegrationType) {
  for (const auto& [type, question] :
       {std::pair{"ZC", " grid step (A) ? [0.20] :"}, std::pair{"Z5", " grid step (A) ? [0.20] :"},
        std::pair{"ZV", " grid step (A) ? [0.05] :"}, std::pair{"O1", " grid step (A) ? [0.05] :"}}) {
    SCOPED_TRACE(type);
    Session s;
    EXPECT_NE(box_of_one_atom(s, type, "").find(question), std::string::npos);
  }
}

// The box of the chosen basins holds the images of their atoms that make the molecule whole (the
// model's EQUIV images), and no other: not the images of atoms not chosen, not a lattice neighbour.
// The list: C1 and H1 under 55501, C1 and H1 under 55503, C1 under 65501.
TEST(IntegrationBox, HoldsTheImagesThatMakeTheMoleculeWhole) {
  atom_contrib::contrib_list list(5);
  const std::pair<int, const char*> entries[5] = {
      {1, "55501"}, {2, "55501"}, {1, "55503"}, {2, "55503"}, {1, "65501"}};
  for (std::size_t e = 0; e < list.size(); ++e) {
    list[e].natom = entries[e].first;
    list[e].ortep = std::string(entries[e].second) + std::string(19, ' ');
  }
  struct Case {
    const char* equiv;
    std::vector<int> chosen, box;
  };
  for (const Case& c :
       {Case{"", {1, 0, 0, 0, 0}, {1, 0, 0, 0, 0}},  // a general position: as chosen
        Case{"55503", {1, 0, 0, 0, 0}, {1, 0, 1, 0, 0}}, Case{"55503", {1, 1, 0, 0, 0}, {1, 1, 1, 1, 0}},
        Case{"65501 55503", {0, 1, 0, 0, 0}, {0, 1, 0, 1, 0}},
        Case{"55502", {1, 1, 0, 0, 0}, {1, 1, 0, 0, 0}}}) {
    SCOPED_TRACE(c.equiv);
    Session s;
    molecule_module::create_molecule(params::mol, 2, 1, 1, 0);
    molecule_module::set_equiv_symm_ortep(params::mol, c.equiv);
    EXPECT_EQ(integration::molecule_box_flags(c.chosen, 5, list), c.box);
  }
}

}  // namespace
