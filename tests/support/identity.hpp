// The one place a test takes another user's identity: the user `nobody`, or any user and groups
// (no passwd entry needed), for tests of what the system refuses an ordinary user or the members of
// a group folder. Root passes every permission check, so such a test forks, gives the child's
// folders to the user and takes its identity in the child (runner.hpp sets up such a run of the
// program, unprivileged.hpp such checks in-process).
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <vector>

namespace testing_support {

// A user to run as: its user and group numbers and its supplementary groups.
struct Identity {
  uid_t uid = 65534;
  gid_t gid = 65534;
  std::vector<gid_t> groups;
};

// The user `nobody` (65534 where the system has no such entry), in no supplementary group.
inline Identity nobody_identity() {
  Identity who;
  if (const passwd* nobody = ::getpwnam("nobody"); nobody != nullptr) {
    who.uid = nobody->pw_uid;
    who.gid = nobody->pw_gid;
  }
  return who;
}

// Gives `path` and everything beneath it (links themselves, never what they lead to) to `who`, but
// the file `kept`, which keeps its owner (another user's file in the folder). Returns false when one
// of them could not be given.
inline bool give_to(const std::filesystem::path& path, const Identity& who,
                    const std::filesystem::path& kept = {}) {
  if (::lchown(path.c_str(), who.uid, who.gid) != 0) return false;
  std::error_code ec;
  if (!std::filesystem::is_directory(std::filesystem::symlink_status(path, ec))) return true;
  for (auto it = std::filesystem::recursive_directory_iterator(path, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    if (it->path() != kept && ::lchown(it->path().c_str(), who.uid, who.gid) != 0) return false;
  return !ec;
}

// Takes the identity `who` for the rest of this process: to be called in a forked child only.
// Returns false when the identity could not be taken whole (the child should end then).
inline bool take_identity(const Identity& who) {
  if (::setgroups(who.groups.size(), who.groups.empty() ? nullptr : who.groups.data()) != 0) return false;
  if (::setgid(who.gid) != 0 || ::setuid(who.uid) != 0) return false;
  return ::geteuid() == who.uid && (who.uid == 0 || ::setuid(0) != 0);
}

// Takes `who` as the real user, group and groups of this process for the rest of it, the effective
// user and group staying what they are (root's): what access(2) judges, for the real user, then
// differs from what open(2) may, for the effective one, as in a program started set-user-ID. To be
// called in a forked child only. Returns false when it could not be taken whole.
inline bool take_real_identity(const Identity& who) {
  const uid_t effective = ::geteuid();
  const gid_t effective_group = ::getegid();
  if (::setgroups(who.groups.size(), who.groups.empty() ? nullptr : who.groups.data()) != 0) return false;
  if (::setresgid(who.gid, effective_group, effective_group) != 0) return false;
  if (::setresuid(who.uid, effective, effective) != 0) return false;
  return ::getuid() == who.uid && ::geteuid() == effective;
}

// The exit status of a child that could not take the identity its setup asks: the program never
// started.
inline constexpr int kIdentityNotTaken = 125;

// Makes `path` a folder (or a file) that the members of `group` share: its group `group` and its
// mode `mode` (02775: a group folder whose files take its group; 03775: one where only a file's
// owner may remove it; 0664: a file the members may write), its owner kept. Returns false when
// either could not be set.
[[nodiscard]] inline bool share_with_group(const std::filesystem::path& path, gid_t group, mode_t mode) {
  return ::chown(path.c_str(), static_cast<uid_t>(-1), group) == 0 && ::chmod(path.c_str(), mode) == 0;
}

}  // namespace testing_support
