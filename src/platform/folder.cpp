// A folder held open, the looks at its names and the operations on them.
#include "platform/folder.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <utility>
#include <vector>

namespace platform {

namespace {

EntryFacts facts_from(const struct stat& status) {
  return {static_cast<unsigned>(status.st_mode), static_cast<long>(status.st_uid),
          static_cast<long>(status.st_gid), identity_of(status), static_cast<std::uintmax_t>(status.st_size)};
}

// What a name relative to a folder's descriptor holds (fstatat); nothing when the system does not tell.
EntryFacts facts_at(int folder, const char* name, int flags) {
  struct stat status {};
  return ::fstatat(folder, name, &status, flags) == 0 ? facts_from(status) : EntryFacts{};
}

// The name relative to the folder's descriptor ("." for the folder itself).
const char* at(const std::string& name) { return name.empty() ? "." : name.c_str(); }

}  // namespace

bool EntryFacts::is_file() const { return S_ISREG(mode); }
bool EntryFacts::is_folder() const { return S_ISDIR(mode); }
bool EntryFacts::is_link() const { return S_ISLNK(mode); }
bool EntryFacts::is_pipe() const { return S_ISFIFO(mode); }
bool EntryFacts::is_character_device() const { return S_ISCHR(mode); }
bool EntryFacts::is_no_file() const { return S_ISSOCK(mode) || S_ISBLK(mode); }

Folder::Folder(const std::string& path) : path_(path) {
  int fd = -1;
  do {
    fd = ::open(path.empty() ? "." : path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error_ = errno;
    return;
  }
  fd_ = fd;
  owned_ = std::shared_ptr<const int>(new int(fd), [](const int* held) {
    ::close(*held);
    delete held;
  });
  facts_ = facts_of(fd);
}

Folder Folder::of_file(const std::string& file_path) {
  return Folder(std::filesystem::path(file_path).parent_path().string());
}

Folder Folder::borrowed(int fd, const std::string& path) {
  Folder folder;
  folder.fd_ = fd;
  folder.path_ = path;
  folder.facts_ = facts_of(fd);
  return folder;
}

bool Folder::shared() const { return (facts_.mode & (S_IWGRP | S_IWOTH | S_ISVTX)) != 0; }
bool Folder::sticky() const { return (facts_.mode & S_ISVTX) != 0; }
bool Folder::takes_new_file() const { return fd_ >= 0 && ::faccessat(fd_, ".", W_OK | X_OK, 0) == 0; }

std::string Folder::path_of(const std::string& name) const {
  if (path_.empty()) return name;
  return (std::filesystem::path(path_) / name).string();
}

EntryFacts facts_of(int fd) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) return {};
  return facts_from(status);
}

namespace {

// A folder that did not open (its path names none) holds nothing: an operation in it fails with why.
bool unopened(const Folder& folder) {
  if (folder.fd() >= 0 || folder.fd() == AT_FDCWD) return false;
  errno = folder.error() != 0 ? folder.error() : EBADF;
  return true;
}

}  // namespace

Look look_at(const Folder& folder, const std::string& name) {
  Look look;
  const auto failed = [&look] {  // nothing there is no error
    if (errno != ENOENT && errno != ENOTDIR) look.error = errno;
    return look;
  };
  if (unopened(folder)) return failed();
  look.entry = facts_at(folder.fd(), at(name), AT_SYMLINK_NOFOLLOW);
  if (!look.entry.exists()) return failed();
  look.file = look.entry.is_link() ? facts_at(folder.fd(), at(name), 0) : look.entry;
  return look.file.exists() ? look : failed();
}

namespace {

bool in_group(long group) {
  if (static_cast<gid_t>(group) == ::getegid()) return true;
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
  return count > 0 && ::getgroups(count, groups.data()) == count &&
         std::find(groups.begin(), groups.end(), static_cast<gid_t>(group)) != groups.end();
}

}  // namespace

bool bits_let_write(const EntryFacts& f) {
  const long user = effective_user();
  if (f.owner == user) return user == 0 || (f.mode & S_IWUSR) != 0;
  return (f.mode & (in_group(f.group) ? S_IWGRP : S_IWOTH)) != 0;
}

int access_to_write(const Folder& folder, const std::string& name) {
  if (unopened(folder)) return errno;
  return ::faccessat(folder.fd(), at(name), W_OK, 0) == 0 ? 0 : errno;
}

long effective_user() { return static_cast<long>(::geteuid()); }

EntryFacts look_through(const Folder& folder, const std::string& name) {
  return unopened(folder) ? EntryFacts{} : facts_at(folder.fd(), at(name), 0);
}

EntryFacts look_at_path(const std::string& path, bool through_link) {
  return path.empty() ? EntryFacts{}
                      : facts_at(AT_FDCWD, path.c_str(), through_link ? 0 : AT_SYMLINK_NOFOLLOW);
}

int open_at(const Folder& folder, const std::string& name, int flags, unsigned mode) {
  if (unopened(folder)) return -1;
  int fd = -1;
  do {
    fd = ::openat(folder.fd(), at(name), flags | O_CLOEXEC, static_cast<mode_t>(mode));
  } while (fd < 0 && errno == EINTR);
  return fd;
}

int make_exclusive(const Folder& folder, const std::string& name) {
  return open_at(folder, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY);
}

int rename_without_replacing(const Folder& folder, const std::string& from, const std::string& to) {
  if (unopened(folder)) return errno;
  return detail::rename_without_replacing(folder.fd(), from.c_str(), to.c_str());
}

int exchange(const Folder& folder, const std::string& one, const std::string& other) {
  if (unopened(folder)) return errno;
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kExchange = 2;  // RENAME_EXCHANGE
  return ::syscall(SYS_renameat2, folder.fd(), one.c_str(), folder.fd(), other.c_str(), kExchange) == 0
             ? 0
             : errno;
#else
  static_cast<void>(folder), static_cast<void>(one), static_cast<void>(other);
  return ENOSYS;
#endif
}

int remove_judged(const Folder& folder, const std::string& name, const FileIdentity& judged,
                  bool plain_file) {
  if (unopened(folder)) return errno == ENOENT ? ESTALE : errno;
  // A name aside that another entry took meanwhile (EEXIST) is chosen anew.
  int error = EEXIST;
  for (int tries = 0; tries < 100 && error == EEXIST; ++tries)
    error = detail::remove_judged(folder.fd(), name.c_str(), detail::aside_name(name).c_str(), judged,
                                  plain_file);
  return error;
}

namespace detail {

std::string own_name_beside(const std::string& name, std::string_view end) {
  std::random_device source;
  std::uniform_int_distribution<std::size_t> letter(0, kRandomLetters.size() - 1);
  std::string random;
  for (std::size_t i = 0; i < kRandomLength; ++i) random += kRandomLetters[letter(source)];
  const std::string bare = std::filesystem::path(name).filename().string();
  const std::string stem = bare.size() > 200 ? std::string("qubrex") : bare;
  const std::string process = std::to_string(static_cast<long>(::getpid()));
  return "." + stem + std::string(kTemporaryMark) + process + "-" + random + std::string(end);
}

int rename_without_replacing(int folder, const char* from, const char* to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, folder, from, folder, to, kNoReplace) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
  if (::linkat(folder, from, folder, to, 0) == 0) {
    ::unlinkat(folder, from, 0);
    return 0;
  }
  if (errno == EEXIST) return EEXIST;
  struct stat there {};
  if (::fstatat(folder, to, &there, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  return ::renameat(folder, from, folder, to) == 0 ? 0 : errno;
}

int remove_judged(int folder, const char* name, const char* aside, const FileIdentity& judged,
                  bool plain_file) {
  // Both looks are of one kind: the judged file, not a folder, and a plain file where one was judged
  // (an entry of another type that took its inode number once it was removed, a link, is not it).
  const auto is_judged = [&judged, plain_file](const struct stat& entry) {
    return identity_of(entry) == judged && !S_ISDIR(entry.st_mode) && (!plain_file || S_ISREG(entry.st_mode));
  };
  struct stat there {};
  if (::fstatat(folder, name, &there, AT_SYMLINK_NOFOLLOW) != 0 || !is_judged(there)) return ESTALE;
  if (aside[0] == '\0') return ::unlinkat(folder, name, 0) == 0 ? 0 : errno;
  const int moved = rename_without_replacing(folder, name, aside);
  if (moved != 0) return moved == ENOENT ? ESTALE : moved;
  struct stat looked {};
  if (::fstatat(folder, aside, &looked, AT_SYMLINK_NOFOLLOW) == 0 && is_judged(looked))
    return ::unlinkat(folder, aside, 0) == 0 ? 0 : errno;
  // Another entry came to the name between its look and the rename: it gets its name back (or stays
  // under the name aside, which no run removes, where a third one took the name meanwhile).
  rename_without_replacing(folder, aside, name);
  return ESTALE;
}

}  // namespace detail
}  // namespace platform
