// Small helpers of the species readers and print-outs: free-format items (numbers as a list-directed
// write shows them), trimming and unquoting, and opening an existing text file.
#pragma once

#include <string>
#include <string_view>

#include "lib/fortran_format.hpp"  // for free_int, free_real
#include "lib/text_routines.hpp"   // for trim, removequotes

namespace shell {
class TextStream;
}

namespace species::listing {

// One item of a free-format line: a blank, then the number.
inline std::string item(int value) { return " " + fortran::free_int(value); }
inline std::string item(long long value) { return " " + fortran::free_int(value); }
inline std::string item(double value) { return " " + fortran::free_real(value); }

// The text without its leading and trailing blanks.
inline std::string trimmed(std::string_view text) { return std::string(lib::trim(text)); }

// A name as given in the initialization file: cleaned, without enclosing quotes.
inline std::string unquoted(const std::string& text) {
  std::string name = text;
  lib::removequotes(name);
  return trimmed(name);
}

// Opens an existing library file (a directory is not one) for reading, from its start: within a
// loading of the library (shell::LibraryLoading), the text its one open read; false when it cannot be
// opened. A named pipe is read from the text it gave to its writer's end, never waited for: one that
// no program writes into, and that gave nothing before, is not opened.
bool open_existing(shell::TextStream& stream, const std::string& name);

}  // namespace species::listing
