// Set-up of the density evaluators from the molecule, the species table and the contributing atoms.
#include "density/density_setup.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "density/density_module.hpp"  // for prepare, make_prepared
#include "density/fast_density.hpp"    // for prepare_fast
#include "grids/planmodule.hpp"        // for atoplan VSMAT
#include "maps/calcul_option.hpp"      // for DENSTYPE
#include "model/coordsys.hpp"          // for coordsys, write_axes_info
#include "model/params.hpp"            // for params::mol, dloc
#include "shell/errors.hpp"            // for errorw
#include "species/chemspecies.hpp"     // for chemicallist

namespace density {

namespace {

constexpr double bohr_inv_to_angstrom_inv = 1.8897266635103194;
constexpr double four_pi_stat = 12.5663706;

double factorial(int n) {
  double f = 1.0;
  for (int i = 2; i <= n; ++i) f *= i;
  return f;
}

// Spherical density terms of one orbital type of a species: for every pair of Slater functions
// (a <= b) the term of the pair, core orbitals' densities in `core`, the others' (each weighted by
// its population over the valence sum) in `valence`.
void orbital_type_terms(const atomtypemodule::chemspecies& sp, int o, double valence_sum,
                        std::vector<SlaterTerm>& terms) {
  const auto arrays = atomtypemodule::orbital_arrays(sp, o);
  const int nsto = sp.nsto[o];
  if (nsto <= 0 || static_cast<int>(arrays.n.size()) < nsto) return;
  for (int a = 0; a < nsto; ++a) {
    if (arrays.n[a] < 1) return;
  }
  std::vector<double> zeta(nsto);
  for (int a = 0; a < nsto; ++a) zeta[a] = arrays.zeta[a] * bohr_inv_to_angstrom_inv;
  const int nterm = nsto * (nsto + 1) / 2;
  terms.assign(nterm, SlaterTerm{});
  {
    int k = 0;
    for (int a = 0; a < nsto; ++a) {
      for (int b = a; b < nsto; ++b, ++k) {
        terms[k].zeta = zeta[a] + zeta[b];
        terms[k].power = arrays.n[a] + arrays.n[b] - 2;
      }
    }
  }
  for (int row = 0; row < sp.norb[o] && row < static_cast<int>(arrays.coef.size()); ++row) {
    const int shell = row + 1 + o;
    double population = 0.0;
    bool core = false;
    if (shell <= 7) {
      const double pop = sp.pop[o][shell - 1];
      if (sp.flag_cor[o][shell - 1] != 0) {
        core = true;
        population = pop;
      } else if (valence_sum != 0.0) {
        population = pop / valence_sum;
      }
    }
    std::vector<double> c(nsto);
    for (int a = 0; a < nsto; ++a) {
      const int n = arrays.n[a];
      c[a] = arrays.coef[row][a] * std::sqrt(std::pow(2.0 * zeta[a], 2 * n + 1) / factorial(2 * n));
    }
    std::vector<double> pair(nterm);
    double norm = 0.0;
    int k = 0;
    for (int a = 0; a < nsto; ++a) {
      for (int b = a; b < nsto; ++b, ++k) {
        pair[k] = c[a] * c[b] * (a == b ? 1.0 : 2.0);
        const int m = arrays.n[a] + arrays.n[b];
        const double x = std::pow(zeta[a] + zeta[b], m + 1) / factorial(m);
        if (x != 0.0) norm += pair[k] / x;
      }
    }
    if (norm == 0.0) shell::errorw(0, "", "", " error in fnorm definition in statsub in rho subroutine");
    for (int t = 0; t < nterm; ++t) {
      const double coef = pair[t] * population / (four_pi_stat * norm);
      (core ? terms[t].core : terms[t].valence) += coef;
    }
  }
}

RadialSpecies radial_species(const atomtypemodule::chemspecies& sp, int index) {
  RadialSpecies r;
  r.name = sp.chemtype;
  r.nval = sp.nval;
  r.pop_val =
      atomchemtype::get_pop_val_1(index, filemodule::Stream::report, atomtypemodule::state.chemicallist);
  double valence_sum = 0.0;
  for (int o = 0; o < 4; ++o) {
    for (int n = 0; n < 7; ++n) {
      if (sp.flag_val[o][n] != 0) valence_sum += sp.pop[o][n];
    }
  }
  for (int o = 0; o < 4; ++o) {
    if (o > 0 && sp.norb[o] <= 0) continue;
    orbital_type_terms(sp, o, valence_sum, r.orbital[o]);
  }
  for (int l = 0; l < 7; ++l) {
    r.slater_c[l] = sp.coef_norm[l];
    r.slater_n[l] = sp.nl[l];
    r.slater_zeta[l] = sp.alpha[l];
  }
  return r;
}

void copy_local_axes(DensityModel& model) {
  model::coordsys();
  const auto& dloc = params::state.dloc;
  for (std::size_t i = 0; i < model.atoms.size() && i < dloc.size(); ++i) model.atoms[i].local_axes = dloc[i];
}

}  // namespace

DensityModel model_from_globals() {
  const auto& mol = params::mol;
  DensityModel model;
  model.frac2orth = mol.frac2orth;
  const int natom = std::min<int>(mol.natom, static_cast<int>(mol.atom.size()));
  for (int i = 0; i < natom; ++i) {
    const auto& a = mol.atom[i];
    ModelAtom m;
    m.name = a.name;
    m.resname = a.resname;
    m.resnumber = a.nres;
    m.axis_code = a.axis;
    m.species = a.nchem;
    m.kappa_set = a.nkap;
    m.level = a.level;
    m.frac = a.xyz;
    m.occupancy = a.occ;
    m.multiplicity = a.amu;
    m.pop = a.pop;
    if (i < static_cast<int>(params::state.dloc.size())) m.local_axes = params::state.dloc[i];
    model.atoms.push_back(m);
  }
  for (const auto& k : mol.kappa) model.kappa.push_back(k.kap);
  const auto& chem = atomtypemodule::state.chemicallist;
  if (chem.empty()) shell::errorw(0, "Pb in chempops the number of chemical species is invalid!", "", "");
  for (std::size_t s = 0; s < chem.size(); ++s)
    model.species.push_back(radial_species(chem[s], static_cast<int>(s) + 1));
  model.write_axes_info = [] { model::write_axes_info(params::mol, filemodule::Stream::check); };
  model.compute_local_axes = copy_local_axes;
  return model;
}

std::vector<Contributor> contributors_of(const atom_contrib::contrib_list& list, int n) {
  std::vector<Contributor> out;
  const int count = std::clamp(n, 0, static_cast<int>(list.size()));
  out.reserve(count);
  for (int k = 0; k < count; ++k) out.push_back({list[k].xyz, list[k].natom, list[k].nsym, list[k].nchem});
  return out;
}

namespace {

// The common part of both set-ups; fast selects the radial tables of the fast density.
void setup(atom_contrib::contrib_list list, int n, bool fast) {
  n = std::clamp(n, 0, static_cast<int>(list.size()));
  DensityModel model = model_from_globals();
  std::vector<Contributor> contributors = contributors_of(list, n);
  std::vector<Mat3> vsmat = atoplan::state.VSMAT;
  if (fast) {
    prepare_fast(std::move(model), std::move(contributors), std::move(vsmat), calcul_option::state.DENSTYPE);
  } else {
    prepare(std::move(model), std::move(contributors), std::move(vsmat), calcul_option::state.DENSTYPE);
  }
  // A site multiplicity of 0 means 1: the rotation step corrected it; keep the molecule in step.
  for (auto& a : params::mol.atom) {
    if (a.amu == 0.0) a.amu = 1.0;
  }
  auto& contrib = atom_contrib::state;
  contrib.contrib_dens = std::move(list);
  contrib.ncontrib_dens = n;
  // The tables always belong to the list just installed.
  contrib.sph_rho_table =
      fast ? density_module::state.prepared->sph_rho_table : std::vector<std::array<double, 161>>{};
}

}  // namespace

void density_setup(atom_contrib::contrib_list list, int n) { setup(std::move(list), n, false); }

void density_interp_setup(atom_contrib::contrib_list list, int n) { setup(std::move(list), n, true); }

}  // namespace density
