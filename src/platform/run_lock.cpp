// The lock of a run on its working directory and the record of unfinished files kept in it.
#include "platform/run_lock.hpp"

#include <fcntl.h>
#include <signal.h>  // for kill
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/run_files.hpp"           // for error_words, is_temporary_name
#include "platform/unfinished_outputs.hpp"  // for the lock's file and its record

namespace platform {
namespace {
using namespace detail;

// Reads the record of the lock file open on fd (its process gone) and removes the temporary files
// it lists: only plain files of the lock's folder named as that process's temporary files, reached
// without a link, so that a damaged or planted record never names a user's file.
Leftovers remove_leftovers(int fd, const std::string& lock_path) {
  Leftovers found;
  std::string record;
  char buffer[4096];
  for (ssize_t got; record.size() < (1u << 20) &&
                    (got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(record.size()))) > 0;)
    record.append(buffer, static_cast<std::size_t>(got));
  std::istringstream lines(record);
  std::string line;
  if (!std::getline(lines, line) || line.empty() || line.size() > 18 ||
      line.find_first_not_of("0123456789") != std::string::npos)
    return found;
  found.process = std::stol(line);
  if (found.process <= 0) return Leftovers{};
  // Only what a process that has ended left is removed: a run still working (one that went on
  // without the lock, as it warned, and whose record a user's copy or an older lock file holds)
  // keeps its files, and so does any process that now has that number.
  if (::kill(static_cast<pid_t>(found.process), 0) == 0 || errno == EPERM) return Leftovers{};
  found.removed.push_back(lock_path);
  std::string folder = std::filesystem::path(lock_path).parent_path().string();
  const int directory = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return found;
  const std::string process = std::to_string(found.process);
  while (std::getline(lines, line) && line != "end") {
    if (!is_temporary_name(line, process)) continue;
    struct stat status {};
    if (::fstatat(directory, line.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode))
      continue;
    if (::unlinkat(directory, line.c_str(), 0) == 0)
      found.removed.push_back((std::filesystem::path(folder) / line).string());
  }
  ::close(directory);
  return found;
}

}  // namespace

LockResult take_run_lock(const std::string& path, Leftovers* leftovers, std::string* unsafe_because) {
  release_run_lock();
  if (path.size() >= kPathLength) return LockResult::failed;
  // The run that held the lock may remove its file and another make it again: the lock must be
  // on the file that now has the name. A link at the name is not followed (a lock record written
  // through it would write into the file it leads to), and only a plain file of one name is taken:
  // another name of the same file (a hard link) would be written into too.
  for (int tries = 0; tries < 5; ++tries) {
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
    if (fd < 0) {
      if (errno != ELOOP && errno != EISDIR) {
        // A lock file the run cannot open (another user's, in a shared folder) is passed over with
        // the same warning as a link.
        if (unsafe_because != nullptr)
          *unsafe_because = "the system refused to open it: " + error_words(errno);
        return LockResult::failed;
      }
      if (unsafe_because != nullptr)
        *unsafe_because = errno == ELOOP ? "it is a symbolic link" : "it is a folder";
      return LockResult::unsafe;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) != 0) {
      ::close(fd);
      return LockResult::failed;
    }
    if (S_ISREG(held.st_mode) && held.st_nlink == 0) {  // removed meanwhile by the run that held it
      ::close(fd);
      continue;
    }
    if (!S_ISREG(held.st_mode) || held.st_nlink != 1) {
      ::close(fd);
      if (unsafe_because != nullptr)
        *unsafe_because = S_ISREG(held.st_mode)    ? "it is a file with another name (a hard link)"
                          : S_ISFIFO(held.st_mode) ? "it is a named pipe, not a file"
                                                   : "it is no plain file";
      return LockResult::unsafe;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? LockResult::held_elsewhere : LockResult::failed;
    }
    if (::lstat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino && held.st_dev == named.st_dev) {
      // A record left in the file is that of a run that could not remove it: it no longer runs,
      // since its lock went with it.
      if (leftovers != nullptr) *leftovers = remove_leftovers(fd, path);
      copy_path(g_lock_path, path);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      g_lock_fd = fd;
      write_lock_record();
      return LockResult::taken;
    }
    ::close(fd);
  }
  return LockResult::failed;
}

void release_run_lock() {
  const int fd = g_lock_fd;
  if (fd < 0) return;
  g_lock_fd = -1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  remove_own_lock_name(fd);
  ::close(fd);
}

}  // namespace platform
