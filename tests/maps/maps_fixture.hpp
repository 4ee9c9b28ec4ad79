// A clean session with a model from a parameters file and the shipped library, its atoms installed
// as the density's contributing list, and a square grid (kind GR: Cartesian axes) set by hand.
#pragma once

#include <array>
#include <string>

#include "atomtypes/set_library.hpp"
#include "density/density_setup.hpp"
#include "loader/readpar.hpp"
#include "maps/shape_surfaces.hpp"
#include "maps/vdw_masks.hpp"
#include "model/molecule_module.hpp"
#include "model/params.hpp"
#include "shell/calcul_option.hpp"
#include "shell/data_files.hpp"  // for parfile_name
#include "shell/filemodule.hpp"
#include "shell/gridmodule.hpp"
#include "shell/library_files.hpp"  // for tablfile_name, wavefile_name
#include "shell/run_mode.hpp"       // for the run mode
#include "shell/writers.hpp"        // for flush
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"
#include "symmetry/atom_contrib.hpp"

namespace maps_testing {

using Vec3 = std::array<double, 3>;

struct MapSession : testing_support::Session {
  MapSession() {
    magnat_module::reset();
    maps::reset_envelope();
    testing_support::open_stream(filemodule::state.report, dir / "qubrex.out", std::ios::out);
    testing_support::open_stream(filemodule::state.check, dir / "qubrex.check", std::ios::out);
    run_mode::state.inpexist = 1;
    run_mode::state.msg_unit = filemodule::Stream::report;
    // Files the commands write (zatomic.grd, grids) go to the session's directory.
    filemodule::state.workdir = dir.string() + "/";
    library_files::state.tablfile_name = std::string(QUBREX_SOURCE_DIR) + "/LibKelpo/kelpo.tab";
    library_files::state.wavefile_name = std::string(QUBREX_SOURCE_DIR) + "/LibKelpo/WAVEF";
  }
  ~MapSession() {
    magnat_module::reset();
    maps::reset_envelope();
  }
  // Reads a parameters file (path) and binds its species to the shipped library.
  void load(const std::string& path) {
    data_files::state.parfile_name = "%" + path;
    model::readpar(1);
    species::set_library();
  }
  // Every atom of the model, at its Cartesian position, as the density list of the kind.
  void install_atoms(const std::string& kind) {
    const auto& mol = params::mol;
    atom_contrib::contrib_list list(static_cast<std::size_t>(mol.natom));
    for (int i = 0; i < mol.natom; ++i) {
      auto& e = list[static_cast<std::size_t>(i)];
      e.xyz = molecule_module::frac_to_orth(mol, mol.atom[static_cast<std::size_t>(i)].xyz);
      e.natom = i + 1;
      e.nsym = 1;
      e.nchem = mol.atom[static_cast<std::size_t>(i)].nchem;
    }
    calcul_option::state.DENSTYPE = kind + " ";
    density::density_setup(std::move(list), mol.natom);
  }
  // A grid of n nodes from lo with one step along Cartesian axes (map kind GR).
  static void square_grid(const Vec3& lo, double step, const std::array<int, 3>& n) {
    auto& gm = gridmodule::state;
    calcul_option::state.map_kind = "GR";
    gm.nx = n[0];
    gm.ny = n[1];
    gm.nz = n[2];
    gm.grid_interval = step;
    for (int a = 0; a < 3; ++a) gm.grid_lim[a] = {lo[a], lo[a] + (n[a] - 1) * step};
    gm.GRIDVALUE.assign(static_cast<std::size_t>(n[0]) * n[1] * n[2], 0.0);
  }
  // Answers of the dialogues, read as from a commands file.
  void answers(const std::string& text) {
    const auto path = write_file("answers.inp", text);
    run_mode::state.input_unit = filemodule::Stream::cmdfile;
    testing_support::open_stream(filemodule::state.cmdfile, path, std::ios::in);
  }
  std::string report() {
    filemodule::flush(filemodule::Stream::report);
    return read_file(dir / "qubrex.out");
  }
};

inline std::string data(const std::string& name) { return std::string(QUBREX_TEST_DATA) + "/" + name; }
inline std::string water() { return std::string(QUBREX_SOURCE_DIR) + "/examples/water.par"; }

}  // namespace maps_testing
