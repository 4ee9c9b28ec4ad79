// The GRID command: its dialogue, the reading and conformity checks of 3D grids, the point-wise
// operations and the output in the input's format; planar files, STAT, MASK and the Fourier
// operations are handed to their own routines. One table of the operations says what each reads,
// asks and leaves; the command runs its steps from it.
#include "gridtools/gridmanip.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "grids/cube_file.hpp"              // for writgridcube
#include "grids/grid_atom.hpp"              // for grid_atom
#include "grids/grid_file_io.hpp"           // for trim
#include "grids/map3d.hpp"                  // for map, read_3dmap
#include "grids/xplor_file.hpp"             // for writgridxp
#include "gridtools/grid_arithmetic.hpp"    // for combine, transform, shrink, swap_axes
#include "gridtools/grid_fourier.hpp"       // for gridmanip_four, gridmanip_fft
#include "gridtools/grid_geometry.hpp"      // for warn_nodes_on_cube_nuclei
#include "gridtools/grid_mask_list.hpp"     // for grid_manip_mask
#include "gridtools/grid_stat.hpp"          // for grid_manip_stat
#include "gridtools/planar_arithmetic.hpp"  // for gridmaniplan
#include "lib/fortran_format.hpp"           // for fmt_i, fmt_f, free_int
#include "model/molecule_module.hpp"        // for molecule (the atoms of a cube file)
#include "shell/askopenfile.hpp"            // for askopenfile, left_file_question
#include "shell/dialogue.hpp"               // for askanswer_char, askanswer_real
#include "shell/errors.hpp"                 // for errorw
#include "shell/filemodule.hpp"             // for the file table
#include "shell/path_text.hpp"              // for diremove
#include "shell/run_mode.hpp"               // for interactive, notes_stream
#include "shell/writers.hpp"                // for console, line_open, write_line

namespace gridtools {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

namespace {

constexpr Stream unit_grid1 = Stream{70};
constexpr Stream unit_grid2 = Stream{71};
constexpr Stream unit_output = Stream{72};
constexpr Stream unit_mask = Stream{73};

// ---------------------------------------------------------------------------------------------
// The formats and the operations.

// What stands behind a format answer.
enum class Files { cube, xplor, planar, none };

struct FormatRow {
  std::string_view key;
  Files files;
};

// In the order the format question lists its answers. PS has no grid file behind it: its dialogue
// runs as for the 3D formats, so that a commands file stays in step, and no grid is read or written.
constexpr std::array<FormatRow, 4> formats{{
    {"PL", Files::planar},
    {"XP", Files::xplor},
    {"CU", Files::cube},
    {"PS", Files::none},
}};

// What an operation reads.
enum class Inputs {
  one_grid,       // grid #1
  two_grids,      // grid #1 and grid #2, whose name defaults to grid #1's
  grid_and_mask,  // grid #1 and a 0/1 mask file, read as grid #2
  cell_grid,      // one grid covering a unit cell, read at once and transformed
};

// The question an operation asks after its grid files.
enum class Question {
  none,
  factor,         // the multiplying factor
  axis_pair,      // the two axes to exchange
  optional_mask,  // whether a 0/1 mask grid limits the statistics, and its file (not on planar grids)
  four_ranges,    // the H, K, L ranges of the direct sums
  fft_output,     // the resolution limit and the layout of the coefficient list
};

// What an operation leaves.
enum class Result {
  grid,               // an output grid in the input's format
  statistics,         // report lines only
  point_list,         // the points that the mask selects
  structure_factors,  // a list of coefficients
};

struct OperationRow {
  std::string_view key;  // the answer, without its trailing blanks
  Operation arithmetic;  // the point-wise arithmetic; none where another routine does the work
  Inputs inputs;
  Question question;
  bool planar;  // also done on planar grid files
  Result result;
  int menu_place;  // its line in the printed menu (from 1); 0 for an operation not listed
  std::string_view menu_line;
};

// In the order the operation question lists its answers.
constexpr std::array<OperationRow, 16> operations{{
    {"PLUS", Operation::plus, Inputs::two_grids, Question::none, true, Result::grid, 1,
     " ADDITION       OF  2 GRIDS :  PLUS"},
    {"DIFF", Operation::diff, Inputs::two_grids, Question::none, true, Result::grid, 2,
     " DIFFERENCE BETWEEN 2 GRIDS :  DIFF"},
    {"MULT", Operation::mult, Inputs::two_grids, Question::none, true, Result::grid, 3,
     " MULTIPLICATION OF  2 GRIDS :  MULT"},
    {"DIVI", Operation::divi, Inputs::two_grids, Question::none, true, Result::grid, 4,
     " DIVISION OF        2 GRIDS :  DIVI"},
    {"SCAL", Operation::scal, Inputs::one_grid, Question::factor, true, Result::grid, 5,
     " SCALING            1 GRID  :  SCAL"},
    {"ABS", Operation::abs, Inputs::one_grid, Question::none, false, Result::grid, 6,
     " ABSOLUTE VALUES    1 GRID  :  ABS"},
    {"STAT", Operation::none, Inputs::two_grids, Question::optional_mask, true, Result::statistics, 8,
     " STATISTICS ON 1 or 2 GRIDS :  STAT"},
    {"FOUR", Operation::none, Inputs::cell_grid, Question::four_ranges, false, Result::structure_factors, 10,
     " FOURier of 3D grid         :  FOUR"},
    {"FFT", Operation::none, Inputs::cell_grid, Question::fft_output, false, Result::structure_factors, 11,
     " FAST FOURier of 3D grid    :  FFT"},
    {"MULP", Operation::mulp, Inputs::two_grids, Question::none, false, Result::grid, 0, ""},
    {"MASK", Operation::none, Inputs::grid_and_mask, Question::none, false, Result::point_list, 9,
     " EXTRACT 1 GRID USING 1 MASK:  MASK"},
    {"POSM", Operation::posm, Inputs::two_grids, Question::none, false, Result::grid, 0, ""},
    {"INTE", Operation::inte, Inputs::one_grid, Question::none, false, Result::grid, 0, ""},
    {"LOG", Operation::log, Inputs::one_grid, Question::none, true, Result::grid, 7,
     " LOG_10 VALUES      1 GRID  :  LOG"},
    {"SWAP", Operation::swap, Inputs::one_grid, Question::axis_pair, false, Result::grid, 0, ""},
    {"SHAR", Operation::shar, Inputs::one_grid, Question::none, false, Result::grid, 0, ""},
}};

// The allowed answers of a question, each blank padded to the answer's length.
template <std::size_t N, typename Row>
std::vector<std::string> allowed_keys(const std::array<Row, N>& rows, std::size_t length) {
  std::vector<std::string> keys;
  for (const Row& r : rows) {
    std::string key(r.key);
    key.resize(length, ' ');
    keys.push_back(key);
  }
  return keys;
}

// The answers of one command.
struct Answers {
  std::string grid1, grid2, output, mask;  // file names; grid2 is the mask 0/1 file of MASK
  double factor = 1.0;
  std::string axis_pair = std::string(2, ' ');
  bool use_mask = false;
};

// The records of one command on 3D grids.
struct Grids {
  map_::map grid1, grid2, mask, output;
  molecule_module::molecule mol1, mol2;  // the atoms of cube files: grid #1 (and the mask), grid #2
  char integer_map = ' ';                // I: an X-PLOR output written as an integer map
};

// ---------------------------------------------------------------------------------------------
// Files.

using filemodule::console;

std::string trim(std::string_view t) { return grids::fileio::trim(t); }

// A file question of the command. From a commands file the question leaves its line open in the
// report: the name opened ends it, so that the report records every file the command read or wrote
// (and the next line written there does not run on after the question).
void ask_file(Stream unit, std::string& name, std::string_view question, std::string_view status,
              std::optional<int> offer_default = std::nullopt,
              std::optional<std::string_view> default_name = std::nullopt) {
  shell::askopenfile(unit, name, question, status, offer_default, default_name);
  if (!filemodule::line_open(Stream::report)) return;
  std::string shown = trim(name);
  shell::diremove(shown);
  filemodule::write_line(Stream::report, shown);
}

// Leaves the command without a result: nothing read is kept, nothing is written.
void leave(Stream msg) {
  for (Stream u : {unit_grid1, unit_grid2, unit_output, unit_mask}) filemodule::close_unit(u);
  filemodule::write_line(msg, " GRID: no file given, the command is left");
}

// The end of a command in the format PS, which reads and writes no grid.
void end_without_grid(Stream msg) {
  for (Stream u : {unit_grid1, unit_grid2, unit_output, unit_mask}) filemodule::close_unit(u);
  filemodule::write_line(
      msg, " GRID: the format PS has no grid file reader or writer: no grid is read or written");
  filemodule::write_line(Stream::check, "finished grid manip");
}

// ---------------------------------------------------------------------------------------------
// The dialogue.

void print_menu_formats() {
  console("");
  console("  MANIPULATION OF GRID MAPS.   ENTER FORMAT :");
  console("  3D  Gaussian cube        [CU]");
  console("  3D  X-PLOR CNS map       (XP)");
  console("  2D  Qubrex planar grid   (PL)");
}

// The listed operations in menu order; a transform of a unit-cell grid only for the 3D grid files.
void print_menu_operations(const FormatRow& format) {
  const bool grid_3d = format.files == Files::cube || format.files == Files::xplor;
  console("");
  for (int place = 1; place <= static_cast<int>(operations.size()); ++place)
    for (const OperationRow& row : operations)
      if (row.menu_place == place && (grid_3d || row.inputs != Inputs::cell_grid)) console(row.menu_line);
}

const FormatRow& ask_format(bool interactive) {
  if (interactive) print_menu_formats();
  std::string answer(2, ' ');
  const std::vector<std::string> keys = allowed_keys(formats, 2);
  shell::askanswer_char(answer, "CU", 1, "  Your choice [CU] : ", "  Manipulate Maps in : ", 2, &keys);
  const auto row =
      std::find_if(formats.begin(), formats.end(), [&](const FormatRow& f) { return f.key == trim(answer); });
  return row != formats.end() ? *row : formats[2];
}

const OperationRow& ask_operation(bool interactive, const FormatRow& format) {
  if (interactive) print_menu_operations(format);
  std::string answer(4, ' ');
  const std::vector<std::string> keys = allowed_keys(operations, 4);
  shell::askanswer_char(answer, "DIFF", 1, "  Your choice [DIFF] ? ", "  Operation : ", 4, &keys);
  const auto row = std::find_if(operations.begin(), operations.end(),
                                [&](const OperationRow& r) { return r.key == trim(answer); });
  return row != operations.end() ? *row : operations[1];
}

// Planar grid files take only the operations the planar arithmetic does.
void refuse_on_planar_grids(const OperationRow& row, const FormatRow& format) {
  if (format.files != Files::planar || row.planar) return;
  const std::string key(row.key);
  if (row.inputs == Inputs::cell_grid)
    shell::errorw(0, " GRID " + key + " transforms a 3D grid of one unit cell",
                  " give a cube (CU) or X-PLOR (XP) grid", "");
  shell::errorw(0, " GRID " + key + " is not defined for planar grids",
                " planar grids take PLUS, DIFF, MULT, DIVI, SCAL, LOG and STAT", "");
}

// The grid files of the operation; false when a question was given up.
bool ask_grid_files(const OperationRow& row, Answers& a) {
  switch (row.inputs) {
    case Inputs::one_grid:
      ask_file(unit_grid1, a.grid1, "--> Grid file name ?", "old");
      return !shell::left_file_question(a.grid1);
    case Inputs::grid_and_mask:
      ask_file(unit_grid1, a.grid1, "--> Grid file name ?", "old");
      if (shell::left_file_question(a.grid1)) return false;
      filemodule::close_unit(unit_grid2);
      ask_file(unit_grid2, a.grid2, "--> Mask 0/1 file name ?", "old");
      return !shell::left_file_question(a.grid2);
    case Inputs::two_grids:
      ask_file(unit_grid1, a.grid1, "--> Grid file name#1 ?", "old");
      if (shell::left_file_question(a.grid1)) return false;
      a.grid2 = a.grid1;
      ask_file(unit_grid2, a.grid2, "--> Grid file name#2 ?", "old", 1);
      return !shell::left_file_question(a.grid2);
    case Inputs::cell_grid:
      break;
  }
  return true;
}

// The question the operation asks after its grid files.
void ask_operation_question(const OperationRow& row, const FormatRow& format, Answers& a) {
  if (row.question == Question::factor) {
    std::array<double, 1> f{1.0};
    const std::array<double, 1> d{1.0};
    shell::askanswer_real(f, "(F9.4)", d, " multiplying factor ?   [1.]", " multiplying factor ?   [1.]");
    a.factor = f[0];
  } else if (row.question == Question::axis_pair) {
    const std::vector<std::string> pairs{"XY", "YZ", "XZ"};
    shell::askanswer_char(a.axis_pair, "XZ", 1, " swap XY YZ or [XZ] ?", " swapping ", 2, &pairs);
  } else if (row.question == Question::optional_mask && format.files != Files::planar) {
    std::string answer(1, ' ');
    const std::vector<std::string> yn{"Y", "N"};
    shell::askanswer_char(answer, "N", 1, " Do you want to use a 0/1  MASK ?  [N] : ", " Use Mask: ", 1, &yn);
    a.use_mask = trim(answer) == "Y";
    if (!a.use_mask) return;
    ask_file(unit_mask, a.mask, "--> Mask Grid file name?", "old", 0, "blank");
    if (trim(a.mask).empty() || shell::left_file_question(a.mask))
      shell::errorw(0, " GRID STAT: no mask grid file is given", "", "");
  }
}

// The output file of the operation; false when the question was given up. Asked after the inputs
// and opened without emptying: it may name a grid read (a map updated in place), which keeps what
// it held until the result, computed from the grids in memory, is written whole (staged).
bool ask_output(Answers& a) {
  ask_file(unit_output, a.output, "-->Output Grid file name ?", "unknown");
  if (shell::left_file_question(a.output)) return false;
  filemodule::release_unit(unit_output);
  return true;
}

// ---------------------------------------------------------------------------------------------
// The Fourier transforms of a unit-cell grid: their own path, from the input question to the list.

void transform_cell_grid(const OperationRow& row, const FormatRow& format, Stream msg) {
  const bool fast = row.question == Question::fft_output;
  std::string input;
  ask_file(unit_output, input, "-->Input 3D-grid  ?", "old");
  if (shell::left_file_question(input)) return leave(msg);
  if (format.files == Files::none) {
    std::string output_name;
    ask_file(unit_output, output_name, "-->Output Fcalc file name ?", "new");
    if (shell::left_file_question(output_name)) return leave(msg);
    // Nothing is written into it: the name keeps what it held.
    filemodule::release_unit(unit_output);
    // The transform's own questions too, as for a grid read.
    if (fast)
      ask_fft_output();
    else
      ask_four_ranges();
    return end_without_grid(msg);
  }
  const GridFormat grid_format = format.files == Files::xplor ? GridFormat::xplor : GridFormat::cube;
  map_::map grid;
  molecule_module::molecule mol;
  map_::read_3dmap(unit_output, grid, mol, 1, msg, grid_format == GridFormat::cube ? "CUBE" : "XPLOR",
                   trim(input));
  if (!grid.associated) shell::errorw(0, " No grid could be read from file: " + trim(input));
  check_one_cell(grid, grid_format, trim(input), fast);
  if (grid_format == GridFormat::cube)
    warn_nodes_on_cube_nuclei(
        grid, mol, true, trim(input),
        " F(000) and every structure factor carry the error of that point: compare F(000)"
        " with the electrons of the cell",
        " compute the grid of the cell again with node counts that put no node on a"
        " nucleus");
  std::string output_name;
  // Status new: an existing file (the input included) is never emptied without a person agreeing.
  ask_file(unit_output, output_name, "-->Output Fcalc file name ?", "new");
  if (shell::left_file_question(output_name)) return leave(msg);
  if (fast)
    gridmanip_fft(grid, unit_output, grid_format, trim(input));
  else
    gridmanip_four(grid, unit_output, grid_format);
  filemodule::close_unit(unit_output);
  map_::destroy_map(grid, " input map");
}

// ---------------------------------------------------------------------------------------------
// The 3D grids: reading, checks, the operation and the output.

// The atoms of a cube file as the cube writer takes them: the atomic numbers and the positions as
// read (bohr), unconverted.
std::vector<grids::grid_atom> cube_atoms(const molecule_module::molecule& mol) {
  std::vector<grids::grid_atom> atoms;
  for (const auto& a : mol.atom) {
    grids::grid_atom g;
    g.Z = a.z_file;
    g.xyz = {a.xyz[0], a.xyz[1], a.xyz[2]};
    g.label = grids::fileio::fit(a.name.substr(0, std::min<std::size_t>(a.name.size(), 5)), 8);
    g.duplicate = 1;
    g.nres = 0;
    g.amu = 0.0;
    g.chem = "    ";
    atoms.push_back(g);
  }
  return atoms;
}

void read_grid(Stream unit, map_::map& m, molecule_module::molecule& mol, GridFormat format,
               const std::string& name) {
  map_::read_3dmap(unit, m, mol, 1, Stream::report, format == GridFormat::cube ? "cube" : "xplo", trim(name));
  if (!m.associated) shell::errorw(0, " No grid could be read from file: " + trim(name));
}

std::string counts(const std::array<int, 3>& n, int width) {
  return fmt_i(n[0], width) + fmt_i(n[1], width) + fmt_i(n[2], width);
}

// The optional mask of STAT, grid #1, and grid #2 of the operations that read two.
void read_grids(const OperationRow& row, const Answers& a, GridFormat format, Grids& g) {
  if (a.use_mask) {
    read_grid(unit_mask, g.mask, g.mol1, format, a.mask);
    console("mask grid was read");
    filemodule::close_unit(unit_mask);
  }
  read_grid(unit_grid1, g.grid1, g.mol1, format, a.grid1);
  if (a.use_mask && g.mask.nbox != g.grid1.nbox)
    shell::errorw(0, " GRID STAT: the mask grid and grid #1 differ in size",
                  " mask:" + counts(g.mask.nbox, 5), " grid #1:" + counts(g.grid1.nbox, 5));
  if (row.inputs != Inputs::one_grid) read_grid(unit_grid2, g.grid2, g.mol2, format, a.grid2);
}

// Two grids combine point by point only with the same counts and origin; cells that differ are
// shown and the output takes grid #1's.
void check_conformity(const map_::map& grid1, const map_::map& grid2) {
  if (grid1.nbox != grid2.nbox)
    shell::errorw(0, "", " dimensions:" + counts(grid1.nbox, 4) + std::string(8, ' ') + counts(grid2.nbox, 4),
                  " The 2 map dimensions do not conform !");
  bool cells_differ = false;
  for (int c = 0; c < 6; ++c) cells_differ = cells_differ || std::abs(grid1.mcell[c] - grid2.mcell[c]) > 0.1;
  if (cells_differ) {
    filemodule::write_free(Stream::console, "Warning the 2 unit cells do not conform");
    for (const auto* g : {&grid1, &grid2}) {
      std::string line = g == &grid1 ? "cell #1 :" : "cell #2 :";
      for (int c = 0; c < 3; ++c) line += fmt_f(g->mcell[c], 8, 3);
      for (int c = 3; c < 6; ++c) line += fmt_f(g->mcell[c], 8, 2);
      console(line);
    }
  }
  for (int c = 0; c < 3; ++c)
    if (std::abs(grid2.origin[c] - grid1.origin[c]) > static_cast<double>(0.01f))
      shell::errorw(0, " 2 origins do not conform !!", "", "");
}

void combine_two_grids(const OperationRow& row, Grids& g) {
  if (row.arithmetic == Operation::divi &&
      std::any_of(g.grid2.grid.begin(), g.grid2.grid.end(), [](double v) { return v == 0.0; }))
    filemodule::write_free(Stream::console, "Warning: Division by 0, (0 replaced by 1E-12)");
  if (row.arithmetic == Operation::posm) {
    filemodule::write_free(Stream::console, "= G1  when   G2 >= 0");
    filemodule::write_free(Stream::console, "= 0   when   G2 <  0");
  }
  combine(row.arithmetic, g.output.grid, g.grid2.grid);
}

// Which axes SWAP exchanges: XY 0-1, YZ 1-2, XZ 0-2.
std::array<int, 2> swap_pair(std::string_view answer) {
  const std::string a = trim(answer);
  if (a == "XY") return {0, 1};
  if (a == "YZ") return {1, 2};
  return {0, 2};
}

// The whole header of a grid whose axes p and q are exchanged: counts, origin, cell divisions,
// cell lengths and the opposite angles, and the step vectors.
void swap_header(map_::map& m, int p, int q) {
  std::swap(m.nbox[p], m.nbox[q]);
  std::swap(m.origin[p], m.origin[q]);
  std::swap(m.ncell[p], m.ncell[q]);
  std::swap(m.mcell[p], m.mcell[q]);
  std::swap(m.mcell[3 + p], m.mcell[3 + q]);
  std::swap(m.orient[p], m.orient[q]);
}

void transform_one_grid(const OperationRow& row, const Answers& a, Grids& g) {
  const std::array<int, 3> n = g.grid1.nbox;
  switch (row.arithmetic) {
    case Operation::scal:
    case Operation::abs:
    case Operation::log:
      transform(row.arithmetic, g.output.grid, a.factor);
      break;
    case Operation::shar:
      console(" rms of map" + fmt_f(shrink(g.output.grid), 9, 4) + counts(n, 4));
      break;
    case Operation::inte:
      g.integer_map = 'I';
      break;
    case Operation::swap: {
      const auto [p, q] = swap_pair(a.axis_pair);
      std::array<int, 3> s = n;
      std::swap(s[p], s[q]);
      map_::create_map(g.output, s, "output swapped map");
      g.output = g.grid1;
      g.output.grid = swap_axes(g.grid1.grid, n, p, q);
      swap_header(g.output, p, q);
      const auto free_counts = [](const std::array<int, 3>& c) {
        return fortran::free_int(c[0]) + " " + fortran::free_int(c[1]) + " " + fortran::free_int(c[2]);
      };
      filemodule::write_free(Stream::console, "map dimension: " + free_counts(n) + " -> " + free_counts(s));
      break;
    }
    default:
      break;
  }
}

// Runs the operation on the grids read and releases them; the output grid is left in g.output.
void run_operation(const OperationRow& row, const Answers& a, GridFormat format,
                   std::span<const grids::grid_atom> atoms, Grids& g) {
  if (row.result == Result::grid && row.arithmetic != Operation::swap) {
    map_::create_map(g.output, g.grid1.nbox, " output map");
    g.output = g.grid1;
  }
  if (row.inputs == Inputs::one_grid) {
    transform_one_grid(row, a, g);
    map_::destroy_map(g.grid1, " input map");
    filemodule::close_unit(unit_grid1);
    return;
  }
  if (row.result == Result::statistics)
    grid_manip_stat(g.grid1, g.grid2, g.mask, a.use_mask, a.grid1, a.grid2, format);
  else if (row.result == Result::point_list)
    grid_manip_mask(atoms, g.grid1, g.grid2, format, a.output);
  else
    combine_two_grids(row, g);
  map_::destroy_map(g.grid1, " input map 1");
  map_::destroy_map(g.grid2, " input map 2");
  filemodule::close_unit(unit_grid1);
  filemodule::close_unit(unit_grid2);
}

void write_output(const std::string& name, GridFormat format, std::span<const grids::grid_atom> atoms,
                  Grids& g) {
  if (const filemodule::FileOutcome opened =
          filemodule::open_unit(unit_output, trim(name), filemodule::OpenMode::staged);
      !opened)
    shell::errorw(0, " cannot open the output grid file: " + trim(name), " " + opened.words);
  const auto& o = g.output;
  if (format == GridFormat::cube) {
    const lib::Vec3 steps{o.mcell[0] / (o.nbox[0] - 1), o.mcell[1] / (o.nbox[1] - 1),
                          o.mcell[2] / (o.nbox[2] - 1)};
    grids::writgridcube(unit_output, "X", "MAN", "", "", steps, o.origin, o.nbox[0], o.nbox[1], o.nbox[2],
                        o.grid, o.mcell, static_cast<int>(atoms.size()), atoms);
  } else {
    grids::Index3 start{}, end{};
    for (int i = 0; i < 3; ++i) {
      start[i] = static_cast<int>(o.origin[i]);
      end[i] = start[i] + o.nbox[i] - 1;
    }
    grids::writgridxp(unit_output, g.integer_map, "", "", o.ncell, start, end, o.nbox[0], o.nbox[1],
                      o.nbox[2], o.grid, o.mcell);
  }
  map_::destroy_map(g.output, " output map");
  filemodule::close_unit(unit_output);
}

void run_on_3d_grids(const OperationRow& row, const Answers& a, GridFormat format) {
  Grids g;
  read_grids(row, a, format, g);
  const std::vector<grids::grid_atom> atoms =
      format == GridFormat::cube ? cube_atoms(g.mol1) : std::vector<grids::grid_atom>{};
  const std::array<int, 3>& n = g.grid1.nbox;
  if (row.result == Result::grid && format == GridFormat::cube && (n[0] < 2 || n[1] < 2 || n[2] < 2))
    shell::errorw(0, " GRID: a cube output needs at least 2 points along each axis",
                  " grid #1 has" + counts(n, 5) + " points", "");
  if (row.inputs != Inputs::one_grid) check_conformity(g.grid1, g.grid2);
  if (row.result == Result::statistics && format == GridFormat::cube) {
    // The integrals of the statistics are sums over the nodes, as the node sums of a map.
    const auto warn = [](const map_::map& m, const molecule_module::molecule& mol, const std::string& name) {
      warn_nodes_on_cube_nuclei(m, mol, false, trim(name),
                                " the summation over volume is dominated by that point and meaningless at"
                                " this step",
                                " move the grid or change its step, or integrate the density with INTE (Z5 or"
                                " ZC)",
                                NodeJudgement::weight_in_sum);
    };
    warn(g.grid1, g.mol1, a.grid1);
    if (a.grid2 != a.grid1) warn(g.grid2, g.mol2, a.grid2);
  }
  run_operation(row, a, format, atoms, g);
  if (row.result == Result::grid) {
    if (refuse_overflowing_output(row.key, g.output.grid, a.output))
      map_::destroy_map(g.output, " output map");
    else
      write_output(a.output, format, atoms, g);
  }
  filemodule::write_line(Stream::check, "finished grid manip");
}

}  // namespace

void gridmanip() {
  const bool interactive = filemodule::interactive();
  filemodule::write_line(Stream::check, " gridmanip");
  filemodule::write_line(Stream::report, " GRID HANDLING");
  const Stream msg = filemodule::notes_stream();

  const FormatRow& format = ask_format(interactive);
  const OperationRow& row = ask_operation(interactive, format);
  refuse_on_planar_grids(row, format);
  if (row.inputs == Inputs::cell_grid) return transform_cell_grid(row, format, msg);

  Answers answers;
  if (!ask_grid_files(row, answers)) return leave(msg);
  // The operations handed whole to another routine say that their grids are being read.
  if (row.result == Result::statistics || row.result == Result::point_list)
    filemodule::write_line(msg, " reading map(s) ...");
  ask_operation_question(row, format, answers);
  if (row.result != Result::statistics && !ask_output(answers)) return leave(msg);

  switch (format.files) {
    case Files::none:
      return end_without_grid(msg);
    case Files::planar:
      return gridmaniplan(row.key, answers.grid1, answers.grid2, answers.output, unit_grid1, unit_grid2,
                          unit_output, answers.factor);
    case Files::cube:
      return run_on_3d_grids(row, answers, GridFormat::cube);
    case Files::xplor:
      return run_on_3d_grids(row, answers, GridFormat::xplor);
  }
}

}  // namespace gridtools
