#include "platform/file_identity.hpp"

#include <sys/stat.h>

namespace platform {

FileIdentity identity_of(const struct stat& status) {
  return {static_cast<unsigned long long>(status.st_dev), static_cast<unsigned long long>(status.st_ino)};
}

FileVersion version_of(const struct stat& status) {
  return {identity_of(status), static_cast<long long>(status.st_ctim.tv_sec),
          static_cast<long long>(status.st_ctim.tv_nsec)};
}

std::optional<FileIdentity> identity_of(int fd) {
  struct stat status {};
  if (fd < 0 || ::fstat(fd, &status) != 0) return std::nullopt;
  return identity_of(status);
}

bool holds(int fd, const FileIdentity& judged) {
  const std::optional<FileIdentity> held = identity_of(fd);
  return held && *held == judged;
}

std::optional<FileIdentity> entry_identity(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

}  // namespace platform
