// The real program held at a chosen system call, for the tests of what another program may do to a
// run's files at a given point of it (another run completing the same output, a link put at a name):
// the program runs traced, call by call, until it is about to make the call the test picks; it is
// held there, stopped before the call, for as long as the test needs, and then runs on untraced.
// Nothing depends on timing: the point is a call of the program, not a moment.
#pragma once

#include <fcntl.h>  // for AT_SYMLINK_NOFOLLOW
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/child_program.hpp"

namespace testing_support {

// A system call the program is about to make: its number and, for a call that names a file, the
// names it gives (a rename gives two).
struct SystemCall {
  long number = -1;
  std::array<std::int64_t, 6> arguments{};  // as the call takes them (a process number, flags)
  std::vector<std::string> paths;
  // For a look at a name (looks()): whether it looks at a link itself, not at what it leads to
  // (lstat).
  bool link_itself = false;
  // Whether one of the names ends with `tail` ("/a.cube", or ".cube").
  bool names_ending(const std::string& tail) const {
    for (const std::string& p : paths)
      if (p.size() >= tail.size() && p.compare(p.size() - tail.size(), tail.size(), tail) == 0) return true;
    return false;
  }
  bool names_holding(const std::string& part) const {
    for (const std::string& p : paths)
      if (p.find(part) != std::string::npos) return true;
    return false;
  }
  bool removes() const {
    bool removal = number == SYS_unlinkat;
#ifdef SYS_unlink
    removal = removal || number == SYS_unlink;
#endif
    return removal;
  }
  // Whether it looks at the file of a name (stat, lstat).
  bool looks() const {
    bool look = number == SYS_newfstatat || number == SYS_statx;
#ifdef SYS_stat
    look = look || number == SYS_stat || number == SYS_lstat;
#endif
    return look;
  }
  bool renames() const {
    bool rename = number == SYS_renameat2 || number == SYS_renameat;
#ifdef SYS_rename
    rename = rename || number == SYS_rename;
#endif
    return rename;
  }
};

// Holds a traced process (stopped at its start: an exec, or a stop of its own) at the first system
// call for which `at` is true: the process runs traced, call by call, until then.
class CallHold {
 protected:
  explicit CallHold(pid_t pid) : pid_(pid) {}
  virtual ~CallHold() = default;
  // The process ended before it got to the call (its status).
  virtual void ended(int status) { (void)status; }

  // A text of the program's memory that ends with a zero byte, read page by page.
  std::string text_at(std::uint64_t address) const {
    std::string text;
    while (address != 0 && text.size() < 8192) {
      char chunk[256];
      const std::size_t page_left = 4096 - (address % 4096);
      const std::size_t want = std::min<std::size_t>(sizeof chunk, page_left);
      iovec local{chunk, want};
      iovec remote{reinterpret_cast<void*>(address), want};
      const ssize_t got = ::process_vm_readv(pid_, &local, 1, &remote, 1, 0);
      if (got <= 0) break;
      for (ssize_t i = 0; i < got; ++i) {
        if (chunk[i] == '\0') return text;
        text += chunk[i];
      }
      address += static_cast<std::uint64_t>(got);
    }
    return text;
  }

  SystemCall describe(const __ptrace_syscall_info& info) const {
    SystemCall call;
    call.number = static_cast<long>(info.entry.nr);
    const auto* a = info.entry.args;
    for (std::size_t i = 0; i < call.arguments.size(); ++i)
      call.arguments[i] = static_cast<std::int64_t>(a[i]);
    // The argument that names a file: the second of the calls relative to a folder, the first of
    // the older calls.
    const long n = call.number;
    if (n == SYS_openat || n == SYS_newfstatat || n == SYS_statx || n == SYS_unlinkat || n == SYS_faccessat ||
        n == SYS_readlinkat || n == SYS_mkdirat || n == SYS_symlinkat || n == SYS_linkat)
      call.paths.push_back(text_at(a[1]));
#ifdef SYS_faccessat2
    if (n == SYS_faccessat2) call.paths.push_back(text_at(a[1]));
#endif
    if (n == SYS_newfstatat) call.link_itself = (a[3] & AT_SYMLINK_NOFOLLOW) != 0;
    if (n == SYS_statx) call.link_itself = (a[2] & AT_SYMLINK_NOFOLLOW) != 0;
#ifdef SYS_lstat
    if (n == SYS_lstat) call.link_itself = true;
#endif
    if (n == SYS_renameat2 || n == SYS_renameat) {
      call.paths.push_back(text_at(a[1]));
      call.paths.push_back(text_at(a[3]));
    }
    if (n == SYS_statfs || n == SYS_truncate) call.paths.push_back(text_at(a[0]));
#ifdef SYS_open
    if (n == SYS_open || n == SYS_stat || n == SYS_lstat || n == SYS_access || n == SYS_unlink ||
        n == SYS_readlink)
      call.paths.push_back(text_at(a[0]));
    if (n == SYS_rename || n == SYS_link || n == SYS_symlink) {
      call.paths.push_back(text_at(a[0]));
      call.paths.push_back(text_at(a[1]));
    }
#endif
    return call;
  }

  bool run_to(const std::function<bool(const SystemCall&)>& at) {
    const pid_t pid = pid_;
    int status = 0;
    // Stopped at its start (the exec), before its first own call.
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return false;
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int signal = 0;
    for (;;) {
      if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0) return false;
      signal = 0;
      if (::waitpid(pid, &status, 0) != pid) return false;
      if (!WIFSTOPPED(status)) {
        ended(status);
        return false;
      }
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        signal = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);  // passed on as it came
        continue;
      }
      __ptrace_syscall_info info{};
      if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info) <= 0) continue;
      if (info.op != PTRACE_SYSCALL_INFO_ENTRY) continue;
      call_ = describe(info);
      if (at(call_)) return true;
    }
  }

  pid_t pid_ = -1;
  SystemCall call_;
};

class HeldRun : private CallHold {
 public:
  // Starts `program` as ChildProgram does (the setup's own preparation first: its user, its umask)
  // and runs it until it is about to make the first call for which `at` is true; held() tells
  // whether it got there (false when it ended first).
  HeldRun(const std::string& program, const std::vector<std::string>& args, ChildSetup setup,
          const std::function<bool(const SystemCall&)>& at)
      : CallHold(-1), child_(program, args, traced(std::move(setup))) {
    pid_ = child_.pid();
    if (child_.started()) held_ = run_to(at);
  }
  ~HeldRun() override { go_on(); }
  HeldRun(const HeldRun&) = delete;
  HeldRun& operator=(const HeldRun&) = delete;

  bool held() const { return held_; }
  // The call it is held before.
  const SystemCall& call() const { return call_; }
  // Lets it make the call and run on, no longer traced.
  void go_on() {
    if (!held_) return;
    ::ptrace(PTRACE_DETACH, child_.pid(), nullptr, nullptr);
    held_ = false;
  }
  ChildProgram& child() { return child_; }

 private:
  static ChildSetup traced(ChildSetup setup) {
    std::function<void()> prepare = setup.prepare;
    setup.prepare = [prepare] {
      if (prepare) prepare();
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
    };
    return setup;
  }
  void ended(int status) override { child_.keep_status(status); }

  ChildProgram child_;
  bool held_ = false;
};

// A function of the test run in a child process of its own, held at a chosen system call as HeldRun
// holds the program: for the calls of the file table itself, made in the child. The child ends with
// the function's status (0 when it returns true); the test's own checks are made in the parent.
class HeldFunction : private CallHold {
 public:
  HeldFunction(const std::function<bool()>& function, const std::function<bool(const SystemCall&)>& at)
      : CallHold(::fork()) {
    if (pid_ == 0) {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
      ::raise(SIGSTOP);
      ::_exit(function() ? 0 : 1);
    }
    if (pid_ > 0) held_ = run_to(at);
  }
  ~HeldFunction() override {
    go_on();
    if (pid_ > 0 && status_ < 0) finish();
  }
  HeldFunction(const HeldFunction&) = delete;
  HeldFunction& operator=(const HeldFunction&) = delete;

  bool held() const { return held_; }
  const SystemCall& call() const { return call_; }
  void go_on() {
    if (!held_) return;
    ::ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
    held_ = false;
  }
  // The child's status once it has ended (waitpid's).
  int finish() {
    go_on();
    if (status_ < 0 && pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, 0) == pid_) status_ = status;
    }
    return status_;
  }

 private:
  void ended(int status) override { status_ = status; }
  bool held_ = false;
  int status_ = -1;
};

// A point to hold a run at: the call that comes right after the one that `first` picks (the
// program has made that call and nothing since).
inline std::function<bool(const SystemCall&)> right_after(std::function<bool(const SystemCall&)> first) {
  auto seen = std::make_shared<bool>(false);
  return [first = std::move(first), seen](const SystemCall& call) {
    if (*seen) return true;
    *seen = first(call);
    return false;
  };
}

// The point a run is held at right after the question of the output `name` made the output's
// temporary file (the first file made beside the name), before anything is written into it: what
// the name holds from then on came after the question.
inline std::function<bool(const SystemCall&)> after_its_question(const std::string& name) {
  const std::string temporary = "." + name + ".qubrex-";
  return right_after([temporary](const SystemCall& call) {
    return call.number == SYS_openat && (call.arguments[2] & O_CREAT) != 0 && call.names_holding(temporary);
  });
}

}  // namespace testing_support
