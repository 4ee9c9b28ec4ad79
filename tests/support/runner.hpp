// Who runs the real program in a test, and the one way a test sets up a run of it by another user:
// the program, its atomic library and the hold library copied where that user may read them, the
// test's folders given to that user, kelpo.ini naming the copy's library, and the identity taken in
// the child after the test's own preparation. A run by another user that is handed a place inside
// the checkout or the build (its program, an argument, its folders, a file kelpo.ini names) fails
// its test as the program starts: on a machine where the checkout stands in a home only its owner
// may enter (mode 0700), that user could not reach it.
//
// Usual usage:
//   for (const Runner& who : runners()) {
//     Session s;
//     const RunBy by(who, s);
//     by.write_ini(s.home);                           // when the run needs a kelpo.ini
//     ChildSetup setup = in_session(s);
//     setup.prepare = [] { ::umask(0277); };          // the test's own preparation
//     ChildProgram run(by.program(), {"job.inp"}, by.setup(setup, {s.dir, s.home}));
//     ASSERT_NE(exit_status(run.finish()), kIdentityNotTaken);
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "support/child_program.hpp"    // for ChildSetup
#include "support/identity.hpp"         // for Identity, give_to, take_identity, kIdentityNotTaken
#include "support/session.hpp"          // for Session
#include "support/shipped_library.hpp"  // for write_library_ini

namespace testing_support {

// Who starts a run: the tests' own user, or another user (the identity it takes).
struct Runner {
  std::string label;             // for the test's trace
  std::optional<Identity> user;  // none: the tests' own user
  bool other() const { return user.has_value(); }
};

inline Runner tests_user() { return {"as the tests' user", std::nullopt}; }
inline Runner user_nobody() { return {"as the user nobody", nobody_identity()}; }
// The user `uid` (its own group of that number, no passwd entry needed), a member of `group`.
inline Runner group_member(uid_t uid, gid_t group) {
  return {"as the user " + std::to_string(uid), Identity{uid, static_cast<gid_t>(uid), {group}}};
}

// The runners of a test of what an ordinary user meets: the tests' own user and, when that is root
// (whom the system refuses nothing), the user nobody as well.
inline std::vector<Runner> runners() {
  if (::geteuid() == 0) return {tests_user(), user_nobody()};
  return {tests_user()};
}

// A copy of the program that any user may run, in `folder` (made anew): the program and the atomic
// library the build puts beside it, readable by all, in folders all may enter. Returns the copy's
// path, empty when it could not be made.
inline std::filesystem::path program_for_others(const std::filesystem::path& program,
                                                const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  const fs::path copy = folder / program.filename();
  const fs::path library = program.parent_path() / "LibKelpo";
  if (!ec) fs::copy_file(program, copy, ec);
  if (!ec && fs::is_directory(library))
    fs::copy(library, folder / "LibKelpo", fs::copy_options::recursive, ec);
  if (ec) return {};
  const auto all_read = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  const auto all_enter = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                         fs::perms::others_read | fs::perms::others_exec;
  // The folder and the one that holds it: the test's own.
  fs::permissions(folder, all_enter, ec);
  if (!ec) fs::permissions(folder.parent_path(), all_enter, fs::perm_options::add, ec);
  if (!ec) fs::permissions(copy, all_enter, ec);
  if (!ec && fs::is_directory(folder / "LibKelpo"))
    for (auto it = fs::recursive_directory_iterator(folder / "LibKelpo", ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      fs::permissions(it->path(), it->is_directory() ? all_enter : all_read, ec);
  if (!ec && fs::is_directory(folder / "LibKelpo")) fs::permissions(folder / "LibKelpo", all_enter, ec);
  return ec ? fs::path{} : copy;
}

// The folders another user may not be able to enter: the checkout (a clone in a home of mode 0700)
// and the build's, where the program, its library and the hold library stand.
inline std::vector<std::filesystem::path> closed_folders() {
  std::vector<std::filesystem::path> closed{std::filesystem::path(QUBREX_SOURCE_DIR),
                                            std::filesystem::path(QUBREX_BINARY).parent_path()};
#ifdef QUBREX_HOLD_LIBRARY
  closed.push_back(std::filesystem::path(QUBREX_HOLD_LIBRARY).parent_path());
#endif
  return closed;
}

// What a run is handed that names a place inside one of the `closed` folders: its program, its
// arguments, its working folder, its HOME, its standard input, and the lines of the kelpo.ini of
// that HOME (the library files it reads). Each as "what: text".
inline std::vector<std::string> handed_inside(const std::string& program,
                                              const std::vector<std::string>& args, const ChildSetup& setup,
                                              const std::vector<std::filesystem::path>& closed) {
  namespace fs = std::filesystem;
  const auto inside = [&closed](const std::string& text) {
    for (const fs::path& folder : closed) {
      const std::string top = folder.lexically_normal().string();
      for (auto at = text.find(top); at != std::string::npos; at = text.find(top, at + 1)) {
        const std::size_t end = at + top.size();
        if (top.ends_with('/') || end == text.size() || text[end] == '/') return true;
      }
    }
    return false;
  };
  std::vector<std::string> found;
  const auto look = [&](const std::string& what, const std::string& text) {
    if (inside(text)) found.push_back(what + ": " + text);
  };
  look("the program", program);
  for (const std::string& arg : args) look("an argument", arg);
  look("the working folder", setup.dir.string());
  look("HOME", setup.home.string());
  if (!setup.input.empty()) look("the standard input", (setup.dir / setup.input).string());
  if (!setup.home.empty()) {
    std::istringstream ini(Session::read_file(setup.home / ".config/kelpo/kelpo.ini"));
    for (std::string line; std::getline(ini, line);) look("a line of kelpo.ini", line);
  }
  return found;
}

// The check (ChildSetup::check) of a run by another user, `label` naming it: the test fails for
// each place inside the `closed` folders that the run is handed.
inline auto closed_places_check(const std::string& label,
                                const std::vector<std::filesystem::path>& closed = closed_folders()) {
  return [label, closed](const std::string& program, const std::vector<std::string>& args,
                         const ChildSetup& setup) {
    for (const std::string& what : handed_inside(program, args, setup, closed))
      ADD_FAILURE()
          << "a run " << label
          << " is handed a place inside the checkout or the build, which that user may not be "
             "able to enter (a checkout in a home of mode 0700): give it a copy of its own (RunBy)\n  "
          << what;
  };
}

// How a runner starts the program in a test whose files stand in `base` (a session's top folder,
// which holds its dir and home): the build's program in place for the tests' own user; for another
// user, a copy made once in base/program. The copy's folders are opened to all users.
class RunBy {
 public:
  RunBy(Runner who, const std::filesystem::path& base) : who_(std::move(who)), base_(base) {
    if (!who_.other()) {
      program_ = QUBREX_BINARY;
      return;
    }
    const std::filesystem::path copy = base_ / "program" / std::filesystem::path(QUBREX_BINARY).filename();
    program_ = std::filesystem::exists(copy) ? copy.string()
                                             : program_for_others(QUBREX_BINARY, base_ / "program").string();
    EXPECT_FALSE(program_.empty()) << "the program could not be copied for " << who_.label;
  }
  RunBy(Runner who, const Session& s) : RunBy(std::move(who), s.dir.parent_path()) {}

  const Runner& who() const { return who_; }
  // The program the runner starts (empty when the copy could not be made: the test has failed).
  const std::string& program() const { return program_; }
  // The atomic library the runner's runs read: the checkout's for the tests' own user, the copy's
  // for another.
  std::filesystem::path library() const {
    return who_.other() ? std::filesystem::path(program_).parent_path() / "LibKelpo" : shipped_library();
  }
  // Writes kelpo.ini in `home` naming the files of library(), but those `files` names.
  void write_ini(const std::filesystem::path& home, const IniFiles& files = {}) const {
    write_library_ini(home, library(), files);
  }
  // Gives `folder` and everything beneath it (but the file `kept`) to the runner; nothing to do for
  // the tests' own user. Returns false when it could not be given.
  [[nodiscard]] bool give(const std::filesystem::path& folder, const std::filesystem::path& kept = {}) const {
    return !who_.other() || give_to(folder, *who_.user, kept);
  }
  // A HOME of the runner's own in the base folder (made, and given to the runner, when missing).
  std::filesystem::path own_home() const {
    const std::filesystem::path home =
        base_ / ("home-" + (who_.other() ? std::to_string(who_.user->uid) : std::string("own")));
    if (!std::filesystem::exists(home)) {
      std::filesystem::create_directories(home);
      EXPECT_TRUE(give(home)) << home;
    }
    return home;
  }
#ifdef QUBREX_HOLD_LIBRARY
  // The library that holds the program at a point of an output's life (hold_at_write.hpp), where
  // the runner may read it.
  std::string hold_library() const {
    if (!who_.other()) return QUBREX_HOLD_LIBRARY;
    namespace fs = std::filesystem;
    const fs::path copy = fs::path(program_).parent_path() / fs::path(QUBREX_HOLD_LIBRARY).filename();
    std::error_code ec;
    fs::copy_file(QUBREX_HOLD_LIBRARY, copy, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read, ec);
    EXPECT_FALSE(ec) << "the hold library could not be copied: " << ec.message();
    return copy.string();
  }
#endif

  // `setup` made to run as the runner, the folders `given` (and everything beneath them) given to it
  // first. Another user takes its identity in the child after the setup's own preparation (its
  // umask, its limits), and the child ends with kIdentityNotTaken when it cannot; the test fails
  // when that user's run is handed a place inside the checkout or the build.
  ChildSetup setup(ChildSetup setup, std::initializer_list<std::filesystem::path> given = {}) const {
    if (!who_.other()) return setup;
    for (const std::filesystem::path& folder : given) EXPECT_TRUE(give(folder)) << folder;
    setup.prepare = [before = std::move(setup.prepare), user = *who_.user] {
      if (before) before();
      if (!take_identity(user)) ::_exit(kIdentityNotTaken);
    };
    setup.check = closed_places_check(who_.label);
    return setup;
  }

 private:
  Runner who_;
  std::filesystem::path base_;
  std::string program_;
};

}  // namespace testing_support
