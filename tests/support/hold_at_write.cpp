// Preloaded (LD_PRELOAD) into the real program by a test that must act while an output is being
// written: before a write to the temporary file of the output named QUBREX_HOLD_OUTPUT (the hidden
// ".NAME.….part" beside it) once that file holds at least QUBREX_HOLD_BYTES bytes (0 when unset),
// the program stops itself (SIGSTOP), once. The test waits for that stop
// (ChildProgram::wait_stopped), acts, and continues it with SIGCONT: what it does falls inside the
// writing whatever the machine's speed or load.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);

std::atomic<bool> held{false};

// Whether the file of the descriptor is the one to hold at, now.
bool holds_here(int fd) {
  const char* output = std::getenv("QUBREX_HOLD_OUTPUT");
  if (output == nullptr || *output == '\0' || held.load()) return false;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const char* slash = std::strrchr(path, '/');
  const char* name = slash != nullptr ? slash + 1 : path;
  const std::size_t n = std::strlen(name), k = std::strlen(output);
  static const char suffix[] = ".part";
  if (n < k + 2 + sizeof suffix - 1 || name[0] != '.' || std::memcmp(name + 1, output, k) != 0 ||
      name[k + 1] != '.' || std::strcmp(name + n - (sizeof suffix - 1), suffix) != 0)
    return false;
  const char* bytes = std::getenv("QUBREX_HOLD_BYTES");
  struct stat file {};
  if (::fstat(fd, &file) != 0) return false;
  return file.st_size >= (bytes != nullptr ? std::atoll(bytes) : 0);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto real = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
  if (holds_here(fd) && !held.exchange(true)) ::raise(SIGSTOP);
  return real(fd, buffer, count);
}
