// The names taken beside an existing file of a name, and the lines that tell them.
#include "shell/dated_names.hpp"

#include <cerrno>
#include <filesystem>

#include "lib/fortran_format.hpp"  // for fmt_i
#include "lib/text_routines.hpp"   // for trim_right
#include "platform/platform.hpp"   // for the clock
#include "platform/run_files.hpp"  // for rename_without_replacing, error_words
#include "shell/path_text.hpp"     // for diremove, dirget
#include "shell/shell_text.hpp"    // for cat

namespace shell {

namespace {

// The most names looked at beside one: a folder holds no more of them.
constexpr int kMostNames = 100000;

std::string digits(int value, int width) {
  std::string s = fortran::fmt_i(value, width);
  for (char& c : s)
    if (c == ' ') c = '0';
  return s;
}

std::string stamp_now() {
  using text::cat;
  const platform::DateTime t = platform::current().now();
  return cat({"_", digits(t.year, 4), digits(t.month, 2), digits(t.day, 2), "_", digits(t.hour, 2),
              digits(t.minute, 2), digits(t.second, 2)});
}

// The names of a scheme beside one name, in the order they are offered: the n-th from 1.
class NamesBeside {
 public:
  NamesBeside(const std::string& name, const std::string& file_part, Beside scheme) : scheme_(scheme) {
    if (scheme == Beside::dated) {
      // The stamp goes before the first "." of the file part; the folder's own dots stay as they are.
      const std::size_t dir_length = name.size() >= file_part.size() ? name.size() - file_part.size() : 0;
      const auto dot = file_part.find('.');
      const std::size_t k = dot == std::string::npos ? name.size() : dir_length + dot;
      head_ = std::string(lib::trim_right(name.substr(0, k))) + stamp_now();
      tail_ = name.substr(k);
      return;
    }
    std::string dir;
    std::string file = name;
    dirget(file, dir);
    const auto dot = file.rfind('.');
    const bool extension = dot != std::string::npos && dot != 0;
    head_ = dir + (extension ? file.substr(0, dot) : file);
    tail_ = extension ? file.substr(dot) : std::string();
  }
  std::string operator()(int n) const {
    if (scheme_ == Beside::dated && n == 1) return head_ + tail_;
    return text::cat({head_, "_", std::to_string(n), tail_});
  }

 private:
  Beside scheme_;
  std::string head_;
  std::string tail_;
};

bool holds_anything(const std::string& name) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(name, ec));
}

std::string file_part_of(const std::string& name) {
  std::string file_part = name;
  diremove(file_part);
  return file_part;
}

}  // namespace

NameTaken take_name_beside(const std::string& name, const std::string& file_part, Beside scheme,
                           const std::function<int(const std::string&)>& take) {
  const NamesBeside names(name, file_part, scheme);
  NameTaken taken{names(1), EEXIST};
  for (int n = 1; n <= kMostNames; ++n) {
    const std::string candidate = names(n);
    if (holds_anything(candidate)) continue;
    taken = {candidate, take(candidate)};
    if (taken.error != EEXIST) return taken;
  }
  return taken;
}

NameTaken take_name_beside(const std::string& name, Beside scheme,
                           const std::function<int(const std::string&)>& take) {
  return take_name_beside(name, file_part_of(name), scheme, take);
}

std::string take_dated_name(const std::string& answer, const std::string& file_part,
                            const std::function<bool(const std::string&)>& take, int tries) {
  int tried = 0;
  std::string last;
  take_name_beside(answer, file_part, Beside::dated, [&](const std::string& free) {
    if (tried++ >= tries) return EINVAL;  // past the tries allowed: the last one tried stays
    last = free;
    return take(free) ? 0 : EEXIST;
  });
  return last;
}

std::string dated_file_name(const std::string& name) {
  return take_name_beside(name, Beside::dated, [](const std::string&) { return 0; }).name;
}

std::string numbered_name(const std::string& name) {
  return take_name_beside(name, Beside::numbered, [](const std::string&) { return 0; }).name;
}

DatedNameLines dated_name_lines(std::string_view existing, std::string_view dated_part,
                                std::string_view dated) {
  using text::cat;
  return {cat({" Warning! The file  ", existing, "  already exists !"}),
          cat({" The new file is named : ", dated_part}), cat({" the new file is : ", dated})};
}

std::string kept_name_line(std::string_view name, std::string_view role, int error, std::string_view dated) {
  return text::cat({" ", name, " cannot be replaced (", platform::error_words(error),
                    "): it is kept, and this run's ", role, " is ", dated});
}

std::string move_to_dated_name(const std::string& name, int& error) {
  // Moved without replacing: a dated name taken before the move (the same file kept within the
  // second by another run) is passed over, and the next is taken.
  const NameTaken moved = take_name_beside(name, Beside::dated, [&](const std::string& free) {
    return platform::rename_without_replacing(name, free);
  });
  error = moved.error;
  return error == 0 ? moved.name : std::string();
}

}  // namespace shell
