// The working directory's normal form: quotes removed, the running system's separators, one at its end.
#include "shell/paths.hpp"

#include "lib/text_routines.hpp"  // for len_trim
#include "platform/platform.hpp"  // for get_os
#include "shell/shell_text.hpp"   // for cleaned
#include "shell/writers.hpp"      // for write_free

namespace shell {
namespace {

using text::cleaned;

// Blanks a quote at the first and at the last position (double quotes first, then single quotes).
void strip_end_quotes(std::string& s) {
  for (char quote : {'"', '\''}) {
    const int n = lib::len_trim(s);
    if (n == 0) return;
    if (s[0] == quote) s[0] = ' ';
    if (s[static_cast<std::size_t>(n - 1)] == quote) s[static_cast<std::size_t>(n - 1)] = ' ';
  }
}

}  // namespace

void dirfilast(std::string& dir) {
  std::string s = cleaned(dir);
  if (s.empty()) {
    dir.clear();
    return;
  }
  strip_end_quotes(s);
  s = cleaned(s);
  if (s.empty() || s == ".") {
    dir.clear();
    return;
  }
  const std::string os = platform::get_os();
  filemodule::write_free(filemodule::Stream::console, "operating system " + os);
  const char last = s.back();
  if (os == "win32") {
    for (char& c : s)
      if (c == '/') c = '\\';
    if (s.back() != '\\') s += '\\';
  } else if (os == "linux" || os == "macos") {
    // A backslash is an ordinary character of a folder's name there.
    if (s.back() != '/') s += '/';
  } else if (os == "unkno") {
    if (s.find('\\') != std::string::npos) {
      if (last != '\\') s += '\\';
    } else if (s.find('/') != std::string::npos) {
      if (last != '/') s += '/';
    }
  }
  dir = s;
}

}  // namespace shell
