// The far potential of neutral molecules on the real program: ELEC at single points on both sides of
// the fading shell, against the point multipoles of the atoms worked out from the parameters file
// (tests/electrostatics/point_multipoles.hpp), faded by the molecule's nearest atom.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "electrostatics/point_multipoles.hpp"
#include "support/binary_run.hpp"
#include "support/session.hpp"

namespace {

using testing_support::run_binary;
using testing_support::Session;
namespace pm = point_multipoles;

// The value of the point file's line " Electrostatic potential KIND = value".
double point_value(const std::string& text, const std::string& kind) {
  const std::string label = "Electrostatic potential " + kind + " =";
  const auto at = text.find(label);
  if (at == std::string::npos) return std::nan("");
  return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The water (the shipped example) along its dipole and against it, and a neutral chain 20 A
// long with no dipole, whose far field is its quadrupole: up to 34.5 A from the nearest atom the
// molecule keeps its multipoles (also where its farthest atoms lie beyond 35 A), then fades as a whole.
TEST(FarPotential, NeutralMoleculesKeepTheirMultipolesUpToTheShell) {
  struct Case {
    const char* name;
    pm::Model model;
    std::vector<double> distances;  // from the centre
  };
  const std::vector<Case> cases = {{"water", pm::water(), {30.0, 34.6, 34.8, 35.2, 36.0}},
                                   {"chain", pm::chain(), {25.0, 40.0, 44.0, 44.8, 45.4}}};
  for (const Case& c : cases) {
    Session s;
    s.write_file("model.par",
                 c.name == std::string("water")
                     ? Session::read_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par")
                     : pm::parameters_file(c.model));
    const pm::Vec3 centre{c.model.cell / 2, c.model.cell / 2, c.model.cell / 2};
    struct Point {
      pm::Vec3 r;
      std::string kind, file;
    };
    std::vector<Point> points;
    std::string job = "model.par\n";
    for (const pm::Vec3& dir :
         {pm::Vec3{0, 1, 0}, pm::Vec3{0, -1, 0}, pm::Vec3{1, 0, 0}, pm::Vec3{0.6, 0.48, -0.64}})
      for (double t : c.distances)
        for (const char* kind : {"TOT", "QUA"}) {
          const Point p{{centre[0] + t * dir[0], centre[1] + t * dir[1], centre[2] + t * dir[2]},
                        kind,
                        "pt" + std::to_string(points.size()) + ".txt"};
          char xyz[100];
          std::snprintf(xyz, sizeof xyz, "%.6f %.6f %.6f", p.r[0], p.r[1], p.r[2]);
          job += "ELEC\n" + p.kind + "\nPT\n\nA\n" + xyz + "\n\n" + p.file + "\n";
          points.push_back(p);
        }
    s.write_file("job.inp", job + "STOP\n");
    ASSERT_EQ(run_binary(s, "job.inp"), 0) << Session::read_file(s.dir / "console.txt");
    int faded = 0, whole_beyond_reach = 0;
    for (const Point& p : points) {
      const double nearest = pm::nearest_atom(c.model, p.r);
      const double w = pm::fade(nearest);
      const double expected =
          w * pm::potential(c.model, p.r, p.kind == "TOT" ? pm::all_terms : pm::quadrupoles_only);
      const double v = point_value(Session::read_file(s.dir / p.file), p.kind);
      // The file has six digits.
      EXPECT_NEAR(v, expected, pm::table_error(c.model, p.r, false) + 1e-6 * std::abs(expected))
          << c.name << " " << p.kind << " at " << p.r[0] << " " << p.r[1] << " " << p.r[2];
      faded += w > 0 && w < 1;
      for (const auto& a : c.model.atoms)
        if (nearest < 34.5 && std::hypot(p.r[0] - a.xyz[0], p.r[1] - a.xyz[1], p.r[2] - a.xyz[2]) > 35.0) {
          ++whole_beyond_reach;
          break;
        }
    }
    EXPECT_GT(faded, 0) << c.name;
    EXPECT_GT(whole_beyond_reach, 0) << c.name;
  }
}

}  // namespace
