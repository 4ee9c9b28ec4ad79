// Values of the atom block that cannot be read: each stops the run naming the atom and the line,
// none is silently taken as 0; the forms a correct file uses stay accepted.
#include <gtest/gtest.h>

#include "loader/model_session.hpp"
#include "shell/data_files.hpp"  // for parfile_name, parfile_loaded
#include "shell/filemodule.hpp"  // for the file table

namespace {

using testing_support::Session;

const std::string& kWater = model_testing::shipped_water();
using model_testing::water_edited;

struct Status {
  int status = 0;
  std::string report;
};

Status read_text(const std::string& text) {
  Session s;
  s.write_file("typo.par", text);
  model_testing::open_reports(s);
  data_files::state.parfile_name = "%typo.par";
  Status out;
  try {
    model::readpar(1);
  } catch (const shell::RunEnd& end) {
    out.status = end.status;
  }
  out.report = Session::read_file(s.dir / "qubrex.out");
  return out;
}

struct Typo {
  const char* name;
  const char* after;  // the atom line the edit starts from
  const char* from;
  const char* to;
  const char* message;  // the message's first line
  const char* detail;   // what the message says of the value
  const char* atom;     // the atom it names
};

class TypedWrong : public ::testing::TestWithParam<Typo> {};

TEST_P(TypedWrong, StopsTheRunNamingTheAtomAndTheValue) {
  const Typo& t = GetParam();
  const Status r = read_text(water_edited(t.after, t.from, t.to));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.report.find(t.message), std::string::npos) << r.report;
  EXPECT_NE(r.report.find(t.detail), std::string::npos) << r.report;
  EXPECT_NE(r.report.find(t.atom), std::string::npos) << r.report;
  EXPECT_EQ(data_files::state.parfile_loaded, 0);
}

const char* const kO1 = "ATOM  1";
const char* const kH1 = "ATOM  2";

INSTANTIATE_TEST_SUITE_P(
    AtomFields, TypedWrong,
    ::testing::Values(
        Typo{"x_coordinate", kH1, "0.575702", "0.57s702", "cannot read the x coordinate of atom #       2",
             "found \"0.57s702\"", "atom H1 WAT 1"},
        Typo{"z_coordinate_nan", kH1, "0.500000  1.0", "nan  1.0", "cannot read the z coordinate",
             "found \"nan\"", "atom H1 WAT 1"},
        Typo{"occupancy", kO1, "1.0  1  O", "l.0  1  O", "cannot read the occupancy Q", "found \"l.0\"",
             "atom O1 WAT 1"},
        Typo{"multiplicity", kH1, "1.0  1  H", "1.0  1.0  H", "cannot read the multiplicity MUL",
             "expecting an integer", "atom H1 WAT 1"},
        Typo{"residue_number", kH1, "WAT  1", "WAT  l", "cannot read the residue number NRES", "found \"l\"",
             "atom H1 WAT l"},
        Typo{"residue_number_huge", kH1, "WAT  1", "WAT  99999999999", "cannot read the residue number NRES",
             "found \"99999999999\"", "atom H1 WAT 99999999999"},
        Typo{"uiso", kO1, "UISO 0.020", "UISO 0.0z0", "cannot read the isotropic displacement UISO",
             "found \"0.0z0\"", "atom O1 WAT 1"},
        Typo{"uani_letter", kO1, "UISO 0.020", "UANI 0.02 0.02 0.02 0.0 O.0 0.0",
             "cannot read the displacements UANI", "found \"O.0\" as value 5", "atom O1 WAT 1"},
        Typo{"uani_short", kO1, "UISO 0.020", "UANI 0.02 0.02 0.02", "cannot read the displacements UANI",
             "found nothing after 3 values", "atom O1 WAT 1"},
        Typo{"valence_population", kO1, "6.32", "6.3a",
             "cannot read monopole, dipole and quadrupole populations", "found \"6.3a\" as value 1",
             "atom O1 WAT 1"},
        Typo{"dipole_line_letter", kH1, "0.84  0.00", "0.84  O.00",
             "cannot read monopole and dipole populations", "found \"O.00\" as value 2", "atom H1 WAT 1"},
        Typo{"population_line_short", kO1, "  6.32  0.00  0.00  0.00  0.05  0.02 -0.01  0.03  0.00  0.04",
             "  6.32  0.00  0.00  0.00  0.05", "cannot read monopole, dipole and quadrupole populations",
             "found nothing after 5 values", "atom O1 WAT 1"},
        Typo{"empty_value_between_commas", kH1, "0.84  0.00  0.00  0.00  0.12", "0.84,0.00,,0.00,0.12",
             "cannot read monopole and dipole populations", "found \"\" as value 3", "atom H1 WAT 1"},
        Typo{"octupole_line", kO1,
             "QUA K1\nUISO 0.020\n  6.32  0.00  0.00  0.00  0.05  0.02 -0.01  0.03  0.00  0.04",
             "OCT K1\nUISO 0.020\n  6.32  0.00  0.00  0.00  0.05  0.02 -0.01  0.03  0.00  0.04\n 0.1 0.2 0.3 "
             "0.4 0.5 0.6",
             "cannot read octapoles of atom #", "found nothing after 6 values", "atom O1 WAT 1"},
        Typo{"kappa_word", kH1, "DIP K2", "DIP Kz", "cannot read the kappa set word", "found \"Kz\"",
             "atom H1 WAT 1"},
        Typo{"kappa_set_negative", kH1, "DIP K2", "DIP K-1", "cannot read the kappa set word",
             "expecting a kappa set number of at least 0, as K1, found \"K-1\"", "atom H1 WAT 1"},
        // Values whose products overflow: refused where they are typed.
        Typo{"valence_population_huge", kO1, "6.32", "1e308",
             "cannot read monopole, dipole and quadrupole populations", "found \"1e308\" as value 1",
             "atom O1 WAT 1"},
        Typo{"dipole_population_huge", kH1, "0.84  0.00  0.00  0.00  0.12", "0.84  0.00  0.00  0.00  2e3",
             "cannot read monopole and dipole populations",
             "of at most 1000.0 in size, found \"2e3\" as value 5", "atom H1 WAT 1"},
        Typo{"x_coordinate_huge", kH1, "0.575702", "1e308", "cannot read the x coordinate",
             "expecting a number of at most 1e6 in size, found \"1e308\"", "atom H1 WAT 1"},
        Typo{"second_axis_atom", kH1, "ZX O1 H2", "ZX O1 H9",
             "Atom not found for local axes, direction #2: \"H9\"", "for atom H1 1", "for atom H1 1"},
        Typo{"first_axis_atom", kO1, "bXY H1 H2", "bXY H7 H2", "Atom not found for local axes, direction #1",
             "\"H7\"", "for atom O1 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadparValues, RecordsOfTheHeaderSayWhatIsWrong) {
  struct Case {
    const char* from;
    const char* to;
    const char* message;
  };
  for (const Case& c :
       {Case{"ATOMS 3", "ATOMS -3", "invalid number of atoms after \"ATOMS\": -3"},
        Case{"ATOMS 3", "ATOMS 0", "invalid number of atoms after \"ATOMS\": 0"},
        Case{"CELL 10.0", "CELL 0.0", "invalid unit cell: a cell length is not positive"},
        Case{"90.0 90.0 90.0", "60.0 60.0 150.0", "invalid unit cell: the angles cannot close"},
        Case{"0.71073", "inf", "Cannot read unit cell"},
        Case{"1.16  1.20", "1.16  nan", "ERROR READING KAPPAs #"},
        // The valence kappa scales the valence density by its cube: a density of -2.34 e/A^3 at -1.16.
        Case{"1.16  1.20", "-1.16  1.20", "the valence kappa (kappa1, the first value) must be above 0"},
        Case{"0.98  0.95", "0.0  0.95", "the valence kappa (kappa1, the first value) must be above 0"}}) {
    const Status r = read_text(water_edited("", c.from, c.to));
    EXPECT_NE(r.status, 0) << c.to;
    if (r.status == 0) continue;
    EXPECT_NE(r.report.find(c.message), std::string::npos) << r.report;
  }
}

TEST(ReadparValues, AHugeCountIsPrintedInFull) {
  const Status r = read_text(water_edited("", "ATOMS 3", "ATOMS 123456789"));
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.report.find(" 123456789"), std::string::npos) << r.report;
  EXPECT_EQ(r.report.find("********"), std::string::npos) << r.report;
}

// The forms of correct files: commas, D exponents, repeat counts, extra words, blank higher
// lines, the level and kappa words, and an axis atom that names none where no multipole needs it.
TEST(ReadparValues, EveryFormOfACorrectFileIsStillRead) {
  Session s;
  s.write_file("forms.par",
               "CELL 10 10 10 90 90 90 0.71\nKAPPA 2 \n 1.0 1.0\n 1.1D0, 0.9d0\nATOMS 3\n"
               "ATOM 1 O1 WAT 1 0.5,0.5,0.5 1.0 1 O extra words\n bXY H1 H2 OCT K1 unused unused\n"
               "UANI 0.01 0.02 0.03 0.001 0.002 0.003\n 6.0 0.1 3*0.0 0.05 4*0.0\n\n"
               "ATOM 2 H1 WAT 1 0.6 0.5 0.5 1.0 1 H\n ZX O1 H9 DIP K2\nUISO 2.5E-2\n 0.9 0.0 0.0 0.0 0.0\n"
               "ATOM 3 H2 WAT 1 0.4 0.5 0.5 1.0 1 H\n ZX O1 0 DIP\nUISO 0.03\n 0.9 0.0 0.0 0.0 0.12\n");
  model_testing::open_reports(s);
  data_files::state.parfile_name = "%forms.par";
  model::readpar(1);
  const auto& a = params::mol.atomread;
  EXPECT_DOUBLE_EQ(a[0].xyz[2], 0.5);
  EXPECT_DOUBLE_EQ(a[0].uij[5], 0.003);
  EXPECT_DOUBLE_EQ(a[0].pop[5], 0.05);
  EXPECT_DOUBLE_EQ(a[0].pop[10], 0.0);  // the blank octupole line
  EXPECT_DOUBLE_EQ(params::mol.kappa[1].kap[0], 1.1);
  EXPECT_DOUBLE_EQ(a[1].uij[0], 0.025);
  EXPECT_EQ(a[1].nay, 0);   // H9 names no atom, and no dipole needs the frame
  EXPECT_EQ(a[2].nay, 0);   // 0: no axis atom given
  EXPECT_EQ(a[2].nkap, 2);  // kept from the atom before
  EXPECT_DOUBLE_EQ(a[2].pop[4], 0.12);
}

// K0 takes the first kappa set, in the list as read and in the working list the calculations use.
TEST(ReadparValues, KappaSetZeroTakesTheFirstSet) {
  Session s;
  s.write_file("k0.par", water_edited(kH1, "DIP K2", "DIP K0"));
  model_testing::open_reports(s);
  data_files::state.parfile_name = "%k0.par";
  model::readpar(1);
  EXPECT_EQ(params::mol.atomread[1].nkap, 1);
  EXPECT_EQ(params::mol.atom[1].nkap, 1);
}

// The whole program with a mistyped file: a non-zero exit status, and no model calculated.
TEST(ReadparValues, ATypoEndsTheProgramWithAFailureStatus) {
  Session s;
  s.write_file("water.par", water_edited(kO1, "6.32", "6.3a"));
  s.write_file("job.inp", "water.par\nSTAT\n");
  EXPECT_NE(s.run({"job.inp"}), 0);
  const std::string report = Session::read_file(s.dir / "job.out");
  EXPECT_NE(report.find("atom O1 WAT 1: expecting 10 values"), std::string::npos) << report;
  EXPECT_EQ(report.find("STAT"), std::string::npos);
}

}  // namespace
