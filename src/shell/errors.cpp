// The fatal-error and warning blocks written to the console and the two reports.
#include "shell/errors.hpp"

#include <initializer_list>
#include <string>

#include "lib/fortran_format.hpp"   // for the code field
#include "lib/text_routines.hpp"    // for trim, trim_right
#include "platform/platform.hpp"    // for the wait and the pause
#include "shell/filemodule.hpp"     // for the file table
#include "shell/notice_counts.hpp"  // for the closing lines of the commands running
#include "shell/run_mode.hpp"       // for interactive, answers_from, person_at_console
#include "shell/writers.hpp"        // for write_line, flush

namespace shell {
namespace {

using filemodule::Stream;

// Message texts never carry their trailing blanks.
std::string_view trimmed(std::string_view t) { return lib::trim_right(t); }

// Left-adjusted and trimmed (the names given to erralloc).
std::string left_trimmed(std::string_view t) { return std::string(lib::trim(t)); }

// The error code right-justified in 8 characters; empty when the code is 0. A code too long for
// the field is written in full after a blank: asterisks would hide the value that is wrong.
std::string code_field(int code) {
  if (code == 0) return std::string{};
  return fortran::fmt_i_whole(code, 8);
}

using filemodule::write_line;

// Flushes and closes one written stream (the console is only flushed).
void close_stream(Stream s) {
  auto& st = filemodule::state;
  switch (s) {
    case Stream::console:
      platform::current().flush();
      break;
    case Stream::report:
      if (st.report.is_open()) st.report.close();
      break;
    case Stream::check:
      if (st.check.is_open()) st.check.close();
      break;
    case Stream::journal:
      if (st.journal.is_open()) st.journal.close();
      break;
    default:
      filemodule::close_unit(s);
  }
}

void close_reports() {
  close_stream(Stream::report);
  close_stream(Stream::check);
  platform::current().flush();
}

void wait_return_key() { wait_for_return(); }

// The commands running when the run ends on an error still close their notices: the check file
// says how many negative densities and short distances they met beyond those it lists.
void end_running_commands() { notices::end_all_commands(); }

// An output being written when the run ends on an error is not kept: its temporary file goes, and
// the console and the report name it.
void remove_unfinished_outputs() {
  for (const std::string& name : filemodule::discard_unfinished())
    for (Stream s : {Stream::console, Stream::report})
      write_line(s, " unfinished output removed, not written: " + name);
}

// In commands-file mode, the line of the commands source the run stopped after, and the question
// it answered when it was an answer, so that a commands file out of step with its dialogue is
// mended where it went wrong; empty when a text of the block names that line already, before the
// first line is read and interactively.
std::string stop_place(std::initializer_list<std::string_view> texts) {
  const auto& st = filemodule::state;
  if (answers_from() != Answers::commands_file) return std::string();
  const long read = run_mode::state.input_unit == Stream::include ? st.include_line : st.cmdfile_line;
  if (read <= 0) return std::string();
  const std::string place = filemodule::source_place();
  for (std::string_view t : texts)
    if (t.find(place) != std::string_view::npos) return std::string();
  std::string text = " last line read: " + place;
  if (st.answered_place == place && !st.answered_question.empty())
    text += ", the answer to \"" + st.answered_question + "\"";
  return text;
}

}  // namespace

namespace {

// The console's form of a fatal error's block: the texts indented, a code after the first.
void write_console_block(int code, std::string_view t1, std::string_view t2, std::string_view t3) {
  write_line(Stream::console, " ");
  write_line(Stream::console, " ### ERROR DETECTED !! PROGRAM RUN ABORTED ###");
  write_line(Stream::console, (code != 0 ? " " : "  ") + std::string(t1) + code_field(code));
  write_line(Stream::console, "");
  write_line(Stream::console, "  " + std::string(t2));
  write_line(Stream::console, "  " + std::string(t3));
}

// The block of errorw; `name_source_line` adds the line of the commands source read last.
[[noreturn]] void errorw_block(int code, std::string_view text1, std::string_view text2,
                               std::string_view text3, bool name_source_line) {
  const std::string_view t1 = trimmed(text1), t2 = trimmed(text2), t3 = trimmed(text3);
  const std::string code_text = code_field(code);
  const bool interactive = filemodule::interactive();
  const bool waits = person_at_console();
  const std::string place = name_source_line ? stop_place({t1, t2, t3}) : std::string();
  end_running_commands();
  remove_unfinished_outputs();

  write_console_block(code, t1, t2, t3);
  if (!place.empty()) write_line(Stream::console, " " + place);
  if (waits) write_line(Stream::console, "  please type  <return>  to STOP Qubrex ");

  write_line(Stream::report, " ");
  write_line(Stream::report, " ### ERROR DETECTED !! PROGRAM RUN ABORTED ###");
  for (Stream s : {Stream::report, Stream::check}) {
    write_line(s, std::string(t1) + code_text);
    write_line(s, "");
    write_line(s, t2);
    write_line(s, t3);
    if (!place.empty()) write_line(s, place);
    write_line(s, "");
    write_line(s, " ERROR : STOPPING QUBREX ");
  }
  close_reports();
  if (waits)
    wait_return_key();
  else if (!interactive)
    platform::current().sleep_seconds(10);
  throw RunEnd(1);
}

}  // namespace

void errorw(int code, std::string_view text1, std::string_view text2, std::string_view text3) {
  errorw_block(code, text1, text2, text3, true);
}

void errorw_placed(int code, std::string_view text1, std::string_view text2, std::string_view text3) {
  errorw_block(code, text1, text2, text3, false);
}

void erralloc(std::string_view array_name, std::string_view routine_name) {
  end_running_commands();
  remove_unfinished_outputs();
  const std::string msg = "  " + left_trimmed(array_name) + " variable in " + left_trimmed(routine_name);
  for (Stream s : {Stream::console, Stream::report}) {
    write_line(s, "");
    write_line(s, "### ERROR DETECTED: QUBREX PROGRAM RUN ABORTED ###");
    write_line(s, "");
    write_line(s, "    ERROR ALLOCATION MEMORY ");
    write_line(s, "");
    write_line(s, msg);
  }
  close_reports();
  wait_return_key();
  throw RunEnd(1);
}

void errorw2(int code, std::string_view text1, std::string_view text2, std::string_view text3,
             filemodule::Stream stream) {
  const std::string_view t1 = trimmed(text1), t2 = trimmed(text2), t3 = trimmed(text3);
  const std::string code_text = code_field(code);
  end_running_commands();
  remove_unfinished_outputs();
  // The block reaches the console and the check file too, as errorw's does: a run ended on it must
  // say why wherever its user looks (a batch log of the console searched for "ERROR").
  if (stream != Stream::console) write_console_block(code, t1, t2, t3);
  const auto block = [&](Stream s) {
    write_line(s, " ### ERROR DETECTED !! PROGRAM RUN ABORTED ###");
    write_line(s, std::string(t1) + code_text);
    write_line(s, "");
    write_line(s, t2);
    write_line(s, t3);
    write_line(s, "");
    write_line(s, " ERROR : STOP QUBREX ");
  };
  block(stream);
  if (stream != Stream::check) block(Stream::check);
  close_stream(stream);
  close_stream(Stream::check);
  platform::current().flush();
  wait_return_key();
  throw RunEnd(1);
}

void warn_qubx(int code, std::string_view text1, std::string_view text2, std::string_view text3) {
  const std::string t1(trimmed(text1)), t2(trimmed(text2)), t3(trimmed(text3));
  const std::string code_text = code_field(code);

  write_line(Stream::console, " ");
  write_line(Stream::console, " ### WARNING ###");
  write_line(Stream::console, (code != 0 ? " " : "  ") + t1 + code_text);
  write_line(Stream::console, "  " + t2);
  write_line(Stream::console, "  " + t3);

  write_line(Stream::report, " ");
  write_line(Stream::report, " ### WARNING ###");
  write_line(Stream::report, t1 + code_text);
  write_line(Stream::report, t2);
  write_line(Stream::report, t3);

  write_line(Stream::check, " ### WARNING ### " + t1);
  write_line(Stream::check, t1 + code_text);

  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
}

void wait_for_return() {
  if (!person_at_console()) return;
  std::string ignored;
  platform::current().read_line(ignored);
}

void stop_run() { throw RunEnd(0); }

void fail_run(const lib::Failure& failure) {
  for (const auto& line : failure.report_lines) filemodule::write_line(filemodule::Stream::report, line);
  errorw(0, failure.text1, failure.text2, failure.text3);
}

}  // namespace shell
