// The file table: the streams of the run (its report, check file and journal, the commands and INCL
// files, the files open on a stream number), the run's own files and the files it reads and keeps,
// and every output from its opening to its commit. What the run does with what a name holds is the
// table of shell/file_decision.hpp; the file table looks, asks it and acts on the answer.
//
// Usual usage:
//   filemodule::open_unit(unit, name, filemodule::OpenMode::staged);   // a file on a stream number
//   ... filemodule::write_line(unit, text) (shell/writers.hpp) ...
//   filemodule::close_unit_checked(unit);                              // the output takes its name
// Tests call filemodule::reset() to start from the initial values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/folder.hpp"       // for Folder, Look
#include "platform/line_reader.hpp"  // for LineRead
#include "platform/run_files.hpp"    // for FileStream, EntryToJudge
#include "shell/file_decision.hpp"   // for Facts, Action
#include "shell/file_outcome.hpp"    // for FileOutcome
#include "shell/open_mode.hpp"       // for OpenMode
#include "shell/staged_output.hpp"   // for StagedOutputs
#include "shell/streams.hpp"         // for Stream

namespace filemodule {

// The stream of a file of the run: std::fstream's interface, on a descriptor (platform::FileStream).
using FileStream = platform::FileStream;

// What a name holds, looked at once in its folder held open, and the name's path resolved (the
// folder's path and the file name), which the files the run keeps are compared with where nothing
// is there. The file question looks at its answer once and hands the look to open_unit.
struct NameLook {
  std::string name;
  platform::Folder folder;
  std::string bare;
  platform::Look look;
  std::string path;

  bool entry_found() const { return look.entry.exists(); }
  bool is_link() const { return look.is_link(); }
  // The name leads to a file that is no folder.
  bool holds_file() const { return look.file.exists() && !look.file.is_folder(); }
};
NameLook look_at_name(const std::string& name);
// What the look found, as the table reads it. `judged`: the entry is the one the road's first look
// judged.
Facts facts_at(const NameLook& at, bool judged = true);
// What another user put where other users may put one (a link or a named pipe), in words ("it is
// another user's link to a file elsewhere"); empty for any other entry.
std::string others_entry(const NameLook& at);

struct State {
  std::string version = "19.5";

  // The run's own files: its report, check file, commands file and journal, the working directory
  // the names of its files are made in, and the initialization file kelpo.ini with its folder.
  std::string outfile_name;
  std::string checkfile_name;
  std::string cmdfile_name;
  std::string journal_name;
  std::string workdir;  // ends with its separator
  std::string ini_folder;
  std::string ini_path;

  // The open streams of the run.
  FileStream report{std::ios::out};
  FileStream check{std::ios::out};
  FileStream journal{std::ios::out};
  FileStream cmdfile{std::ios::in};
  FileStream include{std::ios::in};

  // Lines read so far from the commands file and from the active include file, and the include
  // file's name: the place a message about an answer names.
  long cmdfile_line = 0;
  long include_line = 0;
  // Lines read so far from the console (the standard input).
  long console_line = 0;
  std::string include_name;
  // The last answer a question refused in commands-file mode (its place, the answer and the
  // question), named again when the run later stops on a line that is no command.
  std::string last_refusal;
  // The first answer refused (its place and the answer) and how many were, named again at the
  // end of the run.
  std::string first_refusal;
  int refusal_count = 0;
  // The question whose answer was read last from the commands source, and the place of that
  // answer: a fatal error raised right after it names both.
  std::string answered_question;
  std::string answered_place;

  // Include files suspended by a nested INCL, with the line they go on from at their INCL END (the
  // source each suspended, file or console, is the run mode's: run_mode::State::suspended).
  struct IncludeLevel {
    FileStream file{std::ios::in};
    long line = 0;
    std::string name;
  };
  std::vector<IncludeLevel> include_stack;

  // Files opened on other stream numbers (askopenfile and the readers and writers of each command).
  std::map<int, FileStream> units;
  // The file name each unit opened to be read, or as a working file, was opened on (an output's name
  // is its own: unit_name).
  std::map<int, std::string> unit_names;

  // The outputs of the run (staged_output.hpp), written on a unit or on a caller's own stream (by
  // final name), each one value from its question to its commit or removal, and those let go
  // unwritten until their writer stages them again.
  StagedOutputs staged;
  // Files held open by name: a file made by hold_made_file, and the last file each output's name took
  // (the run's own, read again by its name: a plane grid drawn): the descriptor held on each and the
  // name that reads it.
  struct HeldFile {
    int fd = -1;
    std::string opened;
  };
  std::map<std::string, HeldFile> held_files;
  std::map<std::string, HeldFile> written_files;
  // What named pipes read as inputs gave, by the pipe's name made absolute: an unnamed file of the
  // run held open, and the name that opens it.
  std::map<std::string, HeldFile> piped_inputs;
  // The system's error code of the first write that failed on a unit's file, until it is closed
  // (close_unit_checked returns it).
  std::map<int, int> unit_write_errors;
  // Files the run reads (the commands and INCL files, the parameters file, the library files, the
  // reflection and grid files read so far). Each is known by its device and inode where it exists,
  // and by its path with links and dots resolved.
  struct InputFile {
    std::string name;  // as opened
    std::string role;  // what the run reads it as ("the commands file")
    std::string path;  // resolved
    std::optional<platform::FileIdentity> file;
    // The commands, the model and the library of the run: an output never replaces such a file.
    // Data read (a grid, a reflection file) may be replaced by an output asked so (a map updated
    // in place).
    bool kept = false;
  };
  std::vector<InputFile> inputs;
  // The one record of the run's own files, by identity: the plain files it made, with the permission
  // bits it made them with (a write protection that the umask gave such a file is the run's own, and
  // the run replaces the file all the same; one a person gave, the bits changed since, is respected);
  // among them the outputs it wrote and gave their names (`named`: a file the run made and reads back
  // is its own output, not an input to protect); the files of an earlier run that a caller recognised
  // by what the program writes in them (`earlier`, INTE's transcript), which this run replaces
  // whatever their permissions; and, under their roles (`role`: kReportRole...), its report, check
  // file and journal (recorded as they are made), its lock file and kelpo.ini (note_own_file), which
  // no output replaces.
  struct OwnFile {
    unsigned permissions = 0;  // as made (made only)
    bool made = false;
    bool named = false;
    bool earlier = false;
    std::string role;
    std::string name;
  };
  std::map<platform::FileIdentity, OwnFile> own_files;
  // The resolved paths of the run's own files' names (by name), for a name that holds nothing yet.
  std::map<std::string, std::string> own_paths;
  // Outputs that this run wrote under a dated name because a file of the asked name existed:
  // asked name (as opened) -> dated name. A later read of the asked name reads the dated file.
  std::map<std::string, std::string> redirected;

  // Text written to a stream without ending its line (an "open line"), per stream number.
  std::map<int, bool> line_open;
  // Streams written through write() since they were opened: their close is checked.
  std::set<int> written;
  // Set while a failed write is being reported, so that the error block's own writes cannot
  // report again.
  bool write_failed = false;
};

extern State state;

// The roles of the run's own files in its record (State::OwnFile::role), as a refusal names them.
inline constexpr const char* kReportRole = "this run's report";
inline constexpr const char* kCheckFileRole = "this run's check file";
inline constexpr const char* kJournalRole = "this run's journal";
inline constexpr const char* kLockRole = "this run's lock file";
inline constexpr const char* kInitializationRole = "the initialization file";

// Back to the initial values; closes every open stream.
void reset();

// How the run ends on a file it cannot write or must not write (a write of the report that fails,
// an output named as a file the run keeps): the error block of the run's fatal errors, which lies
// above the file table and writes through it. The start-up installs it (shell::install_hooks);
// end_run writes it and never returns.
using EndOfRun = void (*)(std::string_view text1, std::string_view text2, std::string_view text3);
void install_run_end(EndOfRun end);
[[noreturn]] void end_run(std::string_view text1, std::string_view text2, std::string_view text3);

// The folder of a file's name, held open: the working folder the run locks through the lock's own
// descriptor, any other opened now (and held by the output that names it, from its look to its end).
platform::Folder folder_of(const std::string& name);
// Records a file of the run's own that the file table does not make (the run lock's file, kelpo.ini),
// by the identity the descriptor that holds it gives (none: it is known by its name alone), under its
// role.
void note_own_file(const std::string& name, const std::optional<platform::FileIdentity>& file,
                   const std::string& role);

// The file opened on a stream number other than the console, the reports, the journal and the
// commands and include files (created closed on first use).
FileStream& unit(Stream s);
// Opens a file on a stream number, closing what was open there, as the table's road of the mode says
// from a look at the name (`look`, when the caller took it already: the file question's):
//   old             an input, opened to be read only (a named pipe its look found read whole);
//   staged          an output staged beside its name (or written as the table says: into a device,
//                   in place through the run's own link), which takes the name only when the unit is
//                   closed complete, replacing only what its look judged there;
//   new_file        the same, the name asked to hold nothing (a dated name the question chose);
//   output_unknown  an output that replaces what its name holds without a question;
//   append          a staged output that starts as a copy of the file appended to, at its end;
//   fixed           an output under a name the program chooses itself (pot.fmt, zatomic.grd).
// A failure comes back with its reason (the system's words, or the program's: "it is a directory",
// "the file exists", "no such file", the words of a kept file), for the caller to print. `old` on a
// name this run redirected to a dated file opens that file (a report line says so). `asked`: the
// answer of the file dialogue that chose `name` beside a file of that answer (a dated name), which
// the commit's next dated name is taken from. An output of the name that its writer let go
// (release_unit) goes on, on its question's judgement.
FileOutcome open_unit(Stream s, const std::string& name, OpenMode mode, const std::string& asked = {},
                      const NameLook* look = nullptr);
// The judge of a file of the run's own at its name, asked at every look of a plain file there
// (platform::open_to_judge opened it to be read): true when it is the program's own of an earlier run
// (or one this run may replace): 0; else why it stays (the system's error number) and the run's own
// goes beside it. A judge may end the run (a file in INTE's way).
using OwnJudge = std::function<int(platform::EntryToJudge& there)>;
// A working file of the run's own under a name it chooses (INTE's transcript), made new on the unit as
// open_new_file makes it (`kept`, `judge`), and read back while written.
FileOutcome open_working_file(Stream s, const std::string& name, int kept = 0, const OwnJudge& judge = {});
// The name of the file of a unit: its output's while the output lives, else the file it was opened
// to read (or as a working file); empty when there is none.
std::string unit_name(Stream s);
// Whether the unit's output is staged (written to a temporary file that takes its name at its end).
bool is_staged(Stream s);
// The file open on a unit, as its descriptor shows it now (a map read, judged against the files the
// run wrote); none when the unit holds no file.
std::optional<platform::FileVersion> unit_file(Stream s);
// Closes the file of a stream number if it is open; delete_file also removes the file (only while its
// name holds it). A file written through write() that cannot be flushed or closed ends the run naming
// the file. A staged output closed with delete_file, or while an exception unwinds, is discarded.
void close_unit(Stream s, bool delete_file = false);
// Flushes and closes the file of a unit and, when it was staged, gives it its name; a failure of any
// of it comes back with its reason (a staged file is then removed): a write to the unit that failed
// earlier (note_failed_write) is named here. Does not end the run.
FileOutcome close_unit_checked(Stream s);
// close_unit_checked for an output that has a fixed name an outside program reads (GRASP's pot.fmt):
// once the new text is complete, an older file of the name is moved to a dated name beside it
// (returned in kept, empty when there was none) and the output takes the name; back under its name
// when the output could not be completed.
FileOutcome close_unit_keeping_older(Stream s, std::string& kept);
// The output the file-name dialogue opened on a unit is the unit's output from here to its close;
// when the user chose to append and keep_appended is false, it starts anew (it replaces the whole
// file). False when the unit is not open.
bool stage_unit(Stream s, bool keep_appended = true);
// Closes the output file that the dialogue opened on a unit without writing it, for a writer that
// opens the name itself (through open_unit or stage_file): the name keeps what it held, and the
// output, let go, is kept until the writer stages the name (a new question forgets it). A device
// stays open on the unit (a pipe's reader would take its closing for the end of the output).
void release_unit(Stream s);
// A staged output written through a stream of the caller's own (a binary file): `out` is opened on
// the temporary file, which takes the name once complete (commit_file, close_file) as a staged unit
// does; a device takes the output whole, at its end (these writers may write back into what they
// wrote, which a pipe or the console cannot take). A file the run keeps (kelpo.ini aside, which INIT
// rewrites through here), a socket or a block device ends the run. A failure when no file can be
// opened, with the system's reason.
FileOutcome stage_file(FileStream& out, const std::string& name);
// stage_file for an output under a name the program chooses itself (axis.pdb): a link, a named pipe
// or a device at the name is never written through or into, the complete file takes the name in its
// place. A failure when no file can be made (a folder at the name: EISDIR).
FileOutcome stage_fixed_file(FileStream& out, const std::string& name);
// Ends it: when ok the temporary file takes the name (or goes into its device), else it is removed
// (a failure without a reason, as when no output of the name is staged).
FileOutcome commit_file(const std::string& name, bool ok);
// Flushes and closes a caller's stream opened by stage_file(name) and ends the staged output of that
// name; a failure of any of it comes back with its reason. Does not end the run.
FileOutcome close_file(FileStream& out, const std::string& name);
// Makes the file of a name the run chooses itself (its report, check file, journal) and opens `out` on
// it, empty: the table's road of the run's own files says, at its first look and at each retry, what
// becomes of what the name holds, the road's judge (none: any plain file goes) reading a plain file
// there. Beside what stays, the file is made under the first free dated name: the outcome names the
// file made, and then the name kept (`taken`) and why (`error`, `words`). `kept`: the caller keeps the
// name (the system's error number that says why).
FileOutcome open_new_file(FileStream& out, const std::string& name, int kept = 0, const OwnJudge& judge = {});
// A file the run makes under a name it chooses itself for a reader of its own (the per-atom replay
// file of INTE, read by INCL), made new as open_new_file makes it, `out` opened on it, and held open
// until release_made_file, by the name the outcome gives: open_for_reading reads that file, whatever
// is put at its path meanwhile.
FileOutcome hold_made_file(FileStream& out, const std::string& name, int kept = 0,
                           const OwnJudge& judge = {});
void release_made_file(const std::string& name);
// Opens an input to read it only (open_unit `old`, the parameters file of a "%" name), never
// waiting at its open, as the table's input road says from a look at the name and from what the open
// found: a named pipe its look found is read whole at its open, until its writer closes it, into an
// unnamed file of the run, which the stream reads from its start (a later open of the pipe's name
// reads that same text again, unless a writer gives new text); a pipe that no program writes into,
// and whose text the run has not read before, is refused, and so is a pipe put at the name after its
// look. A failure comes back with its reason (the system's words).
FileOutcome open_input(FileStream& in, const std::string& name);
// open_input for a reader of the run's own (an INCL file, a grid file read again by name, a library
// file): a file the run holds (made by hold_made_file, or the last an output took) from its start
// through the descriptor held, never opened again by its name. `folder`, when given, tells whether the
// name is a folder. A failure, with its reason, only where the name is a named pipe that gives nothing
// or was put there after its look; where any other file does not open, `in` stays closed and the
// caller tells why (platform::open_refusal).
FileOutcome open_for_reading(FileStream& in, const std::string& name, bool* folder = nullptr);
// A reader of its own on the file a unit reads (`in`, from the file's start): the file its question
// opened and judged, read again without another open of its name. false when the unit holds no
// file.
bool read_unit_again(Stream s, FileStream& in);
// Keeps the system's error code (errno) of a write to a unit's file that failed, for the message
// when the unit is closed; write() keeps it itself, a writer of the unit's stream calls this.
void note_failed_write(Stream s, int error);
// Removes the temporary files of staged outputs still open (a run ending on an error) and returns
// their names.
std::vector<std::string> discard_unfinished();
// Whether a plain file this run made, with the permissions it made it with, is what a judge opened
// (platform::open_to_judge): the run's own to read and replace whatever the umask left it.
bool made_by_this_run(const platform::EntryToJudge& judged);
// Whether the name holds, itself, a plain file this run made (looked at once).
bool made_by_this_run(const std::string& name);
// Records the plain file a judge opened as a file of an earlier run of the program, which the caller
// recognised by what the program writes in it: this run replaces it whatever its permissions, as long
// as the name holds that file.
void take_over_earlier_file(const platform::EntryToJudge& judged);
// A write-protected plain file at the name (looked at: `at`) that is none of the files the run keeps
// is moved to the next free dated name beside it, never replacing a file there, and the console and
// the report say so. The dated name, or empty when nothing was moved.
std::string keep_protected_aside(const NameLook& at);
// True when the file is this run's report or check file (compared as paths of the same file).
bool is_run_report(const std::string& name);
// Records a file the run reads, and what it reads it as ("the commands file"); a file this run
// wrote itself is not recorded. kept: the file is one of the commands, the model or the library
// of the run, which no output may replace (see InputFile::kept).
void note_input(const std::string& name, std::string_view role, bool kept = true);
// Records the file or pipe behind the standard input of an interactive run (its answers piped or
// redirected from a file) as a kept input, as the commands file is.
void note_standard_input();
// A file that no output of the run may replace, named with what it is: the run's own files (the
// report, the check file, the lock file beside it, the journal of an interactive run, the
// initialization file kelpo.ini) and the inputs it keeps (note_input), named as
// "/w/job.inp (the commands file)". Empty for any other file. The same file under any path: the same
// device and inode where the file exists, else the same path once links and dots are resolved.
// own (when given) tells whether it is one of the run's own files, which the run writes.
std::string kept_as(const NameLook& at, bool* own = nullptr);
// The words of a refusal of such a file: " a file this run reads: " (or "writes", for one of its
// own), which the refusal puts between the name and kept_as's text, and the reason given.
std::string kept_words(bool own);
std::string kept_reason(bool own);
// Why an existing name cannot be written as a file: "it is a socket, not a file" (a block device
// likewise); empty for anything else.
std::string not_a_file(const NameLook& at);
// Whether an output of the name is written into a device as named (a character device, a named pipe,
// a link of the system's device folders such as /dev/stdout), as the table says from a look at it.
bool is_device(const std::string& name);
// Whether the output on the unit is written into a device.
bool writes_device(Stream s);
// The folder whose free space the output on the unit takes: its temporary file's, for an output
// staged; none for a device, which takes its bytes whatever its folder has free; empty when the unit
// holds no such output (the writer looks at the name).
std::optional<std::string> output_folder(Stream s);
// The dated file this run wrote for an asked name, if any (the name compared as a path).
std::string redirected_name(const std::string& name);
// Records that this run wrote the asked name's output under the dated name.
void note_redirect(const NameLook& asked, const std::string& dated);
// The lines every dated name of a complete output gets, on the console and where the command's notes
// go, and the record that a later read of the name (and of `asked`) reads the dated file; nothing for
// an output that took the name it was to take.
void tell_dated_name(const FileOutcome& outcome, const std::string& asked = {});
// Flushes and closes a written stream (the report, the check file, the journal or a unit); a
// failure ends the run naming the file, as a failed write does.
void close_checked(Stream s);

// Reads one line of an input stream (commands file, include file, console or a unit file): `end` at
// its end or on an error. Reading the console ends its open line (the user's return key did). A
// line of the console or of the commands past platform::kCommandLineBound comes back `too_long`,
// emptied, its number counted: no answer and no command is so long, and the reader ends the run
// naming its place (shell::read_line does).
platform::LineRead read_bounded_line(Stream s, std::string& line);
// In commands-file mode, the place of the line last read from the commands source ("line 12 of
// job.inp"); empty in interactive mode.
std::string source_place();
// Records that the line just read from the commands source answers the question (commands-file
// mode only).
void note_answer(std::string_view question);
// A UTF-8 byte-order mark at the start of a line (an editor's mark before a file's first line)
// removed.
void drop_byte_order_mark(std::string& line);

// For the file table's own files (filemodule.cpp, file_roads.cpp).
namespace detail {
std::string normal_path(const std::string& name);
// The resolved path of one of the run's own files' names, looked up once for each name.
const std::string& own_path(const std::string& name);
// A file appended to in place whose new text is not complete gets back its end; the unit is closed.
// False when the unit is no such output.
bool give_back_end(Stream s);
// A close that failed ends the run naming the file and why.
void check_written(Stream s, const FileOutcome& closed);
void note_made(int fd);
bool is_run_report_path(const std::string& path);
void note_input_at(const std::string& name, const std::optional<platform::FileIdentity>& file,
                   const std::string& path, std::string_view role, bool kept);
}  // namespace detail

}  // namespace filemodule

namespace file_ends {

struct State {
  filemodule::EndOfRun installed = nullptr;
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace file_ends
