// The lock of a run on its working directory and the record of unfinished files kept in it.
#include "platform/run_lock.hpp"

#include <fcntl.h>
#include <signal.h>  // for kill
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_files.hpp"           // for error_words, is_temporary_name, is_made_file, RunFile
#include "platform/unfinished_outputs.hpp"  // for the lock's file and its record

namespace platform {
namespace {
using namespace detail;

// The most a lock file may hold to be read as a run's record: a record names at most kSlots bare
// names after the process number, and what an older, longer one left past its "end" is no longer.
// A larger file is no record, and is not read.
constexpr std::size_t kRecordBound = std::size_t{64} << 10;
// The longest line a lock file of an earlier version held: its process number alone.
constexpr std::size_t kOlderLockLine = 20;
// The mode of a lock file whatever the umask: its owner's runs write the record, and every user of
// the folder reads it, so that any run there may lock it on a descriptor open for reading.
constexpr mode_t kLockMode = 0644;

// What the file open on fd holds, read within the bound; nullopt when it holds more, or cannot be
// read.
std::optional<std::string> bounded_text(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(text.size()));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::nullopt;
    if (got == 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
    if (text.size() > kRecordBound) return std::nullopt;
  }
}

// A process number as a record's first line writes it; 0 when the line is none.
long process_number(std::string_view line) {
  if (line.empty() || line.size() > 18 || line.find_first_not_of("0123456789") != std::string_view::npos)
    return 0;
  return std::stol(std::string(line));
}

// Whether a lock file holds a run's lock record, or nothing, and so is the lock's to take: the
// process number on its first line, then the bare names of that run's unfinished temporary files,
// then "end" (after it, what an older and longer record left when the file could not be cut). A
// record planted by hand may name anything before its "end": only that process's temporary files are
// ever removed. A record cut short of its "end" (the disk full as it was written) holds that
// process's temporary names only, the last of them perhaps cut. A lock file of an earlier version
// holds one line, the process number; one short line of the run's own user is read as such a file,
// its number perhaps damaged. Anything else (an input of the run or another user's file under the
// lock's name) is no record, and is left as it is.
bool is_lock_record(std::string_view text, bool own_file) {
  if (text.empty()) return true;
  const std::size_t first_end = text.find('\n');
  const std::string_view first = text.substr(0, first_end);
  if (text.find('\0') != std::string_view::npos) return false;
  const bool one_line = first_end == std::string_view::npos || first_end + 1 == text.size();
  if (one_line && own_file && first.size() <= kOlderLockLine) return true;
  const long process = process_number(first);
  if (process <= 0 || first_end == std::string_view::npos) return false;
  const std::string number = std::to_string(process);
  bool only_temporary_names = true;
  for (std::size_t at = first_end + 1; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
    if (end != std::string_view::npos && line == "end") return true;
    if (end == std::string_view::npos) {
      // The last line, cut short: a temporary name or the "end" begun.
      const bool begun = std::string_view("end").starts_with(line) ||
                         (line.front() == '.' && line.find('/') == std::string_view::npos);
      return only_temporary_names && begun;
    }
    only_temporary_names = only_temporary_names && is_temporary_name(line, number);
    at = end + 1;
  }
  return only_temporary_names;
}

// Removes the temporary files that the record of a lock file lists (its process gone): only plain
// files of the lock's folder named as that process's temporary files, reached without a link, so
// that a damaged or planted record never names a user's file.
Leftovers remove_leftovers(const std::string& record, const Folder& folder, const std::string& lock_path) {
  Leftovers found;
  std::istringstream lines(record);
  std::string line;
  if (!std::getline(lines, line)) return found;
  found.process = process_number(line);
  if (found.process <= 0) return Leftovers{};
  // Only what a process that has ended left is removed: a run still working (one that went on
  // without the lock, as it warned, and whose record a user's copy or an older lock file holds)
  // keeps its files, and so does any process that now has that number.
  if (::kill(static_cast<pid_t>(found.process), 0) == 0 || errno == EPERM) return Leftovers{};
  found.removed.push_back(lock_path);
  const std::string process = std::to_string(found.process);
  while (std::getline(lines, line) && line != "end") {
    if (!is_temporary_name(line, process)) continue;
    const std::string left = folder.path_of(line);
    const Look looked = look_at(folder, line);
    if (!looked.entry.is_file()) continue;
    // Only the file looked at goes: another entry put at its name since (a colleague's, in a folder
    // the group writes) keeps it.
    const int error = remove_judged(folder, line, looked.entry.identity);
    if (error == 0) {
      found.removed.push_back(left);
    } else if (error == EPERM || error == EACCES) {
      found.kept_error = error;
      found.kept.push_back(left);
    }
  }
  return found;
}

// Whether another open file (another run's) holds the lock of the file open on fd: asked by a shared
// lock, which a descriptor open for reading takes on every file system, and which is let go at once.
bool lock_held_elsewhere(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    return false;
  }
  return errno == EWOULDBLOCK;
}

// The lock file of a run that left it, which this run may not remove (another user's, which the
// folder keeps): locked as it is, it is no longer among what was removed.
void keep_lock_file(Leftovers& found, const std::string& lock_path, int error) {
  if (found.removed.empty() || found.removed.front() != lock_path) return;
  found.removed.erase(found.removed.begin());
  found.kept.insert(found.kept.begin(), lock_path);
  found.kept_error = error;
}

// The mark of a run of the program on what it holds: a shared record lock of its open file (an open
// file description's lock, which no flock meets) on one byte far past any end, which lasts as long
// as the descriptor it is set on. A run marks its folder's descriptor, so that a run that finds the
// folder's lock held tells a run of the program from another program that locks the folder (a user
// serialising jobs with `flock . qubrex job.inp`); and, holding its folder, the lock file it takes,
// so that a run that finds that file held while it holds its own folder knows the holder works in
// another folder.
constexpr off_t kMarkByte = std::numeric_limits<off_t>::max() - 1;

#ifdef F_OFD_SETLK
// The byte of the mark, for a record lock of the type given.
struct flock mark_byte(short type) {
  struct flock byte {};
  byte.l_type = type;
  byte.l_whence = SEEK_SET;
  byte.l_start = kMarkByte;
  byte.l_len = 1;
  return byte;
}
#endif

// Marks the open file; false, with errno, where the system has no such lock.
bool set_mark(int fd) {
#ifdef F_OFD_SETLK
  struct flock mark = mark_byte(F_RDLCK);
  return ::fcntl(fd, F_OFD_SETLK, &mark) == 0;
#else
  static_cast<void>(fd);
  errno = EINVAL;
  return false;
#endif
}

// Whether another open file of the file open on fd bears the mark; `unknown` where the system cannot
// tell, or another lock covers the byte.
enum class Mark { found, none, unknown };
Mark mark_of_another(int fd) {
#ifdef F_OFD_GETLK
  struct flock asked = mark_byte(F_WRLCK);
  if (::fcntl(fd, F_OFD_GETLK, &asked) != 0) return Mark::unknown;
  if (asked.l_type == F_UNLCK) return Mark::none;
  return asked.l_type == F_RDLCK && asked.l_start == kMarkByte && asked.l_len == 1 ? Mark::found
                                                                                   : Mark::unknown;
#else
  static_cast<void>(fd);
  return Mark::unknown;
#endif
}

// The lock on the working folder (a descriptor of the folder itself, -1: none) and a lock file
// locked as it is, never written nor removed (another user's file the folder keeps; -1: none). The
// lock file that holds the run's record is g_lock_fd. Neither is read by a signal handler: the
// process's end lets them go.
int g_folder_fd = -1;
int g_kept_fd = -1;
// The folder of the lock's name, where its folder is not locked (a descriptor of the folder that only
// names it, -1: none).
int g_named_folder_fd = -1;
// The path the lock's folder was named by.
std::string g_lock_folder_path;

enum class FolderLock { taken, held, held_by_other, refused };

// Locks the folder of the lock file, marked as a run's (the mark set first, so that the lock is never
// seen without it). `refused`, in the system's words, when the folder cannot be locked: one the run
// may not read (mode 0300) cannot be opened, and a file system may refuse the lock of a folder or
// the mark. Held: by a run of the program where its mark is found or cannot be looked for, else by
// another program (`held_by_other`).
FolderLock lock_folder(const std::string& folder, std::string& refused) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    refused = "the system refused to open it: " + error_words(errno);
    return FolderLock::refused;
  }
  int error = 0;
  if (!set_mark(fd)) {
    error = errno;
  } else if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    g_folder_fd = fd;
    return FolderLock::taken;
  } else {
    error = errno;
  }
  const Mark holder = error == EWOULDBLOCK ? mark_of_another(fd) : Mark::unknown;
  ::close(fd);
  if (error == EWOULDBLOCK) return holder == Mark::none ? FolderLock::held_by_other : FolderLock::held;
  refused = "the system refused to lock it: " + error_words(error);
  return FolderLock::refused;
}

// How another run holds the lock file open on fd: through this folder's name (`held_elsewhere`); or,
// where the file has another name, through that name by a run that holds its own folder's lock while
// this folder is locked by this run (`shared_elsewhere`: a copy of its folder made with `cp -al`), or
// by a run that may as well work here, locked by its lock file alone (`held_shared`: a run of an
// earlier version, or one in a folder it may not read).
LockResult held_by(int fd, const struct stat& file, bool folder_locked) {
  if (file.st_nlink <= 1) return LockResult::held_elsewhere;
  return folder_locked && mark_of_another(fd) == Mark::found ? LockResult::shared_elsewhere
                                                             : LockResult::held_shared;
}

// Whether the lock of the file open on fd (`file`: what it is) is held for this run by the program
// that started it (flock qubrex.check.lock qubrex job.inp): a descriptor the run was started with
// holds the lock of that file.
bool held_by_starter(int fd, const struct stat& file) {
  const FileIdentity lock = identity_of(file);
  for (const int inherited : open_descriptors()) {
    if (inherited == fd || !started_with(inherited) || identity_of(inherited) != lock) continue;
    // That descriptor's open file holds the lock: it takes it again at once.
    if (::flock(inherited, LOCK_EX | LOCK_NB) == 0) return true;
  }
  return false;
}

// A lock file that is an input of the run is left as it is: only a run that holds it refuses this
// one.
LockResult input_at_lock(const Folder& folder, const std::string& name, bool folder_locked) {
  const int fd = open_at(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return LockResult::unsafe;
  struct stat status {};
  const bool held = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && lock_held_elsewhere(fd);
  const LockResult result = held ? held_by(fd, status, folder_locked) : LockResult::unsafe;
  ::close(fd);
  return result;
}

// The lock file opened without following a link: for writing where the run may, else for reading
// (a lock file the run may not write is locked, and judged, on a descriptor open for reading); the
// descriptor, or the result of a lock file that cannot be opened.
struct OpenedLock {
  int fd = -1;
  bool writable = true;
  std::optional<LockResult> refused;
};

OpenedLock open_lock_file(const Folder& folder, const std::string& name, std::string* unsafe_because) {
  OpenedLock opened;
  opened.fd = open_at(folder, name, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, kLockMode);
  int error = opened.fd < 0 ? errno : 0;
  if (opened.fd < 0 && error != ELOOP && error != EISDIR) {
    opened.writable = false;
    opened.fd = open_at(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (opened.fd < 0 && errno != ELOOP) {
      const int unread = errno;
      const Look there = look_at(folder, name);
      // A file the run may neither write nor read may be a running run's lock; without a file at
      // the name, the folder refused to make one (and refuses the report next), and a system short
      // of descriptors or memory refuses the report too.
      const bool file_there = (unread == EACCES || unread == EPERM) && there.entry.exists();
      if (unsafe_because != nullptr)
        *unsafe_because = "the system refused to open it: " + error_words(file_there ? unread : error);
      opened.refused = !file_there                             ? LockResult::failed
                       : there.entry.owner == effective_user() ? LockResult::own_unreadable
                                                               : LockResult::unjudged;
      return opened;
    }
    error = opened.fd < 0 ? errno : 0;
  }
  if (opened.fd < 0) {
    if (unsafe_because != nullptr)
      *unsafe_because = error == ELOOP ? "it is a symbolic link" : "it is a folder";
    opened.refused = LockResult::unsafe;
  }
  return opened;
}

// The file open on fd whose lock was refused (`refused`, flock's error): held by a run, held for this
// run by the program that started it, or not to be judged. The caller closes fd.
LockResult lock_refused(int fd, const struct stat& held, int refused, bool writable, bool folder_locked,
                        std::string* unsafe_because, bool& by_starter) {
  if (refused == EBADF && !writable) {
    // A file system that locks a whole file only through a descriptor open for writing (NFS)
    // still tells by a shared lock whether a run holds it; free, it is not this run's to take.
    refused = ::flock(fd, LOCK_SH | LOCK_NB) == 0 ? EBADF : errno;
    if (refused != EWOULDBLOCK) {
      if (unsafe_because != nullptr)
        *unsafe_because = "the file system lets a run lock it only where the run may write it";
      return LockResult::unjudged;
    }
  }
  // The run works under its starter's lock, which it neither writes into nor removes.
  if (refused == EWOULDBLOCK && held_by_starter(fd, held)) {
    by_starter = true;
    return LockResult::taken;
  }
  return refused == EWOULDBLOCK ? held_by(fd, held, folder_locked) : LockResult::failed;
}

// A free lock file that holds a lock record or nothing, locked on fd (`own`: of one name, which the
// run may write): taken as the run's, its mode set and its record written. Any other is made anew
// (nothing: its name removed, the next try makes the run's own file), or locked as it is where its
// name cannot be removed.
std::optional<LockResult> take_free_lock(const Folder& folder, const std::string& name,
                                         const std::string& path, int fd, const struct stat& held, bool own,
                                         bool folder_locked, Leftovers& found) {
  if (!own) {
    // Made anew: its name goes while this run holds its lock, so that no run takes that file
    // meanwhile, and the next try makes the run's own file (a run that makes it first holds the
    // lock, and this one is refused). Only the file this run holds is removed: another put at the
    // name since is looked at anew.
    const int removal = remove_judged(folder, name, identity_of(held));
    if (removal == 0 || removal == ESTALE) {
      ::close(fd);
      return std::nullopt;
    }
    // A name the run may not remove (another user's file in a folder whose sticky bit keeps it)
    // is locked as it is, for the runs of earlier versions, and holds no record of this run's.
    keep_lock_file(found, path, removal);
    if (folder_locked) set_mark(fd);
    g_kept_fd = fd;
    return LockResult::taken;
  }
  if (held.st_uid == ::geteuid() && (held.st_mode & 07777) != kLockMode)
    static_cast<void>(::fchmod(fd, kLockMode));  // else it keeps the umask's mode: its owner's runs read it
  if (folder_locked) set_mark(fd);
  keep_lock_name(folder.fd(), name);
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_lock_fd = fd;
  write_lock_record();
  return LockResult::taken;
}

LockResult take_lock_file(const Folder& folder, const std::string& path, bool folder_locked, Leftovers& found,
                          std::string* unsafe_because, bool& by_starter) {
  const std::string name = RunFile::bare_name(path);
  // The run that held the lock may remove its file and another make it again: the lock must be
  // on the file that now has the name. A link at the name is not followed (a lock record written
  // through it would write into the file it leads to), and the record is written only into a plain
  // file of one name: another name of the same file (a hard link) would be written into too.
  for (int tries = 0; tries < 5; ++tries) {
    const OpenedLock opened = open_lock_file(folder, name, unsafe_because);
    if (opened.refused) return *opened.refused;
    const int fd = opened.fd;
    const bool writable = opened.writable;
    struct stat held {};
    if (::fstat(fd, &held) != 0) {
      ::close(fd);
      return LockResult::failed;
    }
    if (S_ISREG(held.st_mode) && held.st_nlink == 0) {  // removed meanwhile by the run that held it
      ::close(fd);
      continue;
    }
    if (!S_ISREG(held.st_mode)) {
      ::close(fd);
      if (unsafe_because != nullptr)
        *unsafe_because = S_ISFIFO(held.st_mode) ? "it is a named pipe, not a file" : "it is no plain file";
      return LockResult::unsafe;
    }
    // A file of two names (a run's lock given another name by a backup made of hard links) is
    // locked as any: held, it refuses this run whatever else is odd about it; free, it is judged.
    const bool one_name = held.st_nlink == 1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const LockResult result =
          lock_refused(fd, held, errno, writable, folder_locked, unsafe_because, by_starter);
      ::close(fd);
      return result;
    }
    if (!is_made_file(folder, name, identity_of(held))) {
      ::close(fd);  // the name went to another file after it was opened: that file is the lock
      continue;
    }
    // Only a lock record, or nothing, is written over or made anew: a file of other data at the name
    // (an input of the run, another user's file) keeps what it holds, and its name.
    // A file of two names is read as a record only when it is one in full: one short line is an
    // earlier version's lock file only in the run's own file of one name.
    const std::optional<std::string> record = bounded_text(fd);
    if (!record || !is_lock_record(*record, one_name && held.st_uid == ::geteuid())) {
      ::close(fd);
      if (unsafe_because != nullptr)
        *unsafe_because = one_name ? "it holds other data than a run's lock record"
                                   : "it is a file with another name (a hard link)";
      return LockResult::unsafe;
    }
    // A record left in the file is that of a run that could not remove it: it no longer runs,
    // since its lock went with it.
    if (Leftovers left = remove_leftovers(*record, folder, path); left.process > 0) found = std::move(left);
    if (const std::optional<LockResult> taken =
            take_free_lock(folder, name, path, fd, held, writable && one_name, folder_locked, found))
      return *taken;
  }
  // The name went to another file at every try: other runs take and end the lock meanwhile.
  return LockResult::held_elsewhere;
}

}  // namespace

LockResult take_run_lock(const std::string& path, Leftovers* leftovers, std::string* unsafe_because,
                         LockHeld* held, bool file_is_input) {
  release_run_lock();
  if (path.size() >= kPathLength) return LockResult::failed;
  const std::string parent = std::filesystem::path(path).parent_path().string();
  LockHeld how;
  switch (lock_folder(parent, how.folder_refused)) {
    case FolderLock::held:
      return LockResult::held_elsewhere;
    case FolderLock::taken:
      how.folder = true;
      break;
    case FolderLock::held_by_other:
      how.folder_by_other = true;
      break;
    case FolderLock::refused:
      break;
  }
  Leftovers found;
  g_lock_folder_path = parent;
  if (!how.folder)  // held to the run's end, when the lock's name is removed in the folder judged
    g_named_folder_fd = ::open(parent.empty() ? "." : parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  // A folder that did not open carries why, for the refusal of its lock file.
  const int held_fd = how.folder ? g_folder_fd : g_named_folder_fd;
  const Folder folder = held_fd >= 0 ? Folder::borrowed(held_fd, parent) : Folder(parent);
  LockResult result = file_is_input
                          ? input_at_lock(folder, RunFile::bare_name(path), how.folder)
                          : take_lock_file(folder, path, how.folder, found, unsafe_because, how.by_starter);
  // In a folder another program locks, the lock file is the run's one lock: without it, refused.
  if (how.folder_by_other && (result == LockResult::unsafe || result == LockResult::failed))
    result = LockResult::folder_held_by_other;
  if (result != LockResult::taken && result != LockResult::unsafe && result != LockResult::failed) {
    release_run_lock();  // the run is refused
    return result;
  }
  how.record = g_lock_fd >= 0;
  if (held != nullptr) *held = std::move(how);
  if (leftovers != nullptr) *leftovers = std::move(found);
  return result;
}

void release_run_lock() {
  const int fd = g_lock_fd;
  if (fd >= 0) {
    g_lock_fd = -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    remove_own_lock_name(fd);
    ::close(fd);
  }
  g_lock_folder = -1;
  for (int* held : {&g_kept_fd, &g_folder_fd, &g_named_folder_fd}) {
    if (*held >= 0) ::close(*held);
    *held = -1;
  }
}

std::optional<FileIdentity> run_lock_file() {
  for (const int fd : {static_cast<int>(g_lock_fd), g_kept_fd})
    if (fd >= 0) return identity_of(fd);
  return std::nullopt;
}

Folder folder_named(const std::string& path) {
  if (g_folder_fd >= 0 && path == g_lock_folder_path) return Folder::borrowed(g_folder_fd, path);
  return Folder(path);
}

}  // namespace platform
