// The density set-up from the program's modules: molecule, local frames, species wave functions,
// contributing-atom list and map-frame matrices, in cubic and triclinic cells.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>

#include "atomtypes/chemtypes.hpp"
#include "density/density_module.hpp"
#include "density/density_setup.hpp"
#include "density/fast_density.hpp"
#include "density_fixtures.hpp"
#include "model/molecule_module.hpp"
#include "model/params.hpp"
#include "shell/calcul_option.hpp"
#include "shell/planmodule.hpp"
#include "symmetry/atom_contrib.hpp"

namespace {

using density_fixtures::Mat3;
using density_fixtures::Vec3;

// Builds a species of Slater functions. Each row of s_coef is one s orbital, with one coefficient
// per function in s_n and s_zeta. A p_zeta of 0 gives no p orbital, and shells[2] is then ignored.
atomtypemodule::chemspecies make_species(const std::string& name, double nval, std::vector<double> s_zeta,
                                         std::vector<int> s_n, std::vector<std::vector<double>> s_coef,
                                         double p_zeta, std::array<double, 3> shells) {
  atomtypemodule::chemspecies sp;
  sp.chemtype = name;
  sp.nval = nval;
  sp.nsto[0] = static_cast<int>(s_zeta.size());
  sp.norb[0] = static_cast<int>(s_coef.size());
  sp.n_s = s_n;
  sp.zeta_s = s_zeta;
  sp.coef_s = s_coef;
  // shells: 1s, 2s, 2p populations; 1s is core when there are two s orbitals.
  if (s_coef.size() == 2) {
    sp.pop[0][0] = shells[0];
    sp.flag_cor[0][0] = 1;
    sp.pop[0][1] = shells[1];
    sp.flag_val[0][1] = 1;
  } else {
    sp.pop[0][0] = shells[0];
    sp.flag_val[0][0] = 1;
  }
  if (p_zeta > 0) {
    sp.nsto[1] = 1;
    sp.norb[1] = 1;
    sp.n_p = {2};
    sp.zeta_p = {p_zeta};
    sp.coef_p = {{1.0}};
    // The second index follows the shell, so 2p sits at 1 like 2s, although it is the only p
    // orbital.
    sp.pop[1][1] = shells[2];
    sp.flag_val[1][1] = 1;
  }
  for (int l = 0; l < 7; ++l) {
    sp.nl[l] = l < 2 ? 2 : l;
    sp.alpha[l] = name[0] == 'H' ? 4.4 : 3.9;
    // Makes the integral of r^(n+2) exp(-alpha r) equal to one. For l = 3 and alpha = 3.9, n is 3
    // and the factor is 3.9^6 / 5!, about 29.3.
    sp.coef_norm[l] = std::pow(sp.alpha[l], sp.nl[l] + 3) / density_fixtures::factorial(sp.nl[l] + 2);
  }
  return sp;
}

// The order here is a contract: atoms refer to species by 1-based position, and small_molecule
// uses 1 for carbon, 2 for oxygen and 3 for hydrogen.
void install_species() {
  auto& chem = atomtypemodule::state.chemicallist;
  chem.clear();
  chem.push_back(make_species("C   ", 4, {5.7, 1.6}, {1, 2}, {{0.99, 0.03}, {-0.21, 1.02}}, 1.57, {2, 2, 2}));
  chem.push_back(
      make_species("O   ", 6, {7.66, 2.25}, {1, 2}, {{0.99, 0.02}, {-0.23, 1.03}}, 2.23, {2, 2, 4}));
  chem.push_back(make_species("H   ", 1, {1.24}, {1}, {{1.0}}, 0.0, {1, 0, 0}));
  atomtypemodule::state.nchemlist = 3;
}

// The test molecule (Cartesian, Angstrom) in a cell: atoms with axis atoms and populations.
void install_molecule(const Mat3& cell_params_dummy, const Vec3& abc, const Vec3& abg, std::mt19937 gen) {
  (void)cell_params_dummy;
  auto& mol = params::mol;
  molecule_module::create_molecule(mol, 4, 3, 1, 0);
  // The cell has to be set before the atom loop, which converts Cartesian positions to fractions
  // of it.
  molecule_module::set_cell_parameters(mol, abc, abg);
  mol.natom = 4;
  mol.nkappa = 3;
  mol.nsym = 1;
  const auto kappas = density_fixtures::small_kappas();
  for (int k = 0; k < 3; ++k) mol.kappa[k].kap = kappas[k], mol.kappa[k].kapnum = k + 1;
  auto atoms = density_fixtures::small_molecule(gen);
  // The shift depends on the a edge (4.2 for a = 12, 3.9 for a = 9), so absolute positions differ
  // between cells and only points relative to an atom can be compared.
  const Vec3 centre = {abc[0] * 0.1 + 3.0, 4.0, 3.5};
  for (int i = 0; i < 4; ++i) {
    auto& a = mol.atom[i];
    a.name = atome_module::fit(atoms[i].name, 5);
    a.resname = "MOL";
    a.nres = 1;
    // The sign gives way to a blank: "+ZX" is stored as " ZX".
    a.axis = std::string(" ") + atoms[i].axis_code.substr(1, 2);
    a.nax = atoms[i].axis_atom1;
    a.nay = atoms[i].axis_atom2;
    a.nchem = atoms[i].species;
    // Reads the shared species list, so install_species must have run first.
    a.chem = atomtypemodule::state.chemicallist[a.nchem - 1].chemtype;
    a.nkap = atoms[i].kappa_set;
    a.level = atoms[i].level;
    const Vec3 x = {atoms[i].xyz[0] + centre[0], atoms[i].xyz[1] + centre[1], atoms[i].xyz[2] + centre[2]};
    a.xyz = molecule_module::orth_to_frac(mol, x);
    a.occ = atoms[i].occupancy;
    a.amu = atoms[i].multiplicity;
    a.pop = atoms[i].pop;
  }
  mol.atom[3].amu = 0.0;  // a multiplicity of 0 counts as 1
}

// Returns, for each density type, the values at the offsets from the first atom. The fixed seed 31
// gives every cell the same populations, leaving the cell as the only difference between calls.
std::map<std::string, std::vector<double>> densities_in_cell(const Vec3& abc, const Vec3& abg,
                                                             const std::vector<Vec3>& offsets) {
  params::reset();
  atom_contrib::reset();
  atoplan::reset();
  calcul_option::reset();
  install_species();
  install_molecule({}, abc, abg, std::mt19937(31));
  const auto& mol = params::mol;
  std::map<std::string, std::vector<double>> out;
  for (const std::string kind :
       {"TOT", "DEF", "VAL", "NEU", "MUL", "DIP", "QUA", "OCT", "HEX", "32P", "64P"}) {
    calcul_option::state.DENSTYPE = kind + " ";
    // The set-up is repeated for each type, after DENSTYPE has been changed.
    density::density_setup(density_fixtures::model_atoms(mol), mol.natom);
    const Vec3 origin = molecule_module::frac_to_orth(mol, mol.atom[0].xyz);
    for (const Vec3& o : offsets) {
      out[kind].push_back(density_module::density({origin[0] + o[0], origin[1] + o[1], origin[2] + o[2]}));
    }
  }
  EXPECT_EQ(atom_contrib::state.ncontrib_dens, mol.natom);
  EXPECT_EQ(atom_contrib::state.contrib_dens.size(), static_cast<std::size_t>(mol.natom));
  // The 0 stored by install_molecule must have become 1 in the shared molecule itself.
  EXPECT_EQ(params::mol.atom[3].amu, 1.0);
  return out;
}

// The atom list holds each atom once under the identity, with no periodic neighbours, so the cell
// enters only through coordinate and axis conversions and must cancel out.
TEST(DensitySetup, CubicAndTriclinicCellsGiveTheSameDensity) {
  std::mt19937 gen(40);
  std::uniform_real_distribution<double> u(-1.8, 1.8);
  std::vector<Vec3> offsets;
  for (int i = 0; i < 10; ++i) offsets.push_back({u(gen), u(gen), u(gen)});
  const auto cubic = densities_in_cell({12, 12, 12}, {90, 90, 90}, offsets);
  for (const auto& [abc, abg] : {std::pair<Vec3, Vec3>{{9, 11, 12}, {75, 100, 110}},
                                 std::pair<Vec3, Vec3>{{8, 13, 10}, {90, 117, 90}}}) {
    const auto other = densities_in_cell(abc, abg, offsets);
    for (const auto& [kind, values] : cubic) {
      double scale = 0;
      for (double v : values) scale = std::max(scale, std::abs(v));
      // The tolerance is relative to the largest value of the type. An all-zero density would
      // agree with itself and prove nothing, so it stops the test.
      ASSERT_GT(scale, 0.0) << kind;
      for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_NEAR(other.at(kind)[i], values[i], 1e-10 * scale) << kind;
    }
  }
}

TEST(DensitySetup, SpeciesDensitiesIntegrateToTheirPopulations) {
  params::reset();
  install_species();
  density::DensityModel model = density::model_from_globals();
  model.load_species(model);
  for (std::size_t s = 0; s < model.species.size(); ++s) {
    double core = 0, valence = 0;
    for (const auto& type : model.species[s].orbital) {
      for (const auto& t : type) {
        // 4 pi int r^(n+2) exp(-a r) dr = 4 pi (n+2)! / a^(n+3)
        const double radial =
            4 * std::numbers::pi * density_fixtures::factorial(t.power + 2) / std::pow(t.zeta, t.power + 3);
        // Both coefficients belong to the same radial function, so one integral serves core and
        // valence.
        core += t.core * radial;
        valence += t.valence * radial;
      }
    }
    // Index 2 is hydrogen, whose single s orbital is flagged as valence and leaves no core.
    EXPECT_NEAR(core, s == 2 ? 0.0 : 2.0, 1e-7) << s;
    // Valence is expected per single electron, whatever nval is: carbon's 2 + 2 valence electrons
    // still integrate to 1.
    EXPECT_NEAR(valence, 1.0, 1e-7) << s;
  }
}

}  // namespace
