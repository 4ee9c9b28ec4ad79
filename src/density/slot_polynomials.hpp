// The angular polynomials of a direction, one slot at a time, from the common factors of the
// direction: the one set of expressions that every evaluator of the polynomials uses, so that they
// all agree bit for bit.
#pragma once

#include <array>

namespace density {

// The common factors of one direction; every polynomial below is written with them.
struct Powers {
  double x, y, z;
  double x2, y2, z2, x3, y3, z3, x4, y4, z4, z5, z6;
  Powers() = default;  // fields set by the caller, as the constructor below computes them
  explicit Powers(const std::array<double, 3>& u) : x(u[0]), y(u[1]), z(u[2]) {
    x2 = x * x;
    y2 = y * y;
    z2 = z * z;
    x3 = x2 * x;
    y3 = y2 * y;
    z3 = z2 * z;
    x4 = x2 * x2;
    y4 = y2 * y2;
    z4 = z2 * z2;
    z5 = z4 * z;
    z6 = z3 * z3;
  }
};

// Polynomial of slot n (1-based) from the common factors.
__attribute__((always_inline)) inline double slot_value(const Powers& p, int n) {
  const double x = p.x, y = p.y, z = p.z;
  switch (n) {
    case 1:
      return 1.0;
    case 2:
      return x;
    case 3:
      return y;
    case 4:
      return z;
    case 5:
      return p.x2 - p.y2;
    case 6:
      return x * y;
    case 7:
      return x * z;
    case 8:
      return y * z;
    case 9:
      return 3.0 * p.z2 - 1.0;
    case 10:
      return p.x3 - 3.0 * x * p.y2;
    case 11:
      return (3.0 * p.x2 - p.y2) * y;
    case 12:
      return z * (p.x2 - p.y2);
    case 13:
      return x * y * z;
    case 14:
      return x * (5.0 * p.z2 - 1.0);
    case 15:
      return y * (5.0 * p.z2 - 1.0);
    case 16:
      return 5.0 * p.z3 - 3.0 * z;
    case 17:
      return p.x4 - 6.0 * p.x2 * p.y2 + p.y4;
    case 18:
      return x * y * (p.x2 - p.y2);
    case 19:
      return (p.x2 - 3.0 * p.y2) * x * z;
    case 20:
      return (3.0 * p.x2 - p.y2) * y * z;
    case 21:
      return (7.0 * p.z2 - 1.0) * (p.x2 - p.y2);
    case 22:
      return (7.0 * p.z2 - 1.0) * x * y;
    case 23:
      return x * (7.0 * p.z2 - 3.0) * z;
    case 24:
      return y * (7.0 * p.z2 - 3.0) * z;
    case 25:
      return 7.0 * p.z4 - 6.0 * p.z2 + 0.6;
    case 26:
      return p.x4 + p.y4 + p.z4 - 0.6;
    case 27:
      return p.x4 * x - 10.0 * p.x3 * p.y2 + 5.0 * x * p.y4;
    case 28:
      return 5.0 * p.x4 * y - 10.0 * p.x2 * p.y3 + p.y4 * y;
    case 29:
      return z * (p.x4 - 6.0 * p.x2 * p.y2 + p.y4);
    case 30:
      return z * (4.0 * p.x3 * y - 4.0 * x * p.y3);
    case 31:
      return (p.x3 - 3.0 * x * p.y2) * (9.0 * p.z2 - 1.0);
    case 32:
      return (3.0 * p.x2 - p.y2) * y * (9.0 * p.z2 - 1.0);
    case 33:
      return (p.x2 - p.y2) * (3.0 * p.z3 - z);
    case 34:
      return 2.0 * x * y * (3.0 * p.z3 - z);
    case 35:
      return x * (21.0 * p.z4 - 14.0 * p.z2 + 1.0);
    case 36:
      return y * (21.0 * p.z4 - 14.0 * p.z2 + 1.0);
    case 37:
      return 63.0 * p.z5 - 70.0 * p.z3 + 15.0 * z;
    case 38:
      return p.x4 * p.x2 - 15.0 * p.x4 * p.y2 + 15.0 * p.x2 * p.y4 - p.y4 * p.y2;
    case 39:
      return 6.0 * p.x4 * x * y - 20.0 * p.x3 * p.y3 + 6.0 * x * p.y4 * y;
    case 40:
      return z * (p.x4 * x - 10.0 * p.x3 * p.y2 + 5.0 * x * p.y4);
    case 41:
      return z * (5.0 * p.x4 * y - 10.0 * p.x2 * p.y3 + p.y4 * y);
    case 42:
      return (11.0 * p.z2 - 1.0) * (p.x4 - 6.0 * p.x2 * p.y2 + p.y4);
    case 43:
      return (11.0 * p.z2 - 1.0) * (4.0 * p.x3 * y - 4.0 * x * p.y3);
    case 44:
      return (11.0 * p.z3 - 3.0 * z) * (p.x3 - 3.0 * x * p.y2);
    case 45:
      return (11.0 * p.z3 - 3.0 * z) * (3.0 * p.x2 - p.y2) * y;
    case 46:
      return (33.0 * p.z4 - 18.0 * p.z2 + 1.0) * (p.x2 - p.y2);
    case 47:
      return (33.0 * p.z4 - 18.0 * p.z2 + 1.0) * 2.0 * x * y;
    case 48:
      return x * (33.0 * p.z5 - 30.0 * p.z3 + 5.0 * z);
    case 49:
      return y * (33.0 * p.z5 - 30.0 * p.z3 + 5.0 * z);
    case 50:
      return 231.0 * p.z6 - 315.0 * p.z4 + 105.0 * p.z2 - 5.0;
    default:
      return 0.0;
  }
}

}  // namespace density
