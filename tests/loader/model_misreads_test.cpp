// The files of the model (the parameters file, the atomic tables file and the wave-function file)
// with a value that no model can hold: each whole run ends with a failure status, naming the file,
// the line and the field on the console and in the report. Beside them, what such files must still
// give: a SYMM record that lists an operation twice counts it once, and a model in a box of 300 or
// 1000 A has the frames and the density of the same molecule in a box of 10 A.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <ostream>

#include "loader/coordsys.hpp"
#include "loader/model_session.hpp"
#include "shell/data_files.hpp"  // for parfile_name
#include "shell/filemodule.hpp"  // for the file table
#include "support/shipped_library.hpp"

namespace {

using testing_support::Session;

// The atomic tables of the water model's species, levels up to the quadrupoles. Lines: 4 to 6 the
// MONO, DIPO and QUAD lines of H; 10 to 12 those of O.
const std::string kTables =
    "CHEM H\nCORE WAVE 1s0\nVALE 1 WAVE 1s1\nMONO SLAT 1 2.26\nDIPO SLAT 1 2.26\nQUAD SLAT 2 2.26\n"
    "CHEM O\nCORE WAVE 1s2\nVALE 6 WAVE 2s2 2p4\nMONO SLAT 2 4.5\nDIPO SLAT 2 4.5\nQUAD SLAT 2 4.5\nSTOP\n";

// Wave functions of one Slater function per line, Clementi family: n, zeta, one coefficient per
// orbital. Lines 3 and 4 the functions of O s, 7 that of O p, 10 that of H s.
const std::string kClementi =
    "ATOM O s 1s 2s\n0 2 2\n1 7.6 1.0 -0.25\n2 2.2 0.0 1.0\n"
    "ATOM O p 2p\n1 1 1\n2 2.2 1.0\n"
    "ATOM H s 1s\n0 1 1\n1 1.0 1.0\n";

// The same in the relativistic family: n, then a coefficient and an exponent per orbital; the
// pair "0.0 0.0" of line 4 is padding (no function of that orbital on the line).
const std::string kRelativistic =
    "ATOM O s 1s 2s\n0 2 2\n1 1.0 7.6 -0.25 7.6\n2 0.0 0.0 1.0 2.2\n"
    "ATOM O p 2p\n1 1 1\n2 1.0 2.2\n"
    "ATOM H s 1s\n0 1 1\n1 1.0 1.0\n";

const char* const kRelativisticName = "Su_Coppens.wfn";

std::string edited(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no \"" << from << "\"";
    return text;
  }
  return text.replace(at, from.size(), to);
}

struct RunOutcome {
  int status = 0;
  std::string console, report, value;  // value: the density printed in the report
};

// A whole run of the model files given: the density at the Cartesian point (5.3, 5.2, 5.0) with the
// kept symmetry `codes`.
RunOutcome density_run(const std::string& model, const std::string& tables = kTables,
                       const std::string& wave = kClementi, const std::string& wave_name = "wave.fct",
                       const std::string& codes = "55501", const std::string& point = "5.3 5.2 5.0") {
  Session s;
  s.write_file("m.par", model);
  s.write_file("kelpo.tab", tables);
  s.write_file(wave_name, wave);
  std::filesystem::create_directories(s.home / ".config/kelpo");
  std::ofstream(s.home / ".config/kelpo/kelpo.ini")
      << " FILE  TABL  " << (s.dir / "kelpo.tab").string() << "\n FILE  WAVE  "
      << (s.dir / wave_name).string() << "\n";
  s.write_file("job.inp", "m.par\nSTAT\nTOT\nPT\n" + codes + "\nA\n" + point + "\n\npoint.txt\nSTOP\n");
  RunOutcome out;
  out.status = s.run({"job.inp"});
  out.console = s.console.output;
  out.report = Session::read_file(s.dir / "job.out");
  const std::string key = "Static Density TOT =";
  if (const auto at = out.report.find(key); at != std::string::npos)
    out.value = out.report.substr(at + key.size(), out.report.find('\n', at) - at - key.size());
  return out;
}

const std::string& kWater = model_testing::shipped_water();

struct Misread {
  const char* name;
  std::string model, tables, wave;
  const char* wave_name;
  const char* message;  // the refusal's words
  const char* place;    // "<file>, line N, field F"
};

// A failing case is named by its name, not by the bytes of its record.
void PrintTo(const Misread& m, std::ostream* os) { *os << m.name; }

class ModelMisread : public ::testing::TestWithParam<Misread> {};

TEST_P(ModelMisread, EndsTheRunNamingTheFileLineAndField) {
  const Misread& m = GetParam();
  const RunOutcome r = density_run(m.model, m.tables, m.wave, m.wave_name);
  EXPECT_NE(r.status, 0);
  EXPECT_TRUE(r.value.empty()) << r.value;
  for (const std::string* stream : {&r.console, &r.report}) {
    EXPECT_NE(stream->find(m.message), std::string::npos) << *stream;
    EXPECT_NE(stream->find(m.place), std::string::npos) << *stream;
  }
}

const char* const kClementiName = "wave.fct";

INSTANTIATE_TEST_SUITE_P(
    Cases, ModelMisread,
    ::testing::Values(
        // Read as 1 and 16, the rest dropped.
        Misread{"kappa_with_decimal_commas", edited(kWater, "1.16  1.20", "1,16  1,20"), kTables, kClementi,
                kClementiName, "a decimal comma? kappa values are written with a decimal point",
                "m.par, line 12, field kappa set 2"},
        Misread{"kappa_levels_with_decimal_commas",
                edited(edited(kWater, "KAPPA 2", "KAPPA 2 LEVEL"), "1.16  1.20", "1,16  1,20  1,20"), kTables,
                kClementi, kClementiName, "a decimal comma?", "m.par, line 12, field kappa set 2"},
        Misread{"third_kappa_value", edited(kWater, "1.16  1.20", "1.16  1.20  0.95"), kTables, kClementi,
                kClementiName, "expecting two numbers, kappa1 and kappa2, found 3 values",
                "m.par, line 12, field kappa set 2"},
        // 1095 for 109.5; -90 read as an angle turns the frame over.
        Misread{"cell_angle_1095", edited(kWater, "90.0 90.0 90.0", "90.0 1095 90.0"), kTables, kClementi,
                kClementiName, "the angle beta is 1095", "m.par, line 7, field CELL beta"},
        Misread{"cell_angle_minus_90", edited(kWater, "90.0 90.0 90.0", "-90.0 90.0 90.0"), kTables,
                kClementi, kClementiName, "the angle alpha is -90", "m.par, line 7, field CELL alpha"},
        // The SYMM record and its operator lines (operator 1 on line 9).
        Misread{"operator_letter", edited(kWater, " X,Y,Z", " X,Y,Q"), kTables, kClementi, kClementiName,
                "the character \"Q\" is none of X Y Z", "m.par, line 9, field symmetry operator 1 of 1"},
        Misread{"operator_decimal", edited(kWater, " X,Y,Z", " X,Y,Z+0.5"), kTables, kClementi, kClementiName,
                "ERROR IN SYMMETRY OPERATOR No :", "m.par, line 9, field symmetry operator 1 of 1"},
        Misread{"operator_fraction", edited(kWater, " X,Y,Z", " X,Y,Z+1/"), kTables, kClementi, kClementiName,
                "denominator of translation fraction cannot be zero",
                "m.par, line 9, field symmetry operator 1 of 1"},
        // A count beyond the operator lines: the next record would be read as an operator.
        Misread{"operators_fewer_than_declared", edited(kWater, "SYMM 1 P", "SYMM 2 P"), kTables, kClementi,
                kClementiName,
                "the SYMM record (line 8) declares 2 operators, but line 10 holds the record \"KAPPA 2\" in "
                "place of operator 2",
                "m.par, line 10, field symmetry operator 2 of 2"},
        Misread{"no_operators", edited(kWater, "SYMM 1 P", "SYMM 0 P"), kTables, kClementi, kClementiName,
                "INCORRECT NUMBER OF SYMMETRY OPERATORS", "m.par, line 8, field SYMM record"},
        Misread{"lattice_letter_in_lower_case", edited(kWater, "SYMM 1 P", "SYMM 1 p"), kTables, kClementi,
                kClementiName, " UNKNOWN LATTICE MODE AFTER SYMM : p", "m.par, line 8, field SYMM record"},
        Misread{"equiv_codes_beyond_50",
                edited(
                    kWater, "EX   0.0\n",
                    "EX   0.0\nEQUIV" +
                        [] {
                          std::string codes;
                          for (int i = 0; i < 51; ++i) codes += " 55501";
                          return codes;
                        }() +
                        "\n"),
                kTables, kClementi, kClementiName, "too large number of equiv symmetries (max=50)",
                "m.par, line 7, field EQUIV codes"},
        // Slater exponents of the multipole levels in kelpo.tab.
        Misread{"slater_exponent_nan", kWater, edited(kTables, "DIPO SLAT 2 4.5", "DIPO SLAT 2 nan"),
                kClementi, kClementiName,
                "invalid Slater exponent \"nan\" of the level DIPO for chemical type: O",
                "kelpo.tab, line 11, field DIPO SLAT ZETA_l"},
        Misread{"slater_exponent_0", kWater, edited(kTables, "QUAD SLAT 2 2.26", "QUAD SLAT 2 0"), kClementi,
                kClementiName, "invalid Slater exponent \"0\" of the level QUAD for chemical type: H",
                "kelpo.tab, line 6, field QUAD SLAT ZETA_l"},
        // Orbital exponents of the wave functions, both families; in the relativistic one as kept in
        // single precision (1e39 is beyond it).
        Misread{"orbital_exponent_1e400", kWater, kTables, edited(kClementi, "1 7.6 1.0", "1 1e400 1.0"),
                kClementiName, "invalid exponent \"1e400\" of a Slater function in WAVE file",
                "wave.fct, line 3, field nl zeta coeffs of function 1, exponent zeta"},
        Misread{"orbital_exponent_negative", kWater, kTables, edited(kClementi, "1 1.0 1.0", "1 -1.0 1.0"),
                kClementiName, "invalid exponent \"-1.0\" of a Slater function in WAVE file",
                "wave.fct, line 10, field nl zeta coeffs of function 1, exponent zeta"},
        Misread{"relativistic_exponent_0", kWater, kTables, edited(kRelativistic, "2 1.0 2.2", "2 1.0 0.0"),
                kRelativisticName, "invalid exponent \"0.0\" of a Slater function in WAVE file",
                "Su_Coppens.wfn, line 7, field n c zeta of function 1, orbital 1, exponent zeta"},
        Misread{"relativistic_exponent_beyond_single_precision", kWater, kTables,
                edited(kRelativistic, "1.0 2.2\nATOM O p", "1.0 1e39\nATOM O p"), kRelativisticName,
                "invalid exponent \"1e39\" of a Slater function in WAVE file",
                "Su_Coppens.wfn, line 4, field n c zeta of function 2, orbital 2, exponent zeta"}),
    [](const auto& info) { return std::string(info.param.name); });

// The files of the table, unedited, give a density: every refusal above is its edit's.
TEST(ModelMisreads, TheFilesOfTheTableGiveADensity) {
  for (const auto& [wave, name] : {std::pair{kClementi, kClementiName}, {kRelativistic, kRelativisticName}}) {
    const RunOutcome r = density_run(kWater, kTables, wave, name);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_GT(std::strtod(r.value.c_str(), nullptr), 0.0) << r.report;
  }
}

// ---- Operations given twice by the SYMM record ----

// One chloride atom at (0.3, 0.3, 0.3) of a 10 A cube under the SYMM record `symm`.
std::string chloride(const std::string& symm, const std::string& atoms = "ATOMS 1\n") {
  return "CELL 10.0 10.0 10.0 90.0 90.0 90.0 0.71073\n" + symm + "KAPPA 1\n  1.00  1.00\n" + atoms +
         "ATOM  1  CL1  MOL  1  0.300000  0.300000  0.300000  1.0  1  Cl\n  XY 0 0 MON K1\nUISO 0.020\n"
         "  7.20  0.45\n";
}

TEST(ModelMisreads, AnOperationTheSymmRecordGivesTwiceIsCountedOnce) {
  // The hand case of the inversion: the atom and its image through the origin written as two atoms
  // of a P1 model.
  const std::string pair =
      chloride("SYMM 1 P\n X,Y,Z\n", "ATOMS 2\n") +
      "ATOM  2  CL2  MOL  1 -0.300000 -0.300000 -0.300000  1.0  1  Cl\n  XY CL1 0 MON K1\nUISO 0.020\n"
      "  7.20  0.45\n";
  const struct {
    const char* name;
    std::string symm;
    const char* codes;  // every operation of the record
    std::string sound;  // the same operations, each given once
    const char* sound_codes;
    int repeated;  // operations given twice
  } models[] = {
      {"inversion_listed_beside_CENT", "SYMM 2 P CENT\n X,Y,Z\n -X,-Y,-Z\n", "55501 55502 55503 55504", pair,
       "55501", 2},
      {"identity_listed_twice", "SYMM 3 P CENT\n X,Y,Z\n -X,-Y,-Z\n X,Y,Z\n",
       "55501 55502 55503 55504 55505 55506", pair, "55501", 4},
      {"centred_copies_listed", "SYMM 4 I\n X,Y,Z\n -X,-Y,-Z\n X+1/2,Y+1/2,Z+1/2\n 1/2-X,1/2-Y,1/2-Z\n",
       "55501 55502 55503 55504 55505 55506 55507 55508", chloride("SYMM 2 I\n X,Y,Z\n -X,-Y,-Z\n"),
       "55501 55502 55503 55504", 4},
      // A sound record; two codes of the answer name the inversion (55551: operation 1 inverted).
      {"inverted_code_beside_its_twin", "SYMM 1 P CENT\n X,Y,Z\n", "55501 55502 55551", pair, "55501", 0},
  };
  const std::string library = Session::read_file(QUBREX_SOURCE_DIR "/LibKelpo/kelpo.tab");
  const std::string waves = Session::read_file(QUBREX_SOURCE_DIR "/LibKelpo/WAVEF");
  const std::string point = "0.5 0.5 0.5";
  for (const auto& m : models) {
    for (const bool every_image : {false, true}) {
      SCOPED_TRACE(std::string(m.name) + (every_image ? " AUTO" : " codes"));
      const RunOutcome sound =
          density_run(m.sound, library, waves, "WAVEF", every_image ? "AUTO" : m.sound_codes, point);
      ASSERT_EQ(sound.status, 0) << sound.console;
      ASSERT_FALSE(sound.value.empty());
      const RunOutcome r =
          density_run(chloride(m.symm), library, waves, "WAVEF", every_image ? "AUTO" : m.codes, point);
      ASSERT_EQ(r.status, 0) << r.console;
      EXPECT_EQ(r.value, sound.value) << r.report;
      if (m.repeated == 0) {
        EXPECT_EQ(r.console.find("the SYMM record gives"), std::string::npos) << r.console;
        if (!every_image) {
          EXPECT_NE(r.report.find("This symmetry is already kept: 55551"), std::string::npos);
        }
        continue;
      }
      EXPECT_NE(r.console.find("the SYMM record gives " + std::to_string(m.repeated) + " of its"),
                std::string::npos)
          << r.console;
      EXPECT_NE(r.report.find("each is counted once"), std::string::npos);
      EXPECT_NE(r.console.find("file m.par, line 2, field SYMM record"), std::string::npos);
    }
  }
}

// ---- Lines the reader keeps out of the model, told with their place ----

// A header line that reads as an operator after the lines the SYMM record counts is skipped, and an
// EQUIV code that names no image of the model is kept as written, as ever: the run goes on and gives
// the density of the model without them, and the console and the report say where each stands. A
// remark among the header lines and a sound code are not told; the answer that gives the whole
// molecule leaves out the codes that would be refused.
TEST(ModelMisreads, AnOperatorBeyondTheSymmCountAndEquivCodesNamingNoImageAreToldWithTheirPlace) {
  const RunOutcome plain = density_run(kWater);
  ASSERT_EQ(plain.status, 0) << plain.console;
  ASSERT_FALSE(plain.value.empty());
  const std::string beyond = "reads as a symmetry operator beyond the ";
  const struct {
    const char* name;
    std::string model;
    std::vector<std::string> told;      // on the console and in the report
    std::vector<std::string> not_told;  // on neither
  } cases[] = {
      {"operator_beyond_count",
       edited(kWater, " X,Y,Z\n", " X,Y,Z\n -X,1/2+Y,-Z\n"),
       {"\"-X,1/2+Y,-Z\" " + beyond + "1 operator line that the SYMM record (line 8) declares: it is skipped",
        "file m.par, line 10, field symmetry operator 2 of the SYMM record"},
       {}},
      // Quotes are taken off as on an operator line; a remark between them is skipped quietly.
      {"two_beyond_a_count_of_two",
       edited(kWater, "SYMM 1 P\n X,Y,Z\n", "SYMM 2 P\n X,Y,Z\n -X,-Y,-Z\n 'X,-Y,Z'\n! mirror\n -X,Y,-Z\n"),
       {"\"X,-Y,Z\" " + beyond + "2 operator lines that the SYMM record (line 8) declares",
        "file m.par, line 11, field symmetry operator 3 of the SYMM record",
        "\"-X,Y,-Z\" " + beyond + "2 operator lines",
        "file m.par, line 13, field symmetry operator 4 of the SYMM record"},
       {"mirror"}},
      {"remarks_after_the_operators",
       edited(kWater, " X,Y,Z\n", " X,Y,Z\n XYZ fractional, one operator\nX,Y\n"),
       {},
       {beyond}},
      {"equiv_codes_naming_no_image",
       edited(edited(kWater, "EX   0.0\n", "EX   0.0\nEQUIV 5550A 55502 55503\n"), "SYMM 1 P\n X,Y,Z\n",
              "SYMM 2 P\n X,Y,Z\n -X,-Y,-Z\n"),
       {"EQUIV code 1: \"5550A\" cannot be read as an ORTEP symmetry code",
        "file m.par, line 7, field EQUIV code 1",
        "EQUIV code 3: \"55503\" names operation 3, but the model has 2 symmetry operations",
        "file m.par, line 7, field EQUIV code 3", "the answer 55501 55502 gives the whole molecule"},
       {"EQUIV code 2", "the answer 55501 5550A"}},
      {"no_equiv_code_names_an_image",
       edited(kWater, "EX   0.0\n", "EX   0.0\nEQUIV 55502 123456789012\n"),
       {"EQUIV code 1: \"55502\" names operation 2, but the model has 1 symmetry operation",
        "EQUIV code 2 (the first 10 characters of \"123456789012\", all the model keeps)",
        "file m.par, line 7, field EQUIV code 2"},
       {"gives the whole molecule"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunOutcome r = density_run(c.model);
    EXPECT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.value, plain.value) << r.report;
    for (const std::string* stream : {&r.console, &r.report}) {
      for (const std::string& text : c.told)
        EXPECT_NE(stream->find(text), std::string::npos) << text << "\n" << *stream;
      for (const std::string& text : c.not_told)
        EXPECT_EQ(stream->find(text), std::string::npos) << text << "\n" << *stream;
    }
  }
}

// ---- Large boxes ----

// The shipped water model with its cell edges made `edge` A and its atoms moved so that their
// Cartesian positions stay those of the 10 A box.
std::string water_in_box(double edge) {
  std::string text =
      edited(kWater, "CELL 10.0 10.0 10.0",
             "CELL " + std::to_string(edge) + " " + std::to_string(edge) + " " + std::to_string(edge));
  for (const char* x : {"0.500000", "0.575702", "0.558580", "0.424298"}) {
    char scaled[32];
    std::snprintf(scaled, sizeof scaled, "%.17g", std::strtod(x, nullptr) * 10.0 / edge);
    for (auto at = text.find(x); at != std::string::npos; at = text.find(x, at + 1))
      text.replace(at, std::string_view(x).size(), scaled);
  }
  return text;
}

// The local frames of the atoms in Cartesian components (rows X, Y, Z of each atom).
std::vector<lib::Mat3> cartesian_frames(const std::string& model) {
  Session s;
  s.write_file("box.par", model);
  model_testing::open_reports(s);
  data_files::state.parfile_name = "%box.par";
  model::readpar(1);
  model::coordsys();
  std::vector<lib::Mat3> frames;
  const auto& m = params::mol.frac2orth;
  for (const auto& local : params::state.dloc) {
    lib::Mat3 frame{};
    for (std::size_t axis = 0; axis < 3; ++axis)
      for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t k = 0; k < 3; ++k) frame[axis][c] += m[c][k] * local[3 * axis + k];
    frames.push_back(frame);
  }
  return frames;
}

TEST(ModelMisreads, AMoleculeInABoxOf300Or1000AngstromHasTheFramesAndDensityOfASmallBox) {
  const auto small = cartesian_frames(kWater);
  ASSERT_EQ(small.size(), 3u);
  // O1 takes bXY H1 H2: X bisects the two O-H bonds (along y), Y runs from H1 to H2 (along -x).
  EXPECT_NEAR(small[0][0][1], 1.0, 1e-12);
  EXPECT_NEAR(small[0][1][0], -1.0, 1e-12);
  EXPECT_NEAR(small[0][2][2], 1.0, 1e-12);
  const std::string library = Session::read_file(QUBREX_SOURCE_DIR "/LibKelpo/kelpo.tab");
  const std::string waves = Session::read_file(QUBREX_SOURCE_DIR "/LibKelpo/WAVEF");
  const RunOutcome density = density_run(kWater, library, waves, "WAVEF");
  ASSERT_FALSE(density.value.empty()) << density.console;
  for (double edge : {300.0, 1000.0}) {
    SCOPED_TRACE(edge);
    const auto large = cartesian_frames(water_in_box(edge));
    ASSERT_EQ(large.size(), small.size());
    for (std::size_t a = 0; a < small.size(); ++a)
      for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(large[a][i][c], small[a][i][c], 1e-12) << a << i << c;
    const RunOutcome r = density_run(water_in_box(edge), library, waves, "WAVEF");
    ASSERT_EQ(r.status, 0) << r.console;
    EXPECT_EQ(r.value, density.value);
  }
}

}  // namespace
