// The real platform of a POSIX system.
#include "platform/platform.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>  // for localtime_r
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/commands.hpp"     // for run_shell_command, run_program_command
#include "platform/interrupts.hpp"   // for install_run_handlers
#include "platform/line_reader.hpp"  // for read_line_within
#include "platform/resources.hpp"    // for the thread, disk and process queries

namespace platform {
namespace {

// Answers the program's questions to the operating system through one replaceable object: callers
// reach it by current(), which gives the static real implementation until install() puts another
// in its place. Console, clock and environment are served here with the standard library and POSIX
// calls, while commands, interrupts and resource queries are passed on to functions of the other
// platform headers. set_arguments fills the two globals that arguments() and executable_path()
// read, so it has to run before them.
std::vector<std::string> g_arguments;
std::string g_program;  // argv[0] made absolute at start-up, for systems without /proc

class RealPlatform final : public Platform {
 public:
  LineRead read_line(std::string& line) override {
    const LineRead read = read_line_within(std::cin, line, kCommandLineBound);
    // Only "\n" ends a line, so one that ended in "\r\n" still carries the "\r": "abc\r" becomes
    // "abc". A line cut at the bound is left as it is, since its last character need not be the
    // line's end.
    if (read == LineRead::line && !line.empty() && line.back() == '\r') line.pop_back();
    return read;
  }
  void write(std::string_view text) override { std::cout << text; }
  void flush() override { std::cout.flush(); }
  bool console_is_terminal() override { return isatty(STDIN_FILENO) != 0; }
  void console_shares_file(const FileIdentity& file) override {
    // Text still buffered goes out before the descriptors change mode, so it lands at the offset
    // it was meant for.
    std::cout.flush();
    std::fflush(stdout);
    std::cerr.flush();
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO}) {
      if (!holds(fd, file)) continue;
      // F_SETFL replaces the status flags as a whole, so the present ones are read first and kept.
      // With O_APPEND each write goes to the file's current end instead of over what another
      // descriptor has written there.
      const int flags = ::fcntl(fd, F_GETFL);
      if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_APPEND);
    }
  }

  void sleep_seconds(int seconds) override {
    if (seconds > 0) std::this_thread::sleep_for(std::chrono::seconds(seconds));
  }
  DateTime now() override {
    auto tp = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(tp);
    std::tm tm{};
    localtime_r(&t, &tm);
    // Taken from the same time point as the seconds, so the two agree: 12345 ms since the epoch
    // leaves 345.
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

  int run_shell(const std::string& command_line, CtrlC keys) override {
    return run_shell_command(command_line, keys);
  }
  int run_program(const std::vector<std::string>& argv) override { return run_program_command(argv); }
  std::string start_failure() override { return command_start_failure(); }
  void raise_process_limit() override { raise_process_soft_limit(); }
  void install_interrupt_handlers() override { install_run_handlers(); }
  int startable_threads(int wanted) override { return startable_thread_count(wanted); }
  std::optional<unsigned long long> free_bytes(const std::string& folder) override {
    return folder_free_bytes(folder);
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

// Null brings the real platform back, so g_current is never null. The pointer is not owned: the
// object must outlive its use here.
void install(Platform* p) { g_current = p != nullptr ? p : &g_real; }

std::string get_os() {
  auto& p = current();
  std::string os = p.getenv("OS").value_or("");
  for (char& c : os) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The OS variable is asked before os_name(): "Windows_NT" gives "win32" whatever the platform
  // calls itself.
  if (os.rfind("win", 0) == 0) return "win32";
  const std::string name = p.os_name();
  if (name == "LINUX") return "linux";
  if (name == "MACOS") return "macos";
  if (name == "WINDOWS") return "win32";
  return "unkno";
}

void set_arguments(int argc, char** argv) {
  g_arguments.clear();
  g_program.clear();
  // A bare program name was found through PATH: its folder is unknown here.
  if (argc > 0 && std::string_view(argv[0]).find('/') != std::string_view::npos) {
    std::error_code ec;
    // Resolved now, because a relative path means something else once the working directory
    // changes: "./prog" started in /work gives "/work/./prog".
    g_program = std::filesystem::absolute(argv[0], ec).string();
  }
  for (int i = 1; i < argc; ++i) g_arguments.emplace_back(argv[i]);
}

// Must run before any other file is opened: a file opened while 1 or 2 is closed would get that
// number, and console text would be written into it.
void keep_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is fd itself, since every number below it is open.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != -1 && opened != fd) {
      ::dup2(opened, fd);
      ::close(opened);
    }
  }
}

}  // namespace platform
