// Rotation of every atom's populations into the global frame: the rotated slots against harmonics
// worked out here (random frames, both hands), level one, multiplicities, the SPH/NEU clearing and
// the set-up listing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "density/density_module.hpp"
#include "density/multipoles.hpp"
#include "density/rotation.hpp"
#include "density_fixtures.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "support/open_stream.hpp"  // for open_stream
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

// Real spherical harmonics worked out here, independently of the program's polynomials and
// constants: P_l^m(cos theta) without the (-1)^m phase, times cos(m phi) or sin(m phi), scaled so that
// the absolute value integrates to 2 over the unit sphere.
double legendre(int l, int m, double z) {
  double pmm = 1.0;  // P_m^m = (2m-1)!! (1 - z^2)^(m/2)
  for (int k = 1; k <= m; ++k) pmm *= (2.0 * k - 1.0) * std::sqrt(std::max(0.0, 1.0 - z * z));
  if (l == m) return pmm;
  double below = pmm, p = z * (2.0 * m + 1.0) * pmm;
  for (int n = m + 2; n <= l; ++n) {
    const double next = ((2.0 * n - 1.0) * z * p - (n + m - 1.0) * below) / (n - m);
    below = p;
    p = next;
  }
  return p;
}

// The integral of |P_l^m(cos theta) t(m phi)| over the sphere: the phi part is 4 (2 pi for m = 0);
// the theta part is summed by Simpson's rule between the sign changes of P_l^m.
double absolute_integral(int l, int m) {
  const auto f = [&](double t) { return legendre(l, m, std::cos(t)) * std::sin(t); };
  std::vector<double> ends{0.0};
  const int samples = 4000;
  for (int k = 1; k <= samples; ++k) {
    double a = std::numbers::pi * (k - 1) / samples, b = std::numbers::pi * k / samples;
    if (f(a) * f(b) >= 0 || k == 1 || k == samples) continue;
    for (int it = 0; it < 60; ++it) {
      const double c = 0.5 * (a + b);
      (f(a) * f(c) <= 0 ? b : a) = c;
    }
    ends.push_back(0.5 * (a + b));
  }
  ends.push_back(std::numbers::pi);
  double theta = 0.0;
  for (std::size_t e = 1; e < ends.size(); ++e) {
    const int n = 400;
    const double h = (ends[e] - ends[e - 1]) / n;
    double piece = std::abs(f(ends[e - 1])) + std::abs(f(ends[e]));
    for (int k = 1; k < n; ++k) piece += (k % 2 == 1 ? 4.0 : 2.0) * std::abs(f(ends[e - 1] + k * h));
    theta += piece * h / 3.0;
  }
  return theta * (m == 0 ? 2.0 * std::numbers::pi : 4.0);
}

struct Component {
  int m = 0;
  bool sine = false;
};

double harmonic(int l, Component c, const Vec3& u) {
  static std::map<std::pair<int, int>, double> scale;
  auto& s = scale[{l, c.m}];
  if (s == 0.0) s = 2.0 / absolute_integral(l, c.m);
  const double phi = std::atan2(u[1], u[0]);
  return s * legendre(l, c.m, u[2]) * (c.sine ? std::sin(c.m * phi) : std::cos(c.m * phi));
}

// Component k of order l: in the atom record (order 1: 1+, 1-, 0; then 0, 1+, 1-, 2+, 2-, ...) and
// in the rotated slots (l+, l-, (l-1)+, ..., 1+, 1-, 0).
Component record_component(int l, int k) {
  if (l == 1) return k == 2 ? Component{0, false} : Component{1, k == 1};
  return k == 0 ? Component{0, false} : Component{(k + 1) / 2, k % 2 == 0};
}
Component slot_component(int l, int k) {
  return k == 2 * l ? Component{0, false} : Component{l - k / 2, k % 2 == 1};
}

// The convention of the parameters file: these record components describe the harmonic with the
// opposite sign.
double record_sign(int l, Component c) {
  return (c.sine && c.m == 3 && (l == 3 || l == 4)) || l == 5 ? -1.0 : 1.0;
}

// A left-handed axis code names the same two axes as its right-handed twin and reverses the third:
// -XY reverses z, -XZ reverses y, -YZ reverses x.
Vec3 user_frame_coordinates(const Mat3& frame, const std::string& code, const Vec3& u) {
  Vec3 v = density_fixtures::mat_vec(frame, u);
  if (code[0] == '-') {
    if (code.find('X') == std::string::npos) v[0] = -v[0];
    if (code.find('Y') == std::string::npos) v[1] = -v[1];
    if (code.find('Z') == std::string::npos) v[2] = -v[2];
  }
  return v;
}

// The populations, in the atom's own (possibly left-handed) frame, and the rotated slots describe
// the same density: at random directions the slots with the harmonics of the global frame give what
// the record gives with the harmonics of the atom's frame, for random frames and both hands.
TEST(PlmRotation, RotatedSlotsDescribeTheRecordsFunctionInEveryFrame) {
  std::mt19937 gen(5);
  std::uniform_real_distribution<double> uni(-1.0, 1.0);
  std::normal_distribution<double> g;
  std::vector<Mat3> frames{identity(), {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}};
  for (int f = 0; f < 6; ++f) frames.push_back(density_fixtures::random_rotation(gen));
  const int first[7] = {0, 2, 5, 10, 17, 27, 38};  // first slot of each order (1-based)
  for (const std::string code : {" XY", "-XY", "-XZ", "-YZ"}) {
    for (const Mat3& frame : frames) {
      auto model = one_atom(frame, code, 7);
      for (int j = 1; j < 50; ++j) model.atoms[0].pop[j] = uni(gen);
      multipoles::PlmArray plm;
      density::plm_rotation(plm, model);
      const auto& pop = model.atoms[0].pop;
      EXPECT_DOUBLE_EQ(plm[0][0], 0.07957747 * pop[1]);
      EXPECT_EQ(plm[0][25], 0.0);
      for (int l = 1; l <= 6; ++l) {
        for (int point = 0; point < 8; ++point) {
          const Vec3 u = density_fixtures::unit({g(gen), g(gen), g(gen)});
          const Vec3 v = user_frame_coordinates(frame, code, u);
          double global = 0.0, local = 0.0;
          for (int k = 0; k < 2 * l + 1; ++k) {
            global += plm[0][first[l] - 1 + k] * harmonic(l, slot_component(l, k), u);
            const Component c = record_component(l, k);
            local += pop[l * l + 1 + k] * record_sign(l, c) * harmonic(l, c, v);
          }
          // The program's normalisation constants have six digits.
          EXPECT_NEAR(global, local, 2e-4) << "code \"" << code << "\" l=" << l;
        }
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
  testing_support::open_stream(filemodule::state.check, path, std::ios::out);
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
