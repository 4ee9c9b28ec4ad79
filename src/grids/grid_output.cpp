// Output drivers of the current 3D grid: cube and Tessaloid files, X-PLOR maps, point values.
#include "grids/grid_output.hpp"

#include <array>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

#include "atomtypes/chemtypes.hpp"   // for get_z_atomic_1
#include "grids/cell_f000.hpp"       // for note_written_map
#include "grids/cube_file.hpp"       // for writgridcube
#include "grids/grid_file_io.hpp"    // for grid_unit, trim, close_checked
#include "grids/output_file.hpp"     // for chooseoutputfile
#include "grids/tessaloid_file.hpp"  // for writegrid_tessaloid
#include "grids/xplor_file.hpp"      // for writgridxp_header, writgridxp_values
#include "lib/fortran_format.hpp"    // for fmt_i, fmt_f, fmt_e
#include "model/params.hpp"          // for the molecule
#include "shell/calcul_option.hpp"   // for map_kind, property_code, DENSTYPE, potyp
#include "shell/data_files.hpp"      // for parfile_name, hklfile_name
#include "shell/filemodule.hpp"      // for the file table
#include "shell/gridmodule.hpp"      // for the current grid
#include "shell/path_text.hpp"       // for dirget
#include "shell/run_mode.hpp"        // for notes_stream
#include "shell/writers.hpp"         // for check, write_line
#include "symmetry/symmmodule.hpp"   // for the kept operations

namespace grids {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
using lib::Mat3;
using lib::Vec3;
namespace io = fileio;

namespace {

using filemodule::check;

Cell molecule_cell() {
  const auto& mol = params::mol;
  return {mol.cell[0], mol.cell[1], mol.cell[2], mol.angles[0], mol.angles[1], mol.angles[2]};
}

// The word is cut or blank-padded to four characters before the comparison, so a longer word is
// judged by its first four and a shorter one never matches. The comparison is case-sensitive.
bool translation_mode(std::string_view word) {
  const std::string w = io::fit(word, 4);
  return w == "AUTO" || w == "CELL" || w == "ORIG" || w == "XTAL";
}

// Element by element with an absolute tolerance of 1e-9, enough to absorb rounding in matrices
// that were built by different routes.
bool same_rotation(const Mat3& a, const Mat3& b) {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (std::abs(a[i][j] - b[i][j]) > 1e-9) return false;
  return true;
}

// The whole-cell offset between two translations, when they differ by lattice vectors only.
std::optional<std::array<int, 3>> lattice_offset(const Vec3& t, const Vec3& base) {
  std::array<int, 3> n{};
  for (int i = 0; i < 3; ++i) {
    // Each difference must lie within 1e-6 of a whole number. A translation of (0.5, 0, 1) against
    // (0.5, 0, 0) gives the offset (0, 0, 1); 0.5 against 0 rounds to 1, misses it by 0.5 and
    // gives no offset, so the two operations stay in separate classes.
    const double d = t[i] - base[i];
    n[i] = static_cast<int>(std::lround(d));
    if (std::abs(d - n[i]) > 1e-6) return std::nullopt;
  }
  return n;
}

// Marks every record that lies within 1e-5 (each coordinate) of an earlier unmarked one. Records
// are hashed into cells of the tolerance, so each is compared with the few in its neighbourhood.
void mark_duplicates(std::vector<grid_atom>& list) {
  // The cell edge equals the tolerance: two points closer than this in each coordinate lie in the
  // same cell or in adjacent ones, which is why the search below can stop at 27 cells. Changing
  // the comparison tolerance without the cell edge would break that.
  constexpr double tol = 1e-5;
  using Key = std::array<long long, 3>;
  // Different keys may share a hash value without harm, since the map still compares the whole
  // key.
  struct KeyHash {
    std::size_t operator()(const Key& k) const {
      return static_cast<std::size_t>(k[0] * 73856093LL ^ k[1] * 19349663LL ^ k[2] * 83492791LL);
    }
  };
  std::unordered_map<Key, std::vector<std::size_t>, KeyHash> cells;
  for (std::size_t r = 0; r < list.size(); ++r) {
    const Vec3& p = list[r].xyz;
    // Rounding down keeps the cells equally wide across zero: -0.000004 falls in cell -1 and
    // 0.000004 in cell 0, which are neighbours, so the pair is still compared.
    const Key key{static_cast<long long>(std::floor(p[0] / tol)),
                  static_cast<long long>(std::floor(p[1] / tol)),
                  static_cast<long long>(std::floor(p[2] / tol))};
    bool repeated = false;
    for (long long dx = -1; dx <= 1 && !repeated; ++dx)
      for (long long dy = -1; dy <= 1 && !repeated; ++dy)
        for (long long dz = -1; dz <= 1 && !repeated; ++dz) {
          const auto it = cells.find(Key{key[0] + dx, key[1] + dy, key[2] + dz});
          if (it == cells.end()) continue;
          for (std::size_t e : it->second) {
            const Vec3& q = list[e].xyz;
            if (std::abs(p[0] - q[0]) < tol && std::abs(p[1] - q[1]) < tol && std::abs(p[2] - q[2]) < tol) {
              repeated = true;
              break;
            }
          }
        }
    // Only unmarked records enter the cells, so a marked one never hides another. With x at 0,
    // 0.000008 and 0.000016 and y and z equal, the second is marked as a repeat of the first,
    // while the third is kept, being 0.000016 away from the first.
    if (repeated)
      list[r].duplicate = 1;
    else
      cells[key].push_back(r);
  }
}

std::string label_of(const std::string& name, int operation) {
  return io::fit(name, 5) + " " + fmt_i(operation, 2);
}

}  // namespace

// Works in three stages: the lattice shifts of each operation are chosen, the selected atoms are
// moved by operation and shift and tested against the box, and images that still coincide are
// removed. The bounds and the atom coordinates must both be fractional, because shifts of one unit
// stand for whole cells.
std::vector<grid_atom> grid_atoms_in_box(const Vec3& lower, const Vec3& upper) {
  const auto& mol = params::mol;
  const auto& keep = symmmodule::state;
  const bool translations = translation_mode(keep.kwdsym);
  // The loops index both arrays up to this count, so it is held to the shorter of the two even
  // when the stored count is larger.
  const int nkeep =
      std::min<int>(keep.nkeep, static_cast<int>(std::min(keep.rot_keep.size(), keep.trans_keep.size())));

  // Kept operations that differ only by lattice translations give the same images shifted by whole
  // cells: per operation, keep only the lattice translations whose total offset no earlier operation
  // of the same class has produced, so that every image is generated once.
  std::vector<std::vector<Vec3>> shifts(static_cast<std::size_t>(std::max(nkeep, 0)));
  if (translations) {
    struct OffsetLess {
      bool operator()(const std::array<int, 3>& a, const std::array<int, 3>& b) const { return a < b; }
    };
    // For each operation, the index of the first operation of its class, which is its own index
    // when it starts the class.
    std::vector<int> class_base(static_cast<std::size_t>(nkeep), -1);
    // Total offsets already produced, kept per class and measured from the translation of the
    // operation that starts it.
    std::map<int, std::set<std::array<int, 3>, OffsetLess>> claimed;
    for (int s = 0; s < nkeep; ++s) {
      std::array<int, 3> offset{0, 0, 0};
      int base = s;
      for (int b = 0; b < s; ++b) {
        // Only the first operation of a class is compared with; offsets measured from different
        // members could not share one set of claimed totals.
        if (class_base[static_cast<std::size_t>(b)] != b) continue;
        if (!same_rotation(keep.rot_keep[static_cast<std::size_t>(s)],
                           keep.rot_keep[static_cast<std::size_t>(b)]))
          continue;
        const auto o = lattice_offset(keep.trans_keep[static_cast<std::size_t>(s)],
                                      keep.trans_keep[static_cast<std::size_t>(b)]);
        if (!o) continue;
        base = b;
        offset = *o;
        break;
      }
      class_base[static_cast<std::size_t>(s)] = base;
      auto& taken = claimed[base];
      for (int ta = -2; ta <= 2; ++ta)
        for (int tb = -2; tb <= 2; ++tb)
          for (int tc = -2; tc <= 2; ++tc) {
            // The total is counted from the start of the class, while the stored shift is counted
            // from this operation. If operation 1 has translation (0, 0, 0) and operation 2 the
            // same rotation with (1, 0, 0), the first claims all 125 totals from -2 to 2. The
            // second reaches -1 to 3 along a, so only the 25 totals with 3 there are new, stored
            // as shifts with ta = 2.
            const std::array<int, 3> total{offset[0] + ta, offset[1] + tb, offset[2] + tc};
            if (taken.insert(total).second)
              shifts[static_cast<std::size_t>(s)].push_back(Vec3{double(ta), double(tb), double(tc)});
          }
    }
  } else {
    // Outside the translation modes each operation gets the single zero shift; without it the
    // shift loop below would not run and no image would be listed.
    for (auto& s : shifts) s.push_back(Vec3{0.0, 0.0, 0.0});
  }

  std::vector<grid_atom> list;
  // Both bounds are inclusive, so an atom exactly on a face of the box is listed, and with a box
  // one cell wide its translated copy on the opposite face is too.
  auto inside = [&](const Vec3& p) {
    for (int i = 0; i < 3; ++i)
      if (p[i] < lower[i] || p[i] > upper[i]) return false;
    return true;
  };
  for (int s = 0; s < nkeep; ++s) {
    const Mat3& r = keep.rot_keep[static_cast<std::size_t>(s)];
    const Vec3& t = keep.trans_keep[static_cast<std::size_t>(s)];
    for (int a = 0; a < mol.natom; ++a) {
      // An atom beyond the end of the mask counts as not selected, like one whose mask is 0.
      if (static_cast<std::size_t>(a) >= mol.maskatom.size() ||
          mol.maskatom[static_cast<std::size_t>(a)] == 0)
        continue;
      const auto& atom = mol.atom[static_cast<std::size_t>(a)];
      Vec3 image{};
      // Rotation times the coordinates plus the translation; the lattice shifts are added to this
      // result, so the product is formed once per atom and operation.
      for (int i = 0; i < 3; ++i)
        image[i] = r[i][0] * atom.xyz[0] + r[i][1] * atom.xyz[1] + r[i][2] * atom.xyz[2] + t[i];
      const int z = atomchemtype::get_z_atomic_1(io::fit(atom.chem, 4));
      for (const Vec3& shift : shifts[static_cast<std::size_t>(s)]) {
        const Vec3 p{image[0] + shift[0], image[1] + shift[1], image[2] + shift[2]};
        if (!inside(p)) continue;
        grid_atom g;
        g.Z = z;
        g.xyz = p;
        // The operation is numbered from 1, and the shift does not enter the label: images of one
        // atom that differ only by a lattice translation carry the same label.
        g.label = label_of(atom.name, s + 1);
        // In the other modes these three fields keep the values a new record starts with.
        if (translations) {
          g.nres = atom.nres;
          g.amu = atom.amu;
          g.chem = io::fit(atom.chem, 4);
        }
        list.push_back(g);
        check("chem Z XYZ:  " + io::fit(atom.chem, 4) + "   " + fmt_i(z, 3) + fmt_f(p[0], 9, 5) +
              fmt_f(p[1], 9, 5) + fmt_f(p[2], 9, 5));
      }
    }
  }
  // The shift selection only prevents repeats between operations with equal rotations. An atom on
  // a symmetry element is mapped onto itself by operations with different rotations, and that is
  // caught here by position alone, whatever the element. The earliest record in the order
  // operation, atom, translation survives.
  mark_duplicates(list);
  std::vector<grid_atom> listed;
  for (const auto& g : list)
    if (g.duplicate == 0) listed.push_back(g);
  check("nb of different atoms :" + fmt_i(static_cast<long long>(listed.size()), 4));
  for (const auto& g : listed)
    check(fmt_i(g.Z, 5) + fmt_f(g.xyz[0], 9, 3) + fmt_f(g.xyz[1], 9, 3) + fmt_f(g.xyz[2], 9, 3));
  return listed;
}

// The output name is put into gridmodule before the file is chosen, since chooseoutputfile
// receives only the sizes, and the choice comes before the atom search and the writing to the grid
// unit.
void gridcube() {
  check(" start gridcube");
  const auto& g = gridmodule::state;
  const auto& mol = params::mol;
  auto& fm = filemodule::state;
  const auto& opt = calcul_option::state;
  Vec3 lower{}, upper{};
  std::string limits;
  for (int i = 0; i < 3; ++i) {
    // Limits are lengths along the cell edges and become fractions here, as the atom search needs:
    // a limit of 5 on an edge of 10 gives 0.5.
    lower[i] = g.grid_lim[i][0] / mol.cell[i];
    upper[i] = g.grid_lim[i][1] / mol.cell[i];
    limits += fmt_f(lower[i], 9, 3) + fmt_f(upper[i], 9, 3);
  }
  check("limits : " + limits);

  const bool tessaloid = io::trim(opt.map_kind) == "IN";
  if (tessaloid) {
    // the parameters file's own name cut at its last "."
    std::string file = io::trim(data_files::state.parfile_name);
    std::string dir;
    shell::dirget(file, dir);
    const auto dot = file.rfind('.');
    // A name such as model.v2.par gives model.v2, and one without a dot is kept whole. A name
    // whose only dot comes first, such as .par, keeps that dot so that the base is not empty.
    const std::string base = dot == std::string::npos ? file
                             : dot == 0               ? file.substr(0, 1)
                                                      : file.substr(0, dot);
    gridmodule::state.gridfile_name = io::trim(fm.workdir) + io::trim(base) + ".in";
  } else {
    gridmodule::state.gridfile_name = io::trim(fm.workdir) + "gridmap.cube";
  }
  // The Tessaloid values go to a second file, named after the parameters file: not measured here.
  outputfile::chooseoutputfile(tessaloid ? outputfile::FileValues{}
                                         : outputfile::FileValues{g.nx, g.ny, g.nz, cube_value_width});

  const std::vector<grid_atom> atoms = grid_atoms_in_box(lower, upper);
  const int natoms = static_cast<int>(atoms.size());
  const auto& xp = xpmodule::state;
  if (!tessaloid) {
    const filemodule::FileOutcome written =
        writgridcube(io::grid_unit, opt.property_code, opt.DENSTYPE, data_files::state.parfile_name,
                     data_files::state.hklfile_name, xp.duxyz, xp.origin_bohr, g.nx, g.ny, g.nz, g.GRIDVALUE,
                     molecule_cell(), natoms, atoms);
    // The outcome must hold a value before it is dereferenced, and only the density property is
    // noted. The code is compared at four characters, hence the blanks after the letter.
    if (written.written && io::code4(opt.property_code) == "D   ")
      note_written_map(*written.written, opt.DENSTYPE);
  } else {
    writegrid_tessaloid(io::grid_unit, opt.property_code, opt.DENSTYPE, data_files::state.parfile_name,
                        data_files::state.hklfile_name, xp.duxyz, xp.origin_bohr, g.nx, g.ny, g.nz,
                        g.GRIDVALUE, molecule_cell(), natoms, atoms);
    // This branch closes the unit itself after the Tessaloid writer returns; the cube branch takes
    // its outcome from the writer instead.
    filemodule::close_unit(io::grid_unit);
  }
  check(" end gridcube");
}

// The header and the values go to the same unit one after the other, so their order is the layout
// of the file. The outcome used for noting a density map comes from the checked close, which
// therefore has to precede it.
void gridxp() {
  check(" start gridxp");
  const Stream msg = filemodule::notes_stream();
  auto& fm = filemodule::state;
  const auto& g = gridmodule::state;
  const auto& xp = xpmodule::state;
  gridmodule::state.gridfile_name = io::trim(fm.workdir) + "gridmap.xplor";
  outputfile::chooseoutputfile({g.nx, g.ny, g.nz, xplor_value_width});
  writgridxp_header(io::grid_unit, calcul_option::state.property_code, data_files::state.parfile_name,
                    data_files::state.hklfile_name, xp.intervals, xp.lower_index, xp.upper_index,
                    molecule_cell());
  writgridxp_values(io::grid_unit, g.nx, g.ny, g.nz, g.GRIDVALUE);
  const filemodule::FileOutcome written = io::close_checked(io::grid_unit, "X-PLOR map");
  if (written.written && io::code4(calcul_option::state.property_code) == "D   ")
    note_written_map(*written.written, calcul_option::state.DENSTYPE);
  filemodule::write_line(msg, " xplor grid file is written ");
  check(" end gridxp");
}

// The file gets the field components first, if the command asks for them, then the point in three
// coordinate systems, and last the line of the computed property. A command that is not a field
// command skips the first part only.
void gridpt(std::string_view command) {
  check(" start gridpt");
  auto& fm = filemodule::state;
  const auto& g = gridmodule::state;
  const auto& opt = calcul_option::state;
  const auto& mol = params::mol;
  gridmodule::state.gridfile_name = io::trim(fm.workdir) + "pt.txt";
  outputfile::chooseoutputfile();
  const Stream unit = io::grid_unit;
  const Mat3& orth = xpmodule::state.orth;
  Vec3 o{};
  // Product of the orth matrix with the point, written on the O line. The A line gives the point
  // as it is stored, and the F line divides it by the cell lengths, so 2.5 on an edge of 10 is
  // written as 0.25.
  for (int i = 0; i < 3; ++i)
    o[i] = orth[i][0] * g.point[0] + orth[i][1] * g.point[1] + orth[i][2] * g.point[2];
  auto three = [](const Vec3& v) { return fmt_f(v[0], 10, 5) + fmt_f(v[1], 10, 5) + fmt_f(v[2], 10, 5); };

  const std::string cmd = io::fit(command, 4);
  if (cmd == "ELEP") {
    filemodule::write_line(Stream::console, " ELEX ELEY ELEZ " + three(g.point_value));
    filemodule::write_line(unit, "     ELEX      ELEY      ELEZ   ");
    filemodule::write_line(unit, three(g.point_value));
  } else if (cmd == "ELEX" || cmd == "ELEY" || cmd == "ELEZ") {
    // The last letter selects the component: X gives 0, Y gives 1 and Z gives 2. The condition
    // above admits no other letter, so the index stays within the three values.
    const int c = cmd[3] - 'X';
    filemodule::write_line(unit, cmd);
    filemodule::write_line(unit, fmt_f(g.point_value[static_cast<std::size_t>(c)], 10, 5));
    filemodule::write_line(Stream::console, " Calculated " + cmd + ": " +
                                                fmt_f(g.point_value[static_cast<std::size_t>(c)], 10, 5));
  }
  filemodule::write_line(Stream::console, " on point " + three(g.point) + " (A)");
  filemodule::write_line(unit, "Point coordinates");
  filemodule::write_line(unit, "A " + three(g.point) + " (A)");
  filemodule::write_line(unit, "O " + three(o));
  filemodule::write_line(
      unit, "F " + three(Vec3{g.point[0] / mol.cell[0], g.point[1] / mol.cell[1], g.point[2] / mol.cell[2]}));

  // The label names the property and kind actually computed, and the value follows it: the
  // potential from the point result, every other property from the one-point grid.
  const std::string code = io::code4(opt.property_code);
  // Stays empty for a property code not matched below, and then no property line is written.
  std::string label;
  if (code == "V   ")
    label = "Electrostatic potential " + io::fit(opt.potyp, 3);
  else if (code == "E   ")
    label = "Electrostatic energy " + io::fit(opt.potyp, 3);
  else if (code == "D   ")
    label = "Static Density " + io::fit(opt.DENSTYPE, 3);
  else if (code == "L   ")
    label = "Laplacian " + io::fit(opt.DENSTYPE, 3);
  else if (code == "F   ")
    label = "Fourier Density";
  else if (code == "G   ")
    label = "Gradient Norm " + io::fit(opt.DENSTYPE, 3);
  if (!label.empty()) {
    std::optional<double> value;
    // The field commands wrote their components above: the potential label then carries no value.
    const bool field = cmd == "ELEP" || cmd == "ELEX" || cmd == "ELEY" || cmd == "ELEZ";
    // For a field command point_value holds the field components, so its first element would be
    // ELEX and not the potential. The next branch keeps that case from falling through to the grid
    // value.
    if (code == "V   " && !field)
      value = g.point_value[0];
    else if (code == "V   ")
      value.reset();
    else if (gridmodule::gridvalue_allocated() && g.nx >= 1 && g.ny >= 1 && g.nz >= 1)
      value = gridmodule::state.GRIDVALUE[0];
    // The file gets the label even when there is no value, as when the grid is not allocated or
    // has a count below 1; the notes stream gets the line only with a value.
    std::string line = " " + label;
    if (value) line += " = " + fortran::fmt_e(*value, 14, 6);
    filemodule::write_line(unit, line);
    if (value) filemodule::write_line(filemodule::notes_stream(), line);
  }
  io::close_checked(unit, "point-value file");
  check(" end gridpt");
}

}  // namespace grids
