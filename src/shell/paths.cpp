// Directory and path routines: FILE DIR of the initialization file, directory normal form, path splits.
#include "shell/paths.hpp"

#include <filesystem>
#include <fstream>

#include "platform/line_reader.hpp"  // for read_line_within
#include "shell/filemodule.hpp"      // for ini_path and the console
#include "shell/initfile.hpp"        // for get_os, refuse_unreadable_ini
#include "shell/open_refusal.hpp"    // for refusal_note
#include "shell/shell_text.hpp"      // for cleaned, trimmed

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

// Steps shared by diremove and dirget: cleaned, quotes and a final separator removed, cleaned again.
std::string prepared_path(std::string_view path) {
  std::string s = cleaned(path);
  if (s.empty()) return s;
  const std::size_t n = s.size();
  if (s[0] == '"') s[0] = ' ';
  if (s[n - 1] == '"') s[n - 1] = ' ';
  if (s[0] == '\'') s[0] = ' ';
  if (s[n - 1] == '\'') s[n - 1] = ' ';
  if (is_path_separator(s[n - 1])) s[n - 1] = ' ';
  return cleaned(s);
}

}  // namespace

std::string_view path_separators() {
  const std::string os = get_os();
  return os == "linux" || os == "macos" ? "/" : "/\\";
}

bool is_path_separator(char c) { return path_separators().find(c) != std::string_view::npos; }

void directory(std::string& dir) {
  const std::string& ini = filemodule::state.ini_path;
  // A name that holds no file (a named pipe, which would hold the read, a device, a link that leads
  // to no file) holds no FILE DIR line either: initqubrex says what it is.
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(ini, ec)) &&
      !std::filesystem::is_regular_file(ini, ec) && !std::filesystem::is_directory(ini, ec))
    return;
  std::ifstream in(ini);
  if (!in) {
    filemodule::write_free(filemodule::Stream::console, "cannot open kelpo initialization file:");
    filemodule::write_free(filemodule::Stream::console, ini + refusal_note(ini));
    return;
  }
  std::string line;
  long number = 0;
  for (platform::LineRead r;
       (r = platform::read_line_within(in, line, platform::kRecordLineBound)) != platform::LineRead::end;) {
    ++number;
    if (r == platform::LineRead::too_long) refuse_unreadable_ini(ini_line_too_long(number));
    std::string s = text::padded(line, 300);  // whole: a folder cut at a width would be another
    lib::charemoveleft(s);
    if (s.compare(0, 4, "FILE") != 0) continue;
    s.replace(0, 4, "    ");
    lib::charemoveleft(s);
    if (s.compare(0, 4, "DIR ") != 0) continue;
    s.replace(0, 3, "   ");
    dir = cleaned(s);
    if (!dir.empty()) dirfilast(dir);
    return;
  }
}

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
  const std::string os = get_os();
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

void diremove(std::string& path) {
  std::string s = prepared_path(path);
  const auto sep = s.find_last_of(path_separators());
  if (sep != std::string::npos) s = cleaned(s.substr(sep + 1));
  path = s;
}

void dirget(std::string& path, std::string& dir) {
  std::string s = prepared_path(path);
  const auto sep = s.find_last_of(path_separators());
  if (sep != std::string::npos) {
    dir = s.substr(0, sep + 1);
    s = cleaned(s.substr(sep + 1));
  }
  path = s;
}

}  // namespace shell
