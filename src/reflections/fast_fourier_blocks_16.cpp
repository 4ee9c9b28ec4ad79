// The transforms of blocks of 16 lines of the mixed-radix FFT.
#include "reflections/fast_fourier_blocks.hpp"

namespace fast_fourier::stockham {

QUBREX_BLOCK_OF_WIDTH(16)

}  // namespace fast_fourier::stockham
