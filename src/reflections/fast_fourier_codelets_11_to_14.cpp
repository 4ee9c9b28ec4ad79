// The straight-line transforms of lines of 11 to 14 points.
#include "reflections/fast_fourier_codelet_lines.hpp"

namespace fast_fourier::codelets {

QUBREX_LINES_OF_LENGTH(11)
QUBREX_LINES_OF_LENGTH(12)
QUBREX_LINES_OF_LENGTH(13)
QUBREX_LINES_OF_LENGTH(14)

}  // namespace fast_fourier::codelets
