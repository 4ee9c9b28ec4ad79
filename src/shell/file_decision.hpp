// What the run does with what a name holds: one pure decision, decide(road, facts) -> action, written
// as a table of rows. The facts are what one look at the name found; every road asks the table at every
// look, its first and each retry (after an exclusive make found the name taken, an open found another
// entry than the look, an output let go and staged again), and acts on the answer.
//
// Usual usage (the file table's):
//   const filemodule::Facts facts = ...;                    // from a look at the name
//   switch (filemodule::decide(filemodule::Road::output, facts)) { ... }
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/folder.hpp"  // for Folder, Look

namespace filemodule {

// Where the run acts on a name.
enum class Road : std::uint8_t {
  answer,        // an output's file question: what its answer may take, before anything is opened
  output,        // an output opened on a stream number, after its question or without one
  stream,        // an output written through a writer's own stream (a plot, a binary file, INIT's kelpo.ini)
  fixed,         // an output under a name the program chooses (pot.fmt, zatomic.grd, a merged list)
  fixed_stream,  // the same through a writer's own stream (axis.pdb, diax.pdb, a Tessaloid grid)
  own,           // a file of the run's own made new: its report, check file, journal, INTE's replay file
  working,       // a working file of the run's own, read back while written (INTE's transcript)
  input,         // a file read
  existing,      // the question of an existing file: what stored answers do, or whether a person is asked
  commit,        // a complete output given its name
};

// What a name holds, as one look saw it.
enum class Entry : std::uint8_t {
  nothing,
  file,  // a plain file
  folder,
  link_to_file,     // a symbolic link to a plain file
  link_to_nothing,  // a symbolic link that leads to no file
  link_to_folder,
  link_to_device,  // a link to a pipe or a character device, or a link of /dev or /proc (the console's file)
  pipe,            // a named pipe
  device,          // a character device
  no_file,         // a socket or a block device (or a link to one): no file an output can be
};

// The folder of the name: private (only its owner writes it), shared (its group or others may put an
// entry in it) or sticky (entries kept for their owners).
enum class Place : std::uint8_t { private_folder, shared, sticky };

// What the run keeps at the name (no output replaces it): nothing, an input (its commands, model,
// library, the answers piped to it), one of its own files (its lock, journal, kelpo.ini) or its report
// or check file.
enum class Kept : std::uint8_t { no, input, own, report };

struct Facts {
  Entry entry = Entry::nothing;
  // The entry is another user's (a link's own owner for a link), the run's effective user not its owner.
  bool others = false;
  Place place = Place::private_folder;
  // The permission bits let the run write the file (another user's file judged by its group's or
  // others' bits, root's run too); a file this run made, or took over from an earlier run, is writable.
  bool writable = true;
  // A file the run keeps, and kelpo.ini written by INIT, its one writer.
  Kept kept = Kept::no;
  bool initialization_file = false;
  // A new file can be made in the folder (a temporary file beside the name).
  bool takes_file = true;
  // The entry is the one the road's first look judged (true at that look); at a retry, an entry put at
  // the name since is not.
  bool judged = true;
  // Own road: the road's judge read the plain file as the program's own of an earlier run (a report,
  // the check file, a journal, INTE's transcript) or as one this run may write and replace.
  bool earlier = false;
  // Answer road: the answers are stored (a commands file, answers piped in), not a person's; the answer
  // replaces what its name holds without a question (an "unknown" status, or the default offered and
  // taken: `default_taken`); its file part is one of the program's default output names.
  bool stored = false;
  bool replaces = false;
  bool default_taken = false;
  bool default_name = false;
  // Output road: the output is appended to; it asks a name that holds nothing ("new").
  bool append = false;
  bool new_only = false;
  // The open of a device found no reader (a named pipe), or was refused.
  bool unread = false;
  // Commit road: an older file of the name is kept under a dated name, not replaced (pot.fmt).
  bool keeps_older = false;
};

enum class Action : std::uint8_t {
  refuse_folder,     // "it is a directory"
  refuse_kept,       // a file the run keeps
  refuse_no_file,    // a socket or a block device
  refuse_exists,     // a new file asked, the name taken: the caller takes another name
  refuse_protected,  // a write-protected file
  refuse_changed,    // an input whose name holds, at its open, a pipe its look did not find
  refuse_missing,    // an input that is not there
  existing,          // the question of an existing file (its warning lines; stored answers, or a person)
  open,              // the answer opens an output: the output road tells how it is written
  ask,               // a person is asked: append, overwrite or another name
  dated,             // the question takes the first free dated name beside it at once, and says so
  device,            // written into as named, at its end
  stage,         // a temporary file beside the name, which takes it at the commit, replacing the entry judged
  stage_append,  // the same, the temporary file starting as a copy of the file appended to
  beside,        // a temporary file (or the run's own file) beside the name, replacing nothing: a dated name
  in_place,      // written over the file judged, in place; given back its older text when not complete
  make_in_place,     // nothing at the name, no temporary file can be made beside it: the file is made there
  append_in_place,   // appended to at its end in place, cut back to its older end when not complete
  set_aside,         // a write-protected older file moved to a dated name first; the name looked at again
  remove_then_make,  // the entry judged removed (never what a link leads to), the file made at the name
  make,              // the file made at the name, which holds nothing
  read,              // opened to be read only
  read_whole,  // a named pipe its look found: read whole, to its writer's end, never waited for at its open
  take_name,   // commit: the name holds nothing, or the entry it may replace, replaced in one step
};

// The facts a row asks: any, or one of them.
enum class Is : std::uint8_t { any, yes, no };
// A set of entries (1 << Entry).
using Entries = std::uint16_t;
constexpr Entries entries_of(Entry e) { return static_cast<Entries>(1u << static_cast<unsigned>(e)); }
template <typename... More>
constexpr Entries entries_of(Entry e, More... more) {
  return static_cast<Entries>(entries_of(e) | entries_of(more...));
}
constexpr Entries kAnyEntry = 0xffff;

// One row of the table: the road, the entries and the facts it asks, the action and the rule's words.
struct Row {
  Road road;
  Entries entries = kAnyEntry;
  Is others = Is::any;
  Is shared = Is::any;  // the folder lets the group or others put an entry, or is sticky
  Is sticky = Is::any;
  Is writable = Is::any;
  Is kept = Is::any;
  Is report = Is::any;  // the run's report or check file
  Is ini = Is::any;     // kelpo.ini
  Is takes_file = Is::any;
  Is judged = Is::any;
  Is earlier = Is::any;
  Is stored = Is::any;
  Is replaces = Is::any;
  Is default_taken = Is::any;
  Is default_name = Is::any;
  Is append = Is::any;
  Is new_only = Is::any;
  Is unread = Is::any;
  Is keeps_older = Is::any;
  Action action;
  const char* rule;
};

// What a look at `name` in `folder` found, as the table reads it: the entry, its owner, its folder, and
// whether its bits let the run write it. The facts of the run's own records (a file it keeps, made or
// took over) and of the road are the caller's to add.
Facts facts_of_look(const platform::Folder& folder, const std::string& name, const platform::Look& at);

// The rows, in the order they are asked: the first that matches decides.
std::span<const Row> decision_table();
// The first row of the road that matches the facts (every road ends with a row for any facts).
const Row& decide_row(Road road, const Facts& facts);
inline Action decide(Road road, const Facts& facts) { return decide_row(road, facts).action; }

}  // namespace filemodule
