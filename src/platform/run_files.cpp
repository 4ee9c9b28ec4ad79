// The run's own files: temporary files of outputs, files made new under names the run chooses, and
// the identity of files.
#include "platform/run_files.hpp"

#include "platform/detail.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <new>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace platform {
namespace {

// A temporary file is named ".NAME.qubrex-PID-RANDOM.part": the process that made it, and a random
// part that no one can guess beforehand.
constexpr std::string_view kTemporaryMark = ".qubrex-";
constexpr std::string_view kTemporaryEnd = ".part";
constexpr std::size_t kRandomLength = 12;
constexpr std::string_view kRandomLetters = "abcdefghijklmnopqrstuvwxyz0123456789";

std::string random_part() {
  std::random_device source;
  std::uniform_int_distribution<std::size_t> letter(0, kRandomLetters.size() - 1);
  std::string part;
  for (std::size_t i = 0; i < kRandomLength; ++i) part += kRandomLetters[letter(source)];
  return part;
}

}  // namespace

// Whether a bare name is that of a temporary file of the process (its number as a text).
bool detail::is_temporary_name(std::string_view name, const std::string& process) {
  if (name.size() < 2 || name[0] != '.' || name.find('/') != std::string_view::npos ||
      !name.ends_with(kTemporaryEnd))
    return false;
  const std::string mark = std::string(kTemporaryMark) + process + "-";
  const std::size_t at = name.rfind(mark);
  if (at == std::string_view::npos || at < 1) return false;
  const std::string_view random =
      name.substr(at + mark.size(), name.size() - kTemporaryEnd.size() - (at + mark.size()));
  return random.size() == kRandomLength && random.find_first_not_of(kRandomLetters) == std::string_view::npos;
}

std::string open_refusal(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 && errno == ENOENT) return std::string();
  // Without waiting: a named pipe that no program writes would hold the open.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    ::close(fd);
    return std::string();
  }
  return error_words(errno);
}

std::string error_words(int error) {
  std::string words = std::strerror(error);
  if (!words.empty()) words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  return words;
}

std::optional<FileIdentity> standard_input_identity() {
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino)};
}

namespace {

// The file just made on fd at path, with a name that opens this very file while fd is open: opened
// again through the descriptor, the name reaches it whatever is put at its path.
TemporaryFile made_file(const std::string& path, int fd, const struct stat& made) {
  TemporaryFile t{
      path,
      path,
      fd,
      {static_cast<unsigned long long>(made.st_dev), static_cast<unsigned long long>(made.st_ino)}};
  for (const char* descriptors : {"/proc/self/fd/", "/dev/fd/"}) {
    const std::string through = descriptors + std::to_string(fd);
    struct stat reached {};
    if (::stat(through.c_str(), &reached) == 0 && reached.st_dev == made.st_dev &&
        reached.st_ino == made.st_ino) {
      t.opened = through;
      break;
    }
  }
  return t;
}

}  // namespace

std::optional<TemporaryFile> create_temporary_file(const std::string& folder, const std::string& file) {
  // A name the system allows: a long output name gives its temporary file a short stem.
  const std::string stem = file.size() > 200 ? std::string("qubrex") : file;
  const std::string process = std::to_string(static_cast<long>(::getpid()));
  for (int tries = 0; tries < 100; ++tries) {
    const std::string bare =
        "." + stem + std::string(kTemporaryMark) + process + "-" + random_part() + std::string(kTemporaryEnd);
    const std::string path = folder.empty() ? bare : (std::filesystem::path(folder) / bare).string();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    struct stat made {};
    if (::fstat(fd, &made) != 0) {
      const int error = errno;
      ::unlink(path.c_str());
      ::close(fd);
      errno = error;
      return std::nullopt;
    }
    return made_file(path, fd, made);
  }
  errno = EEXIST;
  return std::nullopt;
}

std::optional<TemporaryFile> create_new_file(const std::string& path) {
  for (int tries = 0; tries < 8; ++tries) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      struct stat made {};
      if (::fstat(fd, &made) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return std::nullopt;
      }
      return made_file(path, fd, made);
    }
    if (errno != EEXIST) return std::nullopt;
    // The entry at the name goes, never what a link leads to; a folder stays.
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0 && S_ISDIR(there.st_mode)) {
      errno = EISDIR;
      return std::nullopt;
    }
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return std::nullopt;
  }
  errno = EEXIST;
  return std::nullopt;
}

bool is_made_file(const std::string& path, const FileIdentity& identity) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         static_cast<unsigned long long>(status.st_dev) == identity.device &&
         static_cast<unsigned long long>(status.st_ino) == identity.inode;
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace platform
