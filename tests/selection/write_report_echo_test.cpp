// The report of WRIT and SAVE in a commands-file run: the file question of the vector file (or of
// the new parameters file) ends its line with the name given, and the next command starts a line of
// its own. Commands written from the WRIT dialogue: property, keep the selection, neutralise,
// origin, file name; then AXYZ with its file name.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

using testing_support::library_in_ini;
using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(WriteReportEcho, FileQuestionEndsWithTheNameAndTheNextCommandStartsItsLine) {
  const struct {
    const char* name;
    const char* commands;
    const char* question;  // the question line the report holds
    const char* answered;  // the prompt line with its answer
  } cases[] = {
      {"DIPO", "WRIT\nDIPO\nY\nN\nMASS\ndip.pdb\n", "  Dipole moment File Name ?",
       " Dipole moment File Name ? dip.pdb"},
      {"QUAD", "WRIT\nQUAD\nY\nN\nCOOR\nquad.pdb\n", " Quadrupole moment File Name ?",
       " Quadrupole moment File Name ? quad.pdb"},
      // SAVE offers a default name (water.par ends with no number to raise: parameters.current).
      {"SAVE", "SELE\nATOM O1\nSAVE\nN\nfrag.par\nEND\n", " New Params File Name ? [parameters.current]  : ",
       " New Params File Name ? [parameters.current] : frag.par"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    library_in_ini(s);
    std::filesystem::copy_file(source / "examples/water.par", s.dir / "water.par");
    s.write_file("job.inp", std::string("water.par\n") + c.commands + "AXYZ\nmol.xyz\nSTOP\n");
    ASSERT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    const std::vector<std::string> report = lines_of(Session::read_file(s.dir / "job.out"));
    std::size_t at = 0;
    while (at < report.size() && report[at] != c.question) ++at;
    ASSERT_LT(at + 1, report.size());
    EXPECT_EQ(report[at - 1], "");
    EXPECT_EQ(report[at + 1], c.answered);
    // Nothing runs on after the name: the next line is a line of its own (the command AXYZ for the
    // moments; for SAVE the line that names the file written).
    ASSERT_LT(at + 2, report.size());
    if (std::string(c.name) != "SAVE")
      EXPECT_EQ(report[at + 2].rfind("AXYZ ", 0), 0u) << report[at + 2];
    else
      EXPECT_EQ(report[at + 2], "");
  }
}

}  // namespace
