/*
 * Reduces what fstat reports to plain values that compare with ==, and lists the process's open
 * descriptors. The overloads taking a descriptor all go through version_of(int), so a failed fstat
 * becomes nullopt in one place. The descriptor list is taken once during static initialisation,
 * and started_with searches that sorted copy.
 */
#include "platform/file_identity.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace platform {

FileIdentity identity_of(const struct stat& status) {
  return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

FileVersion version_of(const struct stat& status) {
  return {identity_of(status), static_cast<long long>(status.st_ctim.tv_sec),
          static_cast<long long>(status.st_ctim.tv_nsec)};
}

std::optional<FileVersion> version_of(int fd) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) return std::nullopt;
  return version_of(status);
}

std::optional<FileIdentity> identity_of(int fd) {
  const std::optional<FileVersion> version = version_of(fd);
  return version ? std::optional(version->identity) : std::nullopt;
}

// An empty optional equals no identity, so a negative or closed descriptor gives false.
bool holds(int fd, const FileIdentity& judged) { return identity_of(fd) == judged; }

std::vector<int> open_descriptors() {
  std::vector<int> found;
  for (const char* folder : {"/proc/self/fd", "/dev/fd"}) {
    DIR* listing = ::opendir(folder);
    if (listing == nullptr) continue;
    const int own = ::dirfd(listing);
    while (const dirent* entry = ::readdir(listing)) {
      char* end = nullptr;
      const long fd = std::strtol(entry->d_name, &end, 10);
      // "." and ".." hold no digits, so end stays at the name's start; own is closed before the
      // return.
      if (end != entry->d_name && *end == '\0' && fd != own) found.push_back(static_cast<int>(fd));
    }
    ::closedir(listing);
    // readdir promises no order, and the binary search in started_with needs ascending numbers.
    std::sort(found.begin(), found.end());
    return found;
  }
  const long most = std::min<long>(::sysconf(_SC_OPEN_MAX), 65536);
  // Counting upwards leaves this list already sorted.
  for (int fd = 0; fd < most; ++fd)
    if (::fcntl(fd, F_GETFD) != -1) found.push_back(fd);
  return found;
}

namespace {
// Taken before main.
const std::vector<int> g_started_with = open_descriptors();
}  // namespace

bool started_with(int fd) { return std::binary_search(g_started_with.begin(), g_started_with.end(), fd); }

}  // namespace platform
