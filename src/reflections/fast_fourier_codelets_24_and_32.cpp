// The straight-line transforms of lines of 24 and 32 points.
#include "reflections/fast_fourier_codelet_lines.hpp"

namespace fast_fourier::codelets {

QUBREX_LINES_OF_LENGTH(24)
QUBREX_LINES_OF_LENGTH(32)

}  // namespace fast_fourier::codelets
