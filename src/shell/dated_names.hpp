// The names the run takes beside an existing file of the name it was to take, and the lines that
// say so. A dated name is the name with "_yyyymmdd_hhmmss" (the clock now) put before the first "."
// of its file part, and "_2", "_3", ... after the stamp when the name holds a file or a link already
// (the same output written again within the second). A numbered name (a grid that cannot go where it
// was asked) puts "_1", "_2", ... before the last "." of its file part. Every such name is taken in
// one way, take_name_beside: a name that holds anything is passed over, the one free is taken by its
// caller's exclusive make (a file made new, an output renamed without replacing), and a name another
// takes first sends the run to the next. Nothing that any of these names holds is removed. It reads
// the clock and the name's folder, never the file table, so that the file table names its outputs
// through it.
//
// Usual usage:
//   const shell::NameTaken taken = shell::take_name_beside("/w/qubrex.out", shell::Beside::dated,
//       [&](const std::string& free) { return make_exclusively(free); });  // 0, EEXIST or an error
//   int error = 0;
//   const std::string moved = shell::move_to_dated_name(folder, "/w/pot.fmt", error);  // the older file kept
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/folder.hpp"     // for Folder
#include "platform/run_files.hpp"  // for EntryToJudge

namespace shell {

// How the names beside a name are made from it.
enum class Beside {
  dated,     // "_yyyymmdd_hhmmss" before the first "." of the file part; then "_2", "_3" after it
  numbered,  // "_1", "_2", ... before the last "." of the file part (not a leading one)
};

// The name taken beside another, or why none was.
struct NameTaken {
  std::string name;  // the name taken; when none was, the last one tried
  int error = 0;     // 0 when taken; else the error that ended the trying (EEXIST: each name was taken)
};

// The one way a name beside `name` is taken. The names of the scheme are offered in turn from the
// first (the clock read once): a name that holds anything (a file, a folder, a named pipe, a link,
// one to no file too) is passed over without a try; take(free) takes a free one and returns 0 when it
// did, EEXIST when something came to the name first (another run's output of the same second), which
// stays, and the next name is offered; any other error ends the trying. `file_part` is the name's
// file-name part (after its folder), whose dots place the stamp or the number; without it, the part
// after the name's last separator.
NameTaken take_name_beside(const std::string& name, Beside scheme,
                           const std::function<int(const std::string&)>& take);
NameTaken take_name_beside(const std::string& name, const std::string& file_part, Beside scheme,
                           const std::function<int(const std::string&)>& take);
// The same in the folder of the name held open already (`folder`): the names are looked at there.
NameTaken take_name_beside(const platform::Folder& folder, const std::string& name, Beside scheme,
                           const std::function<int(const std::string&)>& take);
// The first numbered name of `name` that holds nothing now (looked at, not taken: an output staged
// under it takes it at its commit, never replacing what came there).
std::string numbered_name(const std::string& name);

// The lines that tell an output took a dated name: on the console an empty line, then `warning`
// and `named`; where the command's notes go, `note`.
struct DatedNameLines {
  std::string warning;  // " Warning! The file  <existing>  already exists !"
  std::string named;    // " The new file is named : <the dated file part>"
  std::string note;     // " the new file is : <the dated name>"
};
DatedNameLines dated_name_lines(std::string_view existing, std::string_view dated_part,
                                std::string_view dated);
// The line that tells why an older file keeps the name of one of the run's own files (its report,
// its check file, the transcript of INTE), and the dated name the run's file took beside it:
// " <name> cannot be replaced (<why>): it is kept, and this run's <role> is <dated>".
std::string kept_name_line(std::string_view name, std::string_view role, std::string_view why,
                           std::string_view dated);
// Moves the entry at `name` in its folder held open (itself, a link not followed) to the next free
// dated name beside it, never replacing a file that comes to a dated name meanwhile: that one stays
// and the next is taken ("_2", "_3", ...); with `judged`, only while the name holds that entry (an
// entry put there since gets its name back). The dated name, or empty with the system's error in
// `error` when the file cannot be moved (a folder this run cannot write, a file of another user in a
// sticky folder) or is no longer there.
std::string move_to_dated_name(const platform::Folder& folder, const std::string& name, int& error,
                               const platform::EntryFacts* judged = nullptr);

// ---- The names of the run's own files: its report and its check file ----------------------------

// The report is named after the commands file, beside it: its file name up to the "." of its first
// ".inp" (else ".INP") followed by "out"; "out" appended when there is neither. Only the file name is
// searched, so that a folder named "test.input" does not name the report.
std::string report_name(const std::string& commands_file);
// A file that the start-up may replace: missing, or an earlier report or check file of the program
// (its first line is the date line both begin with). A link or a pipe at the report's name is
// removed, never what it leads to: nothing is lost, and nothing is read through it. The plain file
// is read on the one descriptor opened without waiting and without following a link, so that a pipe
// put at the name meanwhile never holds the start-up; a file the run may not read is no report.
bool earlier_report(const std::string& name);
// The report's judge of a plain file at its name, at every look (filemodule::open_new_file): 0 when
// the run may replace it (a file its bits let the run write, an earlier report of the program), else
// why it stays (EACCES).
int report_judge(platform::EntryToJudge& there);
// The start-up's open of the report's (or the check file's) name after it found a plain file or
// nothing there: opened for writing, created when missing, without following a link and without
// waiting, then closed. True when it opened, or when a link or a named pipe that no program reads
// was put at the name meanwhile (left to the making of the file, which judges what the name holds
// then); false with errno telling why otherwise.
bool report_name_opens(const std::string& name);

// What becomes of what the name of the report or of the check file holds before the run makes its
// own file there (made new, or beside what stays: filemodule::open_new_file).
struct OlderRunFile {
  enum class Fate {
    free,       // nothing is there, or what was there is removed: the file takes the name
    kept,       // an older file stays (`error`: why the run may not replace it): the file goes beside it
    unopened,   // the name cannot be opened (`error`); `unwritable`: why its folder cannot be written
    undeleted,  // what the name holds cannot be removed (`error`), and nothing keeps it from the run
  };
  Fate fate = Fate::free;
  int error = 0;
  std::string unwritable;
};
// The report's name: an earlier report of the program (its first line says so), whoever wrote it
// and whatever its mode, is replaced where the folder lets it go; a file that is no report and that
// the run may not write, or what the folder keeps from this run (another user's file, link or named
// pipe in a folder with the sticky bit), stays.
OlderRunFile older_at_report(const std::string& name);
// The check file's name: what it holds is removed where the folder lets it go; what the folder keeps
// from this run stays.
OlderRunFile older_at_check_file(const std::string& name);

}  // namespace shell
