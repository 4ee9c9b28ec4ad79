// Point-wise arithmetic of grid values for GRID: sums, differences, products, floored quotients,
// masks by sign, logarithms, smooth shrinking and axis exchange.
#include "gridtools/grid_arithmetic.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "lib/text_routines.hpp"  // for trim
#include "shell/writers.hpp"      // for write_line

namespace gridtools {

// Computes new grid values node by node, once a keyword's first four characters, less trailing
// blanks, have named an Operation. combine works on a pair of grids and transform on one, both in
// place, and each leaves the values alone for an operation that is not its own. shrink and
// swap_axes stand apart because they need the whole grid: one its rms, the other its shape.
// refuse_overflowing_output belongs after the arithmetic and before any file is written.
Operation operation_of(std::string_view keyword) {
  std::string k(keyword.substr(0, std::min<std::size_t>(keyword.size(), 4)));
  while (!k.empty() && k.back() == ' ') k.pop_back();
  if (k == "PLUS") return Operation::plus;
  if (k == "DIFF") return Operation::diff;
  if (k == "MULT") return Operation::mult;
  if (k == "DIVI") return Operation::divi;
  if (k == "SCAL") return Operation::scal;
  if (k == "ABS") return Operation::abs;
  if (k == "LOG") return Operation::log;
  if (k == "MULP") return Operation::mulp;
  if (k == "POSM") return Operation::posm;
  if (k == "INTE") return Operation::inte;
  if (k == "SHAR") return Operation::shar;
  if (k == "SWAP") return Operation::swap;
  return Operation::none;
}

// Covers the nodes both spans have; any node of out beyond them keeps G1. An operation outside the
// cases below changes nothing and returns both notes false.
CombineNotes combine(Operation op, std::span<double> out, std::span<double> g2) {
  CombineNotes notes;
  const std::size_t n = std::min(out.size(), g2.size());
  switch (op) {
    case Operation::plus:
      for (std::size_t i = 0; i < n; ++i) out[i] += g2[i];
      break;
    case Operation::diff:
      for (std::size_t i = 0; i < n; ++i) out[i] -= g2[i];
      break;
    case Operation::mult:
      for (std::size_t i = 0; i < n; ++i) out[i] *= g2[i];
      break;
    case Operation::divi:
      for (std::size_t i = 0; i < n; ++i) {
        // An exact 0 raises both notes, as it is also below the floor; -1e-13 raises only the
        // second. Either becomes +1e-12, so 3.0 over it gives 3e12.
        if (g2[i] == 0.0) notes.exact_zero_divisor = true;
        // The sign of a tiny divisor is not kept: a quotient never flips to a huge opposite value
        // by the noise of a value that is 0 in truth.
        if (std::abs(g2[i]) < divisor_floor) {
          g2[i] = divisor_floor;
          notes.floored_divisor = true;
        }
      }
      for (std::size_t i = 0; i < n; ++i) out[i] /= g2[i];
      break;
    case Operation::mulp:
      // Both the test and the smaller value use grid #1 as read, never the product.
      for (std::size_t i = 0; i < n; ++i) {
        const double g1 = out[i];
        // With g1 = -2 and g2 = -3 the product would be +6, a false positive peak; the smaller
        // value, -3, is stored instead. A zero is not negative and takes the product.
        out[i] = (g1 < 0.0 || g2[i] < 0.0) ? std::min(g1, g2[i]) : g1 * g2[i];
      }
      break;
    case Operation::posm:
      for (std::size_t i = 0; i < n; ++i)
        if (g2[i] < 0.0) out[i] = 0.0;
      break;
    default:
      break;
  }
  return notes;
}

void transform(Operation op, std::span<double> values, double factor) {
  switch (op) {
    case Operation::scal:
      for (double& v : values) v *= factor;
      break;
    case Operation::abs:
      for (double& v : values) v = std::abs(v);
      break;
    case Operation::log:
      // The sign is dropped before the floor is applied: -100 gives 2, and 0 gives -9 instead of
      // minus infinity.
      for (double& v : values) v = std::log(std::max(std::abs(v), log_floor)) * (1.0 / std::log(10.0));
      break;
    default:
      break;
  }
}

std::size_t overflowing_nodes(std::span<const double> values) {
  return static_cast<std::size_t>(
      std::count_if(values.begin(), values.end(), [](double v) { return !std::isfinite(v); }));
}

bool refuse_overflowing_output(std::string_view keyword, std::span<const double> values,
                               std::string_view output_name) {
  // NaN counts as well as infinity. An empty span has no bad node and is accepted.
  const std::size_t bad = overflowing_nodes(values);
  if (bad == 0) return false;
  const std::string note = " GRID " + std::string(lib::trim(keyword)) + ": the result overflows at " +
                           std::to_string(bad) + " of " + std::to_string(values.size()) +
                           " nodes (beyond the range of a double): the output file " +
                           std::string(lib::trim(output_name)) + " is not written";
  filemodule::write_line(filemodule::Stream::console, note);
  filemodule::write_line(filemodule::Stream::report, note);
  return true;
}

double shrink(std::span<double> values) {
  double s = 0.0;
  for (double v : values) s += v * v;
  // The rms must be complete before the loop below overwrites the values it is built from. For the
  // single value 3.0: s = 9, rms = sqrt(9 / 2) = 2.12, t = 4.24, and 3.0 becomes 1.06. A value of
  // exactly 0 meets no branch and stays 0.
  const double rms = std::max(std::sqrt(s / (static_cast<double>(values.size()) + 1.0)), 1.0e-7);
  const double t = 2.0 * rms;
  // One continuous function of the input value: g^2/(2t) inside (-t, t), g -/+ t/2 outside.
  for (double& g : values) {
    if (g > 0.0 && g < t) {
      g = g * g * 0.5 / t;
    } else if (g >= t) {
      g = g - 0.5 * t;
    } else if (g < 0.0 && g > -t) {
      g = std::abs(g) * g * 0.5 / t;
    } else if (g <= -t) {
      g = g + 0.5 * t;
    }
  }
  return rms;
}

std::vector<double> swap_axes(std::span<const double> values, const std::array<int, 3>& nbox, int axis_p,
                              int axis_q) {
  std::array<int, 3> s = nbox;
  // s holds the counts of the new grid. Both axes must lie in 0 to 2, and the product of nbox must
  // equal values.size(), as nothing here checks either.
  std::swap(s[static_cast<std::size_t>(axis_p)], s[static_cast<std::size_t>(axis_q)]);
  std::vector<double> out(values.size());
  std::array<int, 3> idx{};
  for (idx[2] = 0; idx[2] < nbox[2]; ++idx[2])
    for (idx[1] = 0; idx[1] < nbox[1]; ++idx[1])
      for (idx[0] = 0; idx[0] < nbox[0]; ++idx[0]) {
        std::array<int, 3> t = idx;
        std::swap(t[static_cast<std::size_t>(axis_p)], t[static_cast<std::size_t>(axis_q)]);
        const std::size_t from =
            static_cast<std::size_t>(idx[0]) +
            static_cast<std::size_t>(nbox[0]) *
                (static_cast<std::size_t>(idx[1]) + static_cast<std::size_t>(nbox[1]) * idx[2]);
        // x runs fastest in both grids, but the strides come from s here. Exchanging axes 0 and 2
        // of a 2 x 3 x 4 grid moves node (1, 0, 2) from 1 + 2 * (0 + 3 * 2) = 13 to 2 + 4 * (0 + 3
        // * 1) = 14.
        const std::size_t to = static_cast<std::size_t>(t[0]) +
                               static_cast<std::size_t>(s[0]) *
                                   (static_cast<std::size_t>(t[1]) + static_cast<std::size_t>(s[1]) * t[2]);
        out[to] = values[from];
      }
  return out;
}

}  // namespace gridtools
