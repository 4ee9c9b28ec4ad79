// Rotation of every atom's populations into the global frame: slot layout, sign conventions of the
// record, left-handed frames, multiplicities, the SPH/NEU clearing and the set-up listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "density/density_module.hpp"
#include "density/multipoles.hpp"
#include "density/rotation.hpp"
#include "density_fixtures.hpp"
#include "support/session.hpp"

namespace {

using namespace density_fixtures;

// One atom with the given local frame (rows, Cartesian) in a cubic cell of edge 1.
density::DensityModel one_atom(const Mat3& frame, const std::string& code, int level) {
  density::DensityModel m;
  m.frac2orth = identity();
  density::ModelAtom a;
  a.axis_code = code;
  a.level = level;
  a.species = 1;
  for (int r = 0; r < 3; ++r)
    for (int k = 0; k < 3; ++k) a.local_axes[3 * r + k] = frame[r][k];
  for (int j = 0; j < 50; ++j) a.pop[j] = 0.01 * (j + 1);
  m.atoms.push_back(a);
  m.species = {heavy_species("C   ", 4.0)};
  m.kappa = {{1, 1, 1, 1, 1, 1, 1, 1}};
  return m;
}

// Record order (m = 0, then 1+, 1-, 2+, 2-, ...) to rotation order (l+, l-, ..., 1+, 1-, 0).
std::array<double, 13> rotation_order(const std::array<double, 50>& pop, int l) {
  std::array<double, 13> v{};
  const int offset = l * l + 1;
  if (l == 1) return {pop[2], pop[3], pop[4]};
  v[2 * l] = pop[offset];
  for (int k = 1; k <= l; ++k) {
    v[2 * (l - k)] = pop[offset + 2 * k - 1];
    v[2 * (l - k) + 1] = pop[offset + 2 * k];
  }
  return v;
}

TEST(PlmRotation, GlobalFrameKeepsRecordPopulationsWithItsSignConventions) {
  for (const std::string code : {" XY", "-XY"}) {
    auto model = one_atom(identity(), code, 7);
    multipoles::PlmArray plm;
    density::plm_rotation(plm, model);
    const auto& pop = model.atoms[0].pop;
    EXPECT_DOUBLE_EQ(plm[0][0], 0.07957747 * pop[1]);
    EXPECT_EQ(plm[0][25], 0.0);
    const int first[7] = {0, 2, 5, 10, 17, 27, 38};
    for (int l = 1; l <= 6; ++l) {
      const auto v = rotation_order(pop, l);
      for (int c = 0; c < 2 * l + 1; ++c) {
        const int m = l + 1 - (c + 2) / 2;
        double expected = v[c];
        if ((l == 3 && c == 1) || (l == 4 && c == 3) || l == 5) expected = -expected;
        if (code[0] == '-' && (l + m) % 2 == 1) expected = -expected;
        EXPECT_NEAR(plm[0][first[l] - 1 + c], expected, 1e-14) << code << " l=" << l << " c=" << c;
      }
    }
  }
}

TEST(PlmRotation, LevelOneAndDipoleAlongTheLocalZ) {
  auto mono = one_atom(identity(), " XY", 1);
  multipoles::PlmArray plm;
  density::plm_rotation(plm, mono);
  for (int j = 1; j < 50; ++j) EXPECT_EQ(plm[0][j], 0.0);
  // Local z along the global X: local x = Y, y = Z, z = X.
  auto model = one_atom({{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}, " XY", 2);
  model.atoms[0].pop.fill(0.0);
  model.atoms[0].pop[4] = 1.0;
  model.atoms[0].multiplicity = 0.0;
  density::plm_rotation(plm, model);
  EXPECT_NEAR(plm[0][1], 1.0, 1e-14);
  EXPECT_NEAR(plm[0][2], 0.0, 1e-14);
  EXPECT_NEAR(plm[0][3], 0.0, 1e-14);
  EXPECT_EQ(model.atoms[0].multiplicity, 1.0);
}

TEST(PlmRotation, SphericalKindsKeepOnlyP00AndTheSetUpListsTheAtoms) {
  testing_support::Session session;  // its own directory: builds may run their tests at once
  const auto path = session.dir / "density_setup_listing.check";
  filemodule::reset();
  filemodule::state.check.open(path);
  auto model = one_atom(identity(), " XY", 7);
  model.atoms[0].name = "C1   ";
  for (const char* kind : {"SPH ", "NEU "}) {
    density::prepare(model, images_of(model), {}, kind);
    const auto& col = multipoles::state.plm_values[0];
    EXPECT_NE(col[0], 0.0);
    for (int j = 1; j < 50; ++j) EXPECT_EQ(col[j], 0.0) << kind << " slot " << j + 1;
  }
  filemodule::state.check.close();
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  EXPECT_NE(text.find("   1 NVAL C1       4."), std::string::npos);
  EXPECT_NE(text.find("sum val electron          4.000"), std::string::npos);
  EXPECT_NE(text.find("C1     XY"), std::string::npos);  // the Euler line of the atom
  filemodule::reset();
  std::filesystem::remove(path);
}

}  // namespace
