// A pseudo-terminal in front of a program that a test runs as a person at a terminal would: the
// test types keys on its side (Ctrl-C included) and reads what the screen shows; the program has the
// other side as its controlling terminal, in a session of its own, as a login shell gives it; or the
// program opens the terminal's name as its standard input alone, its console going to a file.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "support/child_program.hpp"

namespace testing_support {

class PseudoTerminal {
 public:
  PseudoTerminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    if (const char* name = ::ptsname(master_)) name_ = name;
  }
  ~PseudoTerminal() {
    if (follower_ >= 0) ::close(follower_);
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool opened() const { return !name_.empty(); }
  // Holds the program's side open with echo off, so that lines typed before the program opens it
  // wait for it and nothing typed comes back to the screen. False when it cannot.
  bool hold_without_echo() {
    if (!opened()) return false;
    if (follower_ < 0) follower_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY);
    termios mode{};
    if (follower_ < 0 || ::tcgetattr(follower_, &mode) != 0) return false;
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    return ::tcsetattr(follower_, TCSANOW, &mode) == 0;
  }
  // The program's side (/dev/pts/N).
  const std::string& name() const { return name_; }

  // Types the keys ("\x03" is Ctrl-C, "\x1c" Ctrl-\).
  bool type(const std::string& keys) {
    return ::write(master_, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
  }
  // What the screen has shown so far.
  const std::string& screen() {
    read_screen();
    return screen_;
  }
  // Waits, reading the screen meanwhile (a program whose screen nobody reads stops writing), until
  // the condition holds (true) or the time is out, looking every `interval`.
  bool wait_until(const std::function<bool()>& condition, int seconds = 60,
                  std::chrono::milliseconds interval = std::chrono::milliseconds(1)) {
    return testing_support::wait_until(
        [&] {
          read_screen();
          return condition();
        },
        seconds, interval);
  }

  // For the child process, before the program starts (ChildSetup::prepare, with own_group false):
  // a session of its own whose controlling terminal is this one, on its standard output and error,
  // and on its standard input unless `keep_input` (a pipe of the test). Ends the child with status
  // 126 when it cannot.
  std::function<void()> as_controlling_terminal(bool keep_input) const {
    const std::string name = name_;
    return [name, keep_input] {
      if (::setsid() < 0) ::_exit(126);
      const int tty = ::open(name.c_str(), O_RDWR);
      if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) ::_exit(126);
      for (int fd = keep_input ? 1 : 0; fd <= 2; ++fd)
        if (::dup2(tty, fd) < 0) ::_exit(126);
      if (tty > 2) ::close(tty);
    };
  }

 private:
  void read_screen() {
    for (;;) {
      pollfd ready{master_, POLLIN, 0};
      if (master_ < 0 || ::poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) return;
      char buffer[4096];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return;
      screen_.append(buffer, static_cast<std::size_t>(n));
    }
  }

  int master_ = -1;
  int follower_ = -1;
  std::string name_;
  std::string screen_;
};

}  // namespace testing_support
