// WRIT DIPO on a model that declares EQUIV (a molecule on a special position given by its
// asymmetric unit) says that the dipole it prints is the unit's, on the console, in the report and in
// the check file; a model without EQUIV prints no such line.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::Session;

const std::string words = "this is the dipole of the asymmetric unit";

struct Texts {
  std::string console, report, check;
};

Texts writ_dipo(const std::string& model) {
  Session s;
  testing_support::library_in_ini(s);
  fs::copy_file(fs::path(QUBREX_SOURCE_DIR) / "examples" / model, s.dir / model);
  s.write_file("job.inp", model + "\nWRIT\nDIPO\nY\nN\nMASS\nEXIT\nSTOP\n");
  EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  return {s.console.output, Session::read_file(s.dir / "job.out"),
          Session::read_file(s.dir / "qubrex.check")};
}

TEST(UnitDipole, AModelWithEquivSaysWhoseDipoleItIs) {
  const Texts run = writ_dipo("water_c2c.par");
  const std::string line =
      "### warning: the model declares EQUIV 55502: " + words +
      " (the selected atoms of the parameters file, each weighted Q/MUL), not of the molecule; for a"
      " neutral unit the molecule's dipole is the sum of this dipole's images by the rotations of 55501"
      " 55502 (0 on a site with an inversion), or WRIT DIPO of the molecule written out in P1";
  for (const std::string* text : {&run.console, &run.report, &run.check}) {
    EXPECT_EQ(testing_support::count(*text, line), 1u) << *text;
  }
  // After the numbers it speaks of: the console's moduli, the report's end points of the vectors.
  EXPECT_LT(run.console.find(" module of total dipole [Debye]"), run.console.find(line));
  EXPECT_LT(run.report.find(" total  dipole moment     "), run.report.find(line));
}

TEST(UnitDipole, AModelWithoutEquivPrintsNoSuchLine) {
  const Texts run = writ_dipo("water.par");
  for (const std::string* text : {&run.console, &run.report, &run.check}) {
    EXPECT_EQ(text->find(words), std::string::npos) << *text;
    EXPECT_EQ(text->find("### warning"), std::string::npos) << *text;
  }
  EXPECT_NE(run.console.find(" module of total dipole [Debye]"), std::string::npos);
}

}  // namespace
