// The FOUR, FCAL and fcf readers on small hand-written files: what each stores, the lines passed
// over, the warnings, the layout of short FCAL files, s from the cell; the Friedel check of a list
// declared merged, over the whole list.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "model/params.hpp"
#include "reflections/datamodule.hpp"
#include "reflections/fdef_reader.hpp"
#include "reflections/four_prepar.hpp"
#include "reflections/reflection_files.hpp"
#include "reflections/reflection_merging.hpp"
#include "shell/data_files.hpp"  // for hklfile_name
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using testing_support::Session;

void open_reflections(Session& s, const std::string& text) {
  const auto path = s.write_file("list.hkl", text);
  ASSERT_TRUE(filemodule::open_unit(filemodule::Stream::hklfile, path.string(), filemodule::OpenMode::old));
}

// The report of a run from the commands file job.inp.
void open_reports(Session& s) {
  filemodule::state.outfile_name = (s.dir / "job.out").string();
  testing_support::open_stream(filemodule::state.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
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
  run_mode::state.inpexist = 1;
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
  EXPECT_NE(report.find(" 1 reflections have no sigma: 1.0 is taken"), std::string::npos) << report;
  // The problems point at the report of the run, by its own name.
  EXPECT_NE(report.find("CHECK job.out  for WARNINGS       3"), std::string::npos) << report;
}

// The program's own GRID FFT list (FOUR layout, no sigma column by design) reads without a warning
// about the sigmas; any other seven-column list gets the count.
TEST(ReflectionFiles, GridFftListWithoutSigmaIsNoWarning) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "GRID FFT list" : "other list");
    Session s;
    open_reports(s);
    run_mode::state.inpexist = 1;
    const std::string head = own ? std::string(reflections::grid_fft_header) + "      15/12/2026   10:00:00\n"
                                 : "! Fourier coefficients\n";
    open_reflections(s, head + "    0    0    0    0.00   30.00000   0.    0.0000\n" +
                            "    1    0    0    0.05    2.50000   0.   90.0000\n");
    reflections::readdata();
    ASSERT_EQ(datamodule::state.Nhkl, 2);
    const std::string report = report_text(s);
    EXPECT_EQ(report.find("have no sigma") != std::string::npos, !own) << report;
    EXPECT_EQ(report.find("WARNING"), std::string::npos) << report;
  }
}

// A short six-column file is read as six columns (its S column is not taken for FA), a file whose
// lines all have five words as five columns with s from the cell; the layout chosen is said.
TEST(ReflectionFiles, FcalLayoutDecidedFromTheWholeFile) {
  Session s;
  open_reports(s);
  run_mode::state.inpexist = 1;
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

// nan, inf, values beyond 1e20 (1e308, and 1e400, which reads as infinity) and indices beyond 999
// end the run with the file, the line and the field named, in every reader.
TEST(ReflectionFiles, UnusableNumbersAreRefusedNamingFileLineAndField) {
  const struct {
    const char* reader;
    const char* line;
    const char* place;
  } cases[] = {
      {"FOUR", "   1   2   3  0.25 nan 9.8 45.0 1.0", "line 2, field Fo"},
      {"FOUR", "   1   2   3  0.25 10.5 9.8 45.0 -inf", "line 2, field Sigma"},
      {"FCAL", "   1   0   0  0.05 inf 4.0", "line 2, field FA"},
      {"FCAL", "   1   0   0  0.05  3.0 1e308", "line 2, field FB"},
      {"FCF3", "   1   0   0 1e400 0.5 1.0 2.0", "line 2, field Fobs"},
      {"FCF6", "99999   0   0 4.0 1.0 2.0 30.0", "line 2, field H"},
      {"FDEF", "   1   0   0  0.05 1.0 0.0 3.0 nan 0.0 0.0", "line 2, field Phimul"},
      {"FDEF", "   1   0   0  1e21 1.0 0.0 3.0 0.0 0.0 0.0", "line 2, field S"},
  };
  for (const auto& c : cases) {
    Session s;
    open_reports(s);
    cubic_cell(10.0);
    data_files::state.hklfile_name = "list.hkl";
    const std::string reader = c.reader;
    const std::string first_line = reader.rfind("FCF", 0) == 0 ? "loop_\n" : "! header\n";
    open_reflections(s, first_line + c.line + "\n   2   0   0  0.1  1.0  1.0  1.0  1.0  1.0  1.0\n");
    s.console.input = {"DEF"};
    std::string choice;
    auto read = [&] {
      if (reader == "FOUR") reflections::readdata();
      if (reader == "FCAL") reflections::readdatafcal();
      if (reader == "FCF3") reflections::readdata_fcf3();
      if (reader == "FCF6") reflections::readdata_fcf6();
      if (reader == "FDEF") reflections::readdata_fdef("CRY", choice);
    };
    EXPECT_THROW(read(), shell::RunEnd) << c.line;
    const std::string report = Session::read_file(s.dir / "qubrex.out");
    EXPECT_NE(report.find("unusable number in the reflection file: file list.hkl, " + std::string(c.place)),
              std::string::npos)
        << c.line << "\n"
        << report;
  }
}

// The list code an fcf file declares decides its columns: a list-3 file asked as FCF6 is read as
// list 3 (and said so); a list other than 3 or 6 is refused.
TEST(ReflectionFiles, FcfListCodeIsHonouredOrRefused) {
  Session s;
  open_reports(s);
  run_mode::state.inpexist = 1;
  cubic_cell(10.0);
  open_reflections(
      s, "data_x\n_shelx_refln_list_code          3\nloop_\n   1   0   0   12.0   0.4   0.0  -2.0\n");
  reflections::readdata_fcf6();
  auto& dm = datamodule::state;
  ASSERT_EQ(dm.Nhkl, 1);
  EXPECT_EQ(dm.file_type, "FCF3");
  EXPECT_EQ(dm.OBSERV[0].Fo, 12.0);
  EXPECT_EQ(dm.OBSERV[0].Fc, 2.0);
  EXPECT_NEAR(dm.OBSERV[0].phi, -90.0, 1e-9);
  EXPECT_NE(report_text(s).find("read as a list-3 fcf file"), std::string::npos);

  open_reflections(s, "data_x\n_shelx_refln_list_code 4\nloop_\n   1   0   0   12.0   0.4   0.0  -2.0\n");
  EXPECT_THROW(reflections::readdata_fcf3(), shell::RunEnd);
  EXPECT_NE(Session::read_file(s.dir / "qubrex.out").find("field _shelx_refln_list_code"), std::string::npos);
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

// An fcf line that begins with three indices but does not read (a letter in a number, a value cut
// short) is left out as before, and the report names it by its line; the count follows the reading,
// in the report (commands-file mode) and on the console. Headers and lines whose indices touch pass
// over without a word, as the format has them.
TEST(ReflectionFiles, FcfLinesThatDoNotReadAreNamedAndCounted) {
  Session s;
  open_reports(s);
  run_mode::state.inpexist = 1;
  cubic_cell(10.0);
  data_files::state.hklfile_name = "list.hkl";
  open_reflections(s,
                   "data_x\n_shelx_refln_list_code 6\nloop_\n _refln_index_h\n"
                   "   1   0   0   12.00   1.00   3.00  90.00\n"
                   "   2   1   0   21.1O5  0.05   1.47 -80.84\n"
                   "   3   1   0    2.24   0.05   1.46\n"
                   "   2-100   1   16.00   0.50   3.50 180.00\n"
                   "   0   1   1   16.00   0.50   3.50 180.00\n");
  reflections::readdata_fcf6();
  const auto& dm = datamodule::state;
  ASSERT_EQ(dm.Nhkl, 2);
  EXPECT_EQ(dm.OBSERV[1].k, 1);
  EXPECT_EQ(dm.lines_unreadable, 2);
  const std::string report = report_text(s);
  EXPECT_NE(report.find("WARNING: line 6 of list.hkl does not read as H K L Io sigIo Fc Phi, left out: "
                        "2   1   0   21.1O5  0.05   1.47 -80.84\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("WARNING: line 7 of list.hkl does not read as H K L Io sigIo Fc Phi, left out: "
                        "3   1   0    2.24   0.05   1.46\n"),
            std::string::npos);
  EXPECT_EQ(report.find("line 8 of list.hkl"), std::string::npos);
  EXPECT_NE(
      report.find("CHECK job.out  for WARNINGS       2\n reflection lines of the fcf file cannot be read"),
      std::string::npos);
  EXPECT_NE(s.console.output.find("CHECK job.out  for WARNINGS       2"), std::string::npos);

  // A list-3 file names its own columns.
  open_reflections(s, "   1   0   0   12.0   0.4   0.0  -2.0\n   1   1   0   12.0   0.4   0.0\n");
  reflections::readdata_fcf3();
  EXPECT_EQ(dm.Nhkl, 1);
  EXPECT_NE(report_text(s).find("WARNING: line 2 of list.hkl does not read as H K L Fobs sigFobs Acal Bcal"),
            std::string::npos);
}

// A Friedel pair far down a list declared merged is found and named (entries 30 and 500).
TEST(ReflectionFiles, FriedelPairAnywhereInAMergedListIsRefused) {
  Session s;
  open_reports(s);
  run_mode::state.inpexist = 1;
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
  // The same file again: no reading, no coefficient menu, no merge status (only the file, the
  // property and Simple or Fast are asked), and the potential of the same choice MUL.
  s.console.input = {path.string(), "POT", "S"};
  reflections::four_prepar("   ", choice);
  EXPECT_TRUE(s.console.input.empty());
  ASSERT_EQ(dm.Nhkl, 1);
  EXPECT_NEAR(dm.OBSERV[0].Fo, -3.0 / (4 * M_PI * 0.05 * 0.05), 1e-4);
  EXPECT_EQ(choice, "MUL");
  s.console.input = {path.string(), "DEN", "S"};
  reflections::four_prepar("   ", choice);
  EXPECT_NEAR(dm.OBSERV[0].Fo, 3.0, 1e-6);
}

// Nothing to sum: a file without a usable reflection (binary bytes, a comment, numbers beyond the
// 70 columns an FDEF line is read in) and a resolution range beyond the data both end the run with
// what was read.
TEST(FourierPreparation, FilesAndRangesThatGiveNoMapAreRefused) {
  const std::string four_list =
      "   1   0   0  0.050  10.0  9.0   0.0  1.0\n   2   0   0  0.100  10.0  9.0   0.0  1.0\n"
      "   5   0   0  0.625  10.0  9.0   0.0  1.0\n   7   0   0  0.700  10.0  9.0   0.0  1.0\n";
  const struct {
    const char* kind;
    std::string file;
    std::vector<std::string> answers;
    const char* says;
  } cases[] = {
      {"CRY",
       std::string("\x01\x89PNG\x00\xff\xfe garbage\n\x7f\x02", 18),
       {"POT", "DEF"},
       "no reflection can be summed from the file"},
      {"CRY", "! only a comment\n", {"POT", "DEF"}, "0 reflection lines unreadable, none usable"},
      {"CRY",
       std::string(70, ' ') + "1 0 0 0.05 1.0 0.0 3.0 0.0 0.0 0.0\n",
       {"POT", "DEF"},
       "F3 PHI3 in the first 70 columns"},
      {"   ", four_list, {"FOUR", "Y", "R", "0 0"}, "the data: 4 reflections read, s from 0.050 to 0.700"},
      {"   ", four_list, {"FOUR", "Y", "S", "0.9 1.0"}, "keeps 1 reflections on a single s"},
  };
  for (const auto& c : cases) {
    Session s;
    open_reports(s);
    p1_model();
    const auto path = s.write_file("x.hkl", c.file);
    s.console.input = {path.string()};
    s.console.input.insert(s.console.input.end(), c.answers.begin(), c.answers.end());
    std::string choice;
    EXPECT_THROW(reflections::four_prepar(c.kind, choice), shell::RunEnd) << c.says;
    EXPECT_NE(Session::read_file(s.dir / "qubrex.out").find(c.says), std::string::npos)
        << Session::read_file(s.dir / "qubrex.out");
  }
}

// A reflection beyond s = 10 is left out with a warning, and F(000) stays in the list; a list
// declared merged that holds a reflection twice, or two equivalent ones, is refused by name.
TEST(FourierPreparation, F000KeptAndRepeatedReflectionsRefused) {
  {
    Session s;
    open_reports(s);
    p1_model();
    const auto path = s.write_file("c.hkl",
                                   "   0   0   0  0.000  30.0 30.0   0.0  1.0\n"
                                   "   1   0   0  0.050  10.0  9.0   0.0  1.0\n"
                                   "  99   0   0 12.000   1.0  1.0   0.0  1.0\n");
    std::string choice;
    s.console.input = {path.string(), "FOUR", "N", "T", "1 0", "S"};
    reflections::four_prepar("   ", choice);
    const auto& dm = datamodule::state;
    ASSERT_EQ(dm.Nhkl, 2);
    EXPECT_EQ(dm.OBSERV[0].h, 0);
    EXPECT_EQ(dm.OBSERV[0].Fo, 30.0);
    EXPECT_EQ(dm.OBSERV[1].h, 1);
    EXPECT_NE(report_text(s).find("1 reflections with sinTheta/Lambda above 10 are left out"),
              std::string::npos);
  }
  const struct {
    const char* lines;
    const char* says;
  } cases[] = {
      {"   1   2   3  0.25 10.0 9.0 30.0 1.0\n   2   0   1  0.25 10.0 9.0 30.0 1.0\n"
       "   1   2   3  0.25 11.0 9.0 30.0 1.0\n",
       "the list holds reflection 1 2 3 twice"},
      // (-1, 2, -3) is the image of (1, 2, 3) under -x, y + 1/2, -z
      {"   1   2   3  0.25 10.0 9.0 30.0 1.0\n  -1   2  -3  0.25 10.0 9.0 210.0 1.0\n",
       "reflections 1 -2 3 and 1 2 3 of the list are symmetry equivalents of 1 -2 3"},
  };
  for (const auto& c : cases) {
    Session s;
    open_reports(s);
    p1_model();
    auto& mol = params::mol;
    mol.nsym = 2;
    mol.rot_sym = {{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}};
    mol.tran_sym = {{0, 0, 0}, {0, 0.5, 0}};
    const auto path = s.write_file("d.hkl", c.lines);
    std::string choice;
    s.console.input = {path.string(), "FOUR", "N", "T", "1 0", "S"};
    EXPECT_THROW(reflections::four_prepar("   ", choice), shell::RunEnd) << c.says;
    EXPECT_NE(Session::read_file(s.dir / "qubrex.out").find(c.says), std::string::npos)
        << Session::read_file(s.dir / "qubrex.out");
  }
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

  data_files::state.hklfile_name = (s.dir / "obs.hkl").string();
  reflections::hklwrit();
  const std::string written = Session::read_file(s.dir / "obs.hkl.merge");
  EXPECT_EQ(written.substr(0, written.find('\n')), "   H   K   L   S      Fo        Fc     phas   sigFo  ");
  ASSERT_TRUE(filemodule::open_unit(filemodule::Stream::hklfile, (s.dir / "obs.hkl.merge").string(),
                                    filemodule::OpenMode::old));
  reflections::readdata();
  ASSERT_EQ(dm.Nhkl, 3);
  EXPECT_DOUBLE_EQ(dm.OBSERV[0].Fo, 12.0);
  EXPECT_DOUBLE_EQ(dm.OBSERV[2].phi, 50.0);
}

}  // namespace
