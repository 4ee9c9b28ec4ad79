// For tests that act on the real program at a point of an output's life, while it writes the output
// or while an ending removes it: the program is started with the hold library preloaded and stops
// itself there (see hold_at_write.cpp); ChildProgram::wait_stopped sees the stop, and SIGCONT lets
// it go on.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <string>

#include "support/child_program.hpp"

namespace testing_support {

// Makes the program of `setup` stop before a write to the temporary file of the output named
// `output` (a file name without folder) once that file holds at least `bytes` bytes.
inline void hold_at_write(ChildSetup& setup, const std::string& output, std::uintmax_t bytes = 0) {
  setup.prepare = [before = setup.prepare, output, bytes] {
    if (before) before();
    ::setenv("LD_PRELOAD", QUBREX_HOLD_LIBRARY, 1);
    ::setenv("QUBREX_HOLD_OUTPUT", output.c_str(), 1);
    ::setenv("QUBREX_HOLD_BYTES", std::to_string(bytes).c_str(), 1);
  };
}

// The same, before a write to the file named `output` itself, appended to in place (no temporary
// file), once it holds at least `bytes` bytes.
inline void hold_at_write_in_place(ChildSetup& setup, const std::string& output, std::uintmax_t bytes) {
  setup.prepare = [before = setup.prepare, output, bytes] {
    if (before) before();
    ::setenv("LD_PRELOAD", QUBREX_HOLD_LIBRARY, 1);
    ::setenv("QUBREX_HOLD_IN_PLACE", output.c_str(), 1);
    ::setenv("QUBREX_HOLD_BYTES", std::to_string(bytes).c_str(), 1);
  };
}

// Makes the program of `setup` stop before it removes the temporary file of the output named
// `output` (a file name without folder): the removal of an unfinished output as a run ends on a
// signal.
inline void hold_at_removal(ChildSetup& setup, const std::string& output) {
  setup.prepare = [before = setup.prepare, output] {
    if (before) before();
    ::setenv("LD_PRELOAD", QUBREX_HOLD_LIBRARY, 1);
    ::setenv("QUBREX_HOLD_REMOVAL", output.c_str(), 1);
  };
}

}  // namespace testing_support
