// The file table: the streams of the run (its report, check file and journal, the commands and INCL
// files, the files open on a stream number), the run's own files and the files it reads and keeps,
// and every output from its opening to its commit.
//
// Usual usage:
//   filemodule::open_unit(unit, name, filemodule::OpenMode::staged);   // a file on a stream number
//   ... filemodule::write_line(unit, text) (shell/writers.hpp) ...
//   filemodule::close_unit_checked(unit);                              // the output takes its name
// Tests call filemodule::reset() to start from the initial values.
#pragma once

#include <sys/stat.h>  // for the entries a look at a name finds

#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/line_reader.hpp"  // for LineRead
#include "platform/run_files.hpp"    // for FileStream, RunFile
#include "shell/file_outcome.hpp"    // for FileOutcome
#include "shell/open_mode.hpp"       // for OpenMode
#include "shell/staged_output.hpp"   // for StagedOutputs
#include "shell/streams.hpp"         // for Stream

namespace filemodule {

// The lines every dated name of a complete output gets, on the console and where the command's notes
// go, and the record that a later read of the name (and of `asked`, the name the output's question
// was answered with, when the run chose the name it was to take beside it) reads the dated file;
// nothing for an output that took the name it was to take.
void tell_dated_name(const FileOutcome& outcome, const std::string& asked = {});

// The stream of a file of the run: std::fstream's interface, on a descriptor (platform::FileStream),
// so that a file the run made is written on the descriptor it was made with.
using FileStream = platform::FileStream;

// What a name holds, looked at once: its own entry (lstat: a link at the name is not followed) and,
// for a link, the file it leads to (stat); for any other entry that file is the entry itself. Taken
// whole (look_at_name), it also holds the name's path resolved (the folder's path and the file
// name, the name itself read only where it is a link) and whether its folder lets another user put
// an entry there. Every question the file table asks of an output's name (is it there, a folder, a
// device, no file, a file the run keeps, another user's link or pipe) is answered from one look: the
// file question looks at its answer once and hands the look to open_unit.
struct NameLook {
  std::string name;
  bool entry_found = false;  // the name holds an entry (a link to nothing too)
  struct stat entry {};
  bool found = false;  // the name leads to a file
  struct stat file {};
  int error = 0;  // why the system could not say, when not because nothing is there
  // Another user's link or named pipe, in a folder whose mode lets the group or others write it or
  // that is sticky: an entry the output never follows, writes into or replaces (others_entry).
  bool others = false;
  // Taken whole (look_at_name): the path resolved.
  bool whole = false;
  std::string path;

  bool is_link() const { return entry_found && S_ISLNK(entry.st_mode); }
  bool is_folder() const { return found && S_ISDIR(file.st_mode); }
  // The name leads to a file that is no folder.
  bool holds_file() const { return found && !S_ISDIR(file.st_mode); }
};
NameLook look_at_name(const std::string& name);
// What an answer to an output's question may take, as the file table judges it from the question's
// one look (the question asks and tells; the file table decides): the mode it is opened in, or why
// the question refuses it. The road of the answer: stored answers (a commands file, answers piped
// to the standard input) or a person at a terminal, and whether its file part is one of the
// program's default output names, which stored answers replace.
struct AnswerRoad {
  bool stored = false;
  bool default_name = false;
};
// Why the file table refuses an output at its name, at its question and at its open alike: a folder;
// a file the run keeps (its commands, its model, its library, its own report, check file, lock,
// journal or kelpo.ini), which no output replaces; no file an output can be (a socket, a block
// device), which a person is asked to name again; an existing file where the road asks a new one; a
// write-protected file.
enum class Refusal { none, folder, kept, no_file, exists, protection };
struct AnswerJudgement {
  // kept or no_file, at a question.
  Refusal refusal = Refusal::none;
  OpenMode mode = OpenMode::staged;
  std::string words;  // kept: what the file is (kept_as); no_file: why it is none (not_a_file)
  bool own = false;   // kept: one of the run's own files
};
// A device is written as named (staged); stored answers take a socket's name, the run's own report
// and a file the run keeps that their new output goes beside as a new file's name, so that the output
// goes beside it under a dated name; another user's link or named pipe is judged by no file it leads
// to. `mode`: the mode the question's status and default ask.
AnswerJudgement judge_answer(const NameLook& at, OpenMode mode, const AnswerRoad& road);
// Another user's link or named pipe at the name, in a folder where other users may put one (its mode
// lets the group or others write it, or it is sticky): an output never follows, writes into or
// replaces it, whoever runs (root's run too), and goes beside it. What it is, in words ("it is
// another user's link to a file elsewhere"); empty for any other entry, and for the run's own link,
// which an output writes through.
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
  // Files made by hold_made_file, by name: the descriptor held on each and the name that reads it.
  struct HeldFile {
    int fd = -1;
    std::string opened;
  };
  std::map<std::string, HeldFile> held_files;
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
  // The one record of the files of this run's own, by identity: the plain files it made, with the
  // permission bits it made them with (a write protection that the umask gave such a file is the
  // run's own, and the run replaces the file all the same; one a person gave, the bits changed since,
  // is respected); among them the outputs it wrote and gave their names (`named`: a file the run made
  // and reads back is its own output, not an input to protect); and the files of an earlier run that a
  // caller recognised by what the program writes in them (`earlier`, INTE's transcript), which this run
  // replaces whatever their permissions, as it replaces a file it made.
  struct OwnFile {
    unsigned permissions = 0;  // as made (made only)
    bool made = false;
    bool named = false;
    bool earlier = false;
  };
  std::map<platform::FileIdentity, OwnFile> own_files;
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

// Back to the initial values; closes every open stream.
void reset();

// How the run ends on a file it cannot write or must not write (a write of the report that fails,
// an output named as a file the run keeps): the error block of the run's fatal errors, which lies
// above the file table and writes through it. The start-up installs it (shell::install_hooks);
// end_run writes it and never returns.
using EndOfRun = void (*)(std::string_view text1, std::string_view text2, std::string_view text3);
void install_run_end(EndOfRun end);
[[noreturn]] void end_run(std::string_view text1, std::string_view text2, std::string_view text3);

// The file opened on a stream number other than the console, the reports, the journal and the
// commands and include files (created closed on first use).
FileStream& unit(Stream s);
// Opens a file on a stream number, closing what was open there. Modes (OpenMode):
//   old        an input: must exist; opened to be read only (open_input: a named pipe is read whole,
//              never waited for at its open; a character device as any file), judged on what that
//              one open found (a folder is refused); recorded as a file the run reads (note_input);
//   staged     an output written to a temporary file in the same folder (platform::RunFile), which
//              takes the name only when the unit is closed complete (close_unit, close_checked,
//              close_unit_checked), so that an interrupted or failed write never leaves a partial
//              file under the name; until then a file of that name stays as it was (a write-protected
//              one is refused). Only what the name held when the output was opened is replaced: a
//              file that came to the name since (another run's output of the same name) stays, and
//              the output takes a dated name beside it, with the lines every dated name gets;
//   new_file   a staged output whose name must not exist yet: nothing is made under the name;
//   output_unknown  an output that replaces what its name holds without a question (the default its
//              question offered, taken; an output question's "unknown"): judged as every output and
//              staged; only where it would be written in place (a link of the run's own it writes
//              through, a folder where no new file can be made) is the file opened as it is, for its
//              writer to stage, so that nothing is emptied at the question;
//   append     a staged output that starts as a copy of the existing file, positioned at its end (a
//              name that cannot be staged is written in place at its end, and gets back the end
//              it had when the output is not completed: discarded, failed, or ended by an error);
//   remade     a working file under a name the program chooses itself (integr.tmp): whatever the
//              name holds but a folder (a file, a link, a named pipe) is removed, never what a link
//              leads to, and the file made new (platform::RunFile::made_new), or beside what the
//              folder keeps, as open_new_file makes it (the outcome names it); read back while written;
//   fixed      a staged output under a name the program chooses itself (pot.fmt, zatomic.grd, a
//              name made from an input's, such as a reflection file's merged list): a link, a named
//              pipe or a device at the name is never written through or into, the complete file
//              takes the name in its place; only a plain file is refused as a kept one or a
//              write-protected one, and is written in place in a folder this run cannot write.
// A staged or made file is written on the descriptor it was made with, never opened again by name.
// A name that cannot be staged (a symbolic link, a folder where no new file can be made) is written
// in place; another user's link or named pipe in a folder others may write (others_entry) is never
// followed nor written into: the output is staged beside it, replaces nothing there, and takes a
// dated name at its commit; a device (is_device) in any output mode is opened write-only at its end, and a
// unit that holds it open already keeps it. Outputs are refused when they are a file the run keeps (kept_as),
// no file that can be written as one (a socket, a block device: not_a_file) or a named pipe that no program
// reads (which would hold the run at the open). A failure comes back with its reason (the system's words, or
// what the program refused: "it is a directory", "the file exists", "no such file", the words of a kept
// file), for the caller to print. `old` on a name this run redirected to a dated file opens that file (a
// report line says so; unit_name gives the name opened). Every output is one value (StagedOutput) from here
// to its end, registered under the unit: `asked`, the answer of the file dialogue that chose `name` beside a
// file of that answer (a dated name), goes with it to its commit, which takes the answer's next dated name
// should `name` be taken meanwhile. An output of the name that its writer let go (release_unit) goes on here:
// it replaces only what the name held at its question. `look`, when given, is the look its caller took at the
// name (look_at_name), which open_unit judges the output from instead of looking again.
FileOutcome open_unit(Stream s, const std::string& name, OpenMode mode, const std::string& asked = {},
                      const NameLook* look = nullptr);
// open_unit's `remade` for a name whose file the caller keeps (`kept`: why, as the system's error
// number): the working file is made beside it, as open_new_file makes it there.
FileOutcome open_working_file_beside(Stream s, const std::string& name, int kept);
// The name of the file of a unit: its output's while the output lives, else the file it was opened
// to read (or as a working file); empty when there is none.
std::string unit_name(Stream s);
// Whether the unit's output is staged (written to a temporary file that takes its name at its end).
bool is_staged(Stream s);
// The file open on a unit, as its descriptor shows it now (a map read, judged against the files the
// run wrote); none when the unit holds no file.
std::optional<platform::FileVersion> unit_file(Stream s);
// Closes the file of a stream number if it is open; delete_file also removes the file. A file
// written through write() that cannot be flushed or closed ends the run naming the file. A staged
// output closed with delete_file, or while an exception unwinds, is discarded (not given its name).
void close_unit(Stream s, bool delete_file = false);
// Flushes and closes the file of a unit and, when it was staged, gives it its name; a failure of any
// of it comes back with its reason (a staged file is then removed): a write to the unit that failed
// earlier (note_failed_write) is named here. Does not end the run.
FileOutcome close_unit_checked(Stream s);
// close_unit_checked for an output that has a fixed name an outside program reads (GRASP's pot.fmt),
// opened staged on the unit: once the new text is complete, an older file of the name is moved to a
// dated name beside it (returned in kept, empty when there was none) and the output takes the name.
// A failure, with its reason, when the output could not be completed: an older file is then back
// under its name (or, when a file came to the name meanwhile, stays under its dated name, in kept).
// The older file is moved without replacing: a file that came to its dated name meanwhile stays, and
// the next is taken. An older file the folder keeps from this run stays, and the output takes a
// dated name beside it.
FileOutcome close_unit_keeping_older(Stream s, std::string& kept);
// The output file that the file-name dialogue opened on a unit becomes a staged output of that
// unit, so that a failed or interrupted write leaves no file under the name and an older file of
// the name stays whole until the output is complete (the dialogue opens its outputs staged
// already; a file it opened as it was is staged here). When the user chose to append and
// keep_appended, the staged output holds the old text and is written on at its end; otherwise it
// starts empty and replaces the whole file. A name that cannot be staged (a device, a link) stays
// open in place, emptied unless appended to (a device as it was opened). False when the unit is not
// open. A file the run keeps (kept_as), a socket or a block device ends the run.
bool stage_unit(Stream s, bool keep_appended = true);
// Closes the output file that the dialogue opened on a unit without writing it, for a writer that
// opens the name itself (through open_unit or stage_file): the name keeps what it held, and the
// output, let go, is kept until the writer stages the name (a new question forgets it). A device
// stays open on the unit (a pipe's reader would take its closing for the end of the output).
void release_unit(Stream s);
// A staged output written through a stream of the caller's own (a binary file): `out` is opened on
// the temporary file, registered for the clean-up of an interrupted or failed run, which takes the
// name once complete (commit_file, close_file) as a staged unit does. A device takes the output
// whole, at its end, once it is complete (these writers may write back into what they wrote,
// which a pipe or the console cannot take); its temporary file lies in the working directory. A
// name that cannot be staged (a link) is opened in place. A file the run keeps (kept_as; kelpo.ini
// aside, which INIT rewrites through here), a socket or a block device ends the run. A failure when
// no file can be opened, with the system's reason.
FileOutcome stage_file(FileStream& out, const std::string& name);
// stage_file for an output under a name the program chooses itself (`fixed` of open_unit): whatever
// the name holds (a link, a named pipe, a device is never written through or into: the complete file
// takes the name in its place). A failure when no file can be made, with the system's reason (a
// folder at the name among them: EISDIR). A plain file the run keeps ends the run, as in stage_file.
FileOutcome stage_fixed_file(FileStream& out, const std::string& name);
// Ends it: when ok the temporary file takes the name (or is copied into the device; a failure when
// that fails, a named pipe that no program reads among the reasons), else it is removed (a failure
// without a reason, as when no output of the name is staged).
FileOutcome commit_file(const std::string& name, bool ok);
// Flushes and closes a caller's stream opened by stage_file(name) and ends the staged output of that
// name; a failure of any of it comes back with its reason. Does not end the run.
FileOutcome close_file(FileStream& out, const std::string& name);
// Makes the file of a name the run chooses itself new (its report, check file, journal: whatever the
// name holds but a folder is removed, never what a link leads to; platform::RunFile::made_new) and
// opens `out` on it, empty. Where the name keeps what it holds (another user's file, link or named
// pipe in a folder whose sticky bit keeps it from this run), or where the caller keeps it (`kept`:
// why, as the system's error number), the file is made beside it under the first free dated name,
// by exclusive create (shell::take_name_beside), never removing what any name holds: the outcome
// names the file made, and then the name kept (`taken`) and why (`error`). A failure with the
// system's error when no file can be made.
FileOutcome open_new_file(FileStream& out, const std::string& name, int kept = 0);
// A file the run makes under a name it chooses itself for a reader of its own (the per-atom replay
// file of INTE, read by INCL), made new as open_new_file makes it (beside a name the folder keeps, or
// the caller: `kept`), `out` opened on it, and held open until release_made_file, by the name the
// outcome gives; a failure with the system's error when it cannot be made. reading_name gives a
// reader the name that opens the file made, whatever is put at its path meanwhile (the name itself
// for any other file).
FileOutcome hold_made_file(FileStream& out, const std::string& name, int kept = 0);
std::string reading_name(const std::string& name);
void release_made_file(const std::string& name);
// Opens an input to read it only (open_unit `old`, the parameters file of a "%" name), never
// waiting at its open. A named pipe is read whole at its open, until its writer closes it, into an
// unnamed file of the run, which the stream reads from its start; a later open of the pipe's name in
// the run reads that same text again, unless a writer gives new text. A pipe that no program writes
// into, and whose text the run has not read before, is refused with words that say so. A failure
// comes back with its reason (the system's words).
FileOutcome open_input(FileStream& in, const std::string& name);
// Opens the input `name` on `in` for a reader of the run's own (an INCL file, a grid file read
// again by name, a library file), to read it only: a file the run made and holds (hold_made_file)
// from its start through the descriptor held; any other once, without waiting, as open_input opens
// it (a named pipe's text read whole), and read on the descriptor of that one open, never opened
// again by its name. `folder`, when given, tells whether that open found a folder. A failure, with
// its reason, only where the name is a named pipe that gives nothing (as open_input refuses it);
// where any other file does not open, `in` stays closed and the caller tells why
// (platform::open_refusal).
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
// Whether the name holds, itself (a link is not followed), a plain file this run made, with the
// permissions it made it with: the run's own to read and replace whatever the umask left it (0477
// makes it unreadable, 0277 read-only), without reading it to know it.
bool made_by_this_run(const std::string& name);
// The same for the entry a judge opened (platform::open_to_judge), from what it found: the name is
// not looked at again.
bool made_by_this_run(const platform::EntryToJudge& judged);
// Records the plain file the name holds now (a link is not followed), when it is the file `judged`,
// as a file of an earlier run of the program, which the caller recognised by what the program writes
// in it: this run replaces it whatever its permissions, as long as the name holds that file (one put
// there since is judged anew).
void take_over_earlier_file(const std::string& name, const platform::FileIdentity& judged);
// When the name holds, itself, a plain file that this run may not write (write-protected by a person
// or by an earlier run's umask, another user's file) and that is none of the files the run keeps, the
// file is moved to the next free dated name beside it, never replacing a file there, and the console
// and the report say so: the name is then free for an output the run writes under a name it chose
// itself or offered as the default. The dated name, or empty when nothing was moved (nothing to move,
// or the folder does not let it move: the name then holds the file still). `at` is a look at the name
// taken already (look_at_name): the name is looked at again only where the file's permission bits
// refuse this process (an access list may let it write).
std::string keep_protected_aside(const NameLook& at);
// True when the file is this run's report or check file (compared as paths of the same file).
bool is_run_report(const std::string& name);
// Records a file the run reads, and what it reads it as ("the commands file"); a file this run
// wrote itself is not recorded. kept: the file is one of the commands, the model or the library
// of the run, which no output may replace (see InputFile::kept). open_unit "old" records its files
// (the parameters file kept, the others not); a reader that opens its file directly calls this
// once it is open.
void note_input(const std::string& name, std::string_view role, bool kept = true);
// Records the file or pipe behind the standard input of an interactive run (its answers piped or
// redirected from a file) as a kept input, as the commands file is: an output named so, or named
// /dev/stdin, /dev/fd/0 or /proc/self/fd/0, would replace the answers or feed the run its own output
// as answers. A terminal or a device such as /dev/null is no such input.
void note_standard_input();
// A file that no output of the run may replace, named with what it is: the run's own files (the
// report, the check file, the lock file beside it, the journal of an interactive run, the
// initialization file kelpo.ini) and the inputs it keeps (note_input), named as
// "/w/job.inp (the commands file)" (the first role recorded). Empty for any other file. The same
// file under any path: the same device and inode where the file exists, else the same path once
// links and dots are resolved.
// own (when given) tells whether it is one of the run's own files, which the run writes.
std::string kept_as(const std::string& name, bool* own = nullptr);
// The same from a look at the name taken already (look_at_name).
std::string kept_as(const NameLook& at, bool* own = nullptr);
// The words of a refusal of such a file: " a file this run reads: " (or "writes", for one of its
// own), which the refusal puts between the name and kept_as's text, and the reason given.
std::string kept_words(bool own);
std::string kept_reason(bool own);
// Why an existing name cannot be written as a file: "it is a socket, not a file" (a block device
// likewise); empty for a missing name, a regular file, a folder and a device (is_device), which
// an output writes to as it is.
std::string not_a_file(const NameLook& at);
// True when an existing output name is written as named, in place, never staged, kept aside or
// given a dated name: a character device (/dev/null, a terminal), a named pipe, or a link of the
// system's device folders (/dev/stdout, /dev/fd/1), which leads to whatever the console is, a file
// included. Such an output is opened for writing only, at its end, so that a file behind it keeps
// what it holds and a pipe keeps its reader.
bool is_device(const std::string& name);
// The same from a look taken already: another user's named pipe in a folder others may write
// (others_entry) is no device an output writes into.
bool is_device(const NameLook& at);
// Whether the output on the unit is written into a device (is_device, judged when it was opened).
bool writes_device(Stream s);
// The folder whose free space the output on the unit takes: its temporary file's, for an output
// staged; none for a device, which takes its bytes whatever its folder has free; empty when the unit
// holds no such output (the writer looks at the name).
std::optional<std::string> output_folder(Stream s);
// The dated file this run wrote for an asked name, if any (the name compared as a path).
std::string redirected_name(const std::string& name);
// Records that this run wrote the asked name's output under the dated name.
void note_redirect(const std::string& asked, const std::string& dated);
void note_redirect(const NameLook& asked, const std::string& dated);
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

}  // namespace filemodule

namespace file_ends {

struct State {
  filemodule::EndOfRun installed = nullptr;
};
inline State state;
inline void reset() { state = State{}; }

}  // namespace file_ends
