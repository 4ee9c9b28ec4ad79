// Trigonometry in degrees with exact special angles.
#include "lib/angles.hpp"

#include <cmath>

#include "lib/failure.hpp"  // for Failure

namespace lib {
namespace {

// Answers the special angles by exact comparison and leaves the rest to the standard library.
// cos_deg and arccos build their roots with the same expressions, so a special cosine from one is
// recognised by the other. atgt stands apart: it works in radians and settles the quadrant itself.
constexpr double deg_to_rad = 0.017453292519943295;
constexpr double rad_to_deg = 57.29577951308232;
constexpr double pi = 3.141592653589793;

}  // namespace

double cos_deg(double a) {
  const double half_sqrt3 = std::sqrt(3.0) * 0.5, half_sqrt2 = std::sqrt(2.0) * 0.5;
  if (a == 0.0) return 1.0;
  if (a == 30.0) return half_sqrt3;
  if (a == 45.0) return half_sqrt2;
  if (a == 60.0) return 0.5;
  // std::cos of 90 degrees converted to radians would give about 6e-17, not 0.
  if (a == 90.0) return 0.0;
  if (a == 120.0) return -0.5;
  if (a == 135.0) return -half_sqrt2;
  if (a == 150.0) return -half_sqrt3;
  if (a == 180.0) return -1.0;
  return std::cos(a * deg_to_rad);
}

double sin_deg(double a) {
  const double half_sqrt3 = std::sqrt(3.0) * 0.5, half_sqrt2 = std::sqrt(2.0) * 0.5;
  if (a == 0.0) return 0.0;
  if (a == 30.0) return 0.5;
  if (a == 45.0) return half_sqrt2;
  if (a == 60.0) return half_sqrt3;
  if (a == 90.0) return 1.0;
  if (a == 120.0) return half_sqrt3;
  if (a == 135.0) return half_sqrt2;
  if (a == 150.0) return 0.5;
  if (a == 180.0) return 0.0;
  return std::sin(a * deg_to_rad);
}

double arccos(double x) {
  const double half_sqrt3 = std::sqrt(3.0) * 0.5, half_sqrt2 = std::sqrt(2.0) * 0.5;
  if (x == 1.0) return 0.0;
  if (x == half_sqrt3) return (pi / 6.0) * rad_to_deg;
  if (x == half_sqrt2) return (pi / 4.0) * rad_to_deg;
  if (x == 0.5) return (pi / 3.0) * rad_to_deg;
  if (x == 0.0) return (pi / 2.0) * rad_to_deg;
  if (x == -0.5) return (2.0 * pi / 3.0) * rad_to_deg;
  if (x == -half_sqrt2) return (3.0 * pi / 4.0) * rad_to_deg;
  if (x == -half_sqrt3) return (5.0 * pi / 6.0) * rad_to_deg;
  if (x == -1.0) return pi * rad_to_deg;
  // An argument even slightly outside [-1, 1] gives NaN here.
  return std::acos(x) * rad_to_deg;
}

double atgt(double y, double x, std::string_view atom_label) {
  if (x == 0.0 && y == 0.0) {
    std::string label(atom_label);
    // Pads or cuts the label to 14 characters.
    label.resize(14, ' ');
    throw Failure("Error in definition of Local Axes X & Y", "cannot calculate Arctan(0/0)",
                  "Check local axes system of Atom : " + label);
  }
  if (x == 0.0) return y > 0.0 ? pi / 2.0 : 4.71238898038469;
  if (y == 0.0) return x > 0.0 ? 0.0 : pi;
  // x and y are both non-zero here, so the division is defined. t is the acute angle to the x
  // axis, and the signs then place it: x = -1, y = 1 gives t = pi/4 and returns 3 pi/4.
  const double t = std::atan(std::abs(y / x));
  if (x > 0.0 && y > 0.0) return t;
  if (x < 0.0 && y > 0.0) return pi - t;
  if (x < 0.0 && y < 0.0) return pi + t;
  return 2.0 * pi - t;
}

}  // namespace lib
