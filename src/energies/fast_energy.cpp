// The fast tabulated energy: the pair sum over every image of fragment A with every image of
// fragment B of the fitted function of the distance of its kind pair.
#include "energies/fast_energy.hpp"

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "atomtypes/chemtypes.hpp"   // for get_z_atomic_1 and the species' Nval
#include "fasttables/fast_calc.hpp"  // for the coefficient tables and their fillers
#include "lib/fortran_format.hpp"    // for fmt_f
#include "lib/text_routines.hpp"     // for fit
#include "model/cellmodule.hpp"      // for get_direct_tensor
#include "shell/errors.hpp"          // for warn_qubx
#include "shell/writers.hpp"         // for write_line
#include "symmetry/symmmodule.hpp"   // for the kept operations of both fragments

namespace energies {
namespace {

using fast_calc::fast_pair_table;
using molecule_module::molecule;

// e^2/Angstrom to kJ/mol, held like the table constants as a single-precision number.
const double coulomb = static_cast<double>(1389.33f);
constexpr double shortest_distance = 0.01;
// The screened charge term is taken only where its denominator is a usable length.
constexpr double smallest_screening_denominator = 0.01;

enum class Kind { none, neu_neu, dfs_dfs, neu_density_dfs_potential, dfs_density_neu_potential };

// First table (0-based) of each group in fast_calc's storage.
constexpr std::size_t neu_tables = 0;
constexpr std::size_t kappa_tables = 5;
constexpr std::size_t dfs_neu_tables = 18;  // deformed atom Z1, neutral atom Z2
constexpr std::size_t neu_dfs_tables = 23;  // neutral atom Z1, deformed atom Z2

Kind kind_of(std::string_view d, std::string_view p) {
  const std::string_view d3 = d.substr(0, 3), p3 = p.substr(0, 3);
  if (p3 == "NEU" && d3 == "NEU") return Kind::neu_neu;
  if (p3 == "DFS" && d3 == "DFS") return Kind::dfs_dfs;
  if (p3 == "DFS" && d3 == "NEU") return Kind::neu_density_dfs_potential;
  if (p3 == "NEU" && d3 == "DFS") return Kind::dfs_density_neu_potential;
  return Kind::none;
}

struct FastAtom {
  int z = 0;
  double s = 0.0;  // (occupancy / multiplicity)^2
  double q = 0.0;  // Pval + P00 - Nval
  double u = 0.0;  // 1 - kappa'
};

FastAtom fast_atom(const molecule& mol, const atome_module::atomtype& a) {
  FastAtom f;
  f.z = atomchemtype::get_z_atomic_1(a.chem);
  const double multiplicity = a.amu == 0.0 ? 1.0 : a.amu;  // 0 stands for 1, as everywhere in the energies
  f.s = (a.occ / multiplicity) * (a.occ / multiplicity);
  const auto& chem = atomtypemodule::state.chemicallist;
  const double nval = a.nchem >= 1 && a.nchem <= static_cast<int>(chem.size())
                          ? chem[static_cast<std::size_t>(a.nchem - 1)].nval
                          : 0.0;
  f.q = a.pop[0] + a.pop[1] - nval;
  if (a.nkap >= 1 && a.nkap <= static_cast<int>(mol.kappa.size()))
    f.u = 1.0 - mol.kappa[static_cast<std::size_t>(a.nkap - 1)].kap[0];
  return f;
}

bool flagged(const std::vector<int>& mask, int i) {
  return i < static_cast<int>(mask.size()) && mask[static_cast<std::size_t>(i)] != 0;
}

using Frac = std::array<double, 3>;

Frac image(const symmmodule::FragmentSet& set, int k, const Frac& x) {
  const auto& m = set.rot[static_cast<std::size_t>(k)];
  const auto& t = set.trans[static_cast<std::size_t>(k)];
  return {m[0][0] * x[0] + m[0][1] * x[1] + m[0][2] * x[2] + t[0],
          m[1][0] * x[0] + m[1][1] * x[1] + m[1][2] * x[2] + t[1],
          m[2][0] * x[0] + m[2][1] * x[1] + m[2][2] * x[2] + t[2]};
}

double metric_distance(const cellmodule::Mat3& g, const Frac& xa, const Frac& xb) {
  const Frac d{xa[0] - xb[0], xa[1] - xb[1], xa[2] - xb[2]};
  double r2 = 0.0;
  for (int u = 0; u < 3; ++u)
    for (int v = 0; v < 3; ++v)
      r2 += d[static_cast<std::size_t>(u)] * g[static_cast<std::size_t>(u)][static_cast<std::size_t>(v)] *
            d[static_cast<std::size_t>(v)];
  return std::sqrt(r2);
}

std::string ortep_of(const symmmodule::FragmentSet& set, int k) {
  return k < static_cast<int>(set.ortep.size()) ? set.ortep[static_cast<std::size_t>(k)] : std::string();
}

// The warning of a skipped image pair: both atoms with their operations, then the distance and why.
void skipped_pair(const std::string& name_i, const std::string& ortep_k, const std::string& name_j,
                  const std::string& ortep_l, double r, const char* why) {
  const std::string pair = lib::fit(name_i, 5) + " " + lib::fit(ortep_k, 16) + "   " + lib::fit(name_j, 5) +
                           " " + lib::fit(ortep_l, 9);
  std::string distance = fortran::fmt_f(r, 7, 5);
  while (!distance.empty() && distance.back() == ' ') distance.pop_back();
  shell::warn_qubx(0, "", pair, distance + why);
}

// The coefficients of one atom pair, looked up once for all its image pairs.
struct PairTerm {
  double a = 0, b = 0, c = 0, d = 0, p = 0;  // exponential form, or a b of the screened term
  double q_scale = 0.0;                      // mixed terms: q of the deformed atom
  double q1 = 0, q2 = 0;                     // deformation pairs, ordered atoms
  bool kappa_pair = false;
  double kappa_sum = 0.0;  // K, independent of R
  double kd = 1.0, ke = 0.0;
};

double exponential_form(const PairTerm& t, double r) {
  const double x = std::pow(r, t.p);
  return t.a * std::exp(-t.b * x) + t.c * std::exp(-t.d * x);
}

// K of a kappa pair, evaluated in the order of its three groups.
double kappa_polynomial(const std::array<double, 13>& k, double q1, double u1, double q2, double u2) {
  const double k1 = k[0], k2 = k[1], k3 = k[2], k4 = k[3], k5 = k[4], k6 = k[5], k7 = k[6], k8 = k[7],
               k9 = k[8], k10 = k[9], k11 = k[10];
  const double first = q2 * (k1 * u1 * u1 + q1 * u1 * (k1 * u1 + k2) + k2 * u1);
  const double second = q1 * (q2 * u2 * (k3 * u2 + k4) + k5 * u2 * u2 + k6 * u2);
  const double third = u1 * (1.0 + q1) * (1.0 + k11 * q2) * (u1 * u2 * (k7 * u2 + k8) + u2 * (k9 * u2 + k10));
  return first + second + third;
}

bool is_kappa_pair(int z1, int z2) {
  return (z1 == 0 && z2 == 1) || (z1 == 1 && (z2 == 1 || z2 == 7 || z2 == 8));
}

PairTerm pair_term(Kind kind, const FastAtom& ai, const FastAtom& aj) {
  const auto& t = fast_calc::state.tables;
  PairTerm term;
  const auto exponential = [&](std::size_t first, int z1, int z2) {
    term.a = t[first](z1, z2);
    term.b = t[first + 1](z1, z2);
    term.c = t[first + 2](z1, z2);
    term.d = t[first + 3](z1, z2);
    term.p = t[first + 4](z1, z2);
  };
  switch (kind) {
    case Kind::neu_neu:
      exponential(neu_tables, std::min(ai.z, aj.z), std::max(ai.z, aj.z));
      break;
    case Kind::neu_density_dfs_potential:
    case Kind::dfs_density_neu_potential: {
      // q and the orientation of the fit follow the deformed atom, whichever fragment holds it: a
      // neutral atom with a deformed one has one energy whichever side is the density.
      const bool deformed_is_b = kind == Kind::neu_density_dfs_potential;
      const FastAtom& deformed = deformed_is_b ? aj : ai;
      const FastAtom& neutral = deformed_is_b ? ai : aj;
      std::size_t first = deformed_is_b ? dfs_neu_tables : neu_dfs_tables;
      if (deformed.z < neutral.z) first = dfs_neu_tables;
      if (deformed.z > neutral.z) first = neu_dfs_tables;
      exponential(first, std::min(ai.z, aj.z), std::max(ai.z, aj.z));
      term.q_scale = deformed.q;
      break;
    }
    case Kind::dfs_dfs: {
      // Atom 1 has the smaller atomic number, the fragment A atom on equal numbers.
      const bool a_first = ai.z <= aj.z;
      const FastAtom& one = a_first ? ai : aj;
      const FastAtom& two = a_first ? aj : ai;
      term.a = t[0](one.z, two.z);
      term.b = t[1](one.z, two.z);
      term.q1 = one.q;
      term.q2 = two.q;
      term.kappa_pair = is_kappa_pair(one.z, two.z);
      if (term.kappa_pair) {
        std::array<double, 13> k{};
        for (std::size_t n = 0; n < 13; ++n) k[n] = t[kappa_tables + n](one.z, two.z);
        term.kappa_sum = kappa_polynomial(k, one.q, one.u, two.q, two.u);
        term.kd = k[11];
        term.ke = k[12];
      }
      break;
    }
    case Kind::none:
      break;
  }
  return term;
}

void fill_tables(Kind kind) {
  auto& t = fast_calc::state.tables;
  switch (kind) {
    case Kind::neu_neu:
      fast_calc::read_fast_coef_neu(t[0], t[1], t[2], t[3], t[4]);
      break;
    case Kind::dfs_dfs:
      fast_calc::read_fast_coef_dfs(t[0], t[1]);
      fast_calc::read_fast_coef_kappa_dfs(std::span<fast_pair_table, 13>(t.data() + kappa_tables, 13));
      break;
    case Kind::neu_density_dfs_potential:
    case Kind::dfs_density_neu_potential:
      // Either mixed term may read either mixed group (the orientation follows the deformed atom).
      fast_calc::read_fast_coef_dfs_neu(t[dfs_neu_tables], t[dfs_neu_tables + 1], t[dfs_neu_tables + 2],
                                        t[dfs_neu_tables + 3], t[dfs_neu_tables + 4]);
      fast_calc::read_fast_coef_neu_dfs(t[neu_dfs_tables], t[neu_dfs_tables + 1], t[neu_dfs_tables + 2],
                                        t[neu_dfs_tables + 3], t[neu_dfs_tables + 4]);
      break;
    case Kind::none:
      break;
  }
}

}  // namespace

bool fast_energy_served(std::string_view d, std::string_view p) { return kind_of(d, p) != Kind::none; }

std::string fast_energy_refusal(const molecule& mol) {
  for (int i = 0; i < mol.natom && i < static_cast<int>(mol.atom.size()); ++i) {
    if (!flagged(mol.maskatom, i) && !flagged(mol.maskelec, i)) continue;
    const auto& a = mol.atom[static_cast<std::size_t>(i)];
    const int z = atomchemtype::get_z_atomic_1(a.chem);
    if (z >= 0 && z <= fast_calc::max_atomic_number) continue;
    return " atom " + std::string(lib::trim(a.name)) + " of species " + std::string(lib::trim(a.chem)) +
           " has atomic number " + std::to_string(z) +
           "; the fast method (FA) has coefficients for atomic numbers 0 to 53 only";
  }
  return {};
}

void fast_calc_energy(const molecule& mol, std::string_view d, std::string_view p, double& energy) {
  filemodule::write_line(filemodule::Stream::check, " start fast_calc_energy ");
  const Kind kind = kind_of(d, p);
  // Atoms without tables are refused by the caller; never index outside them.
  if (kind == Kind::none || !fast_energy_refusal(mol).empty()) return;
  fill_tables(kind);
  const cellmodule::Mat3 g = cellmodule::get_direct_tensor(mol.cell, mol.angles);
  const auto& den = symmmodule::state.den;
  const auto& pot = symmmodule::state.pot;
  const int n_a =
      std::max(0, std::min(den.nsym, static_cast<int>(std::min(den.rot.size(), den.trans.size()))));
  const int n_b =
      std::max(0, std::min(pot.nsym, static_cast<int>(std::min(pot.rot.size(), pot.trans.size()))));
  const bool exponential = kind != Kind::dfs_dfs;
  // Each atom's Z, weight, q and u, once, outside the pair loop.
  std::vector<FastAtom> fast(static_cast<std::size_t>(std::max(0, mol.natom)));
  for (int i = 0; i < mol.natom; ++i)
    if (flagged(mol.maskatom, i) || flagged(mol.maskelec, i))
      fast[static_cast<std::size_t>(i)] = fast_atom(mol, mol.atom[static_cast<std::size_t>(i)]);
  energy = 0.0;
  for (int i = 0; i < mol.natom; ++i) {
    if (!flagged(mol.maskatom, i)) continue;
    const auto& atom_i = mol.atom[static_cast<std::size_t>(i)];
    const FastAtom& ai = fast[static_cast<std::size_t>(i)];
    for (int j = 0; j < mol.natom; ++j) {
      if (!flagged(mol.maskelec, j)) continue;
      const auto& atom_j = mol.atom[static_cast<std::size_t>(j)];
      const FastAtom& aj = fast[static_cast<std::size_t>(j)];
      const PairTerm term = pair_term(kind, ai, aj);
      const double weight = ai.s * aj.s;
      for (int k = 0; k < n_a; ++k) {
        const Frac xa = image(den, k, atom_i.xyz);
        for (int l = 0; l < n_b; ++l) {
          const double r = metric_distance(g, xa, image(pot, l, atom_j.xyz));
          if (r < shortest_distance) {
            skipped_pair(atom_i.name, ortep_of(den, k), atom_j.name, ortep_of(pot, l), r,
                         " small or zero distance between two atoms in Eelec calculation");
            continue;
          }
          if (exponential) {
            // The fits hold up to max_distance; past it some grow without bound, the exact tail is nil.
            if (r > fast_calc::max_distance) continue;
            const double f = exponential_form(term, r);
            energy -= kind == Kind::neu_neu ? weight * f : weight * f * term.q_scale;
            continue;
          }
          const double denominator = term.a / std::pow(r, term.b) + r;
          if (!(denominator >= smallest_screening_denominator) || !std::isfinite(denominator)) {
            skipped_pair(atom_i.name, ortep_of(den, k), atom_j.name, ortep_of(pot, l), r,
                         " screened charge term undefined (denominator below 0.01 A), pair skipped");
            continue;
          }
          const double f = coulomb / denominator;
          double pair = term.q1 * f * term.q2 * ai.s * aj.s;
          if (term.kappa_pair) pair += weight * term.kappa_sum / (term.kd * std::exp(term.ke * r));
          energy += pair;
        }
      }
    }
  }
}

}  // namespace energies
