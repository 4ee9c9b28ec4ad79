// The INTE command: its dialogue, the grid and basin paths of its driver, the per-atom replay through
// INCL and the closing report block.
#include "integration/inte_command.hpp"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <span>

#include "atomtypes/chemtypes.hpp"                // for get_pop_val_1, get_pop_tot_1, atom_electrons
#include "atomtypes/set_library.hpp"              // for set_library
#include "density/density_setup.hpp"              // for density_setup, density_interp_setup
#include "electrostatics/electrostatic_maps.hpp"  // for menuelec
#include "electrostatics/potential.hpp"           // for potentials_setup
#include "grids/grid_limits.hpp"                  // for xplor_grid_around, limitxp_bx
#include "grids/map_frame.hpp"                    // for planvec, transformatrix
#include "integration/dispatcher.hpp"             // for integration
#include "integration/integration_box.hpp"        // for topo_atomrigxpint, limitgrid_integr
#include "lib/fortran_format.hpp"                 // for fmt_f, fmt_i, free_int
#include "lib/text_routines.hpp"                  // for trim, trim_right, printdatim
#include "model/params.hpp"                       // for the molecule
#include "platform/line_reader.hpp"               // for read_line_within: the lines of a file in the way
#include "platform/platform.hpp"                  // for processor time and pauses
#include "platform/run_files.hpp"                 // for open_to_judge, folder_keeps, error_words
#include "selection/fragments.hpp"                // for sele_energy
#include "selection/selection.hpp"                // for require_atoms
#include "shell/calcul_option.hpp"                // for the run's kinds and flags
#include "shell/dated_names.hpp"                  // for kept_name_line: a working file beside another user's
#include "shell/dialogue.hpp"                     // for askanswer_char
#include "shell/errors.hpp"                       // for errorw
#include "shell/filemodule.hpp"                   // for the file table
#include "shell/interpreter.hpp"                  // for select (the per-atom replay)
#include "shell/kind_menus.hpp"                   // for menudens
#include "shell/planmodule.hpp"                   // for atoplan VSMAT
#include "shell/run_mode.hpp"                     // for dialogue_stream, interactive
#include "shell/stream_lines.hpp"                 // for read_line
#include "shell/writers.hpp"                      // for is_open, write_line, flush
#include "symmetry/contributing_atoms.hpp"        // for symopatome2, symopatome_red
#include "symmetry/symmmodule.hpp"                // for the fragments' kept sets

namespace integration {

State state;
void reset() { state = State{}; }

namespace {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

const Stream transcript_unit = filemodule::unit_stream(35);

std::string upper_trimmed(std::string_view line) {
  std::string t(lib::trim(line));
  lib::lc2uc(t);
  return t;
}

std::string leading_removed(std::string_view line) {
  const auto p = line.find_first_not_of(' ');
  return p == std::string_view::npos ? std::string() : std::string(line.substr(p));
}

// One line of the transcript while it records.
void record(std::string_view line) {
  const auto& co = calcul_option::state;
  if (co.integr_per_atom != 0 || !filemodule::is_open(transcript_unit)) return;
  filemodule::write_line(transcript_unit, line);
  filemodule::flush(transcript_unit);
}

// The longest line judged in a file in the way: the lines that tell (INTE, INCL END) are short, and
// a longer one is read no further than this.
constexpr std::size_t kJudgedLine = 4096;

// A file of the program in the working directory may replace only what the program wrote there
// itself: a transcript starts with the INTE line, a replay file ends with INCL END. The file table
// asks this judge of the plain file at the name at every look, opened once without waiting and
// without following a link and read from that descriptor (platform::open_to_judge): a link or a pipe
// at the name is never read nor waited on, and is removed when the file is made again, never what it
// leads to. A file this run made is its own without being read (a umask of 0477 leaves it
// unreadable); an earlier run's file judged the program's own is this run's to replace whatever its
// permissions. A file of the run's own user that cannot be read whole is not judged the program's
// own.
int judge_working_file(platform::EntryToJudge& there, const std::string& path, bool transcript) {
  if (filemodule::made_by_this_run(there)) return 0;
  const bool readable = there.kind == platform::EntryToJudge::Kind::file;
  std::string line, first, last;
  bool have_first = false;
  for (platform::LineRead read;
       (read = platform::read_line_within(there.text, line, kJudgedLine)) != platform::LineRead::end;) {
    if (read == platform::LineRead::too_long) {
      // What is left of the line is passed over; the line is none of those that tell.
      there.text.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      line = "?";
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!have_first) {
      first = line;
      have_first = true;
    }
    if (!lib::trim(line).empty()) last = line;
  }
  const bool ours = readable && !there.text.bad() &&
                    (transcript ? (!have_first || upper_trimmed(first) == "INTE")
                                : (!have_first || upper_trimmed(last) == "INCL END"));
  if (!ours) {
    shell::errorw(0, "INTE: a file that this command did not write is in the way: " + path,
                  "the integration keeps its working files under this name",
                  "rename or move that file and run again");
  }
  // The file judged is the one taken over: never one put at the name while it was read.
  filemodule::take_over_earlier_file(there);
  return 0;
}

// Another user's file at the name of a working file that this run may not read (a colleague's kept
// private, mode 0600, in a folder of their group) cannot be judged: it is kept as it is, and the
// command's own file goes beside it. The system's refusal to read it, else 0.
int unread_others_file(const std::string& path) {
  using Kind = platform::EntryToJudge::Kind;
  const platform::EntryToJudge there = platform::open_to_judge(
      platform::Folder::of_file(path), std::filesystem::path(path).filename().string());
  const bool others = there.entry.exists() && there.entry.owner != platform::effective_user();
  if (others && there.kind == Kind::unopened && (there.error == EACCES || there.error == EPERM) &&
      !filemodule::made_by_this_run(there))
    return there.error;
  return 0;
}

// The name of one of the command's working files (`own`: integr.tmp, integrate_atom.incl): the name
// beside it that this run took (`taken`) where the folder kept another user's file there, for as
// long as that name holds the file this run made; else its own name.
std::string working_name(const std::string& own, const std::string& taken) {
  if (!taken.empty() && taken != own && filemodule::made_by_this_run(taken)) return taken;
  return own;
}

// Says where a working file went that was made beside another user's file at its name: one the
// folder keeps from this run, or one this run may not read (`unread`, the system's refusal).
void tell_made_beside(const filemodule::FileOutcome& made, std::string_view role, int unread) {
  if (!made || made.taken.empty()) return;
  if (unread == 0) {
    shell::tell_everywhere(
        shell::kept_name_line(made.taken, role, filemodule::kept_because(made), made.name));
    return;
  }
  shell::tell_everywhere(" " + made.taken + " is another user's file, which this run may not read (" +
                         platform::error_words(unread) + "): it is kept, and this run's " +
                         std::string(role) + " is " + made.name);
}

// Copies one fragment's kept set into the other's.
void copy_set(const symmmodule::FragmentSet& from, symmmodule::FragmentSet& to) { to = from; }

void write_start_line() {
  filemodule::write_line(Stream::report, " start integration at : " + lib::printdatim());
  state.cpu_start = platform::current().cpu_seconds();
  filemodule::flush(Stream::report);
}

// Runs an included commands file to its INCL END, as the command loop would, then returns.
void run_included(const std::string& path) {
  const auto depth = [] {
    const auto& st = filemodule::state;
    return st.include_stack.size() + (st.include.is_open() ? 1u : 0u);
  };
  const std::size_t before = depth();
  // Command lines are 299 characters; a longer working-directory path is passed whole.
  const auto length = [](const std::string& text) { return std::max(299, static_cast<int>(text.size())); };
  const std::string command = "INCL  " + path;
  shell::select(command, length(command));
  std::string line;
  while (depth() > before) {
    if (!shell::read_line(Stream::include, line)) {
      shell::errorw(0, "INTE: the replay file ended before its INCL END line", path, "");
    }
    shell::select(line, length(line));
  }
}

// The per-atom replay of the basin path.
void per_atom_replay() {
  filemodule::write_free(Stream::check, "individual integration of atoms");
  filemodule::write_free(Stream::report, "individual integration of atoms");
  filemodule::new_line(Stream::console);
  filemodule::write_line(Stream::console, " TOPO_INDIV individual integration of atoms");
  // Read back through the file this command made and wrote, rewound: never another file put at its
  // name meanwhile.
  std::vector<std::string> transcript;
  if (filemodule::is_open(transcript_unit)) {
    filemodule::flush(transcript_unit);
    filemodule::FileStream& in = filemodule::unit(transcript_unit);
    in.clear();
    in.seekg(0);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      transcript.push_back(line);
    }
    in.clear();
    in.seekp(0, std::ios::end);
  }
  for (const auto& line : transcript)
    filemodule::write_free(Stream::check, "individual integration: " + std::string(lib::trim_right(line)));
  ReplayCommands probe = replay_commands(transcript, "     ");
  if (!probe.ok()) shell::errorw(probe.number, probe.text1, probe.text2, probe.text3);

  std::string path = working_name(replay_path(), integration::state.integr_cmdfile_name);
  filemodule::write_free(Stream::console, "writing integration commands in file: " + path);
  const auto& ac = atom_contrib::state;
  const int n = std::min<int>(ac.ncontrib_dens, static_cast<int>(ac.contrib_dens.size()));
  const std::vector<int> chosen = state.mask_basin_indiv;
  const auto list = ac.contrib_dens;  // the nested runs rebuild the module's list
  int replayed = 0;
  for (int i = 0; i < n && i < static_cast<int>(chosen.size()); ++i) {
    if (chosen[i] == 0) continue;
    const int atom = list[i].natom;
    if (atom < 1 || atom > static_cast<int>(params::mol.atom.size())) continue;
    const auto& a = params::mol.atom[atom - 1];
    if (a.chem.substr(0, 4) == "Q   ") continue;  // a pseudo-atom without nucleus has no basin
    const ReplayCommands commands = replay_commands(transcript, a.name);
    const int unread = unread_others_file(path);
    {
      // Made new and held until INCL has opened it: the commands run are those written here, never
      // a file put at the name meanwhile.
      filemodule::FileStream out;
      // A file that cannot be made fails at its close, with the system's reason.
      const filemodule::FileOutcome made = filemodule::hold_made_file(
          out, path, unread,
          [&path](platform::EntryToJudge& there) { return judge_working_file(there, path, false); });
      tell_made_beside(made, "replay file", unread);
      if (made) path = integration::state.integr_cmdfile_name = made.name;
      for (const auto& line : commands.lines) {
        out << lib::trim_right(line) << '\n';
        filemodule::write_free(Stream::check, "list_integr_commands " + std::string(lib::trim_right(line)));
      }
      out.close();
      if (!out)
        shell::errorw(
            0, "INTE: the replay file cannot be written", path,
            made ? filemodule::write_failure_words(filemodule::FileOutcome::system_error(path, errno))
                 : " " + made.words);
    }
    ++replayed;
    run_included(path);
    filemodule::release_made_file(path);
  }
  state.atoms_replayed = replayed;
  // Back to recording for the next INTE, also when no atom was replayed.
  calcul_option::state.integr_per_atom = 0;
}

// A run integrates the density (potyp "UNI") or the potential (denstype "UNI"); each basin type
// traces its basins on its own field (ZC the density, ZV the potential), whichever is integrated.
void basin_path(const std::string& type, std::string_view denstype, std::string_view potyp,
                const BasinSteps& basins) {
  auto& co = calcul_option::state;
  auto& sm = symmmodule::state;
  auto& mol = params::mol;
  const bool density_run = denstype.substr(0, 3) != "UNI";
  const bool potential_run = !density_run;
  if (!density_run && type == "ZC") {
    co.DENSTYPE = "TOT ";
    copy_set(sm.pot, sm.den);
  }
  if (density_run && type == "ZV") {
    co.potyp = "TOT";
    copy_set(sm.den, sm.pot);
  }
  // In a density run both lists hold the density fragment's atoms, in a potential run the potential's.
  const std::vector<int>& selected = density_run ? mol.maskatom : mol.maskelec;
  atom_contrib::contrib_list density_list, potential_list;
  int density_count = 0, potential_count = 0;
  const auto build = [&](const symmmodule::FragmentSet& set, atom_contrib::contrib_list& list, int& count) {
    const std::vector<int> saved = mol.maskatom;
    mol.maskatom = selected;  // the reduced builder reads the density flags
    symmetry::symopatome_red(set.nsym, list, count, mol.natom * std::max(set.nsym, 1), set.rot, set.trans,
                             set.itrans, set.itrans_ABCI, set.ortep);
    mol.maskatom = saved;
  };
  if (density_run || type == "ZC") build(sm.den, density_list, density_count);
  if (potential_run || type == "ZV") build(sm.pot, potential_list, potential_count);
  state.density_nsym = (density_run || type == "ZC") ? sm.den.nsym : 0;

  atom_contrib::contrib_list& own = density_run ? density_list : potential_list;
  const int n = density_run ? density_count : potential_count;
  std::vector<int> maskbas(static_cast<std::size_t>(std::max(n, 0)), 0);
  if (static_cast<int>(state.mask_basin_indiv.size()) != n) state.mask_basin_indiv.assign(maskbas.size(), 0);
  basins.selection(maskbas, n, own);
  if (density_run) {
    std::string flags;
    for (int f : maskbas) flags += " " + fortran::free_int(f);
    filemodule::write_free(Stream::check, "mask of atom basins" + flags);
  }
  // With no basin chosen the box is that of every atom of the list: the grid the basins would have
  // if all were chosen, on which the engine then integrates nothing. The chosen basins are those of
  // the images 55501; where the molecule lies on a special position, the box also holds the images
  // of the chosen atoms that make it whole, so that no part of the molecule lies outside.
  const bool none_chosen = std::none_of(maskbas.begin(), maskbas.end(), [](int f) { return f != 0; });
  const std::vector<int> box_flags =
      none_chosen ? std::vector<int>(maskbas.size(), 1) : molecule_box_flags(maskbas, n, own);
  lib::Vec3 maximum{}, minimum{};
  topo_atomrigxpint(maximum, minimum, box_flags, n, own);
  limitgrid_integr(minimum, maximum);
  const auto& set = density_run ? sm.den : sm.pot;
  grids::planvec();
  grids::transformatrix(set.rot, set.trans, set.nsym);
  grids::limitxp_bx();

  filemodule::new_line(Stream::console);
  filemodule::write_line(Stream::console, std::string(" For faster calculation you can integrate") +
                                              " each atomic basin separately");
  std::string answer(1, ' ');
  const std::vector<std::string> yes_no{"Y", "N"};
  shell::askanswer_char(answer, "Y", 1,
                        "Integrate one atomic basin after the other ? [Y]/N:", " Your choice : ", 1, &yes_no);
  co.integr_per_atom = 0;
  if (answer.substr(0, 1) == "Y") {
    co.integr_per_atom = 1;
    state.mask_basin_indiv = maskbas;
  }
  if (density_run || type == "ZC") {
    basins.geometry(density_count, density_list);
    density::density_interp_setup(density_list, n);
  }
  if (potential_run || type == "ZV") {
    grids::transformatrix(sm.pot.rot, sm.pot.trans, sm.pot.nsym);
    basins.geometry(potential_count, potential_list);
    grids::transformatrix(sm.den.rot, sm.den.trans, sm.den.nsym);
    electrostatics::potentials_setup(potential_list, n);
  }
  write_start_line();
  if (co.integr_per_atom == 0) {
    integration(denstype, potyp, state.result, state.electron_count, maskbas, n, own, basins.engine);
  } else {
    per_atom_replay();
    state.per_atom_done = true;  // the nested runs cleared it
  }
}

void grid_path(std::string_view denstype, std::string_view potyp) {
  auto& co = calcul_option::state;
  const auto& sm = symmmodule::state;
  auto& mol = params::mol;
  const bool density_run = denstype.substr(0, 3) != "UNI";
  const bool potential_run = potyp.substr(0, 3) != "UNI";
  const auto& set = density_run ? sm.den : sm.pot;
  state.density_nsym = density_run ? sm.den.nsym : 0;
  if (potential_run) co.property_code = "V   ";
  grids::xplor_grid_around(set.nsym, set.rot, set.trans);
  const auto contributing = [](const symmmodule::FragmentSet& fragment, const std::vector<int>& flags,
                               atom_contrib::contrib_list& list, int& count) {
    symmmodule::write_symmetry(fragment.nsym, fragment.rot, fragment.trans, Stream::check);
    grids::transformatrix(fragment.rot, fragment.trans, fragment.nsym);
    symmetry::symopatome2(fragment.nsym, params::mol, list, count, "CONTRIB", "SELE",
                          params::mol.natom * std::max(fragment.nsym, 1), flags, fragment.rot, fragment.trans,
                          fragment.itrans, fragment.itrans_ABCI, fragment.ortep);
  };
  if (potential_run) {
    filemodule::write_line(Stream::check, " symmetry potential ");
    atom_contrib::contrib_list list;
    int count = 0;
    contributing(sm.pot, mol.maskelec, list, count);
    // The O1 engine also counts the electrons of this list: its density is prepared from it then.
    electrostatics::potentials_setup(list, count);
  }
  if (density_run) {
    if (!potential_run) co.property_code = "D   ";
    filemodule::write_line(Stream::check, "symmetry density ");
    atom_contrib::contrib_list list;
    int count = 0;
    contributing(sm.den, mol.maskatom, list, count);
    density::density_setup(list, count);
  }
  if (density_run && potential_run) co.property_code = "E   ";
  write_start_line();
  const auto& ac = atom_contrib::state;
  const auto& current = density_run ? ac.contrib_dens : ac.contrib_pot;
  const int n = density_run ? ac.ncontrib_dens : ac.ncontrib_pot;
  const std::vector<int> maskbas(static_cast<std::size_t>(std::max(n, 0)), 1);
  integration(denstype, potyp, state.result, state.electron_count, maskbas, n, current);
}

// The first step of the driver: the kinds installed, the working values and the negative count cleared.
void start_driver(std::string_view denstype, std::string_view potyp) {
  auto& co = calcul_option::state;
  filemodule::write_line(Stream::check,
                         "start prepar_integration " + std::string(denstype) + " " + std::string(potyp));
  co.DENSTYPE = std::string(denstype.substr(0, 3)) + " ";
  co.potyp = std::string(potyp.substr(0, 3));
  state.density_nsym = 0;
  state.result = state.electron_count = 0.0;
  state.per_atom_done = false;
  state.atoms_replayed = 0;
  co.neg_density_count = 0;
}

void closing_block(std::string_view denstype, std::string_view potyp) {
  auto& co = calcul_option::state;
  const auto& mol = params::mol;
  const Stream mu = filemodule::dialogue_stream();
  if (co.neg_density_count > 0) {
    filemodule::write_free(Stream::report, std::string("WARNING: there are points ") +
                                               "where the total electron density is negative: N= " +
                                               fortran::free_int(co.neg_density_count));
  }
  const double cpu = platform::current().cpu_seconds() - state.cpu_start;
  filemodule::new_line(Stream::report);
  filemodule::write_line(
      Stream::report, " done integration at : " + lib::printdatim() + " cpu time (s) : " + fmt_f(cpu, 16, 3));
  filemodule::new_line(Stream::report);
  const std::string dk(denstype.substr(0, 3)), pk(potyp.substr(0, 3));
  const bool density_run = dk != "UNI";
  if (state.per_atom_done) {
    // Each replayed atom has written its own block; the outer run reports how many there were.
    const std::string line = " basins integrated one after the other: " + fmt_i(state.atoms_replayed, 6);
    filemodule::write_line(Stream::report, line);
    filemodule::write_line(mu, line);
  } else if (density_run) {
    const std::string line =
        " There are : " + fmt_f(state.result, 16, 4) + " electrons in " + dk + " density ";
    filemodule::write_line(Stream::report, line);
    filemodule::write_line(mu, line);
  } else {
    const std::string line =
        " In this grid of " + pk + " potential, there are : " + fmt_f(state.result, 12, 4) + "Volts.A**3";
    filemodule::write_line(Stream::report, line);
    filemodule::write_line(mu, line);
  }
  filemodule::new_line(Stream::report);
  filemodule::write_line(Stream::report, ">>> Theoretical number of electrons:");
  double nval = 0.0, ntot = 0.0;
  // The electrons the kept images carry: each atom's own (core, Pval and P00, so that a charged model
  // counts its charge) weighted as the density weighs its image, Q / MUL (a MUL of 0 stands for 1),
  // so that an atom on a special position counts once over the images of its site.
  double carried = 0.0;
  const auto& chem = atomtypemodule::state.chemicallist;
  for (int i = 0; i < mol.natom && i < static_cast<int>(mol.maskatom.size()); ++i) {
    if (mol.maskatom[i] == 0) continue;
    const int species = mol.atom[i].nchem;
    if (species < 1 || species > static_cast<int>(chem.size())) continue;
    nval += atomchemtype::get_pop_val_1(species, Stream::check, chem);
    ntot += atomchemtype::get_pop_tot_1(species, Stream::check, chem);
    const double mul = mol.atom[i].amu == 0.0 ? 1.0 : mol.atom[i].amu;
    carried += atomchemtype::atom_electrons(mol.atom[i], Stream::check, chem) * mol.atom[i].occ / mul;
  }
  const int s = state.density_nsym;
  filemodule::write_line(Stream::report, " Nb valence electrons for density " + fmt_f(nval, 12, 4));
  filemodule::write_line(Stream::report,
                         " Nb valence electrons for density with symmetries" + fmt_f(s * nval, 12, 4));
  if (!density_run && co.integration_type.substr(0, 2) != "O1") {
    // No density is integrated (the O1 engine alone also counts the electrons of its nodes, below):
    // the 0 of the line above is no count that failed.
    const std::string line = " a potential run integrates no density and counts no electrons";
    filemodule::write_line(Stream::report, line);
    filemodule::write_line(Stream::console, line);
  }
  if (s == 1) {
    filemodule::write_line(Stream::report, " Number of valence electrons for density:" + fmt_f(nval, 12, 4));
    filemodule::write_line(Stream::report, " Total number of   electrons for density:" + fmt_f(ntot, 12, 4));
  } else if (s > 1) {
    filemodule::write_line(
        Stream::report, " Nb valence electrons for density:" + fmt_f(nval, 12, 4) + " (XYZ symmetry only)");
    filemodule::write_line(
        Stream::report, " Total nb. electrons for density :" + fmt_f(ntot, 12, 4) + " (XYZ symmetry only)");
    filemodule::write_line(Stream::report, " Number of symmetry operations for density" + fmt_i(s, 5));
    filemodule::write_line(
        Stream::report, " Nb valence electrons for density, including symmetries:" + fmt_f(s * nval, 12, 4));
    filemodule::write_line(Stream::report, " Total nb. electrons for density:" + fmt_f(s * ntot, 12, 4) +
                                               " including symmetries");
  }
  if (s >= 1)
    filemodule::write_line(
        Stream::report, " Total nb. electrons for density, weighted by Q/MUL:" + fmt_f(s * carried, 12, 4));
  // Only the O1 engine counts the electrons of the box, and it counts those of the total density
  // whatever the run's own kind: other engines leave no count to report (a 0 would read as one).
  if (!state.per_atom_done && co.integration_type.substr(0, 2) == "O1") {
    filemodule::new_line(Stream::report);
    filemodule::write_line(Stream::report, " The integration of the volume yields" +
                                               fmt_f(state.electron_count, 12, 4) +
                                               " electrons in the TOT density ");
  }
  if (!filemodule::interactive()) platform::current().sleep_seconds(5);
}

}  // namespace

std::string transcript_path() { return std::string(lib::trim(filemodule::state.workdir)) + "integr.tmp"; }
std::string replay_path() {
  return std::string(lib::trim(filemodule::state.workdir)) + "integrate_atom.incl";
}

ReplayCommands replay_commands(const std::vector<std::string>& transcript, std::string_view atom_name) {
  ReplayCommands out;
  std::vector<std::string> lines;
  std::size_t next = 0;
  std::string previous;
  int k = 0;
  // First search: the lines up to the one reading ZC.
  for (int c = 1; c <= 99; ++c) {
    if (next >= transcript.size()) {
      out.number = c;
      out.text1 = "line #";
      out.text2 = "integration: premature end of commands";
      out.text3 = "previous line was: " + std::string(lib::trim_right(previous));
      return out;
    }
    previous = transcript[next++];
    lines.push_back(leading_removed(previous));
    k = c;
    if (upper_trimmed(previous) == "ZC") break;
    if (c == 99) {
      k = 100;
      lines.push_back("");
    }
  }
  // Second search: the basin selection up to its END line.
  for (int c = 1; c <= 99; ++c) {
    if (next >= transcript.size()) {
      out.number = k + c;
      out.text1 = "line #";
      out.text2 = "Integration: premature end of commands";
      out.text3 = "Previous line was: " + std::string(lib::trim_right(previous));
      return out;
    }
    previous = transcript[next++];
    if (upper_trimmed(previous) == "END") break;
  }
  lines.push_back("+ATOM ");
  lines.push_back(std::string(atom_name));
  lines.push_back("END ");
  for (int c = 4; c <= 6; ++c) {
    if (next >= transcript.size()) {
      out.number = c;
      out.text1 = "line #";
      out.text2 = "Integration: Premature end of commands";
      out.text3 = "expecting symmetry card";
      return out;
    }
    lines.push_back(transcript[next++]);
  }
  lines.push_back("N ");
  lines.push_back("INCL END");
  out.lines = std::move(lines);
  return out;
}

void menu_integr() {
  filemodule::write_line(Stream::check, " Start menu_integr ");
  if (filemodule::interactive()) {
    filemodule::new_line(Stream::console);
    filemodule::write_line(Stream::console, "  Property of the molecule to integrate ? ");
    filemodule::new_line(Stream::console);
    filemodule::write_free(Stream::console, "[DEN] the electron density ");
    filemodule::write_free(Stream::console, "[POT] the electrostatic potential ");
  }
  std::string answer(3, ' ');
  const std::vector<std::string> allowed{"DEN", "POT"};
  shell::askanswer_char(answer, "DEN", 1,
                        "Which property do you want to integrate  [DEN] : ", " Your choice is : ", 3,
                        &allowed);
  calcul_option::state.energy_code = answer.substr(0, 3);
  filemodule::write_line(Stream::check, " Done menu_integrate ");
}

void pro_integr(const BasinSteps& basins) {
  auto& co = calcul_option::state;
  filemodule::write_line(Stream::check, " start pro_integr ");
  co.calc_class = "I";
  species::set_library();
  menu_integr();
  const std::string code = co.energy_code.substr(0, 3);
  if (co.integr_per_atom == 0) {
    const std::string transcript = working_name(transcript_path(), integration::state.integr_file_name);
    const int unread = unread_others_file(transcript);
    const filemodule::FileOutcome opened = filemodule::open_working_file(
        transcript_unit, transcript, unread,
        [&transcript](platform::EntryToJudge& there) { return judge_working_file(there, transcript, true); });
    if (!opened)
      shell::errorw(0, "INTE: the transcript file cannot be written", transcript, " " + opened.words);
    tell_made_beside(opened, "transcript", unread);
    integration::state.integr_file_name = opened.name;
    record("INTE ");
    record(code);
  }
  if (code == "POT") {
    co.property_code = "V   ";
    std::string potyp(3, ' ');
    electrostatics::menuelec(potyp, 0);
    record(potyp.substr(0, 3));
    selection::sele_energy("POT");
    // The box of an integration is the box around its atoms: without one it has no size.
    selection::require_atoms(params::mol.maskelec,
                             "fragment B, the atoms generating the electrostatic potential");
    prepar_integration_topo("UNI", potyp.substr(0, 3), basins);
  } else {
    co.property_code = "D   ";
    std::string denstype(4, ' ');
    shell::menudens(denstype);
    record(denstype.substr(0, 3));
    selection::sele_energy("DEN");
    selection::require_atoms(params::mol.maskatom, "fragment A, the atoms generating the electron density");
    prepar_integration_topo(denstype.substr(0, 3), "UNI", basins);
  }
  if (filemodule::is_open(transcript_unit)) filemodule::close_unit(transcript_unit);
  filemodule::write_line(Stream::check, " done pro_integr ");
}

void prepar_integration_topo(std::string_view denstype, std::string_view potyp, const BasinSteps& basins) {
  auto& co = calcul_option::state;
  start_driver(denstype, potyp);
  const Stream mu = filemodule::dialogue_stream();
  filemodule::new_line(mu);
  filemodule::write_line(mu, " ZC : topological integration (over atomic basins)");
  filemodule::write_line(mu, " O1 : simple integration of defined grid (at order 1)");
  std::string type(2, ' ');
  const std::vector<std::string> allowed{"O1", "Z5", "ZC", "ZV"};
  shell::askanswer_char(type, "ZC", 1, "  Which type of integration do you want? [ZC] : ",
                        "  You choose the Integration : ", 2, &allowed);
  co.integration_type = type.substr(0, 2);
  if (co.integr_per_atom == 0) {
    if (filemodule::is_open(transcript_unit)) {
      filemodule::write_free(transcript_unit, co.integration_type);
      filemodule::flush(transcript_unit);
    }
  }
  if (co.integration_type == "ZC" || co.integration_type == "ZV") {
    basin_path(co.integration_type, denstype, potyp, basins);
  } else {
    grid_path(denstype, potyp);
  }
  closing_block(denstype, potyp);
}

}  // namespace integration
