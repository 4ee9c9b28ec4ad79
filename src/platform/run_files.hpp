// The run's own files: temporary files of outputs, files made new under names the run chooses,
// and what the system says of a file.
#pragma once

#include <cstdint>
#include <ios>
#include <istream>  // for iostream
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_identity.hpp"  // for FileIdentity, FileVersion

namespace platform {

// Why the system refuses to open an existing file to read it, in its own words ("too many open
// files", "permission denied"); empty when the file does not exist or opens now.
std::string open_refusal(const std::string& path);
// The system's own words for an error number (errno), in lower case: "too many open files".
std::string error_words(int error);

// The file open on a descriptor as it stands now (fstat): nullopt when the system does not tell.
std::optional<FileVersion> version_of(int fd);

// A temporary file of the run, made to be renamed to an output's name once the output is complete:
// ".NAME.qubrex-PID-RANDOM.part" in the folder given, the random part chosen here so that no one
// can plant a file or a link at the name beforehand. It is made new (O_CREAT | O_EXCL, a link at
// the name never followed), so that it is the run's own file. create_new_file makes one under a
// name of the run's choice.
struct TemporaryFile {
  std::string path;       // its name
  int fd = -1;            // open for reading and writing; the caller closes it
  FileIdentity identity;  // the file made, which alone is renamed (is_made_file)
};
// Makes one for the output file named `file` (its bare name) in `folder` (empty: the current
// folder); nullopt, with errno telling why, when the system makes none.
std::optional<TemporaryFile> create_temporary_file(const std::string& folder, const std::string& file);
// Whether a bare name is that of a temporary file made by the process numbered `process` (its
// number as a text), as a later run recognises what a run killed outright left.
bool is_temporary_name(std::string_view name, const std::string& process);
// A file of the run made new under a name the run chooses itself (its report, check file, journal,
// working files): whatever the name holds that is not a folder (a file, a symbolic link, a named
// pipe) is removed first, the entry itself and never a file a link leads to, and the file is made
// new (O_CREAT | O_EXCL, a link never followed, close on exec), tried again when another entry takes
// the name in between; so nothing planted at the name is written through or into. nullopt, with
// errno telling why (EISDIR for a folder, EEXIST when the name is taken again and again), when the
// system makes none.
std::optional<TemporaryFile> create_new_file(const std::string& path);
// A file of the run made at a name that holds nothing, never removing what holds it: made new
// (O_CREAT | O_EXCL, a link never followed, close on exec) or not at all. nullopt, with errno telling
// why: EEXIST when the name holds a file, a folder, a named pipe or a link (one that leads to no file
// too), which stays as it is.
std::optional<TemporaryFile> create_exclusive_file(const std::string& path);
// Whether the entry at the name (itself, a link not followed) is another user's that its folder
// keeps from this process: a folder with the sticky bit (1777, 3775), where only the owner of a file,
// of the folder, or a privileged process removes or replaces it.
bool folder_keeps(const std::string& path);
// The same for the entry a look or a judge found there already, owned by the user numbered `owner`:
// the name is not looked at again.
bool folder_keeps(const std::string& path, long owner);
// A name that opens the file held open on fd, whatever is put at its path meanwhile
// (/proc/self/fd/N), for a reader of a file the run made; empty when the system has none.
std::string descriptor_path(int fd, const FileIdentity& identity);
// Whether the name still holds the file that was made (a plain file of that identity, not a link or
// another file put in its place): only such a file is renamed to an output's name.
bool is_made_file(const std::string& path, const FileIdentity& identity);
// Renames a file to a name that holds nothing, never replacing what holds it: 0 when done, EEXIST
// (nothing renamed) when the name holds a file or a link, else the system's error. Where the file
// system has no such rename, by a second name and the removal of the first; where it has no second
// names either, by a rename once the name is found free.
int rename_without_replacing(const std::string& from, const std::string& to);
// Removes the entry at a name only where it is the plain file a look judged (`judged`), and never
// another entry put at the name after that look: the entry is renamed aside first, to a name of the
// run's own beside it (".NAME.qubrex-PID-RANDOM.gone", made without replacing anything), and looked
// at there; the judged file is removed under that name, and any other entry is given its name back
// at once (where a third entry took the name in that instant, the second stays under the name aside,
// which no run removes). 0 when removed; ESTALE when the name held another entry, or none; else the
// system's error, nothing removed. What stays open: unlink(2) takes a name, not a descriptor, so a
// process of a user who may write the folder, that finds the random name aside in the instant
// between its look and its removal and puts another entry there, would have that entry removed.
// `plain_file`: only a plain file is removed (a device a look found is never removed); else any
// entry but a folder, as judged.
int remove_judged(const std::string& path, const FileIdentity& judged, bool plain_file = true);
// The file the process reads as standard input, when it is a file of the file system (not a
// terminal or a pipe that is closed); nullopt when the system does not tell.
std::optional<FileIdentity> standard_input_identity();
// The file a name leads to (links followed); nullopt when there is none.
std::optional<FileIdentity> file_identity(const std::string& path);

// A file of the run's own from its making to its end, the one way the run makes its files:
//  - temporary(): the temporary file of an output, made new beside the output's name (".NAME.qubrex-
//    PID-RANDOM.part", never a link followed) and registered for the abnormal end and the lock
//    record until it ends; commit() gives it the output's name, discard() (or the destructor)
//    removes it;
//  - made_new(): a file the run makes under a name it chooses itself (create_new_file), which is
//    the file itself: nothing to commit, the destructor only closes what it still holds;
//    made_exclusive() the same at a name that holds nothing (create_exclusive_file), never removing
//    what another holds.
// The file is written on the descriptor it was made with (a FileStream takes it), never opened
// again by its name: no permission of the file (a umask that leaves it read-only) nor a limit on
// open files can make a second open fail, and nothing put at the name meanwhile is written.
class RunFile {
 public:
  RunFile() = default;
  ~RunFile() { discard(); }
  RunFile(RunFile&& other) noexcept;
  RunFile& operator=(RunFile&& other) noexcept;
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  // The temporary file of the output `final_name`, in `folder` (empty: the output's own folder).
  // What the output's name holds now is what the commit may replace.
  static RunFile temporary(const std::string& final_name, const std::string& folder = {});
  // The same where the caller looked at the name already: `replaceable` is what the commit may
  // replace (none: nothing at the name is ever replaced), and the name is not looked at again.
  static RunFile temporary(const std::string& final_name, const std::string& folder,
                           const std::optional<FileIdentity>& replaceable);
  static RunFile made_new(const std::string& path);
  static RunFile made_exclusive(const std::string& path);

  // Whether the file was made; error() is the system's error when not.
  explicit operator bool() const { return made_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  const FileIdentity& identity() const { return identity_; }
  // The descriptor it was made with (-1 once handed over); release_descriptor hands it to a
  // stream, which closes it; the file stays this one's to commit or discard.
  int descriptor() const { return fd_; }
  int release_descriptor();
  // Whether the name still holds the file made (not a file or a link put in its place).
  bool is_made() const;
  // Gives the temporary file the name `final_name`: 0 when done; EEXIST, nothing renamed, when
  // the name holds a file that came after the output was opened (another run's output of the same
  // name), which stays; ESTALE when the temporary file was replaced by another file or a link;
  // else the system's error of the rename. The file stays this one's until it is committed. The
  // name is looked at only when it holds something and the output may replace what it held.
  int commit(const std::string& final_name);
  // Removes the temporary file (when it is still the one made) and ends its registration.
  void discard();
  // What the output's name held when the output was first asked for (none: nothing), which alone
  // the commit may replace; an output let go unwritten and staged again keeps what was asked.
  const std::optional<FileIdentity>& replaceable() const { return replaceable_; }
  void keep_replaceable(const std::optional<FileIdentity>& held) { replaceable_ = held; }

 private:
  // Takes over the file just made, or keeps the system's error when none was.
  void take(const std::optional<TemporaryFile>& made);

  std::string path_;
  int fd_ = -1;
  FileIdentity identity_;
  bool made_ = false;
  bool temporary_ = false;
  int slot_ = -1;
  int error_ = 0;
  // What the output's name held when the output was opened (none: nothing).
  std::optional<FileIdentity> replaceable_;
};

// A file appended to in place (an output that cannot be staged): the end it had before the output,
// which the run gives back when the output is not completed. While it lives, an abnormal end (a
// signal) gives it back too: the file is registered in the table of unfinished outputs on a
// descriptor of its own (fd -1: a file that is no plain file, which is not cut back).
class AppendInPlace {
 public:
  AppendInPlace(int fd, std::uintmax_t older_end, const std::string& name);
  ~AppendInPlace();
  AppendInPlace(AppendInPlace&& other) noexcept;
  AppendInPlace& operator=(AppendInPlace&& other) noexcept;
  AppendInPlace(const AppendInPlace&) = delete;
  AppendInPlace& operator=(const AppendInPlace&) = delete;

  std::uintmax_t older_end() const { return older_end_; }

 private:
  std::uintmax_t older_end_ = 0;
  int slot_ = -1;
};

// A stream on a descriptor of the system: reads and writes a file as std::fstream does (buffered,
// seekable, both ways), on a file opened by name or on a descriptor it is given, such as that of a
// file the run made (RunFile), which is so written without being opened again. The stream closes
// its descriptor. A failed write keeps the system's error in errno, as the library's streams do.
class DescriptorBuffer final : public std::streambuf {
 public:
  DescriptorBuffer() = default;
  ~DescriptorBuffer() override { close(); }
  DescriptorBuffer(const DescriptorBuffer&) = delete;
  DescriptorBuffer& operator=(const DescriptorBuffer&) = delete;
  // Moved with what it holds (its buffer keeps its place); the one moved from is closed.
  DescriptorBuffer(DescriptorBuffer&& other) noexcept;
  DescriptorBuffer& operator=(DescriptorBuffer&& other) noexcept;

  bool is_open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  // Takes the descriptor; false (and nothing taken) when one is open already.
  bool attach(int fd);
  // Writes what is buffered and closes the descriptor; false when either failed (errno says why).
  bool close();

 protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  int sync() override;
  pos_type seekoff(off_type offset, std::ios_base::seekdir way, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type position, std::ios_base::openmode which) override;

 private:
  bool write_out();   // the put area, written; false on a failed write
  bool drop_ahead();  // the get area read ahead, given back to the descriptor's position
  int fd_ = -1;
  std::vector<char> buffer_;
};

class FileStream final : public std::iostream {
 public:
  FileStream() : std::iostream(nullptr) { init(&buffer_); }
  // A stream whose open(name) opens in `usual` (std::ios::out for a stream that writes only, as an
  // std::ofstream opens; std::fstream's in|out otherwise).
  explicit FileStream(std::ios_base::openmode usual) : FileStream() { usual_ = usual; }
  explicit FileStream(const std::string& name,
                      std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out)
      : FileStream() {
    open(name, mode);
  }
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  FileStream(FileStream&& other) noexcept
      : std::iostream(std::move(other)), buffer_(std::move(other.buffer_)), usual_(other.usual_) {
    set_rdbuf(&buffer_);
  }
  FileStream& operator=(FileStream&& other) noexcept {
    std::iostream::operator=(std::move(other));
    buffer_ = std::move(other.buffer_);
    usual_ = other.usual_;
    set_rdbuf(&buffer_);
    return *this;
  }

  bool is_open() const { return buffer_.is_open(); }
  // The descriptor the stream reads and writes (-1 when closed), for what a stream cannot do (cut
  // the file short); flush the stream first.
  int descriptor() const { return buffer_.descriptor(); }
  // Opens a file by name as std::fstream opens it in that mode (out alone, or with trunc, empties
  // or makes the file; app writes at its end; in|out needs the file); sets failbit on failure.
  void open(const std::string& name, std::ios_base::openmode mode);
  void open(const std::string& name) { open(name, usual_); }
  // Writes and reads through a descriptor that is open already (the stream closes it), positioned
  // at its end for app; sets failbit when one is open already.
  void attach(int fd, std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
  // Writes what is buffered and closes the file; sets failbit when either failed or none was open.
  void close();

 private:
  DescriptorBuffer buffer_;
  std::ios_base::openmode usual_ = std::ios_base::in | std::ios_base::out;
};

// What a name holds, for a judge of a file the run may replace (an earlier report, an earlier
// journal, INTE's working files): the entry itself, a link never followed, and a plain file opened
// once to be read without waiting, judged from that descriptor alone and never opened again by its
// name. The file opened is the entry the look found (the same device and inode): an entry put at the
// name between the look and the open (a named pipe, opened as the pipe it is without waiting for a
// program to write into it; a link, not opened; another file) is looked at again and told as what it
// is.
struct EntryToJudge {
  enum class Kind {
    nothing,   // no entry at the name
    file,      // a plain file, open for reading on `text` from its start
    link,      // a symbolic link
    pipe,      // a named pipe
    folder,    // a folder
    other,     // a device or a socket
    unopened,  // the system refused to look at the entry or to open it (`error`)
  };
  Kind kind = Kind::nothing;
  int error = 0;
  std::uintmax_t size = 0;  // a plain file's size when it was opened
  // The entry judged (a plain file's as its descriptor tells): its identity, its owner's user number
  // (-1: no entry was looked at) and its type and permission bits.
  FileIdentity identity;
  long owner = -1;
  unsigned mode = 0;
  FileStream text;
};
EntryToJudge open_to_judge(const std::string& path);

// Opens an input of the run to read it, through a link (the user's own, to a file kept elsewhere),
// without waiting: a named pipe put at its name is not waited on for a program to write into it.
// The descriptor (close on exec) where the name holds a plain file, else -1; `mode` the type and
// mode of what it held (0 where the system refused it: errno says why), `identity` the file's.
int open_input_without_waiting(const std::string& path, unsigned& mode, FileIdentity& identity);

}  // namespace platform
