// Directory normal form, path splits and the FILE DIR line of the initialization file.
#include "shell/paths.hpp"
#include "shell/initfile.hpp"   // for directory
#include "shell/path_text.hpp"  // for diremove, dirget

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
  // Quotes and outer blanks go, and a closing separator is added unless already there. Windows
  // also turns slashes into backslashes. For OTHER the separator is the one found in the name: a\b
  // gains a backslash, a/b a slash, and ab, which has neither, stays bare. A lone dot becomes the
  // empty string.
  for (const Case& c : {Case{"Windows_NT", "WINDOWS", "\"C:/data/run1\"", "C:\\data\\run1\\"},
                        Case{"", "LINUX", "/home/u/run1", "/home/u/run1/"},
                        Case{"", "LINUX", "/home/u/run1/", "/home/u/run1/"},
                        // On Linux a backslash is an ordinary character of a folder's name.
                        Case{"", "LINUX", "  'a\\b'  ", "a\\b/"}, Case{"", "LINUX", ".", ""},
                        Case{"", "OTHER", "a\\b", "a\\b\\"}, Case{"", "OTHER", "a/b", "a/b/"},
                        Case{"", "OTHER", "ab", "ab"}}) {
    // A fresh session for each case keeps the OS variable and system of one case out of the next.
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
  // The whole console text is compared, so this single line also shows that the blank name added
  // nothing.
  EXPECT_EQ(s.console.output, " operating system linux\n");
}

// The separators are those of the running system: on Linux a backslash is part of the name.
TEST(Diremove, FileNamePart) {
  struct Case {
    const char* system;
    const char* in;
    const char* out;
  };
  // Windows cuts at the last of either separator, Linux at the last slash only. A closing slash is
  // dropped before the cut, so dir/sub/ gives sub and not an empty name.
  for (const Case& c :
       {Case{"WINDOWS", "C:\\data\\mol.par", "mol.par"}, Case{"WINDOWS", "a/b\\c.xyz", "c.xyz"},
        Case{"LINUX", "C:\\data\\mol.par", "C:\\data\\mol.par"}, Case{"LINUX", "d/a\\b.xyz", "a\\b.xyz"},
        Case{"LINUX", "dir/sub/", "sub"}, Case{"LINUX", "mol.par", "mol.par"},
        Case{"LINUX", "\"/a/b c\"", "b c"}}) {
    Session s;
    s.console.os = c.system;
    std::string path = c.in;
    shell::diremove(path);
    EXPECT_EQ(path, c.out) << c.system << " " << c.in;
    // dirget must leave the same file name as diremove; the directory it splits off is not
    // compared here.
    std::string bare = c.in, dir;
    shell::dirget(bare, dir);
    EXPECT_EQ(bare, c.out) << c.system << " " << c.in;
  }
}

TEST(Dirget, SplitsOrLeavesTheDirectory) {
  std::string path = "/home/u/grid.cube", dir = "keep";
  shell::dirget(path, dir);
  EXPECT_EQ(path, "grid.cube");
  EXPECT_EQ(dir, "/home/u/");
  // A bare name has no directory to give, so dir keeps the value from the call before. Callers can
  // thus preset a directory and have it survive.
  path = "grid.cube";
  shell::dirget(path, dir);
  EXPECT_EQ(path, "grid.cube");
  EXPECT_EQ(dir, "/home/u/");
}

TEST(Directory, FirstUncommentedExactFileDirLine) {
  Session s;
  // The first three lines must be passed over: a comment, a longer word than DIR, and lower case.
  // The fourth matches despite its extra blanks, loses the note after the exclamation mark and
  // gains a closing slash. It also wins over the later /second.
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

// A file that cannot be opened is told on the console with its path, and the call returns normally
// with the caller's directory untouched.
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
