// For tests of what the system refuses a user (a file without read or write permission): the
// administrator is refused nothing, so a test run as root runs its checks as the user `nobody`.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <system_error>
#include <vector>

#include "identity.hpp"  // for Identity, nobody_identity, give_to, take_identity

namespace testing_support {

// Who runs the program in a test of what an ordinary user meets: the tests' own user and, when that
// is root, the user nobody as well.
struct Runner {
  bool nobody = false;
  const char* label() const { return nobody ? "as the user nobody" : "as the tests' user"; }
};
inline std::vector<Runner> runners() {
  if (::geteuid() == 0) return {{false}, {true}};
  return {{false}};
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
  const Identity nobody = nobody_identity();
  std::fflush(stdout);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const bool failed_before = ::testing::Test::HasFailure();
    if (!give_to(owned, nobody) || !take_identity(nobody)) ::_exit(3);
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

// A copy of the program that any user may run, in `folder` (made anew): the program and the atomic
// library the build puts beside it, readable by all, in folders all may enter, for a test that
// starts the program as another user from a build folder that user may not enter (a checkout in a
// home of mode 0700). Returns the copy's path, empty when it could not be made.
inline std::filesystem::path program_for_others(const std::filesystem::path& program,
                                                const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  const fs::path copy = folder / program.filename();
  const fs::path library = program.parent_path() / "LibKelpo";
  if (!ec) fs::copy_file(program, copy, ec);
  if (!ec && fs::is_directory(library))
    fs::copy(library, folder / "LibKelpo", fs::copy_options::recursive, ec);
  if (ec) return {};
  const auto all_read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const auto all_enter = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  // The folder and the one that holds it: the test's own.
  fs::permissions(folder, all_enter, ec);
  if (!ec) fs::permissions(folder.parent_path(), all_enter, fs::perm_options::add, ec);
  if (!ec) fs::permissions(copy, all_enter, ec);
  if (!ec && fs::is_directory(folder / "LibKelpo"))
    for (auto it = fs::recursive_directory_iterator(folder / "LibKelpo", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), it->is_directory() ? all_enter : all_read, ec);
  if (!ec && fs::is_directory(folder / "LibKelpo")) fs::permissions(folder / "LibKelpo", all_enter, ec);
  return ec ? fs::path{} : copy;
}

}  // namespace testing_support
