// A stream of the program's own opened on a file by name for a test's setting up (a report, a check
// file, a commands file of a session), as std::fstream opens it in that mode: the program itself opens
// no file so; its files are opened by the file table.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <ios>

#include "platform/run_files.hpp"  // for FileStream

namespace testing_support {

inline void open_stream(platform::FileStream& stream, const std::filesystem::path& name,
                        std::ios_base::openmode mode) {
  using std::ios_base;
  const bool in = (mode & ios_base::in) != 0, out = (mode & ios_base::out) != 0;
  const bool trunc = (mode & ios_base::trunc) != 0, app = (mode & ios_base::app) != 0;
  int flags = O_CLOEXEC | O_NOCTTY;
  if (in && (out || app))
    flags |= O_RDWR;
  else if (in)
    flags |= O_RDONLY;
  else
    flags |= O_WRONLY;
  if (app) flags |= O_APPEND | O_CREAT;
  if (trunc || (out && !in && !app)) flags |= O_TRUNC | O_CREAT;
  const int fd = ::open(name.c_str(), flags, 0666);
  if (fd < 0) {
    stream.setstate(ios_base::failbit);
    return;
  }
  stream.attach(fd, mode);
}

}  // namespace testing_support
