// Every reflection list of a run is expanded by the space group, whatever the lists before it: a
// second file, the same file again or another kind of file gives the value of a fresh run, by the
// direct and the fast synthesis of FOUR and by the crystal potential of ELEC. The crystal is P2_1/a
// (b unique), declared with its four operations written out (the inversion among them) or with the
// CENTRO mark; its independent reflections are written by hand in p21a.fdef and p21a.fcal, and
// tests/data/reflections/p21a_values.py computes the expected values from those files with numpy
// (each reflection expanded over the whole sphere by the four operations and Friedel's law, then
// summed at the point).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "xplor_map.hpp"

namespace {

using testing_support::Session;

const std::filesystem::path data = std::filesystem::path(QUBREX_TEST_DATA) / "reflections";

// numpy (p21a_values.py) at the fractional point (0.13, 0.27, 0.41), e/A^3 and e/A.
constexpr double density_fdef = 7.358359774e-03;  // FDEF, the density's DEF: Fmul - Fdefsph
constexpr double density_fcal = 2.004841909e-02;  // FCAL, A + iB
constexpr double crystal_pot = -1.822578956e-02;  // FDEF, the potential's DEF: (Fdefsph - Fmul)/(4 pi s^2)
// numpy at nodes of the 6 x 6 x 6 whole-cell grid of the fast synthesis of the FDEF density.
struct Node {
  int i, j, k;
  double value;
};
const Node fast_nodes[] = {
    {1, 2, 3, -2.119851227e-02}, {0, 0, 0, -4.042506990e-02}, {5, 1, 4, -2.489592720e-02}};

// One command of a sequence: its answers and what it must give.
enum class Gives { point, fast_map };
struct Step {
  std::string answers;
  Gives gives;
  double value;     // the point's value (Gives::point)
  std::string map;  // the map file (Gives::fast_map)
};

const char* const point = "PT\n55501\nF\n0.13 0.27 0.41\n";
// FOUR, density of an FDEF file read here; of the FDEF file in memory (no type, coefficient or merge
// question); of an FCAL file; the fast synthesis of an FDEF file into an X-PLOR map.
Step four_fdef(const std::string& file) {
  return {"FOUR\n" + file + "\nFDEF\nDEN\nDEF\nT\nS\n" + point + "N\n", Gives::point, density_fdef, {}};
}
Step four_fdef_again(const std::string& file) {
  return {"FOUR\n" + file + "\nDEN\nS\n" + point + "N\n", Gives::point, density_fdef, {}};
}
Step four_fcal(const std::string& file) {
  return {"FOUR\n" + file + "\nFCAL\nN\nT\nS\n" + point + "N\n", Gives::point, density_fcal, {}};
}
Step four_fast(const std::string& file) {
  return {"FOUR\n" + file + "\nFDEF\nDEN\nDEF\nT\nF\nXP\n1\n" + file + ".xplor\nN\n", Gives::fast_map, 0,
          file + ".xplor"};
}
// ELEC with the crystal potential at the point, its file named after the reflection file; the same
// file again asks neither the coefficients nor the merge status.
Step elec_cry(const std::string& file) {
  return {"ELEC\nCRY\nPT\n" + file + "\nPOT\nDEF\nT\nS\nF\n0.13 0.27 0.41\n\n" + file + ".pt\n",
          Gives::point,
          crystal_pot,
          {}};
}
Step elec_cry_again(const std::string& file) {
  return {"ELEC\nCRY\nPT\n" + file + "\nPOT\nS\nF\n0.13 0.27 0.41\n\n" + file + "2.pt\n",
          Gives::point,
          crystal_pot,
          {}};
}

struct Sequence {
  const char* name;
  std::vector<Step> steps;
};

// The statistic blocks of the report, in order: each point map's one value.
std::vector<double> point_values(const std::string& report) {
  static const std::regex min_line(R"(\n    min = *(\S+))");
  std::vector<double> values;
  for (auto it = std::sregex_iterator(report.begin(), report.end(), min_line); it != std::sregex_iterator();
       ++it)
    values.push_back(std::stod((*it)[1]));
  return values;
}

TEST(SecondReflectionList, EveryListGivesTheValueOfAFreshRun) {
  const std::vector<Sequence> sequences = {
      {"the same FDEF file twice", {four_fdef("a.fdef"), four_fdef_again("a.fdef")}},
      {"two FDEF files", {four_fdef("a.fdef"), four_fdef("b.fdef")}},
      {"FCAL, FDEF, FCAL", {four_fcal("a.fcal"), four_fdef("a.fdef"), four_fcal("b.fcal")}},
      {"FCAL, then the crystal potential", {four_fcal("a.fcal"), elec_cry("a.fdef")}},
      {"the crystal potential of two files", {elec_cry("a.fdef"), elec_cry("b.fdef")}},
      {"the crystal potential of the same file twice", {elec_cry("a.fdef"), elec_cry_again("a.fdef")}},
      {"the density, then the crystal potential of a copy", {four_fdef("a.fdef"), elec_cry("b.fdef")}},
      {"fast syntheses of two files", {four_fast("a.fdef"), four_fast("b.fdef")}},
      {"FCAL, then a fast synthesis", {four_fcal("a.fcal"), four_fast("a.fdef")}},
  };
  for (const char* model : {"p21a_explicit.par", "p21a_centro.par"}) {
    for (const Sequence& sequence : sequences) {
      SCOPED_TRACE(std::string(model) + ": " + sequence.name);
      Session s;
      testing_support::library_in_ini(s);
      s.write_file("model.par", Session::read_file(data / model));
      for (const char* copy : {"a", "b"}) {
        s.write_file(std::string(copy) + ".fdef", Session::read_file(data / "p21a.fdef"));
        s.write_file(std::string(copy) + ".fcal", Session::read_file(data / "p21a.fcal"));
      }
      std::string job = "model.par\n";
      for (const Step& step : sequence.steps) job += step.answers;
      s.write_file("job.inp", job + "STOP\n");
      ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");

      const std::vector<double> values = point_values(Session::read_file(s.dir / "job.out"));
      std::size_t next_point = 0;
      for (std::size_t n = 0; n < sequence.steps.size(); ++n) {
        const Step& step = sequence.steps[n];
        SCOPED_TRACE("command " + std::to_string(n + 1));
        if (step.gives == Gives::point) {
          ASSERT_LT(next_point, values.size());
          // the report's 7 digits, the coefficients in single precision
          EXPECT_NEAR(values[next_point++], step.value, 1e-6 * std::abs(step.value));
          continue;
        }
        const auto map = reflections_testing::read_xplor(s.dir / step.map);
        ASSERT_EQ(map.nx * map.ny * map.nz, 216) << step.map;
        for (const Node& node : fast_nodes)  // the map's 5 digits
          EXPECT_NEAR(map.at(node.i, node.j, node.k), node.value, 5e-5 * std::abs(node.value));
        ++next_point;  // the fast map's own statistic block
      }
    }
  }
}

// The expansion leaves the model as it was read: after FOUR, a selection saved as a parameters
// file keeps the four operators (not two under a CENTRO mark, which would drop the screw axis and
// the glide plane), and merging Friedel pairs warns of the inversion from the first run.
TEST(SecondReflectionList, ModelKeepsItsOperatorsAfterAFourierMap) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("model.par", Session::read_file(data / "p21a_explicit.par"));
  s.write_file("a.fdef", Session::read_file(data / "p21a.fdef"));
  s.write_file("job.inp", "model.par\nFOUR\na.fdef\nFDEF\nDEN\nDEF\nF\nS\n" + std::string(point) +
                              "N\nSELE\nSAVE\nN\nsaved.par\nFINI\nSTOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << Session::read_file(s.dir / "job.out");
  EXPECT_NE(
      Session::read_file(s.dir / "qubrex.check").find(" Warning !!!    space group is centrosymmetric. "),
      std::string::npos);
  const std::string saved = Session::read_file(s.dir / "saved.par");
  EXPECT_NE(saved.find("SYMM    4  P         \nX,Y,Z\n-X,-Y,-Z\n1/2-X,1/2+Y,-Z\n1/2+X,1/2-Y,Z\n"),
            std::string::npos)
      << saved;
}

}  // namespace
