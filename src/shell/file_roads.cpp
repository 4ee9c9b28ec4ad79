// The file table's roads: what a look at a name finds, as the table of file_decision.hpp reads it,
// and what each road does with the table's answer, at its first look and at every retry.
#include <fcntl.h>     // for the flags of an open
#include <sys/stat.h>  // for the types of entries

#include <algorithm>
#include <cerrno>
#include <exception>  // for uncaught_exceptions: a writer left by an exception
#include <filesystem>

#include "platform/run_lock.hpp"            // for folder_named: the working folder the run locks
#include "platform/unfinished_outputs.hpp"  // for InterruptsHeld
#include "shell/dated_names.hpp"            // for take_name_beside
#include "shell/filemodule.hpp"
#include "shell/run_mode.hpp"  // for notes_stream
#include "shell/writers.hpp"   // for the lines that tell a file kept aside

namespace filemodule {

namespace {

// How many times a road looks at a name whose entry changes under it before it gives the name up.
constexpr int kLooksAtAName = 4;

using platform::EntryFacts;

// ---- What a look found, as the table reads it ----------------------------------------------------

const State::OwnFile* own_record(const EntryFacts& entry) {
  if (!entry.is_file()) return nullptr;
  const auto it = state.own_files.find(entry.identity);
  return it == state.own_files.end() ? nullptr : &it->second;
}

bool made_by_this_run_as(const EntryFacts& entry) {
  const State::OwnFile* own = own_record(entry);
  return own != nullptr && own->made && entry.owner == platform::effective_user() &&
         own->permissions == (entry.mode & 07777);
}

bool taken_over(const EntryFacts& entry) {
  const State::OwnFile* own = own_record(entry);
  return own != nullptr && own->earlier;
}

// Whether an existing file may be written as an output: a write-protected file is not replaced behind
// its protection, unless this run made it or took it over from an earlier run. 0, or the system's
// refusal. The system is asked only where the bits refuse and the run is no root's (an access list
// may let the process write all the same).
int write_protection(const NameLook& at) {
  const EntryFacts& file = at.look.file;
  if (!file.exists() || platform::bits_let_write(file) || made_by_this_run_as(at.look.entry) ||
      taken_over(at.look.entry))
    return 0;
  if (platform::effective_user() == 0) return EACCES;
  const int error = platform::access_to_write(at.folder, at.bare);
  return error;
}

// ---- The run's own files and the inputs it keeps -------------------------------------------------

using detail::own_path;

// The run's own files that no output replaces, under the names the run gives them, each with the
// identity the record holds for its role (none before it is made or taken).
struct OwnNow {
  std::string name;
  std::string role;
  std::optional<platform::FileIdentity> file;
};
std::optional<platform::FileIdentity> recorded(const std::string& role, const std::string& name) {
  for (const auto& [file, record] : state.own_files)
    if (record.role == role && (name.empty() || record.name == name)) return file;
  return std::nullopt;
}
std::vector<OwnNow> own_files_now() {
  std::vector<OwnNow> own;
  for (const auto& [name, role] :
       {std::pair{&state.outfile_name, kReportRole}, std::pair{&state.checkfile_name, kCheckFileRole},
        std::pair{&state.journal_name, kJournalRole}, std::pair{&state.ini_path, kInitializationRole}})
    own.push_back({*name, role, recorded(role, *name)});
  // The lock lies beside the check file under the check file's usual name, also when the check file
  // took a dated name beside an older one it could not replace.
  const std::string lock =
      state.checkfile_name.empty()
          ? std::string()
          : (std::filesystem::path(state.checkfile_name).parent_path() / "qubrex.check.lock").string();
  own.push_back({lock, kLockRole, recorded(kLockRole, {})});
  return own;
}

// The name's entry as the kept files are compared with it: the file it leads to where there is one,
// else the path.
std::string kept_identified(const std::optional<platform::FileIdentity>& file, const std::string& path,
                            bool* own) {
  if (own != nullptr) *own = false;
  for (const OwnNow& run_file : own_files_now()) {
    if (run_file.name.empty()) continue;
    const bool same = file && run_file.file ? *file == *run_file.file : path == own_path(run_file.name);
    if (!same) continue;
    if (own != nullptr) *own = true;
    return run_file.name + " (" + run_file.role + ")";
  }
  for (const State::InputFile& input : state.inputs)
    if (input.kept && ((file && input.file && *file == *input.file) || path == input.path))
      return input.name + " (" + input.role + ")";
  return std::string();
}

std::optional<platform::FileIdentity> file_of(const NameLook& at) {
  if (!at.look.file.exists()) return std::nullopt;
  return at.look.file.identity;
}

Kept kept_of(const NameLook& at) {
  bool own = false;
  if (kept_identified(file_of(at), at.path, &own).empty()) return Kept::no;
  if (detail::is_run_report_path(at.path)) return Kept::report;
  return own ? Kept::own : Kept::input;
}

}  // namespace

// ---- Looks ---------------------------------------------------------------------------------------

platform::Folder folder_of(const std::string& name) {
  return platform::folder_named(std::filesystem::path(name).parent_path().string());
}

NameLook look_at_name(const std::string& name) {
  NameLook at;
  at.name = name;
  at.folder = folder_of(name);
  at.bare = platform::RunFile::bare_name(name);
  at.look = platform::look_at(at.folder, at.bare);
  // The name's path: its folder's resolved and its file name; a link's is read where it leads.
  if (at.look.is_link() || at.bare.empty() || at.bare == "." || at.bare == "..")
    at.path = detail::normal_path(name);
  else
    at.path =
        (std::filesystem::path(own_path(at.folder.path().empty() ? std::string(".") : at.folder.path())) /
         at.bare)
            .string();
  return at;
}

Facts facts_at(const NameLook& at, bool judged) {
  Facts f = facts_of_look(at.folder, at.name, at.look);
  f.writable = write_protection(at) == 0;
  f.kept = kept_of(at);
  f.initialization_file = !state.ini_path.empty() && at.path == own_path(state.ini_path);
  f.judged = judged;
  return f;
}

std::string others_entry(const NameLook& at) {
  const Facts f = facts_at(at);
  if (!f.others || f.place == Place::private_folder || !(at.is_link() || at.look.entry.is_pipe()))
    return std::string();
  if (at.is_link())
    return at.look.file.exists() ? "it is another user's link to a file elsewhere"
                                 : "it is another user's link to no file";
  // A pipe this run may not write is said so, as where no other user put it.
  if (const int error = platform::access_to_write(at.folder, at.bare); error != 0)
    return "it is a named pipe this run may not write (" + platform::error_words(error) + ")";
  return "it is another user's named pipe";
}

std::string kept_as(const NameLook& at, bool* own) {
  if (at.name.empty()) {
    if (own != nullptr) *own = false;
    return std::string();
  }
  return kept_identified(file_of(at), at.path, own);
}

std::string kept_words(bool own) { return own ? " a file this run writes: " : " a file this run reads: "; }

std::string kept_reason(bool own) {
  return own ? "an output never replaces a file of the run itself"
             : "an output never replaces an input of the run";
}

std::string not_a_file(const NameLook& at) {
  if (!at.look.file.is_no_file()) return std::string();
  return S_ISSOCK(at.look.file.mode) ? "it is a socket, not a file" : "it is a block device, not a file";
}

void note_own_file(const std::string& name, const std::optional<platform::FileIdentity>& file,
                   const std::string& role) {
  if (!file) return;
  State::OwnFile& own = state.own_files[*file];
  own.role = role;
  own.name = name;
}

bool made_by_this_run(const platform::EntryToJudge& judged) { return made_by_this_run_as(judged.entry); }

bool made_by_this_run(const std::string& name) { return made_by_this_run_as(look_at_name(name).look.entry); }

void take_over_earlier_file(const platform::EntryToJudge& judged) {
  if (judged.entry.is_file()) state.own_files[judged.entry.identity].earlier = true;
}

std::string keep_protected_aside(const NameLook& at) {
  if (!at.look.entry.is_file()) return std::string();
  const int protection = write_protection(at);
  if (protection == 0 || !kept_as(at).empty()) return std::string();
  int error = 0;
  const std::string kept = shell::move_to_dated_name(at.folder, at.name, error, &at.look.entry);
  if (kept.empty()) return kept;
  namespace fs = std::filesystem;
  const std::string why = platform::error_words(protection);
  new_line(Stream::console);
  write_line(Stream::console, " Warning! The file  " + fs::path(at.name).filename().string() +
                                  "  cannot be written (" + why + "): it is kept as " +
                                  fs::path(kept).filename().string());
  const std::string line = " the file " + at.name + " cannot be written (" + why + "): it is kept as " + kept;
  write_line(Stream::report, line);
  write_line(Stream::check, line);
  return kept;
}

// ---- Outputs -------------------------------------------------------------------------------------

namespace {

// The refusal of a table's answer, with its reason as open_unit gives it.
FileOutcome refusal_of(const NameLook& at, Action action) {
  const std::string& name = at.name;
  switch (action) {
    case Action::refuse_folder:
      return FileOutcome::refused(name, "it is a directory");
    case Action::refuse_kept: {
      bool own = false;
      const std::string what = kept_as(at, &own);
      return FileOutcome::refused(name, "it is" + kept_words(own) + what);
    }
    case Action::refuse_no_file:
      return FileOutcome::refused(name, not_a_file(at));
    case Action::refuse_exists:
      return FileOutcome::refused(name, "the file exists");
    case Action::refuse_protected:
      return system_refusal(name, write_protection(at));
    default:
      return FileOutcome::refused(name, "what the name holds changed while it was opened");
  }
}

// An output on a file the run keeps, or on no file, ends the run: the writer has no question to ask
// again.
[[noreturn]] void end_on_refusal(const NameLook& at, Action action) {
  const std::string place = source_place();
  const std::string last = place.empty() ? std::string() : " last line read: " + place;
  if (action == Action::refuse_kept) {
    bool own = false;
    const std::string what = kept_as(at, &own);
    end_run(" the output file " + at.name + " is" + kept_words(own) + what,
            " " + kept_reason(own) + ": give it another name", last);
  }
  end_run(" cannot write the output file " + at.name,
          " " + refusal_of(at, action).words + ": an output is written to a file", last);
}

bool refuses(Action a) {
  return a == Action::refuse_folder || a == Action::refuse_kept || a == Action::refuse_no_file ||
         a == Action::refuse_exists || a == Action::refuse_protected || a == Action::refuse_changed;
}

// The working folder, where a temporary file of a device's output lies.
platform::Folder working_folder() {
  return folder_of(state.workdir.substr(0, state.workdir.find_last_not_of(' ') + 1) + "x");
}

// An output as its writer asks for it, before any look: its name, the name it was asked under and how
// it is opened.
StagedOutput wanted(const std::string& name, const std::string& asked = {},
                    OpenMode mode = OpenMode::staged) {
  return StagedOutput::of({}, name, asked, mode);
}

// What an output's road does with the table's answer at one look: done (the stream is attached and the
// output registered), refused, or `again`: the name held another entry by the time it was acted on.
struct Placed {
  FileOutcome outcome = FileOutcome::done({});
  bool again = false;
};
Placed again() { return {{}, true}; }
// A failed open of what the look judged: the name leads elsewhere now (again), or the system refused.
Placed changed_or(const std::string& name, int error) {
  return error == ESTALE || error == ENOENT || error == ELOOP ? again() : Placed{system_refusal(name, error)};
}

// Registers an output written on a stream the road opened itself (in place, into a device).
Placed hold(const StagedKey& key, StagedOutput output) {
  if (key.unit >= 0) state.unit_names.erase(key.unit);  // its name is its own
  const std::string name = output.name;
  state.staged.hold(key, std::move(output));
  return {FileOutcome::done(name)};
}

// Stages the output: a temporary file in `where`, registered under `key`, with `out` attached to it; an
// append's temporary file starts as a copy of the file open on `copy_from`.
Placed stage_in(const StagedKey& key, FileStream& out, StagedOutput output, const platform::Folder& where,
                int copy_from = -1) {
  platform::RunFile t = platform::RunFile::temporary(where, output.name);
  if (!t) return {system_refusal(output.name, t.error())};
  // No room for the copy (a full disk): the file stays as it was and is not appended to.
  if (copy_from >= 0)
    if (const int error = platform::copy_whole(copy_from, t.descriptor()); error != 0)
      return {system_refusal(output.name, error)};
  output.permissions = platform::facts_of(t.descriptor()).mode & 07777;
  output.file = std::move(t);
  if (key.unit >= 0) state.unit_names.erase(key.unit);
  const std::string name = output.name;
  state.staged.stage(key, out, std::move(output));
  return {FileOutcome::done(name)};
}

// Acts on the table's answer for the output at the name `at` shows; what an earlier look made of the
// output goes first.
Placed act(const StagedKey& key, FileStream& out, StagedOutput& output, const NameLook& at, Action action) {
  output.judged_at(at.folder, action);
  if (at.look.entry.exists() && action != Action::beside) output.judged = at.look.entry;
  const int unit = key.unit;
  if (output.judged && (action == Action::stage || action == Action::stage_append)) {
    std::optional<platform::Descriptor> held = platform::hold_entry(at.folder, at.bare, *output.judged);
    if (!held) return again();
    output.judged_held = std::move(*held);
  }
  switch (action) {
    case Action::beside:
    case Action::stage:
      return stage_in(key, out, std::move(output), at.folder);
    case Action::stage_append: {
      // The older text is copied from the file its look judged, opened without following a link.
      const platform::Descriptor older(
          platform::open_at(at.folder, at.bare, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
      if (older.get() < 0 || !platform::same_entry(at.look.entry, platform::facts_of(older.get())))
        return again();
      return stage_in(key, out, std::move(output), at.folder, older.get());
    }
    case Action::in_place: {
      // Written over the file judged, never emptied first: its older text is kept aside until the new
      // text is complete.
      platform::Descriptor fd(
          platform::open_judged_to_write(at.folder, at.bare, at.look.file, at.is_link(), false));
      if (fd.get() < 0) return changed_or(output.name, errno);
      platform::InPlace kept = platform::InPlace::overwrite(fd.get(), working_folder(), output.name);
      if (kept.error() != 0)
        return {FileOutcome::refused(output.name,
                                     "its older text cannot be kept aside while it is written in place: " +
                                         platform::error_words(kept.error()),
                                     kept.error())};
      output.in_place.emplace(std::move(kept));
      out.attach(fd.release(), std::ios::in | std::ios::out);
      return hold(key, std::move(output));
    }
    case Action::device: {
      output.device_pipe = at.look.file.is_pipe();
      output.device_file = at.look.file.identity;
      // A writer of its own stream writes back into what it wrote: the complete output goes into the
      // device at its end, from a temporary file of the working directory.
      if (unit < 0) return stage_in(key, out, std::move(output), working_folder());
      FileOutcome refusal = FileOutcome::done(output.name);
      platform::Descriptor device(open_device(at.folder, at.bare, output.device_pipe, refusal));
      if (device.get() < 0) return {refusal};
      if (platform::facts_of(device.get()).identity != at.look.file.identity) return again();
      out.attach(device.release(), std::ios::out | std::ios::app);
      return hold(key, std::move(output));
    }
    case Action::make_in_place: {
      const int fd = platform::make_exclusive(at.folder, at.bare);
      if (fd < 0) return errno == EEXIST ? again() : Placed{system_refusal(output.name, errno)};
      detail::note_made(fd);
      output.made = true;
      output.judged = platform::facts_of(fd);
      out.attach(fd, std::ios::in | std::ios::out);
      return hold(key, std::move(output));
    }
    case Action::append_in_place: {
      const int fd = platform::open_judged_to_write(at.folder, at.bare, at.look.file, at.is_link(), true);
      if (fd < 0) return changed_or(output.name, errno);
      out.attach(fd, std::ios::in | std::ios::out | std::ios::app);
      output.in_place.emplace(fd, platform::facts_of(fd).size, output.name);
      return hold(key, std::move(output));
    }
    default:
      return {refusal_of(at, action)};
  }
}

// The one road of every output: a look at its name (the caller's, for the first, when given), the
// table's answer for the road, and what that answer does; again from a new look where the name held
// another entry by the time it was acted on, the entry its first look judged (an output let go after
// its question: the entry the question judged) speaking for every look after it. A write-protected
// file set aside is looked at again. `ends`: a refusal of a kept file or of no file ends the run.
FileOutcome place_output(const StagedKey& key, FileStream& out, StagedOutput output, Road road,
                         const Facts& asked, const NameLook* first = nullptr, bool ends = false) {
  std::optional<EntryFacts> judged = output.judged;
  for (int looks = 1; looks <= kLooksAtAName; ++looks) {
    const NameLook at = looks == 1 && first != nullptr ? *first : look_at_name(output.name);
    if (at.look.error != 0) return system_refusal(output.name, at.look.error);
    const bool is_judged =
        !judged || (judged->exists() ? platform::same_entry(*judged, at.look.entry) : !at.entry_found());
    Facts facts = facts_at(at, is_judged);
    facts.append = asked.append;
    facts.new_only = asked.new_only;
    const Action action = decide(road, facts);
    if (refuses(action)) {
      if (ends && (action == Action::refuse_kept || action == Action::refuse_no_file))
        end_on_refusal(at, action);
      return refusal_of(at, action);
    }
    if (!judged) judged = at.look.entry;
    if (action == Action::set_aside) {
      // Kept under a dated name; the name, which holds nothing then, is looked at again; an output goes
      // beside a file the folder keeps (its move refused).
      if (keep_protected_aside(at).empty()) return act(key, out, output, at, Action::beside).outcome;
      judged = EntryFacts{};
      continue;
    }
    const Placed placed = act(key, out, output, at, action);
    if (!placed.again) return placed.outcome;
  }
  return FileOutcome::refused(output.name, "what the name holds changed while it was opened");
}

// An output let go after its question, staged again under `key` on its question's judgement: the name
// is not looked at again where the question staged it, and its commit replaces only what the question
// found there. One made at its name, or written into a file, goes on the output's road from a new look
// judged by what the question found. None when the name has no such output.
std::optional<FileOutcome> stage_let_go_again(const StagedKey& key, FileStream& out, const std::string& name,
                                              Road road) {
  std::optional<StagedOutput> let_go = state.staged.take_let_go(name);
  if (!let_go) return std::nullopt;
  if (let_go->way == Action::stage || let_go->way == Action::beside || let_go->way == Action::stage_append) {
    let_go->mode = OpenMode::staged;
    if (let_go->way == Action::stage_append) let_go->way = Action::stage;
    const platform::Folder where = let_go->folder.is_open() ? let_go->folder : folder_of(name);
    return stage_in(key, out, std::move(*let_go), where).outcome;
  }
  StagedOutput resumed = wanted(name, let_go->asked);
  resumed.judged = let_go->judged.value_or(EntryFacts{});
  return place_output(key, out, std::move(resumed), road, {});
}

// The output on a unit, or nullptr.
StagedOutput* unit_output(Stream s) { return state.staged.find(StagedKey::of_unit(static_cast<int>(s))); }

}  // namespace

// ---- Units -----------------------------------------------------------------------------------------

namespace detail {

bool give_back_end(Stream s) {
  StagedOutput* output = unit_output(s);
  const auto it = state.units.find(static_cast<int>(s));
  if (output == nullptr || !output->in_place || it == state.units.end() || !it->second.is_open())
    return false;
  state.written.erase(static_cast<int>(s));
  output->give_back_end(it->second);
  state.staged.take(StagedKey::of_unit(static_cast<int>(s)));  // the output ends, not complete
  return true;
}

}  // namespace detail

namespace {

// Closes a staged unit and removes its temporary file: the output is not kept.
void discard_staged(Stream s) {
  auto it = state.units.find(static_cast<int>(s));
  if (it != state.units.end()) {
    it->second.close();
    it->second.clear();
  }
  state.staged.discard(StagedKey::of_unit(static_cast<int>(s)));
  state.written.erase(static_cast<int>(s));
}

// A file the run made at an output's name, which holds nothing of another's, is removed again while
// the name holds it (the output let go unwritten, or not complete).
void remove_made(const StagedOutput& output) {
  if (output.made && output.judged)
    platform::remove_judged(output.folder, platform::RunFile::bare_name(output.name),
                            output.judged->identity);
}

// The road of an output mode of open_unit.
Road road_of(OpenMode mode) { return mode == OpenMode::fixed ? Road::fixed : Road::output; }

// open_unit's `old`: the input opened to be read only and recorded as a file the run reads.
FileOutcome open_input_unit(Stream s, const std::string& name);

}  // namespace

FileStream& unit(Stream s) { return state.units[static_cast<int>(s)]; }

std::string unit_name(Stream s) {
  if (const StagedOutput* output = unit_output(s)) return output->name;
  const auto it = state.unit_names.find(static_cast<int>(s));
  return it != state.unit_names.end() ? it->second : std::string();
}

bool is_staged(Stream s) { return state.staged.count(static_cast<int>(s)) > 0; }

std::optional<platform::FileVersion> unit_file(Stream s) {
  const auto it = state.units.find(static_cast<int>(s));
  if (it == state.units.end() || !it->second.is_open()) return std::nullopt;
  return platform::version_of(it->second.descriptor());
}

bool is_device(const std::string& name) {
  return decide(Road::output, facts_at(look_at_name(name))) == Action::device;
}

bool writes_device(Stream s) {
  const StagedOutput* output = unit_output(s);
  return output != nullptr && output->device();
}

std::optional<std::string> output_folder(Stream s) {
  const StagedOutput* output = unit_output(s);
  if (output == nullptr) return std::string();
  if (output->device()) return std::nullopt;
  if (!output->staged()) return std::string();
  const std::string folder = output->file.folder().path();
  return folder.empty() ? std::string(".") : folder;
}

FileOutcome open_unit(Stream s, const std::string& name, OpenMode mode, const std::string& asked,
                      const NameLook* look) {
  if (look != nullptr && look->name != name) look = nullptr;
  state.unit_write_errors.erase(static_cast<int>(s));
  // A device the unit holds open already stays open: a pipe's reader would take its closing for the
  // end of the output.
  if (mode != OpenMode::old && is_open(s) && unit_name(s) == name && writes_device(s))
    return FileOutcome::done(name);
  close_unit(s);
  state.staged.discard(StagedKey::of_unit(static_cast<int>(s)));  // nothing left of a closed output
  const StagedKey key = StagedKey::of_unit(static_cast<int>(s));
  if (mode == OpenMode::staged)
    if (std::optional<FileOutcome> again = stage_let_go_again(key, unit(s), name, Road::output))
      return *again;
  if (!name.empty() && detail::is_run_report_path(look != nullptr ? look->path : detail::normal_path(name)))
    return FileOutcome::refused(name, "it is this run's report or check file");
  if (mode == OpenMode::old) return open_input_unit(s, name);
  Facts asks;
  asks.append = mode == OpenMode::append;
  asks.new_only = mode == OpenMode::new_file;
  const FileOutcome opened = place_output(
      key, unit(s), wanted(name, asked, mode == OpenMode::output_unknown ? OpenMode::staged : mode),
      road_of(mode), asks, look);
  if (!opened) unit(s).clear();
  return opened;
}

void release_unit(Stream s) {
  StagedOutput* output = unit_output(s);
  // A device stays open for the writer, which opens the same name (open_unit keeps it).
  if (is_open(s) && output != nullptr && output->device()) return;
  auto it = state.units.find(static_cast<int>(s));
  if (it == state.units.end() || !it->second.is_open()) return;
  if (output == nullptr) {
    close_unit(s);
    return;
  }
  std::optional<StagedOutput> released = state.staged.take(StagedKey::of_unit(static_cast<int>(s)));
  state.written.erase(static_cast<int>(s));
  const bool in_place = released->in_place.has_value();
  if (in_place) {
    // What its question wrote (the separation after the older text) goes: the file is given back what
    // it had.
    released->give_back_end(it->second);
  } else {
    it->second.close();
    it->second.clear();
  }
  remove_made(*released);
  if (released->made) {
    released->judged = platform::EntryFacts{};  // nothing was at the name at its question
    released->way = Action::make_in_place;
    released->made = false;
  }
  released->in_place.reset();
  state.staged.let_go(std::move(*released));
}

bool stage_unit(Stream s, bool keep_appended) {
  auto it = state.units.find(static_cast<int>(s));
  if (it == state.units.end() || !it->second.is_open()) return false;
  FileStream& f = it->second;
  StagedOutput* output = unit_output(s);
  if (output == nullptr) {
    // A file opened otherwise than as an output: the output road judges its name now.
    const std::string name = unit_name(s);
    close_unit(s);
    return static_cast<bool>(place_output(StagedKey::of_unit(static_cast<int>(s)), f, wanted(name),
                                          Road::output, {}, nullptr, true));
  }
  if (output->staged() && !keep_appended && output->mode == OpenMode::append) {
    // Staged when the dialogue opened it: the copy of a file appended to starts anew when the writer
    // keeps nothing of the old text.
    if (const int error = output->start_anew(f); error != 0) {
      const FileOutcome failed = FileOutcome::system_error(output->name, error);
      const std::string name = output->name;
      discard_staged(s);
      end_run("qubrex program cannot write the file:", name, write_failure_words(failed));
    }
  }
  if (!output->in_place) return true;
  // Written in place: what the question wrote (an append's separation) is in the file before the
  // writer's text.
  f.flush();
  if (!output->in_place->overwrites() && !keep_appended) {
    // Appended to in place, the writer keeps nothing of the old text: the file gets back its end and is
    // replaced whole at the commit, from a temporary file.
    const std::string name = output->name;
    detail::give_back_end(s);
    return static_cast<bool>(open_unit(s, name, OpenMode::staged));
  }
  return true;
}

// ---- Streams of a writer's own ----------------------------------------------------------------------

FileOutcome stage_file(FileStream& out, const std::string& name) {
  commit_file(name, false);
  const StagedKey key = StagedKey::of_name(name);
  if (std::optional<FileOutcome> again = stage_let_go_again(key, out, name, Road::stream)) return *again;
  return place_output(key, out, wanted(name), Road::stream, {}, nullptr, true);
}

FileOutcome stage_fixed_file(FileStream& out, const std::string& name) {
  commit_file(name, false);
  const FileOutcome staged =
      place_output(StagedKey::of_name(name), out, wanted(name), Road::fixed_stream, {}, nullptr, true);
  if (!staged && staged.words == "it is a directory") return FileOutcome::system_error(name, EISDIR);
  return staged;
}

// ---- The ends of outputs ------------------------------------------------------------------------

namespace {

// The file a staged output became once it took its name, as the run's own descriptor of it (the
// witness, held across the commit) sees it: recorded as a file this run wrote, held for the reads of
// its name that follow (the run's own plane drawn), and its version given back. Nothing when the
// descriptor is not of the file made.
std::optional<platform::FileVersion> note_written(int witness, const std::string& name,
                                                  const platform::FileIdentity& made, unsigned permissions) {
  const EntryFacts now = platform::facts_of(witness);
  if (!now.exists() || now.identity != made) return std::nullopt;
  State::OwnFile& own = state.own_files[made];
  own.made = true;
  own.named = true;
  own.permissions = permissions != 0 ? permissions : now.mode & 07777;
  // The last file an output took is held, by the name it took: a reader of the run's own that reads it
  // next (a plane drawn) reads that file, never what is put at its name since.
  constexpr std::size_t kHeldWritten = 1;
  if (state.written_files.size() >= kHeldWritten && state.written_files.count(name) == 0) {
    auto oldest = state.written_files.begin();
    platform::Descriptor closed(oldest->second.fd);
    state.written_files.erase(oldest);
  }
  State::HeldFile& held = state.written_files[name];
  platform::Descriptor previous(held.fd);
  held.fd = platform::duplicate(witness);
  held.opened = held.fd >= 0 ? platform::descriptor_path(held.fd, made) : std::string();
  std::optional<platform::FileVersion> version = platform::version_of(witness);
  return version;
}

// The one road out of a staged output, taken out of its registry (by unit or by name): complete (ok),
// it takes its name, goes into its file, or takes a dated name beside a file that came to its name
// meanwhile, said in the lines every dated name gets; else, or when that fails, its temporary file is
// removed. An interrupt waits until it is done. `kept`, when given, the dated name an older file of
// the name was moved to (keeps_older).
FileOutcome end_staged(const StagedKey& key, bool ok, std::string* kept = nullptr, int witness = -1) {
  const platform::InterruptsHeld held;  // complete, or removed and named by an interrupt
  StagedOutput output = std::move(*state.staged.take(key));
  const platform::FileIdentity made = output.file.identity();
  const Action way = output.way;
  FileOutcome outcome = output.end(ok);
  if (kept != nullptr) *kept = output.kept;
  tell_dated_name(outcome, output.asked);
  if (outcome && way != Action::device)
    outcome.written = note_written(witness, outcome.name, made, output.permissions);
  return outcome;
}

// The end of an output whose stream is closed, complete when `outcome` says so, `witness` a descriptor
// of the file it wrote: a staged output commits or goes (end_staged); one written in place ends with
// its close, its file the one its descriptor wrote, and, not complete, gets back what the file had (a
// file it made at its name goes again).
FileOutcome end_closed(const StagedKey& key, FileOutcome outcome, int witness, std::string* kept = nullptr) {
  if (const StagedOutput* output = state.staged.find(key); output != nullptr && output->staged()) {
    const FileOutcome ended = end_staged(key, static_cast<bool>(outcome), kept, witness);
    if (outcome) outcome = ended;
  } else if (const std::optional<StagedOutput> in_place = state.staged.take(key)) {
    if (!outcome) remove_made(*in_place);
    if (!outcome && in_place->in_place && witness >= 0) in_place->in_place->give_back(witness);
    if (outcome && !in_place->device()) outcome.written = platform::version_of(witness);
  }
  return outcome;
}

// close_unit_checked, the dated name an older file was kept under given in `kept` (when given).
FileOutcome close_unit_ended(Stream s, std::string* kept) {
  auto it = state.units.find(static_cast<int>(s));
  const std::string name = unit_name(s);
  const StagedKey key = StagedKey::of_unit(static_cast<int>(s));
  if (it == state.units.end() || !it->second.is_open()) {
    state.staged.discard(key);
    return FileOutcome::done(name);
  }
  FileStream& f = it->second;
  // A stream that failed earlier: the system's reason was kept at that write.
  const bool failed_before = f.fail();
  errno = 0;
  bool ok = !failed_before && !f.flush().fail();
  const int flush_error = errno;
  const auto kept_error = state.unit_write_errors.find(static_cast<int>(s));
  const int earlier_error = kept_error != state.unit_write_errors.end() ? kept_error->second : 0;
  if (!ok && detail::give_back_end(s)) {
    state.unit_write_errors.erase(static_cast<int>(s));
    return FileOutcome::system_error(name, failed_before ? earlier_error : flush_error);
  }
  if (StagedOutput* written = unit_output(s); ok && written != nullptr) written->complete_in_place(f);
  const platform::Descriptor witness(platform::duplicate(f.descriptor()));
  f.close();
  ok = ok && !f.fail();
  const int error = failed_before ? earlier_error : errno;
  state.unit_write_errors.erase(static_cast<int>(s));
  f.clear();
  state.written.erase(static_cast<int>(s));
  return end_closed(key, ok ? FileOutcome::done(name) : FileOutcome::system_error(name, error), witness.get(),
                    kept);
}

}  // namespace

FileOutcome close_unit_checked(Stream s) { return close_unit_ended(s, nullptr); }

FileOutcome close_unit_keeping_older(Stream s, std::string& kept) {
  kept.clear();
  if (StagedOutput* output = unit_output(s); output != nullptr && output->staged())
    output->keeps_older = true;
  return close_unit_ended(s, &kept);
}

FileOutcome commit_file(const std::string& name, bool ok) {
  if (state.staged.count(name) == 0) return FileOutcome::refused(name, {});
  return end_staged(StagedKey::of_name(name), ok);
}

FileOutcome close_file(FileStream& out, const std::string& name) {
  FileOutcome outcome = FileOutcome::done(name);
  const platform::Descriptor witness(platform::duplicate(out.descriptor()));
  if (out.is_open()) {
    errno = 0;
    out.flush();
    bool ok = !out.fail();
    StagedOutput* written = state.staged.find(StagedKey::of_name(name));
    if (ok && written != nullptr && !written->staged()) written->complete_in_place(out);
    out.close();
    ok = ok && !out.fail();
    if (!ok) outcome = FileOutcome::system_error(name, errno);
  } else {
    outcome = FileOutcome::refused(name, {});
  }
  out.clear();
  return end_closed(StagedKey::of_name(name), std::move(outcome), witness.get());
}

std::vector<std::string> discard_unfinished() {
  std::vector<std::string> names;
  for (const std::string& name : state.staged.names()) {
    names.push_back(name);
    commit_file(name, false);
  }
  for (int number : state.staged.units()) {
    names.push_back(unit_name(static_cast<Stream>(number)));
    discard_staged(static_cast<Stream>(number));
  }
  for (int number : state.staged.appended_in_place()) detail::give_back_end(static_cast<Stream>(number));
  return names;
}

void close_unit(Stream s, bool delete_file) {
  auto it = state.units.find(static_cast<int>(s));
  if (it == state.units.end()) return;
  const bool was_open = it->second.is_open();
  const bool staged = state.staged.count(static_cast<int>(s)) > 0;
  const bool unfinished = delete_file || std::uncaught_exceptions() > 0;
  // A staged output closed while an exception leaves its writer (a guard's close) is unfinished.
  if (staged && unfinished) {
    discard_staged(s);
    return;
  }
  // A file written in place and not completed gets back what it had: an append is never removed, and
  // an overwrite only where its writer asks (delete_file), while its name holds it.
  const StagedOutput* in_place = unit_output(s);
  const bool overwrites = in_place != nullptr && in_place->in_place && in_place->in_place->overwrites();
  if (unfinished && !(delete_file && overwrites) && detail::give_back_end(s)) return;
  // A file written through write() is checked as it is closed; a file only read may carry the
  // failure flag of its end and is closed as it is.
  const bool written = state.written.erase(static_cast<int>(s)) > 0;
  if (staged) {
    state.written.insert(static_cast<int>(s));
    detail::check_written(s, close_unit_checked(s));
    return;
  }
  const std::string name = unit_name(s);
  // The file the unit holds, which alone delete_file removes, in the folder the output judged.
  const EntryFacts file =
      was_open && delete_file ? platform::facts_of(it->second.descriptor()) : EntryFacts{};
  bool ok = true;
  if (was_open && written) ok = !it->second.fail() && !it->second.flush().fail();
  if (StagedOutput* written_in_place = unit_output(s); ok && !delete_file && written_in_place != nullptr)
    written_in_place->complete_in_place(it->second);
  if (!ok && !delete_file && detail::give_back_end(s)) {
    detail::check_written(s, FileOutcome::refused(name, {}));
    return;
  }
  if (was_open) it->second.close();
  // An output written in place ends here (an append complete: an abnormal end now leaves it whole).
  const std::optional<StagedOutput> ended = state.staged.take(StagedKey::of_unit(static_cast<int>(s)));
  ok = ok && !(was_open && written && it->second.fail());
  it->second.clear();
  if (!ok && !delete_file) detail::check_written(s, FileOutcome::refused(name, {}));
  // Only the plain file the unit held is removed: a device written in place (/dev/null) stays what it
  // is, and so does what came to the name since.
  if (file.is_file()) {
    platform::remove_judged(ended && ended->folder.is_open() ? ended->folder : folder_of(name),
                            platform::RunFile::bare_name(name), file.identity);
  }
}

// ---- The run's own files ----------------------------------------------------------------------------

namespace {

// The file of the run's own made at a name it chooses, as the table's own road says at every look:
// made where the name holds nothing, made after the entry judged is removed (never what a link leads
// to), or beside what stays under the first free dated name, by exclusive make; a name another entry
// takes between a look and the make is looked at again. `kept`: the caller keeps the name (the system's
// error that says why); `judge`: reads a plain file at the name (none: any plain file goes).
struct MadeOwn {
  platform::RunFile file;
  FileOutcome outcome;  // done, naming the file made, and, made beside, the name kept and why
};
// Whether a plain file at the name is the program's own, where the road's row asks it: the file, opened
// to be read once, judged on that descriptor (one the run may not read is its own where this run made
// it, else it stays): 0, or the error that says why it stays. Without a judge, the road's rule: any
// plain file of the run's own names goes; a working file of another is judged by its protection.
// nullopt: another entry came to the name since its look. `there` keeps the file open.
std::optional<int> judge_own_entry(const NameLook& at, Road road, const OwnJudge& judge,
                                   platform::EntryToJudge& there) {
  using Kind = platform::EntryToJudge::Kind;
  there = platform::open_to_judge(at.folder, at.bare);
  if (!platform::same_entry(at.look.entry, there.entry)) return std::nullopt;
  if (judge && (there.kind == Kind::file || there.kind == Kind::unopened)) return judge(there);
  if (there.kind == Kind::file)
    return road == Road::own || made_by_this_run_as(there.entry) || taken_over(there.entry) ? 0 : EPERM;
  return made_by_this_run_as(there.entry) ? 0 : there.error != 0 ? there.error : EACCES;
}

// The file made beside what stays at `name`, under the first free dated name: nothing any name holds
// is removed, and a name taken first by another sends the file to the next ("_2"). `why` and `words`
// say why the name stays.
MadeOwn made_beside(const NameLook& at, const std::string& name, int why, const std::string& words) {
  MadeOwn own;
  const shell::NameTaken taken =
      shell::take_name_beside(at.folder, name, shell::Beside::dated, [&](const std::string& free) {
        own.file = platform::RunFile::made_exclusive(at.folder, platform::RunFile::bare_name(free));
        return own.file ? 0 : own.file.error();
      });
  if (taken.error != 0) {
    own.outcome = FileOutcome::system_error(taken.name, taken.error);
    return own;
  }
  own.outcome = FileOutcome::done(taken.name);
  own.outcome.taken = name;
  own.outcome.error = why;
  own.outcome.words = words;
  return own;
}

// What stays at a name the run's own file goes beside, in words: the system's refusal where the
// folder keeps it from this run (its sticky bit), else what another user put there.
std::string why_it_stays(const NameLook& at, const Row& row) {
  const bool root = platform::effective_user() == 0;
  const std::string words = row.sticky == Is::yes && !root ? std::string() : others_entry(at);
  if (words.empty() && root) return "it is another user's entry, which a folder with the sticky bit keeps";
  return words;
}

MadeOwn make_own_file(const std::string& name, int kept, const OwnJudge& judge, Road road = Road::own) {
  MadeOwn own;
  for (int looks = 1; looks <= kLooksAtAName; ++looks) {
    const NameLook at = look_at_name(name);
    Facts facts = facts_at(at, looks == 1);
    // The road's judge reads a plain file only where the table asks whether it is the program's own.
    Facts if_earlier = facts;
    if_earlier.earlier = true;
    int why = kept;
    // The entry judged is held open from its judgement to its removal: no entry put at the name since
    // can be given its identity (a file made after its removal may get its inode number).
    platform::EntryToJudge there;
    if (why == 0 && decide_row(road, if_earlier).earlier == Is::yes) {
      const std::optional<int> judged = judge_own_entry(at, road, judge, there);
      if (!judged) continue;  // judged again from a new look
      why = *judged;
    }
    facts.earlier = why == 0;
    const Row& row = decide_row(road, facts);
    Action action = row.action;
    if (kept != 0 && action != Action::refuse_folder) action = Action::beside;
    std::string words;
    if (action == Action::beside && why == 0) {
      why = EPERM;
      words = why_it_stays(at, row);
    }
    if (action == Action::refuse_folder) {
      own.outcome = FileOutcome::system_error(name, EISDIR);
      return own;
    }
    if (action == Action::refuse_protected) {
      own.outcome = system_refusal(name, write_protection(at));
      return own;
    }
    if (action == Action::remove_then_make) {
      const std::optional<platform::Descriptor> held =
          there.text.is_open() ? std::optional<platform::Descriptor>(platform::Descriptor())
                               : platform::hold_entry(at.folder, at.bare, at.look.entry);
      const int removal =
          held ? platform::remove_judged(at.folder, at.bare, at.look.entry.identity, false) : ESTALE;
      if (removal != 0 && removal != ESTALE) {
        if (removal != EPERM && removal != EACCES) {
          own.outcome = FileOutcome::system_error(name, removal);
          return own;
        }
        action = Action::beside;  // what the folder keeps from this run stays
        why = removal;
      }
    }
    if (action != Action::make && action != Action::remove_then_make)
      return made_beside(at, name, why, words);
    own.file = platform::RunFile::made_exclusive(at.folder, at.bare);
    if (own.file) {
      own.outcome = FileOutcome::done(name);
      return own;
    }
    if (own.file.error() != EEXIST) {
      own.outcome = FileOutcome::system_error(name, own.file.error());
      return own;
    }
    // Another entry took the name since the look: judged again from a new look.
  }
  own.outcome = FileOutcome::system_error(name, EEXIST);
  return own;
}

}  // namespace

FileOutcome open_new_file(FileStream& out, const std::string& name, int kept, const OwnJudge& judge) {
  MadeOwn made = make_own_file(name, kept, judge);
  if (!made.file) return made.outcome;
  detail::note_made(made.file.descriptor());
  // The report, the check file and the journal are recorded under their roles as they are made.
  for (const auto& [stream, role] :
       {std::pair{&state.report, kReportRole}, std::pair{&state.check, kCheckFileRole},
        std::pair{&state.journal, kJournalRole}})
    if (&out == stream) note_own_file(made.outcome.name, made.file.identity(), role);
  out.attach(made.file.release_descriptor(), std::ios::out);
  return out.is_open() ? made.outcome : FileOutcome::system_error(made.outcome.name, EBADF);
}

FileOutcome hold_made_file(FileStream& out, const std::string& name, int kept, const OwnJudge& judge) {
  release_made_file(name);
  MadeOwn made = make_own_file(name, kept, judge);
  if (!made.file) return made.outcome;
  detail::note_made(made.file.descriptor());
  const std::string& taken = made.outcome.name;
  // The writer writes on a second descriptor of the file made, the reader opens it through the one
  // held here.
  const int writer = platform::duplicate(made.file.descriptor());
  if (writer < 0) return FileOutcome::system_error(taken, errno);
  out.attach(writer, std::ios::out);
  const int fd = made.file.release_descriptor();
  state.held_files[taken] = {fd, platform::descriptor_path(fd, made.file.identity())};
  return made.outcome;
}

FileOutcome open_working_file(Stream s, const std::string& name, int kept, const OwnJudge& judge) {
  state.unit_write_errors.erase(static_cast<int>(s));
  close_unit(s);
  state.staged.discard(StagedKey::of_unit(static_cast<int>(s)));
  MadeOwn made = make_own_file(name, kept, judge, Road::working);
  if (!made.file) return made.outcome;
  detail::note_made(made.file.descriptor());
  FileStream& f = unit(s);
  f.clear();
  f.attach(made.file.release_descriptor(), std::ios::in | std::ios::out);  // read back while written
  state.unit_names[static_cast<int>(s)] = made.outcome.name;
  return made.outcome;
}

void release_made_file(const std::string& name) {
  const auto it = state.held_files.find(name);
  if (it == state.held_files.end()) return;
  const platform::Descriptor closed(it->second.fd);
  state.held_files.erase(it);
}

// ---- Inputs -----------------------------------------------------------------------------------------

namespace {

// What an input's open found, as the table's input road reads it.
Entry input_entry(const EntryFacts& opened) {
  if (opened.is_file()) return Entry::file;
  if (opened.is_folder()) return Entry::folder;
  if (opened.is_pipe()) return Entry::pipe;
  return opened.is_no_file() ? Entry::no_file : Entry::device;
}

// A reader of its own on the kept text of a named pipe, from its start; -1 with errno when none.
int open_piped_text(const std::string& key) {
  const auto it = state.piped_inputs.find(key);
  if (it == state.piped_inputs.end()) {
    errno = ENOENT;
    return -1;
  }
  return platform::reopen_from_start(it->second.fd, it->second.opened);
}

// The text a named pipe gave, kept for the reads of its name; what the pipe gives now when a writer
// is there, else what it gave before. -1, with the refusal, when neither.
int read_pipe(const std::string& name, const platform::Folder& near, int pipe, FileOutcome& refusal) {
  int error = 0;
  const int copy = platform::copy_pipe(pipe, near, error);
  if (error != 0) {
    refusal = system_refusal(name, error);
    return -1;
  }
  const std::string key = detail::normal_path(name);
  if (copy >= 0) {
    State::HeldFile& kept = state.piped_inputs[key];
    const platform::Descriptor previous(kept.fd);
    const std::optional<platform::FileIdentity> made = platform::identity_of(copy);
    kept = {copy, made ? platform::descriptor_path(copy, *made) : std::string()};
  } else if (state.piped_inputs.count(key) == 0) {
    refusal = FileOutcome::refused(name, "it is a named pipe that no program writes into");
    return -1;
  }
  const int fd = open_piped_text(key);
  if (fd < 0) refusal = system_refusal(name, errno);
  return fd;
}

// Opens an input without waiting at the open (a named pipe without a writer would hold it): a look at
// what the name leads to, the open, and the table's input road on what that open found: a named pipe
// its look found is read whole; one put at the name after the look is never waited on. A descriptor
// that reads it, or -1 with the refusal; `found` takes what the open found at the name.
int input_descriptor(const std::string& name, FileOutcome& refusal, EntryFacts* found = nullptr) {
  const platform::Folder folder = folder_of(name);
  const std::string bare = platform::RunFile::bare_name(name);
  const EntryFacts looked = platform::look_through(folder, bare);
  platform::Descriptor fd(platform::open_at(folder, bare, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) {
    refusal = system_refusal(name, errno);
    return -1;
  }
  const EntryFacts opened = platform::facts_of(fd.get());
  if (found != nullptr) *found = opened;
  Facts facts;
  facts.entry = input_entry(opened);
  facts.judged = platform::same_entry(looked, opened);
  switch (decide(Road::input, facts)) {
    case Action::refuse_changed:
      refusal =
          FileOutcome::refused(name, platform::pipe_has_writer(fd.get())
                                         ? "it is a named pipe put at its name after the run looked at it"
                                         : "it is a named pipe that no program writes into");
      return -1;
    case Action::read_whole:
      return read_pipe(name, working_folder(), fd.get(), refusal);
    default:
      // Read as any file from here on: a read waits for what a device gives.
      platform::wait_on(fd.get());
      return fd.release();
  }
}

// The stream reads, from its start, a descriptor of its own on the file open on `fd`; false when
// none could be had.
bool read_again_from_start(FileStream& in, int fd, const std::string& opened = {}) {
  const int own = platform::reopen_from_start(fd, opened);
  if (own < 0) return false;
  if (in.is_open()) in.close();
  in.attach(own, std::ios::in);
  return in.is_open();
}

FileOutcome open_input_unit(Stream s, const std::string& asked_name) {
  std::string name = asked_name;
  // A name this run wrote under a dated name reads what this run wrote, not the older file.
  if (const std::string dated = redirected_name(name); !dated.empty() && look_at_name(dated).entry_found()) {
    for (Stream to : {Stream::report, Stream::check})
      write_line(to, " " + name + " was written by this run as " + dated + ": " + dated + " is read");
    name = dated;
  }
  FileOutcome refusal = FileOutcome::done(name);
  EntryFacts found;
  const int fd = input_descriptor(name, refusal, &found);
  if (fd < 0) {
    if (refusal.error == ENOENT || refusal.error == ENOTDIR)
      return FileOutcome::refused(name, "no such file");
    return refusal;
  }
  if (found.is_folder()) {
    const platform::Descriptor folder(fd);
    return FileOutcome::refused(name, "it is a directory");
  }
  FileStream& f = unit(s);
  f.attach(fd, std::ios::in);
  state.unit_names[static_cast<int>(s)] = name;
  if (!name.empty()) {
    const std::string_view role = s == Stream::parfile   ? "the parameters file"
                                  : s == Stream::hklfile ? "a reflection file"
                                  : s == Stream::grid2d  ? "a grid file"
                                                         : "an input file";
    detail::note_input_at(name, found.identity, detail::normal_path(name), role, s == Stream::parfile);
  }
  return FileOutcome::done(name);
}

}  // namespace

FileOutcome open_input(FileStream& in, const std::string& name) {
  FileOutcome refusal = FileOutcome::done(name);
  const int fd = input_descriptor(name, refusal);
  if (fd < 0) return refusal;
  in.attach(fd, std::ios::in);
  return FileOutcome::done(name);
}

FileOutcome open_for_reading(FileStream& in, const std::string& name, bool* folder) {
  if (folder != nullptr) *folder = false;
  // A file the run made and holds, or the last file an output of the name took: read through the
  // descriptor held, from its start.
  for (const auto* held_files : {&state.held_files, &state.written_files})
    if (const auto held = held_files->find(name); held != held_files->end()) {
      read_again_from_start(in, held->second.fd, held->second.opened);
      return FileOutcome::done(name);
    }
  FileOutcome refusal = FileOutcome::done(name);
  EntryFacts found;
  const int fd = input_descriptor(name, refusal, &found);
  if (fd >= 0) {
    if (folder != nullptr) *folder = found.is_folder();
    if (in.is_open()) in.close();
    in.attach(fd, std::ios::in);
    return FileOutcome::done(name);
  }
  // Only a named pipe's refusal comes back; where any other file did not open, the caller tells why.
  return found.is_pipe() ? refusal : FileOutcome::done(name);
}

bool read_unit_again(Stream s, FileStream& in) {
  const auto it = state.units.find(static_cast<int>(s));
  return it != state.units.end() && it->second.is_open() &&
         read_again_from_start(in, it->second.descriptor());
}

}  // namespace filemodule
