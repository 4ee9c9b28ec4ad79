// The real platform's endings on a signal: a closed terminal, a console without reader, a file at
// the size limit, a signal the run was started with ignored, a fault of a worker thread, and an
// interrupt while the run waits for a command.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/interrupts.hpp"  // for set_interrupt_reports
#include "platform/platform.hpp"
#include "platform/run_files.hpp"           // for InPlace
#include "platform/test_folder.hpp"         // for add_unfinished
#include "platform/unfinished_outputs.hpp"  // for the table of unfinished outputs, InterruptsHeld
#include "support/child_program.hpp"
#include "support/outside_tools.hpp"  // for perl, QUBREX_REQUIRE_TOOL

namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A child's start as a run's: the real platform, its endings told in `report`, its handlers installed.
void install_handlers(const fs::path& report) {
  platform::install(nullptr);
  platform::set_interrupt_reports(report.string(), "");
  platform::current().install_interrupt_handlers();
}

enum class Action {
  hang_up,
  hang_up_ignored,
  console_closed,
  output_pipe_closed,
  file_too_large,
  worker_fault,
  command_interrupted
};

struct Ending {
  int status = 0;
  std::string report, console;
  bool temporary_left = false;
  bool output_complete = false;  // the unfinished output renamed to its name
  bool command_run = false;      // a command was run
  bool command_left = false;     // something of it still runs after the run (then killed)
};

// A child process with a report, an unfinished output and the handlers installed meets the action.
Ending meet(Action action) {
  const fs::path dir = fs::temp_directory_path() / ("qubrex_signal_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path report = dir / "job.out", temporary = dir / ".map.cube.part", console = dir / "console.txt";
  std::ofstream(report) << "the report so far\n";
  std::ofstream(temporary) << "half a map\n";
  testing_support::ChildSetup setup;
  setup.console = console.string();
  const auto in_child = [&]() -> int {
    // As a run started from a shell: the signals at their default, or SIGHUP ignored (nohup).
    if (action == Action::hang_up_ignored) std::signal(SIGHUP, SIG_IGN);
    platform::install(nullptr);
    platform::set_interrupt_reports(report.string(), "");
    const int slot = platform_tests::add_unfinished(temporary, (dir / "map.cube").string());
    platform::current().install_interrupt_handlers();
    switch (action) {
      case Action::hang_up:
      case Action::hang_up_ignored:
        ::raise(SIGHUP);
        break;
      case Action::console_closed: {
        // The console's own pipe, whose reader has gone.
        int ends[2];
        if (::pipe(ends) != 0 || ::dup2(ends[1], STDOUT_FILENO) < 0) _exit(126);
        ::close(ends[0]);
        (void)!::write(STDOUT_FILENO, "x", 1);
        break;
      }
      case Action::output_pipe_closed: {
        // Another pipe whose reader has gone (an output named as a pipe): the write fails, and the
        // run goes on to report it.
        int ends[2];
        if (::pipe(ends) != 0) _exit(126);
        ::close(ends[0]);
        const bool broken = ::write(ends[1], "x", 1) < 0 && errno == EPIPE;
        return broken ? 0 : 125;
      }
      case Action::file_too_large: {
        const rlimit limit{4096, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        std::FILE* out = std::fopen(temporary.c_str(), "wb");
        const std::vector<char> block(8192, 'x');
        std::fwrite(block.data(), 1, block.size(), out);
        std::fflush(out);
        break;
      }
      case Action::command_interrupted:
        // The command itself interrupts the run that waits for it, then sleeps: the run passes the
        // signal on, waits for the command to end, then ends.
        platform::current().run_shell(
            "echo $$ > " + (dir / "command.pid").string() + "; kill -TERM $PPID; sleep 60",
            platform::CtrlC::ends_run);
        break;
      case Action::worker_fault: {
        // The fault comes while the run's thread completes its output: the worker faults once the
        // interrupts are held, and the output is completed once the fault, passed on by the worker,
        // waits on the run's thread. The output is complete before the run ends, and the ending
        // does not name it.
        std::promise<void> go;
        std::thread worker([faults = go.get_future()]() mutable {
          faults.wait();
          throw std::bad_alloc();
        });
        {
          platform::InterruptsHeld held;
          go.set_value();
          if (!testing_support::wait_until(platform::detail::second_ending_waits, 20)) _exit(124);
          fs::rename(temporary, dir / "map.cube");
          platform::remove_unfinished_output(slot);
        }
        // The fault ends the run as the hold ends.
        _exit(123);
      }
    }
    return 0;
  };
  testing_support::ChildProgram run(in_child, setup);
  Ending e;
  e.status = run.finish(60);
  e.report = read(report);
  e.console = read(console);
  e.temporary_left = fs::exists(temporary);
  e.output_complete = fs::exists(dir / "map.cube");
  const std::string command = read(dir / "command.pid");
  if (!command.empty()) {
    const auto pid = static_cast<pid_t>(std::stol(command));
    e.command_run = true;
    e.command_left = ::kill(pid, 0) == 0 || ::kill(-pid, 0) == 0;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  fs::remove_all(dir);
  return e;
}

TEST(SignalEndings, AClosedTerminalEndsTheRunAsAnInterrupt) {
  const Ending e = meet(Action::hang_up);
  ASSERT_TRUE(WIFSIGNALED(e.status));
  EXPECT_EQ(WTERMSIG(e.status), SIGHUP);
  EXPECT_FALSE(e.temporary_left);
  EXPECT_NE(e.report.find("the report so far\n\n ### RUN INTERRUPTED BY SIGHUP ###\n"
                          " the terminal of the run was closed, or its connection lost\n"
                          " unfinished output removed, not written: "),
            std::string::npos)
      << e.report;
}

// A run started under nohup goes on when its terminal closes.
TEST(SignalEndings, AHangUpIgnoredAtTheStartStaysIgnored) {
  const Ending e = meet(Action::hang_up_ignored);
  ASSERT_TRUE(WIFEXITED(e.status));
  EXPECT_EQ(WEXITSTATUS(e.status), 0);
  EXPECT_TRUE(e.temporary_left);
  EXPECT_EQ(e.report, "the report so far\n");
}

TEST(SignalEndings, AConsoleWithoutReaderEndsTheRunInTheReport) {
  const Ending e = meet(Action::console_closed);
  ASSERT_TRUE(WIFSIGNALED(e.status));
  EXPECT_EQ(WTERMSIG(e.status), SIGPIPE);
  EXPECT_FALSE(e.temporary_left);
  EXPECT_NE(
      e.report.find(" ### RUN INTERRUPTED BY SIGPIPE ###\n"
                    " the console output was closed: the program reading it stopped before the run ended\n"
                    " unfinished output removed, not written: "),
      std::string::npos)
      << e.report;
}

// A pipe other than the console whose reader has gone fails the write, which its writer reports:
// nothing ends the run, nor says the console was closed.
TEST(SignalEndings, AnOutputPipeWithoutReaderFailsItsWriteOnly) {
  const Ending e = meet(Action::output_pipe_closed);
  ASSERT_TRUE(WIFEXITED(e.status)) << e.status;
  EXPECT_EQ(WEXITSTATUS(e.status), 0);
  EXPECT_TRUE(e.temporary_left);
  EXPECT_EQ(e.report, "the report so far\n");
}

// The file that reached the limit is named by the name it was to get; its temporary file goes.
TEST(SignalEndings, AFileAtTheSizeLimitEndsTheRunAsAFatalErrorNamingIt) {
  const Ending e = meet(Action::file_too_large);
  ASSERT_TRUE(WIFEXITED(e.status));
  EXPECT_EQ(WEXITSTATUS(e.status), 1);
  EXPECT_FALSE(e.temporary_left);
  for (const std::string& text : {e.report, e.console}) {
    EXPECT_NE(
        text.find(" ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n"
                  " a file reached the largest size the system allows this run (ulimit -f):\n"
                  " " +
                  (fs::temp_directory_path() / ("qubrex_signal_" + std::to_string(::getpid())) / "map.cube")
                      .string() +
                  "\n unfinished output removed, not written: "),
        std::string::npos)
        << text;
  }
}

// An exception that leaves a worker thread ends the run on the run's own thread, as a signal does:
// after the output it was completing, in words, with exit status 1.
TEST(SignalEndings, AFaultOfAWorkerThreadEndsTheRunOnTheRunsThread) {
  const Ending e = meet(Action::worker_fault);
  ASSERT_TRUE(WIFEXITED(e.status)) << e.status;
  EXPECT_EQ(WEXITSTATUS(e.status), 1);
  EXPECT_TRUE(e.output_complete);
  for (const std::string& text : {e.report, e.console})
    EXPECT_NE(text.find(" ### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n"
                        " not enough memory for the calculation asked\n ERROR : STOPPING QUBREX \n"),
              std::string::npos)
        << text;
}

// A run waiting for a command ends as interrupted once the command, which got the signal too, has
// ended: its unfinished output removed and named, nothing of the command left.
TEST(SignalEndings, AnInterruptWhileACommandRunsEndsTheCommandThenTheRun) {
  const Ending e = meet(Action::command_interrupted);
  ASSERT_TRUE(e.status >= 0 && WIFSIGNALED(e.status)) << e.status;
  EXPECT_EQ(WTERMSIG(e.status), SIGTERM);
  EXPECT_FALSE(e.temporary_left);
  ASSERT_TRUE(e.command_run);
  EXPECT_FALSE(e.command_left);
  for (const std::string& text : {e.report, e.console})
    EXPECT_NE(text.find("\n ### RUN INTERRUPTED BY SIGTERM ###\n unfinished output removed, not written: "),
              std::string::npos)
        << text;
}

// A file appended to in place (no temporary file) while the run ends on a signal: cut back to the
// end it had, and named as an append cut back and kept (no output removed), until the append is
// complete; then it stays whole.
TEST(SignalEndings, AnAppendInPlaceGetsBackItsOlderEndUntilItIsComplete) {
  for (const bool complete : {false, true}) {
    SCOPED_TRACE(complete ? "complete" : "unfinished");
    const fs::path dir = fs::temp_directory_path() / ("qubrex_in_place_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path report = dir / "job.out", appended = dir / "w.xyz";
    std::ofstream(report) << "the report so far\n";
    std::ofstream(appended) << "older\n";
    testing_support::ChildSetup setup;
    setup.console = (dir / "console.txt").string();
    const auto in_child = [&]() -> int {
      install_handlers(report);
      const int fd = ::open(appended.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd < 0) return 126;
      {
        const platform::InPlace older_end(fd, 6, appended.string());
        if (::write(fd, "half of", 7) != 7) return 125;
        if (!complete) ::raise(SIGTERM);
        if (::write(fd, " it\n", 4) != 4) return 125;
      }
      ::raise(SIGTERM);
      return 0;
    };
    testing_support::ChildProgram run(in_child, setup);
    const int status = run.finish(60);
    const std::string text = read(appended), ending = read(report);
    fs::remove_all(dir);
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(text, complete ? "older\nhalf of it\n" : "older\n");
    EXPECT_EQ(ending.find(" unfinished append cut back to the older text, the file kept: " +
                          appended.string() + "\n") != std::string::npos,
              !complete)
        << ending;
    EXPECT_EQ(ending.find("unfinished output removed"), std::string::npos) << ending;
  }
}

// A SIGINT that a person's Ctrl-C sent to a session of typed commands ends the command alone. The
// command's shell ends after it, but a process the shell started in the same group lives through
// the first SIGINT (it only puts the signal back to its default): the run sends the signal again to
// what is left of the command once the shell has ended, and that process ends too. The shell ends
// only once that process has taken the first signal, so that the two never come as one.
TEST(SignalEndings, ACtrlCPassedToATypedCommandReachesWhatOutlivesItsShell) {
  QUBREX_REQUIRE_TOOL(testing_support::perl());  // a process that outlives one SIGINT
  const fs::path dir = fs::temp_directory_path() / ("qubrex_passed_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path report = dir / "job.out", child_pid = dir / "child.pid", took = dir / "took";
  std::ofstream(report) << "the report so far\n";
  // The child: its first SIGINT puts the signal back to its default, then says so; it writes its
  // number once its handler is in place, and lives 30 s at most.
  std::ofstream(dir / "child.pl") << "$SIG{INT} = sub { $SIG{INT} = 'DEFAULT'; open(my $g, '>', '"
                                  << took.string() << "'); close $g; };\n"
                                  << "open(my $f, '>', '" << child_pid.string() << ".new'); print $f $$; "
                                  << "close $f; rename('" << child_pid.string() << ".new', '"
                                  << child_pid.string() << "');\n"
                                  << "for (1 .. 600) { select(undef, undef, undef, 0.05) }\n";
  // The command's shell starts the child, waits for its number (10 s at most), sends SIGINT to the
  // run that waits for it and waits; on that SIGINT it ends once the child has taken it.
  std::ofstream(dir / "command.sh") << "perl " << (dir / "child.pl").string() << " &\n"
                                    << "i=0; while [ ! -s " << child_pid.string()
                                    << " ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                                    << "trap 'i=0; while [ ! -e " << took.string()
                                    << " ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done; exit 0' INT\n"
                                    << "kill -INT $PPID\n"
                                    << "wait\n";
  testing_support::ChildSetup setup;
  setup.console = (dir / "console.txt").string();
  const auto in_child = [&]() -> int {
    install_handlers(report);
    // Read by the shell of the line itself, whose parent is the run.
    platform::current().run_shell(". " + (dir / "command.sh").string(), platform::CtrlC::ends_command);
    if (!fs::exists(took)) return 10;
    std::ifstream in(child_pid);
    pid_t pid = 0;
    if (!(in >> pid) || pid <= 0) return 11;
    // The process that outlived its shell ends on the second signal: reaped here (the run adopted
    // it) or by the system once the run ignores SIGCHLD.
    for (int look = 0; look < 200; ++look) {
      int child_status = 0;
      ::waitpid(pid, &child_status, WNOHANG);
      if (::kill(pid, 0) != 0 && errno == ESRCH) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(pid, SIGKILL);
    return 12;  // still running 10 s after its shell ended
  };
  testing_support::ChildProgram run(in_child, setup);
  const int status = run.finish(60);
  const std::string console = read(dir / "console.txt");
  fs::remove_all(dir);
  ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status << "\n" << console;
  EXPECT_EQ(WEXITSTATUS(status), 0)
      << "10: the child did not take the first SIGINT, 11: the child did not start, "
         "12: the child still ran 10 s after its shell ended\n"
      << console;
}

}  // namespace
