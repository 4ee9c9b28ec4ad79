// Every box engine on the water model's total density over one box: the electron count, 10, to the
// accuracy of each engine (the O7 and N7 types come from the energy command, so they are run here
// through the dispatcher on the box and the density an INTE run has left).
#include <gtest/gtest.h>

#include <filesystem>

#include "integration/dispatcher.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

using testing_support::Session;

TEST(InteSession, EveryBoxEngineCountsTheElectronsOfWater) {
  Session s;
  testing_support::library_in_ini(s);
  std::filesystem::copy_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par",
                             s.dir / "water.par");
  s.write_file("job.inp", "water.par\nINTE\nDEN\nTOT\nALL\nEND\n\nO1\n\nA\n\n40 40 40\n\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  // O has 2 core electrons and Pval 6.32, each H Pval 0.84.
  struct Case {
    const char* type;
    double tolerance;
  };
  // 40 nodes keep the nuclei off the sampled points: O7 and N7 weigh every node and every cell middle
  // fully, so a nucleus on one of them (41 nodes here) swells their order-1 base by the cusp's value.
  for (const Case& c : {Case{"O1", 0.5}, Case{"Z5", 2e-3}, Case{"O7", 0.02}, Case{"N7", 0.1}}) {
    calcul_option::state.integration_type = c.type;
    calcul_option::state.property_code = "D   ";
    double result = 0.0, electrons = 0.0;
    integration::integration("TOT", "UNI", result, electrons, {}, 0, {});
    EXPECT_NEAR(result, 10.0, c.tolerance) << c.type;
  }
}

}  // namespace
