// For tests of what the system refuses a user (a file without read or write permission): the
// administrator is refused nothing, so a test run as root runs its checks as the user `nobody`.
#pragma once

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>

namespace testing_support {

// Runs `checks` as a user without privileges. As root: in a forked child that owns the folder
// `owned` (the session's folders, given to it) and takes the identity of `nobody`; the child's
// failures are printed as they happen and fail the test here. Otherwise: here, as the user the
// tests run as.
inline void as_unprivileged_user(const std::filesystem::path& owned, const std::function<void()>& checks) {
  if (::geteuid() != 0) {
    checks();
    return;
  }
  const passwd* nobody = ::getpwnam("nobody");
  const uid_t uid = nobody != nullptr ? nobody->pw_uid : 65534;
  const gid_t gid = nobody != nullptr ? nobody->pw_gid : 65534;
  std::fflush(stdout);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const bool failed_before = ::testing::Test::HasFailure();
    std::error_code ec;
    if (::lchown(owned.c_str(), uid, gid) != 0) ::_exit(3);
    for (auto it = std::filesystem::recursive_directory_iterator(owned, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (::lchown(it->path().c_str(), uid, gid) != 0) ::_exit(3);
    if (ec || ::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::geteuid() == 0)
      ::_exit(3);
    checks();
    std::fflush(stdout);
    ::_exit(!failed_before && ::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status)) << "the checks as the user nobody ended by signal " << WTERMSIG(status);
  ASSERT_NE(WEXITSTATUS(status), 3) << "the test could not take the identity of the user nobody";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the checks failed as the user nobody (their failures are above)";
}

}  // namespace testing_support
