// The sub-cube weight tables of the N7 engine, filled by point class.
#include "integration/subcube_weights.hpp"

namespace weight_integration {

// Spreads the class constants over the shared tables that the engine reads. A lattice point's
// class is how many of its indices are 0 or 3, so (0, 3, 1) is class 2, on an edge. A sub-centre's
// class counts its non-zero offsets.
void weight_calcul_or7(int nx, int ny, int nz) {
  auto outer = [](int a) { return a == 0 || a == 3 ? 1 : 0; };
  for (int a = 0; a < 4; ++a)
    for (int b = 0; b < 4; ++b)
      for (int c = 0; c < 4; ++c) {
        const int cls = outer(a) + outer(b) + outer(c);
        state.node_weight5[a][b][c] = lattice5[cls];
        state.node_weight7[a][b][c] = lattice7[cls];
      }
  for (int a = -1; a <= 1; ++a)
    for (int b = -1; b <= 1; ++b)
      for (int c = -1; c <= 1; ++c) {
        const int cls = (a != 0) + (b != 0) + (c != 0);
        state.subcentre_weight7[a + 1][b + 1][c + 1] = subcentre7[cls];
      }
  state.centre_weight5 = centre5;
  state.n_cells = (nx < 2 || ny < 2 || nz < 2) ? 0 : static_cast<long long>(nx - 1) * (ny - 1) * (nz - 1);
}

}  // namespace weight_integration
