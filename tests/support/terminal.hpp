// A pseudo-terminal to be the standard input of the real program, so that it runs as for a person
// at a terminal: the program's child setup opens the terminal's name as its input, and the test
// types lines on the other side. Echo is off: nothing typed comes back to the test.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace testing_support {

class Terminal {
 public:
  Terminal() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return;
    name_ = name;
    // Held open here too, so that what is typed before the program opens it waits for it.
    follower_ = ::open(name, O_RDWR | O_NOCTTY);
    if (follower_ < 0) return;
    termios mode{};
    if (::tcgetattr(follower_, &mode) != 0) return;
    mode.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ok_ = ::tcsetattr(follower_, TCSANOW, &mode) == 0;
  }
  ~Terminal() {
    if (follower_ >= 0) ::close(follower_);
    if (master_ >= 0) ::close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  bool ok() const { return ok_; }
  // The terminal's device, for the program's standard input.
  const std::string& name() const { return name_; }
  // Types the text (lines ended by "\n") as a person would.
  bool type(const std::string& text) {
    return ::write(master_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

 private:
  int master_ = -1;
  int follower_ = -1;
  std::string name_;
  bool ok_ = false;
};

}  // namespace testing_support
