// The parameters-file reader: header records, kappa sets, dummies, atom block and listing, on
// hand-written fixtures; and one malformed file per failure message.
#include <gtest/gtest.h>

#include <cmath>

#include "atomtypes/chemtypes.hpp"
#include "density/density_setup.hpp"
#include "density/multipoles.hpp"
#include "loader/model_session.hpp"
#include "shell/data_files.hpp"  // for parfile_loaded, parfile_name
#include "shell/filemodule.hpp"  // for the file table
#include "shell/gridmodule.hpp"
#include "support/open_stream.hpp"  // for open_stream

namespace {

using model_testing::fixture;
using model_testing::load;
using model_testing::load_failing;
using testing_support::Session;

// Does not flush the check stream itself. The tests that call it first go through `load`, while
// tests that open the streams by hand flush `filemodule::state.check` before reading the file.
std::string check_file(const Session& s) { return Session::read_file(s.dir / "qubrex.check"); }

// Broad walk through one small model: header records, kappa sets, per-atom fields, the working
// copy, then the text written to the check and report files. The C++ arrays start at 0, but the
// numbers stored in the model (`nax`, `nay`, `nkap`, `nchem`, `kapnum`) start at 1, so `o.nax ==
// 2` points to `atomread[1]`.
TEST(Readpar, WaterInACubicBox) {
  Session s;
  load(s, "water.par");
  const auto& mol = params::mol;
  EXPECT_EQ(data_files::state.parfile_loaded, 1);
  // An ASSERT, not an EXPECT, because the lines below index `atomread` and `atom`; with fewer
  // atoms they would read past the end.
  ASSERT_EQ(mol.natom, 3);
  EXPECT_EQ(mol.nkappa, 2);
  EXPECT_EQ(mol.nsym, 1);
  EXPECT_EQ(mol.ndummy, 0);
  EXPECT_EQ(mol.kappa_mode, 1);
  EXPECT_DOUBLE_EQ(mol.wavelength, 0.71073);
  // Only the start of the record is compared, so the test does not depend on how the rest of the
  // stored line is padded.
  EXPECT_EQ(mol.globcoef[0].substr(0, 20), "SC     1  1.000000  ");
  EXPECT_EQ(mol.globcoef[3].substr(0, 11), "SO   0.0 0.");
  EXPECT_EQ(mol.lattice, 'P');
  EXPECT_FALSE(mol.centro);
  EXPECT_DOUBLE_EQ(mol.rot_sym[0][0][0], 1.0);
  // Kappa sets: the multipole kappa goes to every order.
  EXPECT_DOUBLE_EQ(mol.kappa[1].kap[0], 1.16);
  // Mode 1 has a single multipole kappa: 1.20 is repeated in `kap[1]` to `kap[7]`, while `kap[0]`
  // keeps the separate value 1.16.
  for (int l = 1; l < 8; ++l) EXPECT_DOUBLE_EQ(mol.kappa[1].kap[l], 1.20);
  EXPECT_EQ(mol.kappa[1].kapnum, 2);
  // Atoms.
  const auto& o = mol.atomread[0];
  // Names are stored padded with blanks to five characters and chemical types to four, so
  // comparisons must include the trailing blanks.
  EXPECT_EQ(o.name, "O1   ");
  EXPECT_EQ(o.resname, "WAT");
  EXPECT_EQ(o.nres, 1);
  EXPECT_EQ(o.nat, 1);
  EXPECT_EQ(o.axis, "bXY");
  EXPECT_EQ(o.nax, 2);
  EXPECT_EQ(o.nay, 3);
  EXPECT_EQ(o.level, 3);
  EXPECT_EQ(o.nkap, 1);
  EXPECT_EQ(o.itherm, 1);
  EXPECT_DOUBLE_EQ(o.uij[0], 0.02);
  EXPECT_DOUBLE_EQ(o.pop[0], 6.2);
  // Level 3 fills the slots up to 9, the last quadrupole value; level 2 on the next atom stops at
  // slot 4 and leaves slot 5 at zero.
  EXPECT_DOUBLE_EQ(o.pop[9], 0.04);
  EXPECT_EQ(o.chem, "O   ");
  const auto& h = mol.atomread[1];
  EXPECT_EQ(h.axis, " ZX");
  EXPECT_EQ(h.level, 2);
  EXPECT_DOUBLE_EQ(h.pop[4], 0.12);
  EXPECT_DOUBLE_EQ(h.pop[5], 0.0);
  EXPECT_EQ(h.nchem, 2);
  // Three atoms give two entries, because atoms of the same species share one. `nchem` is the
  // position in this list counted from 1, so 2 means `chemicallist[1]`.
  EXPECT_EQ(atomtypemodule::state.nchemlist, 2);
  EXPECT_EQ(atomtypemodule::state.chemicallist[1].chemtype, "H   ");
  // The highest level found among the atoms, here that of O1.
  EXPECT_EQ(params::state.level_max, 3);
  // The working copy and the selection.
  ASSERT_EQ(mol.atom.size(), 3u);
  EXPECT_EQ(mol.atom[2].name, "H2   ");
  EXPECT_DOUBLE_EQ(mol.atom[2].amu, 1.0);
  EXPECT_EQ(mol.maskatom, (std::vector<int>{1, 1, 1}));
  // Listing in the check file.
  const std::string check = check_file(s);
  EXPECT_NE(check.find(" nb of atoms :     3\n"), std::string::npos);
  // The total over the three atoms: 6.2 from O1 leaves 1.8 for the other two.
  EXPECT_NE(check.find("sum of all pval     8.000\n"), std::string::npos);
  EXPECT_NE(check.find(" nb of sym :     1 no centrosymmetric  lattice mode : P\n"), std::string::npos);
  EXPECT_NE(check.find("Atom name = O1    residue = WAT nres =    1 chemical species & n = O      1\n"),
            std::string::npos);
  // Values are printed six characters wide with three decimals, so a negative number touches its
  // neighbour, as in `0.020-0.010`. The ten values are slots 0 to 9 of the level 3 atom.
  EXPECT_NE(check.find(" quadripol  6.200 0.000 0.000 0.000 0.050 0.020-0.010 0.030 0.000 0.040\n"),
            std::string::npos);
  EXPECT_NE(check.find("finished reading parameter file (readpar)"), std::string::npos);
  EXPECT_NE(Session::read_file(s.dir / "qubrex.out").find("min & max residue number:    1    1\n"),
            std::string::npos);
}

// Covers the ways an axis atom can be given: plain, with a minus sign, as a name with a residue
// number, and as a dummy. The sign is kept on the stored atom number, so code using `nax` or `nay`
// as an index must take the absolute value first.
TEST(Readpar, TriclinicCellDummiesAndAxisLabels) {
  Session s;
  load(s, "triclinic.par");
  const auto& mol = params::mol;
  EXPECT_DOUBLE_EQ(mol.angles[2], 105.0);
  // Guards the indexing of `dummy[1]` below.
  ASSERT_EQ(mol.ndummy, 2);
  EXPECT_EQ(mol.dummy[0].dum_name, "DX1  ");
  EXPECT_EQ(mol.dummy[1].dum_name, "DUM2 ");
  EXPECT_EQ(mol.dummy[1].dum_nb, 2);
  EXPECT_DOUBLE_EQ(mol.dummy[1].dum_xyz[2], 0.5);
  EXPECT_EQ(mol.maskdum, (std::vector<int>{1, 1}));
  const auto& a = mol.atomread;
  EXPECT_EQ(a[1].axis, "bYX");
  EXPECT_EQ(a[1].nax, 1);
  EXPECT_EQ(a[1].nay, -4);  // "-O1": reversed direction
  EXPECT_EQ(a[1].itherm, 2);
  EXPECT_DOUBLE_EQ(a[1].uij[5], 0.003);
  EXPECT_EQ(a[2].axis, "3ZX");
  EXPECT_EQ(a[2].naz, 4);
  EXPECT_EQ(a[2].level, 4);
  EXPECT_DOUBLE_EQ(a[2].pop[16], 0.07);
  EXPECT_EQ(a[3].axis, "nZY");
  // Dummies share the numbering of the atoms and come after them: `dummy[0]` is number 6,
  // following the atoms 1 to 5.
  EXPECT_EQ(a[3].nay, 6);  // the dummy DX1, found in any residue
  EXPECT_EQ(a[4].axis, "-XY");
  EXPECT_EQ(a[4].nax, -1);
  EXPECT_EQ(a[4].nay, 3);  // N1_1
  EXPECT_NE(check_file(s).find(" dum_nb dum_xyz dum_name     1    0.350    0.350    0.200   DX1  \n"),
            std::string::npos);
}

TEST(Readpar, CentrosymmetricMonoclinicWithSymmetryCodedAxisAtoms) {
  Session s;
  load(s, "p21c.par");
  const auto& mol = params::mol;
  EXPECT_TRUE(mol.centro);
  // Guards the access to the second operation, which is stored at index 1.
  ASSERT_EQ(mol.nsym, 4);
  EXPECT_EQ(mol.symmcards[1].substr(0, 15), "-X,1/2+Y,1/2-Z ");  // quotes removed
  // Operation 2 of P21/c: (-x, y + 1/2, -z + 1/2).
  EXPECT_DOUBLE_EQ(mol.rot_sym[1][0][0], -1.0);
  EXPECT_DOUBLE_EQ(mol.rot_sym[1][1][1], 1.0);
  EXPECT_DOUBLE_EQ(mol.rot_sym[1][2][2], -1.0);
  EXPECT_DOUBLE_EQ(mol.tran_sym[1][1], 0.5);
  EXPECT_EQ(mol.nequiv, 3);
  // Equivalence codes are padded to ten characters, while the codes kept on an atom (`symx`,
  // `symy`) are padded to eight.
  EXPECT_EQ(mol.equiv[2], "65503     ");
  const auto& a = mol.atomread;
  // Atom 1 names itself as its y axis atom. The symmetry code in `symy` is what tells the image
  // from the atom itself; an axis atom given without a code leaves eight blanks, as in `symx`.
  EXPECT_EQ(a[0].nay, 1);
  EXPECT_EQ(a[0].symy, "55503   ");
  EXPECT_EQ(a[0].symx, "        ");
  EXPECT_EQ(a[1].chem, "C   ");  // "c" normalised
  EXPECT_EQ(a[2].nax, 2);        // C1_1
  EXPECT_EQ(a[2].nay, 1);        // O1_1 from residue 2
  EXPECT_DOUBLE_EQ(a[2].amu, 2.0);
  EXPECT_DOUBLE_EQ(a[2].occ, 0.5);
}

// Checks kappas given per order, and where the populations of each order are stored up to the
// highest level.
TEST(Readpar, LevelKappasAndPopulationsUpToHexacontatetrapoles) {
  Session s;
  load(s, "level6.par");
  const auto& mol = params::mol;
  EXPECT_EQ(mol.kappa_mode, 7);
  EXPECT_DOUBLE_EQ(mol.kappa[0].kap[7], 0.65);
  EXPECT_DOUBLE_EQ(mol.kappa[1].kap[2], 1.00);
  EXPECT_DOUBLE_EQ(mol.kappa[1].kap[3], 0.0);  // values not given are 0
  const auto& sulfur = mol.atomread[0];
  // The level is one more than the highest order read: 7 means orders 0 to 6, just as 3 stands for
  // quadrupoles.
  EXPECT_EQ(sulfur.level, 7);
  const double first_of_order[] = {5.5, 0.10, 0.01, 0.04, 0.11, 0.21, 0.31, 0.51};
  // Slot 0 is the valence population, and order l then starts at slot 1 + l*l with 2l + 1 values.
  // For l = 3 that gives slots 10 to 16, and for l = 6 slots 37 to 49, which makes 49 the last
  // one.
  const int slot[] = {0, 1, 2, 5, 10, 17, 26, 37};
  for (int k = 0; k < 8; ++k) EXPECT_DOUBLE_EQ(sulfur.pop[slot[k]], first_of_order[k]) << "slot " << slot[k];
  EXPECT_DOUBLE_EQ(sulfur.pop[49], 0.63);
  EXPECT_EQ(params::state.level_max, 7);
  const std::string check = check_file(s);
  EXPECT_NE(check.find(" S1 1 has 64-polar level\n"), std::string::npos);
  EXPECT_NE(check.find(" 64-pol  5.500 0.100"), std::string::npos);
}

// Calls `readcell` directly on a bare record, without a file. It covers two alternative ways of
// writing the cell: cosines in place of angles, and reciprocal lengths.
TEST(Readpar, CosineAnglesAndReciprocalCells) {
  Session s;
  auto& mol = params::mol;
  // Starts from an empty molecule, so that the values checked below come from `readcell`.
  molecule_module::create_molecule(mol, 0, 0, 0, 0);
  model::readcell("CELL 10 11 12 0 0 0.5 0.7107", mol);
  EXPECT_DOUBLE_EQ(mol.angles[0], 90.0);
  // The third angle field is 0.5, read as a cosine: acos(0.5) is 60 degrees. The zeros before it
  // give 90. A tolerance is used because the conversion goes through floating-point trigonometry.
  EXPECT_NEAR(mol.angles[2], 60.0, 1e-12);
  EXPECT_DOUBLE_EQ(mol.wavelength, 0.7107);
  model::readcell("CELL 0.1 0.1 0.1 90 90 90 0.7107", mol);
  // Lengths of 0.1 are taken as reciprocal, and with right angles the direct length is 1 / 0.1 =
  // 10.
  EXPECT_NEAR(mol.cell[0], 10.0, 1e-12);
  EXPECT_NEAR(mol.angles[1], 90.0, 1e-12);
  EXPECT_NEAR(mol.frac2orth[2][2], 10.0, 1e-12);  // the matrices follow the derived direct cell
}

// The ATOM record gives a multiplicity of 0 and the axis line has no kappa word; both must end up
// as 1.
TEST(Readpar, DefaultsReachTheWorkingCopy) {
  Session s;
  s.write_file("defaults.par",
               "CELL 10 10 10 90 90 90 0.71\nKAPPA 1\n 1.0 1.0\nATOMS 1\n"
               "ATOM 1 O1 WAT 1 0.5 0.5 0.5 1.0 0 O\n XY 1 1 MON\nUISO 0.02\n 6.0 0.0\n");
  model_testing::open_reports(s);
  // The leading `%` marks a name set by the program, so `readpar` opens it without asking at the
  // console.
  data_files::state.parfile_name = "%" + (s.dir / "defaults.par").string();
  model::readpar(1);
  // Both lists are checked because `atom` is a copy of `atomread`: a default filled in after the
  // copy was made would be missing from the working list.
  for (const auto* list : {&params::mol.atomread, &params::mol.atom}) {
    EXPECT_EQ((*list)[0].nkap, 1);
    EXPECT_DOUBLE_EQ((*list)[0].amu, 1.0);
  }
}

// Builds a file with 21 atoms of 21 different species, to show that the species list grows past
// twenty entries.
TEST(Readpar, MoreSpeciesThanTwentyAreKept) {
  Session s;
  std::string text = "CELL 10 10 10 90 90 90 0.71\nKAPPA 1\n 1.0 1.0\nATOMS 21\n";
  for (int i = 1; i <= 21; ++i) {
    // Makes a distinct two-letter species per atom: the first letter changes every ten atoms and
    // the second runs from a to j. Atom 1 is "Aa", atom 10 "Aj", atom 11 "Ba" and atom 21 "Ca".
    const std::string sp = std::string(1, static_cast<char>('A' + (i - 1) / 10)) +
                           std::string(1, static_cast<char>('a' + (i - 1) % 10));
    text += "ATOM " + std::to_string(i) + " X" + std::to_string(i) + " RES 1 0.1 0.1 0.1 1.0 1 " + sp +
            "\n XY 1 2 MON K1\nUISO 0.02\n 1.0 0.0\n";
  }
  s.write_file("many.par", text);
  model_testing::open_reports(s);
  data_files::state.parfile_name = "%" + (s.dir / "many.par").string();
  model::readpar(1);
  EXPECT_EQ(atomtypemodule::state.nchemlist, 21);
  EXPECT_EQ(params::mol.atomread[20].nchem, 21);
  EXPECT_EQ(atomtypemodule::state.chemicallist[20].chemtype, "Ca  ");
}

// One case of the failure suite: a fixture under `bad/` and a piece of text that the report must
// contain. Some cases share a message, since different faults can end in the same check.
struct BadFile {
  const char* file;
  const char* message;  // expected in the report
};

class MalformedFile : public ::testing::TestWithParam<BadFile> {};

// A malformed file must do three things: end the run with a non-zero result, leave its message in
// the report, and leave `parfile_loaded` at 0 so that a partly read model is not taken as loaded.
TEST_P(MalformedFile, EndsTheRunWithItsMessage) {
  Session s;
  const auto [file, message] = GetParam();
  EXPECT_NE(load_failing(s, std::string("bad/") + file), 0);
  const std::string report = Session::read_file(s.dir / "qubrex.out");
  // The message is searched as a substring, so the table can leave out variable parts such as atom
  // numbers. The whole report is printed on failure.
  EXPECT_NE(report.find(message), std::string::npos) << report;
  EXPECT_EQ(data_files::state.parfile_loaded, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, MalformedFile,
    ::testing::Values(BadFile{"no_cell.par", "Cannot read unit cell"},
                      BadFile{"cell_cosine.par", " check unit cell angles"},
                      BadFile{"cell_shape.par", " check unit cell angles"},
                      BadFile{"no_atoms_record.par", "UNEXPECTED END OF RECORD IN PARAMETERS FILE"},
                      BadFile{"atoms_count.par", "cannot read number of atoms after \"ATOM\""},
                      BadFile{"symm_count.par", "READING  ERROR  IN PARAMETERS FILE"},
                      BadFile{"symm_eof.par", "UNEXPECTED END OF RECORD IN PARAMETERS FILE"},
                      BadFile{"kappa_values.par", "ERROR READING KAPPAs #"},
                      BadFile{"kappa_eof.par", "ERROR READING KAPPA no"},
                      BadFile{"dummy_values.par", "CANNOT READ DUMMY ATOM"},
                      BadFile{"dummy_eof.par", "END OF FILE WHILE READING DUMMY ATOm number"},
                      BadFile{"atom_words.par", "ERROR: MISSING DATA FOR ATOM, format is :"},
                      BadFile{"chemtype.par", "cannot read the multiplicity MUL of atom #"},
                      BadFile{"residue.par", "ERROR:  USE RESIDUE NUMBERS < 9999 !!"},
                      BadFile{"axis_code.par", "ERROR: MISSING AXES DEFINITION ON ATOM"},
                      BadFile{"kappa_number.par", " kappa # is larger than number of kappas"},
                      BadFile{"kappa_zero_sets.par", " kappa # is larger than number of kappas"},
                      BadFile{"kappa_negative.par", "cannot read the kappa set word"},
                      BadFile{"level_word.par", "unknown multipole level word \"QAU\""},
                      BadFile{"monopole.par", "cannot read monopole Pval of atom #"},
                      BadFile{"octupole.par", "cannot read octapoles of atom #"},
                      BadFile{"eof_line4.par", "check if there are enough lines for multipoles"},
                      BadFile{"eof_multipoles.par", "check if there are enough lines for multipoles"},
                      BadFile{"atoms_missing.par", "check if number of declared atoms is correct"},
                      BadFile{"kappa2_zero.par", "kappa2 is zero for a multipole level"},
                      BadFile{"atoms_huge.par", "than lines left in the file"},
                      BadFile{"kappa_huge.par", "ERROR READING KAPPA no"}),
    [](const auto& info) {
      // Names the case after the file without its extension, `no_cell.par` becoming `no_cell`,
      // because GoogleTest does not accept a dot in a test name. Names must also be unique, so two
      // entries cannot use the same file.
      std::string name = info.param.file;
      return name.substr(0, name.find('.'));
    });

TEST(Readpar, MissingFileEndsTheRun) {
  Session s;
  model_testing::open_reports(s);
  data_files::state.parfile_name = "%nowhere.par";
  // Calls `readpar` directly to check the exception itself; the message must already be in the
  // report when `RunEnd` is thrown.
  EXPECT_THROW(model::readpar(1), shell::RunEnd);
  EXPECT_NE(Session::read_file(s.dir / "qubrex.out").find("CANNOT OPEN INPUT MOLECULAR PARAMETERS FILE"),
            std::string::npos);
}

}  // namespace

namespace {

TEST(ReadparHeader, SymmetryKappaAndCommentRules) {
  Session s;
  s.write_file(
      "data/rules.par",
      "! a comment line is not echoed\nnot a record, echoed and skipped\n"
      "CELL 8 9 10 90 90 90 0.71\nSYMM 1 CENT\nX,Y,Z\nKAPPA 1 LEVEL extra\n 1.0 0.9\nSO 1 2\nSB 3 4\n"
      "ATOMS 1\nATOM 1 C1 RES 1 0.1 0.1 0.1 1.0 1 C\n XY 1 1 MON K1\nUISO 0.02\n 4.0 0.0\n");
  model_testing::open_reports(s);
  // The working directory ends with a slash because the file name is appended to it directly.
  filemodule::state.workdir = s.dir.string() + "/data/";
  data_files::state.parfile_name = "%rules.par";  // found under the working directory
  model::readpar(1);
  const auto& mol = params::mol;
  // After a successful read the name has lost its `%` and holds the full path.
  EXPECT_EQ(data_files::state.parfile_name, s.dir.string() + "/data/rules.par");
  EXPECT_EQ(mol.lattice, 'C');  // the first character of CENT
  EXPECT_TRUE(mol.centro);
  // One symmetry card gives four operations: doubled by the C centring, then doubled again by the
  // centre of symmetry.
  EXPECT_EQ(mol.nsym, 4);
  EXPECT_EQ(mol.kappa_mode, 1);  // LEVEL counts only on a line of exactly three words
  EXPECT_DOUBLE_EQ(mol.kappa[0].kap[7], 0.9);
  // SO and SB records share slot 3, and the later one in the file replaces the earlier.
  EXPECT_EQ(mol.globcoef[3].substr(0, 7), "SB 3 4 ");
  filemodule::state.check.flush();
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_EQ(check.find("a comment line"), std::string::npos);
  EXPECT_NE(check.find("not a record, echoed and skipped\n"), std::string::npos);
}

TEST(ReadparHeader, InteractiveBlankAnswerLeavesNoModel) {
  Session s;
  filemodule::state.workdir = s.dir.string() + "/";
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  // A single empty line stands for the user pressing return at the prompt.
  s.console.input = {""};
  model::readpar(0);
  EXPECT_EQ(data_files::state.parfile_loaded, 0);
  EXPECT_EQ(params::mol.natom, 0);
  filemodule::state.journal.flush();
  // The blank answer is journalled too, as an empty line, so the journal matches what was typed.
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.inp"), "\n");
}

TEST(MoleculeRecord, EquivCodesAndFreshRecordListings) {
  Session s;
  model_testing::open_reports(s);
  auto& mol = params::mol;
  molecule_module::create_molecule(mol, 1, 0, 0, 1);
  molecule_module::set_equiv_symm_ortep(mol, "55501 65502");
  EXPECT_EQ(mol.nequiv, 2);
  EXPECT_EQ(mol.equiv[1], "65502     ");
  std::string many;
  // Builds 51 codes, more than the list accepts; the call must end the run instead of writing past
  // it.
  for (int i = 0; i < 51; ++i) many += " 55501";
  EXPECT_THROW(molecule_module::set_equiv_symm_ortep(mol, many), shell::RunEnd);
  // A second session gives the listings their own directory, so the check file can be compared as
  // a whole.
  Session s2;
  model_testing::open_reports(s2);
  // Left as constructed: the expected zeros and blanks below come from the type's own initial
  // values.
  atome_module::atomtype fresh;
  atome_module::write_atom(fresh, filemodule::Stream::check);
  atome_module::dummytype dummy;
  dummy.dum_nb = 3;
  dummy.dum_xyz = {0.5, 0, 0.25};
  dummy.dum_name = "DUM3 ";
  atome_module::write_dummy(dummy, filemodule::Stream::check);
  filemodule::state.check.flush();
  const std::string zeros10 = " 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000 0.000";
  // The 50 populations are printed on five lines of 10, 7, 9, 11 and 13 values: slots 0 to 9
  // together, then one line per order from 3 to 6. At six characters a value, 42 characters of
  // `zeros10` are 7 values and 54 are 9.
  EXPECT_EQ(Session::read_file(s2.dir / "qubrex.check"),
            std::string(61, '=') + "\n" +
                "Atom name =       residue =     nres =    0 chemical species & n =        0\n"
                "xyz=   0.0000   0.0000   0.0000 local axes:     nax=   0 nay=   0\n"
                " occ & amu:  0.00 0.00 n Kappa :    0\n"
                "anisotropic Uij=   0.0000   0.0000   0.0000   0.0000   0.0000   0.0000\n"
                " multipol Level unknown \n" +
                zeros10 + "\n" + zeros10.substr(0, 42) + "\n" + zeros10.substr(0, 54) + "\n" + zeros10 +
                zeros10.substr(0, 6) + "\n" + zeros10 + zeros10.substr(0, 18) + "\n" + std::string(61, '=') +
                "\n dum_nb dum_xyz dum_name     3    0.500    0.000    0.250   DUM3 \n");
}

}  // namespace

namespace {

// Two atoms written in deliberately irregular ways: a lower-case `atom` keyword, a remark and a
// blank line between the atoms, and axis atoms given by name or by number.
TEST(ReadparAtoms, LineRulesOfTheAtomBlock) {
  Session s;
  s.write_file("rules.par",
               "CELL 8 9 10 90 90 90 0.71\nKAPPA 1\n 1.0 1.0\nATOMS 2\n"
               "ATOM 1 C1 RES 9999 0.1 0.1 0.1 1.0 1 ca\n XY C2 2 COR K1\n UISO 0.02 0.03\n 4.0 0.5\n"
               "remark between two atoms\n\n"
               "atom 2 C2 RES 9999 0.2 0.1 0.1 1.0 1 CA\n XY C1 1\nUISO 0.02\n 3.0 0.25\n");
  model_testing::open_reports(s);
  data_files::state.parfile_name = "%rules.par";
  model::readpar(1);
  const auto& a = params::mol.atomread;
  EXPECT_EQ(a[0].nres, 9999);
  EXPECT_EQ(a[0].chem, "Ca  ");
  EXPECT_EQ(a[1].chem, "Ca  ");
  // "ca" and "CA" are both normalised to "Ca", so they count as one species.
  EXPECT_EQ(atomtypemodule::state.nchemlist, 1);
  EXPECT_EQ(a[0].level, 1);  // COR
  EXPECT_DOUBLE_EQ(a[0].pop[1], 0.5);
  EXPECT_DOUBLE_EQ(a[0].pop[2], 0.0);  // level 1 reads two values
  // A blank before UISO reads the keyword "UIS": six values expected, isotropic flag.
  EXPECT_EQ(a[0].itherm, 1);
  EXPECT_DOUBLE_EQ(a[0].uij[1], 0.03);
  // The name C2 refers to an atom that comes later in the file, so names can be resolved only once
  // the whole atom block has been read. The y axis atom is given directly as the number 2.
  EXPECT_EQ(a[0].nax, 2);
  EXPECT_EQ(a[0].nay, 2);
  // The second atom's axis line leaves out the level and kappa words: they stay those of the first.
  EXPECT_EQ(a[1].level, 1);
  EXPECT_EQ(a[1].nkap, 1);
  filemodule::state.check.flush();
  EXPECT_NE(Session::read_file(s.dir / "qubrex.check").find("remark between two atoms\n"), std::string::npos);
}

}  // namespace

namespace {

TEST(ReadparHeader, InteractiveAnswerOpensTheJournalAndTheFile) {
  Session s;
  // Copies the fixture into the session directory, so that the short name typed at the prompt is
  // found under the working directory.
  s.write_file("water.par", Session::read_file(fixture("water.par")));
  filemodule::state.workdir = s.dir.string() + "/";
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  s.console.input = {"water.par"};
  // No file name has been set here, so the same argument that reads a `%` name silently in other
  // tests now leads to the prompt.
  model::readpar(1);
  EXPECT_EQ(data_files::state.parfile_loaded, 1);
  EXPECT_EQ(params::mol.natom, 3);
  EXPECT_NE(s.console.output.find("---> INPUT Kelpo MOLECULAR parameters file ? :"), std::string::npos);
  filemodule::state.journal.flush();
  EXPECT_EQ(Session::read_file(s.dir / "qubrex.inp"), "water.par\n");
}

}  // namespace

namespace {

// Both arrays are filled first, so that finding them empty proves that `clearallocation` released
// them. They belong to different modules, and one call must reach both.
TEST(Clearallocation, ReleasesTheMultipoleAndGridWorkArrays) {
  Session s;
  multipoles::state.plm_values.resize(4);
  gridmodule::state.GRIDVALUE.assign(27, 1.0);
  density::clearallocation();
  EXPECT_TRUE(multipoles::state.plm_values.empty());
  EXPECT_TRUE(gridmodule::state.GRIDVALUE.empty());
  density::clearallocation();  // nothing left to release
}

}  // namespace
