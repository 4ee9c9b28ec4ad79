// Text written in blocks made on all threads: the order of the blocks, whatever their sizes and the
// thread count.
#include <gtest/gtest.h>
#include <omp.h>

#include <string>

#include "grids/block_writer.hpp"
#include "grids/grid_files_fixture.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "shell/writers.hpp"     // for write

namespace {

using grid_files_testing::FilesSession;

// Block b: its number, then a run of letters whose length varies from nothing to some 70 kB, so
// that blocks wait for the ring and slow blocks finish after faster later ones.
std::string block_text(std::size_t b) {
  if (b % 7 == 3) return std::string();
  const std::size_t length = (b * 7919) % 5000 + (b % 50 == 0 ? 70000 : 0);
  return std::to_string(b) + ":" + std::string(length, static_cast<char>('a' + b % 26)) + "\n";
}

TEST(BlockWriter, BlocksAreWrittenInTheirOrderAtAnyThreadCount) {
  FilesSession s;
  const int before = omp_get_max_threads();
  for (std::size_t blocks : {0u, 1u, 2u, 997u}) {
    std::string expected = "head\n";
    for (std::size_t b = 0; b < blocks; ++b) expected += block_text(b);
    for (int threads : {1, 2, 3, 8}) {
      SCOPED_TRACE(std::to_string(blocks) + " blocks, " + std::to_string(threads) + " threads");
      omp_set_num_threads(threads);
      const auto unit = s.open_out(31, "blocks.txt");
      filemodule::write(unit, "head\n");
      grids::fileio::write_blocks(unit, blocks,
                                  [](std::size_t b, std::string& text) { text = block_text(b); });
      filemodule::close_unit(unit);
      EXPECT_EQ(s.read_file(s.dir / "blocks.txt"), expected);
    }
  }
  omp_set_num_threads(before);
}

}  // namespace
