// The GRID command: its dialogue, the reading and conformity checks of 3D grids, the point-wise
// operations and the output in the input's format; planar files, STAT, MASK and the Fourier
// operations are handed to their own routines.
#include "gridtools/gridmanip.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "grids/cube_file.hpp"              // for writgridcube
#include "grids/grid_atom.hpp"              // for grid_atom
#include "grids/grid_file_io.hpp"           // for trim
#include "grids/map3d.hpp"                  // for map, read_3dmap
#include "grids/xplor_file.hpp"             // for writgridxp
#include "gridtools/grid_arithmetic.hpp"    // for combine, transform, shrink, swap_axes
#include "gridtools/grid_fourier.hpp"       // for gridmanip_four, gridmanip_fft
#include "gridtools/grid_mask_list.hpp"     // for grid_manip_mask
#include "gridtools/grid_stat.hpp"          // for grid_manip_stat
#include "gridtools/planar_arithmetic.hpp"  // for gridmaniplan
#include "lib/fortran_format.hpp"           // for fmt_i, fmt_f, free_int
#include "model/molecule_module.hpp"        // for molecule (the atoms of a cube file)
#include "shell/askopenfile.hpp"            // for askopenfile
#include "shell/dialogue.hpp"               // for askanswer_char, askanswer_real
#include "shell/errors.hpp"                 // for errorw
#include "shell/paths.hpp"                  // for diremove

namespace gridtools {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;

namespace {

constexpr Stream unit_grid1 = Stream{70};
constexpr Stream unit_grid2 = Stream{71};
constexpr Stream unit_output = Stream{72};
constexpr Stream unit_mask = Stream{73};

void console(std::string_view text) { filemodule::write_line(Stream::console, text); }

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

// True when two names lead to the same file (a relative and an absolute name, a link).
bool same_file(const std::string& a, const std::string& b) {
  if (trim(a).empty() || trim(b).empty()) return false;
  std::error_code ec;
  if (std::filesystem::equivalent(trim(a), trim(b), ec)) return true;
  return std::filesystem::weakly_canonical(trim(a), ec) == std::filesystem::weakly_canonical(trim(b), ec);
}

void print_menus_format() {
  console("");
  console("  MANIPULATION OF GRID MAPS.   ENTER FORMAT :");
  console("  3D  Gaussian cube        [CU]");
  console("  3D  X-PLOR CNS map       (XP)");
  console("  2D  Qubrex planar grid   (PL)");
}

void print_menu_operations(bool fourier) {
  console("");
  for (const char* line : {" ADDITION       OF  2 GRIDS :  PLUS", " DIFFERENCE BETWEEN 2 GRIDS :  DIFF",
                           " MULTIPLICATION OF  2 GRIDS :  MULT", " DIVISION OF        2 GRIDS :  DIVI",
                           " SCALING            1 GRID  :  SCAL", " ABSOLUTE VALUES    1 GRID  :  ABS",
                           " LOG_10 VALUES      1 GRID  :  LOG", " STATISTICS ON 1 or 2 GRIDS :  STAT",
                           " EXTRACT 1 GRID USING 1 MASK:  MASK"})
    console(line);
  if (fourier) {
    console(" FOURier of 3D grid         :  FOUR");
    console(" FAST FOURier of 3D grid    :  FFT");
  }
}

// The atoms of a cube file as the cube writer takes them: positions as read (bohr), unconverted.
std::vector<grids::grid_atom> cube_atoms(const molecule_module::molecule& mol) {
  std::vector<grids::grid_atom> atoms;
  for (const auto& a : mol.atom) {
    grids::grid_atom g;
    g.Z = static_cast<int>(a.pop[0]);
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

// Ends the run when the output names one of the inputs: writing it would destroy the input.
void refuse_output_on_input(const std::string& output, const std::vector<std::string>& inputs) {
  for (const auto& input : inputs) {
    if (!same_file(output, input)) continue;
    filemodule::release_unit(unit_output);
    shell::errorw(0, " The output file is one of the input files: " + trim(output),
                  " an input grid would be overwritten", " give another output file name");
  }
}

void read_grid(Stream unit, map_::map& m, molecule_module::molecule& mol, GridFormat format,
               const std::string& name) {
  map_::read_3dmap(unit, m, mol, 1, Stream::report, format == GridFormat::cube ? "cube" : "xplo", trim(name));
  if (!m.associated) shell::errorw(0, " No grid could be read from file: " + trim(name));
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

// The words with which a person gives up a file question.
bool gave_up(const std::string& name) {
  const std::string t = trim(name);
  return t == "EXIT" || t.compare(0, 4, "exit") == 0;
}

// Leaves the command without a result: nothing read is kept, nothing is written.
void leave(Stream msg) {
  for (Stream u : {unit_grid1, unit_grid2, unit_output, unit_mask}) filemodule::close_unit(u);
  filemodule::write_line(msg, " GRID: no file given, the command is left");
}

}  // namespace

void gridmanip() {
  auto& fm = filemodule::state;
  const bool interactive = fm.inpexist == 0;
  filemodule::write_line(Stream::check, " gridmanip");
  filemodule::write_line(Stream::report, " GRID HANDLING");
  const Stream msg = interactive ? Stream::console : Stream::report;
  double factor = 1.0;
  bool use_mask = false;
  char integer_map = ' ';

  if (interactive) print_menus_format();
  std::string format_answer(2, ' ');
  const std::vector<std::string> formats{"PL", "XP", "CU", "PS"};
  shell::askanswer_char(format_answer, "CU", 1, "  Your choice [CU] : ", "  Manipulate Maps in : ", 2,
                        &formats);
  const std::string format_key = trim(format_answer);
  const bool planar = format_key == "PL";
  if (interactive) print_menu_operations(!planar && format_key != "PS");

  std::string op_answer(4, ' ');
  const std::vector<std::string> keywords{"PLUS", "DIFF", "MULT", "DIVI", "SCAL", "ABS ", "STAT", "FOUR",
                                          "FFT ", "MULP", "MASK", "POSM", "INTE", "LOG ", "SWAP", "SHAR"};
  shell::askanswer_char(op_answer, "DIFF", 1, "  Your choice [DIFF] ? ", "  Operation : ", 4, &keywords);
  const std::string key = trim(op_answer);

  // The format PS has no grid file behind it: its dialogue runs as for the 3D formats, so that a
  // commands file stays in step, and no grid is read or written.
  const bool no_format = format_key == "PS";
  auto end_without_grid = [&] {
    for (Stream u : {unit_grid1, unit_grid2, unit_output, unit_mask}) filemodule::close_unit(u);
    filemodule::write_line(
        msg, " GRID: the format PS has no grid file reader or writer: no grid is read or written");
    filemodule::write_line(Stream::check, "finished grid manip");
  };
  if (planar && (key == "FOUR" || key == "FFT"))
    shell::errorw(0, " GRID " + key + " transforms a 3D grid of one unit cell",
                  " give a cube (CU) or X-PLOR (XP) grid", "");
  if (planar && !planar_keyword(key))
    shell::errorw(0, " GRID " + key + " is not defined for planar grids",
                  " planar grids take PLUS, DIFF, MULT, DIVI, SCAL, LOG and STAT", "");
  const GridFormat format = format_key == "XP" ? GridFormat::xplor : GridFormat::cube;

  map_::map grid1, grid2, mask, output;
  molecule_module::molecule mol1, mol2;

  if (key == "FOUR" || key == "FFT") {
    std::string input;
    ask_file(unit_output, input, "-->Input 3D-grid  ?", "old");
    if (gave_up(input)) return leave(msg);
    if (no_format) {
      std::string output_name;
      ask_file(unit_output, output_name, "-->Output Fcalc file name ?", "new");
      if (gave_up(output_name)) return leave(msg);
      // Nothing is written into it: the name keeps what it held.
      filemodule::release_unit(unit_output);
      // The transform's own questions too, as for a grid read.
      if (key == "FOUR")
        ask_four_ranges();
      else
        ask_fft_output();
      return end_without_grid();
    }
    map_::read_3dmap(unit_output, grid1, mol1, 1, msg, format == GridFormat::cube ? "CUBE" : "XPLOR",
                     trim(input));
    if (!grid1.associated) shell::errorw(0, " No grid could be read from file: " + trim(input));
    check_one_cell(grid1, format, trim(input), key == "FFT");
    std::string output_name;
    // Status new: an existing file (the input included) is never emptied without a person agreeing.
    ask_file(unit_output, output_name, "-->Output Fcalc file name ?", "new");
    if (gave_up(output_name)) return leave(msg);
    if (key == "FOUR") {
      gridmanip_four(grid1, unit_output, format);
    } else {
      gridmanip_fft(grid1, unit_output, format);
    }
    filemodule::close_unit(unit_output);
    map_::destroy_map(grid1, " input map");
    return;
  }

  const Operation op = operation_of(key);
  const bool one_grid = op == Operation::scal || op == Operation::abs || op == Operation::inte ||
                        op == Operation::log || op == Operation::swap || op == Operation::shar;
  const bool stat = key == "STAT";
  const bool mask_list = key == "MASK";
  std::string name1, name2, out_name, mask_name;
  std::string swap_answer(2, ' ');

  if (one_grid) {
    ask_file(unit_grid1, name1, "--> Grid file name ?", "old");
    if (gave_up(name1)) return leave(msg);
    if (op == Operation::scal) {
      std::array<double, 1> f{1.0};
      const std::array<double, 1> d{1.0};
      shell::askanswer_real(f, "(F9.4)", d, " multiplying factor ?   [1.]", " multiplying factor ?   [1.]");
      factor = f[0];
    }
    if (op == Operation::swap) {
      const std::vector<std::string> pairs{"XY", "YZ", "XZ"};
      shell::askanswer_char(swap_answer, "XZ", 1, " swap XY YZ or [XZ] ?", " swapping ", 2, &pairs);
    }
  } else if (mask_list) {
    ask_file(unit_grid1, name1, "--> Grid file name ?", "old");
    if (gave_up(name1)) return leave(msg);
    filemodule::close_unit(unit_grid2);
    ask_file(unit_grid2, name2, "--> Mask 0/1 file name ?", "old");
    if (gave_up(name2)) return leave(msg);
    filemodule::write_line(msg, " reading map(s) ...");
  } else {
    ask_file(unit_grid1, name1, "--> Grid file name#1 ?", "old");
    if (gave_up(name1)) return leave(msg);
    name2 = name1;
    ask_file(unit_grid2, name2, "--> Grid file name#2 ?", "old", 1);
    if (gave_up(name2)) return leave(msg);
    if (stat) filemodule::write_line(msg, " reading map(s) ...");
  }

  if (stat && !planar) {
    std::string answer(1, ' ');
    const std::vector<std::string> yn{"Y", "N"};
    shell::askanswer_char(answer, "N", 1, " Do you want to use a 0/1  MASK ?  [N] : ", " Use Mask: ", 1, &yn);
    use_mask = trim(answer) == "Y";
    if (use_mask) {
      ask_file(unit_mask, mask_name, "--> Mask Grid file name?", "old", 0, "blank");
      if (trim(mask_name).empty() || trim(mask_name) == "EXIT" || trim(mask_name).compare(0, 4, "exit") == 0)
        shell::errorw(0, " GRID STAT: no mask grid file is given", "", "");
    }
  }

  if (!stat) {
    // Asked after the inputs and opened without emptying: a name that is an input is refused
    // before anything is written, and the output is emptied only when the result is ready.
    ask_file(unit_output, out_name, "-->Output Grid file name ?", "unknown");
    if (gave_up(out_name)) return leave(msg);
    refuse_output_on_input(out_name, {name1, name2});
    // The name keeps what it held until the result is written (staged, below).
    filemodule::release_unit(unit_output);
  }

  if (no_format) return end_without_grid();

  if (planar) {
    gridmaniplan(op_answer, name1, name2, out_name, unit_grid1, unit_grid2, unit_output, factor);
    return;
  }

  if (use_mask) {
    read_grid(unit_mask, mask, mol1, format, mask_name);
    console("mask grid was read");
    filemodule::close_unit(unit_mask);
  }
  read_grid(unit_grid1, grid1, mol1, format, name1);
  const int nx = grid1.nbox[0], ny = grid1.nbox[1], nz = grid1.nbox[2];
  if (use_mask && mask.nbox != grid1.nbox)
    shell::errorw(0, " GRID STAT: the mask grid and grid #1 differ in size",
                  " mask:" + fmt_i(mask.nbox[0], 5) + fmt_i(mask.nbox[1], 5) + fmt_i(mask.nbox[2], 5),
                  " grid #1:" + fmt_i(nx, 5) + fmt_i(ny, 5) + fmt_i(nz, 5));
  if (!one_grid) read_grid(unit_grid2, grid2, mol2, format, name2);
  const std::vector<grids::grid_atom> atoms =
      format == GridFormat::cube ? cube_atoms(mol1) : std::vector<grids::grid_atom>{};
  const bool writes_grid = !stat && !mask_list;
  if (writes_grid && format == GridFormat::cube && (nx < 2 || ny < 2 || nz < 2))
    shell::errorw(0, " GRID: a cube output needs at least 2 points along each axis",
                  " grid #1 has" + fmt_i(nx, 5) + fmt_i(ny, 5) + fmt_i(nz, 5) + " points", "");

  if (!one_grid) {
    const bool sizes_differ = grid1.nbox != grid2.nbox;
    if (sizes_differ) {
      const std::string dims = " dimensions:" + fmt_i(nx, 4) + fmt_i(ny, 4) + fmt_i(nz, 4) +
                               std::string(8, ' ') + fmt_i(grid2.nbox[0], 4) + fmt_i(grid2.nbox[1], 4) +
                               fmt_i(grid2.nbox[2], 4);
      shell::errorw(0, "", dims, " The 2 map dimensions do not conform !");
    }
    bool cells_differ = false;
    for (int c = 0; c < 6; ++c)
      cells_differ = cells_differ || std::abs(grid1.mcell[c] - grid2.mcell[c]) > 0.1;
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

  if (op != Operation::swap && writes_grid) {
    map_::create_map(output, grid1.nbox, " output map");
    output = grid1;
  }

  if (!one_grid) {
    if (stat) {
      grid_manip_stat(grid1, grid2, mask, use_mask, name1, name2, format);
    } else if (mask_list) {
      grid_manip_mask(atoms, grid1, grid2, format, out_name);
    } else {
      if (op == Operation::divi) {
        if (std::any_of(grid2.grid.begin(), grid2.grid.end(), [](double v) { return v == 0.0; }))
          filemodule::write_free(Stream::console, "Warning: Division by 0, (0 replaced by 1E-12)");
      }
      if (op == Operation::posm) {
        filemodule::write_free(Stream::console, "= G1  when   G2 >= 0");
        filemodule::write_free(Stream::console, "= 0   when   G2 <  0");
      }
      combine(op, output.grid, grid2.grid);
    }
    map_::destroy_map(grid1, " input map 1");
    map_::destroy_map(grid2, " input map 2");
    filemodule::close_unit(unit_grid1);
    filemodule::close_unit(unit_grid2);
  } else {
    if (op == Operation::scal || op == Operation::abs || op == Operation::log)
      transform(op, output.grid, factor);
    if (op == Operation::shar) {
      const double rms = shrink(output.grid);
      console(" rms of map" + fmt_f(rms, 9, 4) + fmt_i(nx, 4) + fmt_i(ny, 4) + fmt_i(nz, 4));
    }
    if (op == Operation::inte) integer_map = 'I';
    if (op == Operation::swap) {
      const auto [p, q] = swap_pair(swap_answer);
      std::array<int, 3> s = grid1.nbox;
      std::swap(s[p], s[q]);
      map_::create_map(output, s, "output swapped map");
      output = grid1;
      output.grid = swap_axes(grid1.grid, grid1.nbox, p, q);
      swap_header(output, p, q);
      filemodule::write_free(Stream::console, "map dimension: " + fortran::free_int(nx) + " " +
                                                  fortran::free_int(ny) + " " + fortran::free_int(nz) +
                                                  " -> " + fortran::free_int(s[0]) + " " +
                                                  fortran::free_int(s[1]) + " " + fortran::free_int(s[2]));
    }
    map_::destroy_map(grid1, " input map");
    filemodule::close_unit(unit_grid1);
  }

  if (writes_grid) {
    if (!filemodule::open_unit(unit_output, trim(out_name), "staged"))
      shell::errorw(0, " cannot open the output grid file: " + trim(out_name),
                    " " + filemodule::state.last_open_error);
    const auto& o = output;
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
      grids::writgridxp(unit_output, integer_map, "", "", o.ncell, start, end, o.nbox[0], o.nbox[1],
                        o.nbox[2], o.grid, o.mcell);
    }
    map_::destroy_map(output, " output map");
    filemodule::close_unit(unit_output);
  }
  filemodule::write_line(Stream::check, "finished grid manip");
}

}  // namespace gridtools
