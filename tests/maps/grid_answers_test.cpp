// Answers that are well formed and still define no grid or no mask, written in commands files from
// the questions of PLAN, CYLI and the cube limits: refused with their reason, the default taken where
// it defines one, the run ended naming the commands-file line where it does not; at the console the
// question is asked again and the journal keeps the answer taken. A grid beyond memory is refused
// before anything is computed, and ELEC offers the margin of a potential map in a fresh run.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::count;
using testing_support::library_in_ini;
using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

void prepare(Session& s) {
  library_in_ini(s);
  s.write_file("water.par", Session::read_file(source / "examples/water.par"));
}

// A mask command on a cube around water with a 2 A margin: its answers up to the grid (lines 2 to
// 12 of the commands file), then the mask's own answers from line 13, then the file name.
std::string mask_job(const std::string& command, const std::vector<std::string>& mask_answers) {
  std::string text = "water.par\n" + command + "\nCU\n\n\n2.0\n\n\n\n\n\n4 4 4\n";
  for (const auto& a : mask_answers) text += a + "\n";
  return text + "mask.cube\nSTOP\n";
}

// STAT TOT on a cube with a 1.5 A margin: the origin is line 9, the far corner line 11, the point
// counts line 13.
std::string cube_job(const std::string& origin, const std::string& corner, const std::string& counts) {
  return "water.par\nSTAT\nTOT\nCU\n\n\n1.5\n\n" + origin + "\n\n" + corner + "\n\n" + counts +
         "\ndensity.cube\nSTOP\n";
}

struct Case {
  const char* name;
  std::string job;
  int status;
  std::string said;  // on the console, with the place of the answer
  std::string file;  // the file written, or none
};

TEST(GridAnswers, AnswersThatDefineNothingAreRefusedWithTheirReason) {
  const std::vector<Case> cases = {
      {"plane without normal", mask_job("PLAN", {"0 0 0 5"}), 0,
       "answer refused at line 13 of job.inp: \"0 0 0 5\" to the question \"H K L  U  [ 1. 0. 0. 0. ]  :\"; "
       "the normal (H K L) is 0 0 0: the answer defines no plane: the default(s) 1 0 0 0 taken",
       "mask.cube"},
      {"cylinder plane without normal", mask_job("CYLI", {"0 0 0 1", "0 0 1 5", "1.0"}), 0,
       "answer refused at line 13 of job.inp: \"0 0 0 1\"", "mask.cube"},
      {"parallel planes", mask_job("CYLI", {"1 0 0 5", "2 0 0 3", "1.0"}), 0,
       "answer refused at line 14 of job.inp: \"2 0 0 3\" to the question \"H2 K2 L2  A2  equation of "
       "plane2:\"; the normal 2 0 0 of plane 2 is parallel to the normal 1 0 0 of plane 1: the planes meet "
       "in "
       "no line, and the cylinder has no axis: the default(s) 1 1 1 0 taken",
       "mask.cube"},
      // The default planes are the same plane: nothing can stand in for the answer.
      {"default planes", mask_job("CYLI", {"", "", "1.0"}), 1,
       "the default answer \"1 1 1 0\" (line 14 of job.inp) is refused:", ""},
      {"coincident planes", mask_job("CYLI", {"1 1 1 0", "2 2 2 0", "1.0"}), 1,
       "the answer \"2 2 2 0\" (line 14 of job.inp) is refused:", ""},
      {"radius 0", mask_job("CYLI", {"1 0 0 5", "0 0 1 5", "0"}), 0,
       "answer refused at line 15 of job.inp: \"0\" to the question \"radius of cylinder ?\"; "
       "the radius 0 is not above 0: the cylinder encloses no point: the default(s) 1 taken",
       "mask.cube"},
      {"negative radius", mask_job("CYLI", {"1 0 0 5", "0 0 1 5", "-2"}), 0, "the radius -2 is not above 0",
       "mask.cube"},
      // An origin beyond the far corner the box offers, the far corner left at its default.
      {"origin above its maximum", cube_job("20 20 20", "", "5 5 5"), 1,
       "the default answer \"7.25702 7.0858 6.5\" (line 11 of job.inp) is refused:", ""},
      {"far corner below the origin", cube_job("", "-5 -5 -5", "5 5 5"), 0,
       "answer refused at line 11 of job.inp: \"-5 -5 -5\"", "density.cube"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    prepare(s);
    s.write_file("job.inp", c.job);
    EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), c.status) << s.console.output;
    EXPECT_NE(s.console.output.find(c.said), std::string::npos) << s.console.output;
    if (c.file.empty()) {
      EXPECT_FALSE(std::filesystem::exists(s.dir / "mask.cube"));
      EXPECT_FALSE(std::filesystem::exists(s.dir / "density.cube"));
    } else {
      EXPECT_TRUE(std::filesystem::exists(s.dir / c.file));
    }
  }
}

// At the console a refused answer is asked again with its reason; the journal holds the answer
// taken only, and replays to the same mask.
TEST(GridAnswers, ConsoleAsksAgainAndTheJournalReplaysTheRun) {
  Session s;
  prepare(s);
  // Answers the journal keeps as typed: the origin, the far corner and the margins are given.
  s.console.input = {"water.par", "PLAN",    "CU", "",      "",        "2.0",     "",           "3 3 3",
                     "",          "7 8 6.5", "6",  "4 4 4", "0 0 0 5", "0 0 1 5", "plane.cube", "QUIT"};
  ASSERT_EQ(s.run({}), 0) << s.console.output;
  EXPECT_NE(s.console.output.find("the normal (H K L) is 0 0 0: the answer defines no plane"),
            std::string::npos);
  EXPECT_NE(s.console.output.find("give another answer"), std::string::npos);
  const std::string journal = Session::read_file(s.dir / "qubrex.inp");
  EXPECT_EQ(journal.find("0.0000    0.0000    0.0000"), std::string::npos) << journal;
  EXPECT_EQ(count(journal, "5.0000"), 1u) << journal;
  const std::string typed = Session::read_file(s.dir / "plane.cube");
  ASSERT_FALSE(typed.empty());
  std::filesystem::rename(s.dir / "plane.cube", s.dir / "typed.cube");

  testing_support::reset_all_modules();
  const std::filesystem::path home = s.home;
  s.console = platform::ScriptedPlatform{};
  s.console.environment["HOME"] = home.string();
  s.write_file("replay.inp", journal);
  ASSERT_EQ(s.run({(s.dir / "replay.inp").string()}), 0) << s.console.output;
  EXPECT_EQ(s.console.output.find("answer refused"), std::string::npos) << s.console.output;
  // The same grid and values (the second title line names the parameters file as it was given).
  const std::string replayed = Session::read_file(s.dir / "plane.cube");
  const auto after_titles = [](const std::string& text) {
    return text.substr(text.find('\n', text.find('\n') + 1));
  };
  EXPECT_EQ(after_titles(replayed), after_titles(typed));
}

TEST(GridAnswers, GridBeyondMemoryIsRefusedFastNamingTheAnswer) {
  Session s;
  prepare(s);
  s.write_file("job.inp", cube_job("", "", "100000 100000 100000"));
  EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 1);
  const std::string& out = s.console.output;
  EXPECT_NE(
      out.find("the grid of 100000 x 100000 x 100000 points needs 8.00E+06 GB of memory for its values"),
      std::string::npos)
      << out;
  EXPECT_NE(out.find("the answer \"100000 100000 100000\" (line 13 of job.inp) to the question \"Number of "
                     "points nx, ny, nz"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("ERROR ALLOCATION MEMORY"), std::string::npos);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_EQ(report.find("*****"), std::string::npos) << report;
  EXPECT_NE(report.find("Number of grid points : 100000 100000 100000"), std::string::npos) << report;
  EXPECT_FALSE(std::filesystem::exists(s.dir / "density.cube"));
}

// The potential's margin around the atoms, 6.0 A on a cube, in a fresh run as after a density map.
TEST(GridAnswers, ElecOffersThePotentialMarginInAFreshRun) {
  Session s;
  prepare(s);
  const std::string elec = "ELEC\nTOT\nCU\n\n\n\n\n\n\n\n\n3 3 3\npot.cube\n";
  s.write_file("job.inp", "water.par\n" + elec + "STAT\nTOT\nCU\n\n\n\n\n\n\n\n\n3 3 3\nrho.cube\n" +
                              std::string(elec).replace(elec.find("pot.cube"), 8, "pot2.cube") + "STOP\n");
  ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_EQ(count(report, "GRID SIZE : Margin around selected Atoms ? [6.0]"), 2u) << report;
  EXPECT_EQ(count(report, "GRID SIZE : Margin around selected Atoms ? [3.0]"), 1u) << report;
  EXPECT_EQ(count(report, " Default grid dimension = 6.0 Angstrom margin around molecule"), 2u) << report;
  // Both potential cubes span the atoms' box widened by 6 A: the same header.
  const std::string first = Session::read_file(s.dir / "pot.cube"),
                    second = Session::read_file(s.dir / "pot2.cube");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first.substr(first.find('\n', first.find('\n') + 1)),
            second.substr(second.find('\n', second.find('\n') + 1)));
}

}  // namespace
