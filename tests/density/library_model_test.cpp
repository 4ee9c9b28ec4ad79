// The shipped example model with the species of the shipped library: the density set-up reads the
// parameters file's atoms and the library's wave functions, and every kind can be evaluated.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>

#include "atomtypes/set_library.hpp"
#include "density/density_module.hpp"
#include "density/density_setup.hpp"
#include "density/laplacian.hpp"
#include "density_fixtures.hpp"
#include "loader/readpar.hpp"
#include "model/molecule_module.hpp"
#include "model/params.hpp"
#include "shell/calcul_option.hpp"
#include "shell/data_files.hpp"     // for parfile_name
#include "shell/filemodule.hpp"     // for the file table
#include "shell/library_files.hpp"  // for tablfile_name, wavefile_name
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

void load_water(testing_support::Session& s) {
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  run_mode::state.inpexist = 1;
  run_mode::state.msg_unit = filemodule::Stream::report;
  filemodule::state.workdir = std::string(QUBREX_SOURCE_DIR) + "/";
  library_files::state.tablfile_name = "LibKelpo/kelpo.tab";
  library_files::state.wavefile_name = "LibKelpo/WAVEF";
  data_files::state.parfile_name = std::string("%") + QUBREX_SOURCE_DIR + "/examples/water.par";
  model::readpar(1);
  species::set_library();
}

double setup_and_evaluate(const std::string& kind, const std::array<double, 3>& p) {
  const auto& mol = params::mol;
  calcul_option::state.DENSTYPE = kind + " ";
  density::density_setup(density_fixtures::model_atoms(mol), mol.natom);
  return density_module::density(p);
}

TEST(LibraryModel, WaterFromTheShippedExampleAndLibrary) {
  testing_support::Session s;
  load_water(s);
  ASSERT_EQ(params::mol.natom, 3);
  // The species' spherical densities integrate to their core electrons and to one valence electron,
  // and their terms are pairs of the library's Slater functions.
  density::DensityModel model = density::model_from_globals();
  model.load_species(model);
  for (const auto& sp : model.species) {
    double core = 0, valence = 0;
    for (int o = 0; o < 4; ++o) {
      for (const auto& t : sp.orbital[o]) {
        double f = 1;
        for (int k = 2; k <= t.power + 2; ++k) f *= k;
        const double radial = 4 * std::numbers::pi * f / std::pow(t.zeta, t.power + 3);
        core += t.core * radial;
        valence += t.valence * radial;
      }
    }
    EXPECT_NEAR(core, sp.name == "O   " ? 2.0 : 0.0, 1e-6) << sp.name;
    EXPECT_NEAR(valence, 1.0, 1e-6) << sp.name;
    EXPECT_FALSE(sp.basis_zeta[0].empty()) << sp.name;
  }
  // Kind algebra at random points around the molecule.
  const auto o = molecule_module::frac_to_orth(params::mol, params::mol.atom[0].xyz);
  std::mt19937 gen(60);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (int n = 0; n < 5; ++n) {
    const std::array<double, 3> p = {o[0] + u(gen), o[1] + u(gen), o[2] + u(gen)};
    std::map<std::string, double> v;
    for (const char* kind : {"TOT", "COR", "VAL", "NEU", "DEF", "NVA", "MUL", "DIP", "QUA"})
      v[kind] = setup_and_evaluate(kind, p);
    const double tol = 1e-12 * (std::abs(v["TOT"]) + 1);
    EXPECT_GT(v["TOT"], 0.0);
    EXPECT_NEAR(v["TOT"], v["COR"] + v["VAL"], tol);
    EXPECT_NEAR(v["DEF"], v["TOT"] - v["NEU"], tol);
    EXPECT_NEAR(v["NEU"], v["COR"] + v["NVA"], tol);
    EXPECT_NEAR(v["MUL"], v["DIP"] + v["QUA"], tol);
  }
  // At the oxygen nucleus the 1s pair dominates: 2 Z^3 / (pi a0^3) with an effective Z near 7.7
  // gives about 1940 e/A^3, the 2s shell adds a few per cent.
  const double at_nucleus = setup_and_evaluate("TOT", o);
  EXPECT_GT(at_nucleus, 1900.0);
  EXPECT_LT(at_nucleus, 2300.0);
  EXPECT_LT(density::laplacian({o[0] + 0.05, o[1], o[2]}), 0.0);
}

}  // namespace
