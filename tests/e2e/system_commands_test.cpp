// The real program meeting a signal while a system command of SYST runs: the command gets the
// signal, the run waits for it and then ends as an interrupted run does, its lock kept until the
// command has ended; a command that does not end is killed, and the run says so. At a terminal the
// command is the terminal's foreground job: it reads the terminal, the terminal's Ctrl-C reaches it
// and ends the run, and Ctrl-Z stops the command and the run together until the shell's fg.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_program.hpp"
#include "support/held_run.hpp"
#include "support/pseudo_terminal.hpp"
#include "support/session.hpp"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProgram;
using testing_support::ChildSetup;
using testing_support::Session;
using testing_support::SystemCall;
using testing_support::wait_until;

const std::string kModel = Session::read_file(fs::path(QUBREX_TEST_DATA) / "e2e/n2.par");

// The commands file: the command of `line`, which writes its process number to command.pid once
// it is ready for the signal, then a command that must not run after an interrupted one.
std::string commands(const std::string& line) { return "n2.par\nSYST " + line + "\nSYST touch after.txt\n"; }
const std::string kPid = "echo $$ > command.pid";

// The process number of the command once it has written it (0 before).
pid_t command_pid(const Session& s) {
  const std::string text = Session::read_file(s.dir / "command.pid");
  return text.empty() || text.back() != '\n' ? 0 : static_cast<pid_t>(std::stol(text));
}

// Whether the process, or any process of its process group, still runs (a zombie has ended: the
// system may take its time to reap one whose parent is gone); with a program name, whether one of
// them runs that program.
bool still_running(pid_t pid, const std::string& program = "") {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string fields = Session::read_file(entry.path() / "stat");
    const std::size_t start = fields.find(" (");
    const std::size_t end = fields.rfind(") ");
    if (start == std::string::npos || end == std::string::npos || end < start) continue;
    std::istringstream rest(fields.substr(end + 2));
    char state = 0;
    long parent = 0, group = 0;
    rest >> state >> parent >> group;
    if ((std::stol(name) == pid || group == pid) && state != 'Z' &&
        (program.empty() || fields.substr(start + 2, end - start - 2) == program))
      return true;
  }
  return false;
}

// Whether the process is stopped.
bool stopped(pid_t pid) {
  const std::string fields = Session::read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t state = fields.rfind(") ");
  return state != std::string::npos && fields[state + 2] == 'T';
}

// Whether the run's own thread holds the signal back: while it starts a command, and once its
// ending has begun.
bool holds_back(pid_t pid, int signal_number) {
  std::istringstream status(Session::read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(status, line);)
    if (line.rfind("SigBlk:", 0) == 0)
      return (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1)) & 1;
  return false;
}

// Kills what a failed test would leave running: the command and its process group.
struct CommandKiller {
  const Session& s;
  ~CommandKiller() {
    if (const pid_t pid = command_pid(s); pid > 0) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
    }
  }
};

// Waits until the run's command has written its number; false when the run ended first.
bool command_started(const Session& s, ChildProgram& run) {
  wait_until([&] { return command_pid(s) > 0 || run.ended(); }, 60);
  return command_pid(s) > 0;
}

// The signal that ended the run, waited for with a bound; -1 when it did not end by a signal.
int ending_signal(ChildProgram& run) {
  const int status = run.finish(60);
  return status >= 0 && WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// The setup of a run of job.inp in the session's folder.
ChildSetup run_setup(const Session& s) {
  ChildSetup setup;
  setup.dir = s.dir;
  setup.home = s.home;
  // A run that ends by SIGQUIT leaves no core file.
  setup.prepare = [] {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
  };
  return setup;
}

std::unique_ptr<ChildProgram> start_run(const Session& s) {
  return std::make_unique<ChildProgram>(QUBREX_BINARY, std::vector<std::string>{(s.dir / "job.inp").string()},
                                        run_setup(s));
}

// The process number of a process's parent (0 when it has ended).
pid_t parent_of(pid_t pid) {
  const std::string fields = Session::read_file("/proc/" + std::to_string(pid) + "/stat");
  const std::size_t end = fields.rfind(") ");
  if (end == std::string::npos) return 0;
  std::istringstream rest(fields.substr(end + 2));
  char state = 0;
  long parent = 0;
  rest >> state >> parent;
  return static_cast<pid_t>(parent);
}

// Whether a system call waits for the process `command`, or for any of its process group.
bool waits_for(const SystemCall& call, pid_t command) {
  const std::int64_t pid = call.arguments[0], id = call.arguments[1];
  if (call.number == SYS_wait4) return pid == command || pid == -command;
  return call.number == SYS_waitid && ((pid == P_PID || pid == P_PGID) && id == command);
}

// The interrupt block of the signal in the report, the check file and the console.
void expect_block(const Session& s, const std::string& block) {
  for (const char* file : {"job.out", "qubrex.check", "console.txt"})
    EXPECT_NE(Session::read_file(s.dir / file).find(block), std::string::npos)
        << file << "\n"
        << Session::read_file(s.dir / file);
}

// A signal to the run, or to its process group as a terminal's Ctrl-C is: the command gets it and
// ends in its own time, and only then does the run end, as an interrupted run, its lock removed.
// The run is held (support/held_run.hpp) as it is about to remove its lock; the command, once it
// has the signal, is held until the run is seen waiting for it (a wait for its process or its
// process group), then looks whether the run's lock is still there and ends. A run that did not
// wait for it reaches its lock's removal with the command still held, however slow it is.
TEST(SystemCommands, ASignalReachesTheCommandAndTheRunEndsWhenTheCommandHasEnded) {
  struct Case {
    const char* label;
    int signal_number;
    bool to_group;
    const char* block;
  };
  const Case cases[] = {
      {"SIGTERM to the run", SIGTERM, false,
       " ### RUN INTERRUPTED BY SIGTERM ###\n ERROR : STOPPING QUBREX \n"},
      {"SIGINT to the run's process group", SIGINT, true,
       " ### RUN INTERRUPTED BY SIGINT ###\n ERROR : STOPPING QUBREX \n"},
      {"SIGINT to the run", SIGINT, false, " ### RUN INTERRUPTED BY SIGINT ###\n ERROR : STOPPING QUBREX \n"},
      {"SIGHUP to the run", SIGHUP, false,
       " ### RUN INTERRUPTED BY SIGHUP ###\n the terminal of the run was closed, or its connection lost\n"
       " ERROR : STOPPING QUBREX \n"},
      {"SIGQUIT to the run", SIGQUIT, false,
       " ### RUN INTERRUPTED BY SIGQUIT ###\n ERROR : STOPPING QUBREX \n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    s.write_file("n2.par", kModel);
    // The command waits at its trap for a line in release.fifo, which the test writes.
    const fs::path release = s.dir / "release.fifo";
    ASSERT_EQ(::mkfifo(release.c_str(), 0600), 0);
    s.write_file("job.inp",
                 commands("trap 'read go < release.fifo; test -e qubrex.check.lock && echo locked > "
                          "ended.txt; exit 0' INT TERM HUP QUIT; " +
                          kPid + "; while :; do sleep 1; done"));
    CommandKiller killer{s};
    int released = -1;  // the test's end of release.fifo, once the command is let go
    const auto let_go = [&] {
      if (released >= 0) return;
      released = ::open(release.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
      EXPECT_EQ(::write(released, "go\n", 3), 3);
    };
    bool signalled = false;
    const auto at = [&](const SystemCall& call) {
      if (!signalled) {
        // The run waits for its command: the signal once the command is ready for it.
        if (call.number != SYS_waitid || !wait_until([&] { return command_pid(s) > 0; }, 60)) return false;
        const pid_t run = parent_of(command_pid(s));
        ::kill(c.to_group ? -run : run, c.signal_number);
        signalled = true;
        return false;
      }
      if (waits_for(call, command_pid(s))) let_go();
      // Its removal of the lock's name begins: the lock renamed aside, to be looked at there.
      return (call.removes() || call.renames()) && call.names_ending("qubrex.check.lock");
    };
    testing_support::HeldRun run(QUBREX_BINARY, {(s.dir / "job.inp").string()}, run_setup(s), at);
    ASSERT_TRUE(signalled) << Session::read_file(s.dir / "console.txt");
    ASSERT_TRUE(run.held()) << Session::read_file(s.dir / "console.txt");
    // About to remove its lock: the command has ended, and found the lock there.
    EXPECT_GE(released, 0) << "the run was never seen waiting for its command";
    EXPECT_EQ(Session::read_file(s.dir / "ended.txt"), "locked\n");
    EXPECT_FALSE(still_running(command_pid(s)));
    let_go();
    run.go_on();
    EXPECT_EQ(ending_signal(run.child()), c.signal_number) << Session::read_file(s.dir / "console.txt");
    if (released >= 0) ::close(released);
    EXPECT_EQ(Session::read_file(s.dir / "ended.txt"), "locked\n");
    EXPECT_FALSE(still_running(command_pid(s)));
    EXPECT_FALSE(fs::exists(s.dir / "after.txt"));
    EXPECT_FALSE(fs::exists(s.dir / "qubrex.check.lock"));
    expect_block(s, c.block);
  }
}

// A command that ignores the signal is killed: after a bounded wait, or at once when a second
// signal comes; the run says so, naming the command, and ends as interrupted by the first signal.
TEST(SystemCommands, ACommandThatDoesNotEndOnTheSignalIsKilled) {
  const std::string line = "trap '' INT TERM HUP; " + kPid + "; sleep 60";
  struct Case {
    const char* label;
    int second_signal;  // 0: none
    const char* words;
  };
  const Case cases[] = {
      {"no second signal", 0,
       " the command it was running did not end within 5 seconds of the signal and was killed (SIGKILL):\n"},
      {"a second signal", SIGINT,
       " a second signal came before the command it was running had ended: it was killed (SIGKILL):\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", commands(line));
    CommandKiller killer{s};
    const auto run = start_run(s);
    ASSERT_TRUE(command_started(s, *run)) << Session::read_file(s.dir / "console.txt");
    // The command may write its number before the run has finished starting it, with the
    // interrupts held back: two signals pending then come in the order of their numbers. Once the
    // run waits with the interrupts open, holding SIGTERM back means its ending has begun.
    ASSERT_TRUE(wait_until([&] { return !holds_back(run->pid(), SIGTERM) || run->ended(); }, 60));
    ::kill(run->pid(), SIGTERM);
    if (c.second_signal != 0) {
      EXPECT_TRUE(wait_until([&] { return holds_back(run->pid(), SIGTERM) || run->ended(); }, 60));
      ::kill(run->pid(), c.second_signal);
    }
    EXPECT_EQ(ending_signal(*run), SIGTERM) << Session::read_file(s.dir / "console.txt");
    EXPECT_FALSE(still_running(command_pid(s)));
    EXPECT_FALSE(fs::exists(s.dir / "after.txt"));
    EXPECT_FALSE(fs::exists(s.dir / "qubrex.check.lock"));
    expect_block(s, std::string(" ### RUN INTERRUPTED BY SIGTERM ###\n") + c.words + " " + line +
                        "\n ERROR : STOPPING QUBREX \n");
  }
}

// The viewer of PLOT is a command the run waits for too: a signal while it is open reaches it, and
// the report keeps what the run wrote before it, the ending block after that.
TEST(SystemCommands, ASignalWhileTheViewerIsOpenEndsTheRunAfterWhatItWrote) {
  Session s;
  s.write_file("n2.par", kModel);
  std::string plane =
      "-- a plane  ; Z =   0.00000\n    0    4.0000    4.0000    0.0000\n    5    5    1   ! NX  NY  NZ \n";
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i)
      plane += " " + std::to_string(std::abs(i - 2) + std::abs(j - 2)) + (i == 4 ? ".0\n" : ".0");
  s.write_file("plane.grid", plane);
  s.write_file("viewer.sh", "#!/bin/sh\n" + kPid + "\nexec sleep 60\n");
  fs::permissions(s.dir / "viewer.sh", fs::perms::owner_exec, fs::perm_options::add);
  fs::create_directories(s.home / ".config/kelpo");
  {
    std::ofstream ini(s.home / ".config/kelpo/kelpo.ini", std::ios::app);
    ini << " FILE  DISP  " << (s.dir / "viewer.sh").string() << "\n";
  }
  s.write_file("job.inp", "n2.par\nPLOT\nplane.grid\nplane.ps\nY\nSYST touch after.txt\n");
  CommandKiller killer{s};
  const auto run = start_run(s);
  ASSERT_TRUE(command_started(s, *run)) << Session::read_file(s.dir / "console.txt");
  ::kill(run->pid(), SIGTERM);
  EXPECT_EQ(ending_signal(*run), SIGTERM) << Session::read_file(s.dir / "console.txt");
  EXPECT_FALSE(still_running(command_pid(s)));
  EXPECT_FALSE(fs::exists(s.dir / "after.txt"));
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::size_t plotted = report.find("Do you want to display the postscript file"),
                    ending = report.find(" ### RUN INTERRUPTED BY SIGTERM ###");
  ASSERT_NE(ending, std::string::npos) << report;
  EXPECT_LT(plotted, ending) << report;
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  const std::size_t launched = check.find("operating system  :"),
                    check_ending = check.find(" ### RUN INTERRUPTED BY SIGTERM ###");
  ASSERT_NE(check_ending, std::string::npos) << check;
  EXPECT_LT(launched, check_ending) << check;
}

// A terminal of its own (a pseudo-terminal) and, in front of it, a shell with job control whose
// foreground job is a script that runs the program, then makes foreground.txt when its job has the
// terminal again and went_on.txt when the run ended well: the shell reports the job's process
// number ("J"), that the job stopped ("S", then waits for the order "f": fg) and the job's end ("E"
// and its status), on its standard output.
int job_control_shell(const std::string& terminal, const std::string& commands_file) {
  if (::setsid() < 0) return 120;
  const int tty = ::open(terminal.c_str(), O_RDWR);
  if (tty < 0 || ::ioctl(tty, TIOCSCTTY, 0) != 0) return 121;
  std::signal(SIGTTOU, SIG_IGN);
  const pid_t job = ::fork();
  if (job == 0) {
    ::setpgid(0, 0);
    ::tcsetpgrp(tty, ::getpid());
    std::signal(SIGTTOU, SIG_DFL);
    const int console = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (console < 0 || ::dup2(tty, STDIN_FILENO) < 0 || ::dup2(console, STDOUT_FILENO) < 0 ||
        ::dup2(console, STDERR_FILENO) < 0)
      ::_exit(127);
    ::close(console);
    ::close(tty);
    const char* const script =
        "\"$0\" \"$1\"; run=$?; read -r pid name state parent group session tty foreground rest < "
        "/proc/$$/stat; "
        "test \"$group\" = \"$foreground\" && touch foreground.txt; test $run = 0 && touch went_on.txt; exit "
        "$run";
    ::execl("/bin/sh", "sh", "-c", script, QUBREX_BINARY, commands_file.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::setpgid(job, job);
  ::tcsetpgrp(tty, job);
  const std::string started = "J" + std::to_string(job) + "\n";
  if (::write(STDOUT_FILENO, started.data(), started.size()) < 0) return 122;
  for (;;) {
    int status = 0;
    if (::waitpid(job, &status, WUNTRACED) < 0) return 123;
    if (WIFSTOPPED(status)) {
      ::tcsetpgrp(tty, ::getpgrp());
      char order = 0;
      if (::write(STDOUT_FILENO, "S\n", 2) != 2 || ::read(STDIN_FILENO, &order, 1) != 1) return 124;
      ::tcsetpgrp(tty, job);
      ::kill(-job, SIGCONT);
      continue;
    }
    const std::string ended = "E" + std::to_string(status) + "\n";
    return ::write(STDOUT_FILENO, ended.data(), ended.size()) < 0 ? 125 : 0;
  }
}

// Reads the shell's reports until a line starting with `mark`: its rest, or nothing when the time
// is out or the shell ended first.
std::optional<std::string> shell_report(const ChildProgram& shell, char mark, std::string& reports) {
  std::optional<std::string> found;
  wait_until(
      [&] {
        for (std::size_t at = 0, end; (end = reports.find('\n', at)) != std::string::npos; at = end + 1)
          if (reports[at] == mark) {
            found = reports.substr(at + 1, end - at - 1);
            reports.erase(0, end + 1);
            return true;
          }
        pollfd p{shell.console(), POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) return false;
        char buffer[256];
        const ssize_t n = ::read(shell.console(), buffer, sizeof buffer);
        if (n <= 0) return true;
        reports.append(buffer, static_cast<std::size_t>(n));
        return false;
      },
      60);
  return found;
}

// The terminal's Ctrl-C ends the command, the run and the script that started it; Ctrl-Z stops
// them all, and the shell's fg continues them all, the command reading the terminal again; SIGTERM
// to the run ends the command and the run, the terminal back with the script.
TEST(SystemCommands, AtATerminalTheCommandIsTheForegroundJob) {
  enum class Action { ctrl_c, ctrl_z_then_fg, sigterm_to_the_run };
  const std::pair<Action, const char*> cases[] = {{Action::ctrl_c, "Ctrl-C"},
                                                  {Action::ctrl_z_then_fg, "Ctrl-Z, then fg and an answer"},
                                                  {Action::sigterm_to_the_run, "SIGTERM to the run"}};
  for (const auto& [action, label] : cases) {
    SCOPED_TRACE(label);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", commands(kPid + "; read answer; echo \"$answer\" > answer.txt"));
    CommandKiller killer{s};
    struct Terminal {
      int master = ::posix_openpt(O_RDWR | O_NOCTTY);
      ~Terminal() {
        if (master >= 0) ::close(master);
      }
    } pty;
    const int master = pty.master;
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const std::string commands_file = (s.dir / "job.inp").string();
    ChildSetup setup;
    setup.dir = s.dir;
    setup.home = s.home;
    setup.pipes = true;
    setup.own_group = false;
    ChildProgram shell([&] { return job_control_shell(terminal, commands_file); }, setup);
    std::string reports;
    const std::optional<std::string> job_text = shell_report(shell, 'J', reports);
    ASSERT_TRUE(job_text) << reports;
    const pid_t job = std::stoi(*job_text);
    struct JobKiller {
      pid_t job;
      ~JobKiller() {
        ::kill(-job, SIGKILL);
        ::kill(-job, SIGCONT);
      }
    } job_killer{job};
    ASSERT_TRUE(wait_until([&] { return command_pid(s) > 0 || shell.ended(); }, 60))
        << Session::read_file(s.dir / "console.txt");
    ASSERT_GT(command_pid(s), 0) << Session::read_file(s.dir / "console.txt");
    if (action == Action::ctrl_c) {
      ASSERT_EQ(::write(master, "\x03", 1), 1);
    } else if (action == Action::ctrl_z_then_fg) {
      ASSERT_EQ(::write(master, "\x1a", 1), 1);
      ASSERT_TRUE(shell_report(shell, 'S', reports)) << "the run did not stop with its command: " << reports;
      EXPECT_TRUE(stopped(command_pid(s)));
      ASSERT_EQ(::write(shell.input(), "f", 1), 1);
      ASSERT_EQ(::write(master, "yes\n", 4), 4);
    } else {
      const pid_t run = parent_of(command_pid(s));
      ASSERT_GT(run, 0);
      ::kill(run, SIGTERM);
    }
    const std::optional<std::string> ended = shell_report(shell, 'E', reports);
    ASSERT_TRUE(ended) << "the run did not end: " << reports << Session::read_file(s.dir / "console.txt");
    const int status = std::stoi(*ended);
    EXPECT_FALSE(still_running(command_pid(s)));
    EXPECT_FALSE(fs::exists(s.dir / "qubrex.check.lock"));
    if (action == Action::ctrl_c) {
      ASSERT_TRUE(WIFSIGNALED(status)) << status << "\n" << Session::read_file(s.dir / "console.txt");
      EXPECT_EQ(WTERMSIG(status), SIGINT);
      EXPECT_FALSE(fs::exists(s.dir / "answer.txt"));
      EXPECT_FALSE(fs::exists(s.dir / "after.txt"));
      EXPECT_FALSE(fs::exists(s.dir / "went_on.txt"));
      expect_block(s, " ### RUN INTERRUPTED BY SIGINT ###\n ERROR : STOPPING QUBREX \n");
    } else if (action == Action::ctrl_z_then_fg) {
      ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << Session::read_file(s.dir / "console.txt");
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(Session::read_file(s.dir / "answer.txt"), "yes\n");
      EXPECT_TRUE(fs::exists(s.dir / "after.txt"));
      EXPECT_TRUE(fs::exists(s.dir / "went_on.txt"));
      EXPECT_TRUE(fs::exists(s.dir / "foreground.txt"));
    } else {
      ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << Session::read_file(s.dir / "console.txt");
      EXPECT_EQ(WEXITSTATUS(status), 128 + SIGTERM);
      EXPECT_FALSE(fs::exists(s.dir / "answer.txt"));
      EXPECT_FALSE(fs::exists(s.dir / "after.txt"));
      EXPECT_FALSE(fs::exists(s.dir / "went_on.txt"));
      EXPECT_TRUE(fs::exists(s.dir / "foreground.txt"));
      expect_block(s, " ### RUN INTERRUPTED BY SIGTERM ###\n ERROR : STOPPING QUBREX \n");
    }
  }
}

}  // namespace

// A person typing commands at a terminal (an interactive session: no commands file, the console
// the terminal) who ends a SYST command by Ctrl-C or Ctrl-\, or whose run gets SIGINT meanwhile,
// ends the command only, as under a shell: the session goes on to the next command typed, and so
// does a file that person included, after the command. SIGTERM still ends the run, and stored work
// (answers piped on the standard input, a commands file, a file either includes) still ends as
// interrupted by the terminal's key. The line m.xyz of AXYZ after the command (and i.xyz of the
// included file) is written only when the run went on.
TEST(SystemCommands, AtAnInteractiveSessionCtrlCEndsTheCommandOnly) {
  enum class Input { typed, typed_include, piped, piped_include, commands_file };
  struct Case {
    const char* label;
    Input input;
    const char* keys;   // typed once the command runs; nullptr: the signal is sent to the run
    int signal_number;  // sent to the run, or the signal the run ends by (0: the run goes on)
    const char* name;   // of the signal the run ends by
  };
  const Case cases[] = {
      {"typed commands, Ctrl-C", Input::typed, "\x03", 0, ""},
      {"typed commands, Ctrl-\\", Input::typed, "\x1c", 0, ""},
      {"a file the typed commands include, Ctrl-C", Input::typed_include, "\x03", 0, ""},
      {"typed commands, SIGINT to the run", Input::typed, nullptr, SIGINT, ""},
      {"typed commands, SIGTERM to the run", Input::typed, nullptr, SIGTERM, "SIGTERM"},
      {"piped answers, Ctrl-C", Input::piped, "\x03", SIGINT, "SIGINT"},
      {"a file the piped answers include, Ctrl-C", Input::piped_include, "\x03", SIGINT, "SIGINT"},
      {"a commands file, Ctrl-\\", Input::commands_file, "\x1c", SIGQUIT, "SIGQUIT"},
  };
  const std::string system = "SYST " + kPid + "; sleep 30\n", rest = "AXYZ\nm.xyz\nSTOP\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const bool included = c.input == Input::typed_include || c.input == Input::piped_include;
    const bool typed = c.input == Input::typed || c.input == Input::typed_include;
    const bool piped = c.input == Input::piped || c.input == Input::piped_include;
    const std::string first = "n2.par\n" + (included ? std::string("INCL sub.inp\n") : system);
    Session s;
    s.write_file("n2.par", kModel);
    s.write_file("job.inp", first + rest);
    s.write_file("sub.inp", system + "AXYZ\ni.xyz\nINCL END\n");
    CommandKiller killer{s};
    testing_support::PseudoTerminal terminal;
    ASSERT_TRUE(terminal.opened());
    ChildSetup setup;
    setup.dir = s.dir;
    setup.home = s.home;
    setup.own_group = false;
    setup.pipes = piped;
    const auto give_terminal = terminal.as_controlling_terminal(piped);
    setup.prepare = [give_terminal] {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      give_terminal();
    };
    std::vector<std::string> args;
    if (c.input == Input::commands_file) args.push_back((s.dir / "job.inp").string());
    ChildProgram run(QUBREX_BINARY, args, setup);
    ASSERT_TRUE(run.started());
    if (typed) {
      ASSERT_TRUE(terminal.type(first));
    }
    if (piped) {
      ASSERT_EQ(::write(run.input(), (first + rest).data(), first.size() + rest.size()),
                static_cast<ssize_t>(first.size() + rest.size()));
      run.close_console();
    }
    ASSERT_TRUE(terminal.wait_until([&] { return command_pid(s) > 0 || run.ended(); })) << terminal.screen();
    ASSERT_GT(command_pid(s), 0) << terminal.screen();
    // The key or the signal once the command's sleep runs (its shell has written its number before
    // it starts it); each look goes through every process of the machine, so not too often.
    const std::chrono::milliseconds look_every(20);
    ASSERT_TRUE(terminal.wait_until([&] { return still_running(command_pid(s), "sleep") || run.ended(); }, 60,
                                    look_every))
        << terminal.screen();
    if (c.keys != nullptr) {
      ASSERT_TRUE(terminal.type(c.keys));
    } else {
      ::kill(run.pid(), c.signal_number);
    }
    // Keys typed before the command has ended would be lost with it (a terminal's Ctrl-C drops
    // the line being typed). The command ends on the key or the signal, long before its sleep of
    // 30 s would: a wait as long as that would take a command the key missed for one it ended.
    ASSERT_TRUE(terminal.wait_until([&] { return !still_running(command_pid(s)); }, 20, look_every))
        << "the command did not end on the key or the signal\n"
        << terminal.screen();
    if (typed) {
      ASSERT_TRUE(terminal.type(rest));
    }
    ASSERT_TRUE(terminal.wait_until([&] { return run.ended(); })) << terminal.screen();
    const int status = run.finish(1);
    run.close_input();
    const std::string report =
        Session::read_file(s.dir / (c.input == Input::commands_file ? "job.out" : "qubrex.out"));
    EXPECT_FALSE(fs::exists(s.dir / "qubrex.check.lock"));
    if (std::string(c.name).empty()) {
      ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << terminal.screen();
      EXPECT_EQ(WEXITSTATUS(status), 0) << terminal.screen();
      EXPECT_TRUE(fs::exists(s.dir / "m.xyz")) << terminal.screen();
      EXPECT_EQ(fs::exists(s.dir / "i.xyz"), included) << terminal.screen();
      EXPECT_EQ(report.find("RUN INTERRUPTED"), std::string::npos) << report;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << status << "\n" << terminal.screen();
      EXPECT_EQ(WTERMSIG(status), c.signal_number);
      EXPECT_FALSE(fs::exists(s.dir / "m.xyz"));
      EXPECT_FALSE(fs::exists(s.dir / "i.xyz"));
      EXPECT_NE(
          report.find(" ### RUN INTERRUPTED BY " + std::string(c.name) + " ###\n ERROR : STOPPING QUBREX \n"),
          std::string::npos)
          << report;
    }
  }
}

// The zombie children of a process: those of its threads that have ended and that it has not reaped.
int zombie_children(pid_t pid) {
  int zombies = 0;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::istringstream children(Session::read_file(task.path() / "children"));
    for (pid_t child = 0; children >> child;) {
      const std::string fields = Session::read_file("/proc/" + std::to_string(child) + "/stat");
      const std::size_t end = fields.rfind(") ");
      if (end != std::string::npos && fields[end + 2] == 'Z') ++zombies;
    }
  }
  return zombies;
}

// Processes that commands leave running come to the run when their parent ends (so that an
// interrupt can wait for them); once ended they are reaped, never left as zombies that would use up
// the processes a user may have. Here the run waits at a later question, its answers held back.
TEST(SystemCommands, WhatACommandLeftRunningIsReapedWhenItEnds) {
  Session s;
  s.write_file("n2.par", kModel);
  ChildSetup setup;
  setup.dir = s.dir;
  setup.home = s.home;
  setup.pipes = true;
  ChildProgram run(QUBREX_BINARY, {"%" + (s.dir / "n2.par").string()}, setup);
  ASSERT_TRUE(run.started());
  std::string answers;
  for (int k = 0; k < 30; ++k) answers += "SYST (true &)\n";
  answers += "AXYZ\n";
  ASSERT_EQ(::write(run.input(), answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
  std::string console;
  const bool asked = wait_until([&] {
    pollfd p{run.console(), POLLIN, 0};
    if (::poll(&p, 1, 10) <= 0) return false;
    char buffer[4096];
    const ssize_t n = ::read(run.console(), buffer, sizeof buffer);
    if (n <= 0) return true;
    console.append(buffer, static_cast<std::size_t>(n));
    return console.find("xyz File Name") != std::string::npos;
  });
  ASSERT_TRUE(asked && console.find("xyz File Name") != std::string::npos) << console;
  EXPECT_EQ(zombie_children(run.pid()), 0);
  ASSERT_EQ(::write(run.input(), "m.xyz\nSTOP\n", 11), 11);
  run.close_input();
  const int status = run.finish(60);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

// A command inherits none of the run's own files (its report, check file, journal, lock, the file
// an INCL reads): it cannot write into them by descriptor number. A descriptor the run was started
// with stays the command's, as the standard input, output and error do: the command's output
// still reaches the console.
TEST(SystemCommands, ACommandInheritsNoFileOfTheRunButWhatTheRunWasGiven) {
  Session s;
  s.write_file("n2.par", kModel);
  s.write_file("more.inp", "SYST ls -l /proc/$$/fd > descriptors.txt\nINCL END\n");
  const std::string write_all =
      "n=3; while [ $n -le 9 ]; do (echo INJECTED >&$n) 2>/dev/null; n=$((n+1)); done";
  s.write_file("answers.txt",
               "n2.par\nSYST " + write_all + "; echo the command speaks\nINCL more.inp\nSTOP\n");
  ChildSetup setup = testing_support::ChildSetup{};
  setup.dir = s.dir;
  setup.home = s.home;
  setup.input = "answers.txt";
  // Given by the caller on descriptor 3, before the run opens anything.
  setup.prepare = [] { ::open("given.txt", O_WRONLY | O_CREAT | O_APPEND, 0644); };
  ChildProgram run(QUBREX_BINARY, {}, setup);
  const int status = run.finish(60);
  const std::string console = Session::read_file(s.dir / "console.txt");
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << console;
  EXPECT_EQ(WEXITSTATUS(status), 0) << console;
  EXPECT_NE(console.find("the command speaks"), std::string::npos) << console;
  EXPECT_EQ(Session::read_file(s.dir / "given.txt"), "INJECTED\n");
  for (const char* file : {"qubrex.out", "qubrex.check", "qubrex.inp", "more.inp", "answers.txt"})
    EXPECT_EQ(Session::read_file(s.dir / file).find("\nINJECTED"), std::string::npos) << file;
  const std::string descriptors = Session::read_file(s.dir / "descriptors.txt");
  ASSERT_NE(descriptors.find("given.txt"), std::string::npos) << descriptors;
  for (const char* file : {"qubrex.out", "qubrex.check", "qubrex.inp", "more.inp", "qubrex.check.lock"})
    EXPECT_EQ(descriptors.find(s.dir.string() + "/" + file + "\n"), std::string::npos) << file << "\n"
                                                                                       << descriptors;
}
