// The critical-point search driver: dialogue, passes, recording and the critical-point files.
#include "topology/criticalpoint.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <utility>

#include "atomtypes/element_data.hpp"  // for the van der Waals radii
#include "grids/grid_axes.hpp"         // for matricedimopt
#include "grids/grid_file_io.hpp"      // for close_checked
#include "grids/map_frame.hpp"         // for orth_3d_vec
#include "lib/fortran_format.hpp"      // for the fixed-width fields and reading the selections
#include "lib/text_routines.hpp"       // for printdatim, lc2uc
#include "model/params.hpp"            // for the atoms, EQUIV codes and the frame matrix
#include "platform/platform.hpp"       // for the pauses
#include "shell/askopenfile.hpp"       // for the file questions
#include "shell/calcul_option.hpp"     // for the map kind
#include "shell/critpoint.hpp"         // for the labels and signatures read by the plane listings
#include "shell/data_files.hpp"        // for parfile_name
#include "shell/dialogue.hpp"          // for askanswer_char, askanswer_int, the journal
#include "shell/errors.hpp"            // for errorw, warn_qubx
#include "shell/filemodule.hpp"        // for the file table
#include "shell/gridmodule.hpp"        // for the atoms of the drawn plane
#include "shell/library_files.hpp"     // for tablfile_name, wavefile_name
#include "shell/run_mode.hpp"          // for interactive
#include "shell/shell_text.hpp"        // for trimmed, fixed
#include "shell/writers.hpp"           // for check, console, console_free
#include "symmetry/symmmodule.hpp"     // for the kept operations
#include "topology/bond_path.hpp"      // for follow_bond_path
#include "topology/cp_atoms.hpp"       // for the molecules and the atoms around a point
#include "topology/cp_count.hpp"       // for count_over_cell
#include "topology/cp_geometry.hpp"    // for the vector arithmetic and fields
#include "topology/cp_searches.hpp"    // for the search routines
#include "topology/cp_table.hpp"       // for labels, signatures, energy densities
#include "topology/helix.hpp"          // for helix_criticalpoint

namespace topology {

State state;
void reset() {
  state = State{};
  position_state = PositionState{};
}

namespace {

using filemodule::Stream;
using namespace geometry;
using fortran::fmt_es;
using fortran::fmt_i;
using shell::text::fixed;
using shell::text::trim_both;
using shell::text::trimmed;

const Stream kCpFile = filemodule::unit_stream(23);
const Stream kGcpFile = filemodule::unit_stream(21);
const Stream kHelixFile = filemodule::unit_stream(83);

using filemodule::check;
using filemodule::console;
using filemodule::console_free;
using filemodule::report;

// What each file of a search is called in the message of a failed write.
constexpr std::string_view kCpFileWhat = "critical-point file";
constexpr std::string_view kGcpFileWhat = "energy-density file";
constexpr std::string_view kHelixFileWhat = "helix hydrogen-bond file";

// Closes the files of a search however it ends, so the next search opens the names it is given. A
// search that returns closes them through close_all(), which ends the run naming a file that could
// not be written (a full disk) instead of leaving it empty or cut; a run already ending only closes.
struct FilesGuard {
  void close_all() {
    grids::fileio::close_checked(kCpFile, kCpFileWhat);
    grids::fileio::close_checked(kGcpFile, kGcpFileWhat);
    grids::fileio::close_checked(kHelixFile, kHelixFileWhat);
  }
  ~FilesGuard() {
    filemodule::close_unit(kCpFile);
    filemodule::close_unit(kGcpFile);
    filemodule::close_unit(kHelixFile);
  }
};

const atome_module::atomtype& atom_of(const atom_contrib::atomcontrib& image) {
  return params::mol.atom[static_cast<std::size_t>(image.natom - 1)];
}

bool matches(const AtomSelection& sel, const atome_module::atomtype& atom) {
  if (sel.zone) return atom.nres == sel.residue;
  if (sel.residue != -1) return atom.name == sel.name && atom.nres == sel.residue;
  return atom.name == sel.name;
}

// Parses an atom answer: "NAME", "NAME RES", "RES NAME" or "ZONE RES".
AtomSelection parse_selection(const std::string& answer, bool second) {
  AtomSelection sel;
  sel.answer = trimmed(answer);
  const auto words = fortran::read_words(answer);
  if (words.size() == 2) {
    auto number = fortran::parse_int(words[1]);
    std::string name = words[0];
    if (!number) {
      number = fortran::parse_int(words[0]);
      name = words[1];
    }
    if (number) {
      sel.residue = static_cast<int>(*number);
      sel.name = fixed(name, 5);
      const std::string lead = second ? "atom2: " : "atom: ";
      const std::string res = second ? "residue_number2:" : "residue_number:";
      console_free(lead + sel.name + " " + res + " " + std::to_string(sel.residue));
      report(" " + lead + sel.name + " " + res + " " + std::to_string(sel.residue));
    } else {
      shell::warn_qubx(0, second ? "warning: cannot read residue2 number" : "cannot read residue number",
                       answer);
      sel.name = fixed(words[0], 5);
    }
    std::string upper = sel.name.substr(0, 3);
    lib::lc2uc(upper);
    if (upper == "ZON") {
      sel.zone = true;
      const std::string text = (second ? "select atoms in residue ZONE :" : "select atoms in ZONE:") +
                               std::string(" ") + std::to_string(sel.residue);
      console_free(text);
      report(" " + text);
    }
  } else if (words.size() == 1) {
    sel.name = fixed(words[0], 5);
    if (!second) {
      console_free("CPs around atom(s): " + sel.name);
      report(" CPs around atom(s): " + sel.name);
    }
  } else {
    sel.name = "ALL  ";
    if (second) check(" look for CP arriving to 'ALL' atoms");
  }
  if (sel.name == "ALL  " || sel.name == "ALL" + std::string(2, ' ')) sel.name = "ALL  ";
  return sel;
}

// Stops the run in commands-file mode after a selection naming no atom; interactively the search
// returns to the command loop.
void selection_missing(const std::string& answer, const std::string& second_line) {
  if (filemodule::interactive()) return;
  platform::current().sleep_seconds(5);
  shell::errorw(0, "CP search around atom: " + answer, second_line);
}

const char* const kPassNames[4] = {"Intramolecular", "Intermolecular", "Atom Nucleus", "Long Distance Intra"};

// The code of the parameters file's own molecule: an atom of it needs no code beside its name.
constexpr std::string_view kOwnCode = "55501";

// How a point is named in the critical-point file and the reports: the ORTEP codes of its two atoms
// (an atom on its own place in the parameters file is named 55501), the partner's code relative to
// atom 1 (the code field of both files: atom 2's place when the pair is moved so that atom 1 is the
// file's own atom), its class (what its atoms belong to: "Intramolecular" or "Intermolecular"; the
// pass name where the atoms are not known) and its kind tag ("BOND" and the hydrogen-bond tags, on
// bond points only).
struct PointNames {
  std::string code1, code2;
  std::string partner;
  std::string class_name;
  std::string kind_tag = "      ";
};

// Atom 1's own code after the last column of a record, where atom 1 is not the file's own atom: a
// field holds one code, and a reader of the columns finds them unchanged.
std::string atom1_code_after(const PointNames& names) {
  return names.code1.empty() || names.code1 == kOwnCode ? std::string() : "  sym(atom1)= " + names.code1;
}

// What the answers of the dialogue decide: the kind of points, the pairs searched (selections,
// hydrogen-bond mode), the passes and search modes run, and the iteration budget. The selections
// and the budget are also kept in `state` for the next search.
struct SearchPlan {
  char type = 'B';                  // CP-type letter
  long long journal_at_type = -1;   // where the journal stood before the CP-type answer
  int position_mode = 3;            // type P: 1 minimise, 2 maximise, 3 minimise the gradient norm
  std::string hbond_mode = "    ";  // "NORM" for type F, "ALPH" for type X (the helix file)
  AtomSelection selection1, selection2;
  int max_iterations = 300;
  std::array<bool, 4> passes{};  // which of the four passes run
  int first_mode = 3;            // the search modes run are first_mode to 3
  std::array<std::string, 4> pass_labels;
  std::string kind_tag;  // of the points of pass 1 in cp.dat
};

// Counts of one pass: points found (redundant ones included where the table keeps them), points
// found again (redundant), those of them the table keeps, points their bond path eliminated, and
// points listed whose search ended with a gradient norm of 0.001 or more (no critical point).
struct PassCounts {
  int found = 0, redundant = 0, redundant_kept = 0, eliminated = 0, unconverged = 0;
  // Searches that ran to their end above their tolerance, and what they ended at.
  int not_converged = 0;
  double lowest_norm = 0.0, highest_norm = 0.0;
  double lowest_tolerance = 0.0, highest_tolerance = 0.0;
};

// One search as it runs: the field and atoms searched, its files, its table and its counts.
struct Search {
  std::string keyword;
  const Field* field = nullptr;
  const atom_contrib::contrib_list* list = nullptr;
  int n = 0;
  char type = 'B';  // the plan's CP-type letter, read by the headers and lines of the files
  int maxdim = 0;
  bool plane = false;
  std::vector<std::string> plane_atoms;  // plane keyword: the atoms of the drawn plane
  std::ostream* cpfile = nullptr;
  std::ostream* gcp = nullptr;  // the energy-density file, or null for the check file
  std::ostream* helix = nullptr;
  int ncp = 0;                // points in the table
  int destination_count = 0;  // partners that matched selection 2
  PassCounts pass_counts;
  std::vector<std::string> pass_list_labels, pass_list_name1, pass_list_name2;
  Stream last_channel = Stream::console;
  std::vector<int> molecule;    // molecule number of each contributing image
  std::set<int> own_molecules;  // the molecules of the images 55501
  // The pairs the gradient-norm searches started from, with their start points: the seeds of the
  // searches that complete a crystal's points.
  std::vector<std::pair<PairData, Vec3>> pair_starts;
};

// A search of the crystal (CRIT with XTAL or AUTO): its block of images, every operation under the
// translations -2..+2, surrounds the model's own molecule, which its list keeps first (55501), so
// that molecule is the reference whatever the number of operations. The 63rd of these operations
// is no centre of the block: with four operations it is 36302, a molecule at its edge, whose
// neighbours beyond the block are missing. A search from a position (type P) asks its position
// only where its first atom belongs to the reference molecule: with AUTO it keeps the 63rd
// operation, so that its dialogue is the one that stored commands files answer.
bool crystal_search(const Search& s) {
  const std::string& kwd = symmmodule::state.kwdsym;
  return s.keyword == "CRIT" && (kwd == "XTAL" || (kwd == "AUTO" && s.type != 'P'));
}

// The reference molecule, whose atoms the searches start from: the model's own (kept operation 1,
// 55501, with no lattice translation) for a list of codes and for a crystal search, else (a long
// list of codes, a plane search, CELL) the 63rd kept operation, the centre of a shell of 125 codes.
bool in_reference(const Search& s, const atom_contrib::atomcontrib& image) {
  if (symmmodule::state.nkeep < 120 || crystal_search(s)) return image.nsym == 1 && image.itrans == 63;
  return image.nsym == 63;
}

void gcp_line(Search& s, const std::string& line) {
  if (s.gcp != nullptr)
    *s.gcp << line << '\n';
  else
    check(line);
}

void open_cp_file(const std::string& keyword, const std::string& code) {
  std::string name = filemodule::state.workdir + "cp.dat";
  shell::askopenfile(kCpFile, name, "output CP (xyz & bond path) file ?", "new", 1, name);
  // Written under a temporary name: a search that fails leaves an older file whole. A file the user
  // chose to append to keeps what it held; any other is written from its start.
  filemodule::stage_unit(kCpFile);
  state.cp_file_name = name;
  filemodule::write_line(run_mode::state.msg_unit,
                         "CPs file: " + trimmed(name) + "   (can be opened with KelpoViever)");
  if (!filemodule::is_open(kCpFile)) filemodule::open_unit(kCpFile, name, filemodule::OpenMode::staged);
  auto& out = filemodule::unit(kCpFile);
  out << "!  CPs of molecular file:" << trimmed(data_files::state.parfile_name) << "  " << lib::printdatim()
      << '\n';
  out << "! CPs and Laplacian of function: " << code << '\n';
  out << "! CP" << std::string(9, ' ') << "XYZ fractional" << std::string(9, ' ') << "XYZ orthogonal"
      << std::string(15, ' ') << "bonded atoms" << '\n';
  (void)keyword;
}

void open_gcp_file(Search& s) {
  const std::string& code = s.field->code;
  const bool to_file = s.type != 'N' && code != "LAP" && code != "POT";
  if (to_file) {
    std::string name = filemodule::state.workdir + "Gcp_Vcp.dat";
    shell::askopenfile(kGcpFile, name, "output Gcp_Vcp file ?", "new", 1, name);
    filemodule::stage_unit(kGcpFile);
    report("see Gcp Vcp results in file: " + trimmed(name));
    console("see Gcp Vcvp Abramov equation results in file: " + trimmed(name));
    if (!filemodule::is_open(kGcpFile) &&
        !filemodule::open_unit(kGcpFile, name, filemodule::OpenMode::staged))
      console("could not create file: " + trimmed(name) + "  unit=" + fmt_i(21, 4));
    if (filemodule::is_open(kGcpFile)) s.gcp = &filemodule::unit(kGcpFile);
    if (s.gcp != nullptr) {
      auto& g = *s.gcp;
      g << "\nDate & Time      :  " << lib::printdatim() << "\n\n";
      g << "Molecular file   :  " << trimmed(data_files::state.parfile_name) << '\n';
      g << "Atomic Table  file: " << trimmed(library_files::state.tablfile_name) << '\n';
      g << "Wavefunctions file: " << trimmed(library_files::state.wavefile_name) << "\n\n";
      g << " The kinetic energy Gcp and the potential energy Vcp \n";
      g << " at the CP points are computed from the Abramov expression  (Abramov, Acta Cryst. A53, 264-272, "
           "1997)"
        << " and the local form of the Virial Theorem\n";
      g << " Gcp = (3/10)*(3*Pi^2)^(2/3)*rho_tot^(5/3)\n";
      g << "      + (1/6)*Laplacian(rho_tot)\n";
      g << " rho  atomic unit : e/bohr^3  \n";
      g << " Lapl atomic unit : e/bohr^5 \n";
      g << " Gcp  atomic unit : hartree/bohr^3 \n";
      g << "Vcp = LAPL_At(rho_tot)/4 - 2*Gcp \n";
      g << "or (1/4)*Laplacian(rho_tot) = 2*Gcp + Vcp\n";
      g << "Only intermolecular saddle (3,-1) CPs are printed\n";
      if (s.type == 'B')
        g << "\nWarning: analysis of Gcp & Vcp is pertinent  only for non-covalent interactions. \n";
      if (s.type == 'A')
        g << "\nNotice : analysis of Gcp & Vcp is pertinent  only for non-covalent interactions. \n";
    }
  }
  gcp_line(s, "");
  gcp_line(s, "Critical points property: " + code);
  std::string codes;
  for (const auto& o : symmmodule::state.ortep_keep) codes += fixed(o, 16);
  gcp_line(s, "Contributing symmetries (ortep): " + codes);
  gcp_line(s, "CPs around atom(s): " + trimmed(state.selection1.name));
  gcp_line(s, "");
  gcp_line(s, std::string(35, ' ') + "Hartree/Bohr3" + std::string(7, ' ') + "kJ/mol/Bohr^3" +
                  "    Angstrom             e/A**3    e/Angstrom**5  e/Angstrom**5    1       CP");
  gcp_line(s, "Atom1     Atom2     CP#   sym2" + std::string(6, ' ') +
                  "Gcp      Vcp         Gcp      Vcp  DIST12 DCP1   DCP2      " + code +
                  "   LAPLACIAN 3_HESSIAN_EIGEN-VALUES ELLIPTIC TYPE");
}

void report_header() {
  report("");
  report("Critical Points on :   bonds, H-bonds  &  main van der Waals contacts");
  report(" distances are in Angstrom ");
  report(" electrostatic potential is in e/Angstrom ");
  report(" RHO   electron density        at CP: e/A3");
  report(" Laplacian of electron density at CP: e/A5");
  report("");
  report(" Ellipticity is dimensionless:     Ellip = |Lmax|/|Lmin| - 1.  ");
  report(" where |Lmin| < |Lmax|   and  Lmax and Lmin are of same sign  ");
  report("");
  report(" The kinetic energy Gcp and the potential energy Vcp ");
  report(
      " at the CP points are computed from the Abramov expression  (Abramov, Acta Cryst. A53, 264-272, 1997) "
      "and the Virial Theorem");
}

void table_headers(const Search& s, int pass) {
  const std::string& code = s.field->code;
  const std::string units = code == "POT" ? " unit" + std::string(25, ' ') + "Angstrom" +
                                                std::string(18, ' ') + "e/A" + std::string(4, ' ') + "e/A3"
                                          : " unit" + std::string(25, ' ') + "Angstrom" +
                                                std::string(18, ' ') + "e/A3" + std::string(4, ' ') + "e/A5";
  const std::string value_heading = code == "DEN"   ? "Value      Lapl     "
                                    : code == "POT" ? "Potential  Density  "
                                                    : "Lapl(Rho)  Lap(lap) ";
  if (pass == 3 && s.type != 'P') {
    const std::string line =
        " cp#    atom     D(a,cp)  " + value_heading + "    3_Hessian_Eigenvalues      Ellip. Type";
    report("");
    report(line);
    console(line);
  } else if (s.type == 'P') {
    report("");
    report("D1cp" + std::string(7, ' ') + code + "       Lapl  3_Hessian_Eigenvalues     Ellip.");
  } else if (pass == 2) {
    report("");
    report("       atom1       atom2    D12    D1cp    D2cp     " + code +
           "    Lapl  3_Hessian_Eigenvalues Ellip.");
    console(units);
    console("       atom1       atom2    D12    D1cp    D2cp    " + code +
            "       Lapl  3_Hessian_Eigenvalues    Ellip.");
  } else if (code == "LAP") {
    report("");
    report("       atom1       atom2     D12    D1cp   D2cp    " + code +
           "      Laplac(Lapl)        3_Hessian_Eigenvalues         Ellipt type");
    console("       atom1       atom2     D12    D1cp   D2cp    " + code +
            "        Laplac(Lapl)  3_Hessian_Eigenvalues         Ellipt type");
  } else {
    const std::string line = "         atom1      atom2    D12    D1cp   D2cp     " + code +
                             "     Laplac 3_Hessian_Eigenvalues Ellipt type";
    report("");
    report(line);
    console(units);
    console(line);
  }
}

// The block of one recorded point in the critical-point file.
void cp_block(Search& s, const CpResult& cp, int sign, const std::string& label, const PairData& pair,
              const PointNames& names) {
  auto& out = *s.cpfile;
  const std::string& code = s.field->code;
  out << "\n\n";
  out << label << vec_text(cp.frame, 8, 4) << "  " << vec_text(cp.P, 10, 4) << fmt_i(pair.res1, 5) << " "
      << pair.name1 << fmt_i(pair.res2, 5) << " " << pair.name2 << "  " << fixed("sym" + names.partner, 19)
      << "  " << signature_text(sign) << "  " << names.class_name << "  " << names.kind_tag
      << atom1_code_after(names) << '\n';
  out << label << "   " << code << "=" << fmt_es(cp.value, 11, 3) << "  lapl(" << code
      << ")=" << fmt_es(cp.laplacian, 11, 3) << "    lambda123=" << fmt_es(cp.lambda[0], 11, 3)
      << fmt_es(cp.lambda[1], 11, 3) << fmt_es(cp.lambda[2], 11, 3)
      << "  ellip.= " << ellipticity_text(cp.ellipticity) << '\n';
  out << label << "  Eigen_Vectors_abc(fractional):";
  for (int k = 0; k < 3; ++k) {
    const Vec3& v = cp.vectors[k];
    const double norm = std::max(lib::norme(v), 0.001);
    out << "  " << vec_text(frame_vector({v[0] / norm, v[1] / norm, v[2] / norm}), 8, 4);
  }
  out << "   \n";
  if (sign == 1 && code != "LAP")
    out << "! cycle CP  (no bond path) \n";
  else if (sign == 3)
    out << "! CP at minimum (no bond path) \n";
  else if (sign == -3)
    out << "! CP at maximum (no bond path) \n";
  else if (code == "LAP")
    out << "! Saddle CP: bond path XYZ" << std::string(8, ' ') << "XYZ_ortho" << std::string(28, ' ')
        << "Laplacian  Lapl(Lapl)  Density  \n";
  else
    out << "! Saddle CP: bond path XYZ" << std::string(8, ' ') << "XYZ_orth   " << std::string(30, ' ')
        << code << "    Lapl(" << code << ")" << std::string(26, ' ') << "Lambda123" << std::string(19, ' ')
        << "Ellipticity\n";
}

// The energy-density record of one point (saddles, or every point of type N).
void energy_record(Search& s, const CpResult& cp, int sign, const std::string& label, const PairData& pair,
                   const PointNames& names, double D12, double D1, double D2) {
  const std::string& code = s.field->code;
  if (!(sign == -1 || s.type == 'N')) return;
  double rho = cp.value, lapl = cp.laplacian;
  if (code == "LAP") {
    rho = density_at(*s.field, cp.P).value_or(NAN);
    lapl = cp.value;
  }
  std::string line = pair.name1 + fmt_i(pair.res1, 3) + "  " + pair.name2 + fmt_i(pair.res2, 3) + "  " +
                     label + " " + fixed(names.partner, 8);
  // Energy densities need the electron density at the point: not defined on the potential, nor
  // where the density is negative.
  const auto e = code == "POT" ? std::nullopt : abramov(rho, lapl);
  if (code != "LAP") {
    if (e)
      line += fit_f(e->G, 8, 5) + fit_f(e->V, 9, 5) + " " + fit_f(e->G_kj, 9, 2) + fit_f(e->V_kj, 9, 2);
    else
      line += "  Gcp & Vcp not defined here      ";
    line += fit_f(D12, 7, 4) + fit_f(D1, 7, 4) + fit_f(D2, 7, 4) + fit_f(cp.value, 9, 5) +
            fit_f(cp.laplacian, 8, 3) + fit_f(cp.lambda[2], 8, 3) + fit_f(cp.lambda[1], 8, 3) +
            fit_f(cp.lambda[0], 8, 3);
  } else {
    if (e)
      line += fit_f(e->G, 8, 3) + fit_f(e->V, 9, 3) + " " + fit_f(e->G_kj, 8, 0) + fit_f(e->V_kj, 8, 0);
    else
      line += "  Gcp & Vcp not defined here   ";
    line += fit_f(D12, 7, 4) + fit_f(D1, 7, 4) + fit_f(D2, 7, 4) + fit_f(rho, 8, 4) + fit_f(lapl, 7, 3) +
            fit_f(cp.lambda[2], 6, 0) + fit_f(cp.lambda[1], 6, 0) + fit_f(cp.lambda[0], 6, 0);
  }
  line += ellipticity_text(cp.ellipticity) + " " + signature_text(sign) + atom1_code_after(names);
  gcp_line(s, line);
}

// The report, console and check-file lines of one point.
void cp_lines(Search& s, const CpResult& cp, int sign, const std::string& label, const PairData& pair,
              const PointNames& names, const atom_contrib::atomcontrib& partner,
              const atom_contrib::atomcontrib& first, int pass, bool redundant, double D12, double D1,
              double D2, double length) {
  const std::string& code = s.field->code;
  const std::string tag = redundant ? " Redundant" : "";
  const std::string start = pair.name1 + "   " + pair.name2 + "   " + label + "   ";
  check("");
  check(label + fmt_i(pair.res1, 5) + " " + pair.name1 + " -- " + fmt_i(pair.res2, 5) + " " + pair.name2 +
        "  distance (A): " + fit_f(D12, 8, 5) + "  sym#(ato1 & ato2)" + fmt_i(first.nsym, 4) +
        fmt_i(partner.nsym, 4) + tag);
  check(start + "XYZ in orthogonal coordinates:" + vec_text(cp.P, 9, 5));
  check(start + "XYZ in fractional coordinates :" + vec_text(cp.frame, 9, 5));
  check(start + "XYZ in orth coord :" + vec_text(lib::mat_vec(params::mol.frac2orth, cp.frame), 10, 5));
  check(start + "Distances D12 D1cp D2cp" + fit_f(D12, 7, 4) + fit_f(D1, 7, 4) + fit_f(D2, 7, 4) + " (A)");
  Vec3 mid{};
  for (int a = 0; a < 3; ++a) mid[a] = 0.5 * (pair.P1[a] + pair.P2[a]);
  check(start + "Distance  CP to middle " + fit_f(dist(cp.P, mid), 7, 4));
  check(start + "Bond Path length " + fit_f(length, 7, 4) + " (A)");
  check(start + "HESSIAN Eigenvalues:" + fit_f(cp.lambda[2], 10, 2) + fit_f(cp.lambda[1], 10, 2) +
        fit_f(cp.lambda[0], 10, 2) + " e/A5");
  check(start + "    Laplacian & Ellipticity " + code + fit_f(cp.value, 9, 4) + fit_f(cp.laplacian, 9, 2) +
        ellipticity_text(cp.ellipticity));
  for (int k = 0; k < 3; ++k)
    check(start + "Hessian Matrix H" + std::to_string(k + 1) + fit_f(cp.hessian[k][0], 14, 2) +
          fit_f(cp.hessian[k][1], 14, 2) + fit_f(cp.hessian[k][2], 14, 2));
  check("");
  if (!redundant) energy_record(s, cp, sign, label, pair, names, D12, D1, D2);
  const Stream A = redundant ? Stream::check : Stream::console;
  const Stream B = redundant ? Stream::check : Stream::report;
  s.last_channel = A;
  auto sci = [](double v) { return fmt_es(v, 11, 3); };
  std::string main_line;
  const std::string tail = ellipticity_text(cp.ellipticity) + " " + signature_text(sign) + " " + trimmed(tag);
  if (s.type == 'P') {
    filemodule::write_line(A, "");
    filemodule::write_line(A, "cp1 coordinates fractional=" + vec_text(cp.frame, 10, 5) +
                                  " orthogonal=" + vec_text(cp.P, 10, 5));
    filemodule::write_line(A, "");
    filemodule::write_line(A,
                           " cp#    D(P,cp)  Value      Lapl         3_Hessian_Eigenvalues      Ellip. Type");
    filemodule::write_line(A, std::string(39, ' ') + "L1         L2          L3");
    main_line = " cp1 " + fit_f(D1, 8, 4) + sci(cp.value) + sci(cp.laplacian) + sci(cp.lambda[2]) +
                sci(cp.lambda[1]) + sci(cp.lambda[0]) + tail;
  } else if (pass == 3) {
    main_line = " " + label + " " + pair.name1 + fmt_i(first.natom, 4) + fit_f(D1, 8, 4) + sci(cp.value) +
                sci(cp.laplacian) + sci(cp.lambda[2]) + sci(cp.lambda[1]) + sci(cp.lambda[0]) + tail;
  } else if (code == "LAP") {
    main_line = " " + label + fmt_i(pair.res1, 5) + " " + pair.name1 + fmt_i(pair.res2, 5) + " " +
                pair.name2 + fit_f(D12, 7, 4) + fit_f(D1, 7, 4) + fit_f(D2, 7, 4) + sci(cp.value) +
                sci(cp.laplacian) + sci(cp.lambda[2]) + sci(cp.lambda[1]) + sci(cp.lambda[0]) + tail;
  } else {
    main_line = " " + label + fmt_i(pair.res1, 5) + " " + pair.name1 + fmt_i(pair.res2, 5) + " " +
                pair.name2 + fit_f(D12, 7, 4) + fit_f(D1, 7, 4) + fit_f(D2, 7, 4) + fit_f(cp.value, 9, 5) +
                fit_f(cp.laplacian, 8, 3) + fit_f(cp.lambda[2], 7, 2) + fit_f(cp.lambda[1], 7, 2) +
                fit_f(cp.lambda[0], 7, 2) + tail;
  }
  if (code == "LAP") {
    const auto rho = density_at(*s.field, cp.P);
    main_line += "  dens=" + (rho ? fit_f(*rho, 8, 4) : std::string(8, ' '));
  }
  const int nkeep = symmmodule::state.nkeep;
  std::string sym_line;
  const bool first_own = names.code1 == kOwnCode;
  if (pass == 2 || ((pass == 1 || pass == 4) && !(first_own && names.code2 == kOwnCode))) {
    const bool short_code =
        (pass == 1 || pass == 4) && ((nkeep > 100 && nkeep < 120 && partner.nsym > 1) || nkeep >= 120);
    sym_line =
        std::string(6, ' ') + fmt_i(pair.res1, 5) + " " + pair.name1 + fmt_i(pair.res2, 5) + " " + pair.name2;
    if (!first_own) sym_line += (short_code ? " Sym1 " : " sym(atom1)= ") + names.code1;
    sym_line += (short_code ? " Sym2 " : " sym(atom2)= ") + names.code2;
  }
  filemodule::write_line(A, trimmed(main_line));
  filemodule::write_line(B, trimmed(main_line));
  filemodule::write_line(A, " " + label + " coordinates fractional=" + vec_text(cp.frame, 10, 5) +
                                " orthogonal=" + vec_text(cp.P, 10, 5));
  if (!sym_line.empty()) {
    filemodule::write_line(A, sym_line);
    filemodule::write_line(B, sym_line);
  }
  if (code == "LAP" && !redundant) {
    gcp_line(s, "lapl(lapl) at Laplacian CP:" + fit_f(cp.laplacian, 10, 0));
    const auto rho = density_at(*s.field, cp.P);
    if (rho)
      filemodule::write_line(
          B, " " + label + std::string(7, ' ') + "Density at laplacian_CP:" + fit_f(*rho, 10, 4));
  }
}

}  // namespace

CpCounts count_critical_points() {
  CpCounts counts;
  for (const auto& rec : state.records) {
    if (rec.redundant || rec.eliminated) continue;
    switch (rec.sign) {
      case -3:
        ++counts.n;
        break;
      case -1:
        ++counts.b;
        break;
      case 1:
        ++counts.r;
        break;
      case 3:
        ++counts.c;
        break;
      default:
        break;
    }
  }
  return counts;
}

namespace {

// ---- 1. Entry and files ---------------------------------------------------------------------

// The lines saying what is searched, the identity operation every search needs, and the
// critical-point file.
Search start_search(std::string_view keyword, const Field& field, const atom_contrib::contrib_list& list,
                    int n) {
  Search s;
  s.keyword = fixed(keyword, 4);
  s.field = &field;
  s.list = &list;
  s.n = std::min<int>(n, static_cast<int>(list.size()));
  s.plane = s.keyword[3] == '2';
  const std::string& code = field.code;
  const auto& kept = symmmodule::state;
  check(std::string(45, '='));
  check("start criticalpoint: find CPs  " + s.keyword + " & " + code);
  if (calcul_option::state.map_kind == "PL") {
    check("critical points are obtained from property computed in a PLane");
    check("eigenvectors are expressed in local plane coordinates system");
  } else {
    check("critical points are obtained from  CRIT command ");
    check("eigenvectors are expressed in orthonormal system  a b* a^b* ");
  }
  if (s.plane) grids::orth_3d_vec();
  report(" eigenvectors at CP are written in kelpo.check");
  const bool has_identity =
      std::any_of(kept.ortep_keep.begin(), kept.ortep_keep.end(),
                  [](const std::string& o) { return fixed(o, 16).find("55501 ") != std::string::npos; });
  if (!has_identity)
    shell::errorw(0, "To find CPs", "55501 == (X,Y,Z) should be included in list of symmetries");
  open_cp_file(s.keyword, code);
  s.cpfile = &filemodule::unit(kCpFile);
  s.maxdim = 20 * s.n + 90;
  return s;
}

// ---- 2.-4. The dialogue: the plan -----------------------------------------------------------

// The CP-type question and what its letter implies (the search mode of type P, notices, the helix
// file of type X); false when the letter searches nothing.
bool ask_cp_type(Search& s, SearchPlan& plan) {
  const std::string& code = s.field->code;
  const auto& kept = symmmodule::state;
  console(" Bonds critical points          : [B] ");
  console(" Intermolecular                 :  I  ");
  console(" All                            :  A  ");
  if (code == "LAP") console(" Nuclei( & Lone Pairs around)   :  N  ");
  console(" Hydrogen Bonds Intermolecular  :  H  ");
  console(" Hydrogen Bonds Intramolecular  :  F  ");
  console(" Hydrogen Bonds with alpha-helix:  X  ");
  console(" Long_distance_intra (ring CPs) :  L  ");
  console(" Around a given Position xyz    :  P  ");
  console(" None                           :  0  ");
  std::string answer(1, ' ');
  const std::vector<std::string> letters{"A", "B", "I", "N", "L", "0", "O", "F", "G", "H", "P", "X"};
  plan.journal_at_type = shell::journal_mark();
  shell::askanswer_char(answer, "B", 1, " which type of critical points do you want to compute ?  [B]",
                        " Your choice :  ", 1, &letters);
  plan.type = answer[0];
  console_free(std::string(1, plan.type));
  if (plan.type == '0') {
    console("0 (None): Critical points are NOT searched ");
    return false;
  }
  if (plan.type == 'P') {
    std::array<int, 1> mode{3};
    const std::array<int, 1> def{3};
    const std::array<int, 2> limits{1, 3};
    shell::askanswer_int(mode, "(I5)", def, " 1=minimize  2=maximize 3=gradient_norm_min",
                         " search type: ", limits, "MNX");
    plan.position_mode = mode[0];
  }
  if (std::string("BFN0OLX").find(plan.type) == std::string::npos) {
    console_free("number of symmetries contributing: " + std::to_string(kept.nkeep));
    if (kept.nkeep > 100) {
      console("");
      console(" Notice, a list of symmetry neighbours can be obtained with Kelpo command:");
      console("  WRIT CONT  (Analysis, intermolecular contacts) ");
    }
    if (kept.nkeep == 1 && plan.type != 'P') {
      console_free(" ");
      console_free("Warning :  INTERMOLECULAR CPs requires at least two symmetry operators!");
      console_free("notice: list of neighbors can be obtained  with Kelpo by:  WRIT CONT  command");
      console_free("The list of symmetry operators should include the reference molecule 55501");
      console_free(" ");
    }
  }
  bool refused = false;
  if (plan.type == 'N' && (code == "DEN" || code == "POT")) {
    console("CPs of  density or potential cannot be searched around nuclei");
    refused = true;
  }
  if (plan.type == 'F' || plan.type == 'X')
    console("printing intra-molecular H...Acceptor interactions with d(H,A)<2.9A");
  plan.hbond_mode = plan.type == 'F' ? "NORM" : plan.type == 'X' ? "ALPH" : "    ";
  if (plan.hbond_mode == "ALPH") {
    const std::filesystem::path folder(trim_both(filemodule::state.workdir));
    const std::string name =
        (folder.empty() ? std::filesystem::path("CP_search") : folder / "CP_search").string();
    if (filemodule::open_unit(kHelixFile, name, filemodule::OpenMode::fixed)) {
      s.helix = &filemodule::unit(kHelixFile);
      *s.helix << helix_file_header() << '\n';
    }
  }
  // The bond table of the model is left as it is: later commands still read it.
  if (plan.type == 'O' || refused) {
    console(" critical points are NOT searched ");
    return false;
  }
  return true;
}

// The atoms to search around and to arrive at (kept for the next search; type P takes all atoms);
// false when the first selection names no atom.
bool ask_atom_selections(const Search& s, SearchPlan& plan) {
  auto& sel1 = state.selection1;
  auto& sel2 = state.selection2;
  if (plan.type == 'P') {
    sel1 = AtomSelection{};
    sel2 = AtomSelection{};
  } else {
    console("To find CPs around specific atom(s), enter the atom name.");
    console("examples. 'O': search around all atoms with name 'O' ");
    console("        'O 1': search around atom with name 'O' and residue number 1");
    console("     'ZONE 3': search around all atoms of residue number 3 ");
    std::string a1(20, ' ');
    shell::askanswer_char(a1, "ALL  ", 0, " [ALL Atoms]", " looking for CPs around atom(s):");
    if (plan.type != 'B' && plan.type != 'N' && trim_both(a1) != "ALL")
      console("Notice: CP's are searched around atom(s) " + trimmed(a1) +
              "  but the bond path can lead to other atoms!");
    sel1 = parse_selection(a1, false);
    if (!sel1.all()) {
      int count = 0;
      for (int i = 0; i < s.n; ++i)
        if (matches(sel1, atom_of((*s.list)[static_cast<std::size_t>(i)]))) ++count;
      if (count == 0) {
        const bool with_res = sel1.residue != -1;
        shell::warn_qubx(0, trimmed(a1),
                         with_res ? "ATOM1  with residue_number does not exist." : "atom1 does not exist ");
        selection_missing(trimmed(a1),
                          with_res ? "ATOM1 with residue_number does not exist:" : "ATOM does not exist: ");
        // An interactive search ends here, having searched nothing; a commands file would end the
        // run at the atom's answer. The journal holds the type that searches nothing in place of the
        // type and the atom answered, so that its replay opens the same CP file and goes on.
        shell::journal_take_back_since(plan.journal_at_type);
        shell::journal_line("0");
        return false;
      }
      if (sel1.residue != -1) {
        const std::string t = sel1.name + fmt_i(sel1.residue, 5) + " atom found:" + fmt_i(count, 5);
        check(t);
        report(t);
      } else {
        const std::string t = "number of " + sel1.name + " atoms found:" + fmt_i(count, 5);
        console(t);
        report(t);
      }
    }
    if (plan.type != 'N') {
      console("To define the destination atom, enter the atom name.");
      std::string a2(20, ' ');
      shell::askanswer_char(a2, "ALL  ", 0, "[All Atoms]", " looking for CPs arriving to  atom(s):");
      sel2 = parse_selection(a2, true);
      // A destination that names no atom of the model: a commands file ends the run when the search
      // has found no partner of that name; an interactive search ends here, as for the first atom,
      // and its journal holds the type that searches nothing in place of the answers, so that the
      // replay opens the same CP file and goes on where the destination would end it.
      if (!sel2.all() && filemodule::interactive()) {
        bool named = false;
        for (int i = 0; i < s.n && !named; ++i)
          named = matches(sel2, atom_of((*s.list)[static_cast<std::size_t>(i)]));
        if (!named) {
          shell::warn_qubx(0, sel2.answer, "atom2 does not exist: ");
          shell::journal_take_back_since(plan.journal_at_type);
          shell::journal_line("0");
          return false;
        }
      }
    } else {
      sel2 = AtomSelection{};
    }
  }
  plan.selection1 = sel1;
  plan.selection2 = sel2;
  return true;
}

// The iteration budget of the three-dimensional searches: bounded, so that no search runs without
// end (kept for the next search; type P asks none).
void ask_max_iterations(const Search& s, SearchPlan& plan) {
  if (plan.type != 'P') {
    const int def = s.field->code == "LAP" ? 3000 : plan.type == 'I' ? 900 : 300;
    std::array<int, 1> iters{def};
    const std::array<int, 1> defs{def};
    const std::array<int, 2> limits{0, kMaxIterations};
    shell::askanswer_int(
        iters, "(I5)", defs,
        " Max Number of iterations in 3D gradient_norm        minimization? [" + fmt_i(def, 4) + "]",
        " # iterations = ", limits, "MNX");
    state.max_iterations = std::clamp(iters[0], 0, kMaxIterations);
    check("max number of 3D iterations" + fmt_i(state.max_iterations, 6));
    report("max number of 3D iterations" + fmt_i(state.max_iterations, 6));
  }
  plan.max_iterations = state.max_iterations;
}

// The passes and search modes of a letter, the labels of its passes and the kind of its bonds.
void plan_passes(const std::string& code, SearchPlan& plan) {
  const char t = plan.type;
  plan.passes = {
      std::string("BFXPAG").find(t) != std::string::npos, std::string("IHAG").find(t) != std::string::npos,
      std::string("NAG").find(t) != std::string::npos, std::string("LAG").find(t) != std::string::npos};
  plan.first_mode = t == 'N' || t == 'P' ? 1 : 3;
  const std::string pass_label_base[4] = {" Bond - intra-molecular   ", " inter-molecular          ",
                                          " CPs around atoms nuclei  ", " intra long distance      "};
  for (int p = 0; p < 4; ++p) plan.pass_labels[p] = fixed(pass_label_base[p] + code, 32);
  if (t == 'H') plan.pass_labels[1] = " H-Bonds inter-molecular        ";
  if (t == 'F') plan.pass_labels[0] = " H-Bonds intra-molecular        ";
  if (t == 'X') plan.pass_labels[0] = " H-Bonds in alpha helices       ";
  plan.kind_tag = t == 'H' ? "H-BOND" : t == 'F' ? "I-HBON" : t == 'X' ? "X-HBON" : "BOND  ";
}

// Steps 2 to 4: the plan of the search, or nothing when the answers end it.
std::optional<SearchPlan> ask_search_plan(Search& s) {
  SearchPlan plan;
  if (!ask_cp_type(s, plan) || !ask_atom_selections(s, plan)) return std::nullopt;
  ask_max_iterations(s, plan);
  plan_passes(s.field->code, plan);
  return plan;
}

// ---- 5. Set-up before the passes ------------------------------------------------------------

// The lines of the search, the atoms of the drawn plane, an empty table, the report header and the
// energy-density file.
void prepare_passes(Search& s, const SearchPlan& plan) {
  const std::string& code = s.field->code;
  s.type = plan.type;
  check("");
  check(" type of  " + code + "  critical points searched:  " + std::string(1, plan.type));
  if (plan.type == 'H') {
    console(" Critical Points of  Intermolecular Hydrogen Bonds ");
    report(" Critical Points of  Intermolecular Hydrogen Bonds ");
  } else if (plan.type == 'F') {
    console(" Critical Points of  Intramolecular Hydrogen Bonds ");
    report(" Critical Points of  Intramolecular Hydrogen Bonds ");
  } else if (plan.type == 'X') {
    console(" Critical Points in alpha helices ");
    report(" Critical Points in alpha helices");
  }
  double x0 = 0.0, y0 = 0.0;
  grids::matricedimopt(x0, y0);
  check(" natlist in criticalpoint" + fmt_i(s.n, 6));
  const auto& gm = gridmodule::state;
  if (s.plane) {
    for (int k = 0; k < gm.natoms_plane && k < static_cast<int>(gm.LAB1.size()); ++k)
      s.plane_atoms.push_back(gm.LAB1[k]);
    if (gm.natoms_plane < 25) {
      std::string names;
      for (const auto& a : s.plane_atoms) names += a + " ";
      console(" search CPs only for atoms around the drawn plane:" + names);
    }
  }
  state.records.clear();
  state.CRITPOINTUV.clear();
  auto& cpstate = critpoint::state;
  cpstate.LABCRIT.assign(static_cast<std::size_t>(s.maxdim), std::string(5, ' '));
  cpstate.CRIT_SIGN.assign(static_cast<std::size_t>(s.maxdim), 0);
  s.molecule = molecule_numbers(*s.list, s.n);
  for (std::size_t k = 0; k < s.molecule.size(); ++k)
    if (image_code((*s.list)[k]) == kOwnCode) s.own_molecules.insert(s.molecule[k]);
  report_header();
  open_gcp_file(s);
  s.ncp = 0;
}

// ---- 6. A pass ------------------------------------------------------------------------------

// Its counts and lists start empty, and its label is written.
void open_pass(Search& s, const SearchPlan& plan, int pass) {
  s.pass_counts = PassCounts{};
  // Per-pass lists hold as many entries as the table, so a full pass fits.
  s.pass_list_labels.assign(static_cast<std::size_t>(s.maxdim), std::string(5, ' '));
  s.pass_list_name1.assign(static_cast<std::size_t>(s.maxdim), std::string(5, ' '));
  s.pass_list_name2.assign(static_cast<std::size_t>(s.maxdim), std::string(5, ' '));
  if (plan.type != 'P') {
    console("");
    console(trimmed(plan.pass_labels[pass - 1]));
    report("");
    report(trimmed(plan.pass_labels[pass - 1]));
    report("");
  }
}

// Where the searches of a pair start: fractions along the pair, and directions from the nucleus.
struct StartPoints {
  std::vector<double> fractions{0.5};
  std::vector<Vec3> directions{Vec3{0.0, 0.0, 0.0}};
};

// One start in the middle of each pair; bonds of the Laplacian from 11 fractions, its nuclei along
// 26 directions from 2 fractions.
StartPoints start_points(const Search& s, const SearchPlan& plan, int pass) {
  const std::string& code = s.field->code;
  StartPoints starts;
  if (plan.type == 'B' && code == "LAP") {
    starts.fractions = {0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 1.2, 1.4, -0.2, -0.4};
    std::string line = "search CP on bond starting from positions l=";
    for (std::size_t k = 0; k < starts.fractions.size(); ++k) {
      line += fit_f(starts.fractions[k], 4, 1);
      if (k % 7 == 6) {
        report(line);
        line.clear();
      }
    }
    if (!line.empty()) report(line);
  }
  if (plan.type == 'N' && code == "LAP" && pass == 3) {
    starts.fractions = {static_cast<double>(0.2f), static_cast<double>(0.4f)};
    starts.directions.clear();
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        for (int k = -1; k <= 1; ++k) {
          if (i == 0 && j == 0 && k == 0) continue;
          const double norm = std::sqrt(static_cast<double>(i * i + j * j + k * k));
          starts.directions.push_back({i / norm, j / norm, k / norm});
        }
    console("search CPs in" + fmt_i(26, 3) + " directions around nuclei");
  }
  return starts;
}

// The lines of a search mode and the headers of its table.
void open_search_mode(const Search& s, const SearchPlan& plan, int pass, int mode,
                      const StartPoints& starts) {
  check("number of searches per site: " + fmt_i(static_cast<int>(starts.directions.size()), 4));
  report(" Searching Critical Points ...  ");
  if (plan.type != 'P') {
    const std::string t = mode == 1   ? " Searching (3,+3) Critical Points  by minimizing function"
                          : mode == 2 ? " Searching (3,-3) Critical Points  by maximizing function"
                                      : " Searching Critical Points  by minimizing Gradient_Norm";
    console(t);
    check(t);
  }
  if (pass == 4)
    report(
        " testing longer dAB  intra-molecular  distances   to find  => cycles  and  intramolecular "
        "H-bonds  CPs");
  table_headers(s, pass);
  check("CRITICAL number of atoms in list:" + fmt_i(s.n, 6));
}

// The first atoms of the pairs: type P searches from its position once.
int first_atom_end(const Search& s, const SearchPlan& plan) {
  return plan.type == 'P' ? std::min(1, s.n) : s.n;
}

bool on_plane(const Search& s, const std::string& name) {
  return std::find(s.plane_atoms.begin(), s.plane_atoms.end(), name) != s.plane_atoms.end();
}

// Whether atom i of the list starts the pairs of a pass, or why not.
enum class FirstAtom { searched, no_atom, dummy, off_plane, other_molecule, not_selected };

// A first atom is an atom of the reference molecule (on the drawn plane for a plane search) that
// selection 1 names; dummy atoms (Q) are skipped.
FirstAtom first_atom(const Search& s, const SearchPlan& plan, int i) {
  const auto& first = (*s.list)[static_cast<std::size_t>(i)];
  if (first.natom < 1 || first.natom > params::mol.natom) return FirstAtom::no_atom;
  const auto& atom_i = atom_of(first);
  if (atom_i.name[0] == 'Q') return FirstAtom::dummy;
  if (s.plane && !on_plane(s, atom_i.name)) return FirstAtom::off_plane;
  if (!in_reference(s, first)) return FirstAtom::other_molecule;
  if (plan.selection1.all() || plan.type == 'P' || matches(plan.selection1, atom_i))
    return FirstAtom::searched;
  return FirstAtom::not_selected;
}

// A search from a position starts from the first atom of the list, and only where first_atom
// takes it: otherwise it asks no position and searches nothing, which the pass's count of 0 points
// would pass off as a result. Said where the position would have been asked, with why and the
// answers that search from a position (with AUTO, the reference molecule of a long list of codes).
void tell_position_not_searched(const Search& s, FirstAtom why) {
  const auto& kept = symmmodule::state;
  const auto& first = (*s.list)[0];
  std::string atom = "the first atom of the list";
  if (why != FirstAtom::no_atom)
    atom += " (" + trim_both(atom_of(first).name) + " of " + trim_both(fixed(first.ortep, 16)) + ")";
  std::string reason = "names no atom of the model";
  if (why == FirstAtom::dummy) reason = "is a dummy atom";
  if (why == FirstAtom::off_plane) reason = "is not on the drawn plane";
  if (why == FirstAtom::other_molecule) {
    reason = "is not of the reference molecule";
    if (kept.nkeep >= 120 && !crystal_search(s)) {
      const std::string kind = kept.kwdsym == "SELE" ? "codes" : trim_both(kept.kwdsym);
      reason = "is not of the molecule of the 63rd kept operation (" +
               trim_both(fixed(kept.ortep_keep[62], 16)) + "), where " + kind + " keeps " +
               std::to_string(kept.nkeep) + " operations";
    }
  }
  shell::tell_everywhere(
      " ### warning: no position is asked and nothing is searched: a search from a position "
      "starts from " +
      atom + ", which " + reason +
      "; answer XTAL or 55501 to the symmetry question to search from a position");
}

// The partners [begin, end) of first atom i: each unordered pair once when no atom is selected in
// passes 1 and 4, the atom itself in pass 3, one partner for type P.
std::pair<int, int> partner_range(const Search& s, const SearchPlan& plan, int pass, int i) {
  const auto& sel1 = plan.selection1;
  const auto& sel2 = plan.selection2;
  int j_start = 0;
  if ((pass == 1 || pass == 4) && sel1.all() && sel2.all() && sel1.residue == -1 && sel2.residue == -1)
    j_start = i + 1;
  else if (pass == 3)
    j_start = i;
  return {j_start, plan.type == 'P' ? std::min(j_start + 1, s.n) : s.n};
}

// Pass by pass, the symmetry images a partner may be: passes 1 and 4 stay in the reference molecule
// (or an image the parameters file declares equivalent), pass 2 leaves it and the first atom's image.
bool symmetry_keeps_partner(const Search& s, int pass, const atom_contrib::atomcontrib& first,
                            const atom_contrib::atomcontrib& partner) {
  if (pass == 3) return true;
  if (symmmodule::state.nkeep >= 120 && !crystal_search(s)) {
    if ((pass == 1 || pass == 4) && partner.nsym != 63) return false;
    return !(pass == 2 && partner.nsym == 63);
  }
  const bool partner_ref = in_reference(s, partner);
  if (pass == 1 || pass == 4) {
    bool keep = partner_ref;
    if (!keep && params::mol.nequiv > 0) {
      const std::string code10 = fixed(partner.ortep, 10);
      for (int e = 0; e < params::mol.nequiv; ++e)
        if (fixed(params::mol.equiv[static_cast<std::size_t>(e)], 10) == code10) keep = true;
    }
    return keep;
  }
  return !(pass == 2 && (partner_ref || (partner.nsym == first.nsym && partner.itrans == first.itrans)));
}

// The partner filters: the pass's pairing, dummy atoms and lone pairs, the drawn plane, selection 2
// (whose matches are counted for the end of the search), helix pairs N-H...O of different residues,
// and the symmetry of the pass. Type P takes its one partner as it is.
bool partner_searched(Search& s, const SearchPlan& plan, int pass, int i, int j) {
  if (pass == 3 && j != i) return false;
  if ((pass == 1 || pass == 4) && j == i) return false;
  const auto& partner = (*s.list)[static_cast<std::size_t>(j)];
  if (partner.natom < 1 || partner.natom > params::mol.natom) return false;
  if (plan.type == 'P') return true;
  const auto& first = (*s.list)[static_cast<std::size_t>(i)];
  const auto& atom_i = atom_of(first);
  const auto& atom_j = atom_of(partner);
  if (atom_j.name[0] == 'Q' || atom_j.name.rfind("LP", 0) == 0 || atom_j.name.rfind("Lp", 0) == 0)
    return false;
  if (s.plane && !on_plane(s, atom_j.name)) return false;
  if (!plan.selection2.all()) {
    const bool hit = matches(plan.selection2, atom_j);
    if (hit) ++s.destination_count;
    if (!plan.selection1.all() && !hit) return false;
  }
  if (plan.hbond_mode == "ALPH") {
    if (atom_i.nres == atom_j.nres) return false;
    const std::string a = trim_both(atom_i.name), b = trim_both(atom_j.name);
    if (!((a == "O" && b == "H0") || (a == "H0" && b == "O"))) return false;
    if (atom_j.resname == "HOH" || atom_j.resname == "WAT") return false;
  }
  return symmetry_keeps_partner(s, pass, first, partner);
}

// The pair's positions, names, residues and species, as the bond path may relabel them.
PairData pair_data(const Search& s, int i, int j) {
  const auto& first = (*s.list)[static_cast<std::size_t>(i)];
  const auto& partner = (*s.list)[static_cast<std::size_t>(j)];
  const auto& atom_i = atom_of(first);
  const auto& atom_j = atom_of(partner);
  PairData pair;
  pair.i = i;
  pair.j = j;
  pair.P1 = first.xyz;
  pair.P2 = partner.xyz;
  pair.name1 = atom_i.name;
  pair.name2 = atom_j.name;
  pair.res1 = atom_i.nres;
  pair.res2 = atom_j.nres;
  pair.chem1 = atom_i.chem;
  pair.chem2 = atom_j.chem;
  return pair;
}

// The searches from one start point of a pair (or from the position of type P, in its chosen mode
// only), on the segment from the first atom to its partner, or for the nuclei of the Laplacian to
// the van der Waals radius along the direction. pair_stop is raised by the extremum searches when
// the pair lies outside their window.
std::vector<CpResult> search_from(Search& s, const SearchPlan& plan, int pass, int mode, const PairData& pair,
                                  double fraction, const StartPoints& starts, std::size_t dir,
                                  int& pair_stop) {
  const Field& field = *s.field;
  const std::string& code = field.code;
  const auto& first = (*s.list)[static_cast<std::size_t>(pair.i)];
  const auto& partner = (*s.list)[static_cast<std::size_t>(pair.j)];
  if (code == "LAP")
    check(std::string(57, '=') + "Search in direction #" + std::to_string(dir + 1) +
          "  at r=" + fit_f(fraction, 5, 2) + " between atoms " + pair.name1 + pair.name2);
  const Vec3 A = pair.P1;
  Vec3 B = pair.P2;
  if (pass == 3 && code == "LAP") {
    if (dir == 0) console("search LAPl CPs around atom:  " + pair.name1);
    const int z = species::zatomic(pair.chem1);
    const double R = z >= 0 && z <= 103 ? species::vdw_radius(z) : 1.5;
    for (int a = 0; a < 3; ++a) B[a] = A[a] + R * starts.directions[dir][a];
  }
  PairSearch search;
  search.atom_i = first.natom;
  search.atom_j = partner.natom;
  search.pos1 = A;
  search.pos2 = B;
  search.r = fraction;
  search.letter = plan.type;
  search.pass = pass;
  search.natoms = s.n;
  search.sym1 = fixed(first.ortep, 16);
  search.sym2 = fixed(partner.ortep, 16);
  search.max_iterations = plan.max_iterations;
  search.found = state.CRITPOINTUV;
  std::vector<CpResult> results;
  if (plan.type == 'P') {
    if (mode != plan.position_mode) return results;
    console(" find CP around a Point:");
    Vec3 start{};
    results.push_back(mode == 3 ? crit_around_position(field, start)
                                : crit_around_position_minimize(field, start, mode));
  } else if (code == "LAP") {
    results.push_back(crit_find_minima(field, search, A, 1, pair_stop));
    results.push_back(critfind(field, search));
  } else if (mode == 3) {
    results.push_back(critfind(field, search));
    if (pass != 3 && results.back().searched)
      s.pair_starts.emplace_back(pair, add(scaled(A, 1.0 - fraction), scaled(B, fraction)));
  } else if (dir < 14) {
    PairSearch extremum = search;
    if (mode == 2) extremum.r = 2.0 * fraction;
    results.push_back(crit_find_minima(field, extremum, A, mode == 1 ? 1 : -1, pair_stop));
  }
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
  s.cpfile->flush();
  return results;
}

// ---- 6. A pass: recording a point -----------------------------------------------------------

// The pair's distance in the lines: the atoms' own, or the search's for a position.
double pair_distance(const SearchPlan& plan, const PairData& pair, const CpResult& cp) {
  return plan.type == 'P' ? cp.d : dist(pair.P1, pair.P2);
}

// A search result is a point to record when it found one (status 1); rejections by low density
// and non-convergence are said in the check file.
bool accepted(const Search& s, const SearchPlan& plan, const PairData& pair, const CpResult& cp) {
  if (cp.status == 0) return false;
  const auto& partner = (*s.list)[static_cast<std::size_t>(pair.j)];
  if (s.field->code == "DEN" && cp.status != -4 && static_cast<float>(cp.value) < 1e-4f && cp.status < 1) {
    check("CP between " + pair.name1 + " & " + pair.name2 + "sym " + partner.ortep +
          " eliminated due to low density: rho=" + fmt_es(cp.value, 11, 3) + " <0.0001 ");
    return false;
  }
  if (cp.status == -1) {
    check("searched CP between : " + pair.name1 + " & " + pair.name2 + "  sym " + trimmed(partner.ortep) +
          " distance=" + fit_f(pair_distance(plan, pair, cp), 8, 4) +
          " search was not converged (high gradient_norm)");
    return false;
  }
  return cp.status >= 1;
}

// True when the point lies within 0.0316 A of a point of the table, which the check file names.
bool found_again(const Search& s, const CpResult& cp, double D12) {
  for (int k = 0; k < s.ncp; ++k) {
    const Vec3 dv = sub(cp.P, state.CRITPOINTUV[static_cast<std::size_t>(k)]);
    if (dv[0] * dv[0] + dv[1] * dv[1] + dv[2] * dv[2] <= 0.001) {
      check(" This point was already found " + critpoint::state.LABCRIT[static_cast<std::size_t>(k)]);
      check(" D12 = " + fit_f(D12, 7, 4) + " D1cp = " + fit_f(cp.D1, 7, 4) + " D2cp = " + fit_f(cp.D2, 7, 4));
      check(s.field->code + "=" + fmt_es(cp.value, 11, 3) + " Lapl=" + fmt_es(cp.laplacian, 11, 3) +
            " 3EIGENVAL=" + vec_text(cp.lambda, 10, 3));
      return true;
    }
  }
  return false;
}

// Enters an accepted point in the table with its label and signature, and returns its record; a
// point found again is redundant (a plane search drops it), and a full table takes no more.
std::optional<CpRecord> enter_in_table(Search& s, int pass, const PairData& pair, const CpResult& cp,
                                       double D12) {
  const bool redundant = found_again(s, cp, D12);
  if (redundant) {
    ++s.pass_counts.redundant;
    check("redundant CP already found between atoms : " + pair.name1 + " " + pair.name2);
    if (s.keyword != "CRIT") return std::nullopt;
    ++s.pass_counts.redundant_kept;
  }
  if (s.ncp + 1 > s.maxdim) {
    console("There are more CPs than max dimension: exit" + fmt_i(s.ncp + 1, 7) + " /" + fmt_i(s.maxdim, 7));
    return std::nullopt;
  }
  const int slot = s.pass_counts.found;
  ++s.pass_counts.found;
  ++s.ncp;
  CpRecord record;
  record.label = cp_label(s.ncp);
  record.sign = signature(cp.lambda);
  record.redundant = redundant;
  record.pass = pass;
  record.cp = cp;
  record.name1 = pair.name1;
  record.name2 = pair.name2;
  record.D12 = D12;
  auto& cpstate = critpoint::state;
  cpstate.LABCRIT[static_cast<std::size_t>(s.ncp - 1)] = record.label;
  cpstate.CRIT_SIGN[static_cast<std::size_t>(s.ncp - 1)] = record.sign;
  s.pass_list_labels[static_cast<std::size_t>(slot)] = record.label;
  s.pass_list_name1[static_cast<std::size_t>(slot)] = pair.name1;
  s.pass_list_name2[static_cast<std::size_t>(slot)] = pair.name2;
  state.CRITPOINTUV.push_back(cp.P);
  return record;
}

// The line of a hydrogen bond of a helix in the helix file.
void write_helix_contact(const Search& s, const PairData& pair, const CpResult& cp, double D1, double D2,
                         double D12, const std::string& pair_text) {
  HelixContact contact;
  contact.name1 = pair.name1;
  contact.name2 = pair.name2;
  contact.atom_i = (*s.list)[static_cast<std::size_t>(pair.i)].natom;
  contact.atom_j = (*s.list)[static_cast<std::size_t>(pair.j)].natom;
  contact.D1 = D1;
  contact.D2 = D2;
  contact.cp = cp.frame;
  contact.rho = cp.value;
  contact.laplacian = cp.laplacian;
  contact.lambda = cp.lambda;
  if (const auto e = abramov(cp.value, cp.laplacian)) {
    contact.G = e->G_kj;
    contact.V = e->V_kj;
  }
  contact.d = D12;
  contact.pair_text = pair_text;
  helix_criticalpoint(contact, *s.helix);
}

// ---- 6. A pass: naming a point --------------------------------------------------------------

// True for the points whose bond path a search follows: the saddles (3,-1), and for the Laplacian
// also its (3,+1) points.
bool bond_like(const std::string& code, int sign) { return sign == -1 || (code == "LAP" && sign == 1); }

// The atoms a point lies between, found from the field where the search pair does not tell them:
// the nuclei around a ring or cage point of the density (the pair a search started from is no bond
// of it), and the ends of the two paths climbing from a saddle of a position search, which traces
// no bond path. A point of a position search that the density does not place so (a maximum, a
// point of the potential or the Laplacian) is named by the nuclei nearest to it. False where the
// pair stays as it is.
bool atoms_from_field(const Search& s, const SearchPlan& plan, const CpRecord& record, PairData& pair,
                      bool& one_molecule) {
  const int sign = record.sign;
  const CpResult& cp = record.cp;
  const auto& list = *s.list;
  const bool position = plan.type == 'P';
  const auto molecule_of = [&](int k) { return s.molecule[static_cast<std::size_t>(k)]; };
  const auto name_by = [&](int k1, int k2) {
    set_pair_atom(pair, 1, k1, list);
    set_pair_atom(pair, 2, k2, list);
    one_molecule = molecule_of(k1) == molecule_of(k2);
    return true;
  };
  if (!position && (sign == -1 || sign == -3 || s.field->code == "LAP")) return false;
  if (s.field->code == "DEN" && sign != -3) {
    const std::vector<int> reached = nuclei_reached(*s.field, plan.type, cp, sign, list, s.n);
    std::string text;
    for (int k : reached)
      text += " " + (k < 0 ? std::string("-")
                           : trimmed(atom_of(list[static_cast<std::size_t>(k)]).name) + "_" +
                                 image_code(list[static_cast<std::size_t>(k)]));
    check(" " + record.label + " climbing to the nuclei around it:" + text);
    if (sign == -1 && reached.size() == 2 && reached[0] >= 0 && reached[1] >= 0)
      return name_by(reached[0], reached[1]);
    if (sign != -1) {
      const AtomsAround around = atoms_around(reached, cp.P, list, s.molecule, s.own_molecules);
      if (around.a1 >= 0) {
        name_by(around.a1, around.a2);
        one_molecule = around.one_molecule;
        return true;
      }
    }
  }
  if (!position) return false;
  const auto [k1, k2] = nearest_nuclei(list, s.n, cp.P);
  if (k1 < 0) return false;
  return name_by(k1, sign == -3 || k2 < 0 ? k1 : k2);
}

// Names a point: its two atoms (those its bond path joins, or those the field shows around it),
// each with its code, the atom of the parameters file's own molecule first; its class by what the
// atoms belong to; and the kind tag of the pass on bond points of one molecule only. D1, D2 and D12
// follow the atoms (a position search keeps its distance from the start position). Where the atoms
// are not known the pair and the pass name stay.
PointNames name_point(const Search& s, const SearchPlan& plan, int pass, const CpRecord& record,
                      const BondPathOutcome& path, PairData& pair, double& D1, double& D2, double& D12) {
  const std::string& code = s.field->code;
  const auto& list = *s.list;
  bool known = false, one_molecule = true;
  if (pass != 3) {
    if (path.traced && bond_like(code, record.sign)) {
      known = path.joined;
      one_molecule =
          s.molecule[static_cast<std::size_t>(pair.i)] == s.molecule[static_cast<std::size_t>(pair.j)];
    } else if (!record.redundant && atoms_from_field(s, plan, record, pair, one_molecule)) {
      known = true;
      if (plan.type != 'P') {
        D1 = dist(record.cp.P, pair.P1);
        D2 = dist(record.cp.P, pair.P2);
        D12 = dist(pair.P1, pair.P2);
      }
    }
  }
  PointNames names;
  names.code1 = naming_code(list[static_cast<std::size_t>(pair.i)]);
  names.code2 = naming_code(list[static_cast<std::size_t>(pair.j)]);
  // Atom 1 is the one of the parameters file's own molecule (55501, then the images bonded to it)
  // when only atom 2 is.
  const auto rank = [&](int k, const std::string& code) {
    return code == kOwnCode ? 0 : s.own_molecules.count(s.molecule[static_cast<std::size_t>(k)]) ? 1 : 2;
  };
  if (rank(pair.j, names.code2) < rank(pair.i, names.code1)) {
    std::swap(pair.i, pair.j);
    std::swap(pair.P1, pair.P2);
    std::swap(pair.name1, pair.name2);
    std::swap(pair.res1, pair.res2);
    std::swap(pair.chem1, pair.chem2);
    std::swap(names.code1, names.code2);
    std::swap(D1, D2);
  }
  if (!known)
    names.class_name = kPassNames[pass - 1];
  else if (!one_molecule)
    names.class_name = "Intermolecular";
  else
    names.class_name = pass == 4 ? kPassNames[3] : kPassNames[0];
  if (bond_like(code, record.sign) && names.class_name == kPassNames[0] && (known || plan.type != 'P'))
    names.kind_tag = plan.kind_tag;
  names.partner =
      partner_code(list[static_cast<std::size_t>(pair.i)], list[static_cast<std::size_t>(pair.j)]);
  return names;
}

// Writes a recorded point: its bond path (which may name other atoms, or eliminate it), its block
// in cp.dat, its lines, and for type X its helix line. Type H keeps only hydrogen bonds (saddles).
void write_point(Search& s, const SearchPlan& plan, int pass, const PairData& pair, CpRecord record) {
  const CpResult& cp = record.cp;
  if (plan.type == 'H' && record.sign != -1) {
    // Not a hydrogen bond: kept in the table, but neither counted, listed nor written.
    record.eliminated = true;
    state.records.push_back(record);
    if (!record.redundant) ++s.pass_counts.eliminated;
    return;
  }
  double D1 = cp.D1, D2 = cp.D2, D12 = record.D12;
  PairData path_pair = pair;
  // The path records wait for the point's block, which names the atoms the path links.
  std::ostringstream path_records;
  BondPathContext ctx;
  ctx.field = s.field;
  ctx.type = plan.type;
  ctx.pass = pass;
  ctx.plane = s.plane;
  ctx.list = s.list;
  ctx.n = s.n;
  ctx.cpfile = &path_records;
  ctx.hbond_alpha = plan.hbond_mode == "ALPH";
  const BondPathOutcome path =
      follow_bond_path(ctx, cp, record.sign, record.label, record.redundant, path_pair, D1, D2, D12);
  const PointNames names =
      path.eliminated ? PointNames{} : name_point(s, plan, pass, record, path, path_pair, D1, D2, D12);
  record.eliminated = path.eliminated;
  record.name1 = path_pair.name1;
  record.name2 = path_pair.name2;
  record.D12 = D12;
  state.records.push_back(record);
  // A point its bond path eliminated is neither counted, listed nor written to the file.
  if (path.eliminated) {
    if (!record.redundant) ++s.pass_counts.eliminated;
    return;
  }
  // A point whose search ended with a gradient norm of 0.001 or more (a search started on a
  // nucleus, where the density has a cusp and no zero gradient) is listed but is no critical point:
  // it has no block in the file and is not counted as one.
  const bool converged = static_cast<float>(cp.gradient_norm) < 0.001f;
  if (!record.redundant && !converged) ++s.pass_counts.unconverged;
  const auto& p1 = (*s.list)[static_cast<std::size_t>(path_pair.i)];
  const auto& p2 = (*s.list)[static_cast<std::size_t>(path_pair.j)];
  if (!record.redundant && converged) {
    cp_block(s, cp, record.sign, record.label, path_pair, names);
    *s.cpfile << path_records.str();
  }
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
  cp_lines(s, cp, record.sign, record.label, path_pair, names, p2, p1, pass, record.redundant, D12, D1, D2,
           path.length);
  if (s.helix != nullptr && pass == 1 && !record.redundant)
    write_helix_contact(s, path_pair, cp, D1, D2, D12, path.pair_text);
}

// A search that ran to its end above its tolerance found no point: counted, for the pass to say so.
void count_not_converged(PassCounts& c, const CpResult& cp) {
  const bool first = c.not_converged++ == 0;
  c.lowest_norm = first ? cp.gradient_norm : std::min(c.lowest_norm, cp.gradient_norm);
  c.highest_norm = first ? cp.gradient_norm : std::max(c.highest_norm, cp.gradient_norm);
  c.lowest_tolerance = first ? cp.tolerance : std::min(c.lowest_tolerance, cp.tolerance);
  c.highest_tolerance = first ? cp.tolerance : std::max(c.highest_tolerance, cp.tolerance);
}

// Steps 11 to 13 for one search result: judged, entered in the table, written.
void record_point(Search& s, const SearchPlan& plan, int pass, const PairData& pair, const CpResult& cp) {
  if (cp.unconverged) count_not_converged(s.pass_counts, cp);
  if (!accepted(s, plan, pair, cp)) return;
  const auto record = enter_in_table(s, pass, pair, cp, pair_distance(plan, pair, cp));
  if (record) write_point(s, plan, pass, pair, *record);
}

// ---- 7. End of a pass -----------------------------------------------------------------------

// A number of the gradient's scale in the lines of a pass: "8.20E-03".
std::string short_e(double v) { return trim_both(fmt_es(v, 12, 2)); }

// "a" or "a to b", as the two ends of a range of values differ or not.
std::string value_range(double low, double high) {
  return short_e(low) == short_e(high) ? short_e(low) : short_e(low) + " to " + short_e(high);
}

// The searches of a pass that ran to their end above their tolerance: their iterations are in the
// check file alone, and the count of points would otherwise pass them off as nothing there. One
// line on the console, the report and the check file.
void tell_not_converged(const SearchPlan& plan, const PassCounts& c) {
  if (c.not_converged == 0) return;
  const std::string norms = value_range(c.lowest_norm, c.highest_norm);
  const std::string tolerances = value_range(c.lowest_tolerance, c.highest_tolerance);
  std::string line;
  if (plan.type == 'P')
    line = " the search from the position did not converge: it stopped at |grad| = " + norms +
           ", above its tolerance " + tolerances;
  else if (c.not_converged == 1)
    line = fmt_i(1, 6) + " search of this pass did not converge: it stopped at |grad| = " + norms +
           ", above its tolerance " + tolerances;
  else
    line = fmt_i(c.not_converged, 6) +
           " searches of this pass did not converge: they stopped at |grad| = " + norms +
           ", above their tolerance " + tolerances;
  shell::tell_everywhere(line + ", and found no critical point (the iterations are in the check file)");
}

// The pass's closing lines and its counts: points found, real (unique) ones, redundant ones, and
// those that are no critical point.
void close_pass(const Search& s, const SearchPlan& plan, int pass) {
  report("");
  report(std::string(42, '='));
  report("");
  for (Stream st : {Stream::report, Stream::check}) {
    filemodule::write_line(st, "");
    filemodule::write_line(st, std::string(1, plan.type) + " " + kPassNames[pass - 1]);
    filemodule::write_line(st, "CP   atom1 ortep_sym1   atom2 ortep_sym2");
    filemodule::write_line(st, "");
  }
  const PassCounts& c = s.pass_counts;
  if (plan.type != 'P') {
    const std::string t =
        " For " + plan.pass_labels[pass - 1] + " : " + fmt_i(c.found - c.eliminated, 5) + " CPs ";
    report(t);
    filemodule::write_line(s.last_channel, t);
  }
  // The points listed in the report: found, less those found again or eliminated.
  const int unique = c.found - c.redundant_kept - c.eliminated - c.unconverged;
  std::vector<Stream> places{Stream::report, s.last_channel};
  if (filemodule::interactive()) places.push_back(Stream::check);
  for (Stream st : places) {
    if (st == Stream::report && s.last_channel == Stream::report) continue;
    filemodule::write_line(st, fmt_i(unique, 6) + " real Critical Points Found.");
    if (c.redundant > 0)
      filemodule::write_line(
          st, fmt_i(c.redundant, 6) +
                  " Critical Points are Redundant    => number unique CPs =" + fmt_i(unique, 6));
    if (c.unconverged > 0)
      filemodule::write_line(st, fmt_i(c.unconverged, 6) +
                                     " point(s) listed above ended with |grad| >= 0.001 (on a nucleus?): "
                                     "no critical point, not written to the CP file");
  }
  tell_not_converged(plan, c);
}

// ---- 8. End of the search -------------------------------------------------------------------

// The critical points of a crystal over its unit cell obey n - b + r - c = 0. A search of the
// crystal by every pass from every atom (type A) finds, around the molecule of the parameters file,
// a point of every kind of place of the cell unless its pairs lead to none: its points, with their
// images and the nuclei, are counted over the cell, and a sum other than 0 says that points are
// missing, which the table alone does not show. One line on the console, the report and the check
// file; only for the density of the model, whose maxima are its nuclei.
bool counts_crystal(const Search& s, const SearchPlan& plan) {
  if (!crystal_search(s) || s.plane || !s.field->nuclei_are_maxima) return false;
  return (plan.type == 'A' || plan.type == 'G') && plan.selection1.all() && plan.selection2.all();
}

// The points of the table that are critical points: neither found again, eliminated, nor ended on a
// nucleus.
bool listed_point(const CpRecord& rec) {
  return !rec.redundant && !rec.eliminated && static_cast<float>(rec.cp.gradient_norm) < 0.001f;
}

CellCount crystal_count() {
  const auto& mol = params::mol;
  std::vector<Vec3> nuclei;
  for (const auto& atom : mol.atom) {
    const std::string name = trim_both(atom.name);
    if (name.empty() || name[0] == 'Q' || name.rfind("LP", 0) == 0 || name.rfind("Lp", 0) == 0) continue;
    nuclei.push_back(atom.xyz);
  }
  std::vector<CrystalPoint> points;
  for (const auto& rec : state.records)
    if (listed_point(rec)) points.push_back({rec.cp.frame, rec.sign});
  return count_over_cell(nuclei, points, mol.rot_sym, mol.tran_sym, mol.frac2orth);
}

void tell_crystal_count(const Search& s, const SearchPlan& plan) {
  if (!counts_crystal(s, plan)) return;
  const CellCount count = crystal_count();
  const std::string sum = "n - b + r - c = " + std::to_string(count.n) + " - " + std::to_string(count.b) +
                          " + " + std::to_string(count.r) + " - " + std::to_string(count.c) + " = " +
                          std::to_string(count.sum());
  const std::string what = "the crystal's critical points over the unit cell (each point with its images): ";
  if (count.sum() == 0)
    shell::tell_everywhere(" Poincare-Hopf count of " + what + sum + ", as for a complete set");
  else
    shell::tell_everywhere(" ### warning: Poincare-Hopf count of " + what + sum +
                           ", where a complete set gives 0: the pair searches and Newton's method from their "
                           "start points missed points; search for "
                           "them from positions (type P) next to the bond points between molecules");
}

// A point that Newton's method found in the crystal, entered and written where no point of its kind
// lies at it or at one of its images (a point of an orbit already listed is not listed again).
void record_crystal_point(Search& s, const SearchPlan& plan, const PairData& pair, CpResult cp) {
  const auto& mol = params::mol;
  const int sign = signature(cp.lambda);
  for (const auto& rec : state.records)
    if (listed_point(rec) && rec.sign == sign &&
        same_place_in_crystal(rec.cp.frame, cp.frame, mol.rot_sym, mol.tran_sym, mol.frac2orth, 0.03))
      return;
  cp.D1 = dist(pair.P1, cp.P);
  cp.D2 = dist(pair.P2, cp.P);
  const auto record = enter_in_table(s, 2, pair, cp, dist(pair.P1, pair.P2));
  if (record) write_point(s, plan, 2, pair, *record);
}

// A search of the crystal whose points do not count to 0 over the cell missed some: the pair
// searches descend the gradient norm, which stalls where the density is flat and, there, ends by
// the rounding of the coordinates, so that the points found would change with the cell the file
// writes the molecule in. The set is completed by Newton's method, which converges wherever it
// starts near a point: from the start point of every pair searched (the rings and bonds between
// molecules), from 0.3 A across every bond point along its two other axes (a ring that nearly
// merges with it), then down from every ring point along its one descending direction (the cages
// it leads to). The seeds are the crystal's around the molecule, the same in every setting, and a point
// of an orbit already listed is not listed again.
void complete_crystal(Search& s, const SearchPlan& plan) {
  if (!counts_crystal(s, plan) || crystal_count().sum() == 0) return;
  const std::string label = " completing the crystal's points by Newton's method";
  console("");
  console(label);
  report("");
  report(label);
  report("");
  check(label);
  s.pass_counts = PassCounts{};
  const Field& field = *s.field;
  for (const auto& [pair, start] : s.pair_starts) {
    const CpResult cp = crit_newton(field, start, 2.0);
    if (cp.status == 1) record_crystal_point(s, plan, pair, cp);
  }
  // A new point named by the two nuclei nearest to it, as the field then names it.
  const auto record_near_nuclei = [&](const CpResult& cp) {
    if (cp.status != 1) return;
    const auto [k1, k2] = nearest_nuclei(*s.list, s.n, cp.P);
    if (k1 >= 0 && k2 >= 0) record_crystal_point(s, plan, pair_data(s, k1, k2), cp);
  };
  // Across every bond point: a ring point that nearly merges with it lies a few tenths of an
  // Angstrom away in the plane across its bond path, where no pair leads.
  const std::size_t listed_before = state.records.size();
  for (std::size_t k = 0; k < listed_before; ++k) {
    const CpRecord rec = state.records[k];
    if (!listed_point(rec) || rec.sign != -1) continue;
    for (int e = 1; e <= 2; ++e)
      for (double side : {0.3, -0.3})
        record_near_nuclei(crit_newton(field, add(rec.cp.P, scaled(rec.cp.vectors[e], side)), 1.0));
  }
  for (std::size_t k = 0; k < state.records.size(); ++k) {
    const CpRecord rec = state.records[k];
    if (!listed_point(rec) || rec.sign != 1) continue;
    const Vec3 down = rec.cp.vectors[2];  // the eigenvector of the one negative curvature
    for (double side : {1.0, -1.0}) {
      const Vec3 end = descend(field, add(rec.cp.P, scaled(down, 0.1 * side)), 0.05, 60);
      record_near_nuclei(crit_newton(field, end, 1.0));
    }
  }
  const PassCounts& c = s.pass_counts;
  const std::string t = fmt_i(c.found - c.eliminated - c.unconverged, 6) +
                        " Critical Points of orbits not listed before Found by Newton's method.";
  report("");
  report(t);
  console(t);
  check(t);
}

// A destination that named no atom, the closed critical-point file, and the positions of the table
// for the plane plots.
void finish_search(const Search& s, const SearchPlan& plan) {
  if (!plan.selection2.all() && s.destination_count == 0) {
    shell::warn_qubx(0, plan.selection2.answer, "atom2 does not exist: ");
    selection_missing(plan.selection2.answer, "ATOM2 does not exist: ");
  }
  // The file is closed (and its writes checked) before it is said to be written.
  grids::fileio::close_checked(kCpFile, kCpFileWhat);
  console("The file  '" + trimmed(state.cp_file_name) + "'  was written");
  console("it contains bond paths  which can be displayed with KelpoViewer");
  report("please see more results on CP search   in \"" + trimmed(filemodule::state.checkfile_name) +
         "\" file");
  auto& ac = atom_contrib::state;
  atom_contrib::create_atomcontrib(ac.contrib_crit, s.ncp);
  atom_contrib::set_coord_atomcontrib(ac.contrib_crit, state.CRITPOINTUV, s.ncp);
  ac.ncontrib_crit = s.ncp;
  check("end subroutine criticalpoint");
  console("finished CPs search ");
  platform::current().sleep_seconds(1);
}

// ---- The search as its steps ----------------------------------------------------------------

// Per pass and search mode, every pair of a first atom and a partner is searched from each of its
// start points, and every point found is recorded.
void search_critical_points(std::string_view keyword, const Field& field,
                            const atom_contrib::contrib_list& list, int n) {
  Search s = start_search(keyword, field, list, n);           // 1. entry and files
  const std::optional<SearchPlan> plan = ask_search_plan(s);  // 2.-4. the dialogue
  if (!plan) return;
  prepare_passes(s, *plan);  // 5. set-up before the passes
  for (int pass = 1; pass <= 4; ++pass) {
    if (!plan->passes[pass - 1]) continue;
    open_pass(s, *plan, pass);  // 6. a pass
    const StartPoints starts = start_points(s, *plan, pass);
    for (int mode = plan->first_mode; mode <= 3; ++mode) {
      open_search_mode(s, *plan, pass, mode, starts);
      for (int i = 0; i < first_atom_end(s, *plan); ++i) {
        if (const FirstAtom why = first_atom(s, *plan, i); why != FirstAtom::searched) {
          if (plan->type == 'P' && mode == plan->position_mode) tell_position_not_searched(s, why);
          continue;
        }
        const auto [j_begin, j_end] = partner_range(s, *plan, pass, i);
        for (int j = j_begin; j < j_end; ++j) {
          if (!partner_searched(s, *plan, pass, i, j)) continue;
          const PairData pair = pair_data(s, i, j);
          int pair_stop = 0;
          for (double fraction : starts.fractions) {
            if (pair_stop > 4) break;
            for (std::size_t dir = 0; dir < starts.directions.size(); ++dir)
              for (const CpResult& cp :
                   search_from(s, *plan, pass, mode, pair, fraction, starts, dir, pair_stop))
                record_point(s, *plan, pass, pair, cp);
          }
        }
      }
    }
    close_pass(s, *plan, pass);  // 7. end of a pass
  }
  complete_crystal(s, *plan);
  tell_crystal_count(s, *plan);  // 8. end of the search
  finish_search(s, *plan);
}

}  // namespace

void criticalpoint(std::string_view keyword, const Field& field, const atom_contrib::contrib_list& list,
                   int n) {
  FilesGuard files;
  search_critical_points(keyword, field, list, n);
  files.close_all();
}

}  // namespace topology
