// What the evaluators of a basin integration note (as the potential notes a nucleus within 0.05 A)
// reaches the check file as in a serial run, whatever the number of threads: its first lines, and
// the count of all that the basin assignment's sweeps (speculative traces made again included), the
// order-1 pass and the cell pass note.
#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "basins/analytic_fields.hpp"
#include "basins/basin_engine.hpp"
#include "density/notices.hpp"
#include "lib/fortran_format.hpp"
#include "shell/filemodule.hpp"
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"
#include "support/text_count.hpp"

namespace {

using basins_testing::gaussian_atoms;
using testing_support::Session;

// The notes made by the field, counted apart from the notices module, and the least distance noted.
std::atomic<long long> notes_made{0};
std::atomic<double> least_noted{1e300};

// The Gaussian atoms, noting at about one point in two hundred (chosen by the bits of the point)
// the distance to the first atom, a line that names the point: notes wherever the evaluations are.
// The writing field writes the line at once, as an evaluator that printed would on one thread: the
// lines of a serial run.
template <bool writing>
double field(const lib::Vec3& r) {
  if (std::bit_cast<std::uint64_t>(r[0]) % 211 == 0) {
    const lib::Vec3& c = gaussian_atoms()[0].centre;
    const double d = std::sqrt((r[0] - c[0]) * (r[0] - c[0]) + (r[1] - c[1]) * (r[1] - c[1]) +
                               (r[2] - c[2]) * (r[2] - c[2]));
    notes_made.fetch_add(1);
    for (double least = least_noted.load(); d < least && !least_noted.compare_exchange_weak(least, d);) {
    }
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

using testing_support::lines_with;

// A basin run as one command lists the first ten notes and closes with the number of all the notes
// of a serial run, counted here by the field itself on one thread (where each evaluation is made as
// that run makes it), and the shortest distance. Its notices are those of the field that writes its
// lines at once on one thread, line for line, and on two, four and eight threads the check file is
// that of one thread.
TEST(BasinNotices, ARunListsTheFirstNotesAndCountsThemAllOnAnyNumberOfThreads) {
  Session s;
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  gaussian_atoms() = {
      {{-0.7, 0.1, 0.0}, 10.0, 2.0}, {{0.75, 0.0, 0.2}, 8.0, 1.5}, {{0.1, 0.9, -0.3}, 3.0, 2.5}};
  const int threads_before = omp_get_max_threads();
  auto check_lines = [&](int threads, lib::Evaluator f) {
    omp_set_num_threads(threads);
    notes_made = 0;
    least_noted = 1e300;
    filemodule::state.check.flush();
    const std::size_t before = Session::read_file(s.dir / "qubrex.check").size();
    basins::BasinRun run = basins_testing::gaussian_cube_run(15, 2.5, f);
    notices::start_command();
    basins::topo_integor5zoom4x3basc(run);
    notices::end_command();
    filemodule::state.check.flush();
    return Session::read_file(s.dir / "qubrex.check").substr(before);
  };
  const std::string written = lines_with(check_lines(1, &field<true>), "short Distance");
  const long long calls = notes_made;
  const double shortest = least_noted;
  ASSERT_GT(calls, 1000);
  EXPECT_EQ(testing_support::count(written, " short Distance for POT calc "), 10u);
  const std::string closing = " short Distance for POT calc: " + std::to_string(calls) +
                              " in all, the first 10 listed; the shortest " + fortran::free_real(shortest) +
                              "\n";
  EXPECT_EQ(testing_support::count(written, closing), 1u) << closing;
  const std::string one_thread = check_lines(1, &field<false>);
  EXPECT_EQ(notes_made, calls);
  EXPECT_EQ(lines_with(one_thread, "short Distance"), written);
  for (int threads : {2, 4, 8})
    EXPECT_EQ(first_difference(one_thread, check_lines(threads, &field<false>)), "")
        << "on " << threads << " thread(s)";
  omp_set_num_threads(threads_before);
  filemodule::state.check.close();
}

}  // namespace
