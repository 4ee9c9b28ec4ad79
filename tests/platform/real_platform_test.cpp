// The real platform: the running program's own path, and the end of a run on a fault no code catches.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/interrupts.hpp"  // for set_interrupt_reports
#include "platform/platform.hpp"
#include "platform/test_folder.hpp"         // for add_unfinished
#include "platform/unfinished_outputs.hpp"  // for add_unfinished_output

TEST(RealPlatform, TellsTheRunningProgramsOwnPath) {
  platform::install(nullptr);
  const std::filesystem::path program = platform::current().executable_path();
  ASSERT_FALSE(program.empty());
  EXPECT_TRUE(program.is_absolute());
  // This is the name of the test executable itself, so renaming that program means changing it
  // here too.
  EXPECT_EQ(program.filename(), "qubrex_platform_tests");
  EXPECT_TRUE(std::filesystem::is_regular_file(program));
}

// An exception that leaves a worker thread cannot reach the run's error handling: the run still
// ends in words, with a failure status, and removes the output it was writing.
TEST(RealPlatform, AFaultNoCodeCatchesEndsTheRunInWordsAndRemovesUnfinishedOutputs) {
  namespace fs = std::filesystem;
  // The process number keeps test programs running at the same time apart; a folder left under a
  // reused number is cleared before use.
  const fs::path dir = fs::temp_directory_path() / ("qubrex_fault_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path report = dir / "job.out", temporary = dir / ".map.cube.part", console = dir / "console.txt";
  std::ofstream(report) << "the report so far\n";
  std::ofstream(temporary) << "half a map\n";
  struct Case {
    // An exception_ptr lets one table hold faults of different types, each rethrown with its own
    // type in the child.
    std::exception_ptr fault;
    const char* words;
  };
  const Case cases[] = {
      {std::make_exception_ptr(std::bad_alloc()), " not enough memory for the calculation asked\n"},
      {std::make_exception_ptr(std::logic_error("raw library text")), " the calculation cannot go on"},
  };
  for (const Case& c : cases) {
    // Written again in each round, because the child of the round before is expected to have
    // removed it.
    std::ofstream(temporary) << "half a map\n";
    // The fault ends the whole process, so it happens in a child while the test process judges the
    // exit status and the files left behind.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      // Opening with "w" empties the console file for each case. Status 127 tells a failed
      // redirection from the expected 1.
      if (!std::freopen(console.c_str(), "w", stdout)) _exit(127);
      platform::install(nullptr);
      platform::set_interrupt_reports(report.string(), "");
      platform_tests::add_unfinished(temporary, (dir / "map.cube").string());
      platform::current().install_interrupt_handlers();
      // An exception leaving a thread's function calls std::terminate, so no try block around
      // join() could catch it. The _exit(0) after it is reached only if the fault was swallowed,
      // and then fails the status check.
      std::thread([&] { std::rethrow_exception(c.fault); }).join();
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A plain abort would end the child by SIGABRT, which is no normal exit and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(fs::exists(temporary));
    std::ifstream in(report);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The report is not made anew between cases, so the search wants the banner directly followed
    // by this case's own words.
    EXPECT_NE(text.find("### ERROR DETECTED !! PROGRAM RUN ABORTED ###\n" + std::string(c.words)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(" unfinished output removed, not written: " + (dir / "map.cube").string()),
              std::string::npos);
    std::ifstream shown(console);
    const std::string out((std::istreambuf_iterator<char>(shown)), std::istreambuf_iterator<char>());
    EXPECT_NE(out.find(c.words), std::string::npos) << out;
    // The exception's own text and type name must stay off the console; only the prepared words
    // may appear there.
    EXPECT_EQ(out.find("raw library text"), std::string::npos);
    EXPECT_EQ(out.find("bad_alloc"), std::string::npos);
  }
  fs::remove_all(dir);
}
