// Where the files of the atomic library (atomic tables, wave functions) are found.
//
// A file named in kelpo.ini is taken as given, then inside the working directory. A named pipe is
// read whole to its writer's end, and read again from that text (filemodule::open_for_reading); one that
// no program writes into is refused as a missing file is, with its reason, never waited for. When
// kelpo.ini names none (the default name "LibKelpo/<file>" stands in its place), or names a file
// that is not there, the shipped library is taken: LibKelpo/ beside the program (the build tree), then
// LibKelpo/ of the installed tree (share/qubrex/ of the prefix), then LibKelpo/ from the directory
// the program was started in and inside the working directory. So a new user's run finds the
// library from any directory.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace library_files {

// The library settings of kelpo.ini (the INIT dialogue sets them): the files of the atomic library
// and of the van der Waals coefficients as declared, then as found, and the programs it names.
struct State {
  std::string tablfile_name;   // FILE TABL: the atomic tables file
  std::string wavefile_name;   // FILE WAVE: the wave functions
  std::string vdwfile_name;    // FILE VDWC: the van der Waals coefficients
  std::string viewer_prog;     // FILE DISP: the viewer of the PostScript plots
  std::string converter_prog;  // FILE TBCV: the converter of tape41 files
};

inline State state;
inline void reset() { state = State{}; }

}  // namespace library_files

namespace shell {

// Folder of the shipped atomic library, and the name kelpo.ini's missing lines default to.
inline constexpr std::string_view kLibraryFolder = "LibKelpo";
// The shipped van der Waals coefficients file (per-type Lennard-Jones: its name holds LJ and ER).
inline constexpr std::string_view kVdwCoefficientsFile = "vdw_LJ_ER_uff.dat";

struct LibraryFile {
  std::string path;  // the file to open; when nothing was found, the name to report as missing
  bool found = false;
  bool in_place_of_declared = false;  // the shipped file, taken for a declared file that is missing
  // Why the declared file, which exists, cannot be read (a named pipe that no program writes into,
  // a file the system refuses to open); empty when it is missing or was read.
  std::string refused;
};

// The places of a file of the shipped library, in the order they are tried.
std::vector<std::string> shipped_library_paths(std::string_view file_name);

// The file find_library_file takes, found quietly (no warning, no check-file lines).
LibraryFile locate_library_file(std::string_view declared, std::string_view file_name);

// The file locate_library_file takes, found by looks alone: the first of its places that holds an
// entry other than a folder (a named pipe too); nothing is opened or read. The start-up knows the
// library's files by it, so that no output replaces them, before any command reads them.
LibraryFile look_up_library_file(std::string_view declared, std::string_view file_name);

// Finds one library file. declared is the name from kelpo.ini (quoted or not, possibly blank or
// the default name); file_name is the shipped file of that role ("kelpo.tab", "WAVEF"); key is
// the kelpo.ini key that names it ("TABL", "WAVE"), used in the warning given when the declared
// file is missing and the shipped one is taken instead.
LibraryFile find_library_file(std::string_view declared, std::string_view file_name, std::string_view key);

// A library file's text as read on its one open, read as a file is: from its start, with a position
// of its own.
class TextStream final : public std::istringstream {
 public:
  bool is_open() const { return open_; }
  void open_text(const std::string& text);
  void close();

 private:
  bool open_ = false;
};

// One loading of the library (the species data of a command, the van der Waals coefficients): while
// one lives, each library file it finds is opened once, its text read whole on the descriptor of
// that open, and every later look for that file or read of it within the loading takes that text, so
// that what is put at its name meanwhile is not read. The next loading opens the files afresh: a file
// edited between two commands is read as it is by the second. Loadings may nest; the outermost ends
// the reading. A file that could not be opened is tried again at its next look (INIT may have
// mended it).
class LibraryLoading {
 public:
  LibraryLoading();
  ~LibraryLoading();
  LibraryLoading(const LibraryLoading&) = delete;
  LibraryLoading& operator=(const LibraryLoading&) = delete;
};

// Opens the library file `path` on `stream`, from its start: the text a loading read of it already,
// else the file, opened once (read-only, never waited for: filemodule::open_for_reading) and read
// whole on that descriptor. A line too long for a text file of lines ends the text one character past
// the readers' bound, so that a reader refuses it where it meets it. False, the stream closed, where
// it cannot be opened or is a folder; `why` then says why where the file is there but cannot be read.
bool open_library_text(TextStream& stream, const std::string& path, std::string* why = nullptr);

}  // namespace shell
