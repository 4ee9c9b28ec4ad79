// Fatal errors and warnings: the message blocks, and the unwinding that ends the run.
//
// A fatal routine writes its block, closes the reports, waits or pauses through the platform layer
// and throws RunEnd; only the program's entry point (commands/qubrex_main) catches it and
// turns it into the process exit status.
#pragma once

#include <exception>
#include <string_view>

#include "lib/failure.hpp"    // for Failure
#include "shell/streams.hpp"  // for Stream

namespace shell {

// Ends the run: thrown by the fatal routines (status 1) and by the stop words (status 0).
struct RunEnd : std::exception {
  int status = 0;
  explicit RunEnd(int s) : status(s) {}
  const char* what() const noexcept override { return status == 0 ? "run ended" : "run aborted"; }
};

[[noreturn]] void errorw(int code, std::string_view text1, std::string_view text2 = {},
                         std::string_view text3 = {});
// errorw for a fault that the texts place in an input file (its name, line and field): the line of
// the commands source read last, which is not at fault, is not added to the block.
[[noreturn]] void errorw_placed(int code, std::string_view text1, std::string_view text2 = {},
                                std::string_view text3 = {});
[[noreturn]] void erralloc(std::string_view array_name, std::string_view routine_name);
// The block of a fatal error in the form of the chosen stream (the report), also written to the
// console and the check file.
[[noreturn]] void errorw2(int code, std::string_view text1, std::string_view text2, std::string_view text3,
                          filemodule::Stream stream);
void warn_qubx(int code, std::string_view text1, std::string_view text2 = {}, std::string_view text3 = {});

// The fatal error of a numeric routine that could not go on: its data lines to the report, then
// the error block of errorw.
[[noreturn]] void fail_run(const lib::Failure& failure);
// Reads and ignores one console line when someone is there to type it; else returns at once.
void wait_for_return();

// Ends the run at once without any message (the answer "STOP" of a dialogue).
[[noreturn]] void stop_run();

}  // namespace shell
