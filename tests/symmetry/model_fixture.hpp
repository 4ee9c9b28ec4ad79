// Small models for the symmetry tests, built through the molecule record's own constructor, and a
// clean session holding one of them.
#pragma once

#include <string>
#include <vector>

#include "model/params.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"              // for the report and check files
#include "shell/writers.hpp"                 // for flush
#include "support/open_stream.hpp"           // for open_stream
#include "support/session.hpp"               // for Session
#include "symmetry/atom_contrib.hpp"         // for reset
#include "symmetry/calculation_context.hpp"  // for the run options
#include "symmetry/symmmodule.hpp"

namespace symmetry_testing {

struct AtomSpec {
  std::string name;
  symmetry::Vec3 xyz;
  int nchem = 1;
};

// A model with the given operator lines, lattice letter and centrosymmetry, in a cell, with atoms.
inline void make_model(const std::vector<std::string>& lines, char lattice, bool centro,
                       const std::vector<AtomSpec>& atoms, symmetry::Vec3 cell = {5, 6, 7},
                       symmetry::Vec3 angles = {90, 100, 90}) {
  auto& mol = params::mol;
  const int n = static_cast<int>(lines.size());
  const int nsym = n * (centro ? 2 : 1) * symmetry::lattice_multiplicity(lattice);
  molecule_module::create_molecule(mol, static_cast<int>(atoms.size()), 1, nsym, 0);
  molecule_module::set_cell_parameters(mol, cell, angles);
  molecule_module::set_symmetry_line(mol, lines, n);
  mol.centro = centro;
  mol.lattice = lattice;
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    auto& a = mol.atom[i];
    a.name = (atoms[i].name + "     ").substr(0, 5);
    a.resname = "RES";
    a.nres = 1;
    a.nat = static_cast<int>(i) + 1;
    a.nchem = atoms[i].nchem;
    a.xyz = atoms[i].xyz;
    a.amu = 1.0;
    mol.maskatom[i] = 1;
  }
  mol.atomread = mol.atom;
  symmmodule::set_symmetry_mol(mol);
}

// P21/c with two atoms.
inline void make_p21c() {
  make_model({"X,Y,Z", "-X,1/2+Y,1/2-Z"}, 'P', true, {{"C1", {0.1, 0.2, 0.3}}, {"O1", {0.25, 0.05, 0.4}, 2}});
}

// A clean session with the report and check files open, the options of a density map and the
// P21/c model (4 operations).
struct P21cSession : testing_support::Session {
  P21cSession() {
    symmmodule::reset();
    atom_contrib::reset();
    calcul_option::reset();
    symmetry::context::set_options("D   ", 'M', "XP");
    testing_support::open_stream(filemodule::state.report, dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(filemodule::state.check, dir / "qubrex.check", std::ios::out);
    make_p21c();
  }
  ~P21cSession() {
    symmmodule::reset();
    calcul_option::reset();
  }
  // What a file of the session's directory holds, the report and check files written out first.
  std::string text(const char* name) {
    filemodule::flush(filemodule::Stream::report);
    filemodule::flush(filemodule::Stream::check);
    return read_file(dir / name);
  }
};

}  // namespace symmetry_testing
