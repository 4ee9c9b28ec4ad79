// The initialization file: location, creation, reading, rewriting, INIT and the viewer declaration.
#include "shell/initfile.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "shell/data_files.hpp"  // for parfile_name
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/library_files.hpp"  // for tablfile_name, wavefile_name, vdwfile_name
#include "shell/paths.hpp"
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"
#include "support/unprivileged.hpp"

namespace {

using testing_support::Session;

// A session whose initialization file is HOME/.config/kelpo/kelpo.ini, with open reports.
struct IniSession : Session {
  IniSession() {
    shell::fil_ini(filemodule::state.ini_path, filemodule::state.ini_folder);
    testing_support::open_stream(filemodule::state.report, dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(filemodule::state.check, dir / "qubrex.check", std::ios::out);
  }
  void write_ini(const std::string& text) {
    std::ofstream(filemodule::state.ini_path, std::ios::trunc) << text;
  }
  std::string ini() const { return read_file(filemodule::state.ini_path); }
};

TEST(FilIni, NewUserGetsFolderAndFiveLineFile) {
  IniSession s;
  EXPECT_EQ(filemodule::state.ini_path, (s.home / ".config/kelpo/kelpo.ini").string());
  EXPECT_TRUE(std::filesystem::is_directory(s.home / ".config/kelpo"));
  EXPECT_FALSE(std::filesystem::exists(filemodule::state.ini_path));
  shell::initqubrex();
  EXPECT_EQ(s.ini(), " FILE  DIR   \n FILE  DISP  \n FILE  TABL  \n FILE  WAVE  \n FILE  VDW   \n");
  EXPECT_NE(s.console.output.find(" kelpo initialization file is not created yet: \n " +
                                  filemodule::state.ini_path),
            std::string::npos);
  // The first run takes the shipped library as every later run does.
  EXPECT_EQ(library_files::state.tablfile_name, "LibKelpo/kelpo.tab");
  EXPECT_EQ(library_files::state.wavefile_name, "LibKelpo/WAVEF");
  EXPECT_TRUE(s.console.programs.empty());
  EXPECT_TRUE(s.console.shell_commands.empty());
}

TEST(FilIni, ExistingFolderGetsAnEmptyFileThatGivesDefaults) {
  Session s;
  std::filesystem::create_directories(s.home / ".config/kelpo");
  shell::fil_ini(filemodule::state.ini_path, filemodule::state.ini_folder);
  EXPECT_TRUE(std::filesystem::exists(filemodule::state.ini_path));
  shell::initqubrex();
  EXPECT_EQ(Session::read_file(filemodule::state.ini_path), "");
  EXPECT_EQ(library_files::state.tablfile_name, "LibKelpo/kelpo.tab");
  EXPECT_EQ(library_files::state.wavefile_name, "LibKelpo/WAVEF");
  EXPECT_NE(s.console.output.find(" no Table file declared, taking default file\n"
                                  " no WAVEF file declared, taking default file\n"),
            std::string::npos);
}

// A file that exists but cannot be read holds the user's settings: it is never replaced by a new
// one. The start-up ends naming it and the system's reason (a folder in its place is a warning);
// INIT keeps the setting for the run only.
TEST(Initqubrex, AFileThatCannotBeReadIsKept) {
  struct Case {
    const char* label;
    bool directory;  // a folder named kelpo.ini, else a file without read permission
    const char* reason;
  };
  for (const Case& c :
       {Case{"a folder", true, " it is a directory"},
        Case{"no read permission", false, " the system refused to open it: permission denied"}}) {
    SCOPED_TRACE(c.label);
    IniSession s;
    const std::string& path = filemodule::state.ini_path;
    const std::string settings = "FILE TABL /lib/kelpo.tab\nFILE WAVE /lib/WAVEF\n";
    if (c.directory) {
      std::filesystem::create_directory(path);
      s.write_file(path + "/inside", settings);
    } else {
      s.write_ini(settings);
      std::filesystem::permissions(path, std::filesystem::perms::none);
    }
    // The system lets its administrator read anything.
    testing_support::as_unprivileged_user(s.dir.parent_path(), [&] {
      if (c.directory) {
        // A folder holds no settings: a warning, and the run goes on with the defaults.
        EXPECT_NO_THROW(shell::initqubrex());
        EXPECT_NE(s.console.output.find("  the initialization file is a folder: " + path + "\n"),
                  std::string::npos)
            << s.console.output;
        EXPECT_EQ(library_files::state.tablfile_name, "LibKelpo/kelpo.tab");
      } else {
        EXPECT_THROW(shell::initqubrex(), shell::RunEnd);
        EXPECT_NE(s.console.output.find("  the initialization file cannot be read: " + path + "\n\n  " +
                                        c.reason + "\n"),
                  std::string::npos)
            << s.console.output;
      }
      shell::initwrit("TABL", "/other/kelpo.tab");
      EXPECT_NE(s.console.output.find("  it is kept as it is: FILE  TABL holds for this run only\n"),
                std::string::npos)
          << s.console.output;
    });
    if (!c.directory) std::filesystem::permissions(path, std::filesystem::perms::owner_read);
    EXPECT_EQ(Session::read_file(c.directory ? path + "/inside" : path), settings);
  }
}

// A write-protected file keeps its settings: INIT's new setting holds for the run only.
TEST(Initwrit, AWriteProtectedFileIsNotReplaced) {
  IniSession s;
  const std::string settings = "FILE TABL /lib/kelpo.tab\n";
  s.write_ini(settings);
  std::filesystem::permissions(filemodule::state.ini_path, std::filesystem::perms::owner_read);
  // The system lets its administrator write anywhere.
  testing_support::as_unprivileged_user(s.dir.parent_path(), [&] {
    shell::initwrit("TABL", "/other/kelpo.tab");
    EXPECT_NE(
        s.console.output.find("  the initialization file cannot be written: " + filemodule::state.ini_path),
        std::string::npos)
        << s.console.output;
  });
  EXPECT_EQ(s.ini(), settings);
}

// A link at the file's name (the user's own, to a file kept elsewhere) is read through, but never
// written through nor replaced: INIT's new setting holds for the run only, and the file the link
// leads to keeps its bytes.
TEST(Initwrit, ALinkIsReadButNeverWrittenThrough) {
  IniSession s;
  const std::filesystem::path elsewhere = s.home / "settings/kelpo.ini";
  std::filesystem::create_directories(elsewhere.parent_path());
  const std::string settings = "FILE TABL /lib/kelpo.tab\n";
  std::ofstream(elsewhere) << settings;
  std::filesystem::create_symlink(elsewhere, filemodule::state.ini_path);
  shell::initqubrex();
  EXPECT_EQ(library_files::state.tablfile_name, "\"/lib/kelpo.tab\"");
  shell::initwrit("TABL", "/other/kelpo.tab");
  EXPECT_NE(
      s.console.output.find("  the initialization file is a symbolic link: " + filemodule::state.ini_path +
                            "\n   the run never writes through a link, nor replaces it\n"
                            "   it keeps its former settings: FILE  TABL holds for this run only\n"),
      std::string::npos)
      << s.console.output;
  EXPECT_TRUE(std::filesystem::is_symlink(filemodule::state.ini_path));
  EXPECT_EQ(Session::read_file(elsewhere), settings);
}

TEST(Initqubrex, ReadsSettingsLines) {
  IniSession s;
  s.write_ini(
      "file tabl /lib/kelpo.tab ! the tables\n"
      "FILE WAVE \"/lib/my wave\"\n"
      "FILE VDWC 'v.dat'\n"
      "FILE TABLES x\n"
      "FILE PARA /data/mol.par\n"
      "FILE KELP anything\n"
      "FILE\n"
      "FILE ZZZZ what\n"
      "FILE WAVF /lib/last\n");
  shell::initqubrex();
  EXPECT_EQ(library_files::state.tablfile_name,
            "\"ES x\"");  // key TABL, the rest of the word starts the value
  EXPECT_EQ(library_files::state.wavefile_name, "\"/lib/last\"");
  EXPECT_EQ(library_files::state.vdwfile_name, "\"'v.dat'\"");
  EXPECT_EQ(data_files::state.parfile_name, "mol.par");
  EXPECT_NE(s.console.output.find("\n Warning, unknown keyword in line:  FILE ZZZZ what\n in file:  "),
            std::string::npos);
  // the warning names the file, the line and the field
  EXPECT_NE(s.console.output.find("kelpo.ini, line 8, field keyword after FILE 'ZZZZ'"), std::string::npos)
      << s.console.output;
  EXPECT_EQ(s.console.output.find("KELP"), std::string::npos);
}

// A line of any length counts whole: a library path cut at a fixed width would name another file,
// and a rewritten file would keep the other settings cut.
TEST(Initqubrex, LongLinesCountWhole) {
  IniSession s;
  const std::string folder = "/lib/" + std::string(320, 'l');
  const std::string dir = "/work/" + std::string(310, 'w') + "/";
  s.write_ini("FILE TABL " + folder + "/kelpo.tab\nFILE WAVE " + folder +
              "/WAVEF ! the wave functions\nFILE DIR " + dir + "\n");
  shell::initqubrex();
  EXPECT_EQ(library_files::state.tablfile_name, "\"" + folder + "/kelpo.tab\"");
  EXPECT_EQ(library_files::state.wavefile_name, "\"" + folder + "/WAVEF\"");
  std::string workdir;
  shell::directory(workdir);
  EXPECT_EQ(workdir, dir);
  shell::initwrit("VDWC", "v.dat");
  EXPECT_EQ(s.ini(), "FILE TABL " + folder + "/kelpo.tab\nFILE WAVE " + folder + "/WAVEF\nFILE DIR " + dir +
                         "\nFILE  VDWC   v.dat\n");
}

// Without HOME (unset or empty) there is no initialization file: none is made at the root of the
// file system, the defaults are taken with a warning, and INIT keeps its settings for the run.
TEST(FilIni, NoHomeFolderMeansNoFile) {
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    Session s;
    if (home == nullptr) {
      s.console.environment.erase("HOME");
    } else {
      s.console.environment["HOME"] = home;
    }
    filemodule::state.ini_path = "unchanged";
    shell::fil_ini(filemodule::state.ini_path, filemodule::state.ini_folder);
    EXPECT_EQ(filemodule::state.ini_path, "");
    EXPECT_EQ(filemodule::state.ini_folder, "");
    testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
    shell::initqubrex();
    EXPECT_EQ(library_files::state.tablfile_name, "LibKelpo/kelpo.tab");
    EXPECT_NE(
        s.console.output.find("  no initialization file: the environment variable HOME is not set (or is "
                              "empty)\n   kelpo.ini is neither read nor written\n"),
        std::string::npos)
        << s.console.output;
    EXPECT_EQ(s.console.output.find("not created yet"), std::string::npos);
    s.console.input = {"TABL", "/t/kelpo.tab", "EXIT"};
    shell::librqubrex();
    EXPECT_EQ(library_files::state.tablfile_name, "/t/kelpo.tab");
    EXPECT_NE(s.console.output.find("nothing is written: FILE  TABL holds for this run only"),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(s.home));
    EXPECT_TRUE(std::filesystem::is_empty(s.dir.parent_path() / "tmp"));
  }
}

TEST(Initwrit, OneKeyReplacesItsLinesAtTheEnd) {
  IniSession s;
  s.write_ini(
      "FILE DIR /w\n! a comment\nFILE TABL /a\nFILE WAVE /b\n  FILE  VDW /c  ! note\nFILE TABL /d\n"
      "FILE DISP gv\nOTHER line\nFILE PARA m.par\nFILE KELP k\n");
  shell::initwrit("TABL", "  /new/kelpo.tab  ");
  EXPECT_EQ(
      s.ini(),
      "FILE DIR /w\nFILE WAVE /b\nFILE  VDW /c\nFILE DISP gv\nOTHER line\nFILE PARA m.par\nFILE KELP k\n"
      "FILE  TABL   /new/kelpo.tab\n");
}

TEST(Initwrit, KeepsEveryOtherLineOfALongFile) {
  IniSession s;
  std::string text;
  for (int i = 0; i < 40; ++i) text += "FILE KELP k" + std::to_string(i) + "\n";
  s.write_ini(text);
  shell::initwrit("TABL", "t");
  EXPECT_EQ(s.ini(), text + "FILE  TABL   t\n");
}

TEST(Librqubrex, ConsoleDialogue) {
  IniSession s;
  s.write_ini("FILE TABL /a\nFILE WAVE /b\n");
  library_files::state.tablfile_name = "/a";
  s.console.input = {"tabl", "", " tabl", "vdwc", "", "wavf", "/w2", "exit"};
  shell::librqubrex();
  EXPECT_EQ(s.ini(),
            "FILE WAVE /b\nFILE  TABL   /a\nFILE  VDWC   LibKelpo/vdw_LJ_ER_uff.dat\nFILE  WAVF   /w2\n");
  EXPECT_NE(s.console.output.find(" TAB\n Command not known:\n"), std::string::npos);
  EXPECT_NE(s.console.output.find(" qubrex >  \n"), std::string::npos);  // main menu at EXIT
  EXPECT_EQ(library_files::state.wavefile_name, "/w2");
}

TEST(Librqubrex, ClosedConsoleEndsAfterThreeFailedReads) {
  IniSession s;
  s.console.input = {"", "  "};
  shell::librqubrex();
  EXPECT_NE(s.console.output.find(" qubrex >  \n"), std::string::npos);
}

TEST(Librqubrex, StopEndsTheRun) {
  IniSession s;
  s.console.input = {"STOP"};
  EXPECT_THROW(shell::librqubrex(), shell::RunEnd);
}

TEST(InitDispFile, LastDispLineWinsAndWindowsDefault) {
  {
    IniSession s;
    s.write_ini("FILE DISP\nFILE DISP gv\nFILE DISP \"/usr/bin/evince\"\n");
    shell::init_disp_file();
    EXPECT_EQ(library_files::state.viewer_prog, "\"/usr/bin/evince\"");
  }
  {
    IniSession s;
    s.console.environment["OS"] = "Windows_NT";
    s.console.environment["APPDATA"] = s.home.string();
    shell::fil_ini(filemodule::state.ini_path, filemodule::state.ini_folder);
    shell::init_disp_file();
    EXPECT_EQ(library_files::state.viewer_prog, "C:\\Program Files\\Ghostgum\\gsview\\gsview32.exe");
  }
}

}  // namespace
