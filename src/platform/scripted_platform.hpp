// A platform for tests: scripted console input, captured output, a fixed clock, no sleeping,
// and a record of every command it was asked to run (none is run).
#pragma once

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.hpp"  // for Platform, install

namespace platform {

class ScriptedPlatform final : public Platform {
 public:
  std::deque<std::string> input;  // console lines still to be read
  std::string output;             // everything written to the console
  bool terminal = false;
  int slept_seconds = 0;  // total of the pauses asked
  DateTime clock{2026, 12, 14, 10, 30, 15, 0};
  double cpu = 0.0;
  std::map<std::string, std::string> environment;
  std::vector<std::string> args;
  std::string executable;  // the program's path; empty: unknown, as on a system that does not tell
  std::vector<std::string> shell_commands;         // lines given to run_shell
  std::vector<CtrlC> shell_keys;                   // what the terminal's Ctrl-C was to end, for each
  std::vector<std::vector<std::string>> programs;  // argument vectors given to run_program
  int command_status = 0;                          // status returned for run_shell / run_program
  std::string command_start_failure;               // when set: no command starts, this is why
  std::exception_ptr command_failure;              // thrown by run_shell when set (a failing library)
  std::function<void()> while_command_runs;        // called in place of running a command, when set
  // Called after each console write with its text, on the thread that wrote it: a test that holds
  // work until a line is shown waits on it.
  std::function<void(std::string_view)> on_write;
  std::string os = "LINUX";
  bool process_limit_raised = false;
  int thread_capacity = 1 << 20;  // threads the system would let the process start beside its own
  std::optional<unsigned long long> free_space;             // free_bytes of every folder (unset: not told)
  std::map<std::string, unsigned long long> free_space_in;  // of the folders named, before free_space

  LineRead read_line(std::string& line) override {
    line.clear();
    if (input.empty()) return LineRead::end;
    line = input.front();
    input.pop_front();
    return LineRead::line;
  }
  void write(std::string_view text) override {
    output.append(text);
    if (on_write) on_write(text);
  }
  void flush() override {}
  bool console_is_terminal() override { return terminal; }
  void sleep_seconds(int seconds) override { slept_seconds += seconds; }
  DateTime now() override { return clock; }
  double cpu_seconds() override { return cpu; }
  std::optional<std::string> getenv(const std::string& name) override {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  }
  std::vector<std::string> arguments() override { return args; }
  std::string executable_path() override { return executable; }
  int run_shell(const std::string& command_line, CtrlC keys) override {
    shell_commands.push_back(command_line);
    shell_keys.push_back(keys);
    if (!command_start_failure.empty()) return kNotStarted;
    if (while_command_runs) while_command_runs();
    if (command_failure) std::rethrow_exception(command_failure);
    return command_status;
  }
  int run_program(const std::vector<std::string>& argv) override {
    programs.push_back(argv);
    if (!command_start_failure.empty()) return kNotStarted;
    if (while_command_runs) while_command_runs();
    return command_status;
  }
  std::string start_failure() override { return command_start_failure; }
  void raise_process_limit() override { process_limit_raised = true; }
  std::string os_name() override { return os; }
  std::optional<unsigned long long> free_bytes(const std::string& folder) override {
    if (const auto it = free_space_in.find(folder); it != free_space_in.end()) return it->second;
    return free_space;
  }
  int startable_threads(int wanted) override { return std::max(0, std::min(wanted, thread_capacity)); }
  void install_interrupt_handlers() override {}
};

// Installs a ScriptedPlatform for the lifetime of the guard.
class ScopedPlatform {
 public:
  explicit ScopedPlatform(Platform& p) { install(&p); }
  ~ScopedPlatform() { install(nullptr); }
  ScopedPlatform(const ScopedPlatform&) = delete;
  ScopedPlatform& operator=(const ScopedPlatform&) = delete;
};

}  // namespace platform
