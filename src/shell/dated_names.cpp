// The names taken beside an existing file of a name, and the lines that tell them.
#include "shell/dated_names.hpp"

#include <fcntl.h>     // for open: the report made without following a link
#include <sys/stat.h>  // for lstat: what the report's name holds
#include <unistd.h>    // for access: why the working directory cannot be written

#include <cerrno>
#include <filesystem>
#include <optional>

#include "lib/fortran_format.hpp"    // for fmt_i
#include "lib/text_routines.hpp"     // for trim_right, slash_present
#include "platform/line_reader.hpp"  // for read_line_within: the first line of an earlier report
#include "platform/platform.hpp"     // for the clock
#include "platform/run_files.hpp"    // for rename_without_replacing, error_words, open_to_judge
#include "shell/path_text.hpp"       // for diremove, dirget, path_separators
#include "shell/shell_text.hpp"      // for cat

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

std::string kept_name_line(std::string_view name, std::string_view role, std::string_view why,
                           std::string_view dated) {
  return text::cat(
      {" ", name, " cannot be replaced (", why, "): it is kept, and this run's ", role, " is ", dated});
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

std::string report_name(const std::string& commands_file) {
  const int slash = lib::slash_present(commands_file, path_separators());
  const std::size_t start = slash > 0 ? static_cast<std::size_t>(slash) : 0;
  auto pos = commands_file.find(".inp", start);
  if (pos == std::string::npos) pos = commands_file.find(".INP", start);
  if (pos == std::string::npos) return commands_file + "out";
  return commands_file.substr(0, pos + 1) + "out";
}

bool earlier_report(const std::string& name) {
  // Read from the plain file found at the name, never waiting: a named pipe put there meanwhile
  // would hold the start-up, and the folder's lock with it, until a program writes into it.
  platform::EntryToJudge there = platform::open_to_judge(name);
  using Kind = platform::EntryToJudge::Kind;
  if (there.kind == Kind::unopened) return false;
  if (there.kind != Kind::file) return true;
  std::string first;
  // Its beginning tells: a line of any length is read no further than that.
  if (platform::read_line_within(there.text, first, 64) == platform::LineRead::end)
    return true;  // empty: nothing is lost
  return first.rfind("qubrex -------- date:", 0) == 0;
}

namespace {

// report_name_opens, the file it opened (or made) given in `opened`, as its descriptor tells: the one
// entry the start-up may remove after it. Nothing is given for a link or a named pipe put at the
// name meanwhile, which the open does not take.
bool open_report_name(const std::string& name, std::optional<platform::FileIdentity>& opened) {
  opened.reset();
  errno = 0;
  // Without waiting: a named pipe put there meanwhile would hold the open until a program reads it.
  const int fd = ::open(name.c_str(),
                        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return errno == ELOOP || errno == ENXIO;  // a link or a pipe put there meanwhile
  opened = platform::identity_of(fd);
  ::close(fd);
  return true;
}

}  // namespace

bool report_name_opens(const std::string& name) {
  std::optional<platform::FileIdentity> opened;
  return open_report_name(name, opened);
}

namespace {

// Why files cannot be made in an existing directory (read-only, no write permission), or empty
// when the directory is missing or the cause is something else.
std::string unwritable_directory(const std::string& workdir) {
  const std::string dir = workdir.empty() ? std::string(".") : workdir;
  std::error_code ec;
  if (!std::filesystem::is_directory(dir, ec)) return std::string();
  errno = 0;
  if (::access(dir.c_str(), W_OK) == 0) return std::string();
  if (errno == EROFS) return "it lies on a read-only file system";
  if (errno == EACCES) return "it is read-only (no write permission)";
  return std::string();
}

// Whether the report (or the check file) can be made: a plain file or a missing name is opened,
// created when missing, as the start-up always did; any other entry at the name (a symbolic link,
// a named pipe) is not opened, which would write through it or wait for a reader. errno tells why
// not. `judged`: the plain file the look found; where it found none, the file this open made (or
// found there meanwhile), as its descriptor tells. A link or a named pipe put at the name since the
// look is no file judged.
bool can_open(const std::string& name, std::optional<platform::FileIdentity>& judged) {
  struct stat there {};
  if (::lstat(name.c_str(), &there) == 0 && !S_ISREG(there.st_mode) && !S_ISDIR(there.st_mode)) return true;
  std::optional<platform::FileIdentity> opened;
  const bool opens = open_report_name(name, opened);
  if (!judged) judged = opened;
  return opens;
}
// What the name holds itself (a link is not followed), looked at once: a plain file (its identity in
// `plain`), a folder or nothing (true), or another entry (false).
bool plain_or_missing(const std::string& name, std::optional<platform::FileIdentity>& plain) {
  struct stat there {};
  plain.reset();
  if (::lstat(name.c_str(), &there) != 0) return true;
  if (S_ISREG(there.st_mode)) plain = platform::identity_of(there);
  return S_ISREG(there.st_mode) || S_ISDIR(there.st_mode);
}

// Removes the file judged (the plain file the look found, or the one the start-up's open made), and
// never an entry put at the name since, nor anything where no file was judged: what the name holds
// then is left to the making of the run's file, which judges it (another user's link stays, and the
// file goes beside it). errno tells why not.
bool delete_file(const std::string& name, const std::optional<platform::FileIdentity>& judged) {
  if (!judged) return true;
  const int error = platform::remove_judged(name, *judged);
  if (error == 0 || error == ESTALE) return true;
  errno = error;
  return false;
}

// Whether the system's refusal (errno) was of a permission on what the name holds but a folder (a
// plain file's own mode, another user's file, link or named pipe in a folder where only its owner
// may remove it): what the run keeps, beside which its own file takes a dated name.
bool refused_entry(const std::string& name, int error) {
  struct stat there {};
  return (error == EACCES || error == EPERM) && ::lstat(name.c_str(), &there) == 0 && !S_ISDIR(there.st_mode);
}

}  // namespace

OlderRunFile older_at_report(const std::string& name, const std::string& workdir) {
  using Fate = OlderRunFile::Fate;
  // A link or a named pipe at the name, there at the look or put there since, is left to the file
  // table, which removes it as it makes the report, or keeps another user's and makes the report
  // beside it. `judged`: the one file at the name the start-up may remove.
  std::optional<platform::FileIdentity> judged;
  if (!plain_or_missing(name, judged)) return {};
  int kept = 0;  // the system's refusal of an older file at the report's name that stays
  if (!can_open(name, judged)) {
    const int error = errno;
    std::string reason = unwritable_directory(workdir);
    if (!reason.empty() || !refused_entry(name, error)) return {Fate::unopened, error, std::move(reason)};
    // A file the run may not write at the report's name: an earlier report of the program is
    // replaced where the folder lets it go; any other file, or one the folder keeps, stays.
    if (!earlier_report(name) || !delete_file(name, judged)) kept = error;
  }
  if (kept == 0 && !delete_file(name, judged)) {
    // An older report the folder keeps (another user's in a folder where only the owner removes a
    // file) stays, and this run's report takes a dated name beside it.
    const int error = errno;
    if (!refused_entry(name, error)) return {Fate::undeleted, error, {}};
    kept = error;
  }
  return {kept != 0 ? Fate::kept : Fate::free, kept, {}};
}

OlderRunFile older_at_check_file(const std::string& name) {
  using Fate = OlderRunFile::Fate;
  std::optional<platform::FileIdentity> judged;
  if (!plain_or_missing(name, judged) || !can_open(name, judged) || delete_file(name, judged)) return {};
  const int error = errno;
  return {refused_entry(name, error) ? Fate::kept : Fate::undeleted, error, {}};
}

}  // namespace shell
