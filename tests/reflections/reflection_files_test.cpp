// The FOUR, FCAL and fcf readers on small hand-written files: what each stores, the lines passed
// over, the warnings, the layout of short FCAL files, s from the cell; the Friedel check of a list
// declared merged, over the whole list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model/params.hpp"
#include "reflections/datamodule.hpp"
#include "reflections/four_prepar.hpp"
#include "reflections/reflection_files.hpp"
#include "reflections/reflection_merging.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "support/session.hpp"

namespace {

using testing_support::Session;

void open_reflections(Session& s, const std::string& text) {
  const auto path = s.write_file("list.hkl", text);
  ASSERT_TRUE(filemodule::open_unit(filemodule::Stream::hklfile, path.string(), "old"));
}

void open_reports(Session& s) {
  filemodule::state.report.open(s.dir / "qubrex.out");
  filemodule::state.check.open(s.dir / "qubrex.check");
}

std::string report_text(Session& s) {
  filemodule::state.report.flush();
  return Session::read_file(s.dir / "qubrex.out");
}

void cubic_cell(double a) {
  params::mol.cell = {a, a, a};
  params::mol.angles = {90, 90, 90};
}

TEST(ReflectionFiles, FourListSigmaRulesAndWarnings) {
  Session s;
  open_reports(s);
  filemodule::state.inpexist = 1;
  open_reflections(s,
                   "   H   K   L   S      Fo        Fc     phas   sigFo\n"
                   "! comment\n"
                   "   0   0   0  0.000  30.0  30.0   0.0  0.1\n"
                   "   1   2   3  0.25 10.5 9.8 45.0\n"
                   "   1   2   4  0.30 10.5 9.8 45.0 -0.3\n"
                   "   1   2   5  0.25 10.5\n"
                   "   2,2,2,0.25,10.5,9.8,45.0\n"
                   "   3   0   1  0.40  4.0  3.0 -20.0  0.5   99\n");
  reflections::readdata();
  const auto& dm = datamodule::state;
  ASSERT_EQ(dm.Nhkl, 4);
  EXPECT_EQ(dm.OBSERV[1].sigFo, 1.0);  // seven numbers: no sigma
  EXPECT_EQ(dm.OBSERV[2].sigFo, 0.01);
  EXPECT_EQ(dm.OBSERV[3].phi, -20.0);
  EXPECT_EQ(dm.OBSERV[3].sigFo, 0.5);
  EXPECT_EQ(dm.sint_min, 0.25);  // the leading 0 0 0 at s = 0 is left out of the minimum
  EXPECT_EQ(dm.sint_max, 0.40);
  EXPECT_EQ(dm.OBSERV_orig.size(), 4u);
  const std::string report = report_text(s);
  EXPECT_NE(report.find("sigY="), std::string::npos);
  EXPECT_NE(report.find("-0.30000 is set to 0.01"), std::string::npos);
  EXPECT_NE(report.find("nw=  5 REFLECTION LINE DOES NOT HAVE ENOUGH NUMBERS:"), std::string::npos);
  EXPECT_NE(report.find("nw=  1 REFLECTION LINE DOES NOT HAVE ENOUGH NUMBERS:"), std::string::npos);
  EXPECT_NE(report.find(" some reflections have no sigma"), std::string::npos);
}

// A short six-column file is read as six columns (its S column is not taken for FA), a file whose
// lines all have five words as five columns with s from the cell; the layout chosen is said.
TEST(ReflectionFiles, FcalLayoutDecidedFromTheWholeFile) {
  Session s;
  open_reports(s);
  filemodule::state.inpexist = 1;
  cubic_cell(10.0);
  open_reflections(s, "   1   0   0  0.0500   3.0   4.0\n   0   2   0  0.1000  -1.0   0.0\n");
  reflections::readdatafcal();
  auto& dm = datamodule::state;
  ASSERT_EQ(dm.Nhkl, 2);
  EXPECT_EQ(dm.OBSERV[0].Fo, 3.0);
  EXPECT_EQ(dm.OBSERV[0].Fc, 4.0);
  EXPECT_NEAR(dm.OBSERV[0].phi, 53.1301, 1e-3);
  EXPECT_EQ(dm.OBSERV[1].s, 0.1);
  EXPECT_NE(report_text(s).find("six columns"), std::string::npos);

  open_reflections(s, "   1   0   0   3.0   4.0\n   0   2   0  -1.0   0.0\n");
  reflections::readdatafcal();
  ASSERT_EQ(dm.Nhkl, 2);
  EXPECT_EQ(dm.OBSERV[1].Fo, -1.0);
  EXPECT_NEAR(dm.OBSERV[0].s, 0.05, 1e-12);
  EXPECT_NEAR(dm.OBSERV[1].s, 0.10, 1e-12);
}

TEST(ReflectionFiles, FcfListsFromTheCell) {
  Session s;
  cubic_cell(10.0);
  open_reflections(s,
                   "data_x\n_shelx_refln_list_code 6\nloop_\n _refln_index_h\n"
                   "   1   0   0   -2.00   1.00   3.00  90.00\n"
                   "   0   1   1   16.00   0.50   3.50 180.00\n"
                   "   2-100   1   16.00   0.50   3.50 180.00\n");
  reflections::readdata_fcf6();
  auto& dm = datamodule::state;
  ASSERT_EQ(dm.Nhkl, 2);
  EXPECT_EQ(dm.OBSERV[0].Fo, 0.0);  // Io not positive
  EXPECT_NEAR(dm.OBSERV[0].s, 0.05, 1e-12);
  EXPECT_EQ(dm.OBSERV[1].Fo, 4.0);
  EXPECT_EQ(dm.OBSERV[1].Fc, 3.5);
  EXPECT_EQ(dm.OBSERV[1].phi, 180.0);
  EXPECT_EQ(dm.OBSERV[1].sigFo, 0.5);

  open_reflections(s, "   1   0   0   12.0   0.4   0.0  -2.0\n");
  reflections::readdata_fcf3();
  ASSERT_EQ(dm.Nhkl, 1);
  EXPECT_EQ(dm.OBSERV[0].Fo, 12.0);
  EXPECT_EQ(dm.OBSERV[0].Fc, 2.0);
  EXPECT_NEAR(dm.OBSERV[0].phi, -90.0, 1e-9);
}

// A Friedel pair far down a list declared merged is found and named (entries 30 and 500).
TEST(ReflectionFiles, FriedelPairAnywhereInAMergedListIsRefused) {
  Session s;
  open_reports(s);
  filemodule::state.inpexist = 1;
  auto& dm = datamodule::state;
  dm.file_type = "FOUR";
  dm.friedel_merged = 1;
  for (int i = 0; i < 500; ++i) {
    datamodule::reflection_record r;
    r.h = i + 2, r.k = 1, r.l = 1, r.sigFo = 1;
    dm.OBSERV.push_back(r);
  }
  dm.OBSERV[29].h = 1;
  dm.OBSERV[499].h = -1, dm.OBSERV[499].k = -1, dm.OBSERV[499].l = -1;
  dm.Nhkl = 500;
  EXPECT_THROW(reflections::hkllabsolu(), shell::RunEnd);
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  EXPECT_NE(check.find("However Friedel pairs were found in reflection file"), std::string::npos);
  EXPECT_NE(check.find("ref #    30"), std::string::npos);
  EXPECT_NE(check.find("ref #   500"), std::string::npos);
}

}  // namespace

namespace {

void p1_model() {
  auto& mol = params::mol;
  cubic_cell(10.0);
  mol.lattice = 'P';
  mol.nsym = 1;
  mol.rot_sym = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}};
  mol.tran_sym = {{0, 0, 0}};
}

// An FDEF file read for the density and asked again for the potential is read again: the
// potential coefficients are Fourier coefficients of the potential, not of the density.
TEST(FourierPreparation, FdefFileReadAgainForAnotherKind) {
  Session s;
  open_reports(s);
  p1_model();
  const auto path = s.write_file("x.fdef", "   1   0   0  0.0500   0.0   0.0   3.0   0.0   0.0   0.0\n");
  std::string choice;
  s.console.input = {path.string(), "FDEF", "DEN", "MUL", "T", "S"};
  reflections::four_prepar("   ", choice);
  auto& dm = datamodule::state;
  ASSERT_EQ(dm.Nhkl, 1);
  EXPECT_NEAR(dm.OBSERV[0].Fo, 3.0, 1e-6);
  s.console.input = {path.string(), "POT", "MUL", "T", "S"};
  reflections::four_prepar("   ", choice);
  ASSERT_EQ(dm.Nhkl, 1);
  EXPECT_NEAR(dm.OBSERV[0].Fo, -3.0 / (4 * M_PI * 0.05 * 0.05), 1e-4);
}

// Resolution limits 0.8 and 5.0 Angstrom keep 0.1 <= s <= 0.625; a second call on the same file
// with the whole range brings every reflection back.
TEST(FourierPreparation, ResolutionRangeCutsAndRestores) {
  Session s;
  open_reports(s);
  p1_model();
  const auto path = s.write_file("r.hkl",
                                 "   1   0   0  0.050  10.0  9.0   0.0  1.0\n"
                                 "   2   0   0  0.100  10.0  9.0   0.0  1.0\n"
                                 "   5   0   0  0.625  10.0  9.0   0.0  1.0\n"
                                 "   7   0   0  0.700  10.0  9.0   0.0  1.0\n");
  std::string choice;
  s.console.input = {path.string(), "FOUR", "Y", "R", "5.0 0.8", "T", "1 1", "S"};
  reflections::four_prepar("   ", choice);
  auto& dm = datamodule::state;
  EXPECT_DOUBLE_EQ(dm.resol_low, 5.0);
  EXPECT_DOUBLE_EQ(dm.resol_high, 0.8);
  EXPECT_DOUBLE_EQ(dm.sint_min, 0.1);
  EXPECT_DOUBLE_EQ(dm.sint_max, 0.625);
  EXPECT_EQ(dm.Nhkl, 2);
  s.console.input = {path.string(), "N", "T", "1 1", "S"};
  reflections::four_prepar("   ", choice);
  EXPECT_EQ(dm.Nhkl, 4);
  EXPECT_EQ(dm.OBSERV_orig.size(), 4u);
}

}  // namespace

namespace {

// Repeated reflections merged by 1/sigma weights, symmetry equivalents dropped only when their
// shifted phase matches exactly; the merged list written as name.merge reads back as a FOUR file.
TEST(ReflectionFiles, DuplicateAndSymmetryMergesAndTheMergedListFile) {
  Session s;
  open_reports(s);
  auto& mol = params::mol;
  mol.rot_sym = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}};
  mol.tran_sym = {{0, 0, 0}, {0, 0.5, 0}};
  auto& dm = datamodule::state;
  auto rec = [](int h, int k, int l, double fo, double phi, double sig) {
    datamodule::reflection_record r;
    r.h = h, r.k = k, r.l = l, r.s = 0.2, r.Fo = fo, r.Fc = 9, r.phi = phi, r.sigFo = sig;
    return r;
  };
  // (1,1,2) and its image (-1,1,-2) under -x, y+1/2, -z: phase 30 + 180 (k = 1); (1,2,1) and an
  // image whose phase is off by 0.001 degree.
  dm.OBSERV = {rec(1, 1, 2, 10, 30, 1), rec(1, 1, 2, 14, 30, 1), rec(-1, 1, -2, 11, 210, 1),
               rec(1, 2, 1, 5, 50, 1), rec(-1, 2, -1, 5, 50.001, 1)};
  dm.Nhkl = 5;
  reflections::hklident();
  ASSERT_EQ(dm.Nhkl, 4);
  EXPECT_DOUBLE_EQ(dm.OBSERV[0].Fo, 12.0);
  EXPECT_DOUBLE_EQ(dm.OBSERV[0].sigFo, 0.5);
  reflections::hklidentsym();
  ASSERT_EQ(dm.Nhkl, 3);
  EXPECT_EQ(dm.OBSERV[1].h, 1);
  EXPECT_EQ(dm.OBSERV[2].h, -1);

  filemodule::state.hklfile_name = (s.dir / "obs.hkl").string();
  reflections::hklwrit();
  const std::string written = Session::read_file(s.dir / "obs.hkl.merge");
  EXPECT_EQ(written.substr(0, written.find('\n')), "   H   K   L   S      Fo        Fc     phas   sigFo  ");
  ASSERT_TRUE(filemodule::open_unit(filemodule::Stream::hklfile, (s.dir / "obs.hkl.merge").string(), "old"));
  reflections::readdata();
  ASSERT_EQ(dm.Nhkl, 3);
  EXPECT_DOUBLE_EQ(dm.OBSERV[0].Fo, 12.0);
  EXPECT_DOUBLE_EQ(dm.OBSERV[2].phi, 50.0);
}

}  // namespace
