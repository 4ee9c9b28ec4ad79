// The real platform's count of the threads the system lets the process start, with the stack an
// OpenMP worker gets.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/platform.hpp"
#include "support/sanitized.hpp"

namespace {

using testing_support::kSanitized;

TEST(ThreadProbe, StartsAsManyThreadsAsAskedWhenNothingLimitsThem) {
  platform::install(nullptr);
  EXPECT_EQ(platform::current().startable_threads(0), 0);
  EXPECT_EQ(platform::current().startable_threads(5), 5);
}

// Under a limit on memory the count follows the workers' stack as OpenMP reads it from the
// environment: 512 MB of room hold fewer than 8 stacks of 64 MB, and many stacks of the default.
TEST(ThreadProbe, CountsTheWorkersStacksAMemoryLimitHolds) {
  if (kSanitized) GTEST_SKIP() << "a sanitizer's own memory makes a limit on memory meaningless";
  struct Case {
    const char* stack;  // OMP_STACKSIZE; nullptr: not set
    bool large;
  };
  const Case cases[] = {{"64M", true},    {" 65536 ", true}, {"64 m", true}, {"1g", true},
                        {nullptr, false}, {"a lot", false},  {"64X", false}};
  for (const Case& c : cases) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      if (c.stack != nullptr)
        setenv("OMP_STACKSIZE", c.stack, 1);
      else
        unsetenv("OMP_STACKSIZE");
      unsetenv("GOMP_STACKSIZE");
      // The memory the process has now, and 512 MB more.
      long pages = 0;
      std::ifstream("/proc/self/statm") >> pages;
      const rlim_t room =
          static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (512u << 20);
      const rlimit limit{room, RLIM_INFINITY};
      if (pages <= 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(255);
      platform::install(nullptr);
      _exit(platform::current().startable_threads(40));
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    const int started = WEXITSTATUS(status);
    ASSERT_NE(started, 255);
    if (c.large)
      EXPECT_LT(started, 8) << (c.stack != nullptr ? c.stack : "unset");
    else
      EXPECT_GT(started, 20) << (c.stack != nullptr ? c.stack : "unset");
  }
}

}  // namespace
