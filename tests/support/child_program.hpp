// A program that a test starts as a process of its own and must never leave running: it runs in a
// process group of its own, every wait for it is bounded, and a program still running when its
// test ends (a failed assertion returned early, a wait that timed out) is killed with its group and
// reaped.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/shell_signals.hpp"

namespace testing_support {

// Waits until the condition holds (true) or the time is out (false), looking every `interval`: a
// millisecond where the test must act within a moment of a state that passes (a file being
// written), longer where it waits for a state that stays (a program ended) and the condition costs
// something.
inline bool wait_until(const std::function<bool()>& condition, int seconds = 120,
                       std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(interval);
  }
  return true;
}

// Where the program runs and what its standard streams are.
struct ChildSetup {
  std::filesystem::path dir;            // its working directory (empty: the test's)
  std::filesystem::path home;           // its HOME (empty: the test's)
  std::string input = "/dev/null";      // its standard input, a file (relative to dir); empty: closed
  std::string threads;                  // its OMP_NUM_THREADS (empty: the test's)
  std::string console = "console.txt";  // its standard output, a file (relative to dir)
  bool errors_to_console = false;       // its standard error to the same file (else the test's)
  bool pipes = false;                   // standard input and output through pipes instead
  bool own_group = true;                // in a process group of its own (else the body makes one)
  std::function<void()> prepare;        // runs in the child last, before the program starts
  // Runs here, in the test, as the program is about to start, with what it is given: a check of
  // the test's own (RunBy's, that another user's run names no place that user may not enter).
  std::function<void(const std::string& program, const std::vector<std::string>& args, const ChildSetup&)>
      check;
};

// The exit status in a status as ChildProgram::finish gives it; -1 when the child ended otherwise
// (a signal) or not in time.
inline int exit_status(int status) { return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class ChildProgram {
 public:
  // Starts `program` with the arguments, as from a shell: the signals that end a run at their
  // default, no file descriptor but the three standard ones.
  ChildProgram(const std::string& program, const std::vector<std::string>& args, const ChildSetup& setup) {
    if (setup.check) setup.check(program, args, setup);
    start(setup, [&program, &args] {
      std::vector<char*> argv{const_cast<char*>(program.c_str())};
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      return 127;
    });
  }
  // Runs `body` in the child instead of a program; its result is the child's exit status.
  ChildProgram(const std::function<int()>& body, const ChildSetup& setup) { start(setup, body); }
  ~ChildProgram() {
    stop();
    close_console();
    close_input();
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }
  bool started() const { return pid_ > 0; }
  // The read end of its console pipe and the write end of its input pipe (-1 without pipes).
  int console() const { return console_; }
  int input() const { return input_; }
  void close_console() { close_fd(console_); }
  void close_input() { close_fd(input_); }

  // Whether it has ended (its status is then kept for finish).
  bool ended() {
    if (reaped_ || pid_ <= 0) return true;
    if (::waitpid(pid_, &status_, WNOHANG) != pid_) return false;
    reaped_ = true;
    return true;
  }
  // Waits until it has stopped itself or been stopped (true); false when it ended first (its status
  // is then kept for finish) or did not stop in time.
  bool wait_stopped(int seconds = 120) {
    bool stopped = false;
    wait_until(
        [this, &stopped] {
          if (reaped_ || pid_ <= 0) return true;
          int status = 0;
          if (::waitpid(pid_, &status, WNOHANG | WUNTRACED) != pid_) return false;
          if (WIFSTOPPED(status)) {
            stopped = true;
          } else {
            status_ = status;
            reaped_ = true;
          }
          return true;
        },
        seconds, std::chrono::milliseconds(5));
    return stopped;
  }
  // Takes the status of its end that a wait of the test's own collected (a tracer's, HeldRun).
  void keep_status(int status) {
    status_ = status;
    reaped_ = true;
  }
  // Waits for its end: its status, or -1 when it did not end in time (it is then killed).
  int finish(int seconds = 120) {
    if (pid_ <= 0) return -1;
    if (!wait_until([this] { return ended(); }, seconds, std::chrono::milliseconds(5))) {
      stop();
      return -1;
    }
    return status_;
  }
  // Kills it and whatever else runs in its process group, and reaps it. Once it is reaped its
  // number may be another's, and so may the group of that number: nothing is signalled then.
  void stop() {
    if (pid_ <= 0 || reaped_) return;
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
    ::kill(pid_, SIGCONT);
    while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
  }

 private:
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }

  void start(const ChildSetup& setup, const std::function<int()>& body) {
    int out[2] = {-1, -1}, in[2] = {-1, -1};
    if (setup.pipes && (::pipe(out) != 0 || ::pipe(in) != 0)) return;
    std::fflush(stdout);
    std::fflush(stderr);
    pid_ = ::fork();
    if (pid_ == 0) {
      if (setup.own_group) ::setpgid(0, 0);
      if (!setup.dir.empty() && ::chdir(setup.dir.c_str()) != 0) ::_exit(127);
      if (!setup.home.empty()) ::setenv("HOME", setup.home.c_str(), 1);
      if (!setup.threads.empty()) ::setenv("OMP_NUM_THREADS", setup.threads.c_str(), 1);
      signals_as_from_a_shell();
      if (setup.pipes) {
        if (::dup2(in[0], STDIN_FILENO) < 0 || ::dup2(out[1], STDOUT_FILENO) < 0) ::_exit(127);
      } else {
        if (!std::freopen(setup.console.c_str(), "w", stdout)) ::_exit(127);
        if (setup.input.empty())
          ::close(STDIN_FILENO);
        else if (!std::freopen(setup.input.c_str(), "r", stdin))
          ::_exit(127);
      }
      if (setup.errors_to_console && ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0) ::_exit(127);
      for (int fd = 3; fd < 1024; ++fd) ::close(fd);
      if (setup.prepare) setup.prepare();
      ::_exit(body());
    }
    if (pid_ < 0) return;
    // Set here too, so that the group exists before the test may signal it.
    if (setup.own_group) ::setpgid(pid_, pid_);
    if (setup.pipes) {
      ::close(out[1]);
      ::close(in[0]);
      console_ = out[0];
      input_ = in[1];
    }
  }

  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  int console_ = -1;
  int input_ = -1;
};

// Reads the console of a program started with pipes (ChildSetup::pipes) into `console` until it
// shows `text` (true), the program ends or the time is out.
inline bool read_console_until(const ChildProgram& run, const std::string& text, std::string& console,
                               int seconds = 120) {
  wait_until(
      [&] {
        pollfd p{run.console(), POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) return false;
        char buffer[4096];
        const ssize_t n = ::read(run.console(), buffer, sizeof buffer);
        if (n <= 0) return true;  // the program ended
        console.append(buffer, static_cast<std::size_t>(n));
        return console.find(text) != std::string::npos;
      },
      seconds);
  return console.find(text) != std::string::npos;
}

// How many runs of the program a test of many runs keeps going at once: about the processors this
// process may run on (its CPU set, which a container or `taskset` makes smaller than the machine),
// each run on two threads (ChildSetup::threads), so that the tests that ctest runs beside it keep
// their share of them.
inline std::size_t runs_at_once() {
  cpu_set_t set;
  CPU_ZERO(&set);
  const int processors = ::sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
  return static_cast<std::size_t>(std::max(2, processors));
}
inline const char* const kThreadsOfARun = "2";

// Runs `count` programs, `runs_at_once()` at a time: start(k) starts the k-th. The statuses in the
// order of k: each as ChildProgram::finish gives it, -1 for a run that did not start or that had not
// ended `seconds` after its start (it is then killed).
inline std::vector<int> run_a_few_at_a_time(
    std::size_t count, const std::function<std::unique_ptr<ChildProgram>(std::size_t)>& start,
    int seconds = 600) {
  struct Running {
    std::size_t k;
    std::unique_ptr<ChildProgram> program;
    std::chrono::steady_clock::time_point give_up;
  };
  std::vector<int> statuses(count, -1);
  std::vector<Running> running;
  std::size_t next = 0;
  while (next < count || !running.empty()) {
    while (next < count && running.size() < runs_at_once()) {
      std::unique_ptr<ChildProgram> program = start(next);
      if (program && program->started())
        running.push_back(
            {next, std::move(program), std::chrono::steady_clock::now() + std::chrono::seconds(seconds)});
      ++next;
    }
    if (running.empty()) continue;
    wait_until(
        [&running] {
          return std::any_of(running.begin(), running.end(), [](Running& r) {
            return r.program->ended() || std::chrono::steady_clock::now() > r.give_up;
          });
        },
        seconds + 1, std::chrono::milliseconds(10));
    for (auto r = running.begin(); r != running.end();) {
      if (r->program->ended()) {
        statuses[r->k] = r->program->finish(0);
      } else if (std::chrono::steady_clock::now() > r->give_up) {
        r->program->stop();
      } else {
        ++r;
        continue;
      }
      r = running.erase(r);
    }
  }
  return statuses;
}

}  // namespace testing_support
