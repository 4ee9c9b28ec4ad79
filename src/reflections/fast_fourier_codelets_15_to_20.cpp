// The straight-line transforms of lines of 15 to 20 points.
#include "reflections/fast_fourier_codelet_lines.hpp"

namespace fast_fourier::codelets {

QUBREX_LINES_OF_LENGTH(15)
QUBREX_LINES_OF_LENGTH(16)
QUBREX_LINES_OF_LENGTH(18)
QUBREX_LINES_OF_LENGTH(20)

}  // namespace fast_fourier::codelets
