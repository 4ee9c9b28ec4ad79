// Text made in blocks on all threads and written to a unit in the blocks' order.
#include "grids/block_writer.hpp"

#include "shell/filemodule.hpp"  // for the file table
#include "shell/writers.hpp"     // for write

#include <omp.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <vector>

namespace grids::fileio {
namespace {

void write_serially(filemodule::Stream unit, std::size_t blocks, const BlockFormatter& format) {
  std::string text;
  for (std::size_t b = 0; b < blocks; ++b) {
    format(b, text);
    filemodule::write(unit, text);
  }
}

}  // namespace

void write_blocks(filemodule::Stream unit, std::size_t blocks, const BlockFormatter& format) {
  if (blocks == 0) return;
  const int threads = omp_get_max_threads();
  // The stream of a file unit is looked up (and so the unit table touched) before the region.
  filemodule::FileStream* file = unit == filemodule::Stream::console ? nullptr : &filemodule::unit(unit);
  // Block numbers are counted in 32 bits, the width the system's wait on a value works with.
  if (threads < 2 || blocks < 2 || blocks >= (std::size_t{1} << 31) || file == nullptr || !file->is_open()) {
    write_serially(unit, blocks, format);
    return;
  }

  // Block b is made in slot b % ring once block b - ring has been written from it. Blocks are
  // handed out in increasing order, so every block a thread waits for is already being made. A
  // thread with nothing to do sleeps until the block or the slot it waits for is ready; each wait
  // is on a value of its own, so that a change wakes only the thread waiting for it.
  using Count = std::uint32_t;
  const std::size_t ring = 4 * static_cast<std::size_t>(threads);
  std::vector<std::string> slot(ring);
  std::vector<std::atomic<Count>> made(ring);      // 1 + the block last made in the slot
  std::vector<std::atomic<Count>> free_for(ring);  // the block the slot may take next
  for (std::size_t s = 0; s < ring; ++s) {
    made[s].store(0, std::memory_order_relaxed);
    free_for[s].store(static_cast<Count>(s), std::memory_order_relaxed);
  }
  std::atomic<std::size_t> next{0};  // the next block to hand out
  auto make = [&](std::size_t b) {
    format(b, slot[b % ring]);
    made[b % ring].store(static_cast<Count>(b + 1), std::memory_order_release);
    made[b % ring].notify_one();
  };
  bool alone = false;
  int write_error = -1;  // the system's reason of a write that failed (errno is the writer's own)
#pragma omp parallel num_threads(threads)
  {
    if (omp_get_num_threads() < 2) {
      alone = true;  // no thread to write while the others format: written after the region
    } else if (omp_get_thread_num() == 0) {
      // The writer: the next block as soon as it is made; meanwhile a block of its own to make,
      // when one is left whose slot is free (it never waits for itself).
      for (std::size_t w = 0; w < blocks;) {
        std::atomic<Count>& next_made = made[w % ring];
        const Count in_slot = next_made.load(std::memory_order_acquire);
        if (in_slot == static_cast<Count>(w + 1)) {
          const std::string& text = slot[w % ring];
          const bool was_good = !file->fail();
          errno = 0;
          file->write(text.data(), static_cast<std::streamsize>(text.size()));
          if (was_good && file->fail()) write_error = errno;
          free_for[w % ring].store(static_cast<Count>(w + ring), std::memory_order_release);
          free_for[w % ring].notify_one();
          ++w;
          continue;
        }
        std::size_t b = next.load(std::memory_order_relaxed);
        if (b < blocks && b < w + ring) {
          if (next.compare_exchange_strong(b, b + 1, std::memory_order_relaxed)) make(b);
          continue;
        }
        // Block w is handed out (to another thread): its making wakes this one.
        next_made.wait(in_slot, std::memory_order_acquire);
      }
    } else {
      for (std::size_t b = next.fetch_add(1, std::memory_order_relaxed); b < blocks;
           b = next.fetch_add(1, std::memory_order_relaxed)) {
        std::atomic<Count>& room = free_for[b % ring];
        for (Count f = room.load(std::memory_order_acquire); f != static_cast<Count>(b);
             f = room.load(std::memory_order_acquire))
          room.wait(f, std::memory_order_acquire);
        make(b);
      }
    }
  }
  if (write_error >= 0) filemodule::note_failed_write(unit, write_error);
  if (alone) write_serially(unit, blocks, format);
}

}  // namespace grids::fileio
