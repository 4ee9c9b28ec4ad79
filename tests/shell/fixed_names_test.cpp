// The files the program makes under names it chooses itself (its report, check file and journal,
// INTE's working files, pot.fmt, zatomic.grd, axis.pdb, ...): whatever is planted at such a name in
// a shared folder (a link to another file, a link to no file, a named pipe, another name of a file)
// is never written through or into, a link's target is never made, and the file of the name is the
// program's own, with its text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "shell/filemodule.hpp"
#include "shell/writers.hpp"  // for write
#include "support/session.hpp"

namespace {

namespace fs = std::filesystem;
using filemodule::Stream;
using testing_support::Session;

const Stream kUnit = filemodule::unit_stream(31);
const std::string kNotes = "a user's notes\n";
const std::string kText = "new text\n";

struct Folder : Session {
  Folder() { open_report_and_check(); }
};

// Writes kText under the name as one of the program's writers does; a failure, with the file code's
// reason, when it could not.
struct Writer {
  const char* label;
  std::function<filemodule::FileOutcome(const std::string& name)> write;
};

// The outcome of the writer's own check of what it wrote.
filemodule::FileOutcome checked(const std::string& name, bool ok) {
  return ok ? filemodule::FileOutcome::done(name) : filemodule::FileOutcome::refused(name, "not as written");
}

const std::vector<Writer> kWriters = {
    {"a report made new",
     [](const std::string& name) {
       filemodule::FileStream out;
       if (filemodule::FileOutcome made = filemodule::open_new_file(out, name); !made) return made;
       out << kText;
       out.close();
       return checked(name, !out.fail());
     }},
    {"a working file made again and read back",
     [](const std::string& name) {
       if (filemodule::FileOutcome opened = filemodule::open_working_file(kUnit, name); !opened)
         return opened;
       filemodule::write(kUnit, kText);
       filemodule::FileStream& f = filemodule::unit(kUnit);
       f.flush();
       f.seekg(0);
       std::string line;
       const bool read_back = static_cast<bool>(std::getline(f, line)) && line + "\n" == kText;
       filemodule::close_unit(kUnit);
       return checked(name, read_back);
     }},
    {"a staged output of a fixed name",
     [](const std::string& name) {
       if (filemodule::FileOutcome opened = filemodule::open_unit(kUnit, name, filemodule::OpenMode::fixed);
           !opened)
         return opened;
       filemodule::write(kUnit, kText);
       return filemodule::close_unit_checked(kUnit);
     }},
    {"a stream of the caller's own under a fixed name",
     [](const std::string& name) {
       filemodule::FileStream out;
       if (filemodule::FileOutcome staged = filemodule::stage_fixed_file(out, name); !staged) return staged;
       out << kText;
       return filemodule::close_file(out, name);
     }},
    {"a file made for a reader of the run's own",
     [](const std::string& name) {
       {
         filemodule::FileStream out;
         if (filemodule::FileOutcome made = filemodule::hold_made_file(out, name); !made) return made;
         out << kText;
       }
       filemodule::release_made_file(name);
       return filemodule::FileOutcome::done(name);
     }},
};

TEST(FixedNames, NothingPlantedAtTheNameIsWrittenThroughOrInto) {
  struct Plant {
    const char* label;
    // Plants at `name` what leads to `target` (a file outside the folder).
    std::function<void(const fs::path& name, const fs::path& target)> plant;
    bool target_exists;
  };
  const std::vector<Plant> plants = {
      {"a link to a file",
       [](const fs::path& name, const fs::path& target) { fs::create_symlink(target, name); }, true},
      {"a link to no file",
       [](const fs::path& name, const fs::path& target) {
         fs::remove(target);
         fs::create_symlink(target, name);
       },
       false},
      {"another name of a file",
       [](const fs::path& name, const fs::path& target) { fs::create_hard_link(target, name); }, true},
      {"a named pipe",
       [](const fs::path& name, const fs::path&) { ASSERT_EQ(::mkfifo(name.c_str(), 0600), 0); }, true},
      {"nothing", [](const fs::path&, const fs::path&) {}, true},
  };
  for (const Writer& w : kWriters) {
    for (const Plant& p : plants) {
      SCOPED_TRACE(std::string(w.label) + ", " + p.label);
      Folder f;
      const fs::path target = f.home / "elsewhere/notes";
      fs::create_directories(target.parent_path());
      std::ofstream(target) << kNotes;
      const fs::path name = f.dir / "fixed.dat";
      p.plant(name, target);
      // A reader of the pipe that does not wait: the writer never waits for it, and what it would
      // write into the pipe is read here.
      const int reader =
          fs::is_fifo(fs::symlink_status(name)) ? ::open(name.c_str(), O_RDONLY | O_NONBLOCK) : -1;
      EXPECT_TRUE(w.write(name.string()));
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(name)));
      EXPECT_EQ(Session::read_file(name), kText);
      EXPECT_EQ(fs::exists(target), p.target_exists);
      if (p.target_exists) {
        EXPECT_EQ(Session::read_file(target), kNotes);
      }
      if (reader >= 0) {
        char byte = 0;
        EXPECT_LE(::read(reader, &byte, 1), 0);
        ::close(reader);
      }
      for (const auto& entry : fs::directory_iterator(f.dir))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".part")) << entry.path();
    }
  }
}

// A folder at the name is no file of the program's: each writer refuses it, and it stays.
TEST(FixedNames, AFolderAtTheNameIsRefused) {
  for (const Writer& w : kWriters) {
    SCOPED_TRACE(w.label);
    Folder f;
    const fs::path name = f.dir / "fixed.dat";
    fs::create_directories(name / "inside");
    const filemodule::FileOutcome written = w.write(name.string());
    EXPECT_FALSE(written);
    EXPECT_TRUE(fs::is_directory(name / "inside"));
    // The outputs' writers say so, not that the disk may be full.
    const std::string label = w.label;
    if (label.find("staged output") != std::string::npos || label.find("caller's own") != std::string::npos) {
      EXPECT_NE(filemodule::write_failure_words(written).find("directory"), std::string::npos)
          << filemodule::write_failure_words(written);
    }
  }
}

// INCL reads the replay file the run made and holds, even when another file takes its name before
// the reader opens it; any other name is read as it is.
TEST(FixedNames, AReaderOfTheRunReadsTheFileMadeWhateverTakesItsName) {
  Folder f;
  const std::string name = (f.dir / "replay.incl").string();
  {
    filemodule::FileStream out;
    ASSERT_TRUE(filemodule::hold_made_file(out, name));
    out << kText;
  }
  fs::remove(name);
  f.write_file("replay.incl", "SYST planted\n");
  const auto read_as_incl = [&name]() {
    filemodule::FileStream in;
    EXPECT_TRUE(filemodule::open_for_reading(in, name));
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(read_as_incl(), kText);
  filemodule::release_made_file(name);
  EXPECT_EQ(read_as_incl(), "SYST planted\n");
}

}  // namespace
