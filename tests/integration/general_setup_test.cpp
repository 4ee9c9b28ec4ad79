// The general integration set-up: the energy run's type question and its atom-pair path through the
// energy layer's hook, on the water model.
#include <gtest/gtest.h>

#include <filesystem>

#include "integration/inte_command.hpp"
#include "model/params.hpp"
#include "shell/calcul_option.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "symmetry/symmmodule.hpp"

namespace {

using testing_support::Session;

TEST(GeneralSetup, EnergyRunTakesTheAtomPairPathOfTheEnergyLayer) {
  Session s;
  testing_support::library_in_ini(s);
  std::filesystem::copy_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par",
                             s.dir / "water.par");
  // A run that loads the model and leaves both fragments chosen (the whole molecule, 55501).
  s.write_file("job.inp", "water.par\nSTAT\nTOT\nPT\n\n\n5.0 5.0 5.0\n\n\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0);
  auto& mol = params::mol;
  mol.maskatom.assign(mol.natom, 1);
  mol.maskelec.assign(mol.natom, 1);
  auto& sm = symmmodule::state;
  sm.den = {1, {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}}, {{0, 0, 0}}, {63}, {"  "}, {"55501           "}};
  sm.pot = sm.den;
  calcul_option::state.property_code = "E   ";
  filemodule::state.inpexist = 0;  // the answers from the scripted console

  // Without the energy layer the atom-pair types are not available.
  s.console.input = {"SP"};
  EXPECT_THROW(integration::prepar_integration("TOT", "NEU"), shell::RunEnd);
  EXPECT_NE(s.console.output.find("is not available in this build"), std::string::npos);

  bool bu = false;
  integration::energy_calculation_hook = [&bu](std::string_view d, std::string_view p, bool buckingham) {
    EXPECT_EQ(d, "TOT");
    EXPECT_EQ(p, "NEU");
    bu = buckingham;
    return -42.5;
  };
  s.console.input = {""};  // the default, BU
  s.console.output.clear();
  try {
    integration::prepar_integration("TOT", "NEU");
  } catch (const shell::RunEnd&) {
    FAIL() << s.console.output;
  }
  integration::energy_calculation_hook = nullptr;
  EXPECT_TRUE(bu);
  EXPECT_EQ(calcul_option::state.integration_type, "BU");
  EXPECT_NE(
      s.console.output.find(" The energy DENS_TOT * POT_NEU is :         -42.5000 kJ/mol    sym: 55501"),
      std::string::npos)
      << s.console.output;
}

}  // namespace
