// The transforms of blocks of 8 lines of the mixed-radix FFT.
#include "reflections/fast_fourier_blocks.hpp"

namespace fast_fourier::stockham {

QUBREX_BLOCK_OF_WIDTH(8)

}  // namespace fast_fourier::stockham
