// The writers every command uses: lines and free-format lines to the console, the report, the check
// file, the journal and the files open on a stream number.
//
// Usual usage:
//   filemodule::write_line(filemodule::Stream::report, " a line");
//   filemodule::check_free("a free-format line");   // one blank, then the text
//
// The file table (filemodule.hpp) holds the streams they write to and keeps what a write leaves open
// or found failed; a caller that only writes needs nothing of it.
#pragma once

#include <string_view>

#include "shell/streams.hpp"  // for Stream

namespace filemodule {

// True when the stream is open (the console always is).
bool is_open(Stream s);
// Writes text to a stream without ending the line; ignored when the stream is closed. A write to
// the report, the check file or the journal that fails (a full disk) ends the run naming the file;
// other files are checked when they are closed.
void write(Stream s, std::string_view text);
// Writes text and ends the line.
void write_line(Stream s, std::string_view text);
// Writes a free-format line: one blank followed by the text.
inline void write_free(Stream s, std::string_view text) {
  write(s, " ");
  write_line(s, text);
}
// One line, or one free-format line, to the report, the check file or the console: the writers
// every command uses for its fixed streams (a file imports the ones it needs with
// `using filemodule::check;`).
inline void report(std::string_view text) { write_line(Stream::report, text); }
inline void check(std::string_view text) { write_line(Stream::check, text); }
inline void console(std::string_view text) { write_line(Stream::console, text); }
inline void report_free(std::string_view text) { write_free(Stream::report, text); }
inline void check_free(std::string_view text) { write_free(Stream::check, text); }
inline void console_free(std::string_view text) { write_free(Stream::console, text); }
// Writes an empty line, or only ends the line when text is pending on it (the open-line rule:
// a text meant to begin with an empty line first ends an open line instead).
void new_line(Stream s);
// True when the last text written to the stream did not end its line.
bool line_open(Stream s);
void flush(Stream s);

}  // namespace filemodule
