// The one door to the operating system: console, clock, sleep, environment, arguments and launching.
//
// Usual usage:
//   platform::current().write_line(" hello");          // console output
//   std::string line; platform::current().read_line(line);
// Tests install a ScriptedPlatform (scripted_platform.hpp) with platform::install() and get
// the real one back with platform::install(nullptr).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct DateTime {
  int year = 0, month = 0, day = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Console. read_line strips the end-of-line characters and returns false at end of input.
  virtual bool read_line(std::string& line) = 0;
  virtual void write(std::string_view text) = 0;
  void write_line(std::string_view text) {
    write(text);
    write("\n");
  }
  virtual void flush() = 0;
  virtual bool console_is_terminal() = 0;

  // Time.
  virtual void sleep_seconds(int seconds) = 0;
  virtual DateTime now() = 0;
  virtual double cpu_seconds() = 0;  // processor time used by the process

  // Process environment.
  virtual std::optional<std::string> getenv(const std::string& name) = 0;
  virtual std::vector<std::string> arguments() = 0;  // without the program name
  // Full path of the running program, empty when the system does not tell; the shipped atomic
  // library is looked for relative to it.
  virtual std::string executable_path() = 0;

  // Runs a command line through the system's command interpreter and waits; returns its status.
  virtual int run_shell(const std::string& command_line) = 0;
  // Runs a program with an argument vector (no shell) and waits; returns its status, -1 if it did not start.
  virtual int run_program(const std::vector<std::string>& argv) = 0;

  // Raises the soft limit on the number of user processes to its hard limit (Linux start-up).
  virtual void raise_process_limit() = 0;

  // Operating-system probe: "LINUX", "MACOS" or "WINDOWS".
  virtual std::string os_name() = 0;
};

// The platform every routine of the program talks to.
Platform& current();
// Installs p (not owned) as the current platform; nullptr restores the real one.
void install(Platform* p);
// Command-line arguments of the real platform (main() hands them over once).
void set_arguments(int argc, char** argv);

// Asks the system to back a large block of memory, allocated but not yet written, with large pages
// where it offers them: its first writes then fault in a few large pages instead of many small
// ones, which on a virtual machine costs far more than the writing. Only a hint: the memory and its
// use are the same either way.
void advise_large_pages(void* data, std::size_t bytes);

// The memory the system can give the program now without swapping, in bytes (Linux: MemAvailable,
// else the free physical pages), or 0 when the system does not tell.
std::size_t available_memory_bytes();

}  // namespace platform
