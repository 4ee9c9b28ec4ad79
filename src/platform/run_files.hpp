// The run's own files: temporary files of outputs, files made new under names the run chooses, a
// stream on a descriptor, and what the system says of a file.
#pragma once

#include <cstdint>
#include <cstdio>  // for FILE: a private file's stream
#include <ios>
#include <istream>  // for iostream
#include <optional>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_identity.hpp"  // for FileIdentity, FileVersion
#include "platform/folder.hpp"         // for Folder, EntryFacts

namespace platform {

// Why the system refuses to open an existing file to read it, in its own words ("too many open
// files", "permission denied"); empty when the file does not exist or opens now.
std::string open_refusal(const std::string& path);
// The system's own words for an error number (errno), in lower case: "too many open files".
std::string error_words(int error);

// The file the process reads as standard input, when it is a file of the file system (not a
// terminal or a pipe that is closed); nullopt when the system does not tell.
inline std::optional<FileIdentity> standard_input_identity() { return identity_of(0); }

// The file a name leads to (links followed); nullopt when there is none.
std::optional<FileIdentity> file_identity(const std::string& path);

// Whether a bare name is that of a temporary file made by the process numbered `process` (its
// number as a text): ".NAME.qubrex-PID-RANDOM.part", as a later run recognises what a run killed
// outright left.
bool is_temporary_name(std::string_view name, const std::string& process);
// A temporary file made new in a folder (O_CREAT | O_EXCL, a link at the name never followed) under a
// name no one can plant beforehand, for the output file named `file`: its path, its bare name, its
// descriptor (open for reading and writing; the caller closes it) and the file made. nullopt, with
// errno telling why, when the system makes none.
struct TemporaryFile {
  std::string path;
  std::string name;
  int fd = -1;
  FileIdentity identity;
};
std::optional<TemporaryFile> create_temporary_file(const Folder& folder, const std::string& file);
// A private file of the run's own (mode 0600, "STEM_XXXXXX" under a name the system chose) in the
// folder `folder`, open for writing as a stdio stream: the stream, its path and the file made; nullopt
// when none could be made.
struct PrivateFile {
  std::FILE* stream = nullptr;
  std::string path;
  FileIdentity identity;
};
std::optional<PrivateFile> make_private_file(const std::string& folder, const std::string& stem);
// Whether the name of the folder holds, itself, the plain file that was made (not a link or another
// file put in its place).
bool is_made_file(const Folder& folder, const std::string& name, const FileIdentity& identity);
// Whether an entry a look found now is the entry judged: the same file, and of the same type (an entry
// of another type given the judged file's inode number after its removal is not it).
bool same_entry(const EntryFacts& judged, const EntryFacts& now);
// A name that opens the file held open on fd, whatever is put at its path meanwhile
// (/proc/self/fd/N), for a reader of a file the run made; empty when the system has none.
std::string descriptor_path(int fd, const FileIdentity& identity);

// A file of the run's own from its making to its end, the one way the run makes its files:
//  - temporary(): the temporary file of an output, made new in a folder (".NAME.qubrex-PID-RANDOM.part",
//    never a link followed) and registered for the abnormal end and the lock record until it ends;
//    commit() gives it a name of that folder, discard() (or the destructor) removes it;
//  - made_exclusive(): a file the run makes at a name that holds nothing, which is the file itself:
//    nothing to commit, the destructor only closes what it still holds.
// The file is written on the descriptor it was made with (a FileStream takes it), never opened again
// by its name, and its names are those of the folder held open.
class RunFile {
 public:
  RunFile() = default;
  ~RunFile() { discard(); }
  RunFile(RunFile&& other) noexcept;
  RunFile& operator=(RunFile&& other) noexcept;
  RunFile(const RunFile&) = delete;
  RunFile& operator=(const RunFile&) = delete;

  // The temporary file of the output `final_name` (its full name, which the abnormal end names), made
  // in `folder`.
  static RunFile temporary(const Folder& folder, const std::string& final_name);
  static RunFile made_exclusive(const Folder& folder, const std::string& name);
  static RunFile made_exclusive(const std::string& path) {
    return made_exclusive(Folder::of_file(path), bare_name(path));
  }

  // Whether the file was made; error() is the system's error when not.
  explicit operator bool() const { return made_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }
  const Folder& folder() const { return folder_; }
  const FileIdentity& identity() const { return identity_; }
  // The descriptor it was made with (-1 once handed over); release_descriptor hands it to a
  // stream, which closes it; the file stays this one's to commit or discard.
  int descriptor() const { return fd_; }
  int release_descriptor();
  // Gives the temporary file the name `name` of its folder, which holds nothing: 0 when done; EEXIST,
  // nothing renamed, when the name holds an entry, which stays; ESTALE when the temporary file was
  // replaced by another file or a link; else the system's error of the rename.
  int commit(const std::string& name);
  // The same in place of the entry `judged` at the name, and of no other: the two are exchanged in one
  // step and what comes out under the temporary name is looked at, an entry put at the name meanwhile
  // getting it back (EEXIST).
  int replace(const std::string& name, const EntryFacts& judged);
  // Removes the temporary file (when it is still the one made) and ends its registration.
  void discard();

  // The bare name of a path (its last part).
  static std::string bare_name(const std::string& path);

 private:
  void take(const Folder& folder, const std::optional<TemporaryFile>& made);
  int take_name(const std::string& name, const EntryFacts* judged);

  Folder folder_;
  std::string path_;
  std::string name_;
  int fd_ = -1;
  FileIdentity identity_;
  bool made_ = false;
  bool temporary_ = false;
  int slot_ = -1;
  int error_ = 0;
};

// A descriptor owned from its open to its close.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

// The entry a look judged at a name of the folder, held (O_PATH, a link itself) while the run acts on
// it, so that no entry put at the name since takes its identity: nullopt where the name holds another
// entry now, or none; a descriptor of -1 where the system holds none (no descriptor left).
std::optional<Descriptor> hold_entry(const Folder& folder, const std::string& name, const EntryFacts& judged);
// A second descriptor of the file open on fd (close on exec): -1 with errno.
int duplicate(int fd);
// Positions the file open on fd at its start.
void rewind(int fd);
// A reader of its own on the file held open on fd, from its start: through `opened` (a name that opens
// that file, descriptor_path), else a second descriptor of it. -1 with errno.
int reopen_from_start(int fd, const std::string& opened);
// Reads the named pipe open on `pipe` (opened without waiting) into a new unnamed file of the run
// (in the folder `near`, else in the folder of temporary files, else in memory), until its writer closes it.
// The first read does not wait: when it finds no writer (the pipe's end at once) there is nothing new, and -1
// is returned with error 0; -1 with the system's error when the text cannot be read or kept.
int copy_pipe(int pipe, const Folder& near, int& error);
// Whether a program writes into the named pipe open on fd (opened without waiting): its text waits to
// be read, or a read finds no end of it. Nothing is read from it.
bool pipe_has_writer(int fd);
// A descriptor opened without waiting (O_NONBLOCK) made to wait from now on: 0, or the system's error.
int wait_on(int fd);
// Cuts the file open on fd to `size` bytes: 0, or the system's error.
int cut(int fd, std::uintmax_t size);
// The file a look judged (`judged`: the file the name leads to), opened to be written (at its end for
// `append`): reached through the name without opening anything there first (O_PATH, a link followed
// only where `through` says the look found one), held to the look's file, then opened for writing
// through that descriptor, so that a device or another file put at the name since is never opened.
// -1 with errno (ESTALE: the name leads elsewhere now).
int open_judged_to_write(const Folder& folder, const std::string& name, const EntryFacts& judged,
                         bool through, bool append);
// Copies the file open on `from` (from its start) to the start of the file open on `to`, giving `to`
// the permission bits of `from` (an append's copy); or, with `at_end`, at the end of `to` (a device).
// 0, or the system's error.
int copy_whole(int from, int to, bool at_end = false);

// A file written in place (an output that cannot be staged: through the run's own link, in a folder
// that takes no temporary file): what it had before the output, which the run gives back when the
// output is not completed (discarded, failed, ended by an error). An append keeps the end the file had;
// an overwrite keeps the start of the older text that the new text can reach (up to the largest file
// the run may write, ulimit -f) in an unnamed file, and is written over the older text, never emptied
// first. While it lives, an abnormal end (a signal) gives the file back what it had too: it is
// registered in the table of unfinished outputs on descriptors of its own (fd -1: a file that is no
// plain file, which is not given back).
class InPlace {
 public:
  InPlace(int fd, std::uintmax_t older_end, const std::string& name);
  // An overwrite of the file open on fd; error() when its older text cannot be kept aside.
  static InPlace overwrite(int fd, const Folder& near, const std::string& name);
  ~InPlace();
  InPlace(InPlace&& other) noexcept;
  InPlace& operator=(InPlace&& other) noexcept;
  InPlace(const InPlace&) = delete;
  InPlace& operator=(const InPlace&) = delete;

  int error() const { return error_; }
  // Whether it overwrites the file (else it appends to it).
  bool overwrites() const { return aside_.get() >= 0; }
  // Gives the file open on fd what it had: 0, or the system's error.
  int give_back(int fd) const;

 private:
  InPlace() = default;
  std::uintmax_t older_end_ = 0;
  int slot_ = -1;
  Descriptor aside_;
  int error_ = 0;
};

// A stream on a descriptor of the system: reads and writes a file as std::fstream does (buffered,
// seekable, both ways), on a descriptor it is given, such as that of a file the run made (RunFile),
// which is so written without being opened again. The stream closes its descriptor. A failed write
// keeps the system's error in errno, as the library's streams do.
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
  // The furthest offset written through it (a file written over its older text ends there).
  std::uintmax_t written_end() const { return written_end_; }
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
  std::uintmax_t written_end_ = 0;
  std::vector<char> buffer_;
};

class FileStream final : public std::iostream {
 public:
  FileStream() : std::iostream(nullptr) { init(&buffer_); }
  // The mode a stream of one direction is opened in (kept for its owner's reading).
  explicit FileStream(std::ios_base::openmode) : FileStream() {}
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  FileStream(FileStream&& other) noexcept
      : std::iostream(std::move(other)), buffer_(std::move(other.buffer_)) {
    set_rdbuf(&buffer_);
  }
  FileStream& operator=(FileStream&& other) noexcept {
    std::iostream::operator=(std::move(other));
    buffer_ = std::move(other.buffer_);
    set_rdbuf(&buffer_);
    return *this;
  }

  bool is_open() const { return buffer_.is_open(); }
  // The descriptor the stream reads and writes (-1 when closed), for what a stream cannot do (cut
  // the file short); flush the stream first.
  int descriptor() const { return buffer_.descriptor(); }
  // The furthest offset written (flush the stream first).
  std::uintmax_t written_end() const { return buffer_.written_end(); }
  // Writes and reads through a descriptor that is open already (the stream closes it), positioned
  // at its end for app; sets failbit when one is open already.
  void attach(int fd, std::ios_base::openmode mode = std::ios_base::in | std::ios_base::out);
  // Writes what is buffered and closes the file; sets failbit when either failed or none was open.
  void close();

 private:
  DescriptorBuffer buffer_;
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
    other,     // a link, a named pipe, a folder, a device or a socket (`entry` tells which)
    unopened,  // the system refused to look at the entry or to open it (`error`)
  };
  Kind kind = Kind::nothing;
  int error = 0;
  // The entry judged (a plain file's as its descriptor tells).
  EntryFacts entry;
  FileStream text;
};
EntryToJudge open_to_judge(const Folder& folder, const std::string& name);

// Opens an input of the run to read it, through a link (the user's own, to a file kept elsewhere),
// without waiting: a named pipe put at its name is not waited on for a program to write into it.
// The descriptor (close on exec) where the name holds a plain file, else -1; `mode` the type and
// mode of what it held (0 where the system refused it: errno says why), `identity` the file's.
int open_input_without_waiting(const std::string& path, unsigned& mode, FileIdentity& identity);

}  // namespace platform
