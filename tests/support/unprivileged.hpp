// For tests of what the system refuses a user (a file without read or write permission) in-process:
// the administrator is refused nothing, so a test run as root runs its checks as the user `nobody`.
// (A test that starts the program as another user sets its run up through runner.hpp.)
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "support/identity.hpp"  // for nobody_identity, give_to, take_identity, kIdentityNotTaken

namespace testing_support {

// In a process of the test's own (a child it forked), a user without privileges from here on: as
// root, the folder `owned` given to `nobody` and its identity taken; otherwise the tests' own user.
// False when the identity could not be taken.
inline bool become_unprivileged_user(const std::filesystem::path& owned) {
  if (::geteuid() != 0) return true;
  const Identity nobody = nobody_identity();
  return give_to(owned, nobody) && take_identity(nobody);
}

// Runs `checks` as a user without privileges. As root: in a forked child that owns the folder
// `owned` (the session's folders, given to it) and takes the identity of `nobody`; the child's
// failures are printed as they happen and fail the test here. Otherwise: here, as the user the
// tests run as.
inline void as_unprivileged_user(const std::filesystem::path& owned, const std::function<void()>& checks) {
  if (::geteuid() != 0) {
    checks();
    return;
  }
  std::fflush(stdout);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const bool failed_before = ::testing::Test::HasFailure();
    if (!become_unprivileged_user(owned)) ::_exit(kIdentityNotTaken);
    checks();
    std::fflush(stdout);
    ::_exit(!failed_before && ::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the checks as the user nobody ended by signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), kIdentityNotTaken)
      << "the test could not take the identity of the user nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks failed as the user nobody (their failures are above)";
}

}  // namespace testing_support
