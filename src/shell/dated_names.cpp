// The dated name of an output beside an existing file of its name.
#include "shell/dated_names.hpp"

#include <filesystem>

#include "lib/fortran_format.hpp"  // for fmt_i
#include "lib/text_routines.hpp"   // for trim_right
#include "platform/platform.hpp"   // for the clock
#include "shell/path_text.hpp"     // for diremove
#include "shell/shell_text.hpp"    // for cat

namespace shell {

namespace {

std::string digits(int value, int width) {
  std::string s = fortran::fmt_i(value, width);
  for (char& c : s)
    if (c == ' ') c = '0';
  return s;
}

}  // namespace

std::string dated_name(const std::string& answer, const std::string& file_part) {
  using text::cat;
  const platform::DateTime t = platform::current().now();
  const std::string stamp = cat({"_", digits(t.year, 4), digits(t.month, 2), digits(t.day, 2), "_",
                                 digits(t.hour, 2), digits(t.minute, 2), digits(t.second, 2)});
  const std::size_t dir_length = answer.size() >= file_part.size() ? answer.size() - file_part.size() : 0;
  const auto dot = file_part.find('.');
  const std::size_t k = dot == std::string::npos ? answer.size() : dir_length + dot;
  const std::string head(lib::trim_right(answer.substr(0, k)));
  const std::string tail = answer.substr(k);
  std::string name = cat({head, stamp, tail});
  std::error_code ec;
  for (int n = 2; std::filesystem::exists(name, ec) || std::filesystem::is_symlink(name, ec); ++n)
    name = cat({head, stamp, "_", std::to_string(n), tail});
  return name;
}

std::string dated_file_name(const std::string& name) {
  std::string file_part = name;
  diremove(file_part);
  return dated_name(name, file_part);
}

}  // namespace shell
