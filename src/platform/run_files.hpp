// The run's own files: temporary files of outputs, files made new under names the run chooses,
// and what the system says of a file.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Why the system refuses to open an existing file to read it, in its own words ("too many open
// files", "permission denied"); empty when the file does not exist or opens now.
std::string open_refusal(const std::string& path);
// The system's own words for an error number (errno), in lower case: "too many open files".
std::string error_words(int error);

// The identity of a file (its device and inode), to tell whether two names, or a name and the
// standard input, are one file.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// A temporary file of the run, made to be renamed to an output's name once the output is complete:
// ".NAME.qubrex-PID-RANDOM.part" in the folder given, the random part chosen here so that no one
// can plant a file or a link at the name beforehand. It is made new (O_CREAT | O_EXCL, a link at
// the name never followed), so that it is the run's own file. create_new_file makes one under a
// name of the run's choice.
struct TemporaryFile {
  std::string path;       // its name
  std::string opened;     // a name that opens this very file while fd is open (/proc/self/fd/N), or path
  int fd = -1;            // open for reading and writing; the caller closes it
  FileIdentity identity;  // the file made, which alone is renamed (is_made_file)
};
// Makes one for the output file named `file` (its bare name) in `folder` (empty: the current
// folder); nullopt, with errno telling why, when the system makes none.
std::optional<TemporaryFile> create_temporary_file(const std::string& folder, const std::string& file);
// A file of the run made new under a name the run chooses itself (its report, check file, journal,
// working files): whatever the name holds that is not a folder (a file, a symbolic link, a named
// pipe) is removed first, the entry itself and never a file a link leads to, and the file is made
// new (O_CREAT | O_EXCL, a link never followed, close on exec), tried again when another entry takes
// the name in between; so nothing planted at the name is written through or into. nullopt, with
// errno telling why (EISDIR for a folder, EEXIST when the name is taken again and again), when the
// system makes none.
std::optional<TemporaryFile> create_new_file(const std::string& path);
// Whether the name still holds the file that was made (a plain file of that identity, not a link or
// another file put in its place): only such a file is renamed to an output's name.
bool is_made_file(const std::string& path, const FileIdentity& identity);
// The file the process reads as standard input, when it is a file of the file system (not a
// terminal or a pipe that is closed); nullopt when the system does not tell.
std::optional<FileIdentity> standard_input_identity();
// The file a name leads to (links followed); nullopt when there is none.
std::optional<FileIdentity> file_identity(const std::string& path);

}  // namespace platform
