// Point-wise arithmetic of grid values: what GRID computes from one or two grids of the same shape,
// whatever file format the values came from.
//
// Usual usage (two grids read, out holding grid #1's values):
//   gridtools::combine(gridtools::Operation::diff, out, grid2);
//   gridtools::transform(gridtools::Operation::log, out, 1.0);
#pragma once

#include <array>
#include <span>
#include <string_view>
#include <vector>

namespace gridtools {

enum class Operation { plus, diff, mult, divi, scal, abs, log, mulp, posm, inte, shar, swap, none };

// The operation of a keyword answer (blank padded, upper case); none for keywords without arithmetic.
Operation operation_of(std::string_view keyword);

// Divisors smaller than this in absolute value are replaced by +divisor_floor.
constexpr double divisor_floor = 1.0e-12;
// The smallest absolute value LOG takes: its logarithm is -9.
constexpr double log_floor = 1.0e-9;

// What a two-grid operation saw on the way, for its warning lines.
struct CombineNotes {
  bool exact_zero_divisor = false;  // some G2 was exactly 0 (DIVI)
  bool floored_divisor = false;     // some |G2| was below the floor (DIVI)
};

// out holds G1 on entry and the result on return; g2 holds G2 and gets the divisor floor for DIVI.
// Operations: plus, diff, mult, divi, mulp, posm.
CombineNotes combine(Operation op, std::span<double> out, std::span<double> g2);

// One-grid operations in place: scal (factor f), abs, log, inte (unchanged).
void transform(Operation op, std::span<double> values, double factor);

// The nodes of a result that hold no finite number: where the operation overflowed the range of a
// double (inputs hold finite values only: their readers refuse any other). No grid file is written
// with such a value, which no reader of grid files takes.
std::size_t overflowing_nodes(std::span<const double> values);
// When some nodes overflowed: says on the console and in the report that the output file is not
// written, with the count, and returns true; false (nothing said) when every node is finite.
bool refuse_overflowing_output(std::string_view keyword, std::span<const double> values,
                               std::string_view output_name);

// SHAR: the smooth shrinking of the values towards 0 over 2 rms; returns the rms it used
// (sqrt(sum v^2 / (n + 1)), floored at 1e-7).
double shrink(std::span<double> values);

// The values of an nbox grid with two of its axes exchanged (axes 0, 1, 2 = x, y, z): the new grid
// has the exchanged counts, and its value at the exchanged indices is the old value.
std::vector<double> swap_axes(std::span<const double> values, const std::array<int, 3>& nbox, int axis_p,
                              int axis_q);

}  // namespace gridtools
