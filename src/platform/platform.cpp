// The real platform of a POSIX system.
#include "platform/platform.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace platform {
namespace {

// ---- What an interrupt cleans up ----------------------------------------------------------------
// Read by the signal handler: plain arrays written before their flag is set.
constexpr int kSlots = 32;
constexpr std::size_t kPathLength = 4096;
struct UnfinishedSlot {
  volatile std::sig_atomic_t used = 0;
  char temporary[kPathLength] = {};
  char final_name[kPathLength] = {};
};
UnfinishedSlot g_unfinished[kSlots];
char g_report[kPathLength] = {};
char g_check[kPathLength] = {};
char g_lock_path[kPathLength] = {};
volatile std::sig_atomic_t g_lock_fd = -1;

bool copy_path(char* to, const std::string& from) {
  if (from.size() >= kPathLength) return false;
  std::copy(from.begin(), from.end(), to);
  to[from.size()] = '\0';
  return true;
}

// Async-signal-safe writing of a C text.
std::size_t text_length(const char* text) {
  std::size_t n = 0;
  while (text[n] != '\0') ++n;
  return n;
}
void put(int fd, const char* text) {
  std::size_t left = text_length(text);
  while (left > 0) {
    const ssize_t done = ::write(fd, text, left);
    if (done <= 0) return;
    text += done;
    left -= static_cast<std::size_t>(done);
  }
}

// The block an abnormal end leaves on one stream: its headline, the reason when there is one, and
// the unfinished outputs that were removed.
void ending_lines(int fd, const char* headline, const char* reason) {
  put(fd, headline);
  if (reason != nullptr) {
    put(fd, reason);
    put(fd, "\n");
  }
  for (const UnfinishedSlot& slot : g_unfinished) {
    if (slot.used == 0) continue;
    put(fd, " unfinished output removed, not written: ");
    put(fd, slot.final_name);
    put(fd, "\n");
  }
  put(fd, " ERROR : STOPPING QUBREX \n");
}

// An abnormal end, safe inside a signal handler: the unfinished outputs are removed, the report, the
// check file and the console get the ending block, and the run lock is released.
void end_abnormally(const char* headline, const char* reason) {
  for (UnfinishedSlot& slot : g_unfinished)
    if (slot.used != 0) ::unlink(slot.temporary);
  for (const char* path : {static_cast<const char*>(g_report), static_cast<const char*>(g_check)}) {
    if (path[0] == '\0') continue;
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) continue;
    ending_lines(fd, headline, reason);
    ::close(fd);
  }
  ending_lines(STDOUT_FILENO, headline, reason);
  if (g_lock_fd >= 0) {
    ::unlink(g_lock_path);
    ::close(g_lock_fd);
  }
}

extern "C" void on_interrupt(int signal_number) {
  const int saved_errno = errno;
  end_abnormally(signal_number == SIGINT ? "\n ### RUN INTERRUPTED BY SIGINT ###\n"
                                         : "\n ### RUN INTERRUPTED BY SIGTERM ###\n",
                 nullptr);
  errno = saved_errno;
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

// A fault that no code catches (an exception leaving a worker thread of a parallel loop, where it
// cannot reach the run's own error handling): the run ends as a fatal error does, in words, never
// with the library's own text, and its unfinished outputs are removed.
[[noreturn]] void on_uncaught_fault() {
  const char* what = " the calculation cannot go on: an internal limit of the program was reached";
  if (const std::exception_ptr fault = std::current_exception()) {
    try {
      std::rethrow_exception(fault);
    } catch (const std::bad_alloc&) {
      what = " not enough memory for the calculation asked";
    } catch (const std::length_error&) {
      what = " not enough memory for the calculation asked";
    } catch (...) {
    }
  }
  std::cout.flush();
  end_abnormally("\n ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n", what);
  std::_Exit(1);
}

std::vector<std::string> g_arguments;
std::string g_program;  // argv[0] made absolute at start-up, for systems without /proc

class RealPlatform final : public Platform {
 public:
  bool read_line(std::string& line) override {
    line.clear();
    if (!std::getline(std::cin, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
  void write(std::string_view text) override { std::cout << text; }
  void flush() override { std::cout.flush(); }
  bool console_is_terminal() override { return isatty(STDIN_FILENO) != 0; }

  void sleep_seconds(int seconds) override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
  }
  DateTime now() override {
    auto tp = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(tp.time_since_epoch()).count() % 1000;
    return DateTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
                    tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
  }
  double cpu_seconds() override { return static_cast<double>(std::clock()) / CLOCKS_PER_SEC; }

  std::optional<std::string> getenv(const std::string& name) override {
    const char* v = std::getenv(name.c_str());
    if (v == nullptr) return std::nullopt;
    return std::string(v);
  }
  std::vector<std::string> arguments() override { return g_arguments; }
  std::string executable_path() override {
    std::error_code ec;
    const auto link = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec && !link.empty()) return link.string();
    return g_program;
  }

  int run_shell(const std::string& command_line) override {
    std::cout.flush();
    int status = std::system(command_line.c_str());
    if (status == -1) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int run_program(const std::vector<std::string>& argv) override {
    if (argv.empty()) return -1;
    std::cout.flush();
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execvp(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  void raise_process_limit() override {
    rlimit limit{};
    if (getrlimit(RLIMIT_NPROC, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NPROC, &limit);
  }
  void install_interrupt_handlers() override {
    // A console that is a pipe or a log file gets each line as it is written, as a terminal does, so
    // that progress lines show while a long command runs and a run stopped by a signal keeps what it
    // printed before.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
    struct sigaction action {};
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::set_terminate(on_uncaught_fault);
  }
  std::string os_name() override {
#if defined(__APPLE__)
    return "MACOS";
#elif defined(_WIN32)
    return "WINDOWS";
#else
    return "LINUX";
#endif
  }
};

RealPlatform g_real;
Platform* g_current = &g_real;

}  // namespace

Platform& current() { return *g_current; }

void install(Platform* p) { g_current = p != nullptr ? p : &g_real; }

void set_arguments(int argc, char** argv) {
  g_arguments.clear();
  g_program.clear();
  // A bare program name was found through PATH: its folder is unknown here.
  if (argc > 0 && std::string_view(argv[0]).find('/') != std::string_view::npos) {
    std::error_code ec;
    g_program = std::filesystem::absolute(argv[0], ec).string();
  }
  for (int i = 1; i < argc; ++i) g_arguments.emplace_back(argv[i]);
}

int add_unfinished_output(const std::string& temporary, const std::string& final_name) {
  for (int i = 0; i < kSlots; ++i) {
    UnfinishedSlot& slot = g_unfinished[i];
    if (slot.used != 0) continue;
    if (!copy_path(slot.temporary, temporary) || !copy_path(slot.final_name, final_name)) return -1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot.used = 1;
    return i;
  }
  return -1;
}

void remove_unfinished_output(int slot) {
  if (slot >= 0 && slot < kSlots) g_unfinished[slot].used = 0;
}

void set_interrupt_reports(const std::string& report, const std::string& check) {
  // The handler must never see a half-written path: it reads an empty one meanwhile.
  g_report[0] = '\0';
  g_check[0] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  std::string r = report.size() < kPathLength ? report : std::string();
  std::string c = check.size() < kPathLength ? check : std::string();
  // Everything but the first character, then the first: the path is whole once it is not empty.
  if (!r.empty()) std::copy(r.begin() + 1, r.end(), g_report + 1);
  if (!c.empty()) std::copy(c.begin() + 1, c.end(), g_check + 1);
  g_report[std::max<std::size_t>(r.size(), 1)] = '\0';
  g_check[std::max<std::size_t>(c.size(), 1)] = '\0';
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (!r.empty()) g_report[0] = r[0];
  if (!c.empty()) g_check[0] = c[0];
}

LockResult take_run_lock(const std::string& path) {
  release_run_lock();
  if (path.size() >= kPathLength) return LockResult::failed;
  // The run that held the lock may remove its file and another make it again: the lock must be
  // on the file that now has the name.
  for (int tries = 0; tries < 5; ++tries) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return LockResult::failed;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      return error == EWOULDBLOCK ? LockResult::held_elsewhere : LockResult::failed;
    }
    struct stat held {
    }, named{};
    if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      // The process number, for a person who finds the file.
      const std::string pid = std::to_string(static_cast<long>(::getpid())) + "\n";
      if (::ftruncate(fd, 0) == 0) put(fd, pid.c_str());
      copy_path(g_lock_path, path);
      std::atomic_signal_fence(std::memory_order_seq_cst);
      g_lock_fd = fd;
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
  ::unlink(g_lock_path);
  ::close(fd);
}

void advise_large_pages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  // The advice applies to whole pages: those lying entirely inside the block.
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || data == nullptr) return;
  const auto size = static_cast<std::uintptr_t>(page);
  const auto start = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (start + size - 1) / size * size;
  const std::uintptr_t end = (start + bytes) / size * size;
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

std::size_t available_memory_bytes() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    if (line.rfind("MemAvailable:", 0) != 0) continue;
    std::istringstream words(line.substr(13));
    unsigned long long kilobytes = 0;
    if (words >> kilobytes) return static_cast<std::size_t>(kilobytes) * 1024;
  }
#ifdef _SC_AVPHYS_PAGES
  const long pages = sysconf(_SC_AVPHYS_PAGES), page = sysconf(_SC_PAGESIZE);
  if (pages > 0 && page > 0) return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
#endif
  return 0;
}

std::optional<FileIdentity> standard_input_identity() {
  struct stat info {};
  if (fstat(STDIN_FILENO, &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino)};
}

std::optional<FileIdentity> file_identity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(info.st_dev),
                      static_cast<unsigned long long>(info.st_ino)};
}

}  // namespace platform
