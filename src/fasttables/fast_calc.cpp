// The storage of the fast-energy coefficient tables and their five fillers.
#include "fasttables/fast_calc.hpp"

#include "fasttables/fast_coefficient_data.hpp"  // for the generated constants

namespace fast_calc {

State state;

void reset() {
  for (auto& t : state.tables) t.values.fill(0.0);
}

namespace {

// Writes columns first..last-1 of rows (Z1 >= z1_from) of a generated group into its tables.
template <int N>
void fill_triangle(const float (&rows)[data::triangle_entries][N], std::array<fast_pair_table*, N> tables,
                   int first, int last, int z1_from) {
  int row = 0;
  for (int z1 = 0; z1 < table_side; ++z1)
    for (int z2 = z1; z2 < table_side; ++z2, ++row) {
      if (z1 < z1_from) continue;
      for (int k = first; k < last; ++k) (*tables[static_cast<std::size_t>(k)])(z1, z2) = rows[row][k];
    }
}

}  // namespace

void read_fast_coef_neu(fast_pair_table& a, fast_pair_table& b, fast_pair_table& c, fast_pair_table& d,
                        fast_pair_table& p) {
  // Row 0 of C, D and P is never written: the pseudo-element has no second exponential.
  fill_triangle<5>(data::neu, {&a, &b, &c, &d, &p}, 0, 2, 0);
  fill_triangle<5>(data::neu, {&a, &b, &c, &d, &p}, 2, 5, 1);
}

void read_fast_coef_dfs(fast_pair_table& a, fast_pair_table& b) {
  fill_triangle<2>(data::dfs, {&a, &b}, 0, 2, 0);
}

void read_fast_coef_kappa_dfs(std::span<fast_pair_table, 13> kappa) {
  for (int pair = 0; pair < data::kappa_pairs; ++pair)
    for (std::size_t k = 0; k < 13; ++k)
      kappa[k](data::kappa_pair_z[pair][0], data::kappa_pair_z[pair][1]) = data::kappa[pair][k];
}

void read_fast_coef_dfs_neu(fast_pair_table& a, fast_pair_table& b, fast_pair_table& c, fast_pair_table& d,
                            fast_pair_table& p) {
  fill_triangle<5>(data::dfs_neu, {&a, &b, &c, &d, &p}, 0, 5, 0);
}

void read_fast_coef_neu_dfs(fast_pair_table& a, fast_pair_table& b, fast_pair_table& c, fast_pair_table& d,
                            fast_pair_table& p) {
  fill_triangle<5>(data::neu_dfs, {&a, &b, &c, &d, &p}, 0, 5, 0);
}

}  // namespace fast_calc
