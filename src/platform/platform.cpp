// The real platform of a POSIX system.
#include "platform/platform.hpp"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace platform {
namespace {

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

}  // namespace platform
