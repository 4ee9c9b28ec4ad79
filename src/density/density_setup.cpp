// Set-up of the density evaluators from the molecule, the species table and the contributing atoms.
#include "density/density_setup.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "atomtypes/atomchem.hpp"      // for chempops, atomchem
#include "atomtypes/chemtypes.hpp"     // for chemicallist
#include "density/density_module.hpp"  // for prepare, make_prepared
#include "density/fast_density.hpp"    // for prepare_fast
#include "density/multipoles.hpp"      // for destroy_multipoles
#include "loader/coordsys.hpp"         // for coordsys, write_axes_info
#include "model/params.hpp"            // for params::mol, dloc
#include "shell/calcul_option.hpp"     // for DENSTYPE
#include "shell/gridmodule.hpp"        // for GRIDVALUE
#include "shell/planmodule.hpp"        // for atoplan VSMAT

namespace density {

namespace {

// The exponents (1/Angstrom) of the Slater functions whose pairs make the terms of an orbital type,
// so that the evaluators compute one exponential per function instead of one per pair; empty when
// the terms are not exactly those pairs.
std::vector<double> pair_basis(const atomtypemodule::chemspecies& sp, int o,
                               const std::vector<SlaterTerm>& terms) {
  const auto arrays = atomtypemodule::orbital_arrays(sp, o);
  const int n = sp.nsto[o];
  if (n <= 0 || static_cast<int>(arrays.zeta.size()) < n ||
      static_cast<int>(terms.size()) != n * (n + 1) / 2) {
    return {};
  }
  std::vector<double> zeta(n);
  for (int a = 0; a < n; ++a) zeta[a] = arrays.zeta[a] * species::bohr_to_angstrom_inv;
  int k = 0;
  for (int a = 0; a < n; ++a) {
    for (int b = a; b < n; ++b, ++k) {
      const double sum = zeta[a] + zeta[b];
      if (std::abs(terms[k].zeta - sum) > 1e-12 * std::abs(sum)) return {};
    }
  }
  return zeta;
}

RadialSpecies radial_species(const atomtypemodule::chemspecies& sp, int index) {
  RadialSpecies r;
  r.name = sp.chemtype;
  r.nval = sp.nval;
  r.pop_val =
      atomchemtype::get_pop_val_1(index, filemodule::Stream::report, atomtypemodule::state.chemicallist);
  // The s terms always, the p, d and f terms of the types the species occupies.
  for (int o = 0; o < 4; ++o) {
    if (o > 0 && sp.norb[o] <= 0) continue;
    const atomchem::TypeArrays t = atomchem::type_arrays(o);
    const std::size_t row = static_cast<std::size_t>(index - 1);
    if (row >= t.NTM.size()) continue;
    for (int k = 0; k < t.NTM[row]; ++k) {
      r.orbital[o].push_back({t.NT[row][k], t.A[row][k], t.COR_CN[row][k], t.VAL_CN[row][k]});
    }
    r.basis_zeta[o] = pair_basis(sp, o, r.orbital[o]);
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
    m.first_axis_atom = a.nax;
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
  model.load_species = [](DensityModel& m) {
    species::chempops();
    const auto& chem = atomtypemodule::state.chemicallist;
    m.species.clear();
    for (std::size_t s = 0; s < chem.size(); ++s) {
      m.species.push_back(radial_species(chem[s], static_cast<int>(s) + 1));
    }
  };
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

void clearallocation() {
  multipoles::destroy_multipoles(multipoles::state.plm_values);
  if (!gridmodule::state.GRIDVALUE.empty()) std::vector<double>().swap(gridmodule::state.GRIDVALUE);
}

}  // namespace density
