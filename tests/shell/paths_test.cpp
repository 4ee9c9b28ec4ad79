// Directory normal form, path splits and the FILE DIR line of the initialization file.
#include "shell/paths.hpp"

#include <gtest/gtest.h>

#include "shell/filemodule.hpp"
#include "support/session.hpp"

namespace {

using testing_support::Session;

TEST(Dirfilast, NormalFormBySystem) {
  struct Case {
    const char* os_env;  // value of OS (Windows sets it)
    const char* system;  // platform probe
    const char* in;
    const char* out;
  };
  for (const Case& c :
       {Case{"Windows_NT", "WINDOWS", "\"C:/data/run1\"", "C:\\data\\run1\\"},
        Case{"", "LINUX", "/home/u/run1", "/home/u/run1/"},
        Case{"", "LINUX", "/home/u/run1/", "/home/u/run1/"}, Case{"", "LINUX", "  'a\\b'  ", "a/b/"},
        Case{"", "LINUX", ".", ""}, Case{"", "OTHER", "a\\b", "a\\b\\"}, Case{"", "OTHER", "a/b", "a/b/"},
        Case{"", "OTHER", "ab", "ab"}}) {
    Session s;
    if (*c.os_env) s.console.environment["OS"] = c.os_env;
    s.console.os = c.system;
    std::string dir = c.in;
    shell::dirfilast(dir);
    EXPECT_EQ(dir, c.out) << c.in;
  }
}

TEST(Dirfilast, BlankNameReturnsWithoutConsoleLine) {
  Session s;
  std::string dir = "   ";
  shell::dirfilast(dir);
  EXPECT_EQ(dir, "");
  EXPECT_EQ(s.console.output, "");
  dir = "/x";
  shell::dirfilast(dir);
  EXPECT_EQ(s.console.output, " operating system linux\n");
}

TEST(Diremove, FileNamePart) {
  for (auto [in, out] :
       std::initializer_list<std::pair<const char*, const char*>>{{"C:\\data\\mol.par", "mol.par"},
                                                                  {"dir/sub/", "sub"},
                                                                  {"mol.par", "mol.par"},
                                                                  {"\"/a/b c\"", "b c"}}) {
    std::string path = in;
    shell::diremove(path);
    EXPECT_EQ(path, out) << in;
  }
}

TEST(Dirget, SplitsOrLeavesTheDirectory) {
  std::string path = "/home/u/grid.cube", dir = "keep";
  shell::dirget(path, dir);
  EXPECT_EQ(path, "grid.cube");
  EXPECT_EQ(dir, "/home/u/");
  path = "grid.cube";
  shell::dirget(path, dir);
  EXPECT_EQ(path, "grid.cube");
  EXPECT_EQ(dir, "/home/u/");
}

TEST(Directory, FirstUncommentedExactFileDirLine) {
  Session s;
  filemodule::state.ini_path = s.write_file("kelpo.ini",
                                            "!FILE DIR /commented\n"
                                            "FILE DIRECTORY /no\n"
                                            "file dir /lower/case/not/taken\n"
                                            "  FILE   DIR   /data/run  ! note\n"
                                            "FILE DIR /second\n")
                                   .string();
  std::string dir = "unchanged";
  shell::directory(dir);
  EXPECT_EQ(dir, "/data/run/");
}

TEST(Directory, MissingFileLeavesTheDirectory) {
  Session s;
  filemodule::state.ini_path = (s.dir / "none.ini").string();
  std::string dir = "/kept/";
  shell::directory(dir);
  EXPECT_EQ(dir, "/kept/");
  EXPECT_EQ(s.console.output,
            " cannot open kelpo initialization file:\n " + filemodule::state.ini_path + "\n");
}

}  // namespace
