// Every failure of the cube, X-PLOR and planar grid readers keeps its own text and names the file, the line
// and the field, and ends the run: a table of malformed small files, written here by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "grids/grid_files_fixture.hpp"
#include "grids/map2d.hpp"
#include "grids/map3d.hpp"

namespace {

using filemodule::Stream;
using grid_files_testing::FilesSession;

// A cube of 2 x 1 x 2 points and one atom: values on line 8.
const std::string cube =
    "title\n"
    "second title\n"
    "    1    0.000000    0.000000    0.000000\n"
    "    2    0.500000    0.000000    0.000000\n"
    "    1    0.000000    0.500000    0.000000\n"
    "    2    0.000000    0.000000    0.500000\n"
    "    8    8.000000    1.000000    1.000000    1.000000\n"
    "  1.0E+00  2.0E+00  3.0E+00  4.0E+00\n";

// An X-PLOR map of 2 x 1 x 2 points: the grid line is line 3, the sections start on line 6.
const std::string xplor =
    "\n"
    "        1 !NTITLE\n"
    "       2       0       1       1       0       0       2       0       1\n"
    "  0.10000E+02 0.10000E+02 0.10000E+02 0.90000E+02 0.90000E+02 0.90000E+02\n"
    "ZYX\n"
    "       0\n"
    " 0.10000E+01 0.20000E+01\n"
    "       1\n"
    " 0.30000E+01 0.40000E+01\n"
    "   -9999\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// A cube of 2 x 2 x 3 points in the writer's layout: values on lines 8 and 9, the tenth no number.
const std::string late_cube =
    replaced(replaced(cube.substr(0, cube.find("  1.0E+00")), "    1    0.000000    0.500000",
                      "    2    0.000000    0.500000"),
             "    2    0.000000    0.000000    0.500000", "    3    0.000000    0.000000    0.500000") +
    "  0.10000E+01  0.20000E+01 -0.30000E+01  0.40000E+01  0.50000E+01  0.60000E+01\n"
    "  0.70000E+01  0.80000E+01  0.90000E+01  0.1000#E+02  0.11000E+02  0.12000E+02\n";

// A cube of 2 x 2 x 3 points written six values to a line, exponent form (2.70000E-02): values on lines
// 8 and 9, the last negative and without a line end after it.
const std::string cut_layout_cube =
    replaced(replaced(cube.substr(0, cube.find("  1.0E+00")), "    1    0.000000    0.500000",
                      "    2    0.000000    0.500000"),
             "    2    0.000000    0.000000    0.500000", "    3    0.000000    0.000000    0.500000") +
    " 1.00000E+00 2.00000E+00 -3.00000E+00 4.00000E+00 5.00000E+00 6.00000E+00\n"
    " 7.00000E+00 8.00000E+00 9.00000E+00 1.00000E+01 1.20000E-01 -2.70000E-02\n";

// The map of `xplor` with two more sections along z, numbered as given; section t (0-based) holds
// the values t + 1 and t + 5.
std::string four_sections(int n0, int n1, int n2, int n3) {
  std::string text = xplor.substr(0, xplor.find("       0\n"));
  text = replaced(text, "       2       0       1\n", "       4       0       3\n");
  int t = 0;
  for (int n : {n0, n1, n2, n3}) {
    text += "       " + std::to_string(n) + "\n 0." + std::to_string(t + 1) + "0000E+01 0." +
            std::to_string(t + 5) + "0000E+01\n";
    ++t;
  }
  return text + "   -9999\n";
}

struct Case {
  const char* name;
  std::string text;
  const char* kind;     // reader word of read_3dmap
  const char* message;  // the reader's own text, first
  int line;
  const char* field;
};

TEST(ReaderMessages, CubeAndXplorFailuresNameFileLineAndField) {
  const std::vector<Case> cases = {
      {"origin.cube", replaced(cube, "    1    0.000000", "    1    0.0x0000"), "cube",
       "error in reading no_atoms,orig. in grid file", 3, "number of atoms and origin"},
      {"axis.cube", replaced(cube, "    1    0.000000    0.500000", "    1    0.000000    0.5q"), "cube",
       "error in reading map box orientation", 5, "points and step of axis 2"},
      {"atom.cube", replaced(cube, "    8    8.000000", "    8    8.0a0000"), "cube",
       "error in reading atoms coord.", 7, "atomic number, charge and position of atom 1"},
      {"value.cube", replaced(cube, "3.0E+00", "3.0#+00"), "cube", "error while reading the grid values", 8,
       "grid value 3 '3.0#+00'"},
      {"short.cube", cube.substr(0, cube.find("  1.0E+00")), "cube",
       "error in file while reading the grid values", 8, "grid value 1 of 4"},
      {"late.cube", late_cube, "cube", "error while reading the grid values", 9,
       "grid value 10 '0.1000#E+02'"},
      {"late short.cube", late_cube.substr(0, late_cube.find("  0.1000#E+02")) + "\n", "cube",
       "error in file while reading the grid values", 10, "grid value 10 of 12"},
      {"cut.cube", cube.substr(0, cube.find("    2    0.000000    0.000000")), "cube",
       "end of file in grid file while reading : map box orientation", 6, "points and step of axis 3"},
      {"grid.xplor", replaced(xplor, "       2       0       1", "       2       0       x"), "xplor",
       "qubrex program cannot read header of xplor file", 3, "ngx x0 nx ngy y0 ny ngz z0 nz"},
      {"cell.xplor", replaced(xplor, "0.90000E+02\n", "0.9000?E+02\n"), "xplor",
       "qubrex program cannot read header of xplor file", 4, "cell a b c alpha beta gamma"},
      {"zyx.xplor", replaced(xplor, "ZYX", "ZXY"), "xplor", "qubrex program cannot handle xplor file", 5,
       "ZYX"},
      {"section.xplor", replaced(xplor, "       1\n 0.3", "       a\n 0.3"), "xplor",
       "section number expected for section", 8, "section number of section 2"},
      {"value.xplor", replaced(xplor, "0.30000E+01", "0.3000*E+01"), "xplor",
       "value that is not a number in section", 9, "value 1 ' 0.3000*E+01' of section 2"},
      {"end.xplor", xplor.substr(0, xplor.find("       1\n 0.3")), "xplor", "end of file before section", 8,
       "section number of section 2"},
      // An upper index below the lower one: no point on the axis (once a null store).
      {"inverted.xplor", replaced(xplor, "       2       0       1", "      20      19       0"), "xplor",
       "qubrex program cannot read header of xplor file", 3, "ngx x0 nx ngy y0 ny ngz z0 nz"},
      {"no interval.xplor", replaced(xplor, "       2       0       1", "       0       0       1"), "xplor",
       "qubrex program cannot read header of xplor file", 3, "ngx x0 nx ngy y0 ny ngz z0 nz"},
      {"nan cell.xplor", replaced(xplor, "  0.10000E+02 0.10000E+02", "  nan         0.10000E+02"), "xplor",
       "qubrex program cannot read header of xplor file", 4, "cell a b c alpha beta gamma"},
      {"flat cell.xplor", replaced(xplor, "0.90000E+02\n", "0.18000E+03\n"), "xplor",
       "qubrex program cannot read header of xplor file", 4, "cell a b c alpha beta gamma"},
      {"nan value.xplor", replaced(xplor, " 0.30000E+01", "         nan"), "xplor",
       "value that is not a number in section", 9, "value 1 '         nan'"},
      {"inf value.xplor", replaced(xplor, " 0.40000E+01", "    1.0e+400"), "xplor",
       "value that is not finite in section", 9, "value 2 '    1.0e+400'"},
      {"nan value.cube", replaced(cube, "3.0E+00", "    nan"), "cube",
       "a grid value that is not a finite number", 8, "grid value 3 'nan'"},
      {"inf value.cube", replaced(cube, "4.0E+00", "1.0E400"), "cube",
       "a grid value that is not a finite number", 8, "grid value 4 '1.0E400'"},
      {"nan origin.cube", replaced(cube, "    1    0.000000    0.000000", "    1         nan    0.000000"),
       "cube", "error in reading no_atoms,orig. in grid file", 3, "number of atoms and origin"},
      {"inf step.cube", replaced(cube, "    2    0.500000", "    2    inf     "), "cube",
       "error in reading map box orientation", 4, "points and step of axis 1"},
      {"no point.cube", replaced(cube, "    2    0.500000", "    0    0.500000"), "cube",
       "no point along the axis", 4, "points and step of axis 1"},
      {"nan atom.cube", replaced(cube, "    8    8.000000", "    8    nan     "), "cube",
       "error in reading atoms coord.", 7, "atomic number, charge and position of atom 1"},
      {"many atoms.cube", replaced(cube, "    1    0.000000    0.000000", "-99999    0.000000    0.000000"),
       "cube", "more atoms announced (99999) than the grid file holds", 3, "number of atoms and origin"},
      // Once "DIVIDING BY DETERMINANT" without the file.
      {"flat.cube",
       replaced(cube, "    2    0.000000    0.000000    0.500000",
                "    2    0.500000    0.000000    0.000000"),
       "cube", "the three axes of the grid span no volume", 6,
       "points and step of axes 1 to 3 (lines 4 to 6)"},
      // More values than the header promises: refused, not ignored.
      {"extra.cube", cube + "  5.0E+00\n", "cube", "more values than the header announces (4)", 9,
       "grid value 5 '5.0E+00'"},
      // No atom announced, but an atom line there: its numbers would be read as values.
      {"uncounted atom.cube",
       replaced(cube, "    1    0.000000    0.000000    0.000000\n",
                "    0    0.000000    0.000000    0.000000\n"),
       "cube", "more values than the header announces (4)", 7, "grid value 5 '1.000000'"},
      // The orbital convention: a negative atom count, then the orbital line; two orbitals are two
      // values per point.
      {"orbitals.cube",
       replaced(replaced(cube, "    1    0.000000    0.000000", "   -1    0.000000    0.000000"), "  1.0E+00",
                "    2    5    6\n  1.0E+00"),
       "cube", "orbitals holds several values per point", 8, "number of orbitals and their numbers"},
      // A file cut inside its last value: the value left reads as another number.
      {"cut value.cube", replaced(cube, "4.0E+00\n", "4.0"), "cube",
       "the file ends inside its last value '4.0'", 8, "grid value 4 '4.0'"},
      {"cut exponent.cube", replaced(cube, "4.0E+00\n", "4.0E+0"), "cube",
       "the file ends inside its last value '4.0E+0'", 8, "grid value 4 '4.0E+0'"},
      {"cut mantissa.cube", replaced(cut_layout_cube, "-2.70000E-02\n", "-2.7000"), "cube",
       "the file ends inside its last value '-2.7000'", 9, "grid value 12 '-2.7000'"},
      {"cut like ase.cube", replaced(cut_layout_cube, "-2.70000E-02\n", "-2.70000"), "cube",
       "written unlike the values before it (1.20000E-01): the file is cut short", 9,
       "grid value 12 '-2.70000'"},
      // Sections the header does not announce, or out of their order.
      {"extra section.xplor", replaced(xplor, "   -9999\n", "       2\n 0.50000E+01 0.60000E+01\n   -9999\n"),
       "xplor", "more sections than the header announces (2)", 10, "section number"},
      {"no end line.xplor", replaced(xplor, "   -9999\n", " 0.50000E+01 0.60000E+01\n"), "xplor",
       "no end line -9999 after the last section (2)", 10, "end line -9999"},
      {"fewer sections.xplor", replaced(xplor, "       2       0       1\n", "       2       0       2\n"),
       "xplor",
       "the end line -9999 where a section line belongs: fewer sections than the header announces (3)", 10,
       "section number of section 3"},
      {"cut section.xplor", xplor.substr(0, xplor.find(" 0.30000E+01")), "xplor",
       "end of file inside section", 9, "value 1 of section 2"},
      // Values whose layout begins with 0 (0.27000E-01): a last value 0 may be one of them cut.
      {"cut to zero.cube",
       replaced(cube, "  1.0E+00  2.0E+00  3.0E+00  4.0E+00\n", " 0.10000E+01 0.20000E+01 0.30000E+01 0"),
       "cube", "the file ends inside its last value '0'", 8, "grid value 4 '0'"},
      // A section without its value line: the next section line, or the end line, in its place.
      {"lost values.xplor", replaced(xplor, " 0.10000E+01 0.20000E+01\n", ""), "xplor",
       "a section or end line where values are expected", 7, "value 1 of section 1"},
      {"lost last values.xplor", replaced(xplor, " 0.30000E+01 0.40000E+01\n", ""), "xplor",
       "a section or end line where values are expected", 9, "value 1 of section 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilesSession s;
    s.write_file(c.name, c.text);
    const Stream unit = s.open_in(72, c.name);
    map_::map m;
    molecule_module::molecule mol;
    EXPECT_THROW(map_::read_3dmap(unit, m, mol, 0, Stream::report, c.kind, s.path(c.name)), shell::RunEnd);
    const std::string& out = s.console.output;
    const auto own = out.find(c.message);
    const auto place =
        out.find("file " + s.path(c.name) + ", line " + std::to_string(c.line) + ", field " + c.field);
    EXPECT_NE(own, std::string::npos) << out;
    EXPECT_NE(place, std::string::npos) << out;
  }
}

// Sound files at the edges of the checks above, read whole: their values in the order of the map
// record (the x index fastest).
TEST(ReaderMessages, SoundFilesAtTheEdgesOfTheChecksAreRead) {
  const std::vector<double> sections{1, 5, 2, 6, 3, 7, 4, 8};
  const struct {
    const char* name;
    std::string text;
    const char* kind;
    std::vector<double> values;
  } cases[] = {
      // A last value 0 without a line end, after values that begin with 1 to 9: only a zero can
      // begin with 0 there.
      {"last zero.cube", replaced(cube, "4.0E+00\n", "0"), "cube", {1, 3, 2, 0}},
      {"last zero after zeros.cube",
       replaced(cube, "  1.0E+00  2.0E+00  3.0E+00  4.0E+00\n", " 1.00000E+00 0.00000E+00 -2.50000E-03 0.0"),
       "cube",
       {1, -2.5e-3, 0, 0}},
      // The value of a section number is not used: any numbering reads.
      {"numbered 0 0 0 0.xplor", four_sections(0, 0, 0, 0), "xplor", sections},
      {"numbered 3 2 1 0.xplor", four_sections(3, 2, 1, 0), "xplor", sections},
      {"numbered 0 2 4 6.xplor", four_sections(0, 2, 4, 6), "xplor", sections},
      {"numbered 0 1 7 3.xplor", four_sections(0, 1, 7, 3), "xplor", sections},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilesSession s;
    s.write_file(c.name, c.text);
    const Stream unit = s.open_in(72, c.name);
    map_::map m;
    molecule_module::molecule mol;
    EXPECT_NO_THROW(map_::read_3dmap(unit, m, mol, 0, Stream::report, c.kind, s.path(c.name)))
        << s.console.output;
    EXPECT_EQ(m.grid, c.values);
  }
}

// A planar grid file of 3 x 2 points and one atom: the values on lines 5 and 6.
const std::string planar =
    "-- TOT  Static Density of: mol.par\n"
    "    1    2.0000    1.0000    0.0000   !  #atoms  dimX dimY dimZ (Angstrom)\n"
    " C1         0.5000       0.5000       0.0000\n"
    "    3    2    1   ! NX  NY  NZ \n"
    "  1.0E+00  2.0E+00  3.0E+00\n"
    "  4.0E+00  5.0E+00  6.0E+00\n";

TEST(ReaderMessages, PlanarGridFailuresNameFileLineAndField) {
  const struct {
    const char* name;
    std::string text;
    const char* message;
    int line;
    const char* field;
  } cases[] = {
      {"atom.grid", replaced(planar, "0.5000       0.5000", "0.5000       0.5x00"),
       "error in reading atoms coordinates in grid file", 3, "atom label and x y z"},
      {"dims.grid", replaced(planar, "    3    2    1", "    3    b    1"),
       "error in reading, dimensions of grid: nx ny nz", 4, "NX NY NZ"},
      {"count.grid", replaced(planar, "    1    2.0000", "    x    2.0000"),
       "error in reading no._atoms DX DY DZ", 2, "number of atoms, DX DY DZ"},
      {"value.grid", replaced(planar, "5.0E+00", "5.0#+00"), "error while reading the grid values", 6,
       "grid value"},
      {"short.grid", planar.substr(0, planar.find("  4.0E+00")),
       "end of 2D grid file while reading the values", 6, "grid value"},
      {"nan value.grid", replaced(planar, "5.0E+00", "    NaN"), "error while reading the grid values", 6,
       "grid value"},
      {"inf atom.grid", replaced(planar, "0.5000       0.5000", "0.5000       Inf   "),
       "error in reading atoms coordinates in grid file", 3, "atom label and x y z"},
      {"nan size.grid", replaced(planar, "    1    2.0000", "    1    nan   "),
       "error in reading no._atoms DX DY DZ", 2, "number of atoms, DX DY DZ"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FilesSession s;
    s.write_file(c.name, c.text);
    map2d_::map2d m;
    m.file_name = s.path(c.name);
    EXPECT_THROW(
        {
          const Stream unit = s.open_in(22, c.name);
          map2d_::get_dimap2d(unit, m);
          map2d_::create_map2d(m);
          map2d_::read_map2d(unit, m);
        },
        shell::RunEnd);
    const std::string& out = s.console.output;
    EXPECT_NE(out.find(c.message), std::string::npos) << out;
    EXPECT_NE(out.find("file " + s.path(c.name) + ", line " + std::to_string(c.line) + ", field " + c.field),
              std::string::npos)
        << out;
  }
}

}  // namespace
