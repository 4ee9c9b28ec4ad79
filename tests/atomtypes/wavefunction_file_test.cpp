// Wave-function files of both families: family test, block search, data lines, limits and failures,
// and the normalisation of every orbital of the two shipped libraries.
#include <gtest/gtest.h>
#include <sys/stat.h>  // for mkfifo

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "atomtypes/wavefunction_file.hpp"
#include "atomtypes_fixture.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/library_files.hpp"  // for wavefile_name
#include "shell/run_mode.hpp"       // for the run mode

namespace {

using species::Clem;
using species_testing::SpeciesSession;

// Works in double because the arguments reach 2n and na + nb, where an int would overflow from 13!
// on. 0 and 1 skip the loop and give 1.
double factorial(int n) {
  double f = 1.0;
  for (int k = 2; k <= n; ++k) f *= k;
  return f;
}

// Integral of phi^2 r^2 dr (bohr) of orbital j of a block: phi = sum_k c_k N_k r^(n_k-1) exp(-z_k r).
double orbital_norm(const Clem& clem, std::size_t j) {
  // Expands phi^2 into all pairs of functions. Each pair leaves the integral of r^(na+nb)
  // exp(-(za+zb) r), which is (na+nb)! / (za+zb)^(na+nb+1). One function with n = 1, z = 1, c = 1
  // has N = sqrt(2^3 / 2!) = 2, so the sum is 2 * 2 * 2! / 2^3 = 1.
  double norm = 0.0;
  for (std::size_t a = 0; a < clem.n.size(); ++a) {
    for (std::size_t b = 0; b < clem.n.size(); ++b) {
      const double ca = clem.coef[j][a], cb = clem.coef[j][b];
      // Needed for more than speed: the relativistic layout fills unused slots with zeta 0 and
      // coefficient 0, and such a slot paired with itself would compute 0 / 0 and turn the whole
      // norm into NaN.
      if (ca == 0.0 || cb == 0.0) continue;
      const int na = clem.n[a], nb = clem.n[b];
      const double za = clem.z[a], zb = clem.z[b];
      const double norm_a = std::sqrt(std::pow(2 * za, 2 * na + 1) / factorial(2 * na));
      const double norm_b = std::sqrt(std::pow(2 * zb, 2 * nb + 1) / factorial(2 * nb));
      norm += ca * cb * norm_a * norm_b * factorial(na + nb) / std::pow(za + zb, na + nb + 1);
    }
  }
  return norm;
}

// The (type, shell) of every block header of a file.
std::vector<std::pair<std::string, char>> block_headers(const std::string& path) {
  // A file that does not open gives an empty list instead of an error; check_library then fails on
  // the number of blocks.
  std::ifstream in(path);
  std::vector<std::pair<std::string, char>> headers;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string keyword, type, shell;
    // Lines with fewer than three words are passed over, and the keyword must be exactly ATOM.
    // Repeated headers are all kept, in file order.
    if (words >> keyword >> type >> shell && keyword == "ATOM") headers.emplace_back(type, shell[0]);
  }
  return headers;
}

// Takes the headers from its own plain scan of the file and then asks the reader for each of them,
// so a block the reader cannot find shows up as a failure. Blocks and orbitals are counted
// separately against the caller's numbers.
void check_library(const std::string& path, std::size_t blocks, std::size_t orbitals, bool relativistic) {
  SpeciesSession s;
  library_files::state.wavefile_name = path;
  // choose_wavef takes the file from the shared library state, so the name has to be set before
  // this call.
  EXPECT_EQ(atomchemtype::choose_wavef(), relativistic ? 1 : 0);
  const auto headers = block_headers(path);
  EXPECT_EQ(headers.size(), blocks);
  std::size_t count = 0;
  for (const auto& [type, shell] : headers) {
    // A new Clem for each header, so that nothing read for the previous block can stay behind in
    // the next one.
    Clem clem;
    clem.chemtype = atomtypemodule::chemtype4(type);
    clem.shell = shell;
    // The caller's flag picks the reader, not the result of choose_wavef, so a wrongly recognised
    // family is reported by itself and the blocks are still read in the right format.
    if (relativistic)
      atomchemtype::read_wavefct_relativ(clem);
    else
      atomchemtype::read_wavefct(clem);
    // count advances with j but is not reset between blocks, so it ends as the total over the
    // file. The message numbers orbitals from 1.
    for (std::size_t j = 0; j < static_cast<std::size_t>(clem.norb); ++j, ++count)
      EXPECT_NEAR(orbital_norm(clem, j), 1.0, 3e-4)
          << path << " " << type << " " << shell << " orbital " << j + 1;
  }
  EXPECT_EQ(count, orbitals);
}

TEST(ShippedLibraries, EveryOrbitalOfTheClementiLibraryIsNormalised) {
  check_library(QUBREX_SOURCE_DIR "/LibKelpo/WAVEF", 164, 356, false);
}

TEST(ShippedLibraries, EveryOrbitalOfTheRelativisticLibraryIsNormalised) {
  // the orbital count is not given with the file: at least one orbital per block
  SpeciesSession s;
  const std::string path = QUBREX_SOURCE_DIR "/LibKelpo/Su_Coppens_Macchi.wfn";
  // This first pass sums the norb values the reader reports; check_library then reads everything
  // again and must arrive at the same total. The fixed expectation for this file is its 299
  // blocks.
  std::size_t orbitals = 0;
  for (const auto& [type, shell] : block_headers(path)) {
    Clem clem;
    clem.chemtype = atomtypemodule::chemtype4(type);
    clem.shell = shell;
    library_files::state.wavefile_name = path;
    atomchemtype::read_wavefct_relativ(clem);
    orbitals += static_cast<std::size_t>(clem.norb);
  }
  check_library(path, 299, orbitals, true);
}

// A species table of one species with populations of the given orbital types, loaded from `file`.
void load(SpeciesSession& s, const char* name, std::initializer_list<std::pair<int, int>> orbitals,
          const std::string& file) {
  s.model({name});
  // The pair is (orbital type, shell): type 0 is s, 1 is p, 2 is d, and the shell counts from 1
  // while pop counts from 0. {1, 2} therefore populates 2p at pop[1][1]. A type left without
  // population has no block read for it.
  for (auto [o, shell] : orbitals) s.specy(1).pop[o][shell - 1] = 1.0;
  // Only the name is set here; the caller must already have written the file if it is to be found.
  // A RunEnd thrown by the next call passes through to the test.
  library_files::state.wavefile_name = file;
  atomchemtype::set_wavef_parameter_2(filemodule::Stream::check, atomtypemodule::state.chemicallist);
}

const char* const clementi_file =
    "! a small library\n"
    "\n"
    "ATOM Cl s  1s\n"
    "0 1 1\n"
    "1 2.0 1.0\n"
    "ATOM C s 1s 2s\n"
    "\t\n"
    "0 2 2\n"
    "\n"
    "1 5.0 0.9 -0.2\n"
    "2S 1.5 0.1 1.0\n"
    "ATOM Fe S 3d\n"
    "2 1 1\n"
    "3 4.0 1.0\n"
    "-ATOM Ca   d   (fixed columns)\n"
    "2 1 1\n"
    "3 3.0 1.0\n";

TEST(ClementiFamily, BlocksAreFoundByTypeThenByElementSymbol) {
  // The first zeta tells which block was taken, as it differs between the elements. C1 and C_sp
  // have no block of their own and fall back to C, CL1 falls back to Cl, and CL and CA match
  // despite their case.
  const struct {
    const char* name;
    int o;
    double zeta;
  } cases[] = {{"C", 0, 5.0},  {"C1", 0, 5.0}, {"C_sp", 0, 5.0}, {"CL1", 0, 2.0},
               {"CL", 0, 2.0}, {"Fe", 0, 4.0}, {"CA", 2, 3.0}};
  for (const auto& c : cases) {
    SpeciesSession s;
    s.open_reports();
    s.write_file("lib.wfn", clementi_file);
    // The populated shell is o + 3, so 3s for type 0 and 5d for type 2. Neither is among the
    // orbitals of the blocks, which shows that any population of the type is enough to have its
    // block read.
    ASSERT_NO_THROW(load(s, c.name, {{c.o, c.o + 3}}, "lib.wfn")) << c.name << s.console.output;
    const auto arrays = atomtypemodule::orbital_arrays(s.specy(1), c.o);
    // Has to be an ASSERT: the next line indexes the first element.
    ASSERT_FALSE(arrays.zeta.empty()) << c.name;
    EXPECT_EQ(arrays.zeta[0], c.zeta) << c.name;
  }
}

TEST(ClementiFamily, DataLinesWithLetteredPrincipalNumbers) {
  SpeciesSession s;
  s.open_reports();
  s.write_file("lib.wfn", clementi_file);
  load(s, "C", {{0, 1}, {0, 2}}, "lib.wfn");
  const auto& c = s.specy(1);
  EXPECT_EQ(c.nsto[0], 2);
  EXPECT_EQ(c.norb[0], 2);
  // The file has one function per line, with one coefficient column per orbital; the table turns
  // this round, so coef_s[j] is column j. The 2S at the start of the second line is read as n = 2.
  EXPECT_EQ(c.n_s, (std::vector<int>{1, 2}));
  EXPECT_EQ(c.coef_s[0], (std::vector<double>{0.9, 0.1}));
  EXPECT_EQ(c.coef_s[1], (std::vector<double>{-0.2, 1.0}));
  EXPECT_EQ(c.norb[1], 0);  // no p population: nothing read
  const std::string check = s.check();
  EXPECT_NE(check.find("C   : searching for atom type: C   "), std::string::npos) << check;
  // The check output echoes the lines in fixed columns rather than as typed: the file has single
  // blanks and 1.5, the echo has padded fields and 1.500000.
  EXPECT_NE(check.find("WAVEF :::ATOM   C      s   1s 2s   "), std::string::npos);
  EXPECT_NE(check.find("WAVEF :::  0  2  2"), std::string::npos);
  EXPECT_NE(check.find("WAVEF ::: 2S   1.500000    0.1000000    1.0000000"), std::string::npos) << check;
  EXPECT_NE(check.find("done read_wavefct : C     s  "), std::string::npos);
  EXPECT_NE(check.find(" Orbitals s "), std::string::npos);  // the species print-out follows
}

TEST(RelativisticFamily, LinesAreFlattenedOneOrbitalAfterTheOther) {
  SpeciesSession s;
  s.open_reports();
  // After the principal number come pairs of coefficient and zeta, one pair per orbital, so here
  // each orbital has its own zetas.
  s.write_file("Su_Coppens_test.wfn",
               "ATOM Si s 1s 2s\n"
               "0 3 2\n"
               "1 0.5 10.0 -0.25 9.0\n"
               "2 0.25 4.0 0.75 3.0\n"
               "2 0.1 1.1\n"  // fewer pairs than orbitals: the rest stays zero
               "ATOM Si -p 2p\n"
               "1 1 1\n"
               "2 1.0 2.3 0.4 9.9\n");  // extra pair beyond the orbitals is ignored
  load(s, "Si", {{0, 1}, {0, 2}, {1, 2}}, "Su_Coppens_test.wfn");
  const auto& si = s.specy(1);
  // 3 functions times 2 orbitals give 6 slots, and function k of orbital j (both from 0) sits in
  // slot 3j + k. The pair 0.75 3.0 on the second line is k = 1, j = 1, hence slot 4. Each orbital
  // has coefficients only within its own three slots.
  EXPECT_EQ(si.nsto[0], 6);
  EXPECT_EQ(si.n_s, (std::vector<int>{1, 2, 2, 1, 2, 2}));
  // The values of this family pass through single precision, so 1.1 is expected as 1.1f; 10.0, 4.0
  // and the other values are exact in both precisions.
  EXPECT_EQ(si.zeta_s, (std::vector<double>{10.0, 4.0, static_cast<double>(1.1f), 9.0, 3.0, 0.0}));
  EXPECT_EQ(si.coef_s[0], (std::vector<double>{0.5, 0.25, static_cast<double>(0.1f), 0.0, 0.0, 0.0}));
  EXPECT_EQ(si.coef_s[1], (std::vector<double>{0.0, 0.0, 0.0, -0.25, 0.75, 0.0}));
  // The block was found for a p request although its header says -p.
  EXPECT_EQ(si.zeta_p, (std::vector<double>{static_cast<double>(2.3f)}));
}

TEST(RelativisticFamily, NamesAndShellsAreComparedAsWritten) {
  // CL differs from the file's Cl in case, and the Fe block is headed S where s is asked for. The
  // other family accepts both differences; here the search must run on to the end of the file. The
  // comment line selects the family, since the name rel.wfn does not.
  const char* const file =
      "! Su and Coppens wave functions\nATOM Cl s 1s\n0 1 1\n1 1.0 2.0\nATOM Fe S 1s\n0 1 1\n1 1.0 2.0\n";
  for (const char* name : {"CL", "Fe"}) {
    SpeciesSession s;
    s.open_reports();
    s.write_file("rel.wfn", file);
    EXPECT_THROW(load(s, name, {{0, 1}}, "rel.wfn"), shell::RunEnd) << name;
    EXPECT_NE(s.console.output.find(" Unexpected End of WAVE Functions FILE"), std::string::npos);
  }
}

TEST(FamilyTest, OnlyTheLeadingCommentBlockCounts) {
  SpeciesSession s;
  // In a.wfn the names come after the first ATOM line and must not count. In b.wfn a blank line
  // before the comment does not end the leading block, and the comma between the names does no
  // harm.
  s.write_file("a.wfn", "! header\nATOM H s\n! Su and Coppens later\n");
  s.write_file("b.wfn", "\n! Su, Coppens and others\nATOM H s\n");
  s.write_file("c.wfn", "! only comments\n!\n");
  library_files::state.wavefile_name = "a.wfn";
  EXPECT_EQ(atomchemtype::choose_wavef(), 0);
  library_files::state.wavefile_name = "b.wfn";
  EXPECT_EQ(atomchemtype::choose_wavef(), 1);
  library_files::state.wavefile_name = "dir/Su_Coppens.wfn";  // recognised by name, never opened
  EXPECT_EQ(atomchemtype::choose_wavef(), 1);
  library_files::state.wavefile_name = "c.wfn";
  EXPECT_THROW(atomchemtype::choose_wavef(), shell::RunEnd);
  EXPECT_NE(s.console.output.find("Unable to read WAVEF File :"), std::string::npos);
}

TEST(WaveFile, LimitsAndUnreadableBlocksAreFatal) {
  // Builds a carbon s block with one orbital and nsto identical functions, to test both sides of
  // the limit of 80.
  auto block = [](int nsto) {
    std::string text = "ATOM C s\n0 " + std::to_string(nsto) + " 1\n";
    for (int k = 0; k < nsto; ++k) text += "1 1.0 0.1\n";
    return text;
  };
  // Each failure keeps its own text first and names the file, the line and the field.
  const struct {
    std::string file;
    const char* message;
    int line;
    const char* field;
  } cases[] = {
      {"ATOM\n0 1 1\n", " expecting in WAVE Functions file :   ATOM  chem-type  shell", 1,
       "block header ATOM chem-type shell"},
      {"ATOM C s\n", "end of WAVE file", 2, "counts l nsto norb"},
      {"ATOM C s\n0 two 1\n", "read error in WAVE file", 2, "counts l nsto norb"},
      {"ATOM C s\n4 1 1\n1 1.0 1.0\n", "Cannot go beyond  l = 3", 2, "l of the counts l nsto norb"},
      {"ATOM C s\n0 2 1\n1 1.0 1.0\n", "end of WAVE file while reading nl zeta & coeffs  for :  C     s", 4,
       "nl zeta coeffs of function 2"},
      {"ATOM C s\n0 1 2\n1 1.0 1.0\n", "expecting nl zeta coeffs", 3, "nl zeta coeffs of function 1"},
      {"ATOM C s\n\n0 1 1\n\nX1 1.0 1.0\n", "expecting nl zeta coeffs", 5, "nl zeta coeffs of function 1"},
      {"ATOM N s\n0 1 1\n1 1.0 1.0\n", " Unexpected end of WAVE Functions FILE", 3, "block header ATOM C s"},
      {block(81), "warning too many Slater functions in WAVE Functions File", 2,
       "nsto of the counts l nsto norb"},
  };
  // A new session per case keeps the console text of one failure from satisfying the search of
  // another.
  for (const auto& c : cases) {
    SpeciesSession s;
    s.open_reports();
    s.write_file("w.wfn", c.file);
    EXPECT_THROW(load(s, "C", {{0, 1}}, "w.wfn"), shell::RunEnd) << c.file;
    EXPECT_NE(s.console.output.find(c.message), std::string::npos) << c.file << s.console.output;
    const std::string place = "file w.wfn, line " + std::to_string(c.line) + ", field " + c.field;
    EXPECT_NE(s.console.output.find(place), std::string::npos) << c.file << s.console.output;
  }
  SpeciesSession s;
  s.open_reports();
  // 80 functions are still accepted; 81 in the table above are not.
  s.write_file("w.wfn", block(80));
  load(s, "C", {{0, 1}}, "w.wfn");
  EXPECT_EQ(s.specy(1).nsto[0], 80);
  // In the relativistic family the limit applies to the flattened length: 9 functions times 9
  // orbitals give 81 slots, over 80 although both counts are small. The message shows 81 * 82 / 2
  // = 3321.
  s.write_file("Su_Coppens.wfn", "ATOM C s\n0 9 9\n");
  EXPECT_THROW(load(s, "C", {{0, 1}}, "Su_Coppens.wfn"), shell::RunEnd);
  EXPECT_NE(s.console.output.find(" N*(N+1)/2= 3321"), std::string::npos);
}

TEST(WaveFile, MissingFileInCommandsFileModeEndsTheRunAsAFailure) {
  SpeciesSession s;
  s.open_reports();
  run_mode::state.inpexist = 1;
  // The quotes belong to the stored name; the warning expected below shows it without them.
  library_files::state.wavefile_name = "'nowhere.wfn'";
  s.model({"H"});
  s.specy(1).pop[0][0] = 1.0;
  // Caught by hand instead of with EXPECT_THROW because the exit status has to be looked at as
  // well.
  try {
    atomchemtype::set_wavef_parameter_2(filemodule::Stream::check, atomtypemodule::state.chemicallist);
    FAIL() << "the run went on";
  } catch (const shell::RunEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  EXPECT_NE(s.console.output.find(" WARNING !!  WAVE FUNCTIONS  FILE not found : nowhere.wfn"),
            std::string::npos);
  EXPECT_NE(s.console.output.find("stopping qubrex"), std::string::npos);
  EXPECT_EQ(s.console.slept_seconds, 10);
  // the message names the key kelpo.ini really holds for this file
  const std::string report = s.report();
  EXPECT_NE(report.find("check  'FILE  WAVE'  declaration in qubrex initialization file:"),
            std::string::npos);
  EXPECT_EQ(report.find("WAVF"), std::string::npos);
}

// A wave-function file that kelpo.ini names and that is a named pipe no program writes into is not
// said to be missing: the warning and the error that ends a commands-file run name it and why.
TEST(WaveFile, APipeWithoutAWriterIsNamedWithWhy) {
  SpeciesSession s;
  s.open_reports();
  run_mode::state.inpexist = 1;
  const std::filesystem::path pipe = s.dir / "w.wfn";
  // Opening a pipe for reading normally blocks until a writer appears, so the reader must
  // recognise this case without waiting, or the test would hang.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  library_files::state.wavefile_name = pipe.string();
  s.model({"H"});
  s.specy(1).pop[0][0] = 1.0;
  EXPECT_THROW(
      atomchemtype::set_wavef_parameter_2(filemodule::Stream::check, atomtypemodule::state.chemicallist),
      shell::RunEnd);
  const std::string why = "it is a named pipe that no program writes into";
  EXPECT_NE(s.console.output.find(" WARNING !!  WAVE FUNCTIONS  FILE cannot be read : " + pipe.string() +
                                  "\n " + why + "\n"),
            std::string::npos)
      << s.console.output;
  // The reason is expected twice in different forms: in the warning above, and here after the path
  // in the closing error.
  EXPECT_NE(s.console.output.find(pipe.string() + ": " + why), std::string::npos) << s.console.output;
  EXPECT_EQ(s.console.output.find("not found"), std::string::npos) << s.console.output;
}

TEST(WaveFile, SecondTryWithTheWorkingDirectoryIsStored) {
  SpeciesSession s;
  s.open_reports();
  // The file lies only in the lib subdirectory, so the bare name w.wfn fails at first and is found
  // once workdir is put in front.
  s.write_file("lib/w.wfn", "ATOM H s\n0 1 1\n1 1.0 1.0\n");
  filemodule::state.workdir = (s.dir / "lib").string() + "/";
  load(s, "H", {{0, 1}}, "w.wfn");
  // The path that opened replaces the bare name in the shared state.
  EXPECT_EQ(library_files::state.wavefile_name, (s.dir / "lib" / "w.wfn").string());
  EXPECT_EQ(s.specy(1).zeta_s, (std::vector<double>{1.0}));
}

}  // namespace

namespace {

TEST(WaveFile, InteractiveRunsOfferTheInitDialogueUntilAFileOpens) {
  SpeciesSession s;
  s.open_reports();
  s.write_file("good.wfn", "ATOM H s\n0 1 1\n1 1.0 1.0\n");
  // The answers are consumed in order: WAVE chooses the entry, the next line gives the new file
  // name, and EXIT leaves the dialogue so that the opening is tried again.
  s.console.input = {"WAVE", "good.wfn", "EXIT"};
  load(s, "H", {{0, 1}}, "missing.wfn");
  EXPECT_EQ(library_files::state.wavefile_name, "good.wfn");
  EXPECT_EQ(s.specy(1).zeta_s, (std::vector<double>{1.0}));
  EXPECT_NE(s.console.output.find(" WARNING !!  WAVE FUNCTIONS  FILE not found : missing.wfn"),
            std::string::npos);
  EXPECT_NE(
      s.console.output.find(" you can type qubrex command  INIT   to define  WAVE FUNCTIONS file at first "),
      std::string::npos);
}

TEST(WaveFile, TenFailedAttemptsEndTheRun) {
  SpeciesSession s;
  s.open_reports();
  s.model({"H"});
  s.specy(1).pop[0][0] = 1.0;
  // The file is never written and no console input is queued, so nothing can repair the name
  // between attempts; the limit of ten is what ends the loop.
  library_files::state.wavefile_name = "missing.wfn";
  try {
    atomchemtype::set_wavef_parameter_2(filemodule::Stream::check, atomtypemodule::state.chemicallist);
    FAIL() << "the run went on";
  } catch (const shell::RunEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  EXPECT_NE(s.console.output.find("problem in opening WAVE FUNCTIONs FILE      10"), std::string::npos)
      << s.console.output.substr(s.console.output.size() - 400);
}

}  // namespace
