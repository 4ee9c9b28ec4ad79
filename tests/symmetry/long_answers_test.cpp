// The answers of a layer or shell request are read whole: codes, vectors and widths keep their
// meaning however far along their lines they stand, from a commands file and at the console.
#include <gtest/gtest.h>

#include <string>

#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"
#include "symmetry/kept_symmetry.hpp"
#include "symmetry/model_fixture.hpp"

namespace {

// The codes kept for a shell request (SHEL) answered with the given lines.
int kept_for(const std::vector<std::string>& lines, bool commands_file) {
  symmetry_testing::P21cSession s;
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  if (commands_file) {
    auto& st = filemodule::state;
    st.cmdfile_name = s.write_file("job.inp", text).string();
    testing_support::open_stream(st.cmdfile, st.cmdfile_name, std::ios::in);
    run_mode::state.inpexist = 1;
    run_mode::state.input_unit = filemodule::Stream::cmdfile;
  } else {
    s.console.terminal = true;
    s.console.input.assign(lines.begin(), lines.end());
  }
  symmetry::symtokeep();
  return symmmodule::state.nkeep;
}

TEST(Symtokeep, WideAnswersOfAShellRequestKeepTheirMeaning) {
  const std::string gap(30, ' ');
  // Shells 1 to 2 around two reference operations: 2 x (5^3 - 1) codes.
  const std::vector<std::string> compact = {"SHEL", "55501 55502", "1 0 0", "0 1 0", "0 0 1", "1 2"};
  const std::vector<std::string> wide = {
      "SHEL",         "55501" + gap + "55502", "1" + gap + "0 0", "0 1" + gap + "0", "0 0" + gap + "1",
      "1" + gap + "2"};
  for (const bool commands_file : {true, false}) {
    SCOPED_TRACE(commands_file ? "commands file" : "console");
    EXPECT_EQ(kept_for(compact, commands_file), 2 * (5 * 5 * 5 - 1));
    EXPECT_EQ(kept_for(wide, commands_file), 2 * (5 * 5 * 5 - 1));
  }
}

}  // namespace
