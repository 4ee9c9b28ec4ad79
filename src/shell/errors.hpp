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
[[noreturn]] void errorw2(int code, std::string_view text1, std::string_view text2, std::string_view text3,
                          filemodule::Stream stream);
void warn_qubx(int code, std::string_view text1, std::string_view text2 = {}, std::string_view text3 = {});

// The fatal error of a numeric routine that could not go on: its data lines to the report, then
// the error block of errorw.
[[noreturn]] void fail_run(const lib::Failure& failure);
// Who gives the answers of the run's questions, as the run context knows it now: the one place
// that tells, for every dialogue that treats an answer by where it comes from.
enum class Answers {
  // An interactive run whose console is a terminal: someone reads the question and can answer it
  // again, so a refused answer is asked again and a fatal error waits for <return>.
  person,
  // An interactive run whose console is a pipe or a file (`qubrex < answers.txt`): stored work
  // that no one can correct, kept in step as a commands file's answers are.
  piped,
  // The commands file, or an include file (also one an interactive session includes): stored work
  // read line by line, each line the answer the file holds at that place.
  commands_file,
};
Answers answers_from();
// Someone can answer again (answers_from() is Answers::person). A commands file, or a console that
// is a pipe or a file, has no one to answer, and a batch job with its input left open would hang
// on a wait.
bool person_at_console();
// A person runs the session at the terminal: the run's commands are typed there, though the line
// running now may come from a file that person included (INCL). Whom the terminal's Ctrl-C speaks
// for while a command runs.
bool person_runs_session();
// Reads and ignores one console line when someone is there to type it; else returns at once.
void wait_for_return();

// Ends the run at once without any message (the answer "STOP" of a dialogue).
[[noreturn]] void stop_run();

}  // namespace shell
