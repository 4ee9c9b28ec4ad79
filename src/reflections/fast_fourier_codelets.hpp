// Straight-line transforms of short lines for the mixed-radix FFT (used by fast_fourier.cpp only).
#pragma once

#include <cstddef>

#include "reflections/fast_fourier.hpp"  // for complex

namespace fast_fourier::codelets {

// Whether lines of `length` points have a straight-line transform of their own.
bool has_codelet(int length);

// Transforms every line of one axis of `length` points (has_codelet) from `from` into `to` (the same
// array or another of the same extents), times `scale`, unscaled when `scale` is 1. The lines of the
// axis start `stride` values apart within a stretch of `length` stride values; `total_count` is the
// number of values of the array. Runs on all threads when the array is large and `shared`.
void transform_axis(const complex* from, complex* to, std::size_t total_count, int length, std::size_t stride,
                    bool inverse, double scale, bool shared);

// The transform of a 2 x 2 x 2 box along its three axes, times `scale`.
void transform_cube_of_two(const complex* from, complex* to, double scale);

}  // namespace fast_fourier::codelets
