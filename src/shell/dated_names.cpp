// The names taken beside an existing file of a name, and the lines that tell them.
#include "shell/dated_names.hpp"

#include <fcntl.h>  // for the flags of the start-up's open of the report's name

#include <cerrno>
#include <filesystem>
#include <optional>

#include "lib/fortran_format.hpp"    // for fmt_i
#include "lib/text_routines.hpp"     // for trim_right, slash_present
#include "platform/line_reader.hpp"  // for read_line_within: the first line of an earlier report
#include "platform/platform.hpp"     // for the clock
#include "platform/run_files.hpp"    // for error_words, open_to_judge
#include "platform/run_lock.hpp"     // for folder_named: the working folder the run locks
#include "shell/file_decision.hpp"   // for the road of the run's own files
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

std::string bare_of(const std::string& name) { return platform::RunFile::bare_name(name); }

bool holds_anything(const platform::Folder& folder, const std::string& name) {
  return platform::look_at(folder, bare_of(name)).entry.exists();
}

std::string file_part_of(const std::string& name) {
  std::string file_part = name;
  diremove(file_part);
  return file_part;
}

NameTaken take_in(const platform::Folder& folder, const std::string& name, const std::string& file_part,
                  Beside scheme, const std::function<int(const std::string&)>& take) {
  const NamesBeside names(name, file_part, scheme);
  NameTaken taken{names(1), EEXIST};
  for (int n = 1; n <= kMostNames; ++n) {
    const std::string candidate = names(n);
    if (holds_anything(folder, candidate)) continue;
    taken = {candidate, take(candidate)};
    if (taken.error != EEXIST) return taken;
  }
  return taken;
}

}  // namespace

NameTaken take_name_beside(const std::string& name, const std::string& file_part, Beside scheme,
                           const std::function<int(const std::string&)>& take) {
  return take_in(platform::Folder::of_file(name), name, file_part, scheme, take);
}

NameTaken take_name_beside(const std::string& name, Beside scheme,
                           const std::function<int(const std::string&)>& take) {
  return take_name_beside(name, file_part_of(name), scheme, take);
}

NameTaken take_name_beside(const platform::Folder& folder, const std::string& name, Beside scheme,
                           const std::function<int(const std::string&)>& take) {
  return take_in(folder, name, file_part_of(name), scheme, take);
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

std::string move_to_dated_name(const platform::Folder& folder, const std::string& name, int& error,
                               const platform::EntryFacts* judged) {
  const std::string bare = bare_of(name);
  // Moved without replacing: a dated name taken before the move (the same file kept within the
  // second by another run) is passed over, and the next is taken.
  const NameTaken moved =
      take_in(folder, name, file_part_of(name), Beside::dated, [&](const std::string& free) {
        return platform::rename_without_replacing(folder, bare, bare_of(free));
      });
  error = moved.error;
  if (error != 0) return std::string();
  // Looked at under its dated name: an entry put at the name between its look and the move is not
  // the one judged, and gets its name back.
  const std::string dated = bare_of(moved.name);
  if (judged != nullptr && !platform::same_entry(*judged, platform::look_at(folder, dated).entry) &&
      platform::rename_without_replacing(folder, dated, bare) == 0) {
    error = ESTALE;
    return std::string();
  }
  return moved.name;
}

std::string report_name(const std::string& commands_file) {
  const int slash = lib::slash_present(commands_file, path_separators());
  const std::size_t start = slash > 0 ? static_cast<std::size_t>(slash) : 0;
  auto pos = commands_file.find(".inp", start);
  if (pos == std::string::npos) pos = commands_file.find(".INP", start);
  if (pos == std::string::npos) return commands_file + "out";
  return commands_file.substr(0, pos + 1) + "out";
}

namespace {

// Whether the plain file a judge opened is an earlier report or check file of the program: its
// beginning tells (a line of any length is read no further than that); an empty file loses nothing.
bool earlier_report_text(platform::EntryToJudge& there) {
  std::string first;
  if (platform::read_line_within(there.text, first, 64) == platform::LineRead::end) return true;
  return first.rfind("qubrex -------- date:", 0) == 0;
}

}  // namespace

bool earlier_report(const std::string& name) {
  // Read from the plain file found at the name, never waiting: a named pipe put there meanwhile
  // would hold the start-up, and the folder's lock with it, until a program writes into it.
  platform::EntryToJudge there = platform::open_to_judge(platform::Folder::of_file(name), bare_of(name));
  using Kind = platform::EntryToJudge::Kind;
  if (there.kind == Kind::unopened) return false;
  if (there.kind != Kind::file) return true;
  return earlier_report_text(there);
}

int report_judge(platform::EntryToJudge& there) {
  if (there.kind != platform::EntryToJudge::Kind::file) return there.error != 0 ? there.error : EACCES;
  if (platform::bits_let_write(there.entry)) return 0;
  return earlier_report_text(there) ? 0 : EACCES;
}

namespace {

// report_name_opens, the file it opened (or made) given in `opened`, as its descriptor tells: the one
// entry the start-up may remove after it. Nothing is given for a link or a named pipe put at the
// name meanwhile, which the open does not take.
bool open_report_name(const platform::Folder& folder, const std::string& name,
                      std::optional<platform::EntryFacts>& opened) {
  opened.reset();
  errno = 0;
  // Without waiting: a named pipe put there meanwhile would hold the open until a program reads it.
  const platform::Descriptor fd(platform::open_at(
      folder, bare_of(name), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK));
  if (fd.get() < 0) return errno == ELOOP || errno == ENXIO;  // a link or a pipe put there meanwhile
  opened = platform::facts_of(fd.get());
  return true;
}

}  // namespace

bool report_name_opens(const std::string& name) {
  std::optional<platform::EntryFacts> opened;
  return open_report_name(platform::Folder::of_file(name), name, opened);
}

namespace {

// Why files cannot be made in an existing directory (read-only, no write permission), or empty
// when the directory is missing or the cause is something else.
std::string unwritable_directory(const platform::Folder& folder) {
  if (!folder.is_open()) return std::string();
  const int error = platform::access_to_write(folder, "");
  if (error == EROFS) return "it lies on a read-only file system";
  if (error == EACCES) return "it is read-only (no write permission)";
  return std::string();
}

// What the start-up finds at the name of its report or check file, and does with it: `judge` reads a
// plain file there (0: the program's own of an earlier run, else why it stays). The name is opened to
// be written, created when missing, as the start-up always did (a plain file or nothing there); the
// table's own road then says whether the file judged (the one the look found, or the one this open
// made) goes or stays. A link or a named pipe, there at the look or put there since, is left to the
// making of the run's file, which judges it again.
OlderRunFile older_at(const std::string& name, int (*judge)(platform::EntryToJudge&)) {
  using Fate = OlderRunFile::Fate;
  const platform::Folder folder = platform::folder_named(std::filesystem::path(name).parent_path().string());
  const std::string bare = bare_of(name);
  const platform::Look looked = platform::look_at(folder, bare);
  if (looked.entry.exists() && !looked.entry.is_file() && !looked.entry.is_folder()) return {};
  std::optional<platform::EntryFacts> judged;
  if (looked.entry.is_file()) judged = looked.entry;
  std::optional<platform::EntryFacts> opened;
  int refused = 0;
  if (!open_report_name(folder, name, opened)) refused = errno;
  if (!judged) judged = opened;
  if (refused != 0) {
    std::string reason = unwritable_directory(folder);
    const bool entry_refused =
        (refused == EACCES || refused == EPERM) && looked.entry.exists() && !looked.entry.is_folder();
    if (!reason.empty() || !entry_refused) return {Fate::unopened, refused, std::move(reason)};
  }
  if (!judged) return {};
  // The file judged, as the table's own road reads it.
  platform::Look at = looked;
  at.entry = at.file = *judged;
  filemodule::Facts facts = filemodule::facts_of_look(folder, name, at);
  platform::EntryToJudge there = platform::open_to_judge(folder, bare);
  // Another entry at the name by now is left to the making of the run's file, which judges it.
  if (there.kind != platform::EntryToJudge::Kind::unopened && !platform::same_entry(*judged, there.entry))
    return {};
  int why = refused;
  if (there.kind == platform::EntryToJudge::Kind::file) {
    why = judge(there);
  } else if (there.kind == platform::EntryToJudge::Kind::unopened) {
    why = refused != 0 ? refused : there.error;
  }
  facts.earlier = why == 0;
  if (filemodule::decide(filemodule::Road::own, facts) != filemodule::Action::remove_then_make)
    return {Fate::kept, why != 0 ? why : EPERM, {}};
  const int removal = platform::remove_judged(folder, bare, judged->identity);
  if (removal == 0 || removal == ESTALE) return {};
  // An older file the folder keeps from this run stays, and this run's file takes a dated name beside it.
  if (removal == EACCES || removal == EPERM) return {Fate::kept, removal, {}};
  return {Fate::undeleted, removal, {}};
}

int check_file_judge(platform::EntryToJudge&) { return 0; }

}  // namespace

OlderRunFile older_at_report(const std::string& name) { return older_at(name, report_judge); }

OlderRunFile older_at_check_file(const std::string& name) { return older_at(name, check_file_judge); }

}  // namespace shell
