// The transforms of blocks of 4 and 1 lines of the mixed-radix FFT.
#include "reflections/fast_fourier_blocks.hpp"

namespace fast_fourier::stockham {

QUBREX_BLOCK_OF_WIDTH(4)
QUBREX_BLOCK_OF_WIDTH(1)

}  // namespace fast_fourier::stockham
