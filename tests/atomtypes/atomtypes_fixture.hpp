// A clean session with a species table and a model whose atoms use multipoles up to a given level.
#pragma once

#include <string>
#include <vector>

#include "atomtypes/chemtypes.hpp"
#include "atomtypes/tables_file.hpp"
#include "model/params.hpp"
#include "shell/filemodule.hpp"
#include "shell/library_files.hpp"  // for tablfile_name
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace species_testing {

struct SpeciesSession : testing_support::Session {
  SpeciesSession() { reset_species(); }
  ~SpeciesSession() { reset_species(); }

  static void reset_species() {
    atomtypemodule::reset();
    species::reset();
    params::reset();
  }

  void open_reports() {
    testing_support::open_stream(filemodule::state.report, dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(filemodule::state.check, dir / "qubrex.check", std::ios::out);
  }
  // Closes the reports and returns one of them.
  std::string report() {
    close_reports();
    return read_file(dir / "qubrex.out");
  }
  std::string check() {
    close_reports();
    return read_file(dir / "qubrex.check");
  }
  void close_reports() {
    filemodule::state.report.close();
    filemodule::state.check.close();
  }

  // The species table of a model with these chemical types, one atom each at the given level.
  void model(const std::vector<const char*>& names, int level = 7) {
    auto& state = atomtypemodule::state;
    state.nchemlist = static_cast<int>(names.size());
    atomchemtype::create_chem_array(state.nchemlist, state.chemicallist);
    params::mol.atom.clear();
    int i = 0;
    for (const char* name : names) {
      state.chemicallist[static_cast<std::size_t>(i)].chemtype = atomtypemodule::chemtype4(name);
      params::mol.atom.emplace_back();
      params::mol.atom.back().chem = atomtypemodule::chemtype4(name);
      params::mol.atom.back().nchem = ++i;
      params::mol.atom.back().level = level;
    }
    params::mol.natom = i;
  }
  atomtypemodule::chemspecies& specy(int i) {
    return atomtypemodule::state.chemicallist[static_cast<std::size_t>(i - 1)];
  }

  // Writes a tables file and names it as the initialization file would.
  void tables(const std::string& text, const std::string& name = "kelpo.tab") {
    write_file(name, text);
    library_files::state.tablfile_name = name;
  }
};

}  // namespace species_testing
