// A run on fewer threads than asked, because the system lets it start no more: it says so, and its
// map is the same to the last digit.
#include <gtest/gtest.h>
#include <omp.h>

#include <filesystem>
#include <string>

#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

using testing_support::Session;

TEST(WorkerThreads, FewerThreadsThanAskedGiveTheSameMapAndAreTold) {
  const int original = omp_get_max_threads();
  constexpr int kAsked = 6;
  struct Case {
    int capacity;  // threads the system lets the run start beside its own
    const char* told;
  };
  const Case cases[] = {
      {1 << 20, ""},
      {2,
       " the system lets this run start 2 threads of the 6 asked (a limit on memory or on processes):\n"
       " the calculations run on fewer threads, with the same results\n"},
      {0,
       " the system lets this run start 1 threads of the 6 asked (a limit on memory or on processes):\n"
       " the calculations run on fewer threads, with the same results\n"},
  };
  std::string first_cube;
  for (const Case& c : cases) {
    omp_set_num_threads(kAsked);
    Session s;
    s.console.thread_capacity = c.capacity;
    testing_support::library_in_ini(s);
    s.write_file("n2.par", Session::read_file(std::filesystem::path(QUBREX_TEST_DATA) / "e2e/n2.par"));
    s.write_file("job.inp", "n2.par\nSTAT\nTOT\nCU\n\n\n\n\n\n\n\n\n24 25 26\n\n\n");
    EXPECT_EQ(s.run({(s.dir / "job.inp").string()}), 0) << s.console.output;
    // The values, past the title lines (the second names the session's folder).
    std::string cube = Session::read_file(s.dir / "gridmap.cube");
    cube.erase(0, cube.find('\n', cube.find('\n') + 1));
    ASSERT_GT(cube.size(), 24u * 25u * 26u * 13u);
    if (first_cube.empty()) first_cube = cube;
    EXPECT_TRUE(cube == first_cube) << "threads the system allows: " << c.capacity;
    const int threads = c.capacity >= kAsked ? kAsked : std::max(1, c.capacity);
    EXPECT_EQ(omp_get_max_threads(), threads);
    const std::string report = Session::read_file(s.dir / "job.out");
    if (*c.told == '\0') {
      EXPECT_EQ(report.find("threads of the"), std::string::npos);
      EXPECT_EQ(s.console.output.find("threads of the"), std::string::npos);
    } else {
      EXPECT_NE(report.find(c.told), std::string::npos) << report;
      EXPECT_NE(s.console.output.find(c.told), std::string::npos) << s.console.output;
    }
  }
  omp_set_num_threads(original);
}

}  // namespace
