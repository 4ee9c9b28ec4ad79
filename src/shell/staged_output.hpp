// An output of the run, one value from its question to its commit or removal: the name asked, the
// name taken, what the name held at the question, how it was opened, and how it is written. It is
// staged (platform::RunFile: a temporary file beside its name, registered for the clean-up of an
// interrupted run, that takes the name only when complete) wherever its name allows, else written in
// place (a device, a link its question found, a folder where no new file can be made). It is written
// either on a unit of the file table or on a caller's own stream (a binary file), and kept in one
// registry from its question to its end; a writer that lets its question's file go unwritten keeps
// the value there, and the value goes on when the writer stages the name.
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

#include "platform/run_files.hpp"  // for FileStream, RunFile, AppendInPlace, FileIdentity
#include "shell/file_outcome.hpp"  // for FileOutcome
#include "shell/open_mode.hpp"     // for OpenMode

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

// What an output's name held when its question asked for it (the name's own entry, a link not
// followed; none: nothing, or nothing the output may replace) and, where a link was there that the
// output writes through, the file it led to. `staged`: the question's judgement staged the output
// (a plain file or nothing at the name, another user's entry it goes beside), and its writer stages
// it again on that judgement, without looking at the name again: the commit replaces only `entry`.
struct HeldName {
  std::optional<platform::FileIdentity> entry;
  std::optional<platform::FileIdentity> through;
  bool staged = false;
};

struct StagedOutput {
  // Its temporary file while it is staged; none while it is written in place or let go.
  platform::RunFile file;
  // The name the output takes when complete.
  std::string name;
  // The name its question was answered with, where the run chose `name` beside a file of that one
  // (a dated name); empty otherwise. A file that comes to `name` before the commit makes the next
  // dated name of this one ("_2"), not a dated name of a dated name.
  std::string asked;
  // How it was opened: `append` starts as a copy of the file appended to, written at its end.
  OpenMode mode = OpenMode::staged;
  // Its name is a device: a staged one is copied into it (is_device) when complete, not renamed over
  // it; one written in place is written into it.
  bool device = false;
  // A device's output staged: the device as its look judged it (the file a link of the system's
  // device folders led to), which alone the copy goes into, and whether it is a named pipe.
  platform::FileIdentity device_file;
  bool device_pipe = false;
  // Written in place: its question made the file (nothing was at the name).
  bool made = false;
  // Staged: the permission bits its temporary file was made with, which the file keeps when it takes
  // its name (a write protection the umask gave it is the run's own).
  unsigned permissions = 0;
  // Appended to in place: the end the file had, which it gets back when the output is not complete.
  std::optional<platform::AppendInPlace> appended;
  // What the name held at its question, as its look found it: for an output written in place, kept
  // from its open; for one let go unwritten by its writer, which stages the name again, the only
  // file its commit may replace and the only link it may write through.
  std::optional<HeldName> held;
  // Complete, an older file at its name is moved to a dated name beside it rather than replaced (a
  // fixed name an outside program reads: pot.fmt); `kept` is then that dated name.
  bool keeps_older = false;
  std::string kept;
  // Staged beside another user's link or named pipe at its name (in a folder others may write), which
  // it neither replaces nor moves aside: it takes a dated name at its end.
  bool beside = false;

  static StagedOutput of(platform::RunFile file, std::string name, std::string asked,
                         OpenMode mode = OpenMode::staged, bool device = false);

  // Whether it is written to a temporary file that takes its name at its end.
  bool staged() const { return static_cast<bool>(file); }
  // The mode of the stream that writes it: at its end for an append.
  std::ios_base::openmode stream_mode() const;
  // A staged append whose writer keeps nothing of the older text starts anew, empty, on `out`; the
  // system's error when its temporary file cannot be emptied, else 0.
  int start_anew(platform::FileStream& out);
  // Gives the complete output its name. A file that came to the name after the output was opened
  // (another run's output of the same name) stays, and so does what the folder keeps from this run
  // (another user's file or link, which a folder with the sticky bit lets no other user replace):
  // the output takes a dated name beside it, the next free one of the name it was asked under
  // (shell::take_name_beside), and the outcome names the name it did not take (in `taken`), for the
  // lines its caller prints. A temporary file replaced by another file or a link is
  // not renamed. The outcome names the file made, or why none was (the temporary file is then still
  // to discard).
  FileOutcome commit();
  // A device's output, written to a temporary file first (its writer may write back into what it
  // wrote), copied into the device at its end: read from the temporary file the run made, never
  // another put at its name, and written into the device its look judged. `changed` when the name
  // opens another file by then: nothing is copied, and the output is committed as a file instead,
  // beside what the name holds.
  FileOutcome copy_into_device(bool& changed) const;
  // The end of a staged output's life: complete (ok), it takes its name (commit; an older file kept
  // first, for keeps_older) or is copied into its device; else, or when that fails, its temporary
  // file is removed. What commit and copy_into_device return, or a refusal without words for an
  // output not complete.
  FileOutcome end(bool ok);
  // An append written in place and not complete gets back the end its file had, on the descriptor
  // its stream wrote it on, after the stream (closed here) wrote what it held: the older text whole
  // and nothing of the new text after it. False when it is no such output.
  bool give_back_end(platform::FileStream& out);

 private:
  // Moves an older file at the name to its next free dated name before the commit (keeps_older):
  // 0, or the system's error when it could not be moved (a folder that keeps it from this run aside).
  int keep_older_file();
};

// Opens a device as named, once: write-only, at its end (a file behind /dev/stdout keeps the
// console's lines, a named pipe keeps its reader), without waiting at the open: a named pipe (`pipe`,
// as the look at the name judged it) that no program reads would hold the run there, and is refused.
// The caller compares the descriptor with its look. A failure without words when the open itself
// failed (the error tells why).
FileOutcome open_device(platform::FileStream& f, const std::string& name, bool pipe);

// The outputs of the run, by who writes them, from their question to their end, and those their
// writers let go unwritten, by name, until the name is staged again or a new question starts.
class StagedOutputs {
 public:
  // The one way an output becomes staged: `out` takes the temporary file's descriptor (opened in
  // the output's stream_mode), and the output is registered under `key` until it is taken.
  void stage(const StagedKey& key, platform::FileStream& out, StagedOutput output);
  // An output written in place (its stream opened by the caller) registered under `key`.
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
  // The output let go under the name, or nullptr; the same, out of the registry.
  const StagedOutput* find_let_go(const std::string& name) const;
  std::optional<StagedOutput> take_let_go(const std::string& name);
  // A new question starts anew: what was let go before speaks for no output any more.
  void forget_let_go() { let_go_.clear(); }

 private:
  std::map<StagedKey, StagedOutput> outputs_;
  std::vector<StagedOutput> let_go_;
};

}  // namespace filemodule
