// For a child process that starts the program as an interactive shell would: the signals that end
// a run at their default. A test runner started in the background of a shell without job control
// inherits SIGINT ignored, and the program rightly keeps an ignored signal ignored.
#pragma once

#include <csignal>

namespace testing_support {

inline void signals_as_from_a_shell() {
  for (int sig : {SIGHUP, SIGINT, SIGTERM, SIGPIPE, SIGXFSZ}) std::signal(sig, SIG_DFL);
}

}  // namespace testing_support
