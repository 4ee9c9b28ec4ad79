// The octahedral orbit generator: one orbit's points in their fixed order, all with one weight.
#include "quadrature/lebedev/gen_oh.hpp"

#include <cmath>

#include "shell/errors.hpp"  // for errorw

namespace quadrature {

namespace {

// The caller's four arrays, already positioned, and the weight shared by the orbit.
struct OrbitWriter {
  double* x;
  double* y;
  double* z;
  double* w;
  double v;

  void put(int i, double px, double py, double pz) const {
    x[i] = px;
    y[i] = py;
    z[i] = pz;
    w[i] = v;
  }

  // The eight sign variants of (p, q, r) at slots first..first+7: the sign of x changes fastest.
  void signs8(int first, double p, double q, double r) const {
    put(first + 0, p, q, r);
    put(first + 1, -p, q, r);
    put(first + 2, p, -q, r);
    put(first + 3, -p, -q, r);
    put(first + 4, p, q, -r);
    put(first + 5, -p, q, -r);
    put(first + 6, p, -q, -r);
    put(first + 7, -p, -q, -r);
  }

  // The four sign variants of a point with a zero coordinate (kept +0): s is the first non-zero entry
  // in coordinate order, t the second.
  void signs4_x0(int first, double s, double t) const {
    put(first + 0, 0.0, s, t);
    put(first + 1, 0.0, -s, t);
    put(first + 2, 0.0, s, -t);
    put(first + 3, 0.0, -s, -t);
  }
  void signs4_y0(int first, double s, double t) const {
    put(first + 0, s, 0.0, t);
    put(first + 1, -s, 0.0, t);
    put(first + 2, s, 0.0, -t);
    put(first + 3, -s, 0.0, -t);
  }
  void signs4_z0(int first, double s, double t) const {
    put(first + 0, s, t, 0.0);
    put(first + 1, -s, t, 0.0);
    put(first + 2, s, -t, 0.0);
    put(first + 3, -s, -t, 0.0);
  }
};

}  // namespace

void gen_oh(int code, int& num, double* x, double* y, double* z, double* w, double& a, double& b, double v) {
  const OrbitWriter out{x, y, z, w, v};
  switch (code) {
    case 1:
      a = 1.0;
      out.put(0, a, 0.0, 0.0);
      out.put(1, -a, 0.0, 0.0);
      out.put(2, 0.0, a, 0.0);
      out.put(3, 0.0, -a, 0.0);
      out.put(4, 0.0, 0.0, a);
      out.put(5, 0.0, 0.0, -a);
      num += 6;
      return;
    case 2:
      a = std::sqrt(0.5);
      out.signs4_x0(0, a, a);
      out.signs4_y0(4, a, a);
      out.signs4_z0(8, a, a);
      num += 12;
      return;
    case 3:
      a = std::sqrt(1.0 / 3.0);
      out.signs8(0, a, a, a);
      num += 8;
      return;
    case 4:
      b = std::sqrt(1.0 - 2.0 * a * a);
      out.signs8(0, a, a, b);
      out.signs8(8, a, b, a);
      out.signs8(16, b, a, a);
      num += 24;
      return;
    case 5:
      b = std::sqrt(1.0 - a * a);
      out.signs4_z0(0, a, b);
      out.signs4_z0(4, b, a);
      out.signs4_y0(8, a, b);
      out.signs4_y0(12, b, a);
      out.signs4_x0(16, a, b);
      out.signs4_x0(20, b, a);
      num += 24;
      return;
    case 6: {
      const double c = std::sqrt(1.0 - a * a - b * b);
      out.signs8(0, a, b, c);
      out.signs8(8, a, c, b);
      out.signs8(16, b, a, c);
      out.signs8(24, b, c, a);
      out.signs8(32, c, a, b);
      out.signs8(40, c, b, a);
      num += 48;
      return;
    }
    default:
      // No table holds such a code: this is a broken caller, so the run ends at once, as a failure.
      shell::errorw(0, " Gen_Oh: Invalid Code");
  }
}

}  // namespace quadrature
