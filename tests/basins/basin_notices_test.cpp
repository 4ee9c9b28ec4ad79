// What the evaluators of a basin integration note (as the potential notes a nucleus within 0.05 A)
// reaches the check file in the order of a serial run, whatever the number of threads: the basin
// assignment's sweeps (speculative traces made again included), the order-1 pass and the cell pass.
#include <gtest/gtest.h>
#include <omp.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "basins/analytic_fields.hpp"
#include "basins/basin_engine.hpp"
#include "density/notices.hpp"
#include "shell/filemodule.hpp"
#include "support/session.hpp"
#include "support/text_count.hpp"

namespace {

using basins_testing::gaussian_atoms;
using testing_support::Session;

// The Gaussian atoms, noting at about one point in two hundred (chosen by the bits of the point)
// the distance to the first atom, a line that names the point: enough lines to show their order
// wherever the evaluations are, few enough to be read quickly. The writing field writes the line at
// once, as an evaluator that printed would on one thread: the lines of a serial run.
template <bool writing>
double field(const lib::Vec3& r) {
  if (std::bit_cast<std::uint64_t>(r[0]) % 211 == 0) {
    const lib::Vec3& c = gaussian_atoms()[0].centre;
    const double d = std::sqrt((r[0] - c[0]) * (r[0] - c[0]) + (r[1] - c[1]) * (r[1] - c[1]) +
                               (r[2] - c[2]) * (r[2] - c[2]));
    if (writing)
      notices::write_short_distance(d);
    else
      notices::note({notices::Notice::Kind::short_distance, r, d});
  }
  return basins_testing::gaussian_field(r);
}

// Where two check-file texts part: the first line that differs, with its number, or nothing when
// they are the same (a readable failure where a diff of thousands of lines would not be).
std::string first_difference(const std::string& expected, const std::string& actual) {
  std::istringstream e(expected), a(actual);
  std::string le, la;
  for (int line = 1;; ++line) {
    const bool more_e = static_cast<bool>(std::getline(e, le)),
               more_a = static_cast<bool>(std::getline(a, la));
    if (!more_e && !more_a) return "";
    if (!more_e || !more_a || le != la)
      return "line " + std::to_string(line) + ": expected \"" + (more_e ? le : "<end>") + "\", got \"" +
             (more_a ? la : "<end>") + "\"";
  }
}

// On one, two, four and eight threads, the lines are those of the field that writes them at once on one
// thread: the assignment's sweeps (whose speculative traces, made again on one thread, write twice),
// the order-1 pass and the cell pass each in their serial order.
TEST(BasinNotices, TheLinesAreThoseOfASerialRunOnAnyNumberOfThreads) {
  Session s;
  filemodule::state.check.open(s.dir / "qubrex.check");
  gaussian_atoms() = {
      {{-0.7, 0.1, 0.0}, 10.0, 2.0}, {{0.75, 0.0, 0.2}, 8.0, 1.5}, {{0.1, 0.9, -0.3}, 3.0, 2.5}};
  const int threads_before = omp_get_max_threads();
  auto check_lines = [&](int threads, lib::Evaluator f) {
    omp_set_num_threads(threads);
    filemodule::state.check.flush();
    const std::size_t before = Session::read_file(s.dir / "qubrex.check").size();
    basins::BasinRun run = basins_testing::gaussian_cube_run(15, 2.5, f);
    basins::topo_integor5zoom4x3basc(run);
    filemodule::state.check.flush();
    return Session::read_file(s.dir / "qubrex.check").substr(before);
  };
  const std::string serial = check_lines(1, &field<true>);
  std::vector<std::string> noted;
  for (int threads : {1, 2, 4, 8}) noted.push_back(check_lines(threads, &field<false>));
  omp_set_num_threads(threads_before);
  // Lines in the shells of the assignment (between its first and last lines on the check file),
  // and in the cell pass (after the frequency analysis of the order-1 pass).
  const std::size_t shells = serial.find("GRIDBASIN shell"), last_shell = serial.rfind("assigning volume");
  const std::size_t analysis = serial.find("Frequency analysis");
  ASSERT_NE(shells, std::string::npos);
  ASSERT_NE(analysis, std::string::npos);
  EXPECT_GT(testing_support::count(serial.substr(shells, last_shell - shells), "short Distance"), 100u);
  EXPECT_GT(testing_support::count(serial.substr(analysis), "short Distance"), 1000u);
  for (std::size_t t = 0; t < noted.size(); ++t)
    EXPECT_EQ(first_difference(serial, noted[t]), "") << "on " << (1 << t) << " thread(s)";
  filemodule::state.check.close();
}

}  // namespace
