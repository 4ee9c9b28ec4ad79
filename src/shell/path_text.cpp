// Path text: the running system's separators and the split of a path into folder and file name.
#include "shell/path_text.hpp"

#include "lib/text_routines.hpp"  // for len_trim
#include "platform/platform.hpp"  // for get_os
#include "shell/shell_text.hpp"   // for cleaned

namespace shell {
namespace {

using text::cleaned;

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
  const std::string os = platform::get_os();
  return os == "linux" || os == "macos" ? "/" : "/\\";
}

bool is_path_separator(char c) { return path_separators().find(c) != std::string_view::npos; }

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
