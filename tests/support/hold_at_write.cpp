// Preloaded (LD_PRELOAD) into the real program by a test that must act at a point of an output's
// life, whatever the machine's speed or load: the program stops itself (SIGSTOP), once, at that
// point. The test waits for the stop (ChildProgram::wait_stopped), acts, and continues it with
// SIGCONT. The points, each on the temporary file of one output (the hidden ".NAME.….part" beside
// it):
// - QUBREX_HOLD_OUTPUT=NAME: before a write to it once it holds at least QUBREX_HOLD_BYTES bytes (0
//   when unset): what the test does falls inside the writing;
// - QUBREX_HOLD_IN_PLACE=NAME: the same, on the file NAME itself (an output appended to in place,
//   which has no temporary file);
// - QUBREX_HOLD_REMOVAL=NAME: before its removal (unlink, or unlinkat in its folder), as an ending removes
// the unfinished
//   outputs: what the test does falls inside the ending. The file is removed under its own name or
//   under the name aside it was renamed to to be looked at first ("." + its name +
//   ".qubrex-PID-RANDOM.gone"). The check runs in a signal handler there, so it reads only what the
//   library kept at its load and calls only what is safe.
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
using UnlinkFunction = int (*)(const char*);
using UnlinkAtFunction = int (*)(int, const char*, int);

std::atomic<bool> held{false};

// Whether a file name (without folder) is that of a temporary file of the output `output`.
bool temporary_of(const char* name, const char* output) {
  const std::size_t n = std::strlen(name), k = std::strlen(output);
  static const char suffix[] = ".part";
  return k > 0 && n >= k + 2 + sizeof suffix - 1 && name[0] == '.' && std::memcmp(name + 1, output, k) == 0 &&
         name[k + 1] == '.' && std::strcmp(name + n - (sizeof suffix - 1), suffix) == 0;
}

// Whether a file name (without folder) is the name aside of a temporary file of the output `output`.
bool aside_of(const char* name, const char* output) {
  static const char mark[] = ".part.qubrex-", suffix[] = ".gone";
  const std::size_t n = std::strlen(name), k = std::strlen(output);
  return k > 0 && n > k + 3 + (sizeof mark - 1) + (sizeof suffix - 1) && name[0] == '.' && name[1] == '.' &&
         std::memcmp(name + 2, output, k) == 0 && name[k + 2] == '.' && std::strstr(name, mark) != nullptr &&
         std::strcmp(name + n - (sizeof suffix - 1), suffix) == 0;
}

const char* file_name(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash != nullptr ? slash + 1 : path;
}

// Whether the file of the descriptor is the one to hold at, now.
bool holds_here(int fd) {
  const char* output = std::getenv("QUBREX_HOLD_OUTPUT");
  const char* in_place = std::getenv("QUBREX_HOLD_IN_PLACE");
  const bool temporary = output != nullptr && *output != '\0';
  if ((!temporary && (in_place == nullptr || *in_place == '\0')) || held.load()) return false;
  char link[64], path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = ::readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  if (temporary ? !temporary_of(file_name(path), output) : std::strcmp(file_name(path), in_place) != 0)
    return false;
  const char* bytes = std::getenv("QUBREX_HOLD_BYTES");
  struct stat file {};
  if (::fstat(fd, &file) != 0) return false;
  return file.st_size >= (bytes != nullptr ? std::atoll(bytes) : 0);
}

// The output whose temporary file's removal is held at, and the system's unlink: kept at the load.
char removal_output[4096] = {};
UnlinkFunction real_unlink = nullptr;
UnlinkAtFunction real_unlinkat = nullptr;

__attribute__((constructor)) void keep_removal_hold() {
  real_unlink = reinterpret_cast<UnlinkFunction>(::dlsym(RTLD_NEXT, "unlink"));
  real_unlinkat = reinterpret_cast<UnlinkAtFunction>(::dlsym(RTLD_NEXT, "unlinkat"));
  if (const char* output = std::getenv("QUBREX_HOLD_REMOVAL"); output != nullptr)
    std::snprintf(removal_output, sizeof removal_output, "%s", output);
}

void hold_at_removal_of(const char* path) {
  const char* name = file_name(path);
  if ((temporary_of(name, removal_output) || aside_of(name, removal_output)) && !held.exchange(true))
    ::raise(SIGSTOP);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto real = reinterpret_cast<WriteFunction>(::dlsym(RTLD_NEXT, "write"));
  if (holds_here(fd) && !held.exchange(true)) ::raise(SIGSTOP);
  return real(fd, buffer, count);
}

extern "C" int unlink(const char* path) {
  hold_at_removal_of(path);
  // A removal before the load's own step (another library's start) finds the system's unlink here.
  const UnlinkFunction real =
      real_unlink != nullptr ? real_unlink : reinterpret_cast<UnlinkFunction>(::dlsym(RTLD_NEXT, "unlink"));
  return real(path);
}

extern "C" int unlinkat(int folder, const char* path, int flags) {
  hold_at_removal_of(path);
  const UnlinkAtFunction real = real_unlinkat != nullptr
                                    ? real_unlinkat
                                    : reinterpret_cast<UnlinkAtFunction>(::dlsym(RTLD_NEXT, "unlinkat"));
  return real(folder, path, flags);
}
