// Placing a map on the molecule: the plane dialogue through three atoms or points, the centre of the
// gradient-line square, and the atoms that define a 3D box.
#include "grids/map_points.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <vector>

#include "grids/grid_math.hpp"         // for fields, interactive
#include "lib/fortran_format.hpp"      // for fmt_f, fmt_i
#include "loader/atom_geometry.hpp"    // for position_of: the centre of a basin grid
#include "model/atom_lookup.hpp"       // for fullatom
#include "model/params.hpp"            // for the atoms, cell and symmetry operations
#include "selection/atom_answers.hpp"  // for decodebuff, get_1_atom
#include "selection/selection.hpp"     // for the atoms around which the grid is set
#include "shell/calcul_option.hpp"     // for plane_type, class, map kind
#include "shell/dialogue.hpp"          // for askanswer_char, journal_take_back_last_answer, warn_answer
#include "shell/errors.hpp"            // for errorw
#include "shell/planmodule.hpp"        // for ORIG, DIRPT, basin_atom, basin_centre
#include "shell/run_mode.hpp"          // for notes_stream, person_at_console
#include "shell/writers.hpp"           // for write_line
#include "symmetry/ortep_codes.hpp"    // for symortep

namespace grids {
namespace {

using detail::fields_f;
using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
using lib::Mat3;
using lib::Vec3;

// One ORTEP code of the plane dialogue with an operation number that exists in the model.
struct PointCode {
  std::array<int, 3> digits{5, 5, 5};
  int number = 1;
  double sign = 1.0;
  std::string tag = "  ";
};

PointCode ask_point_code() {
  const int nsym = params::mol.nsym;
  for (;;) {
    PointCode code;
    int isym = 0;
    symmetry::symortep(code.digits, isym, code.tag);
    code.number = isym > 50 ? isym - 50 : isym;
    code.sign = isym > 50 ? -1.0 : 1.0;
    if (code.number >= 1 && code.number <= nsym) return code;
    // An operation number outside the model's list would index no symmetry operation.
    const std::string complaint = " ORTEP code: symmetry operation " + std::to_string(code.number) +
                                  " does not exist (the model has " + std::to_string(nsym) + " operations)";
    filemodule::write_line(filemodule::notes_stream(), complaint);
    // A person at a terminal is asked again; stored answers (a commands file, answers piped on the
    // standard input) end the run.
    const bool person = shell::person_at_console();
    if (person) shell::journal_take_back_last_answer();  // a replay would end at it
    if (!person) filemodule::write_line(Stream::check, complaint);
    if (!person)
      shell::errorw(
          0, "ERROR IN ORTEP SYMMETRY CODE OF A PLANE POINT:",
          " symmetry operation " + std::to_string(code.number) + " does not exist",
          " the model has " + std::to_string(nsym) + " symmetry operations" + shell::answer_place_suffix());
  }
}

Vec3 apply_code(const Vec3& p, const PointCode& code) {
  const auto& mol = params::mol;
  const Mat3& r = mol.rot_sym[static_cast<std::size_t>(code.number - 1)];
  const Vec3& t = mol.tran_sym[static_cast<std::size_t>(code.number - 1)];
  Vec3 centring{};
  lattice_tran(code.tag, centring);
  Vec3 out{};
  for (int i = 0; i < 3; ++i)
    out[i] = code.sign * (r[i][0] * p[0] + r[i][1] * p[1] + r[i][2] * p[2]) + t[i] + (code.digits[i] - 5) +
             centring[i];
  return out;
}

std::string code_line(const PointCode& code) {
  std::string line = fmt_i(code.sign < 0 ? -1 : 1, 3) + " ";
  for (int d : code.digits) line += std::to_string(d % 10);
  return line + fmt_i(code.number, 2) + detail::padded(code.tag, 2);
}

constexpr double kHuge = std::numeric_limits<double>::max();

// The extents of the flagged atoms over the used operations, each operation applied to the
// untransformed positions. False, with the extents left as they were, when no atom is flagged.
bool flagged_extents(const std::vector<int>& flags, int n_op, std::span<const Mat3> rot,
                     std::span<const Vec3> trans, Vec3& xmax, Vec3& xmin) {
  const auto& mol = params::mol;
  bool any = false;
  for (int j = 0; j < n_op; ++j) {
    const Mat3& r = rot[static_cast<std::size_t>(j)];
    const Vec3& t = trans[static_cast<std::size_t>(j)];
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (flags[i] == 0) continue;
      const Vec3 x = detail::mat_vec(r, mol.atom[i].xyz);
      for (int k = 0; k < 3; ++k) {
        xmax[k] = std::max(xmax[k], x[k] + t[k]);
        xmin[k] = std::min(xmin[k], x[k] + t[k]);
      }
      any = true;
    }
  }
  return any;
}

// The centre atom of a basin run: an atom or a dummy atom of the model, whose position places the
// grid. A position names none, and a grid placed by no atom has no finite corner: a person at a
// terminal is asked again, as after a name that is not found; from a commands file, or answers
// piped on the standard input, the answer keeps its line (every later answer stays before its own
// question) and a warning names it. Returns the atom's number, or -1 for no centre atom.
int ask_centre_atom(std::string_view outcome) {
  const auto& mol = params::mol;
  for (;;) {
    std::string answer;
    const int kind = selection::get_1_atom(&answer);
    if (kind >= 1 && kind <= mol.natom + mol.ndummy) return kind;
    filemodule::write_line(filemodule::notes_stream(), " ----Atom not found! ----");
    if (shell::person_at_console()) {
      shell::journal_take_back_last_answer();  // the replay asks no more
      shell::answer_refused(" enter an Atom name: ", answer,
                            "a position names no atom: the grid is centred on an atom of the model; "
                            "the question is asked again");
      continue;
    }
    shell::warn_answer(
        "the answer \"" + answer + "\" to \"enter an Atom name:\" is a position, which names no atom",
        outcome);
    return -1;
  }
}

}  // namespace

void report_box_centre(bool whole, const Vec3& centre, const Vec3& dimension, bool on_console) {
  if (on_console) {
    filemodule::write_line(Stream::console,
                           std::string(whole ? "  Molecule center at  : " : "  Selection center at : ") +
                               fields_f(centre, 8, 2) + " (A) ");
    filemodule::write_line(Stream::console,
                           std::string(whole ? "  Molecule dimension  : " : "  Selection dimension : ") +
                               fields_f(dimension, 8, 2) + " (A) ");
  }
  filemodule::write_line(Stream::report, " XPlor axes system along a, b, c, normalized ");
  filemodule::write_line(Stream::report, " center of molecule at : " + fields_f(centre, 8, 2) + " (A)");
  filemodule::write_line(Stream::report, " molecule dimension    : " + fields_f(dimension, 8, 2) + " (A)");
}

void lattice_tran(std::string_view code, Vec3& v) {
  v = {0.0, 0.0, 0.0};
  const char letter = code.size() >= 2 ? code[1] : ' ';
  if (letter == 'A') v = {0.0, 0.5, 0.5};
  if (letter == 'B') v = {0.5, 0.0, 0.5};
  if (letter == 'C') v = {0.5, 0.5, 0.0};
  if (letter == 'I') v = {0.5, 0.5, 0.5};
}

void atomdirection(Vec3& xyz, int which) {
  const Stream u = filemodule::notes_stream();
  static const char* const names[3] = {"origin ", "axis #1", "axis #2"};
  int number = 0;
  // Asked again until an atom or a point is named: a blank answer names none.
  const shell::CommentLinesPassedOver comments_passed_over;
  for (int attempt = 1;; ++attempt) {
    xyz = {0.0, 0.0, 0.0};
    const std::string question =
        which == 0 ? std::string(" Atom for origin :") : std::string(" Atom for ") + names[which] + " : ";
    std::string answer;  // the whole line
    shell::askanswer_char(answer, "", 1, detail::padded(question, 80), "");
    // Echoed in the 80 columns of the answer field, longer answers whole.
    const std::string echoed = detail::padded(answer, std::max<std::size_t>(answer.size(), 80));
    filemodule::write_line(Stream::check, "atomdirection answer: " + echoed);
    filemodule::write_line(u, echoed);
    {
      const selection::AtomAnswer found = selection::decodebuff(answer);
      number = found.kind;
      if (number != 0) xyz = found.position;
    }
    filemodule::write_line(Stream::check, "Atomfound if > 0" + fmt_i(number, 9) + fields_f(xyz, 9, 3));
    if (number != 0) break;
    filemodule::write_line(u, " ----Atom not found! ----");
    if (detail::interactive()) shell::journal_take_back_last_answer();  // the replay asks no more
    shell::answer_read_past(question, answer, "no atom of the model has this name");
    if (attempt >= 31) shell::errorw(attempt, "ATOM NOT FOUND IN THE MOLECULE");
  }
  if (number == -1) {
    filemodule::write_line(Stream::report, fields_f(xyz, 9, 5));
    filemodule::write_line(Stream::report, "");
    return;
  }
  const std::string line =
      "-----> Atom " + std::string(names[which]) + " = " + detail::padded(model::fullatom(number), 14);
  detail::console_line(line);
  for (Stream s : {Stream::report, Stream::check}) {
    filemodule::write_line(s, line);
    filemodule::write_line(s, fields_f(xyz, 9, 5));
    filemodule::write_line(s, "");
  }
}

void atomorig2d() {
  auto& pm = planmodule::state;
  auto& co = calcul_option::state;
  const auto& mol = params::mol;
  const Stream u = filemodule::notes_stream();
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "start atomorig2d: select 3 atoms to define plane");
  filemodule::write_line(u, "");
  filemodule::write_line(u, " projection plane  will be defined by 3 atoms");
  filemodule::write_line(u, " the 3 atoms define the XY plane ");
  filemodule::write_line(u, " \"b\" plane type corresponds to bisecting directions");

  std::string type(3, ' ');
  const std::vector<std::string> allowed{"XY ", "YZ ", "ZX ", "MXY", "MYZ", "MZX", "BXY", "BYZ", "BZX"};
  shell::askanswer_char(type, "XY ", 1,
                        " Draw map in which Plane ?  ( XY , YZ , ZX , bXY , bYZ , bZX )  [XY] ",
                        " Plane Type is ", 3, &allowed);
  type = detail::padded(type, 3);
  if (type[0] == 'M' || type[0] == 'm' || type[0] == 'B') type[0] = 'b';
  co.plane_type = type;
  if (type == "YZ " || type == "ZX " || type == "bYZ" || type == "bZX")
    filemodule::write_line(u, " plane is perpendicular to plane XY containing the 3 following atoms");

  if (detail::interactive()) {
    for (const char* line :
         {"", " Now give the 3 points or atoms defining the XY plane : ",
          "  X   Y   Z     : specifies point coordinates ", "  N             : specifies atom_number ",
          "  ATOM          : specifies first atom_name encountered in file",
          "  ATOM  NRES    : specifies atom_name & residue_number", ""})
      filemodule::write_line(Stream::console, line);
  }

  atomdirection(pm.ORIG, 0);
  const PointCode origin_code = ask_point_code();
  atomdirection(pm.DIRPT[0], 1);
  const PointCode first_code = ask_point_code();
  atomdirection(pm.DIRPT[1], 2);
  const PointCode second_code = ask_point_code();

  filemodule::write_line(Stream::check, "coordinates (before symmetry application, if any)");
  filemodule::write_line(Stream::check, "origin   " + fields_f(pm.ORIG, 9, 5));
  filemodule::write_line(Stream::check, "vector 1 " + fields_f(pm.DIRPT[0], 9, 5));
  filemodule::write_line(Stream::check, "vector 2 " + fields_f(pm.DIRPT[1], 9, 5));
  filemodule::write_line(Stream::check, "");
  filemodule::write_line(Stream::check, "sym for origin" + code_line(origin_code));
  filemodule::write_line(Stream::check, "");
  std::string rot_line = "rot_origin";
  const Mat3& r0 = mol.rot_sym[static_cast<std::size_t>(origin_code.number - 1)];
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 3; ++i) rot_line += fmt_f(r0[i][j], 9, 5);
  filemodule::write_line(Stream::check, rot_line);
  for (const Mat3& r : mol.rot_sym) {
    std::string line;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) line += fmt_f(r[i][j], 4, 0);
    filemodule::write_line(Stream::check, line);
  }

  pm.DIRPT[0] = apply_code(pm.DIRPT[0], first_code);
  pm.DIRPT[1] = apply_code(pm.DIRPT[1], second_code);
  pm.ORIG = apply_code(pm.ORIG, origin_code);

  filemodule::write_line(Stream::check, "Fractional coordinates of atoms: (after symm application, if any)");
  filemodule::write_line(Stream::check, "atom orig " + fields_f(pm.ORIG, 9, 3));
  filemodule::write_line(Stream::check, "atom dirX " + fields_f(pm.DIRPT[0], 9, 3));
  filemodule::write_line(Stream::check, "atom dirY " + fields_f(pm.DIRPT[1], 9, 3));
  filemodule::write_line(Stream::check, "done atomorig2d");
}

void atomoriggr(double& size) {
  auto& pm = planmodule::state;
  const auto& mol = params::mol;
  filemodule::write_line(Stream::check, "start atomoriggr");
  pm.DIRPT = {Vec3{1.0, 0.0, 0.0}, Vec3{0.0, 1.0, 0.0}};
  Vec3 hi{-kHuge, -kHuge, -kHuge}, lo{kHuge, kHuge, kHuge};
  bool any = false;
  for (int i = 0; i < mol.natom; ++i) {
    if (static_cast<std::size_t>(i) >= mol.maskatom.size() || mol.maskatom[static_cast<std::size_t>(i)] == 0)
      continue;
    any = true;
    const Vec3& x = mol.atom[static_cast<std::size_t>(i)].xyz;
    for (int k = 0; k < 3; ++k) {
      hi[k] = std::max(hi[k], x[k]);
      lo[k] = std::min(lo[k], x[k]);
    }
  }
  size = 0.0;
  if (any) {
    for (int k = 0; k < 3; ++k) {
      size = std::max(size, (hi[k] - lo[k]) * mol.cell[k]);
      pm.ORIG[k] = (hi[k] + lo[k]) / 2.0;
    }
  } else {
    pm.ORIG = {0.0, 0.0, 0.0};
  }
  // The square lies in the plane through the centre parallel to a and b, whatever the centre: its
  // direction points are taken relative to the centre.
  pm.DIRPT = {Vec3{pm.ORIG[0] + 1.0, pm.ORIG[1], pm.ORIG[2]}, Vec3{pm.ORIG[0], pm.ORIG[1] + 1.0, pm.ORIG[2]}};

  const std::string centre = " center of grid at : " + fields_f(pm.ORIG, 6, 2);
  const std::string extent =
      " molecule max dimension (direction a, b, c) :" + fmt_f(size, 5, 2) + " Angstrom ";
  detail::console_line(centre);
  detail::console_line(extent);
  filemodule::write_line(Stream::report, centre);
  filemodule::write_line(Stream::report, extent);
  calcul_option::state.plane_type = "XY ";
  filemodule::write_line(Stream::check, "done atomoriggr");
}

void atomorigxp(Vec3& xmax, Vec3& xmin, int nsym, std::string_view mode, std::span<const Mat3> rot,
                std::span<const Vec3> trans) {
  auto& pm = planmodule::state;
  auto& mol = params::mol;
  const auto& co = calcul_option::state;
  const char cls = co.calc_class.empty() ? ' ' : co.calc_class[0];
  const std::string kind = detail::padded(co.map_kind, 2);
  const std::string mode4 = detail::padded(mode, 4);
  filemodule::write_line(Stream::check, "start atomorigxp");

  const int n_op = (mode4 == "AUTO" || mode4 == "CELL") ? std::min(nsym, 1) : nsym;
  pm.DIRPT = {Vec3{1.0, 0.0, 0.0}, Vec3{0.0, 1.0, 0.0}};
  pm.ORIG = {0.0, 0.0, 0.0};
  xmax = {0.0, 0.0, 0.0};
  xmin = {0.0, 0.0, 0.0};
  calcul_option::state.plane_type = "XY ";
  const auto natom = static_cast<std::size_t>(mol.natom);
  mol.maskatom.resize(natom, 0);
  std::vector<int> maskshow(natom, 0);
  const bool all_selected =
      std::all_of(mol.maskatom.begin(), mol.maskatom.end(), [](int f) { return f != 0; });

  char answer = 'Y';
  if (cls != 'I' && cls != 'C') {
    if (mode4 == "CELL") {
      detail::console_line("");
    } else if (kind != "PT") {
      detail::console_line("");
      detail::console_line("  Selection of Atoms to define the Grid Limits : ");
      if (cls == 'B') {
        answer = 'N';
      } else {
        const std::string question =
            all_selected
                ? " Grid around all atoms ? [Y]/ N :"
                : " Grid around the same atoms selection as for property calculation ?      [Y] / N :";
        std::string word(1, ' ');
        const std::vector<std::string> allowed{"Y", "N"};
        shell::askanswer_char(word, "Y", 1, question, "  Your choice : ", 1, &allowed);
        answer = word[0];
      }
    }
  }

  int count = 0;
  if (cls == 'B') {
    pm.basin_atom = ask_centre_atom(kind == "XP" || kind == "XD"
                                        ? "the basin grid is centred on the middle of the selected atoms"
                                        : "the grid is placed around the selected atoms, as after a "
                                          "command other than BASI");
    // Without a centre atom the selected atoms place the grid, as in the runs of the other classes.
    if (pm.basin_atom < 1)
      for (std::size_t i = 0; i < natom; ++i) maskshow[i] = mol.maskatom[i] != 0 ? 1 : 0;
  } else if (answer == 'N') {
    std::vector<int> maskdumshow(static_cast<std::size_t>(std::max(mol.ndummy, 0)), 0);
    int ndummy_selected = 0;
    selection::selection(count, ndummy_selected, maskshow, maskdumshow);
    selection::store_flags(mol.maskatom, maskshow);
  } else {
    for (std::size_t i = 0; i < natom; ++i) {
      maskshow[i] = mol.maskatom[i] != 0 ? 1 : 0;
      count += maskshow[i];
    }
  }

  if (cls != 'I' && cls != 'C' && (kind == "CU" || kind == "IN")) {
    const bool all_now = std::all_of(mol.maskatom.begin(), mol.maskatom.end(), [](int f) { return f != 0; });
    if (!all_now) {
      std::string word(1, ' ');
      const std::vector<std::string> allowed{"A", "S"};
      shell::askanswer_char(
          word, "S", 1, "Do you want All or only Selected atoms to appear in the CUbe file ?      A / [S]",
          "  Your choice : ", 1, &allowed);
      if (word[0] == 'A') {
        detail::console_line("");
        detail::console_line("All atoms will appear in CUbe file ! ");
        detail::console_line("");
        std::fill(maskshow.begin(), maskshow.end(), 1);
        std::fill(mol.maskatom.begin(), mol.maskatom.end(), 1);
      } else {
        for (std::size_t i = 0; i < natom; ++i) maskshow[i] = mol.maskatom[i] != 0 ? 1 : 0;
      }
    }
    count = static_cast<int>(std::count(maskshow.begin(), maskshow.end(), 1));
  }

  xmax = {-kHuge, -kHuge, -kHuge};
  xmin = {kHuge, kHuge, kHuge};
  bool boxed = false;
  if (cls == 'B' && pm.basin_atom >= 1) {
    // A basin grid is centred on its centre atom: the cube and point limits then box that atom alone.
    xmax = model::position_of(pm.basin_atom);
    xmin = xmax;
    boxed = true;
  } else {
    boxed = flagged_extents(maskshow, n_op, rot, trans, xmax, xmin);
  }
  if (!boxed) {
    // Corners that no atom gives stay the largest doubles: every limit and default point built on
    // them would be infinite.
    boxed = flagged_extents(std::vector<int>(natom, 1), n_op, rot, trans, xmax, xmin);
    if (!boxed) xmax = xmin = Vec3{0.0, 0.0, 0.0};
    shell::tell_everywhere(boxed ? " ### warning: no atom is selected to place the grid: it is placed around "
                                   "all the atoms of the model"
                                 : " ### warning: the model has no atom to place the grid: it is placed at "
                                   "the origin of the cell");
  }
  if (cls == 'B')
    for (int k = 0; k < 3; ++k) pm.basin_centre[k] = (xmin[k] + xmax[k]) / 2.0;
  (void)count;

  if (cls != 'C' && cls != 'B') {
    Vec3 centre{}, dimension{};
    for (int k = 0; k < 3; ++k) {
      centre[k] = (xmin[k] + xmax[k]) * mol.cell[k] / 2.0;
      dimension[k] = (xmax[k] - xmin[k]) * mol.cell[k];
    }
    pm.ORIG = centre;
    if (detail::interactive()) {
      if (kind == "XP") {
        filemodule::write_line(Stream::console, "");
        filemodule::write_line(Stream::console, " Xplor Grid; axes system along a, b, c normalized ");
      }
    }
    const bool whole = std::all_of(maskshow.begin(), maskshow.end(), [](int f) { return f == 1; });
    report_box_centre(whole, centre, dimension, detail::interactive());
  }
  pm.ORIG = {0.0, 0.0, 0.0};
  filemodule::write_line(Stream::check, "done atomorigxp");
}

}  // namespace grids
