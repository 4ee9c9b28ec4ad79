// WRIT QUAD on a model that declares EQUIV (a molecule on a special position given by its
// asymmetric unit) says that the quadrupole it prints is the unit's, on the console, in the report
// and in the check file; a model without EQUIV prints what it printed before, with no such line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const std::string words = "this is the quadrupole of the asymmetric unit";

struct Texts {
  std::string console, report, check;
};

Texts writ_quad(const std::string& model) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(fs::path(QUBREX_SOURCE_DIR) / "examples" / model, s.dir / model);
  s.write_file("job.inp", model + "\nWRIT\nQUAD\nY\nN\nMASS\nEXIT\nSTOP\n");
  EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  return {s.console.output, Session::read_file(s.dir / "job.out"),
          Session::read_file(s.dir / "qubrex.check")};
}

TEST(UnitQuadrupole, AModelWithEquivSaysWhoseQuadrupoleItIs) {
  const Texts run = writ_quad("water_c2c.par");
  const std::string line =
      "### warning: the model declares EQUIV 55502: " + words +
      " (the selected atoms of the parameters file, each weighted Q/MUL, about the unit's own origin), not of"
      " the molecule; a quadrupole depends on its origin and the unit's images do not add up to the"
      " molecule's: write the molecule out in P1 and run WRIT QUAD on it with all its atoms selected";
  for (const std::string* text : {&run.console, &run.report, &run.check}) {
    EXPECT_EQ(testing_support::count(*text, line), 1u) << *text;
  }
  // After the numbers it speaks of: the diagonalised tensor, and in the report its eigenvectors.
  EXPECT_LT(run.console.find("----------  diagonalized teta tensor (eA**2)  ----------"),
            run.console.find(line));
  EXPECT_LT(run.report.find("----------  eigenvector coordinates  ----------"), run.report.find(line));
}

TEST(UnitQuadrupole, AModelWithoutEquivPrintsNoSuchLine) {
  const Texts run = writ_quad("water.par");
  for (const std::string* text : {&run.console, &run.report, &run.check}) {
    EXPECT_EQ(text->find(words), std::string::npos) << *text;
    EXPECT_EQ(text->find("### warning"), std::string::npos) << *text;
  }
  EXPECT_NE(run.report.find("----------  eigenvector coordinates  ----------"), std::string::npos);
}

}  // namespace
