// Text made in blocks on all threads and written to a unit in the blocks' order.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "shell/streams.hpp"  // for Stream

namespace grids::fileio {

// Makes piece `block` of a text in `text` (whatever it held before is replaced). It runs inside a
// parallel region: it must neither print nor throw, and reads only what no thread writes.
using BlockFormatter = std::function<void(std::size_t block, std::string& text)>;

// Writes pieces 0 .. blocks-1 to the unit, in that order: the file is the one a serial loop writes.
// On more than one thread the pieces are made on all of them into a small ring of buffers while one
// thread also writes the finished ones, so that the writing overlaps the formatting. A failed write
// is left in the stream's state, for the check of its close.
void write_blocks(filemodule::Stream unit, std::size_t blocks, const BlockFormatter& format);

}  // namespace grids::fileio
