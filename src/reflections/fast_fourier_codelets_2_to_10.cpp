// The straight-line transforms of lines of 2 to 10 points.
#include "reflections/fast_fourier_codelet_lines.hpp"

namespace fast_fourier::codelets {

QUBREX_LINES_OF_LENGTH(2)
QUBREX_LINES_OF_LENGTH(3)
QUBREX_LINES_OF_LENGTH(4)
QUBREX_LINES_OF_LENGTH(5)
QUBREX_LINES_OF_LENGTH(6)
QUBREX_LINES_OF_LENGTH(7)
QUBREX_LINES_OF_LENGTH(8)
QUBREX_LINES_OF_LENGTH(9)
QUBREX_LINES_OF_LENGTH(10)

}  // namespace fast_fourier::codelets
