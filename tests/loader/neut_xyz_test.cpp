// Neutralisation of a selection, disorder parts, the AXYZ coordinate file, and a whole run that
// loads a model and writes its coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "atomtypes/chemtypes.hpp"
#include "loader/model_session.hpp"
#include "loader/neut.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/library_files.hpp"  // for tablfile_name, wavefile_name
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream

namespace {

using testing_support::Session;

// The model of a fixture with the shipped atomic library declared.
void load(Session& s, const char* name) {
  // Opens the session's reports and reads the fixture into the global model. The library is
  // declared after that, by path alone.
  model_testing::load(s, name);
  library_files::state.tablfile_name = QUBREX_SOURCE_DIR "/LibKelpo/kelpo.tab";
  library_files::state.wavefile_name = QUBREX_SOURCE_DIR "/LibKelpo/WAVEF";
}

// The same shift is added to the Pval of each selected atom: the valence electrons still missing,
// divided by the sum of the atom weights. With valences of 6 and 1 the target is 6 + 1 + 0.25 =
// 7.25 against 7.725 held, so each atom moves by -0.475 / 2.25 = -0.211.
TEST(Neut, ShiftsThePopulationsOfTheSelectionToNeutrality) {
  Session s;
  load(s, "water.par");
  auto& mol = params::mol;
  // Pval + P00: 6.5 + 0.1 on O (occupancy 1), 0.9 on each H, the second H at half occupancy on a
  // two-fold site (weight 0.25).
  mol.atom[0].pop[0] = 6.5;
  mol.atom[0].pop[1] = 0.1;
  mol.atom[2].occ = 0.5;
  // The weight is occupancy over multiplicity, 0.5 / 2 = 0.25, and it counts for both the
  // electrons needed and the electrons held.
  mol.atom[2].amu = 2.0;
  model::neut(mol);
  const auto& species = atomtypemodule::state.chemicallist;
  const double n_o = species[0].nval, n_h = species[1].nval;
  // The valences are read after neut has run; a zero here would leave the sums below without
  // meaning.
  ASSERT_GT(n_o, 0.0);
  const double weights[] = {1.0, 1.0, 0.25};
  double n_total = 0, p_after = 0;
  for (int i = 0; i < 3; ++i) {
    n_total += weights[i] * (i == 0 ? n_o : n_h);
    p_after += weights[i] * (mol.atom[i].pop[0] + mol.atom[i].pop[1]);
  }
  EXPECT_NEAR(p_after, n_total, 1e-5);
  // 2.25 is the sum of the weights 1 + 1 + 0.25.
  const double shift = (n_total - (6.6 + 0.9 + 0.25 * 0.9)) / 2.25;
  EXPECT_NEAR(mol.atom[1].pop[0], 0.9 + shift, 1e-5);
  EXPECT_DOUBLE_EQ(mol.atomread[1].pop[0], 0.9);  // the model as read keeps the file's values
}

TEST(Neut, UnselectedAtomsKeepTheirPopulationsAndNoSelectionChangesNothing) {
  Session s;
  load(s, "water.par");
  auto& mol = params::mol;
  // One entry per atom, 0 leaving it out: only the two H take part, so their own populations must
  // add up to their own valences, whatever charge O carries.
  mol.maskatom = {0, 1, 1};
  mol.atom[1].pop[0] = 1.2;
  model::neut(mol);
  EXPECT_DOUBLE_EQ(mol.atom[0].pop[0], 6.2);
  EXPECT_NEAR(mol.atom[1].pop[0] + mol.atom[2].pop[0], 2 * atomtypemodule::state.chemicallist[1].nval, 1e-5);
  // With nothing selected the sum of the weights is 0, so there is no shift to divide out. The
  // exact comparison below would also catch a NaN.
  mol.maskatom = {0, 0, 0};
  const auto before = mol.atom;
  model::neut(mol);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(mol.atom[i].pop, before[i].pop);
}

TEST(CalcDisorder, LastLetterBelowFullOccupancy) {
  // Starts at a value that no check expects, so the first call has to write it.
  int part = -1;
  // The part is the place of the lower-case letter in the alphabet (a 1, b 2, d 4), with trailing
  // blanks passed over. An upper-case letter, a blank name or full occupancy gives 0.
  model::calc_disorder("C12a ", 0.5, part);
  EXPECT_EQ(part, 1);
  model::calc_disorder("C12A ", 0.5, part);
  EXPECT_EQ(part, 0);
  model::calc_disorder("C12b ", 1.0, part);
  EXPECT_EQ(part, 0);
  model::calc_disorder("C12b ", 0.99, part);
  EXPECT_EQ(part, 2);
  model::calc_disorder("C1d", 0.3, part);
  EXPECT_EQ(part, 4);
  model::calc_disorder("     ", 0.3, part);
  EXPECT_EQ(part, 0);
}

TEST(Axyz, SpeciesAndCoordinatesScaledByTheCellLengths) {
  Session s;
  model_testing::open_reports(s);
  auto& mol = params::mol;
  molecule_module::create_molecule(mol, 1, 1, 1, 0);
  // Three different edges show up a swapped axis: 0.1 x 10 = 1, 0.25 x 20 = 5, 0.5 x 5 = 2.5.
  molecule_module::set_cell_parameters(mol, {10, 20, 5}, {90, 90, 90});
  mol.atom[0].chem = "O   ";
  mol.atom[0].xyz = {0.1, 0.25, 0.5};
  testing_support::open_stream(filemodule::state.cmdfile, s.write_file("answers", "coords.xyz\n"),
                               std::ios::in);
  // The file name is an answer read from the input unit, which open_reports leaves unset.
  run_mode::state.input_unit = filemodule::Stream::cmdfile;
  model::writexyzfile();
  EXPECT_EQ(Session::read_file(s.dir / "coords.xyz"), "O      1.00000   5.00000   2.50000\n");
  // The report is still open, so it is flushed before being read back.
  filemodule::state.report.flush();
  EXPECT_NE(
      Session::read_file(s.dir / "qubrex.out").find(" Opened  xyz file: " + (s.dir / "coords.xyz").string()),
      std::string::npos);
}

TEST(Axyz, WholeRunLoadsTheModelAndWritesTheCoordinates) {
  Session s;
  s.write_file("water.par", Session::read_file(model_testing::fixture("water.par")));
  // The empty line after AXYZ accepts the default name, mol.xyz.
  const auto commands = s.write_file("run.inp", "water.par\nAXYZ\n\nSTOP\n");
  EXPECT_EQ(s.run({commands.string()}), 0);
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_NE(check.find(" nb of atoms :     3\n"), std::string::npos);
  EXPECT_NE(check.find("sum of all pval     8.000\n"), std::string::npos);
  const std::string xyz = Session::read_file(s.dir / "mol.xyz");
  EXPECT_EQ(xyz,
            "O      5.00000   5.00000   5.00000\n"
            "H      5.75702   5.58580   5.00000\n"
            "H      4.24298   5.58580   5.00000\n");
}

TEST(Axyz, ParaReplacesTheModelOfTheRun) {
  Session s;
  s.write_file("water.par", Session::read_file(model_testing::fixture("water.par")));
  s.write_file("triclinic.par", Session::read_file(model_testing::fixture("triclinic.par")));
  // There is no STOP: the end of the commands ends the run with status 0 too.
  const auto commands = s.write_file("run.inp", "water.par\nPARA\ntriclinic.par\nAXYZ\nfragment.xyz\n");
  EXPECT_EQ(s.run({commands.string()}), 0);
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_NE(check.find(" nb of atoms :     3\n"), std::string::npos);
  EXPECT_NE(check.find(" nb of atoms :     5\n"), std::string::npos);
  const std::string xyz = Session::read_file(s.dir / "fragment.xyz");
  // One line per atom of the second model; the three atoms of the first must not appear.
  EXPECT_EQ(std::count(xyz.begin(), xyz.end(), '\n'), 5);
  // 34 characters are one whole line without its newline.
  EXPECT_EQ(xyz.substr(0, 34), "C      2.10000   2.40000   2.70000");
}

}  // namespace
