// The table of what the run does with what a name holds, read row by row against the user guide: each
// case is one of its sentences, the facts a look finds and the action they take, at a first look and
// at a retry alike; every row of the table is some case's. And the facts of a real look: whose entry it
// is and what its folder keeps.
#include "shell/file_decision.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/folder.hpp"
#include "support/identity.hpp"      // for Identity, give_to, nobody_identity
#include "support/session.hpp"       // for Session
#include "support/unprivileged.hpp"  // for as_unprivileged_user

namespace {

namespace fs = std::filesystem;
using filemodule::Action;
using filemodule::Entry;
using filemodule::Facts;
using filemodule::Kept;
using filemodule::Place;
using filemodule::Road;

// The entries of kCases fill this aggregate by position, so a new member belongs at the end or
// every entry has to change. The sentence takes no part in the decision: it serves to name the
// case when an expectation fails.
struct Case {
  const char* guide;  // the sentence of the guide the case reads
  // The same facts lead to different actions on different roads. A plain at(Entry::pipe) gives
  // device on Road::output, stage on Road::fixed_stream, remove_then_make on Road::own and
  // read_whole on Road::input, so a case means nothing without its road.
  Road road;
  // Built by at(), by others(), or by naming members directly when more than the entry, its owner
  // and its place matter.
  Facts facts;
  // The action the deciding row must carry. Several rows share an action, so a match here does not
  // show that the intended row decided; the check that every row is reached covers part of that
  // gap.
  Action action;
};

// The facts of an entry of the run's own user in a private folder, at a first look.
Facts at(Entry entry) { return Facts{.entry = entry}; }
// Another user's entry in a folder of the place given.
Facts others(Entry entry, Place place) { return Facts{.entry = entry, .others = true, .place = place}; }

// A case names just the facts it depends on, and the rest keep the defaults of Facts, so changing
// a default there changes the meaning of many cases here. Members must be named in their order of
// declaration. Small differences matter: on Road::existing a file alone gives ask, with stored it
// gives dated, and with stored and default_name it gives open. On Road::own an unwritable file
// gives beside, with earlier it gives remove_then_make, but another user's earlier file in a
// sticky folder gives beside again.
const std::vector<Case> kCases = {
    // ---- An output's file question ----
    {"an output named as the run's report or check file is written under a dated name beside it",
     Road::answer,
     {.entry = Entry::file, .kept = Kept::report, .stored = true},
     Action::existing},
    {"in a commands file, a new output named as a file the run keeps is written beside it",
     Road::answer,
     {.entry = Entry::file, .kept = Kept::input, .stored = true},
     Action::existing},
    {"an output that would replace a file the run keeps ends the run, or is asked again",
     Road::answer,
     {.entry = Entry::file, .kept = Kept::input, .stored = true, .replaces = true},
     Action::refuse_kept},
    {"at the console such a name is refused",
     Road::answer,
     {.entry = Entry::file, .kept = Kept::own},
     Action::refuse_kept},
    {"a socket takes no output: stored answers write beside it",
     Road::answer,
     {.entry = Entry::no_file, .stored = true},
     Action::existing},
    {"a socket takes no output: at a terminal another name is asked", Road::answer, at(Entry::no_file),
     Action::refuse_no_file},
    {"another user's named pipe at a new output's name: the question says what it is", Road::answer,
     others(Entry::pipe, Place::shared), Action::existing},
    {"another user's named pipe is never written into",
     Road::answer,
     {.entry = Entry::pipe, .others = true, .place = Place::shared, .replaces = true},
     Action::open},
    {"a pipe no program reads: stored answers write a dated file beside it",
     Road::answer,
     {.entry = Entry::pipe, .stored = true, .unread = true},
     Action::existing},
    {"a pipe no program reads: at a terminal another name is asked",
     Road::answer,
     {.entry = Entry::pipe, .unread = true},
     Action::refuse_protected},
    {"a device is written as named", Road::answer, at(Entry::device), Action::open},
    {"a colleague's file in a folder with the sticky bit stays: stored answers write beside it",
     Road::answer,
     {.entry = Entry::file,
      .others = true,
      .place = Place::sticky,
      .writable = false,
      .stored = true,
      .replaces = true,
      .default_taken = true},
     Action::existing},
    {"a colleague's file a sticky folder keeps: a person names another file",
     Road::answer,
     {.entry = Entry::file, .others = true, .place = Place::sticky, .writable = false, .replaces = true},
     Action::refuse_protected},
    {"a colleague's plot a sticky folder keeps, which the group may write: the plot goes beside it",
     Road::answer,
     {.entry = Entry::file, .others = true, .place = Place::sticky, .replaces = true},
     Action::open},
    {"a default name the run cannot write is kept under a dated name",
     Road::answer,
     {.entry = Entry::file, .writable = false, .replaces = true, .default_taken = true},
     Action::set_aside},
    {"a default output name from stored answers: the older file it cannot write is kept aside",
     Road::answer,
     {.entry = Entry::file, .writable = false, .stored = true, .default_name = true},
     Action::set_aside},
    {"a name you give that already exists: its question", Road::answer, at(Entry::file), Action::existing},
    {"an existing file an output replaces and the run cannot write: stored answers write beside it",
     Road::answer,
     {.entry = Entry::file, .writable = false, .stored = true, .replaces = true},
     Action::existing},
    {"a person is told the reason and asked again",
     Road::answer,
     {.entry = Entry::file, .writable = false, .replaces = true},
     Action::refuse_protected},
    {"a new name is opened", Road::answer, at(Entry::nothing), Action::open},

    // ---- The question of an existing file ----
    {"stored answers: another user's link stays and the output goes beside it",
     Road::existing,
     {.entry = Entry::link_to_file, .others = true, .place = Place::shared, .stored = true},
     Action::dated},
    {"stored answers: a colleague's file a sticky folder keeps stays",
     Road::existing,
     {.entry = Entry::file, .others = true, .place = Place::sticky, .stored = true, .default_name = true},
     Action::dated},
    {"stored answers replace the program's default grid and plot names",
     Road::existing,
     {.entry = Entry::file, .stored = true, .default_name = true},
     Action::open},
    {"any other name keeps its file: the new file gets the date and time in its name",
     Road::existing,
     {.entry = Entry::file, .stored = true},
     Action::dated},
    {"a person's append or overwrite of another user's link goes beside it",
     Road::existing,
     {.entry = Entry::link_to_file, .others = true, .place = Place::sticky},
     Action::dated},
    {"a person is asked: Append (A) or Overwrite Y/[N]", Road::existing, at(Entry::file), Action::ask},

    // ---- An output on a stream number ----
    {"no output replaces a file the run keeps",
     Road::output,
     {.entry = Entry::file, .kept = Kept::own},
     Action::refuse_kept},
    {"another user's link in a folder others may write is never followed: the output goes beside it",
     Road::output, others(Entry::link_to_file, Place::shared), Action::beside},
    {"a link put at the name after the question is left as it is: the output takes a dated name",
     Road::output,
     {.entry = Entry::link_to_file, .judged = false},
     Action::beside},
    {"a file put there in the instant before keeps its name",
     Road::output,
     {.entry = Entry::file, .judged = false},
     Action::beside},
    {"an unwritable entry put at a GRID output's name after its look: the output goes beside it",
     Road::output,
     {.entry = Entry::file, .writable = false, .judged = false},
     Action::beside},
    {"a socket or a block device takes no output", Road::output, at(Entry::no_file), Action::refuse_no_file},
    {"a folder takes no output", Road::output, at(Entry::folder), Action::refuse_folder},
    {"a new file's name is taken: the next dated name",
     Road::output,
     {.entry = Entry::file, .new_only = true},
     Action::refuse_exists},
    {"a named pipe is written as named", Road::output, at(Entry::pipe), Action::device},
    {"/dev/stdout leads to the console whatever it is", Road::output, at(Entry::link_to_device),
     Action::device},
    {"a file write-protected before the run is not replaced",
     Road::output,
     {.entry = Entry::file, .writable = false},
     Action::refuse_protected},
    {"a folder the run cannot write: a new output is made at its name",
     Road::output,
     {.entry = Entry::nothing, .takes_file = false},
     Action::make_in_place},
    {"a file you chose to append to through your link gets back its end when not complete",
     Road::output,
     {.entry = Entry::link_to_file, .append = true},
     Action::append_in_place},
    {"a file appended to in a folder you cannot write gets back its end",
     Road::output,
     {.entry = Entry::file, .takes_file = false, .append = true},
     Action::append_in_place},
    {"a link of your own is written through, the older text whole until the new text is complete",
     Road::output, at(Entry::link_to_file), Action::in_place},
    {"a folder the run cannot write: the older file stays whole until the new text is complete",
     Road::output,
     {.entry = Entry::file, .takes_file = false},
     Action::in_place},
    {"a file you chose to append to is copied to the temporary file",
     Road::output,
     {.entry = Entry::file, .append = true},
     Action::stage_append},
    {"a link that leads to no file is replaced by the output", Road::output, at(Entry::link_to_nothing),
     Action::stage},
    {"every output is written to a hidden temporary file in the same folder", Road::output, at(Entry::file),
     Action::stage},

    // ---- A writer's own stream (plots, binary files, kelpo.ini) ----
    {"INIT rewrites kelpo.ini",
     Road::stream,
     {.entry = Entry::file, .kept = Kept::own, .initialization_file = true},
     Action::stage},
    {"no output replaces a file the run keeps",
     Road::stream,
     {.entry = Entry::file, .kept = Kept::input},
     Action::refuse_kept},
    {"another user's named pipe where others may put one stays", Road::stream,
     others(Entry::pipe, Place::sticky), Action::beside},
    {"a link put at a plot's name after its question stays",
     Road::stream,
     {.entry = Entry::link_to_file, .judged = false},
     Action::beside},
    {"a socket takes no plot", Road::stream, at(Entry::no_file), Action::refuse_no_file},
    {"a folder takes no plot", Road::stream, at(Entry::link_to_folder), Action::refuse_folder},
    {"a device takes the plot whole once it is complete", Road::stream, at(Entry::device), Action::device},
    {"a plot through your link is written through", Road::stream, at(Entry::link_to_file), Action::in_place},
    {"a plot in a folder you cannot write is written in place",
     Road::stream,
     {.entry = Entry::file, .takes_file = false},
     Action::in_place},
    {"a new plot in a folder you cannot write is made at its name",
     Road::stream,
     {.entry = Entry::nothing, .takes_file = false},
     Action::make_in_place},
    {"a plot is staged", Road::stream, at(Entry::file), Action::stage},

    // ---- Names the program chooses ----
    {"pot.fmt: another user's link stays, the output goes beside it", Road::fixed,
     others(Entry::link_to_nothing, Place::shared), Action::beside},
    {"pot.fmt: a folder takes no output", Road::fixed, at(Entry::folder), Action::refuse_folder},
    {"pot.fmt: a link of your own is never written through: the file takes the name", Road::fixed,
     at(Entry::link_to_file), Action::stage},
    {"pot.fmt named as a file the run keeps is refused",
     Road::fixed,
     {.entry = Entry::file, .kept = Kept::input},
     Action::refuse_kept},
    {"an older pot.fmt a colleague's sticky folder keeps stays: the new one takes a dated name",
     Road::fixed,
     {.entry = Entry::file, .others = true, .place = Place::sticky, .writable = false},
     Action::beside},
    {"an older pot.fmt the run cannot write is moved aside first",
     Road::fixed,
     {.entry = Entry::file, .writable = false},
     Action::set_aside},
    {"pot.fmt in a folder the run cannot write is written in place",
     Road::fixed,
     {.entry = Entry::file, .takes_file = false},
     Action::in_place},
    {"pot.fmt is staged", Road::fixed, at(Entry::file), Action::stage},
    {"axis.pdb: another user's pipe stays", Road::fixed_stream, others(Entry::pipe, Place::shared),
     Action::beside},
    {"axis.pdb: a folder takes no output", Road::fixed_stream, at(Entry::folder), Action::refuse_folder},
    {"axis.pdb named as a file the run keeps is refused",
     Road::fixed_stream,
     {.entry = Entry::file, .kept = Kept::input},
     Action::refuse_kept},
    {"axis.pdb in a folder the run cannot write is written in place",
     Road::fixed_stream,
     {.entry = Entry::file, .takes_file = false},
     Action::in_place},
    {"axis.pdb: a pipe is never written into, the file takes the name", Road::fixed_stream, at(Entry::pipe),
     Action::stage},

    // ---- The run's own files ----
    {"the report is made at a name that holds nothing", Road::own, at(Entry::nothing), Action::make},
    {"a folder at the report's name stays", Road::own, at(Entry::folder), Action::refuse_folder},
    {"another user's link at the report's name in a folder the group may write is never removed, root too",
     Road::own, others(Entry::link_to_file, Place::shared), Action::beside},
    {"another user's pipe put at the journal's name after its look stays",
     Road::own,
     {.entry = Entry::pipe, .others = true, .place = Place::shared, .judged = false},
     Action::beside},
    {"a colleague's report in a folder with the sticky bit stays, whoever runs",
     Road::own,
     {.entry = Entry::file, .others = true, .place = Place::sticky, .earlier = true},
     Action::beside},
    {"the program's own files of an earlier run are replaced whatever their permissions",
     Road::own,
     {.entry = Entry::file, .writable = false, .earlier = true},
     Action::remove_then_make},
    {"a file that is no report and cannot be written stays: the report goes beside it",
     Road::own,
     {.entry = Entry::file, .writable = false},
     Action::beside},
    {"a note of yours put at the journal's name after its look stays",
     Road::own,
     {.entry = Entry::file, .judged = false},
     Action::beside},
    {"a link or a pipe at the report's name is removed, never what it leads to", Road::own, at(Entry::pipe),
     Action::remove_then_make},
    {"INTE's transcript is made at a name that holds nothing", Road::working, at(Entry::nothing),
     Action::make},
    {"a folder at integr.tmp stays", Road::working, at(Entry::link_to_folder), Action::refuse_folder},
    {"another user's link at integr.tmp stays", Road::working, others(Entry::link_to_nothing, Place::shared),
     Action::beside},
    {"a colleague's integr.tmp a sticky folder keeps stays",
     Road::working,
     {.entry = Entry::file, .others = true, .place = Place::sticky},
     Action::beside},
    {"INTE's transcript of an earlier run is replaced whatever its mode",
     Road::working,
     {.entry = Entry::file, .writable = false, .earlier = true},
     Action::remove_then_make},
    {"a write-protected file is not replaced",
     Road::working,
     {.entry = Entry::file, .writable = false},
     Action::refuse_protected},
    {"a link at integr.tmp is removed, never what it leads to", Road::working, at(Entry::link_to_file),
     Action::remove_then_make},

    // ---- Inputs ----
    {"no command reads the run's report",
     Road::input,
     {.entry = Entry::file, .kept = Kept::report},
     Action::refuse_kept},
    {"an input that is not there", Road::input, at(Entry::nothing), Action::refuse_missing},
    {"a folder is no input", Road::input, at(Entry::folder), Action::refuse_folder},
    {"a pipe put at an input after its look never holds the run",
     Road::input,
     {.entry = Entry::pipe, .judged = false},
     Action::refuse_changed},
    {"a named pipe is read to its writer's end", Road::input, at(Entry::pipe), Action::read_whole},
    {"a file put at an input's name after its look is read, as a file found there",
     Road::input,
     {.entry = Entry::file, .judged = false},
     Action::read},

    // ---- The commit ----
    {"a name that holds nothing is taken", Road::commit, at(Entry::nothing), Action::take_name},
    {"pot.fmt: the older file the run found is kept under a dated name",
     Road::commit,
     {.entry = Entry::file, .keeps_older = true},
     Action::set_aside},
    {"the file the question found is replaced", Road::commit, at(Entry::file), Action::take_name},
    {"a file put there since by another run keeps its name: a dated name",
     Road::commit,
     {.entry = Entry::file, .judged = false},
     Action::beside},
};

// The check runs both ways: each case must get its action from the table, and each row of the
// table must decide at least one case. A new row therefore needs a new case, and a row that other
// rows hide completely shows up as unread. Several cases may share a row, so the two counts need
// not agree.
TEST(FileDecision, EachSentenceOfTheGuideIsARowOfTheTable) {
  // Rows are told apart by address, not by content. This works because decide_row hands back a
  // reference to the very element that decision_table() lists; if either gave out copies, no
  // address would match and every row would seem unread.
  std::set<const filemodule::Row*> reached;
  for (const Case& c : kCases) {
    // The trace lasts for one pass of the loop and adds the guide's sentence to a failure inside
    // it. Without it a failure would show two actions and the rule, but not the case that asked.
    SCOPED_TRACE(c.guide);
    // This has to stay a reference. A local copy would put the address of a loop variable into the
    // set below instead of the address of the table's row.
    const filemodule::Row& row = filemodule::decide_row(c.road, c.facts);
    // An expectation rather than an assertion, so that one wrong case does not stop the rest from
    // being decided; stopping here would also leave the later rows unread. The printed rule tells
    // which row took the case, which is what one needs when a neighbouring row is too wide.
    EXPECT_EQ(row.action, c.action) << "decided by the row: " << row.rule;
    // The row is noted even when its action was wrong. If a case lands on the wrong row, the row
    // it was meant for may be reported as unread as well, and both failures then have one cause.
    reached.insert(&row);
  }
  // A set holds an address once at most, so the count is 1 for a row reached by one case or by
  // ten, and 0 for a row reached by none.
  for (const filemodule::Row& row : filemodule::decision_table())
    EXPECT_EQ(reached.count(&row), 1u) << "no case reads the row: " << row.rule;
}

// What a real look tells of whose an entry is and of its folder, as an ordinary user: another user's
// file or link in a folder with the sticky bit is another's in a sticky place (which keeps it); the
// run's own entry, a name that holds nothing and an entry of a folder without the bit are not.
TEST(FileDecision, ALookTellsWhoseTheEntryIsAndWhatItsFolderKeeps) {
  // Giving a file to another user takes root's rights. For an ordinary user the test is skipped,
  // not failed, so a passing run without root says nothing about these facts.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give entries to other users";
  testing_support::Session s;
  // The folders lie beside the session's own directory, not inside it, so its contents stay as the
  // session made them.
  const fs::path dir = s.dir.parent_path() / "folders";
  // The mode is set explicitly after creation because the umask may have narrowed it. With 0755
  // the ordinary user can pass through to the folders below but cannot change what they are
  // called.
  fs::create_directories(dir);
  ::chmod(dir.c_str(), 0755);
  // The owner of the foreign entries must be neither root, which prepares them, nor the user who
  // looks at them later; otherwise "theirs" would not be another user's file.
  const testing_support::Identity other{1001, 1001, {}};
  // Both folders get the same three entries with the same owners, so a different answer for the
  // same name can come only from the folder's mode.
  for (const char* folder : {"sticky", "plain"}) {
    fs::create_directory(dir / folder);
    // Mode 01777 is 0777 plus the sticky bit, so anyone may write in either folder and the bit is
    // the sole difference. The std::string makes this a comparison of text; two plain char
    // pointers would compare addresses. It is an assertion because the expectations below mean
    // nothing if the mode was not set.
    ASSERT_EQ(::chmod((dir / folder).c_str(), folder == std::string("sticky") ? 01777 : 0777), 0);
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before its owner changes.
    std::ofstream(dir / folder / "theirs") << "x\n";
    ASSERT_TRUE(testing_support::give_to(dir / folder / "theirs", other));
    // The link leads to a name that does not exist, so whatever is learned about its owner must
    // come from the link itself. A look that followed it would find nothing and could not call it
    // another user's.
    fs::create_symlink("nowhere", dir / folder / "their-link");
    // The link itself must change hands. A change of owner that followed the link would fail for
    // want of a target, and the assertion would stop the test here.
    ASSERT_TRUE(testing_support::give_to(dir / folder / "their-link", other));
    std::ofstream(dir / folder / "mine") << "x\n";
    // The block below treats this file as the looking user's own, so the identity given here has
    // to be the one under which as_unprivileged_user runs its block. If the two drift apart, the
    // expectation for "mine" in the sticky folder fails.
    ASSERT_TRUE(testing_support::give_to(dir / folder / "mine", testing_support::nobody_identity()));
  }
  // The helper gets a folder of its own, so whatever it does to its argument leaves the owners and
  // modes of the two prepared folders alone.
  fs::create_directory(dir / "elsewhere");
  // Whose an entry is depends on who looks. Root made the folders but owns none of the three
  // entries in them, so for root even "mine" would be somebody else's; the looks therefore have to
  // happen as the ordinary user.
  testing_support::as_unprivileged_user(dir / "elsewhere", [&] {
    // This joins the two facts that together mean the folder protects the entry from the run. A
    // false result does not tell which of them was missing, so a failing expectation needs a look
    // at both.
    const auto kept_by_folder = [&](const char* folder, const char* name) {
      const platform::Folder held((dir / folder).string());
      // The look and the facts are given the same held folder and the same name. Mixing folders
      // here would pair the owner of one entry with the place of another.
      const Facts f = filemodule::facts_of_look(held, name, platform::look_at(held, name));
      // Neither half is enough: the sticky folder also holds the user's own file, and the plain
      // folder also holds files of the other user.
      return f.others && f.place == Place::sticky;
    };
    EXPECT_TRUE(kept_by_folder("sticky", "theirs"));
    EXPECT_TRUE(kept_by_folder("sticky", "their-link"));
    // The folder is the same as for "theirs" and only the owner differs, so this catches a look
    // that judges by the folder alone.
    EXPECT_FALSE(kept_by_folder("sticky", "mine"));
    // No entry of this name was made in either folder. The look must still yield facts, and a name
    // that holds nothing has no owner who could be another user.
    EXPECT_FALSE(kept_by_folder("sticky", "none"));
    // The file and its owner match the first expectation, but the folder lacks the bit. In a
    // folder with mode 0777 anyone may remove or rename another user's entry, so nothing keeps it
    // there.
    EXPECT_FALSE(kept_by_folder("plain", "theirs"));
    // The link is checked in both folders too, so that a rule that handles regular files correctly
    // but treats links apart from them is noticed.
    EXPECT_FALSE(kept_by_folder("plain", "their-link"));
  });
}

}  // namespace
