// What the system tells of a file: its identity (which names are one file) and a version of it (the
// file as it stood when the run looked: its change time too), taken from a look (stat, lstat) or a
// descriptor (fstat) in one way.
#pragma once

#include <compare>
#include <optional>
#include <string>
#include <vector>

struct stat;  // <sys/stat.h>

namespace platform {

// The identity of a file (its device and inode), to tell whether two names, a name and a descriptor,
// or a name and the standard input, are one file.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

// A file as it stood at a moment: its identity and its change time (ctime), which every change of the
// file moves (its bytes, its permissions, a name given or taken) and which no user can set back, as
// `touch -r` sets back the times of its last change of bytes and of its last read.
struct FileVersion {
  FileIdentity identity;
  long long changed_seconds = 0;
  long long changed_nanoseconds = 0;
  bool operator==(const FileVersion&) const = default;
};

// The identity and the version of what a look or a descriptor found.
FileIdentity identity_of(const struct stat& status);
FileVersion version_of(const struct stat& status);
// The file open on a descriptor (fstat), and it as it stands now: nullopt when the system does not
// tell.
std::optional<FileIdentity> identity_of(int fd);
std::optional<FileVersion> version_of(int fd);
// Whether a descriptor holds the file a look judged: what was opened by a name after its look is
// compared with the look before anything is read, written or emptied.
bool holds(int fd, const FileIdentity& judged);

// The descriptors open in the process now; whether a descriptor is one the process was started with
// (a file its caller gave it on purpose, taken before main).
std::vector<int> open_descriptors();
bool started_with(int fd);

}  // namespace platform
