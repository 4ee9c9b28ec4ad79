// An output of the run, one value from its question to its commit or removal: its name and the folder
// of that name held open, what the name held when its look judged it, how the table says it is written
// (staged beside its name, beside another's entry, into a device, in place), its temporary file and
// the file it goes into. It is written either on a unit of the file table or on a caller's own stream,
// and kept in one registry from its question to its end; a writer that lets its question's file go
// unwritten keeps the value there, and the value goes on, on its question's judgement, when the writer
// stages the name.
//
// Usual usage (the file table's):
//   staged.stage(StagedKey::of_unit(n), stream, StagedOutput::of(std::move(t), name, asked, mode));
//   ...the writer writes on stream...
//   FileOutcome outcome = staged.take(StagedKey::of_unit(n))->end(complete);
#pragma once

#include <cstddef>
#include <ios>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/folder.hpp"      // for Folder, EntryFacts
#include "platform/run_files.hpp"   // for FileStream, RunFile, InPlace
#include "shell/file_decision.hpp"  // for Action
#include "shell/file_outcome.hpp"   // for FileOutcome
#include "shell/open_mode.hpp"      // for OpenMode

namespace filemodule {

// Who writes an output: a unit of the file table (by its stream number), or a caller's own stream
// (by the output's final name).
struct StagedKey {
  int unit = -1;
  std::string name;

  static StagedKey of_unit(int number) { return {number, {}}; }
  static StagedKey of_name(const std::string& name) { return {-1, name}; }
  auto operator<=>(const StagedKey&) const = default;
};

struct StagedOutput {
  // Its temporary file while it is staged; none while it is written in place or let go.
  platform::RunFile file;
  // The name the output takes when complete, the folder of that name (held open from its first look)
  // and its bare name there.
  std::string name;
  platform::Folder folder;
  // The name its question was answered with, where the run chose `name` beside a file of that one
  // (a dated name); empty otherwise. A file that comes to `name` before the commit makes the next
  // dated name of this one ("_2"), not a dated name of a dated name.
  std::string asked;
  // How it was opened: `append` starts as a copy of the file appended to, written at its end.
  OpenMode mode = OpenMode::staged;
  // How the table said it is written, at its last look, and what its name held then (none: nothing),
  // which alone its commit may replace: an output let go and staged again keeps both.
  Action way = Action::stage;
  std::optional<platform::EntryFacts> judged;
  // The entry judged, held (O_PATH) until the commit: no entry put at the name since, the judged one
  // removed, can be given its identity.
  platform::Descriptor judged_held;
  // A device staged by a writer of its own stream: the device as its look judged it (the file a link
  // of the system's device folders led to), which alone the complete output goes into, and whether it
  // is a named pipe.
  platform::FileIdentity device_file;
  bool device_pipe = false;
  // Made at its name by its question (nothing was there, no temporary file could be made beside it).
  bool made = false;
  // Staged: the permission bits its temporary file was made with, which the file keeps when it takes
  // its name (a write protection the umask gave it is the run's own).
  unsigned permissions = 0;
  // Written in place: what the file had (its older end, and for an overwrite the start of its older
  // text), which it gets back when the output is not complete.
  std::optional<platform::InPlace> in_place;
  // Complete, an older file at its name is moved to a dated name beside it rather than replaced (a
  // fixed name an outside program reads: pot.fmt); `kept` is then that dated name.
  bool keeps_older = false;
  std::string kept;

  static StagedOutput of(platform::RunFile file, std::string name, std::string asked,
                         OpenMode mode = OpenMode::staged);
  // Judged anew at a look in `where`, written as `way` says: what an earlier look made of it goes (its
  // name, the name it was asked under, its mode and keeps_older stay).
  void judged_at(const platform::Folder& where, Action how);

  // Whether it is written to a temporary file that takes its name (or goes into its device) at its end.
  bool staged() const { return static_cast<bool>(file); }
  // Whether it is written into a device (on its unit, or copied at its end).
  bool device() const { return way == Action::device; }
  // Staged beside another's entry at its name, which it replaces not.
  bool beside() const { return way == Action::beside; }
  // The mode of the stream that writes it: at its end for an append.
  std::ios_base::openmode stream_mode() const;
  // A staged append whose writer keeps nothing of the older text starts anew, empty, on `out`; the
  // system's error when its temporary file cannot be emptied, else 0.
  int start_anew(platform::FileStream& out);
  // The end of a staged output's life: complete (ok), it takes its name (an older file kept first,
  // for keeps_older), goes into the file it was judged to go into, or beside a file that came to its
  // name meanwhile under the next free dated name of the name it was asked under; else, or when that
  // fails, its temporary file is removed. The outcome names the file made (and the name it did not take,
  // in `taken`, for the lines its caller prints), or why none was.
  FileOutcome end(bool ok);
  // An output written in place and not complete gets back what its file had, on the descriptor its
  // stream wrote it on, after the stream (closed here) wrote what it held: the older text whole and
  // nothing of the new text after it. False when it is no such output.
  bool give_back_end(platform::FileStream& out);
  // An output written over a file in place, complete on `out`: the file ends where the new text ends.
  void complete_in_place(platform::FileStream& out);

 private:
  FileOutcome commit();
  FileOutcome copy_into_file();
  int keep_older_file();
};

// Opens a device once, write-only, at its end (a file behind /dev/stdout keeps the console's lines, a
// named pipe keeps its reader), without waiting at the open: a named pipe (`pipe`) that no program
// reads would hold the run there, and is refused. The descriptor, or -1 with the refusal.
int open_device(const platform::Folder& folder, const std::string& name, bool pipe, FileOutcome& refusal);

// The outputs of the run, by who writes them, from their question to their end, and those their
// writers let go unwritten, by name, until the name is staged again or a new question starts.
class StagedOutputs {
 public:
  // The one way an output becomes staged: `out` takes the temporary file's descriptor (opened in
  // the output's stream_mode), and the output is registered under `key` until it is taken.
  void stage(const StagedKey& key, platform::FileStream& out, StagedOutput output);
  // An output written on a stream the caller opened (in place, or into a device) under `key`.
  void hold(const StagedKey& key, StagedOutput output);

  // Whether the unit, or the name, has a staged output (1) or not (0): one written in place is none.
  std::size_t count(int unit) const;
  std::size_t count(const std::string& name) const;
  // The staged output of a unit (there must be one).
  StagedOutput& at(int unit) { return outputs_.at(StagedKey::of_unit(unit)); }
  // The output of the key, staged or written in place, or nullptr.
  StagedOutput* find(const StagedKey& key);
  // The output of the key, out of the registry (none when there is none).
  std::optional<StagedOutput> take(const StagedKey& key);
  // Its temporary file removed, the output leaves the registry; false when there was none.
  bool discard(const StagedKey& key);
  // The keys of the staged outputs written on units, and of those written on a caller's stream; the
  // units of appends written in place.
  std::vector<int> units() const;
  std::vector<std::string> names() const;
  std::vector<int> appended_in_place() const;

  // An output let go unwritten (its stream closed, its temporary file removed), kept by its name
  // until its writer stages the name again (it replaces one let go before under the same name).
  void let_go(StagedOutput output);
  std::optional<StagedOutput> take_let_go(const std::string& name);
  // A new question starts anew: what was let go before speaks for no output any more.
  void forget_let_go() { let_go_.clear(); }

 private:
  std::map<StagedKey, StagedOutput> outputs_;
  std::vector<StagedOutput> let_go_;
};

}  // namespace filemodule
