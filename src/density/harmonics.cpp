// The angular polynomials of a direction: all 50 at once for the density and the potential, or one
// slot on demand for the fast density. Both forms use the same expressions, so they agree exactly.
#include "density/harmonics.hpp"

#include "density/slot_polynomials.hpp"  // for Powers, slot_value

namespace density {

// Writes the angular polynomials of a direction level by level, in the slot order that callers use
// as array index. The powers of x, y and z are computed once and shared by all the expressions,
// and the checks on last_slot stop the work at a level boundary. The forms in z alone, such as
// 3z^2 - 1, presume a unit vector. topo_ylm serves callers that need a single slot.
void ylm_function(const std::array<double, 3>& u, std::array<double, n_slots>& out, int last_slot) {
  const Powers p(u);
  const double x = p.x, y = p.y, z = p.z;
  out[0] = 1.0;
  out[1] = x;
  out[2] = y;
  out[3] = z;
  // Levels are filled whole: last_slot = 12 passes this check and the next, then returns after
  // index 15. Even last_slot = 1 fills the first four entries.
  if (last_slot <= 4) return;
  out[4] = p.x2 - p.y2;
  out[5] = x * y;
  out[6] = x * z;
  out[7] = y * z;
  out[8] = 3.0 * p.z2 - 1.0;
  if (last_slot <= 9) return;
  out[9] = p.x3 - 3.0 * x * p.y2;
  out[10] = (3.0 * p.x2 - p.y2) * y;
  out[11] = z * (p.x2 - p.y2);
  out[12] = x * y * z;
  out[13] = x * (5.0 * p.z2 - 1.0);
  out[14] = y * (5.0 * p.z2 - 1.0);
  out[15] = 5.0 * p.z3 - 3.0 * z;
  if (last_slot <= 16) return;
  out[16] = p.x4 - 6.0 * p.x2 * p.y2 + p.y4;
  out[17] = x * y * (p.x2 - p.y2);
  out[18] = (p.x2 - 3.0 * p.y2) * x * z;
  out[19] = (3.0 * p.x2 - p.y2) * y * z;
  out[20] = (7.0 * p.z2 - 1.0) * (p.x2 - p.y2);
  out[21] = (7.0 * p.z2 - 1.0) * x * y;
  out[22] = x * (7.0 * p.z2 - 3.0) * z;
  out[23] = y * (7.0 * p.z2 - 3.0) * z;
  out[24] = 7.0 * p.z4 - 6.0 * p.z2 + 0.6;
  // Not independent of the other l = 4 slots: for a unit vector it equals (out[16] + out[24]) / 4.
  // Along x that is (1 + 0.6) / 4 = 0.4, the same as 1 - 0.6.
  out[25] = p.x4 + p.y4 + p.z4 - 0.6;
  if (last_slot <= 26) return;
  out[26] = p.x4 * x - 10.0 * p.x3 * p.y2 + 5.0 * x * p.y4;
  out[27] = 5.0 * p.x4 * y - 10.0 * p.x2 * p.y3 + p.y4 * y;
  out[28] = z * (p.x4 - 6.0 * p.x2 * p.y2 + p.y4);
  out[29] = z * (4.0 * p.x3 * y - 4.0 * x * p.y3);
  out[30] = (p.x3 - 3.0 * x * p.y2) * (9.0 * p.z2 - 1.0);
  out[31] = (3.0 * p.x2 - p.y2) * y * (9.0 * p.z2 - 1.0);
  out[32] = (p.x2 - p.y2) * (3.0 * p.z3 - z);
  out[33] = 2.0 * x * y * (3.0 * p.z3 - z);
  out[34] = x * (21.0 * p.z4 - 14.0 * p.z2 + 1.0);
  out[35] = y * (21.0 * p.z4 - 14.0 * p.z2 + 1.0);
  out[36] = 63.0 * p.z5 - 70.0 * p.z3 + 15.0 * z;
  if (last_slot <= 37) return;
  out[37] = p.x4 * p.x2 - 15.0 * p.x4 * p.y2 + 15.0 * p.x2 * p.y4 - p.y4 * p.y2;
  out[38] = 6.0 * p.x4 * x * y - 20.0 * p.x3 * p.y3 + 6.0 * x * p.y4 * y;
  out[39] = z * (p.x4 * x - 10.0 * p.x3 * p.y2 + 5.0 * x * p.y4);
  out[40] = z * (5.0 * p.x4 * y - 10.0 * p.x2 * p.y3 + p.y4 * y);
  out[41] = (11.0 * p.z2 - 1.0) * (p.x4 - 6.0 * p.x2 * p.y2 + p.y4);
  out[42] = (11.0 * p.z2 - 1.0) * (4.0 * p.x3 * y - 4.0 * x * p.y3);
  out[43] = (11.0 * p.z3 - 3.0 * z) * (p.x3 - 3.0 * x * p.y2);
  out[44] = (11.0 * p.z3 - 3.0 * z) * (3.0 * p.x2 - p.y2) * y;
  out[45] = (33.0 * p.z4 - 18.0 * p.z2 + 1.0) * (p.x2 - p.y2);
  out[46] = (33.0 * p.z4 - 18.0 * p.z2 + 1.0) * 2.0 * x * y;
  out[47] = x * (33.0 * p.z5 - 30.0 * p.z3 + 5.0 * z);
  out[48] = y * (33.0 * p.z5 - 30.0 * p.z3 + 5.0 * z);
  out[49] = 231.0 * p.z6 - 315.0 * p.z4 + 105.0 * p.z2 - 5.0;
}

// Rebuilds the powers of u on every call, so the cost grows with the number of slots asked for one
// direction.
double topo_ylm(const std::array<double, 3>& u, int n) { return slot_value(Powers(u), n); }

}  // namespace density
