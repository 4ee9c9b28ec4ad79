// The generated constants of the fast-energy tables, one row per upper-triangle pair (Z1 ascending,
// then Z2 ascending from Z1), as the data file lists them. Read only by the fillers.
#pragma once

namespace fast_calc::data {

constexpr int triangle_entries = 54 * 55 / 2;
constexpr int kappa_pairs = 4;  // (0,1), (1,1), (1,7), (1,8)

extern const float neu[triangle_entries][5];      // A B C D P
extern const float dfs[triangle_entries][2];      // a b
extern const float kappa[kappa_pairs][13];        // kc1..kc11 kd ke
extern const float dfs_neu[triangle_entries][5];  // A B C D P
extern const float neu_dfs[triangle_entries][5];  // A B C D P
extern const int kappa_pair_z[kappa_pairs][2];

}  // namespace fast_calc::data
