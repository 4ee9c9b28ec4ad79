// One electrostatic energy of ENER: the integration-type question, the passes over fragment B's shells
// or layers, the preparation of both fragments for the pairwise method, and the energy report.
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "atomtypes/atomchem.hpp"        // for the species table
#include "atomtypes/chemtypes.hpp"       // for get_z_atomic_2
#include "density/density_setup.hpp"     // for model_from_globals, contributors_of
#include "density/density_setup.hpp"     // for density_setup
#include "electrostatics/potential.hpp"  // for potentials_setup
#include "energies/energies.hpp"
#include "energies/energy_calculation.hpp"  // for the pairwise engine
#include "energies/energy_floor.hpp"        // for the floor of whole-atom energies
#include "energies/fast_energy.hpp"         // for the fast method
#include "grids/grid_limits.hpp"            // for xplor_grid_around
#include "grids/map_frame.hpp"              // for planvec, transformatrix
#include "integration/dispatcher.hpp"       // for the grid engines
#include "lib/fortran_format.hpp"           // for fmt_f
#include "lib/text_routines.hpp"            // for printdatim
#include "model/params.hpp"                 // for the molecule and its fragment flags
#include "platform/platform.hpp"            // for the processor time and the pause
#include "selection/fragments.hpp"          // for select_mask_sym_line
#include "shell/calcul_option.hpp"          // for the kinds, integration type and cumulation
#include "shell/dialogue.hpp"               // for askanswer_char
#include "shell/errors.hpp"                 // for warn_qubx
#include "shell/planmodule.hpp"             // for the frame and the per-operation matrices
#include "shell/run_mode.hpp"               // for interactive, dialogue_stream
#include "shell/writers.hpp"                // for write_line, write_free, flush
#include "symmetry/contributing_atoms.hpp"  // for symopatome2
#include "symmetry/symmmodule.hpp"          // for the kept sets and the symmetry line

namespace energies {
namespace {

using filemodule::Stream;

using filemodule::interactive;

std::string rtrim(std::string_view t) {
  std::size_t n = t.size();
  while (n > 0 && (t[n - 1] == ' ' || t[n - 1] == '\0')) --n;
  return std::string(t.substr(0, n));
}
std::string ltrim(std::string_view t) {
  std::size_t n = 0;
  while (n < t.size() && t[n] == ' ') ++n;
  return std::string(t.substr(n));
}

std::vector<std::string> words_of(std::string_view line) {
  std::istringstream in{std::string(line)};
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// The passes of one call: one, or one per shell or layer of fragment B's symmetry line.
struct Passes {
  enum class Mode { single, shells, layers } mode = Mode::single;
  std::vector<std::string> references;
  std::vector<std::string> integers;  // the vectors, as written
  int first = 1, last = 1;
  double cumulated = 0.0;
};

Passes passes_of(const std::string& line) {
  Passes p;
  const std::string head = line.substr(0, 4);
  if (head != "SHLS" && head != "LAYS") return p;
  const bool shells = head == "SHLS";
  const std::vector<std::string> w = words_of(line);
  const int n_int = shells ? 9 : 6;
  const int n_ref = std::max(0, static_cast<int>(w.size()) - (n_int + 3));
  if (static_cast<int>(w.size()) < 1 + n_ref + n_int + 2) return p;  // not a complete line: one pass
  if (!shells) filemodule::write_line(Stream::console, "sym_line: " + rtrim(line));
  p.mode = shells ? Passes::Mode::shells : Passes::Mode::layers;
  for (int k = 0; k < n_ref; ++k) p.references.push_back(w[static_cast<std::size_t>(1 + k)]);
  for (int k = 0; k < n_int; ++k) p.integers.push_back(w[static_cast<std::size_t>(1 + n_ref + k)]);
  try {
    p.first = std::stoi(w[static_cast<std::size_t>(1 + n_ref + n_int)]);
    p.last = std::stoi(w[static_cast<std::size_t>(2 + n_ref + n_int)]);
  } catch (const std::exception&) {
    return Passes{};
  }
  return p;
}

// Fragment B's kept operations of pass k of a shell or layer line.
void select_pass(const Passes& p, int k) {
  std::string line = p.mode == Passes::Mode::shells ? "SHEL " : "LASH ";
  for (const auto& r : p.references) line += r + " ";
  for (const auto& i : p.integers) line += i + " ";
  line += std::to_string(k);
  if (p.mode == Passes::Mode::shells) line += " " + std::to_string(k);
  line = ltrim(line);
  if (p.mode == Passes::Mode::layers) filemodule::write_free(Stream::check, "prep_integr_energy " + line);
  filemodule::write_free(filemodule::dialogue_stream(), line);
  if (k == 1 || interactive()) {
    filemodule::write_line(Stream::console, "");
    filemodule::write_line(Stream::console,
                           " > Now make Selection of Atoms generating Electrostatic Potential <");
  }
  std::string padded = line;
  padded.resize(199, ' ');
  selection::select_mask_sym_line(symmmodule::state.pot, padded);
  if (p.mode == Passes::Mode::layers)
    filemodule::write_free(Stream::check, "line_symmetry: " + rtrim(symmmodule::state.keep_line));
}

std::string start_time_line() { return " start integration at : " + lib::printdatim(); }

// The contributing images of one fragment in the current frame, with its per-operation matrices.
void fragment_images(const symmmodule::FragmentSet& set, const std::vector<int>& flags,
                     atom_contrib::contrib_list& list, int& count, std::vector<density::Mat3>& vsmat) {
  auto& mol = params::mol;
  const int n = std::max(0, set.nsym);
  grids::transformatrix(set.rot, set.trans, n);
  vsmat = atoplan::state.VSMAT;
  symmetry::symopatome2(n, mol, list, count, "CONTRIB", symmmodule::state.kwdsym, mol.natom * n, flags,
                        set.rot, set.trans, set.itrans, set.itrans_ABCI, set.ortep);
}

// The pairwise method: both fragments prepared, then the engine. Returns kJ/mol, and in floor the
// floor of the integrated pairs (0 for kinds the law does not give).
double pairwise(const std::string& d, const std::string& p, bool bu, double& cpu_start, double& floor) {
  auto& pm = planmodule::state;
  pm.ORIG = {0.0, 0.0, 0.0};
  pm.DIRPT = {lib::Vec3{1.0, 0.0, 0.0}, lib::Vec3{0.0, 1.0, 0.0}};
  grids::planvec();
  atom_contrib::contrib_list list_b, list_a;
  int count_b = 0, count_a = 0;
  std::vector<density::Mat3> vsmat_b, vsmat_a;
  fragment_images(symmmodule::state.pot, params::mol.maskelec, list_b, count_b, vsmat_b);
  atoplan::state.vsmat_pot = vsmat_b;
  fragment_images(symmmodule::state.den, params::mol.maskatom, list_a, count_a, vsmat_a);
  atoplan::state.vsmat_den = vsmat_a;
  density::DensityModel model = density::model_from_globals();
  std::vector<int> z;
  const auto& chem = atomtypemodule::state.chemicallist;
  for (std::size_t q = 1; q <= chem.size(); ++q)
    z.push_back(atomchemtype::get_z_atomic_2(static_cast<int>(q), chem));
  PairRun run = prepare_pair_run(model, z, density::contributors_of(list_a, count_a), vsmat_a,
                                 density::contributors_of(list_b, count_b), vsmat_b, d, p);
  for (auto& a : params::mol.atom)
    if (a.amu == 0.0) a.amu = 1.0;
  atom_contrib::state.contrib_dens = std::move(list_a);
  atom_contrib::state.ncontrib_dens = count_a;
  atom_contrib::state.contrib_pot = std::move(list_b);
  atom_contrib::state.ncontrib_pot = count_b;
  filemodule::write_free(Stream::report, start_time_line());
  cpu_start = platform::current().cpu_seconds();
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
  const PairEnergy e = energy_calculation(run, bu);
  report_short_distances(e);
  if (floor_kinds(d, p))
    floor = energy_floor(*run.potential_b, run.density_a->list, run.potential_b->list,
                         bu ? multipole_distance : std::numeric_limits<double>::infinity());
  return e.kj_mol;
}

// The grid method: the grid around fragment A (B when the density is the unit function), both
// evaluators prepared, then the engine of the integration type. Returns kJ/mol, and in floor the
// floor of every pair of the two fragments' images (0 for kinds the law does not give).
double grid_method(const std::string& d, const std::string& p, double& cpu_start, double& floor) {
  auto& opt = calcul_option::state;
  auto& mol = params::mol;
  const auto& sm = symmmodule::state;
  const bool density_run = d != "UNI";
  if (p != "UNI") opt.property_code = "V   ";
  const auto& set = density_run ? sm.den : sm.pot;
  grids::xplor_grid_around(set.nsym, set.rot, set.trans);
  // One fragment's images in the grid frame, handed to its evaluator's set-up.
  // Returns the number of images of the fragment.
  const auto set_up = [&](const char* heading, const symmmodule::FragmentSet& fragment,
                          const std::vector<int>& flags, density::SetupRoutine setup) {
    filemodule::write_line(Stream::check, heading);
    symmmodule::write_symmetry(fragment.nsym, fragment.rot, fragment.trans, Stream::check);
    atom_contrib::contrib_list list;
    int count = 0;
    std::vector<density::Mat3> vsmat;
    fragment_images(fragment, flags, list, count, vsmat);
    setup(std::move(list), count);
    return count;
  };
  bool empty = false;
  if (p != "UNI")
    empty = set_up(" symmetry potential ", sm.pot, mol.maskelec, &electrostatics::potentials_setup) == 0;
  if (density_run) {
    opt.property_code = "D   ";
    empty = set_up("symmetry density ", sm.den, mol.maskatom, &density::density_setup) == 0 || empty;
  }
  filemodule::write_free(Stream::report, start_time_line());
  cpu_start = platform::current().cpu_seconds();
  // An empty fragment leaves nothing to integrate, and the box around no atom no grid to integrate
  // over: the energy is 0, as the pairwise method gives it.
  if (empty) {
    for (Stream s : {Stream::console, Stream::report})
      filemodule::write_line(s, " no atom image in a fragment: the energy is 0, no grid is integrated");
    return 0.0;
  }
  const auto& ac = atom_contrib::state;
  const std::vector<int> flags(static_cast<std::size_t>(std::max(ac.ncontrib_dens, 0)), 1);
  double e = 0.0, second = 0.0;
  integration::integration(d, p, e, second, flags, ac.ncontrib_dens, ac.contrib_dens);
  if (floor_kinds(d, p) && electrostatics::state.prepared)
    floor = energy_floor(*electrostatics::state.prepared,
                         density::contributors_of(ac.contrib_dens, ac.ncontrib_dens),
                         electrostatics::state.prepared->list);
  return e;
}

// The texts after "sym:": fragment A's operation codes, "*", fragment B's symmetry line.
std::vector<std::string> symmetry_texts() {
  std::vector<std::string> t;
  const auto& den = symmmodule::state.den;
  for (int k = 0; k < den.nsym && k < static_cast<int>(den.ortep.size()); ++k)
    t.push_back(rtrim(ltrim(den.ortep[static_cast<std::size_t>(k)])));
  t.push_back(" * ");
  t.push_back(rtrim(symmmodule::state.keep_line));
  return t;
}

void energy_report(const std::string& d, const std::string& p, double e, int pass, Passes& passes) {
  using fortran::fmt_f;
  auto& opt = calcul_option::state;
  filemodule::write_free(Stream::report, "Energy Computation results : ");
  if (pass == 1) filemodule::write_free(Stream::console, "Energy Computation results : ");
  const std::vector<std::string> texts = symmetry_texts();
  std::string line = " The ENERGY DENS_" + d + " * POT_" + p + " is :" + energy_field(e) + " kJ/mol sym:";
  for (std::size_t k = 0; k < texts.size(); ++k) {
    line += texts[k];
    if (k % 9 == 8 || k + 1 == texts.size()) {
      filemodule::write_line(Stream::report, line + " ");
      line.clear();
    }
  }
  if (passes.mode != Passes::Mode::single) passes.cumulated += e;
  if (opt.cumul_flag != 0) {
    opt.cumul_energy += e;
    ++opt.cumul_count;
  }
  line = " The Energy DENS_" + d + " * POT_" + p + " is : " + fmt_f(e, 16, 5) + " kJ/mol sym:";
  for (std::size_t k = 0; k < texts.size(); ++k) {
    line += texts[k] + " ";
    if (k % 9 == 8 || k + 1 == texts.size()) {
      filemodule::write_line(Stream::console, line);
      line.clear();
    }
  }
  const std::string head = " The energy DENS_" + d + " * POT_" + p + " is : ";
  filemodule::write_line(Stream::report, head + fmt_f(e * 0.23884589662749595, 16, 5) + " kcal/mol ");
  const std::string e2 = head + fmt_f(e * 0.0007197714006031685, 16, 5) + " e^2/A/mol ";
  filemodule::write_line(Stream::report, e2);
  filemodule::write_line(Stream::check, e2);
}

// One line where an energy lies within the floor of its method: its digits are the scatter of the
// potential's tables, not the interaction.
void tell_floor(const std::string& d, const std::string& p, const std::string& type, double e, double floor) {
  if (!(std::abs(e) < floor)) return;
  shell::tell_everywhere(
      " ### warning: the energy DENS_" + d + " * POT_" + p + ", " + std::string(lib::trim(energy_field(e))) +
      " kJ/mol, lies within the floor of " + type + " for its atom pairs, " +
      std::string(lib::trim(fortran::fmt_f(floor, 19, 5))) +
      " kJ/mol (the scatter of the spherical-atom potential's tables, 0.42 Z1 Z2 / R^4 kJ/mol" +
      " a pair, twice that closer than 3 A): it cannot be told from 0");
}

}  // namespace

std::string energy_field(double e) {
  const double a = std::abs(e);
  int decimals = 4;
  if (a < static_cast<double>(0.1f)) decimals = 5;
  if (a < static_cast<double>(0.01f)) decimals = 6;
  return fortran::fmt_f(e, 19, decimals);
}

void prepar_integration_energy(std::string_view d_in, std::string_view p_in) {
  const std::string d(d_in.substr(0, 3)), p(p_in.substr(0, 3));
  auto& opt = calcul_option::state;
  filemodule::write_free(Stream::check, "start prepar_integration: " + d + " x " + p);
  filemodule::flush(Stream::check);
  opt.DENSTYPE = d + " ";
  opt.potyp = p;
  opt.neg_density_count = 0;
  const Stream unit = filemodule::dialogue_stream();
  const bool fast = fast_energy_served(d, p);
  filemodule::write_line(unit, " O1 : simple integration of defined grid (at order 1)");
  filemodule::write_line(unit, " Z5 : integration of cartesian grid, at order 5, with zooming  x4 & x5");
  if (fast) {
    filemodule::write_line(unit, "");
    filemodule::write_line(unit, " FA  : fast calculation");
  }
  filemodule::write_line(unit, "");
  filemodule::write_line(unit, " SP  : spherical coordinates integration ");
  filemodule::write_line(unit,
                         " BU  : spherical coordinates integration  + Buckingham summation at long distance");
  std::vector<std::string> allowed{"O1", "O7", "N7", "Z5", "AT", "N5", "SP", "BU"};
  if (fast) allowed.push_back("FA");
  std::string type(2, ' ');
  shell::askanswer_char(type, "BU", 1, "  Which type of integration do you want? [BU] : ",
                        "  You choose the integration : ", 2, &allowed);
  opt.integration_type = type;

  // Kinds and types that compute nothing here are refused before any pass, with the reason.
  std::string refusal;
  if (type == "FA")
    refusal = fast_energy_refusal(params::mol);
  else if (type == "AT" || type == "N5")
    refusal = " the integration type " + type + " has no engine: choose O1, Z5, O7, N7, SP or BU";
  else if (!pair_potential_kind(p))
    refusal = " the potential kind " + p + " has no value at a point: choose another kind";
  if (!refusal.empty()) {
    shell::warn_qubx(0, " ENER DENS_" + d + " * POT_" + p + ":" + refusal, " no energy computed", "");
  } else {
    Passes passes = passes_of(symmmodule::state.keep_line);
    for (int k = passes.first; k <= passes.last; ++k) {
      if (passes.mode != Passes::Mode::single) select_pass(passes, k);
      double cpu_start = 0.0;
      double e = 0.0, floor = 0.0;
      if (type == "FA") {
        // The fast method prepares nothing and writes no start line.
        cpu_start = platform::current().cpu_seconds();
        fast_calc_energy(params::mol, d, p, e);
      } else if (type == "SP" || type == "BU") {
        e = pairwise(d, p, type == "BU", cpu_start, floor);
      } else {
        e = grid_method(d, p, cpu_start, floor);
      }
      if (opt.neg_density_count > 0)
        filemodule::write_free(Stream::report,
                               "WARNING: there are points where the total electron density is negative: N=" +
                                   std::to_string(opt.neg_density_count));
      const double cpu = platform::current().cpu_seconds() - cpu_start;
      filemodule::write_line(Stream::report, "");
      filemodule::write_line(Stream::report, " done integration at : " + lib::printdatim() +
                                                 " cpu time (s) : " + fortran::fmt_f(cpu, 16, 3));
      filemodule::write_line(Stream::report, "");
      energy_report(d, p, e, k, passes);
      tell_floor(d, p, type, e, floor);
      if (passes.mode != Passes::Mode::single) {
        const std::string label =
            k == passes.last ? " The CUMULATED ENERGY IS:" : " The Cumulated ENERGY IS:";
        const std::string line = label + fortran::fmt_f(passes.cumulated, 27, 4) + " kJ/mol";
        filemodule::write_line(Stream::console, line);
        filemodule::write_line(Stream::report, line);
      }
      filemodule::flush(Stream::report);
      filemodule::flush(Stream::check);
    }
  }
  filemodule::write_free(Stream::check, "done prepar_integration " + d + p);
  filemodule::flush(Stream::check);
  if (!interactive()) platform::current().sleep_seconds(3);
}

}  // namespace energies
