// A clean session for a test: a temporary working directory and HOME, a scripted platform
// installed, and every module's state reset.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "platform/scripted_platform.hpp"

namespace testing_support {

class Session {
 public:
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  std::filesystem::path dir;   // working directory of the test (also the current directory)
  std::filesystem::path home;  // HOME of the test
  platform::ScriptedPlatform console;

  // Opens the run's report and check file in dir, as the start-up does, for a test that drives a
  // dialogue or a writer without the start-up.
  void open_report_and_check() const;
  // Writes a file under dir and returns its full path.
  std::filesystem::path write_file(const std::string& name, const std::string& text) const;
  // Whole contents of a file (empty when missing).
  static std::string read_file(const std::filesystem::path& path);
  // Runs the program in-process with these arguments; returns its exit status
  // (link qubrex_testing_app to use it).
  int run(const std::vector<std::string>& args);

 private:
  std::filesystem::path old_cwd_;
};

// Resets the global state of every module (called by Session too).
void reset_all_modules();

}  // namespace testing_support
