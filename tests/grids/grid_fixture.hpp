// A clean session with the reports open and a small model, for the grid-geometry tests.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "lib/vectors.hpp"
#include "model/molecule_module.hpp"
#include "model/params.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"
#include "shell/run_mode.hpp"       // for the run mode
#include "shell/writers.hpp"        // for flush
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"
#include "symmetry/atom_contrib.hpp"
#include "symmetry/symmmodule.hpp"

namespace grid_testing {

using lib::Mat3;
using lib::Vec3;

struct AtomSpec {
  std::string name;
  Vec3 xyz;
};

// A model in the given cell with identity symmetry (or the given operator lines), atoms all selected.
inline void make_model(const std::vector<AtomSpec>& atoms, Vec3 cell = {10, 10, 10},
                       Vec3 angles = {90, 90, 90}, const std::vector<std::string>& lines = {"X,Y,Z"}) {
  auto& mol = params::mol;
  const int n = static_cast<int>(lines.size());
  molecule_module::create_molecule(mol, static_cast<int>(atoms.size()), 1, n, 0);
  molecule_module::set_cell_parameters(mol, cell, angles);
  molecule_module::set_symmetry_line(mol, lines, n);
  mol.lattice = 'P';
  for (std::size_t i = 0; i < atoms.size(); ++i) {
    auto& a = mol.atom[i];
    a.name = (atoms[i].name + "     ").substr(0, 5);
    a.resname = "RES";
    a.nres = 1;
    a.nat = static_cast<int>(i) + 1;
    a.nchem = 1;
    a.xyz = atoms[i].xyz;
    mol.maskatom[i] = 1;
  }
  mol.atomread = mol.atom;
  symmmodule::set_symmetry_mol(mol);
}

// Keeps the given operations (rotation, translation) as the calculation's symmetry.
inline void keep_operations(const std::vector<std::pair<Mat3, Vec3>>& ops, std::string mode = "AUTO") {
  auto& k = symmmodule::state;
  k.nkeep = static_cast<int>(ops.size());
  k.rot_keep.clear();
  k.trans_keep.clear();
  k.itrans_keep.clear();
  k.itrans_ABCI_keep.clear();
  k.ortep_keep.clear();
  int number = 0;
  for (const auto& [r, t] : ops) {
    k.rot_keep.push_back(r);
    k.trans_keep.push_back(t);
    k.itrans_keep.push_back(63);
    k.itrans_ABCI_keep.push_back("  ");
    ++number;
    std::string code = "555" + std::string(number < 10 ? "0" : "") + std::to_string(number);
    code.resize(16, ' ');
    k.ortep_keep.push_back(code);
  }
  k.kwdsym = mode;
}

inline Mat3 unit_matrix() { return Mat3{Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}; }

struct GridSession : testing_support::Session {
  GridSession() {
    params::reset();
    symmmodule::reset();
    atom_contrib::reset();
    testing_support::open_stream(filemodule::state.report, dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(filemodule::state.check, dir / "qubrex.check", std::ios::out);
    calcul_option::state.calc_class = "M";
    calcul_option::state.property_code = "D   ";
  }
  ~GridSession() {
    params::reset();
    symmmodule::reset();
    atom_contrib::reset();
  }
  // Answers read from a commands file (commands-file mode).
  void commands(std::initializer_list<std::string> lines) { commands(std::vector<std::string>(lines)); }
  void commands(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    const auto path = write_file("answers.inp", text);
    run_mode::state.inpexist = 1;
    run_mode::state.input_unit = filemodule::Stream::cmdfile;
    testing_support::open_stream(filemodule::state.cmdfile, path, std::ios::in);
    filemodule::state.cmdfile_name = path.string();  // the place a warning or a refusal names
  }
  // Answers typed at the console (interactive mode).
  // Answers typed by a person at a terminal.
  void typed(std::initializer_list<std::string> lines) {
    console.terminal = true;
    console.input.insert(console.input.end(), lines);
  }
  std::string report() {
    filemodule::flush(filemodule::Stream::report);
    return read_file(dir / "qubrex.out");
  }
  std::string check() {
    filemodule::flush(filemodule::Stream::check);
    return read_file(dir / "qubrex.check");
  }
};

}  // namespace grid_testing
