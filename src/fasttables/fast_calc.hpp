// The coefficient tables of the fast tabulated energy: 28 pair tables indexed by the atomic numbers
// of the two atoms of a pair, and the five fillers that write them from built-in constants.
//
// Usual usage (the fast energy is the only reader):
//   fast_calc::read_fast_coef_neu(t[0], t[1], t[2], t[3], t[4]);   // t = fast_calc::state.tables
//   double a = t[0](z1, z2);                                        // always z1 <= z2
// The constants are generated at build time from fast_coefficients.dat; no file is read at run time.
#pragma once

#include <array>
#include <span>

namespace fast_calc {

constexpr int max_atomic_number = 53;  // the tables have no entry beyond iodine
constexpr int table_side = max_atomic_number + 1;
constexpr int table_count = 28;

// T(Z1, Z2) for Z1, Z2 in 0..53, entry (Z1, Z2) at Z1 + 54 * Z2. Only Z1 <= Z2 ever holds data.
struct fast_pair_table {
  std::array<double, table_side * table_side> values{};
  double& operator()(int z1, int z2) { return values[static_cast<std::size_t>(z1 + table_side * z2)]; }
  double operator()(int z1, int z2) const { return values[static_cast<std::size_t>(z1 + table_side * z2)]; }
};

// Tables 1 to 28 at 0 to 27: 1-5 the neutral-atom A B C D P (1-2 also the deformation screening
// a and b), 6-18 the kappa coefficients kc1..kc11, kd, ke, 19-23 the NEU-density x DFS-potential
// A..P, 24-28 the DFS-density x NEU-potential A..P.
struct State {
  std::array<fast_pair_table, table_count> tables{};
};
extern State state;
// Zero in every entry, as at program start.
void reset();

// Upper end (Angstrom) of the distances the exponential-form terms were fitted over; beyond it
// those terms are taken as 0.
extern const double max_distance;

// The fillers: each writes every upper-triangle entry of its tables that its term can read, with
// single-precision constants widened to double, and nothing else.
void read_fast_coef_neu(fast_pair_table& a, fast_pair_table& b, fast_pair_table& c, fast_pair_table& d,
                        fast_pair_table& p);
void read_fast_coef_dfs(fast_pair_table& a, fast_pair_table& b);
// kc1..kc11, kd, ke in that order: entries (0,1), (1,1), (1,7), (1,8) only.
void read_fast_coef_kappa_dfs(std::span<fast_pair_table, 13> kappa);
void read_fast_coef_dfs_neu(fast_pair_table& a, fast_pair_table& b, fast_pair_table& c, fast_pair_table& d,
                            fast_pair_table& p);
void read_fast_coef_neu_dfs(fast_pair_table& a, fast_pair_table& b, fast_pair_table& c, fast_pair_table& d,
                            fast_pair_table& p);

}  // namespace fast_calc
