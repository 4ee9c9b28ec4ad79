// The programs outside the build that some tests check the program's files with (a Python
// interpreter with numpy, ASE or gemmi, Ghostscript) or its system calls with (strace), found in one
// place, and what a test does when one is missing: under CI (CI=true) it fails naming the tool,
// elsewhere it is skipped with the same words. The README's test command installs them all (Debian
// packages python3-numpy, python3-ase, python3-gemmi, python3-scipy, ghostscript, strace).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

namespace testing_support {

// A program a test runs: the command that starts it (empty when none on this machine has what the
// test needs) and its name as a person installs it.
struct OutsideTool {
  std::string command;
  std::string name;
  bool present() const { return !command.empty(); }
};

// True in a CI run (the environment's CI is "true"), where a missing tool is a fault of the machine.
inline bool in_ci() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// The Python interpreter that imports `module`: Debian's /usr/bin/python3 (where the Debian
// packages put it), else the python3 first on PATH. Looked up once per module.
inline OutsideTool python_with(const std::string& module) {
  static std::mutex guard;
  static std::map<std::string, std::string> found;
  const std::lock_guard<std::mutex> lock(guard);
  auto at = found.find(module);
  if (at == found.end()) {
    std::string interpreter;
    for (const char* python : {"/usr/bin/python3", "python3"}) {
      const std::string probe = std::string(python) + " -c 'import " + module + "' > /dev/null 2>&1";
      if (std::system(probe.c_str()) == 0) {
        interpreter = python;
        break;
      }
    }
    at = found.emplace(module, interpreter).first;
  }
  return {at->second, "python3 with " + module + " (Debian package python3-" + module + ")"};
}

// Ghostscript, on PATH.
inline OutsideTool ghostscript() {
  static const bool present = std::system("command -v gs > /dev/null 2>&1") == 0;
  return {present ? "gs" : "", "Ghostscript (gs, Debian package ghostscript)"};
}

// Perl, at /usr/bin/perl (Debian's perl-base, on every Debian machine).
inline OutsideTool perl() {
  static const bool present = std::system("test -x /usr/bin/perl") == 0;
  return {present ? "/usr/bin/perl" : "", "Perl (/usr/bin/perl, Debian package perl-base)"};
}

// strace (Debian package strace), which logs the system calls a run makes: its path, found on PATH,
// for a test that starts it as the program of a run.
inline OutsideTool strace() {
  static const std::string found = [] {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
      const std::size_t end = std::min(folders.find(':', start), folders.size());
      const std::string program = folders.substr(start, end - start) + "/strace";
      if (end > start && ::access(program.c_str(), X_OK) == 0) return program;
      start = end + 1;
    }
    return std::string();
  }();
  return {found, "strace (Debian package strace)"};
}

// The words of a missing tool.
inline std::string missing_tool(const OutsideTool& tool) {
  return tool.name + " is not installed" + (in_ci() ? " (CI=true: the machine must have it)" : "");
}

// For a check inside a table, whose other cases go on without the tool: whether the tool is there;
// when it is missing, a failure naming it under CI, a line on the error stream elsewhere.
inline bool tool_for_case(const OutsideTool& tool) {
  if (tool.present()) return true;
  if (in_ci())
    ADD_FAILURE() << missing_tool(tool);
  else
    std::fprintf(stderr, "%s: its check is passed over\n", missing_tool(tool).c_str());
  return false;
}

}  // namespace testing_support

// Ends the test (or the void function it is in) when `tool` (an OutsideTool) is missing: a failure
// naming it under CI, a skip with those words elsewhere.
#define QUBREX_REQUIRE_TOOL(tool)                                        \
  do {                                                                   \
    const ::testing_support::OutsideTool& required_tool_ = (tool);       \
    if (!required_tool_.present()) {                                     \
      if (::testing_support::in_ci())                                    \
        GTEST_FAIL() << ::testing_support::missing_tool(required_tool_); \
      else                                                               \
        GTEST_SKIP() << ::testing_support::missing_tool(required_tool_); \
    }                                                                    \
  } while (false)
