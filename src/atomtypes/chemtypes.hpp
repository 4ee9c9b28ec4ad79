// The chemical species table: one record per distinct chemical type of the model, with its
// orbital populations, orbital wave functions and the Slater radial functions of its multipole levels.
//
// Usual usage:
//   atomchemtype::create_chem_array(n, atomtypemodule::state.chemicallist);  // on reading a model
//   atomtypemodule::state.chemicallist[i - 1].chemtype = "C1  ";            // species i (1-based)
//   species::set_library();                                                 // before a calculation
//   double nv = atomchemtype::get_pop_val_1(i, filemodule::Stream::report,
//   atomtypemodule::state.chemicallist);
//
// Indexing: species numbers are 1-based (species i is chemicallist[i - 1]). Orbital tables are
// indexed [o][shell - 1] with o = 0 s, 1 p, 2 d, 3 f and shell 1 to 7; multipole tables by l = 0 to 6.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "model/atome_module.hpp"  // for atomtype
#include "shell/streams.hpp"       // for Stream

namespace atomtypemodule {

using OrbitalTable = std::array<std::array<double, 7>, 4>;
using OrbitalFlags = std::array<std::array<int, 7>, 4>;

// One chemical species. The wave-function arrays of orbital type o are empty, or hold nsto[o]
// functions (n_x, zeta_x) and norb[o] orbitals (coef_x[j][k]: function k in orbital j, j = 0 the
// lowest shell of that type).
struct chemspecies {
  std::string chemtype = "    ";  // 4 characters, blank padded, compared on all four
  double nval = 0.0;              // valence electrons of the neutral species (VALE count)
  double nval_mono = 0.0;         // electron count of the MONO line
  OrbitalTable pop{};             // orbital populations
  OrbitalFlags flag_cor{};        // 1: the population belongs to the core density
  OrbitalFlags flag_val{};        // 1: ... to the valence density
  OrbitalFlags flag_mon{};        // 1: ... was given on the monopole line
  std::array<int, 4> norb{};      // orbitals of each type in the wave function
  std::array<int, 4> nsto{};      // Slater functions of each type
  std::vector<int> n_s, n_p, n_d, n_f;
  std::vector<double> zeta_s, zeta_p, zeta_d, zeta_f;  // bohr^-1, as tabulated
  std::vector<std::vector<double>> coef_s, coef_p, coef_d, coef_f;
  std::array<double, 7> alpha{};  // exponent of the Slater radial function of level l (Angstrom^-1)
  std::array<int, 7> nl{};        // its power of r
  std::array<double, 7> coef_norm{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0};  // alpha^(nl+3)/(nl+2)!
};

// The wave-function arrays of orbital type o (0 s ... 3 f), for loops over the four types.
struct OrbitalArrays {
  std::vector<int>& n;
  std::vector<double>& zeta;
  std::vector<std::vector<double>>& coef;
};
OrbitalArrays orbital_arrays(chemspecies& specy, int o);
struct ConstOrbitalArrays {
  const std::vector<int>& n;
  const std::vector<double>& zeta;
  const std::vector<std::vector<double>>& coef;
};
ConstOrbitalArrays orbital_arrays(const chemspecies& specy, int o);

// Labels of pop[o][n-1], "1s" ... "7f"; blank where n < o + 1.
inline constexpr std::string_view orbital_label = "1s      2s2p    3s3p3d  4s4p4d4f5s5p5d5f6s6p6d6f7s7p7d7f";
inline std::string_view label_of(int o, int shell) {
  return orbital_label.substr(8 * (shell - 1) + 2 * o, 2);
}
inline constexpr char orbital_letter[4] = {'s', 'p', 'd', 'f'};

struct State {
  int nchemlist = 0;
  std::vector<chemspecies> chemicallist;  // in order of first appearance in the atom list
};
inline State state;
inline void reset() { state = State{}; }

// A 4-character chemical type: cut or blank padded.
std::string chemtype4(std::string_view name);

}  // namespace atomtypemodule

namespace atomchemtype {

using atomtypemodule::chemspecies;
using Table = std::vector<chemspecies>;

// Destroys chem and creates n fresh records (none when n <= 0).
void create_chem_array(int n, Table& chem);
void destroy_chem_array(Table& chem);
// Records nsto and norb of orbital type o (1 s ... 4 f) and creates its three arrays, zeroed.
void initialize_specy_wavefpart(chemspecies& specy, int nsto, int norb, int o);

// Population sums of species i (1-based); an index outside the table warns on unit and gives 0.
double get_pop_tot_1(int i, filemodule::Stream unit, const Table& chem);
double get_pop_val_1(int i, filemodule::Stream unit, const Table& chem);
double get_pop_cor_1(int i, filemodule::Stream unit, const Table& chem);
double get_pop_nval_1(int i, filemodule::Stream unit, const Table& chem);
// The same by chemical type (the first record of that name); an unknown name warns and gives 0.
double get_pop_tot_2(std::string_view type, filemodule::Stream unit, const Table& chem);
double get_pop_val_2(std::string_view type, filemodule::Stream unit, const Table& chem);
double get_pop_cor_2(std::string_view type, filemodule::Stream unit, const Table& chem);
double get_pop_nval_2(std::string_view type, filemodule::Stream unit, const Table& chem);

// The electrons an atom of the model carries in its total density, whatever its weight: the core of
// its species, its Pval and its P00 (a model that is not neutral carries its charge here).
double atom_electrons(const atome_module::atomtype& atom, filemodule::Stream unit, const Table& chem);

// Atomic number of a chemical type; falls back to the species' electron count (get_nelec), -1 unknown.
int get_z_atomic_1(std::string_view type);
int get_z_atomic_2(int i, const Table& chem);

// Print-outs of species i (1-based) to unit.
void write_specy(int i, filemodule::Stream unit, const Table& chem);
void write_specy_slater(int i, filemodule::Stream unit, const Table& chem);

// coef_norm of every level of species i, then its print-out to the check file.
void set_slater_coef_1(Table& chem, int i);
void set_slater_coef_2(Table& chem);

}  // namespace atomchemtype

namespace species {

// Electron count (core + valence, truncated) of the species of that type in chemicallist, or -1.
int get_nelec(std::string_view type);

// One orbital type's wave function on the console.
void write_wavefct(std::string_view type, char letter, int nsto, int norb, const std::vector<int>& n,
                   const std::vector<double>& zeta, const std::vector<std::vector<double>>& coef, int l);

// Room for the pair terms of one orbital type: 80 Slater functions give 80 * 81 / 2 pairs.
inline constexpr int max_terms = 3240;

// Bohr^-1 to Angstrom^-1 (1 / 0.52917706).
inline constexpr double bohr_to_angstrom_inv = 1.8897266635103194;

}  // namespace species
