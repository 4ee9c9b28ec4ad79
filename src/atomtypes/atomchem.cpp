// The Slater-term tables of the spherical core and valence densities of every species.
#include "atomtypes/atomchem.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "atomtypes/listing.hpp"    // for free-format items
#include "lib/fortran_format.hpp"   // for the count field
#include "model/params.hpp"         // for the atoms' valence populations
#include "shell/errors.hpp"         // for errorw, erralloc
#include "shell/library_files.hpp"  // for tablfile_name
#include "shell/writers.hpp"        // for write_free, write_line

namespace atomchem {

// Turns the orbital wave functions and populations of the species table into Slater-type terms for
// spherical core and valence densities. chempops drives the work: it calls allochem to rebuild the
// shared arrays in atomchem::state, then for each species and orbital type hands weights and basis
// functions to rho_normalized. That calls rhowavef once per orbital and adds the resulting
// coefficients to the core or valence row. The species table must be filled before chempops runs.
// type_arrays returns references into the shared state, so writing through them changes it
// directly.
TypeArrays type_arrays(int t) {
  switch (t) {
    case 0:
      return {state.NTMS, state.NTS, state.AS, state.COR_CNS, state.VAL_CNS};
    case 1:
      return {state.NTMP, state.NTP, state.AP, state.COR_CNP, state.VAL_CNP};
    case 2:
      return {state.NTMD, state.NTD, state.AD, state.COR_CND, state.VAL_CND};
    default:
      return {state.NTMF, state.NTF, state.AF, state.COR_CNF, state.VAL_CNF};
  }
}

}  // namespace atomchem

namespace species {

namespace {

using filemodule::Stream;

// 4 pi as the density normalisation has always used it.
constexpr double four_pi = 12.5663706;

// Gives each species a zeroed row of max_terms entries, whatever its real number of terms, so the
// term loops must stop at the NTM count.
template <typename Rows>
void create_rows(Rows& rows, std::size_t count, const char* name) {
  try {
    rows.assign(count, typename Rows::value_type(static_cast<std::size_t>(max_terms)));
  } catch (const std::bad_alloc&) {
    shell::erralloc(name, "allochem");
  }
}

// x^(m+1) / m!, built factor by factor so that neither the power nor the factorial overflows.
double power_over_factorial(double x, int m) {
  // Example: x = 2, m = 3 goes 2, 4, 4, 2.667, which is 2^4 / 3!.
  double value = x;
  for (int j = 1; j <= m; ++j) value *= x / j;
  return value;
}

}  // namespace

void allochem() {
  auto& t = atomchem::state;
  const int count = atomtypemodule::state.nchemlist;
  filemodule::write_free(Stream::check, "start allochem ");
  filemodule::write_free(Stream::check, "nchemlist" + listing::item(count));
  // Assigning a fresh State drops the rows of an earlier run; t stays bound to the shared object,
  // so the loops below fill the new one.
  t = atomchem::State{};
  // A negative species count is taken as zero and gives empty arrays instead of wrapping to a huge
  // size.
  const auto n = static_cast<std::size_t>(count > 0 ? count : 0);
  const char* const ntm_names[4] = {"NTMS", "NTMP", "NTMD", "NTMF"};
  const char* const nt_names[4] = {"NTS", "NTP", "NTD", "NTF"};
  const char* const a_names[4] = {"AS", "AP", "AD", "AF"};
  const char* const core_names[4] = {"COR_CNS", "COR_CNP", "COR_CND", "COR_CNF"};
  const char* const valence_names[4] = {"VAL_CNS", "VAL_CNP", "VAL_CND", "VAL_CNF"};
  for (int type = 0; type < 4; ++type) {
    try {
      atomchem::type_arrays(type).NTM.assign(n, 0);
    } catch (const std::bad_alloc&) {
      shell::erralloc(ntm_names[type], "allochem");
    }
  }
  for (int type = 0; type < 4; ++type) create_rows(atomchem::type_arrays(type).NT, n, nt_names[type]);
  for (int type = 0; type < 4; ++type) create_rows(atomchem::type_arrays(type).A, n, a_names[type]);
  for (int type = 0; type < 4; ++type) create_rows(atomchem::type_arrays(type).COR_CN, n, core_names[type]);
  for (int type = 0; type < 4; ++type)
    create_rows(atomchem::type_arrays(type).VAL_CN, n, valence_names[type]);
  filemodule::write_free(Stream::check, "done  allochem ");
}

void rhowavef(int nsto, int nterm, double population, std::span<const int> n, std::span<double> zeta,
              std::span<double> coef, std::span<double> term_exponent, std::span<int> term_power,
              std::span<double> term_coef, std::string_view mode) {
  const auto count = static_cast<std::size_t>(nsto);
  // A principal quantum number below 1 ends the call before anything is changed, so the caller's
  // term arrays keep what they held.
  for (std::size_t a = 0; a < count; ++a)
    if (n[a] < 1) return;
  const bool density = mode.substr(0, 4) == "STAT";
  const double factor = density ? four_pi : 1.0;
  for (std::size_t a = 0; a < count; ++a) {
    // The unit conversion must come before the normalisation, which uses the converted zeta; the
    // integral and the term exponents then share the same Angstrom unit.
    zeta[a] *= bohr_to_angstrom_inv;
    // Slater normalisation sqrt((2 zeta)^(2n+1) / (2n)!).
    coef[a] *= std::sqrt(power_over_factorial(2.0 * zeta[a], 2 * n[a]));
  }
  std::size_t k = 0;
  for (std::size_t a = 0; a < count; ++a) {
    // Only pairs with b >= a are stored, so a cross term is doubled to stand for both (a, b) and
    // (b, a). Three functions give six terms, and the term arrays must hold nsto * (nsto + 1) / 2
    // values.
    for (std::size_t b = a; b < count; ++b, ++k) {
      term_exponent[k] = zeta[a] + zeta[b];
      // Two Slater functions with r^(n-1) multiply to r^(na+nb-2); the power kept here includes
      // the r^2 of the volume element, as the integral below needs it.
      term_power[k] = n[a] + n[b];
      term_coef[k] = coef[a] * coef[b] * (a != b ? 2.0 : 1.0);
    }
  }
  // The integral of phi^2 r^2 dr: sum of C_k m_k! / Z_k^(m_k+1).
  double norm = 0.0;
  for (std::size_t term = 0; term < static_cast<std::size_t>(nterm); ++term) {
    // x is Z^(m+1) / m!, the inverse of the term's integral, hence the division. The test skips a
    // term with a zero exponent.
    const double x = power_over_factorial(term_exponent[term], term_power[term]);
    if (x != 0.0) norm += term_coef[term] / x;
  }
  if (norm == 0.0) shell::errorw(0, "", "", " error in fnorm definition in statsub in rho subroutine");
  for (std::size_t term = 0; term < static_cast<std::size_t>(nterm); ++term) {
    // Dividing by norm makes the orbital integrate to the requested population even if the
    // tabulated coefficients are not exactly normalised.
    term_coef[term] *= population / (factor * norm);
    // The r^2 is taken out only after the norm has been computed with it: two 2s functions go from
    // power 4 to power 2.
    if (density) term_power[term] -= 2;
  }
}

void rho_normalized(int i, std::span<const int> n, int norb, int nsto, std::span<const double> zeta,
                    const std::vector<std::vector<double>>& coef, std::span<const double> weight,
                    std::span<const double> population, int nterm, atomchem::RealRows& core,
                    atomchem::RealRows& valence, atomchem::RealRows& exponents, atomchem::IntRows& powers,
                    std::string_view mode) {
  const auto terms = static_cast<std::size_t>(nterm);
  const auto row = static_cast<std::size_t>(i - 1);
  std::vector<double> term_exponent(terms, 0.0), term_coef(terms, 0.0);
  std::vector<int> term_power(terms, 0);
  // rhowavef rescales zeta and coef in place, so each orbital starts from fresh copies; reusing
  // them would apply the unit conversion twice.
  std::vector<double> zeta_copy(static_cast<std::size_t>(nsto)), coef_copy(static_cast<std::size_t>(nsto));
  for (int o = 0; o < norb; ++o) {
    const auto uo = static_cast<std::size_t>(o);
    // Orbitals beyond the population slots (more than seven of one type) carry no electrons.
    const double w = uo < weight.size() ? weight[uo] : 0.0;
    const double p = uo < population.size() ? population[uo] : 0.0;
    // A negative weight marks a core orbital: -1 with population 2 gives 2 electrons. A weight of
    // 0 or more is itself the population.
    const double orbital_population = w >= 0.0 ? w : std::fabs(w) * p;
    std::copy(zeta.begin(), zeta.begin() + nsto, zeta_copy.begin());
    std::copy(coef[uo].begin(), coef[uo].begin() + nsto, coef_copy.begin());
    rhowavef(nsto, nterm, orbital_population, n, zeta_copy, coef_copy, term_exponent, term_power, term_coef,
             mode);
    auto& target = w < 0.0 ? core[row] : valence[row];
    for (std::size_t k = 0; k < terms; ++k) {
      // Exponents and powers depend only on the basis functions, which the orbitals of one type
      // share. Each pass therefore writes the same values, and the coefficients can be summed term
      // by term.
      exponents[row][k] = term_exponent[k];
      powers[row][k] = term_power[k];
      target[k] += term_coef[k];
    }
  }
}

void chempops() {
  const int count = atomtypemodule::state.nchemlist;
  const auto& chem = atomtypemodule::state.chemicallist;
  filemodule::write_line(Stream::check, " start chempops " + fortran::fmt_i(count, 4));
  allochem();
  if (count < 1 || chem.size() < static_cast<std::size_t>(count))
    shell::errorw(count, "Pb in chempops the number of chemical species is invalid!", "", "");
  for (int i = 1; i <= count; ++i) {
    const auto& specy = chem[static_cast<std::size_t>(i - 1)];
    // Sum over the orbitals flagged as valence; it divides their populations further down, so that
    // the valence density is scaled to one electron.
    double valence_sum = 0.0;
    for (int o = 0; o < 4; ++o)
      for (int shell = 0; shell < 7; ++shell)
        if (specy.flag_val[o][shell] != 0) valence_sum += specy.pop[o][shell];
    if (valence_sum == 0.0) {
      // No valence electrons (an ion such as Na+): the valence density is zero, which only makes
      // sense for atoms that carry no valence population.
      for (const auto& atom : params::mol.atom) {
        // Stops only for atoms of this species whose pop[0] is not zero; nchem is 1-based like i.
        if (atom.nchem != i || atom.pop[0] == 0.0) continue;
        shell::errorw(0,
                      "atom " + listing::trimmed(atom.name) + " of chemical species " +
                          listing::trimmed(specy.chemtype) +
                          " has the valence population Pval =" + listing::item(atom.pop[0]),
                      "but the species has no valence electrons (VALE line of " +
                          listing::trimmed(library_files::state.tablfile_name) + ")",
                      "give the species its valence orbitals or set Pval of its atoms to 0");
      }
    }
    for (int type = 0; type < 4; ++type) {
      auto arrays = atomchem::type_arrays(type);
      const auto row = static_cast<std::size_t>(i - 1);
      // rho_normalized adds to these rows, so they have to start from zero.
      std::fill(arrays.COR_CN[row].begin(), arrays.COR_CN[row].end(), 0.0);
      std::fill(arrays.VAL_CN[row].begin(), arrays.VAL_CN[row].end(), 0.0);
      // Row o of the type is the orbital of shell o + l (s rows 1s.., p rows 2p.., ...).
      std::array<double, 7> orbital_pop{}, orbital_weight{};
      // For p orbitals (type 1), entry 0 reads shell index 1, the 2p population.
      for (int o = 0; o + type < 7; ++o) {
        const int shell = o + type;  // 0-based shell index
        orbital_pop[static_cast<std::size_t>(o)] = specy.pop[type][shell];
        if (specy.flag_cor[type][shell] != 0)
          orbital_weight[static_cast<std::size_t>(o)] = -1.0;
        else if (valence_sum != 0.0)
          orbital_weight[static_cast<std::size_t>(o)] = specy.pop[type][shell] / valence_sum;
      }
      const int nsto = specy.nsto[static_cast<std::size_t>(type)];
      const int norb = specy.norb[static_cast<std::size_t>(type)];
      // Set before the skips below, so a type without orbitals may still have a term count; its
      // coefficients are then zero and add nothing.
      arrays.NTM[row] = nsto * (nsto + 1) / 2;
      if (type > 0 && norb <= 0) continue;
      const auto basis = atomtypemodule::orbital_arrays(specy, type);
      if (nsto <= 0 || basis.n.empty()) continue;
      rho_normalized(i, basis.n, norb, nsto, basis.zeta, basis.coef, orbital_weight, orbital_pop,
                     arrays.NTM[row], arrays.COR_CN, arrays.VAL_CN, arrays.A, arrays.NT, "STAT");
    }
  }
  filemodule::write_line(Stream::check, " end loop number of chemical species ");
  filemodule::write_line(Stream::check, " done chempops ");
}

}  // namespace species
