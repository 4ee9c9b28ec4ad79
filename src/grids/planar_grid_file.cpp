// The planar grid file of 2D maps: the writer of the current plane grid and the fallback value reader.
#include "grids/planar_grid_file.hpp"

#include <algorithm>
#include <cmath>

#include "grids/grid_file_io.hpp"   // for trim, fit, code4, grid_unit, close_checked, split_words
#include "grids/output_file.hpp"    // for chooseoutputfile
#include "lib/fixed_fields.hpp"     // for put_e: the values
#include "lib/fortran_format.hpp"   // for fmt_i, fmt_f
#include "lib/text_routines.hpp"    // for len_trim
#include "shell/calcul_option.hpp"  // for property_code, DENSTYPE, potyp
#include "shell/data_files.hpp"     // for parfile_name, hklfile_name
#include "shell/errors.hpp"         // for errorw
#include "shell/filemodule.hpp"     // for the file table
#include "shell/gridmodule.hpp"     // for the current grid and the atoms-in-plane lists
#include "shell/writers.hpp"        // for check, write_line, is_open

namespace grids {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
namespace io = fileio;

namespace {

using filemodule::check;

// Maps the three-character code of the potential to the words that close the potential title. The
// code is brought to three characters before the comparisons, and one that is not listed gives an
// empty string, so the title then simply ends after the file name.
std::string potential_description(std::string_view potyp) {
  const std::string k = io::fit(potyp, 3);
  if (k == "TOT") return "Total Electron Density";
  if (k == "NEU") return "Neutral & spherical atoms";
  if (k == "SPH") return "Spherical charged atoms";
  if (k == "DEF") return "Deformation";
  if (k == "DFS") return "Spherical Deformation";
  if (k == "DPS") return "Spherical Deformation + Dipoles";
  if (k == "DFV") return "Sperical Pval Deformation";
  if (k == "MUL") return "Multipoles only";
  for (const char* s : {"P00", "DIP", "QUA", "OCT", "HEX", "32P", "64P", "L>4"})
    if (k == s) return "Selected multipoles only";
  if (k == "VAL") return "Valence electrons only";
  if (k == "COR") return "Core electrons of atoms";
  if (k == "NVA") return "Spherical Neutral Valence electrons only";
  if (k == "NUC") return "Atoms nuclei";
  if (k == "C+N") return "Core electrons and Nuclei";
  if (k == "CRY") return "Crystal potential";
  return "";
}

// Cuts without padding, unlike the fixed-width fit: a text shorter than n comes back unchanged, so
// the words that follow it in a title stay close to it.
std::string at_most(std::string_view text, std::size_t n) {
  return std::string(text.substr(0, std::min(n, text.size())));
}

// Decides how the line of a listed point ends in the grid file: a critical point carries a sign, a
// dummy or an atom a running number and a word.
enum class ItemKind { critical, dummy, atom };

// Goes by the first letters alone and is case-sensitive for critical points: "cp12" is critical,
// "D1" and "d1" are dummies, "Cp1" counts as an atom. A label that starts with D is a dummy
// whatever follows.
ItemKind kind_of(std::string_view label) {
  if (label.size() >= 2 && label.substr(0, 2) == "cp") return ItemKind::critical;
  if (!label.empty() && (label[0] == 'D' || label[0] == 'd')) return ItemKind::dummy;
  return ItemKind::atom;
}

}  // namespace

// Builds the title from the current options and file names, without touching the grid. The
// property code is compared in its blank-padded four-character form, hence "W   " and "NCI ". A
// code no branch knows leaves the title blank.
std::string planar_title() {
  const auto& opt = calcul_option::state;
  const auto& data = data_files::state;
  const std::string p = io::trim(data.parfile_name);
  const std::string r = io::trim(data.hklfile_name);
  const std::string code = io::code4(opt.property_code);
  const std::string kind = io::fit(opt.DENSTYPE, 4);
  std::string title;
  if (code == "W   ") {
    // A shape mask that has a title of its own replaces the van der Waals wording; the same holds
    // for the mask branch below.
    const std::string shape = io::shape_mask_title();
    title = shape.empty() ? "-- distance to Atoms / van der Waals radii" : "-- " + shape;
  } else if (code == "M   ") {
    const std::string shape = io::shape_mask_title();
    title = shape.empty() ? "-- Mask around van der Waals surface --" : "-- " + shape;
  } else if (code == "D   ") {
    title = "-- " + kind + " Static Density of: " + p;
  } else if (code == "G   ") {
    // The gradient handler leaves its source word (STAT, ELEC, FOUR) here: its first three letters
    // name the source.
    const std::string source = kind.substr(0, 3);
    // A source word other than these three leaves the title empty.
    if (source == "STA")
      title = "-- Gradient Norm of Electron Density 10e/A4 of: " + p;
    else if (source == "ELE")
      title = "-- Gradient Norm of Electrostatic Potential 10e/A4 of: " + p;
    else if (source == "FOU")
      title = "-- Gradient Norm of Fourier Density, 10e/A4, " + at_most(r, 35) + " of: " + p;
  } else if (code == "L   ") {
    title = "-- Laplacian of Total Electron Density e/A5 of: " + p;
  } else if (code == "LMIN") {
    title = "minimal eigenvalue of Hessian Electron Density e/A5 of: " + p;
  } else if (code == "LMAX") {
    title = "maximal eigenvalue of Hessian Electron Density e/A5 of: " + p;
  } else if (code == "LMED") {
    title = "middle eigenvalue of Hessian Electron Density e/A5 of: " + p;
  } else if (code == "NCI ") {
    title = "NCI Non Covalent Interactions  grad_norm/rho**1.5 of  " + p;
  } else if (code == "V   ") {
    title = io::fit(opt.potyp, 3) + " -- Electrostatic Potential of: " + at_most(p, 45) + "- " +
            potential_description(opt.potyp);
  } else if (code == "ELEX" || code == "ELEY" || code == "ELEZ") {
    title = " -- Electric Gradient  " + code + "  " + io::fit(opt.potyp, 4) + "  " + p;
  } else if (code == "F   ") {
    // The words before the reflection file name take 25 characters, so a name cut at 55 just fills
    // the 80 of the title; with a shorter one the parameter file name follows as far as it fits.
    title = "-- Fourier Density e/A3: " + at_most(r, 55) + " of: " + p;
  }
  return io::fit(title, 80);
}

// Writes each of the nz planes as a complete section: title, counts and dimensions, one line per
// listed point, NX NY NZ, values, end line. read_grid2d_general counts on this order. The grid and
// its point lists are emptied at the end, so a caller needing the values again has to read them
// from the file.
void writegrid2d() {
  check("writegrid2d");
  auto& g = gridmodule::state;
  auto& fm = filemodule::state;
  // Must be set before the file question, which takes the name held here as its default.
  g.gridfile_name = io::trim(fm.workdir) + "grid";
  outputfile::chooseoutputfile({g.nx, g.ny, g.nz, planar_value_width});
  const Stream unit = io::grid_unit;
  check(" calctyp " + calcul_option::state.property_code);
  g.title = planar_title();  // the current grid's title, shown on its plot
  const std::string title = io::trim(g.title);

  // The file's x runs along the second grid axis and its y along the first one reversed, so the
  // limits of y swap and change sign: limits -2 and 3 become ymin -3 and ymax 2, and dimy stays 5.
  const double xmin = g.grid_lim[1][0], xmax = g.grid_lim[1][1];
  const double ymin = -g.grid_lim[0][1], ymax = -g.grid_lim[0][0];
  const double zmin = g.grid_lim[2][0], zmax = g.grid_lim[2][1];
  const double dimx = xmax - xmin, dimy = ymax - ymin;
  const bool one_plane = g.nz == 1;
  const double depth = g.map_margin + g.show_depth;
  // The smaller of the two counts keeps the loop inside ATOMGRID even when natoms_plane is larger,
  // as it can be once the lists have been cleared.
  const int listed = std::min<int>(g.natoms_plane, static_cast<int>(g.ATOMGRID.size()));
  const std::size_t row = static_cast<std::size_t>(std::max(g.nx, 0));
  const bool profile = g.nz == 1 && g.ny == 1;

  for (int k = 1; k <= g.nz; ++k) {
    const double zk = zmin + (k - 1) * g.grid_step[2];
    if (k > 1) filemodule::write_line(unit, "-- Grid " + fmt_i(k, 3));
    filemodule::write_line(unit, title + "  ; Z = " + fmt_f(zk, 9, 5));
    std::vector<int> items;
    for (int n = 0; n < listed; ++n) {
      const double h = g.ATOMGRID[static_cast<std::size_t>(n)][2];
      // A single plane lists every point whatever its height. In a stack a section takes those
      // within depth of it, limits included: at height 1.0 with depth 0.5, from 0.5 to 1.5. One
      // point can thus appear in several sections.
      if (one_plane || (zk - depth <= h && h <= zk + depth)) items.push_back(n);
    }
    // In a stack this field carries the height of the section instead of an extent.
    const double dimz = one_plane ? zmax - zmin : zk;
    filemodule::write_line(unit, fmt_i(static_cast<long long>(items.size()), 5) + fmt_f(dimx, 10, 4) +
                                     fmt_f(dimy, 10, 4) + fmt_f(dimz, 10, 4) +
                                     "   !  #atoms  dimX dimY dimZ (Angstrom)");
    // With the division by sx below this gives (x - xmin) / dimx, the position as a fraction of
    // the map. For x from -3 to 3 the offset is 0.5, and a point at 1.5 lands at 0.25 + 0.5 =
    // 0.75. The floor avoids dividing by zero on a map without width.
    const double offx = -xmin / std::max(std::abs(dimx), 1.0e-5);
    const double offy = -ymin / std::max(std::abs(dimy), 1.0e-5);
    double sx = dimx, sy = dimy;
    if (one_plane) {
      if (std::abs(dimx) < 1.0e-4) sx = 0.001;
      if (std::abs(dimy) < 1.0e-4) sy = 0.001;
    }
    // Numbers the points within this section, so it restarts at 1 for each plane and is not the
    // index in ATOMGRID.
    int sequence = 0;
    for (int n : items) {
      ++sequence;
      const auto& p = g.ATOMGRID[static_cast<std::size_t>(n)];
      // LAB1 may be shorter than ATOMGRID; a point without a label gets five blanks, which keeps
      // the columns in place and makes kind_of call it an atom.
      const std::string label = static_cast<std::size_t>(n) < g.LAB1.size()
                                    ? io::fit(g.LAB1[static_cast<std::size_t>(n)], 5)
                                    : std::string(5, ' ');
      const std::string raw = fmt_f(p[0], 12, 4) + fmt_f(p[1], 12, 4) + fmt_f(p[2], 12, 4);
      if (one_plane)
        filemodule::write_line(Stream::report, "ATOM xyz in grid  " + label + raw + " ! X/dimX  Y/dimY  Z");
      else
        filemodule::write_line(Stream::report, " ATOM xyz in grid  " + label + raw);
      const double xp = p[0] / sx + offx, yp = p[1] / sy + offy;
      const std::string base =
          " " + label + fmt_f(xp, 12, 4) + " " + fmt_f(yp, 12, 4) + " " + fmt_f(p[2], 12, 4);
      // Only the first point carries the column legend; the others get 20 blanks, its exact
      // length, so the lines stay equally long.
      const std::string note = sequence == 1 ? " X/dimX Y/dimY Z    " : std::string(20, ' ');
      std::string line;
      const ItemKind kind = kind_of(label);
      if (kind == ItemKind::critical) {
        const int sgn =
            static_cast<std::size_t>(n) < g.crit_sgn.size() ? g.crit_sgn[static_cast<std::size_t>(n)] : 0;
        // A sign of 0, or none stored for this point, is written as -1.
        line = base + fmt_i(sgn == 0 ? -1 : sgn, 6);
        check(line);
      } else {
        line = base;
        if (one_plane)
          line += fmt_i(sequence, 6) + "   " + (kind == ItemKind::dummy ? "  dummy " : "  Atom ") + note;
        check(base);
      }
      filemodule::write_line(unit, line);
    }
    filemodule::write_line(unit, fmt_i(g.nx, 5) + fmt_i(g.ny, 5) + fmt_i(g.nz, 5) + "   ! NX  NY  NZ ");
    io::FieldLines lines(unit);
    for (int j = 1; j <= g.ny; ++j) {
      // Takes nx values in a row from this address, so the first index must be the one that runs
      // fastest in memory. The indices of gridvalue count from 1.
      const double* values = &gridmodule::gridvalue(1, j, k);
      // A profile gets one value per line, a map five. The field width is the one given to
      // chooseoutputfile, whose disk space check rests on it.
      lines.add(values, row, profile ? 1 : 5, planar_value_width,
                [](char* out, double v) { return fortran::put_e(out, v, planar_value_width, 6); });
    }
    // Has to come before the end line, so that values still waiting in an unfinished line are
    // written inside their own section.
    lines.flush();
    filemodule::write_line(unit, "--End of Section #" + fmt_i(k, 3) + "  ; Z = " + fmt_f(zk, 9, 5));
  }
  // Clearing alone would keep the memory of the grid allocated; the second call asks for its
  // release.
  g.GRIDVALUE.clear();
  g.GRIDVALUE.shrink_to_fit();
  g.ATOMGRID.clear();
  g.LAB1.clear();
  g.LAB2.clear();
  g.LAB3.clear();
  g.crit_sgn.clear();
  // The grid's file is the name it was completed under: a dated one when a file came to the asked
  // name while the grid was written. The plot reads that file, never the other one.
  if (const filemodule::FileOutcome completed = io::close_checked(unit, "grid file");
      completed && !completed.name.empty())
    g.gridfile_name = completed.name;
  check(" done subroutine WRITGRID2D ");
}

// Reads the values as separate words, whatever their columns, into tokens in file order, x
// fastest. Only the first section is read, so nz plays no part. tokens grows to nx * ny if needed
// but is never shortened: entries beyond that count keep their old content.
void read_grid2d_general(Stream unit, int nx, int ny, int /*nz*/, int natoms,
                         std::vector<std::string>& tokens) {
  filemodule::FileStream& f = filemodule::unit(unit);
  // An earlier read may have left the stream in a failed state, in which the rewind would do
  // nothing.
  f.clear();
  f.seekg(0);
  std::string line;
  std::string last;
  // The first section starts with the title, the dimensions, one line per point and NX NY NZ: with
  // 12 points, 15 lines precede the values.
  for (int skip = 0; skip < natoms + 3; ++skip)
    if (io::read_grid_line(unit, line)) last = line;
  const long long wanted = static_cast<long long>(nx) * ny;
  if (static_cast<long long>(tokens.size()) < wanted) tokens.resize(static_cast<std::size_t>(wanted));
  long long count = 0;
  // At one value per line nx * ny lines are enough, which bounds the loop; skipped short lines
  // count as attempts too.
  for (long long attempt = 0; attempt < wanted && count < wanted; ++attempt) {
    if (!io::read_grid_line(unit, line)) break;
    line = line.substr(0, std::min<std::size_t>(200, line.size()));
    last = line;
    const int length = lib::len_trim(line);
    if (length < 2) continue;
    // numbers that touch: a "-" after anything but a blank or an exponent letter starts a new word
    std::string spaced;
    for (int p = 0; p < static_cast<int>(line.size()); ++p) {
      const char c = line[static_cast<std::size_t>(p)];
      // For example "0.12E-01-0.34E+00" becomes "0.12E-01 -0.34E+00": the minus after E stays, the
      // one after a digit gets a blank before it.
      if (p >= 1 && p < length && c == '-') {
        const char before = line[static_cast<std::size_t>(p - 1)];
        if (before != ' ' && before != 'E') spaced += ' ';
      }
      spaced += c;
    }
    for (const std::string& word : io::split_words(spaced)) {
      // Surplus words on the last line are dropped, which also keeps the index inside tokens.
      if (count >= wanted) break;
      tokens[static_cast<std::size_t>(count++)] = word;
    }
  }
  // Too few words is a read failure, reported with the last line that was read to show where the
  // file stopped making sense.
  if (count < wanted)
    io::read_failed(unit, "grid value", true, io::trim(last),
                    " end of grid file while reading the NX*NY grid values ", " in contour routine ");
  filemodule::write_free(Stream::check, "contour:  done general reading of grid values");
}

}  // namespace grids
