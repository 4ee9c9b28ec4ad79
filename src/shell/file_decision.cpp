// The table of what the run does with what a name holds, road by road.
#include "shell/file_decision.hpp"

#include <filesystem>
#include <stdexcept>

namespace filemodule {

namespace {

using enum Entry;
using enum Is;
using A = Action;
using R = Road;

// A bit set, tested in matches() with a bitwise and. A link that leads to what is_no_file() tells
// of is not in it: entry_of() gives such a link as no_file, so the rows for no_file decide it and
// the link rows do not.
constexpr Entries kLinks = entries_of(link_to_file, link_to_nothing, link_to_folder, link_to_device);
// What another user may put where other users may put an entry, which the run never follows, writes
// into, replaces or removes: a link or a named pipe.
constexpr Entries kLinkOrPipe = static_cast<Entries>(kLinks | entries_of(pipe));
// A plain file and a link that leads to one share these rows because the writable fact is taken
// from the file at the end of the link. A link to a write-protected file therefore meets the same
// .writable = no rows as the protected file itself.
constexpr Entries kFileLike = entries_of(file, link_to_file);
// A link to a named pipe counts as link_to_device, so the single entry pipe means a pipe standing
// at the name itself. On the output road the row for a taken new name leaves this set out: a
// request for a new file on a device passes that row and reaches the one that writes the device as
// named.
constexpr Entries kDevices = entries_of(pipe, device, link_to_device);
// Used where the road would go through a link. The roads fixed, fixed_stream and own name the
// entry folder alone instead: there a link to a folder is itself replaced or removed, and the
// folder behind it is not touched.
constexpr Entries kFolders = entries_of(folder, link_to_folder);
// A link that leads to nothing belongs here, since the link already holds the name. The .judged =
// no rows use this set so that a name still empty is not sent beside itself when the caller has
// not judged it.
constexpr Entries kSomething = static_cast<Entries>(kAnyEntry & ~entries_of(nothing));
// Everything but a plain file, the empty name included; not to be confused with the entry no_file,
// which is one member of it. On the fixed road this row takes all that the folder row before it
// left, so the rows after it meet plain files only and name no entries.
constexpr Entries kNoFile = static_cast<Entries>(kAnyEntry & ~entries_of(file));

// decide_row() takes the first row that fits, so order within a road is part of the rule: narrow
// rows stand before wide ones, and the last row of each road here sets no condition and catches
// the rest. The order of the roads among themselves has no effect. Example on the output road: a
// plain, writable, judged file that is not kept, in a folder taking temporary files, with an
// append asked for, passes every row down to stage_append; with writable false it stops earlier,
// at refuse_protected. Designated initializers must follow the order in which Row declares its
// members.
constexpr Row kRows[] = {
    // ---- An output's file question: what its answer may take ----------------------------------------
    {.road = R::answer,
     .kept = yes,
     .report = yes,
     .stored = yes,
     .action = A::existing,
     .rule = "stored answers write an output named as the run's report or check file beside it"},
    {.road = R::answer,
     .entries = kFileLike,
     .kept = yes,
     .stored = yes,
     .replaces = no,
     .default_name = no,
     .action = A::existing,
     .rule = "a new output named as a file the run keeps is written beside it"},
    {.road = R::answer,
     .kept = yes,
     .action = A::refuse_kept,
     .rule = "no output replaces a file the run keeps"},
    {.road = R::answer,
     .entries = entries_of(no_file),
     .stored = yes,
     .action = A::existing,
     .rule = "stored answers write beside a socket or a block device"},
    {.road = R::answer,
     .entries = entries_of(no_file),
     .action = A::refuse_no_file,
     .rule = "a person names another file than a socket or a block device"},
    {.road = R::answer,
     .entries = kDevices,
     .others = yes,
     .shared = yes,
     .replaces = no,
     .unread = no,
     .action = A::existing,
     .rule = "another user's named pipe asked for as a new file: its question says what it is"},
    {.road = R::answer,
     .entries = kDevices,
     .others = yes,
     .shared = yes,
     .unread = no,
     .action = A::open,
     .rule = "another user's link or named pipe is judged by the output, which goes beside it"},
    {.road = R::answer,
     .entries = kDevices,
     .stored = yes,
     .unread = yes,
     .action = A::existing,
     .rule = "stored answers write beside a named pipe that no program reads or that the run may not write"},
    {.road = R::answer,
     .entries = kDevices,
     .unread = yes,
     .action = A::refuse_protected,
     .rule = "a person names another file than a pipe that takes no output"},
    {.road = R::answer, .entries = kDevices, .action = A::open, .rule = "a device is written as named"},
    {.road = R::answer,
     .entries = kFileLike,
     .others = yes,
     .sticky = yes,
     .writable = no,
     .kept = no,
     .stored = yes,
     .action = A::existing,
     .rule = "another user's file a folder with the sticky bit keeps: stored answers go beside it"},
    {.road = R::answer,
     .entries = kFileLike,
     .others = yes,
     .sticky = yes,
     .writable = no,
     .kept = no,
     .action = A::refuse_protected,
     .rule = "a person names another file than another user's the folder keeps"},
    {.road = R::answer,
     .entries = kFileLike,
     .others = yes,
     .sticky = yes,
     .kept = no,
     .replaces = yes,
     .action = A::open,
     .rule = "another user's file a folder with the sticky bit keeps: the output goes beside it"},
    {.road = R::answer,
     .entries = kFileLike,
     .writable = no,
     .kept = no,
     .default_taken = yes,
     .action = A::set_aside,
     .rule = "a default taken: a file the run may not write is kept under a dated name"},
    {.road = R::answer,
     .entries = kFileLike,
     .writable = no,
     .kept = no,
     .stored = yes,
     .default_name = yes,
     .action = A::set_aside,
     .rule = "a default output name from stored answers: a write-protected file is kept aside"},
    {.road = R::answer,
     .entries = kFileLike,
     .replaces = no,
     .action = A::existing,
     .rule = "an existing file asked for as a new one: its question"},
    {.road = R::answer,
     .entries = kFileLike,
     .writable = no,
     .stored = yes,
     .action = A::existing,
     .rule = "stored answers write beside an existing file the run may not write"},
    {.road = R::answer,
     .entries = kFileLike,
     .writable = no,
     .action = A::refuse_protected,
     .rule = "a person names another file than one the run may not write"},
    {.road = R::answer, .action = A::open, .rule = "the output road tells how the answer is written"},

    // ---- The question of an existing file -------------------------------------------------------------
    {.road = R::existing,
     .entries = kLinkOrPipe,
     .others = yes,
     .shared = yes,
     .stored = yes,
     .action = A::dated,
     .rule = "another user's link or pipe stays: stored answers write beside it"},
    {.road = R::existing,
     .entries = kFileLike,
     .others = yes,
     .sticky = yes,
     .stored = yes,
     .action = A::dated,
     .rule = "another user's file a folder with the sticky bit keeps stays"},
    {.road = R::existing,
     .entries = kFileLike,
     .kept = no,
     .stored = yes,
     .default_name = yes,
     .action = A::open,
     .rule = "stored answers replace the program's default output names"},
    {.road = R::existing,
     .stored = yes,
     .action = A::dated,
     .rule = "stored answers keep an existing file: the new one takes a dated name beside it"},
    {.road = R::existing,
     .entries = kLinkOrPipe,
     .others = yes,
     .shared = yes,
     .action = A::dated,
     .rule = "a person's append or overwrite of another user's link or pipe goes beside it"},
    {.road = R::existing, .action = A::ask, .rule = "a person chooses: append, overwrite or another name"},

    // ---- An output opened on a stream number ----------------------------------------------------------
    {.road = R::output,
     .kept = yes,
     .action = A::refuse_kept,
     .rule = "no output replaces a file the run keeps"},
    {.road = R::output,
     .entries = kLinkOrPipe,
     .others = yes,
     .shared = yes,
     .action = A::beside,
     .rule = "another user's link or named pipe where others may put one is never followed: beside it"},
    {.road = R::output,
     .entries = kSomething,
     .judged = no,
     .action = A::beside,
     .rule = "an entry put at the name after the output's look stays: the output goes beside it"},
    {.road = R::output,
     .entries = entries_of(no_file),
     .action = A::refuse_no_file,
     .rule = "a socket or a block device takes no output"},
    {.road = R::output, .entries = kFolders, .action = A::refuse_folder, .rule = "a folder takes no output"},
    {.road = R::output,
     .entries = static_cast<Entries>(kSomething & ~kDevices),
     .new_only = yes,
     .action = A::refuse_exists,
     .rule = "a new file's name is taken"},
    {.road = R::output, .entries = kDevices, .action = A::device, .rule = "a device is written as named"},
    {.road = R::output,
     .entries = kFileLike,
     .writable = no,
     .action = A::refuse_protected,
     .rule = "a write-protected file is not replaced, unless this run made it"},
    {.road = R::output,
     .entries = entries_of(nothing),
     .takes_file = no,
     .action = A::make_in_place,
     .rule = "a folder that takes no temporary file: a new output is made at its name"},
    {.road = R::output,
     .entries = entries_of(link_to_file),
     .append = yes,
     .action = A::append_in_place,
     .rule = "an append through the run's own link: at the file's end, cut back when not complete"},
    {.road = R::output,
     .entries = entries_of(file),
     .takes_file = no,
     .append = yes,
     .action = A::append_in_place,
     .rule = "an append in a folder that takes no temporary file: at its end, cut back when not complete"},
    {.road = R::output,
     .entries = entries_of(link_to_file),
     .action = A::in_place,
     .rule = "the run's own link is written through, into the file it leads to, which gets its older text "
             "back when the output is not complete"},
    {.road = R::output,
     .entries = entries_of(file),
     .takes_file = no,
     .action = A::in_place,
     .rule = "a folder that takes no temporary file: written in place, the older text given back when the "
             "output is not complete"},
    {.road = R::output,
     .entries = entries_of(file),
     .append = yes,
     .action = A::stage_append,
     .rule = "an append starts as a copy of the file judged"},
    {.road = R::output, .action = A::stage, .rule = "staged beside its name, which it takes when complete"},

    // ---- An output through a writer's own stream -----------------------------------------------------
    {.road = R::stream,
     .kept = yes,
     .ini = no,
     .action = A::refuse_kept,
     .rule = "no output replaces a file the run keeps (INIT rewrites kelpo.ini)"},
    {.road = R::stream,
     .entries = kLinkOrPipe,
     .others = yes,
     .shared = yes,
     .action = A::beside,
     .rule = "another user's link or named pipe where others may put one is never followed: beside it"},
    {.road = R::stream,
     .entries = kSomething,
     .judged = no,
     .action = A::beside,
     .rule = "an entry put at the name after the output's question stays: the output goes beside it"},
    {.road = R::stream,
     .entries = entries_of(no_file),
     .action = A::refuse_no_file,
     .rule = "a socket or a block device takes no output"},
    {.road = R::stream, .entries = kFolders, .action = A::refuse_folder, .rule = "a folder takes no output"},
    {.road = R::stream,
     .entries = kDevices,
     .action = A::device,
     .rule = "a device takes the complete output whole, at its end"},
    {.road = R::stream,
     .entries = entries_of(link_to_file),
     .action = A::in_place,
     .rule = "the run's own link is written through, into the file it leads to, which gets its older text "
             "back when the output is not complete"},
    {.road = R::stream,
     .entries = entries_of(file),
     .takes_file = no,
     .action = A::in_place,
     .rule = "a folder that takes no temporary file: written in place, the older text given back when the "
             "output is not complete"},
    {.road = R::stream,
     .entries = entries_of(nothing),
     .takes_file = no,
     .action = A::make_in_place,
     .rule = "a folder that takes no temporary file: a new output is made at its name"},
    {.road = R::stream, .action = A::stage, .rule = "staged beside its name, which it takes when complete"},

    // ---- An output under a name the program chooses -------------------------------------------------
    {.road = R::fixed,
     .entries = kLinkOrPipe,
     .others = yes,
     .shared = yes,
     .action = A::beside,
     .rule = "another user's link or named pipe stays as it is: the output goes beside it"},
    {.road = R::fixed,
     .entries = entries_of(folder),
     .action = A::refuse_folder,
     .rule = "a folder takes no output"},
    {.road = R::fixed,
     .entries = kNoFile,
     .action = A::stage,
     .rule = "a link, a pipe or a device is never written through: the complete file takes the name"},
    {.road = R::fixed,
     .kept = yes,
     .action = A::refuse_kept,
     .rule = "no output replaces a file the run keeps"},
    {.road = R::fixed,
     .others = yes,
     .sticky = yes,
     .writable = no,
     .action = A::beside,
     .rule = "a file the folder keeps from this run: the run's own goes beside it"},
    {.road = R::fixed,
     .writable = no,
     .action = A::set_aside,
     .rule = "a file the run may not write is kept under a dated name first"},
    {.road = R::fixed,
     .takes_file = no,
     .action = A::in_place,
     .rule = "a folder that takes no temporary file: written in place, the older text given back when the "
             "output is not complete"},
    {.road = R::fixed, .action = A::stage, .rule = "staged beside its name, which it takes when complete"},

    {.road = R::fixed_stream,
     .entries = kLinkOrPipe,
     .others = yes,
     .shared = yes,
     .action = A::beside,
     .rule = "another user's link or named pipe stays as it is: the output goes beside it"},
    {.road = R::fixed_stream,
     .entries = entries_of(folder),
     .action = A::refuse_folder,
     .rule = "a folder takes no output"},
    {.road = R::fixed_stream,
     .entries = entries_of(file),
     .kept = yes,
     .action = A::refuse_kept,
     .rule = "no output replaces a file the run keeps"},
    {.road = R::fixed_stream,
     .entries = entries_of(file),
     .takes_file = no,
     .action = A::in_place,
     .rule = "a folder that takes no temporary file: written in place, the older text given back when the "
             "output is not complete"},
    {.road = R::fixed_stream,
     .action = A::stage,
     .rule = "a link, a pipe or a device is never written through: the complete file takes the name"},

    // ---- A file of the run's own made new -------------------------------------------------------------
    {.road = R::own,
     .entries = entries_of(nothing),
     .action = A::make,
     .rule = "made at a name that holds nothing"},
    {.road = R::own, .entries = entries_of(folder), .action = A::refuse_folder, .rule = "a folder stays"},
    {.road = R::own,
     .others = yes,
     .sticky = yes,
     .action = A::beside,
     .rule = "a folder with the sticky bit keeps another user's entry, whoever runs"},
    {.road = R::own,
     .entries = kLinkOrPipe,
     .others = yes,
     .shared = yes,
     .action = A::beside,
     .rule = "another user's link or named pipe where others may put one stays, whoever runs"},
    {.road = R::own,
     .entries = entries_of(file),
     .earlier = yes,
     .action = A::remove_then_make,
     .rule = "the program's own file of an earlier run is replaced"},
    {.road = R::own,
     .entries = entries_of(file),
     .action = A::beside,
     .rule = "a file that is not the program's own stays: the run's own goes beside it"},
    {.road = R::own,
     .action = A::remove_then_make,
     .rule = "a link, a pipe or a device is removed, never what it leads to"},

    // ---- A working file of the run's own, read back while written ---------------------------------
    {.road = R::working,
     .entries = entries_of(nothing),
     .action = A::make,
     .rule = "made at a name that holds nothing"},
    {.road = R::working, .entries = kFolders, .action = A::refuse_folder, .rule = "a folder stays"},
    {.road = R::working,
     .others = yes,
     .sticky = yes,
     .action = A::beside,
     .rule = "a folder with the sticky bit keeps another user's entry, whoever runs"},
    {.road = R::working,
     .entries = kLinkOrPipe,
     .others = yes,
     .shared = yes,
     .action = A::beside,
     .rule = "another user's link or named pipe where others may put one stays, whoever runs"},
    {.road = R::working,
     .entries = entries_of(file),
     .earlier = yes,
     .action = A::remove_then_make,
     .rule = "the program's own working file of an earlier run, or this run's, is replaced"},
    {.road = R::working,
     .entries = entries_of(file),
     .writable = no,
     .action = A::refuse_protected,
     .rule = "a write-protected file is not replaced"},
    {.road = R::working,
     .action = A::remove_then_make,
     .rule = "a file, a link, a pipe or a device is removed, never what it leads to"},

    // ---- A file read ------------------------------------------------------------------------------------
    {.road = R::input,
     .report = yes,
     .action = A::refuse_kept,
     .rule = "no command reads the run's report or check file"},
    {.road = R::input,
     .entries = entries_of(nothing, link_to_nothing),
     .action = A::refuse_missing,
     .rule = "an input that is not there"},
    {.road = R::input, .entries = kFolders, .action = A::refuse_folder, .rule = "a folder is no input"},
    {.road = R::input,
     .entries = entries_of(pipe),
     .judged = no,
     .action = A::refuse_changed,
     .rule = "a pipe put at an input's name after its look is never waited on"},
    {.road = R::input,
     .entries = entries_of(pipe),
     .action = A::read_whole,
     .rule = "a named pipe is read whole, to its writer's end, never waited for at its open"},
    {.road = R::input, .action = A::read, .rule = "opened to be read only"},

    // ---- A complete output given its name -------------------------------------------------------------
    {.road = R::commit,
     .entries = entries_of(nothing),
     .action = A::take_name,
     .rule = "a name that holds nothing is taken"},
    {.road = R::commit,
     .judged = yes,
     .keeps_older = yes,
     .action = A::set_aside,
     .rule = "an older file of a name other programs read is kept under a dated name"},
    {.road = R::commit,
     .judged = yes,
     .action = A::take_name,
     .rule = "the entry the output's look judged is replaced in one step"},
    {.road = R::commit,
     .action = A::beside,
     .rule = "an entry that came to the name since stays: a dated name"},
};

// One column against one fact: any passes whatever the fact is, yes needs true and no needs false.
// With wanted no and a false fact, (no == yes) is false, false == false holds and the row stays in
// play; with wanted yes and the same fact it drops out.
constexpr bool asks(Is wanted, bool fact) { return wanted == any || (wanted == yes) == fact; }

// A row fits when its road is the one asked for, its set holds the entry and no column objects.
// Two facts are each asked in two ways. A sticky folder satisfies .shared = yes as well, because
// shared means not private, while .sticky = yes fits the sticky place alone. A file kept as
// Kept::report satisfies both .kept = yes and .report = yes, which is why the answer road lists
// its report row before the general kept rows. A column added to Row has no effect until it is
// asked here.
bool matches(const Row& row, Road road, const Facts& f) {
  return row.road == road && (row.entries & entries_of(f.entry)) != 0 && asks(row.others, f.others) &&
         asks(row.shared, f.place != Place::private_folder) && asks(row.sticky, f.place == Place::sticky) &&
         asks(row.writable, f.writable) && asks(row.kept, f.kept != Kept::no) &&
         asks(row.report, f.kept == Kept::report) && asks(row.ini, f.initialization_file) &&
         asks(row.takes_file, f.takes_file) && asks(row.judged, f.judged) && asks(row.earlier, f.earlier) &&
         asks(row.stored, f.stored) && asks(row.replaces, f.replaces) &&
         asks(row.default_taken, f.default_taken) && asks(row.default_name, f.default_name) &&
         asks(row.append, f.append) && asks(row.new_only, f.new_only) && asks(row.unread, f.unread) &&
         asks(row.keeps_older, f.keeps_older);
}

// A link of the system's device folders (/dev/stdout, /proc/self/fd/1) leads to whatever the console
// is, a file included: it is a device.
bool in_device_folder(const std::string& name) {
  // Selects the overload of absolute() that does not throw. On failure it returns an empty path,
  // which starts with neither prefix, so the name then counts as lying outside the device folders.
  std::error_code ec;
  // The path is worked out from its text and no link is followed; resolving /dev/stdout would give
  // the file behind it and lose the very prefix looked for. With /dev as the current folder,
  // "stdout" becomes /dev/stdout, and "/dev/../tmp/x" becomes /tmp/x, which is no device name.
  const std::string full = std::filesystem::absolute(name, ec).lexically_normal().generic_string();
  // The closing slash keeps out names that merely begin alike, such as /devices/x.
  return full.starts_with("/dev/") || full.starts_with("/proc/");
}

// Sorts a look into one Entry. The look's entry is what stands at the name itself and its file is
// what the name leads to; the second is consulted only for a link. The tests run in order and the
// first that holds decides.
Entry entry_of(const std::string& name, const platform::Look& at) {
  const platform::EntryFacts& e = at.entry;
  const platform::EntryFacts& f = at.file;
  // Asked of the entry and not of the file: a link whose target is missing still occupies its name
  // and must come out as link_to_nothing.
  if (!e.exists()) return Entry::nothing;
  if (e.is_link()) {
    if (!f.exists()) return Entry::link_to_nothing;
    // Comes before the test of the name, so that a link inside a device folder that leads to a
    // folder, as /dev/fd does on Linux, is still a folder and takes no output.
    if (f.is_folder()) return Entry::link_to_folder;
    // The fact that it was a link is dropped here: what counts is that nothing can be written to
    // or read from it as a file.
    if (f.is_no_file()) return Entry::no_file;
    // The name is needed as well as the target. With the console redirected to a file, /dev/stdout
    // leads to a plain file and neither of the first two tests holds; without the third it would
    // be link_to_file and get the question of an existing file, or be written in place with its
    // older text given back.
    if (f.is_pipe() || f.is_character_device() || in_device_folder(name)) return Entry::link_to_device;
    return Entry::link_to_file;
  }
  if (e.is_file()) return Entry::file;
  if (e.is_folder()) return Entry::folder;
  if (e.is_pipe()) return Entry::pipe;
  if (e.is_character_device()) return Entry::device;
  // Whatever none of the tests recognises ends here, so an unfamiliar kind of entry is never taken
  // for a file. The answer road then refuses it or goes beside it, and the output and stream roads
  // have a refusal for it.
  return Entry::no_file;
}

}  // namespace

// Fills in only what a look at the folder and the name can tell. The facts about the request and
// the run, such as kept, judged, stored, replaces, append and unread, keep the defaults of Facts;
// a caller whose road asks for them has to set them before decide_row().
Facts facts_of_look(const platform::Folder& folder, const std::string& name, const platform::Look& at) {
  Facts f;
  f.entry = entry_of(name, at);
  // The owner is that of the entry, not of its target: another user's link to a file of this user
  // counts as another's, and this user's link to another's file does not. A name that holds
  // nothing has no owner to compare, hence the test before it.
  f.others = at.entry.exists() && at.entry.owner != platform::effective_user();
  // Sticky is asked first because a folder such as /tmp is usually both; in the other order it
  // would become Place::shared and the .sticky = yes rows would never fit it. matches() still
  // treats a sticky folder as shared.
  f.place = folder.sticky() ? Place::sticky : folder.shared() ? Place::shared : Place::private_folder;
  // Where there is no file the fact is true, so that a new name, or a link to nothing, is not
  // caught by the rows for write-protected files. Whether the folder lets a file be made is a
  // separate fact, takes_file.
  f.writable = !at.file.exists() || platform::bits_let_write(at.file);
  // When false, staging beside the name is not possible, and the output, stream, fixed and
  // fixed_stream roads have rows that write a plain file in place instead.
  f.takes_file = folder.takes_new_file();
  return f;
}

// A view of the static table, valid for the whole run, with the rows in the order in which
// decide_row() tries them.
std::span<const Row> decision_table() { return kRows; }

// The reference leads into the static table, so it may be kept, and its rule text tells why the
// action was chosen. Nothing is carried out here: the caller acts on the row.
const Row& decide_row(Road road, const Facts& facts) {
  // Stops at the first fit. A later row that fits too is not looked at, so a row placed after a
  // wider one of the same road would have no effect.
  for (const Row& row : kRows)
    if (matches(row, road, facts)) return row;
  // Each road in the table ends in a row without conditions, so this is reached only for a road
  // that has no rows, or after such a closing row was taken out or narrowed. Throwing keeps a gap
  // in the table from turning into a silent choice about somebody's file.
  throw std::logic_error("the file table has no row for these facts");
}

}  // namespace filemodule
