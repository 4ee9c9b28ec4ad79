// The command interpreter: echo, keyword, parameters check, the command table and the commands of
// the shell itself (stop words, INCL, SYST, LS, DIR, HELP, PARA, SELE, PLOT, CUMU).
#include "commands/select.hpp"

#include <algorithm>
#include <filesystem>
#include <new>

#include "basins/basin_function.hpp"              // for BASI
#include "basins/inte_basin_steps.hpp"            // for the basin steps of INTE
#include "density/density_setup.hpp"              // for clearallocation
#include "electrostatics/charge_fit.hpp"          // for FITQ
#include "electrostatics/electrostatic_maps.hpp"  // for ELEC, ELEX, ELEY, ELEZ, ELEP
#include "energies/energies.hpp"                  // for ENER, the energy density of MAPR
#include "gridtools/gridmanip.hpp"                // for GRID
#include "integration/inte_command.hpp"           // for INTE
#include "lib/fortran_format.hpp"                 // for fmt_f, fmt_i
#include "loader/readpar.hpp"                     // for readpar, clearallocation
#include "maps/density_maps.hpp"                  // for STAT, LAPL, LAPF, LMIN, LMED, LMAX, NCI
#include "maps/plane_masks.hpp"                   // for PLAN, CYLI
#include "maps/vdw_masks.hpp"                     // for MASK, SVDW
#include "model/params.hpp"                       // for the selection flags of the molecule
#include "platform/line_reader.hpp"               // for read_line_within
#include "platform/platform.hpp"                  // for system commands and the pause
#include "plots/cont_command.hpp"                 // for CONT
#include "plots/plot_command.hpp"                 // for PLOT
#include "reflections/fourier_maps.hpp"           // for FOUR
#include "selection/selection.hpp"                // for the SELE dialogue
#include "selection/write_property.hpp"           // for WRIT
#include "shell/askopenfile.hpp"                  // for askopenfile
#include "shell/calcul_option.hpp"                // for the energy cumulation
#include "shell/data_files.hpp"                   // for parfile_name, parfile_short, parfile_loaded
#include "shell/dialogue.hpp"                     // for note_refused_answers, the end-of-answers counts
#include "shell/errors.hpp"                       // for errorw2, erralloc, warn_qubx, RunEnd
#include "shell/filemodule.hpp"                   // for the commands source and the INCL files
#include "shell/initfile.hpp"                     // for librqubrex
#include "shell/menu.hpp"                         // for mainmenu, MenuLine, CommandTail
#include "shell/notice_counts.hpp"                // for the closing lines of a command's notices
#include "shell/open_refusal.hpp"                 // for refused_or
#include "shell/path_text.hpp"                    // for diremove, path_separators
#include "shell/reader_place.hpp"                 // for refuse_endless_line
#include "shell/run_mode.hpp"                     // for interactive, answers_from, person_at_console
#include "shell/shell_text.hpp"                   // for cat, trimmed, fixed
#include "shell/system_command.hpp"               // for SYST, LS, DIR
#include "shell/writers.hpp"                      // for console, console_free, report
#include "topology/topology_commands.hpp"         // for CRIT, GRAD, GRAN, GRAL, MAPR, the plane search

namespace shell {
namespace {

using filemodule::Stream;
using text::cat;
using text::trim_both;
using text::trimmed;

filemodule::State& fm() { return filemodule::state; }
using filemodule::interactive;

using filemodule::console;
using filemodule::console_free;
using filemodule::report;
using filemodule::report_free;

// ---- Commands handled here ------------------------------------------------------------------

// The "Written first" lines of NCI.
void nci_lines(std::string_view) {
  static const char* const lines[] = {"Non Covalent Interactions ", "nci= k * |grad(rho)| / rho**(4/3) ",
                                      "with k = 1 / [ 2 * (3*Pi*Pi)**(1/3) ] "};
  for (const char* l : lines) console_free(l);
  console("");
  console(" NCI isocontour surface may be coloured  according to sign of lambda2 (LMED in qubrex)");
  for (const char* l : lines) report_free(l);
  report_free("J. Am. Chem. Soc. 2010, 132, 6498");
}

void fourier_first(std::string_view) {
  if (interactive()) {
    console("");
    console(" FOURIER Transform");
  }
  report(" FOURIER Transform ");
}

void mask_first(std::string_view) {
  if (interactive()) {
    console("");
    console(" Mask around van der Waals Surface  or around atoms ");
    console_free("A mask can be applied to a grid of valueswith   GRID STAT   or  GRID MULT commands ");
  }
  report(" Mask around van der Waals Surface  or around atoms ");
}

// The commands file name cut to its last component (the whole name: its first characters alone
// may end inside a folder's name).
std::string commands_short() {
  std::string name = fm().cmdfile_name;
  diremove(name);
  return name;
}

void include_command(std::string_view line);

void syst_command(std::string_view line) {
  const std::string command(line.size() > 5 ? line.substr(5) : std::string_view());
  report(" CALLING SYSTEM : ");
  report(trimmed(command));
  run_system_command(trimmed(command));
}

void para_command(std::string_view line) {
  const std::string rule(42, '=');
  report("");
  report(rule);
  report("");
  console_free(rule);
  report(" Read a (new) molecular parameters File");
  const std::string named = command_tail(line, CommandTail::word);
  if (!named.empty()) data_files::state.parfile_name = cat({"%", named});
  model::readpar(1);
}

void sele_command() {
  auto& mol = params::state.mol;
  std::vector<int> mask_atoms, mask_dummies;
  try {
    mask_atoms = mol.maskatom;
    mask_dummies = mol.maskdum;
  } catch (const std::bad_alloc&) {
    erralloc("MASKSELE", "select");
  }
  int nselected = 0, ndummy_selected = 0;
  selection::selection(nselected, ndummy_selected, mask_atoms, mask_dummies);
  selection::store_flags(mol.maskatom, mask_atoms);
  selection::store_flags(mol.maskdum, mask_dummies);
  report(" selected atoms : ");
  for (std::size_t i = 0; i < mol.maskatom.size(); ++i) {
    if (!mol.maskatom[i]) continue;
    const auto& atom = mol.atom[i];
    report(
        cat({text::fixed(atom.name, 5), "  ", text::fixed(atom.resname, 3), fortran::fmt_i(atom.nres, 5)}));
  }
  for (std::size_t k = 0; k < mol.maskdum.size(); ++k) {
    if (mol.maskdum[k]) report(text::fixed(mol.dummy[k].dum_name, 5));
  }
}

void cumu_command() {
  auto& c = calcul_option::state;
  report_free("Energy will be cumulated over nextcalculations. Cumul now set to zero");
  if (c.cumul_flag == 1) {
    const std::string names = cat({trimmed(commands_short()), " ", trimmed(data_files::state.parfile_short)});
    const std::string energy = fortran::fmt_f(c.cumul_energy, 12, 4);
    report("");
    report(cat({"cumulated energy=", energy, " kJ/mol ", names}));
    console("");
    console(cat({" Cumulated energy=", energy, " kJ/mol ", names}));
  }
  c.cumul_flag = 1;
  c.cumul_energy = 0.0;
  c.cumul_count = 0;
}

// ---- The command table ---------------------------------------------------------------------

enum class Model { not_needed, when_missing, always };

struct Command {
  std::vector<const char*> keywords;
  const char* description;               // HELP's line for it; null: not part of this build
  const char* written_first;             // a report line written before anything else, or null
  void (*first)(std::string_view line);  // other "written first" lines, or null
  Model model;                           // read a parameters file first?
  void (*run)(std::string_view line, std::string_view keyword);
  CommandTail tail = CommandTail::none;  // what the command reads of its line after the keyword
};

using L = std::string_view;  // the command line
using K = std::string_view;  // its keyword

// In the order in which keywords are tested; the first match runs.
const std::vector<Command>& command_table() {
  // clang-format off
  static const std::vector<Command> table = {
      {{"STOP", "QUIT", "END ", "FINI", "EXIT"}, "end the run", nullptr, nullptr, Model::not_needed, [](L, K) { stop_words_end(); }},
      {{"INCL"}, "take the next commands from the commands file named after it, until its line INCL END", nullptr, nullptr, Model::not_needed, [](L line, K) { include_command(line); }, CommandTail::text},
      {{"STAT"}, "static electron density (total, valence, deformation, by level ...) on a plane, grid or points", " Static Electron Density ", nullptr, Model::when_missing, [](L, K) { maps::prostatdens(); }},
      {{"GRAN", "GRAD", "GRAL"}, "norm of the gradient of the density, a Fourier synthesis or the potential; on a plane, its critical points", " electron density gradient ", nullptr, Model::when_missing, [](L, K) { topology::progradens(); }},
      {{"BASI"}, "atomic basin function (minus the radial derivative of the density or potential) around one atom", nullptr, nullptr, Model::when_missing, [](L, K) { basins::pro_basin(); }},
      {{"LAPL"}, "Laplacian of the electron density", " Laplacien of Electron Density ", nullptr, Model::when_missing, [](L, K) { maps::prolaplac("LAPL", &topology::plane_critical_points); }},
      {{"LAPF"}, "Laplacian of the electron density, seven-point stencil", " Fast Laplacien of Electron Density", nullptr, Model::when_missing, [](L, K) { maps::prolaplac("LAPF", &topology::plane_critical_points); }},
      {{"LMIN", "LMAX", "LMED"}, "smallest, largest or middle eigenvalue of the Hessian of the electron density", " Hessian Eigenvalues ", nullptr, Model::when_missing, [](L, K k) { maps::prolaplac(k, &topology::plane_critical_points); }},
      {{"NCI "}, "non-covalent interaction indicator (reduced density gradient)", nullptr, nci_lines, Model::when_missing, [](L, K) { maps::prolaplac("NCI ", &topology::plane_critical_points); }},
      {{"ELEC", "ELEX", "ELEY", "ELEZ", "ELEP"}, "electrostatic potential (ELEC) and field (ELEX, ELEY, ELEZ components, ELEP all three) on points, planes and grids", " Electrostatic Potential ", nullptr, Model::when_missing, [](L, K k) { electrostatics::proelect(k); }},
      {{"FOUR"}, "Fourier map of a reflection file (Fo, Fc, difference, deformation) by direct summation or FFT", nullptr, fourier_first, Model::when_missing, [](L, K) { reflections::profourier(); }},
      {{"SVDW", "MASK"}, "mask around the van der Waals surface or around the atoms", nullptr, mask_first, Model::when_missing, [](L, K) { maps::pro_vdw_surf(); }},
      {{"PLAN", "CYLI"}, "mask of +1 and -1 on the two sides of a plane (PLAN) or of a cylinder (CYLI)", nullptr, nullptr, Model::not_needed, [](L, K k) { maps::pro_plan_mask(k); }},
      {{"ENER"}, "interaction energy of two fragments: electrostatic (exact pairwise, multipole sum), penetration, point charges", " preparation for the energy calculation", nullptr, Model::when_missing, [](L, K) { energies::proenergy(); }},
      {{"INTE"}, "integrate the electron density or the electrostatic potential over a grid box or atomic basins", " preparation for property integration ", nullptr, Model::when_missing, [](L, K) { integration::pro_integr(basins::inte_basin_steps()); }},
      {{"CRIT"}, "critical points of the density, its Laplacian, a Fourier synthesis or the potential, bond paths (cp.dat, Gcp_Vcp.dat)", nullptr, nullptr, Model::when_missing, [](L, K) { topology::procrit(); }},
      {{"FITQ"}, "fit atomic charges to an electrostatic potential grid", nullptr, nullptr, Model::when_missing, [](L, K) { electrostatics::fit_charge(); }},
      {{"SELE"}, "select atoms for the next calculations, save a selection as a parameters file", " Atoms selections ", nullptr, Model::when_missing, [](L, K) { sele_command(); }},
      {{"LS  "}, "list the working directory (ls -l)", " ls UNIX-command ", nullptr, Model::not_needed, [](L, K) { run_system_command("ls -l"); }},
      {{"DIR "}, "list the directory (the DOS command DIR)", " DIR DOS -command ", nullptr, Model::not_needed, [](L, K) { run_system_command("DIR"); }},
      {{"SYST"}, "run the rest of the line as a system command, e.g. SYST ls", nullptr, nullptr, Model::not_needed, [](L line, K) { syst_command(line); }, CommandTail::text},
      {{"HELP", "?   "}, "this list of commands", nullptr, nullptr, Model::not_needed, [](L, K) { mainmenu(); }},
      {{"PARA"}, "read a new molecular parameters file (PARA or PARA file.par)", nullptr, nullptr, Model::always, [](L line, K) { para_command(line); }, CommandTail::word},
      {{"AXYZ"}, "write the atom positions (species and x y z in Angstrom) to a coordinate file", " write file.xyz ", nullptr, Model::when_missing, [](L, K) { model::writexyzfile(); }},
      {{"WRIT"}, "dipole and quadrupole moments of the selected atoms, helix axes", nullptr, nullptr, Model::when_missing, [](L, K) { selection::write_property(); }},
      {{"CONT"}, "contour options of the next plots: isocontour levels, gradient lines, basin lines or bond paths", nullptr, nullptr, Model::not_needed, [](L, K) { plots::sel_cont(); }},
      {{"GRID"}, "combine, compare, mask or Fourier-transform grid files (cube, X-PLOR, planar grid)", nullptr, nullptr, Model::not_needed, [](L, K) { gridtools::gridmanip(); }},
      {{"PLOT"}, "draw a planar grid file as a PostScript contour plot (plot1.ps) and open it in the viewer", " plot from a grid ", nullptr, Model::not_needed, [](L, K) { select_module::state.skip_tail = !plots::plot_command(); }},
      {{"CUMU"}, "sum the interaction energies of the next energy calculations; total and mean at the end", nullptr, nullptr, Model::not_needed, [](L, K) { cumu_command(); }},
      {{"INIT"}, "set the library files, the viewer and the working directory in kelpo.ini", nullptr, nullptr, Model::not_needed, [](L, K) { librqubrex(); }},
      {{"MAPR"}, "plane map of a function of a point (static density, exact or interpolated; potential; energy density)", nullptr, nullptr, Model::not_needed, [](L, K) { topology::maper(&energies::energy_setup); }},
  };
  // clang-format on
  return table;
}

bool keyword_matches(const Command& c, std::string_view keyword) {
  for (const char* k : c.keywords)
    if (keyword == k) return true;
  return false;
}

// Nested INCL commands beyond this depth are refused.
constexpr std::size_t kMaxIncludeDepth = 32;

// Leaves the active include file: the commands come again from the file or console that included
// it.
void leave_include() {
  auto& st = fm();
  auto& mode = run_mode::state;
  if (!mode.suspended.empty()) {  // the source that the include file suspended answers again
    mode.inpexist = mode.suspended.back().inpexist;
    mode.input_unit = mode.suspended.back().input_unit;
    mode.suspended.pop_back();
  }
  if (st.include.is_open()) st.include.close();
  st.include.clear();
  st.include_line = 0;
  st.include_name.clear();
  if (!st.include_stack.empty()) {  // back to the include file that held the nested INCL
    auto& outer = st.include_stack.back();
    st.include = std::move(outer.file);
    st.include_line = outer.line;
    st.include_name = std::move(outer.name);
    st.include_stack.pop_back();
  }
}

void include_command(std::string_view line) {
  auto& st = fm();
  std::string name = text::cleaned(line.size() > 5 ? line.substr(5) : std::string_view());
  filemodule::write_free(Stream::check, cat({"INCL!", name, "|"}));
  if (name == "END") {
    // No include file to end: the line is out of place, and the commands go on where they come
    // from (a commands file is not left for the console).
    if (!st.include.is_open()) {
      warn_answer("INCL END with no include file open",
                  answers_from() == Answers::commands_file
                      ? cat({"the line is skipped, the commands go on from ",
                             std::filesystem::path(st.cmdfile_name).filename().string()})
                      : std::string("nothing to end, the line is skipped"));
      select_module::state.skip_tail = true;
      return;
    }
    leave_include();
    console_free(cat({"end of included commands file", name}));
    report_free(cat({"end of included commands file ", name}));
    console_free("");
    select_module::state.skip_tail = true;
    return;
  }
  if (name.find_first_of(path_separators()) == std::string::npos) name = cat({trim_both(st.workdir), name});
  const std::string including = cat({"including commands file: ", name});
  for (Stream s : {Stream::console, Stream::report, Stream::check}) filemodule::write_free(s, including);

  std::error_code ec;
  bool directory = std::filesystem::is_directory(name, ec);
  filemodule::FileStream file{std::ios::in};
  // A file the run made for itself (the per-atom replay of INTE) is read as made; a named pipe is
  // read whole, never waited for at its open. The commands are read from what that one open found.
  const filemodule::FileOutcome readable =
      directory ? filemodule::FileOutcome::done(name) : filemodule::open_for_reading(file, name, &directory);
  if (!file.is_open() || directory) {
    console_free(cat({"include file not found: ", name}));
    // From a commands file the commands it was to run would be missing from the run.
    if (answers_from() == Answers::commands_file)
      errorw(0, cat({" include file not found: ", name}),
             directory ? std::string(" it is a directory")
             : !readable.words.empty() && readable.error == 0
                 ? " " + readable.words
                 : refused_or(name, " the file does not exist or cannot be read"),
             cat({" the INCL command is at ", filemodule::source_place()}));
    return;
  }
  // A file that includes itself, directly or through others, would never reach its INCL END: the
  // run is refused, naming the chain of files.
  {
    std::vector<std::string> chain;
    if (!st.cmdfile_name.empty()) chain.push_back(st.cmdfile_name);
    for (const auto& level : st.include_stack) chain.push_back(level.name);
    if (st.include.is_open()) chain.push_back(st.include_name);
    const auto again = std::find_if(chain.begin(), chain.end(), [&](const std::string& active) {
      std::error_code same_ec;
      return std::filesystem::equivalent(active, name, same_ec);
    });
    if (again != chain.end() || chain.size() > kMaxIncludeDepth) {
      std::string path;
      for (const auto& file : chain) path += cat({std::filesystem::path(file).filename().string(), " -> "});
      path += std::filesystem::path(name).filename().string();
      errorw(0,
             again != chain.end() ? cat({" the include file ", name, " is already being read:"})
                                  : cat({" more than ", std::to_string(kMaxIncludeDepth),
                                         " include files inside each other:"}),
             cat({" INCL chain: ", path}),
             cat({" each file must end with INCL END before it is included again",
                  answers_from() == Answers::commands_file
                      ? cat({" (the INCL command is at ", filemodule::source_place(), ")"})
                      : ""}));
    }
  }
  console_free("include file was opened ");
  filemodule::note_input(name, "an INCL file");
  std::string first;
  const platform::LineRead read = platform::read_line_within(file, first, platform::kCommandLineBound);
  if (read == platform::LineRead::too_long)
    shell::refuse_endless_line(std::filesystem::path(name).filename().string(), 1,
                               platform::kCommandLineBound, "a commands file");
  const bool ok = read == platform::LineRead::line;
  if (ok && !first.empty() && first.back() == '\r') first.pop_back();
  filemodule::drop_byte_order_mark(first);
  // The whole line as it stands, never cleaned (no left-adjusting, no comment removed): the command
  // starts in column 1, and a "!" in it is part of it (a SYST line's shell sees it).
  first = text::padded(first, 99);
  console_free(cat({"included command: ", trimmed(first)}));
  if (!ok) return;
  // Journaled once its file is open, where the user typed it (only the INCL itself runs).
  if (interactive() && select_module::state.running == 1) journal_line(journal_command_line(line));

  if (st.include.is_open()) {  // a nested INCL: the active include file waits for this one's end
    st.include_stack.push_back({std::move(st.include), st.include_line, st.include_name});
    st.include = filemodule::FileStream(std::ios::in);
  }
  st.include = std::move(file);
  st.include_line = 1;
  st.include_name = name;
  auto& mode = run_mode::state;
  mode.suspended.push_back({mode.inpexist, mode.input_unit});
  mode.inpexist = 1;
  mode.input_unit = Stream::include;
  select_command(first, static_cast<int>(first.size()));
}

}  // namespace

void include_file_ended() {
  auto& st = fm();
  const std::string name = st.include_name;
  leave_include();
  // The answers go on in the file that included it: a question asked after the include file ran
  // out of answers does not count against them.
  auto& d = dialogue_module::state;
  d.defaults_at_end = 0;
  d.same_question_at_end = 0;
  d.last_question_at_end.clear();
  const std::string place = filemodule::source_place();
  warn_qubx(0, cat({"the include file ends without its line INCL END: ", name}),
            place.empty() ? std::string("the commands go on from the console")
                          : cat({"the commands go on after its INCL command, ", place}),
            "");
}

std::vector<MenuLine> built_commands() {
  std::vector<MenuLine> lines;
  for (const Command& c : command_table()) {
    if (c.description == nullptr) continue;
    std::string keywords;
    for (const char* k : c.keywords) keywords += (keywords.empty() ? "" : " ") + trimmed(k);
    lines.push_back({keywords, c.description, c.tail});
  }
  return lines;
}

// One command running, for as long as it runs (also when it ends the run).
struct Running {
  Running() { ++select_module::state.running; }
  ~Running() { --select_module::state.running; }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

void select_command(std::string_view line_in, int length) {
  auto& st = fm();
  const std::string line = text::padded(line_in, static_cast<std::size_t>(std::max(length, 0)));
  const bool users_line = select_module::state.running == 0;
  const Running running;

  // Echo.
  const std::string echo = cat({"Command::: ", trimmed(line)});
  filemodule::write_free(Stream::report, echo);
  filemodule::write_free(Stream::check, echo);
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);

  const std::string keyword = text::key4(line);
  bool no_tail = false;
  if (!text::is_blank(keyword)) {
    const Command* found = nullptr;
    for (const Command& c : command_table()) {
      if (keyword_matches(c, keyword)) {
        found = &c;
        break;
      }
    }
    if (found == nullptr) {
      console(cat({" command not known: ", line}));
      if (answers_from() == Answers::commands_file) {
        // Where the line is, and the answer refused just before it: a commands file out of step
        // with a dialogue reaches this line from there.
        std::string where = cat({" at ", filemodule::source_place()});
        console(where);
        if (!st.last_refusal.empty()) {
          where += cat({"; an answer was refused before it, ", st.last_refusal});
          console(cat({" an answer was refused before it, ", st.last_refusal}));
        }
        errorw2(0, " This command does not exist : ", line, where, Stream::report);
      }
    } else {
      st.last_refusal.clear();
      // The journal holds the commands the user ran (a mistyped one would stop its replay), as
      // typed; INCL journals itself once its file is open. Written before the command's answers,
      // and kept on disk at once, so that the journal survives a run that ends inside the command.
      if (interactive() && users_line && keyword != "INCL") journal_line(journal_command_line(line));
      if (found->written_first != nullptr) report(found->written_first);
      if (found->first != nullptr) found->first(line);
      if (found->model == Model::when_missing && data_files::state.parfile_loaded == 0) model::readpar(1);
      select_module::state.skip_tail = false;
      notices::start_command();
      try {
        found->run(line, keyword);
      } catch (const RunEnd&) {
        // A stop word inside the command ends the run: the command still closes its notices (a
        // fatal error has closed them before its block).
        notices::end_command();
        throw;
      }
      notices::end_command();  // the closing lines of the notices it did not list
      no_tail = select_module::state.skip_tail;
      select_module::state.skip_tail = false;
    }
  }
  if (no_tail) return;

  // Tail.
  if (interactive()) {
    if (keyword != "DIR " && keyword != "LS  " && keyword != "SYST") console(" <return> to obtain main menu");
    filemodule::flush(Stream::journal);
  }
}

void quitinp(std::string_view text) {
  auto& st = fm();
  for (Stream s : {Stream::report, Stream::check}) {
    filemodule::write_line(s, trimmed(text));
    filemodule::write_free(s, "error or end-of-file while reading  qubrex input file ");
  }
  st.report.close();
  st.check.close();
  console(trimmed(text));
  console_free("error or end-of-file while reading  qubrex input file ");
  console_free("");
  if (person_at_console()) {
    console(" please type  return ");
    wait_for_return();
  }
  throw RunEnd(1);
}

void stop_words_end() {
  auto& st = fm();
  auto& c = calcul_option::state;
  if (c.cumul_flag == 1) {
    std::string name = st.cmdfile_name;
    diremove(name);
    st.cmdfile_name = name;
    const std::string names = cat({trimmed(name), "  ", trimmed(data_files::state.parfile_short)});
    const std::string energy = fortran::fmt_f(c.cumul_energy, 12, 4);
    console("");
    console(cat({" Cumulated energy =", energy, " kJ/mol  ", names}));
    report("");
    report(cat({"cumulated energy =", energy, "  kJ/mol  ", names}));
    if (c.cumul_count == 0) {
      for (Stream s : {Stream::console, Stream::report}) {
        filemodule::write_line(s, "");
        filemodule::write_line(s, cat({" Average energy =", energy, " kJ/mol  ", names, " N= 0"}));
      }
    } else {
      const std::string average = fortran::fmt_f(c.cumul_energy / c.cumul_count, 12, 4);
      const std::string count = fortran::fmt_i(c.cumul_count, 3);
      report("");
      report(cat({" Average energy =", average, " kJ/mol  ", names, " N=", count}));
      console("");
      console(cat({" Average Energy =", average, " kJ/mol  ", names, " N=", count}));
    }
  }
  density::clearallocation();
  note_refused_answers();
  report("  end of qubrex software ");
  filemodule::write_line(Stream::check, "  end of qubrex software ");
  console("  end of Qubrex ...");
  filemodule::close_checked(Stream::report);
  filemodule::close_checked(Stream::check);
  journal_settle_held();
  filemodule::close_checked(Stream::journal);
  filemodule::flush(Stream::console);
  platform::current().sleep_seconds(1);
  throw RunEnd(0);
}

}  // namespace shell
