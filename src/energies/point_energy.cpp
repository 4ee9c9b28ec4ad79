// PNT: the electrostatic energy of the two energy selections taken as point charges (their valence
// populations), over the kept symmetry images of both.
#include <algorithm>
#include <cmath>
#include <string>

#include "energies/energies.hpp"
#include "energies/energy_calculation.hpp"  // for the kJ/mol factor
#include "lib/fortran_format.hpp"           // for fmt_f, fmt_i
#include "model/cellmodule.hpp"             // for get_direct_tensor
#include "model/params.hpp"                 // for the molecule and its fragment flags
#include "shell/run_mode.hpp"               // for notes_stream
#include "shell/writers.hpp"                // for write_line
#include "symmetry/symmmodule.hpp"          // for the kept sets of both fragments

namespace energies {
namespace {

// A multiplicity of 0 stands for 1, as everywhere in the energies.
double multiplicity(const atome_module::atomtype& a) { return a.amu == 0.0 ? 1.0 : a.amu; }

}  // namespace

void point_energy() {
  using fortran::fmt_f;
  const auto& mol = params::mol;
  const filemodule::Stream out = filemodule::notes_stream();
  const auto line = [&](const std::string& t) { filemodule::write_line(out, t); };
  const cellmodule::Mat3 g = cellmodule::get_direct_tensor(mol.cell, mol.angles);
  line("");
  line(" Notice: ");
  line(" For point charges electrostatic energy ");
  line(" the point charges should be stored in Pval parameters");
  line(" exemple for Q=-0.2    Pval should be equal to -0.2 ");
  const auto& sa = symmmodule::state.den;
  const auto& sb = symmmodule::state.pot;
  const auto image = [](const symmmodule::FragmentSet& s, int k, const std::array<double, 3>& f) {
    const auto& m = s.rot[static_cast<std::size_t>(k)];
    const auto& t = s.trans[static_cast<std::size_t>(k)];
    return std::array<double, 3>{m[0][0] * f[0] + m[0][1] * f[1] + m[0][2] * f[2] + t[0],
                                 m[1][0] * f[0] + m[1][1] * f[1] + m[1][2] * f[2] + t[1],
                                 m[2][0] * f[0] + m[2][1] * f[1] + m[2][2] * f[2] + t[2]};
  };
  double e = 0.0, r = 0.0;
  int na = 0, nb = 0;
  for (int a = 0; a < mol.natom; ++a) {
    if (a >= static_cast<int>(mol.maskatom.size()) || mol.maskatom[static_cast<std::size_t>(a)] == 0)
      continue;
    ++na;
    const auto& atom_a = mol.atom[static_cast<std::size_t>(a)];
    for (int b = 0; b < mol.natom; ++b) {
      if (b >= static_cast<int>(mol.maskelec.size()) || mol.maskelec[static_cast<std::size_t>(b)] == 0)
        continue;
      if (na == 1) ++nb;
      const auto& atom_b = mol.atom[static_cast<std::size_t>(b)];
      for (int s = 0; s < sa.nsym; ++s) {
        const auto xa = image(sa, s, atom_a.xyz);
        for (int u = 0; u < sb.nsym; ++u) {
          const auto xb = image(sb, u, atom_b.xyz);
          const std::array<double, 3> d{xa[0] - xb[0], xa[1] - xb[1], xa[2] - xb[2]};
          double d2 = 0.0;
          for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
              d2 += d[static_cast<std::size_t>(i)] * g[i][j] * d[static_cast<std::size_t>(j)];
          // Coinciding sites keep a finite term through the floor.
          r = std::max(std::sqrt(std::max(d2, 0.0)), 1e-6);
          e += atom_a.pop[0] * atom_b.pop[0] / r * (atom_a.occ * atom_b.occ) /
               (multiplicity(atom_a) * multiplicity(atom_b));
        }
      }
    }
  }
  line("");
  line(" number of atoms in the 2 selections:" + fortran::fmt_i(na, 6) + fortran::fmt_i(nb, 6));
  if (na * nb == 1) line(" distance between the two atoms : " + fmt_f(r, 8, 4) + " Angstrom");
  line("Energy computation results : ");
  line(" The electrostatic energy derived from point charges is :" + fmt_f(e, 20, 6) + " e**2/A ");
  line(" The electrostatic energy derived from point charges is :" +
       fmt_f(e * kj_mol_per_e2_angstrom, 20, 4) + " kJ/mol ");
}

}  // namespace energies
