// Parameters files that the reader could take for another model: each is refused on the console and
// in both reports naming the file, the line and the field, with a failure status; the long lines,
// the header record in another case and the lone monopole atom are read as the user meant them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "loader/model_session.hpp"
#include "shell/data_files.hpp"  // for parfile_name, parfile_loaded
#include "shell/filemodule.hpp"  // for the file table
#include "support/shipped_library.hpp"

namespace {

using testing_support::Session;

const std::string& kWater = model_testing::shipped_water();
using model_testing::water_edited;

struct Outcome {
  int status = 0;
  std::string console, report, check;
  int natom = 0, nsym = 0;
  std::vector<atome_module::atomtype> atoms;  // the working list, as read
};

// Reads `text` as "PARA %typo.par" does, in commands-file mode.
Outcome read_text(const std::string& text) {
  Session s;
  s.write_file("typo.par", text);
  model_testing::open_reports(s);
  data_files::state.parfile_name = "%typo.par";
  Outcome out;
  try {
    model::readpar(1);
  } catch (const shell::RunEnd& end) {
    out.status = end.status;
  }
  filemodule::state.report.close();
  filemodule::state.check.close();
  out.console = s.console.output;
  out.report = Session::read_file(s.dir / "qubrex.out");
  out.check = Session::read_file(s.dir / "qubrex.check");
  out.natom = params::mol.natom;
  out.nsym = params::mol.nsym;
  out.atoms = params::mol.atom;
  return out;
}

const char* const kO1 = "ATOM  1";
const char* const kH1 = "ATOM  2";
const std::string kO1Populations = "  6.32  0.00  0.00  0.00  0.05  0.02 -0.01  0.03  0.00  0.04\n";
const std::string kH2Populations = "  0.84  0.00  0.00  0.00  0.12\n";

struct Misread {
  const char* name;
  std::string text;
  const char* message;  // the refusal's words
  const char* place;    // "line N, field F" of the file typo.par
};

class RefusedMisread : public ::testing::TestWithParam<Misread> {};

TEST_P(RefusedMisread, EndsTheRunNamingTheFileLineAndField) {
  const Misread& m = GetParam();
  const Outcome r = read_text(m.text);
  EXPECT_NE(r.status, 0);
  const std::string place = std::string("typo.par, line ") + m.place;
  for (const std::string* stream : {&r.console, &r.report}) {
    EXPECT_NE(stream->find(m.message), std::string::npos) << *stream;
    EXPECT_NE(stream->find(place), std::string::npos) << *stream;
  }
  EXPECT_NE(r.check.find(place), std::string::npos) << r.check;
  EXPECT_EQ(data_files::state.parfile_loaded, 0);
}

INSTANTIATE_TEST_SUITE_P(
    AtomBlock, RefusedMisread,
    ::testing::Values(
        // Without ATOMS the first atom line would be taken for "ATOMS 1".
        Misread{"no_atoms_record", water_edited("", "ATOMS 3\n", ""),
                "an atom record stands before the ATOMS record", "13, field ATOMS record"},
        Misread{"atoms_record_in_lower_case", water_edited("", "ATOMS 3", "atoms 3"),
                "an atom record stands before the ATOMS record", "14, field ATOMS record"},
        Misread{"more_atoms_than_declared", water_edited("", "ATOMS 3", "ATOMS 2"),
                "more atoms in the parameters file than the ATOMS record declares",
                "22, field ATOM record after the last declared atom"},
        Misread{"thirteen_values_on_a_quadrupole_line",
                water_edited(kO1, kO1Populations, "  6.32 0 0 0 0 0 0 0 0 0 1 2 3\n"),
                "too many values on a population line of atom #", "17, field value 11"},
        Misread{"octupole_line_after_a_quadrupole_atom",
                water_edited(kO1, kO1Populations, kO1Populations + "  0.1 0.2 0.3 0.4 0.5 0.6 0.7\n"),
                "a line of values follows the last population line of atom #", "18, field population line"},
        Misread{"octupole_line_after_the_last_atom", kWater + "\n  0.1 0.2 0.3 0.4 0.5 0.6 0.7\n",
                "a line of values follows the last population line of atom #", "27, field population line"},
        Misread{"dipole_line_with_a_sixth_value", water_edited(kH1, "0.12\n", "0.12 0.05\n"),
                "too many values on a population line of atom #", "21, field value 6"},
        // A remark after the values is not read; a number after it is a value lost.
        Misread{"number_after_a_remark_on_a_population_line", water_edited(kH1, "0.12\n", "0.12 ref 2\n"),
                "too many values on a population line of atom #", "21, field value 7"},
        Misread{"negative_occupancy", water_edited(kO1, "0.500000  1.0  1  O", "0.500000  -1.0  1  O"),
                "invalid occupancy Q of atom #", "14, field occupancy Q"},
        Misread{"negative_multiplicity", water_edited(kH1, "1.0  1  H", "1.0  -2  H"),
                "invalid multiplicity MUL of atom #", "18, field multiplicity MUL"},
        // The refusals that went to the report alone: now on the console too, with their line.
        Misread{"atom_line_cut_short", water_edited(kH1, "0.500000  1.0  1  H", ""),
                "ERROR: MISSING DATA FOR ATOM, format is :", "18, field z coordinate"},
        Misread{"residue_number_above_9999", water_edited(kH1, "WAT  1", "WAT  10000"),
                "ERROR:  USE RESIDUE NUMBERS < 9999 !!", "18, field residue number NRES"},
        Misread{"axis_code_missing", water_edited(kO1, "  bXY H1 H2 QUA K1", "  b H1 H2 QUA K1"),
                "ERROR: MISSING AXES DEFINITION ON ATOM", "15, field axis code"},
        // Refusals of the last round, now placed too.
        Misread{"x_coordinate", water_edited(kH1, "0.575702", "0.57s702"),
                "cannot read the x coordinate of atom #", "18, field x coordinate"},
        // The octupole line of the one atom declared is missing.
        Misread{"file_ends_inside_an_atom",
                water_edited("", "ATOMS 3", "ATOMS 1")
                    .substr(0, kWater.find(kO1Populations) + kO1Populations.size())
                    .replace(kWater.find("QUA K1"), 3, "OCT"),
                "check if there are enough lines for multipoles",
                "18, field seven octupoles line of atom O1 WAT 1"},
        Misread{"axis_atom_not_found", water_edited(kO1, "bXY H1 H2", "bXY H7 H2"),
                "Atom not found for local axes, direction #1", "15, field axis atom 1"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Header, RefusedMisread,
    ::testing::Values(
        // The model keeps the CELL record and the operators at 199 characters.
        Misread{"cell_value_beyond_column_199",
                water_edited("", "CELL 10.0 10.0 10.0 90.0 90.0 90.0",
                             "CELL 10.0 10.0 10.0 90.0 90.0" + std::string(170, ' ') + "90.0"),
                "a record of the parameters file is longer than the 199 characters the model keeps of it",
                "7, field CELL record, value 6"},
        Misread{"operator_beyond_column_199",
                water_edited("", " X,Y,Z", " X," + std::string(200, ' ') + "Y,Z"),
                "a record of the parameters file is longer than the 199 characters",
                "9, field symmetry operator 1"},
        Misread{"atoms_count", water_edited("", "ATOMS 3", "ATOMS three"),
                "cannot read number of atoms after", "13, field number of atoms after ATOMS"},
        Misread{"symm_count", water_edited("", "SYMM 1 P", "SYMM one P"),
                "READING  ERROR  IN PARAMETERS FILE", "8, field number of operators after SYMM"},
        Misread{"kappa_value", water_edited("", "1.16  1.20", "1.16  l.20"), "ERROR READING KAPPAs #",
                "12, field kappa set 2"},
        Misread{"dummy_line", water_edited("", "KAPPA 2", "DUMMY 1\nDUMY 0.1 0.x 0.3\nKAPPA 2"),
                "CANNOT READ DUMMY ATOM", "11, field dummy atom 1"},
        Misread{"cell_cosine", water_edited("", "90.0 90.0 90.0", "0.0 90.0 90.0"), " check unit cell angles",
                "7, field CELL values"}),
    [](const auto& info) { return std::string(info.param.name); });

// What the reader accepts stays accepted, read as written.
TEST(ReadparMisreads, LinesTheReaderAcceptsAreReadAsWritten) {
  // A header record in lower case is no record: skipped, and said on the console with its line.
  {
    const Outcome r = read_text(water_edited("", "SYMM 1 P\n X,Y,Z", "symm 2 P\n X,Y,Z\n -X,1/2+Y,-Z"));
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.console.find("### WARNING ###"), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("line 8 of "), std::string::npos) << r.console;
    EXPECT_NE(r.console.find("typo.par skipped: \"symm\" is not a record of the parameters file"),
              std::string::npos)
        << r.console;
    EXPECT_NE(r.console.find("records are written in upper case, as SYMM"), std::string::npos);
    EXPECT_NE(r.report.find("typo.par skipped: \"symm\""), std::string::npos);
    EXPECT_EQ(r.nsym, 1);
    EXPECT_EQ(r.natom, 3);
  }
  // Upper case: the same operators make the second operation.
  EXPECT_EQ(read_text(water_edited("", "SYMM 1 P\n X,Y,Z", "SYMM 2 P\n X,Y,Z\n -X,1/2+Y,-Z")).nsym, 2);
  // Text after the last atom (not a line of values), and anything after STOP, is not read.
  {
    const Outcome r =
        read_text(kWater + "! end of the model\nremarks of the refinement\n  1 2 3\nSTOP\nATOM 4\n");
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.natom, 3);
  }
  // Remarks between atoms, and a long remark after the species of an atom line, are skipped.
  {
    const Outcome r =
        read_text(water_edited(kH1, "1.0  1  H\n", "1.0  1  H  " + std::string(150, '=') + " remark\n"));
    EXPECT_EQ(r.status, 0) << r.console;
  }
  // Words beyond the last value of a population line or of a kappa line, when they are no number,
  // are not read.
  {
    std::string text = water_edited(kH1, "0.12\n", "0.12   dipoles refined\n");
    text.replace(text.find("1.16  1.20"), 10, "1.16  1.20  hydrogens");
    const Outcome r = read_text(text);
    EXPECT_EQ(r.status, 0) << r.console;
    ASSERT_EQ(r.atoms.size(), 3u);
    EXPECT_DOUBLE_EQ(r.atoms[1].pop[4], 0.12);
  }
  // A residue number of 9999 and an occupancy and multiplicity of 0 are accepted.
  {
    std::string text = kWater;
    for (auto at = text.find("WAT  1 "); at != std::string::npos; at = text.find("WAT  1 ", at))
      text.replace(at, 7, "WAT  9999 ");
    const Outcome r = read_text(text);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.atoms[2].nres, 9999);
  }
  {
    const Outcome r = read_text(water_edited(kH1, "1.0  1  H", "0.0  0  H"));
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_DOUBLE_EQ(r.atoms[1].occ, 0.0);
    EXPECT_DOUBLE_EQ(r.atoms[1].amu, 1.0);  // 0 stands for 1
  }
}

// Values beyond the 150th column of an atom line are read as written.
TEST(ReadparMisreads, ValuesBeyondColumn150AreRead) {
  const std::string atom = "ATOM  1  O1   WAT  1  0.500000  0.500000  0.500000  1.0  1";
  const Outcome r =
      read_text(water_edited(kO1, "ATOM  1  O1   WAT  1  0.500000  0.500000  0.500000  1.0  1  O",
                             atom + std::string(149 - atom.size(), ' ') + "Cl"));
  EXPECT_EQ(r.status, 0) << r.console;
  ASSERT_EQ(r.atoms.size(), 3u);
  EXPECT_EQ(r.atoms[0].chem, "Cl  ");
  const std::string text =
      water_edited(kO1, kO1Populations, "  6.32" + std::string(142, ' ') + "0.45 0 0 0 0 0 0 0 0\n");
  const Outcome p = read_text(text);
  ASSERT_EQ(p.status, 0) << p.console;
  EXPECT_DOUBLE_EQ(p.atoms[0].pop[1], 0.45);
}

// ---- Whole runs: the density at a point, and the unknown species at the first calculation ----

// The deformation density at the Cartesian point (5.3, 5.2, 5.0) of a model, from a whole run;
// NaN when the run fails.
double deformation_at_point(const std::string& model, std::string* console = nullptr) {
  Session s;
  testing_support::library_in_ini(s);
  s.write_file("m.par", model);
  s.write_file("job.inp", "m.par\nSTAT\nDEF\nPT\n\n\n5.3 5.2 5.0\n\npoint.txt\nSTOP\n");
  const int status = s.run({"job.inp"});
  if (console != nullptr) *console = s.console.output;
  if (status != 0) return std::nan("");
  const std::string report = Session::read_file(s.dir / "job.out");
  const std::string key = "Static Density DEF =";
  const auto at = report.find(key);
  return at == std::string::npos ? std::nan("") : std::strtod(report.c_str() + at + key.size(), nullptr);
}

const std::string kChlorideHeader =
    "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\nSYMM 1 P\n X,Y,Z\nKAPPA 1\n  1.00  1.00\nATOMS 2\n";
const std::string kOxygenAtom =
    "ATOM  2  O1   MOL  1  0.650000  0.500000  0.500000  1.0  1  O\n  XY CL1 0 MON K1\nUISO 0.020\n"
    "  6.00  0.00\n";

TEST(ReadparMisreads, ASpeciesAndAPopulationAtColumn150GiveTheDensityOfTheShortLines) {
  const std::string atom = "ATOM  1  CL1  MOL  1  0.500000  0.500000  0.500000  1.0  1";
  const std::string axes = "  XY O1 0 MON K1\nUISO 0.020\n";
  const std::string short_lines = kChlorideHeader + atom + "  Cl\n" + axes + "  7.20  0.45\n" + kOxygenAtom;
  // Cl at columns 150-151, 0.45 at columns 149-152: the cut of the original buffers read C and 0.
  const std::string long_lines = kChlorideHeader + atom + std::string(149 - atom.size(), ' ') + "Cl\n" +
                                 axes + "  7.20" + std::string(142, ' ') + "0.45\n" + kOxygenAtom;
  const std::string cut_reading = kChlorideHeader + atom + "  C\n" + axes + "  7.20  0.\n" + kOxygenAtom;
  const double expected = deformation_at_point(short_lines);
  ASSERT_TRUE(std::isfinite(expected));
  EXPECT_NEAR(deformation_at_point(long_lines), expected, 1e-12 * (1 + std::abs(expected)));
  // The point tells the two readings apart.
  EXPECT_GT(std::abs(deformation_at_point(cut_reading) - expected), 1e-3);
}

// A monopole atom alone in its model: no other atom for its axes, and none needed. Its density is
// that of the same atom beside a far atom of occupancy 0.
TEST(ReadparMisreads, ALoneMonopoleAtomWithoutAxisAtomsIsComputed) {
  const std::string chloride =
      "ATOM  1  CL1  MOL  1  0.500000  0.500000  0.500000  1.0  1  Cl\n  XY 0 0 MON K1\nUISO 0.020\n"
      "  7.20  0.45\n";
  std::string header = kChlorideHeader;
  header.replace(header.find("ATOMS 2"), 7, "ATOMS 1");
  std::string console;
  const double alone = deformation_at_point(header + chloride, &console);
  ASSERT_TRUE(std::isfinite(alone)) << console;
  EXPECT_EQ(console.find("local axes"), std::string::npos) << console;
  const double beside = deformation_at_point(
      kChlorideHeader + chloride +
      "ATOM  2  O1   MOL  1  0.000000  0.000000  0.000000  0.0  1  O\n  XY CL1 0 MON K1\nUISO 0.020\n"
      "  6.00  0.00\n");
  EXPECT_NEAR(alone, beside, 1e-12 * (1 + std::abs(beside)));
  EXPECT_NE(alone, 0.0);
}

// A species typed wrong is found at the first calculation: the message names the atom and its
// parameters-file line and says what to do, and blames no line of the commands file.
TEST(ReadparMisreads, AnUnknownSpeciesNamesItsAtomAndLine) {
  std::string console;
  const double value = deformation_at_point(water_edited(kO1, "1.0  1  O\n", "1.0  1  Ox\n"), &console);
  EXPECT_TRUE(std::isnan(value));
  EXPECT_NE(
      console.find("unknown chemical species \"Ox\" of atom O1 WAT 1: file m.par, line 14, field chemical "
                   "species CHEM"),
      std::string::npos)
      << console;
  EXPECT_NE(console.find("check the spelling of the species on the atom line, or add the species Ox to "
                         "kelpo.tab"),
            std::string::npos);
  EXPECT_EQ(console.find("last line read"), std::string::npos) << console;
}

}  // namespace
