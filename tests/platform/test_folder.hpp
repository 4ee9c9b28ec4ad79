// A folder of its own for a test of the platform, removed at the test's end, and a file's text.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/run_files.hpp"           // for file_identity
#include "platform/unfinished_outputs.hpp"  // for add_unfinished_output

namespace platform_tests {

// A temporary file of the test's, registered as an unfinished output of `final_name`: its folder, its
// name there and the file there.
inline int add_unfinished(const std::filesystem::path& temporary, const std::string& final_name) {
  return platform::add_unfinished_output(
      platform::Folder::of_file(temporary.string()), temporary.filename().string(), final_name,
      platform::file_identity(temporary.string()).value_or(platform::FileIdentity{}));
}

// Whether a plain file at the lock's name (never reached through a link) is held by another run:
// a shared lock of it, asked on a descriptor of its own, would wait. Nothing of the run's own lock
// is touched.
inline bool run_lock_held(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool held = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
  if (held && ::flock(fd, LOCK_SH | LOCK_NB) == 0) {
    ::flock(fd, LOCK_UN);
    held = false;
  }
  held = held && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

inline std::string read(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

struct TestFolder {
  std::filesystem::path dir;
  // `stem` names the test; `inside`, when given, is made in the folder too.
  explicit TestFolder(const std::string& stem, const std::string& inside = {})
      : dir(std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()))) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(inside.empty() ? dir : dir / inside);
  }
  ~TestFolder() { std::filesystem::remove_all(dir); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;
};

}  // namespace platform_tests
