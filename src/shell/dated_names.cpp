// The names of an output beside an existing file of its name, and the lines that tell them.
#include "shell/dated_names.hpp"

#include <cerrno>
#include <filesystem>

#include "lib/fortran_format.hpp"  // for fmt_i
#include "lib/text_routines.hpp"   // for trim_right
#include "platform/platform.hpp"   // for the clock
#include "platform/run_files.hpp"  // for rename_without_replacing
#include "shell/path_text.hpp"     // for diremove, dirget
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

std::string take_dated_name(const std::string& answer, const std::string& file_part,
                            const std::function<bool(const std::string&)>& take, int tries) {
  std::string dated;
  for (int tried = 0; tried < tries; ++tried) {
    dated = dated_name(answer, file_part);
    if (take(dated)) break;
  }
  return dated;
}

std::string numbered_name(const std::string& name) {
  std::string dir;
  std::string file = name;
  dirget(file, dir);
  const auto dot = file.rfind('.');
  const std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  const std::string ext = dot == std::string::npos || dot == 0 ? std::string() : file.substr(dot);
  for (int n = 1;; ++n) {
    const std::string candidate = dir + stem + "_" + std::to_string(n) + ext;
    std::error_code ec;
    if (!std::filesystem::exists(candidate, ec)) return candidate;
  }
}

DatedNameLines dated_name_lines(std::string_view existing, std::string_view dated_part,
                                std::string_view dated) {
  using text::cat;
  return {cat({" Warning! The file  ", existing, "  already exists !"}),
          cat({" The new file is named : ", dated_part}), cat({" the new file is : ", dated})};
}

std::string move_to_dated_name(const std::string& name, int& error) {
  error = 0;
  std::string file_part = name;
  diremove(file_part);
  // A dated name chosen free and taken before the move (the same file kept within the second by
  // another run) is passed over: the next free one is chosen again.
  const std::string dated = take_dated_name(
      name, file_part,
      [&](const std::string& free) {
        error = platform::rename_without_replacing(name, free);
        return error != EEXIST;
      },
      16);
  return error == 0 ? dated : std::string();
}

}  // namespace shell
