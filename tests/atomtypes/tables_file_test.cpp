// The atomic tables file: entries, keyword lines, orbital populations, the population loader and
// the Slater functions of the multipole levels, with their fall-backs on the built-in species.
#include <gtest/gtest.h>
#include <sys/stat.h>  // for mkfifo

#include <cmath>

#include "atomtypes/default_types.hpp"
#include "atomtypes/slater_levels.hpp"
#include "atomtypes/tables_file.hpp"  // for tabl_found
#include "atomtypes_fixture.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"         // for the file table
#include "shell/library_files.hpp"      // for tablfile_name
#include "support/shipped_library.hpp"  // for shipped_library
#include "support/unprivileged.hpp"     // for as_unprivileged_user

namespace {

using species_testing::SpeciesSession;
// Exponents stand in the tables file per bohr and in the species records per angstrom, so 3.0 in
// the file becomes about 5.669 in alpha. The number is written out here instead of taken from the
// library, so that a changed constant there makes these tests fail.
constexpr double to_angstrom = 1.8897266635103194;

// A complete entry: core, valence and the seven multipole levels, each level with its power and
// then its exponent. The monopole exponent 3.5 differs both from the other levels and from
// carbon's built-in 3.0, so a test can tell where a value came from. There is no STOP at the end;
// a test that needs one adds it.
const char* const carbon_entry =
    "CHEM C\n"
    "CORE WAVE 1s2\n"
    "VALE 4 WAVE 2s2 2p2\n"
    "MONO SLAT 2 3.5\n"
    "DIPO SLAT 2 3.0\n"
    "QUAD SLAT 2 3.0\n"
    "OCTA SLAT 3 3.0\n"
    "HEXA SLAT 4 3.0\n"
    "32PO SLAT 4 3.0\n"
    "64PO SLAT 4 3.0\n";

// Checks how an entry is located and how its lines are read: by exact name, past earlier STOP
// lines, with keywords in any order and with comments cut off.
TEST(TablesFile, EntriesAreFoundAfterStopAndByExactName) {
  SpeciesSession s;
  s.open_reports();
  s.model({"C", "O1"});
  // The entry of lower-case c carries 1s9 as a trap: if case were ignored, carbon could pick up 9
  // core electrons. The O1 entry puts VALE before CORE, indents it and repeats WAVE inside a
  // comment, none of which may change the result.
  s.tables(std::string("! library\n") + carbon_entry +
           "STOP\n"
           "CHEM c\n"
           "CORE WAVE 1s9\n"
           "STOP\n"
           "CHEM O1  ! oxygen of a carbonyl\n"
           "  VALE 6 WAVE 2s2 2p4   ! FORM WAVE in a comment\n"
           "CORE WAVE 1s2\n"
           "MONO SLAT 2 4.5\nSTOP\n");
  species::opentablfil();
  ASSERT_EQ(species::state.tabl_found, 1);
  atomchemtype::set_kelpotab_parameter_2(atomtypemodule::state.chemicallist, filemodule::Stream::check);
  const auto& c = s.specy(1);
  EXPECT_EQ(c.pop[0][0], 2.0);
  EXPECT_EQ(c.flag_cor[0][0], 1);
  EXPECT_EQ(c.nval, 4.0);
  EXPECT_EQ(c.pop[0][1], 2.0);
  EXPECT_EQ(c.pop[1][1], 2.0);
  // The sum is 2 only if both the 2s and the 2p are flagged as valence.
  EXPECT_EQ(c.flag_val[0][1] + c.flag_val[1][1], 2);
  EXPECT_EQ(c.flag_cor[0][1], 0);
  const auto& o = s.specy(2);
  EXPECT_EQ(o.nval, 6.0);
  EXPECT_EQ(o.pop[1][1], 4.0);
  EXPECT_EQ(o.pop[0][0], 2.0);
  const std::string check = s.check();
  // The stated count of 4 equals 2 + 2 from the orbitals, so the mismatch warning must be absent.
  EXPECT_EQ(check.find("Nval & sum"), std::string::npos) << check;
  EXPECT_NE(check.find("read orbital populations of :   2  O1  "), std::string::npos);
  // The report can be read directly because check() has already closed both streams.
  EXPECT_EQ(s.read_file(s.dir / "qubrex.out").find("Form Factors"), std::string::npos);
}

TEST(TablesFile, OrbitalListsParseByLabel) {
  SpeciesSession s;
  s.open_reports();
  // In 2s22p2 the text after 2s is 22p2, which is no number, so 2s stays at 0 with a warning,
  // while 2p2 is still found. A blank may stand between label and number, as in 2p 3. An explicit
  // zero, as in 4s0, stores nothing and sets no flag.
  const struct {
    const char* list;
    int o, shell;
    double population;
  } cases[] = {{"3d10", 2, 3, 10},    {"2p 3", 1, 2, 3},      {"2s22p2", 1, 2, 2},    {"2s22p2", 0, 2, 0},
               {"4s0 3d10", 0, 4, 0}, {"4f14 5d1", 3, 4, 14}, {"2s 2p1 2s2", 0, 2, 2}};
  for (const auto& c : cases) {
    // A new record for each list, because populations and flags from an earlier one would
    // otherwise remain.
    atomtypemodule::chemspecies specy;
    species::get_orb_pop("X", specy, c.list, "vale");
    EXPECT_EQ(specy.pop[c.o][c.shell - 1], c.population) << c.list;
    EXPECT_EQ(specy.flag_val[c.o][c.shell - 1], c.population != 0 ? 1 : 0) << c.list;
  }
  // Labels are lower case: checkorbs rejects 2S2 2P3, and the loader then ignores such a list, as
  // AnUpperCaseOrbitalListSetsNothingNotEvenTheCount shows.
  EXPECT_TRUE(species::checkorbs("2s2"));
  EXPECT_FALSE(species::checkorbs("2S2 2P3"));
  const std::string report = s.report();
  EXPECT_NE(report.find("Warning: Cannot read population of  orbital 2s  chem X\n"), std::string::npos)
      << report;
  EXPECT_NE(report.find(" line characters 3 to 6 text = \"22p2\""), std::string::npos);
}

// When VALE and MONO name the same orbitals, they keep the valence flag and get no monopole flag.
// Both electron counts are still added for the check, 4 + 4 = 8, but the orbitals hold 2 + 2 = 4,
// hence the warning with 8.000 and 4.000.
TEST(TablesFile, ValenceOwnsOrbitalsAlsoGivenOnTheMonopoleLine) {
  SpeciesSession s;
  s.open_reports();
  s.model({"C"}, 1);
  s.tables(
      "CHEM C\nCORE WAVE 1s2\nVALE 4 WAVE 2s2 2p2\nMONO 4 WAVE 2s2 2p2 SLAT 2 3.0\n"
      "CHEM N\nCORE WAVE 1s2\nVALE 4 WAVE 2S2\n");
  species::opentablfil();
  atomchemtype::set_kelpotab_parameter_1(atomtypemodule::state.chemicallist, 1, filemodule::Stream::check);
  const auto& c = s.specy(1);
  EXPECT_EQ(c.nval_mono, 4.0);
  EXPECT_EQ(c.flag_mon[1][1], 0);
  EXPECT_EQ(c.flag_val[1][1], 1);
  const std::string check = s.check();
  EXPECT_NE(check.find("WARNING : For C   Nval & sum of populations do not correspond !\n Nval =     8.000 "
                       "Sum pop =     4.000"),
            std::string::npos)
      << check;
}

// The count 5 before WAVE is readable by itself, yet it is dropped together with the rejected
// list, so nval stays 0. The CORE line is judged separately and still loads its 1s2.
TEST(TablesFile, AnUpperCaseOrbitalListSetsNothingNotEvenTheCount) {
  SpeciesSession s;
  s.open_reports();
  s.model({"N"}, 1);
  s.tables("CHEM N\nCORE WAVE 1s2\nVALE 5 WAVE 2S2 2P3\nMONO SLAT 2 3.8\n");
  species::opentablfil();
  atomchemtype::set_kelpotab_parameter_1(atomtypemodule::state.chemicallist, 1, filemodule::Stream::check);
  EXPECT_EQ(s.specy(1).nval, 0.0);
  EXPECT_EQ(s.specy(1).pop[0][1], 0.0);
  EXPECT_EQ(s.specy(1).pop[0][0], 2.0);
}

// A keyword missing from an entry that is properly closed is no reason to end the run: the warning
// goes to the report and to the console, and the VALE line is still loaded. The test after this
// one has no STOP, and there the same gap is fatal.
TEST(TablesFile, MissingKeywordWarnsWithTheLineThatEndedTheEntry) {
  SpeciesSession s;
  s.open_reports();
  s.model({"H"}, 1);
  s.tables("CHEM H\nVALE 1 WAVE 1s1\nMONO SLAT 1 2.26\nSTOP\n");
  species::opentablfil();
  atomchemtype::set_kelpotab_parameter_1(atomtypemodule::state.chemicallist, 1, filemodule::Stream::check);
  EXPECT_EQ(s.specy(1).pop[0][0], 1.0);
  const std::string report = s.report();
  EXPECT_NE(report.find(" WARNING!!! Entry CORE Not found for atom H   "), std::string::npos) << report;
  EXPECT_NE(report.find("STOP"), std::string::npos);
  EXPECT_NE(s.console.output.find("WARNING!!! Entry CORE"), std::string::npos);
}

TEST(TablesFile, EndOfFileInsideAnEntryIsFatal) {
  SpeciesSession s;
  s.open_reports();
  s.model({"H"}, 1);
  // Neither a CORE line nor a STOP follows, so the search for CORE runs off the end of the file.
  s.tables("CHEM H\nVALE 1 WAVE 1s1\n");
  species::opentablfil();
  EXPECT_THROW(atomchemtype::set_kelpotab_parameter_1(atomtypemodule::state.chemicallist, 1,
                                                      filemodule::Stream::check),
               shell::RunEnd);
  EXPECT_NE(s.console.output.find("unexpected end of kelpo.tab"), std::string::npos);
}

// Without a tables file the built-in values replace the record instead of being merged into it.
// Values left by an earlier load would otherwise be counted along with the defaults.
TEST(TablesFile, MissingFileWarnsAndTheDefaultsReplaceEverythingLoadedBefore) {
  SpeciesSession s;
  s.open_reports();
  s.model({"C", "S"});
  // an earlier command left a 3d population and a monopole count
  s.specy(1).pop[2][2] = 1.0;
  s.specy(1).flag_val[2][2] = 1;
  s.specy(1).nval_mono = 3.0;
  // The quotes are part of the stored name. opentablfil strips them and writes the bare name back
  // to the state, as checked below.
  library_files::state.tablfile_name = "'nowhere/kelpo.tab'";
  species::opentablfil();
  EXPECT_EQ(species::state.tabl_found, 0);
  EXPECT_EQ(library_files::state.tablfile_name, "nowhere/kelpo.tab");
  atomchemtype::set_kelpotab_parameter_2(atomtypemodule::state.chemicallist, filemodule::Stream::check);
  const auto& c = s.specy(1);
  EXPECT_EQ(c.pop[2][2], 0.0);
  EXPECT_EQ(c.flag_val[2][2], 0);
  EXPECT_EQ(c.nval_mono, 0.0);
  EXPECT_EQ(c.nval, 4.0);
  EXPECT_EQ(c.pop[1][1], 2.0);
  const auto& sul = s.specy(2);
  EXPECT_EQ(sul.flag_cor[1][1], 1);  // 2p is core
  EXPECT_EQ(sul.flag_val[1][2], 1);  // 3p valence
  // Sulfur's six valence electrons are checked as the sum of 3s and 3p, without fixing how they
  // are shared between the two.
  EXPECT_EQ(sul.pop[0][2] + sul.pop[1][2], 6.0);
  EXPECT_NE(
      s.console.output.find("------> WARNING !!!!!! -------\n TABL FILE not found :  nowhere/kelpo.tab\n"),
      std::string::npos)
      << s.console.output;
  EXPECT_NE(s.check().find(" WARNING : Atom C    has default parameters !"), std::string::npos);
}

// A tables file that kelpo.ini names and that is there but cannot be read (a named pipe that no
// program writes into, a file its user may not read) is not said to be missing: the warning names it
// and why, and the built-in values serve.
TEST(TablesFile, AFileThatCannotBeReadIsNamedWithWhy) {
  struct Case {
    const char* label;
    bool pipe;
    const char* why;
  };
  // Both rows expect tabl_found to be 0, as for a missing file, but a different warning text that
  // ends with the reason.
  for (const Case& c :
       {Case{"a pipe without a writer", true, "it is a named pipe that no program writes into"},
        Case{"a file its user may not read", false, "the system refused to open it: permission denied"}}) {
    SCOPED_TRACE(c.label);
    SpeciesSession s;
    s.open_reports();
    const std::filesystem::path tables = s.dir / "kelpo.tab";
    if (c.pipe) {
      // A plain blocking open of a named pipe waits until some program opens it for writing.
      // Nothing does so here, so the test would hang if the loader opened the pipe that way.
      ASSERT_EQ(::mkfifo(tables.c_str(), 0600), 0);
    } else {
      s.write_file("kelpo.tab", std::string(carbon_entry));
      // Taking away all permissions has no effect on a privileged user, who can open the file
      // regardless. That is why the load below goes through as_unprivileged_user.
      std::filesystem::permissions(tables, std::filesystem::perms::none);
    }
    library_files::state.tablfile_name = tables.string();
    testing_support::as_unprivileged_user(s.dir.parent_path(), [&] {
      species::opentablfil();
      EXPECT_EQ(species::state.tabl_found, 0);
      // The same text is expected on the console and in the report. The report is looked at last,
      // because report() closes the streams.
      const std::string said =
          "------> WARNING !!!!!! -------\n TABL FILE cannot be read :  " + tables.string() + "\n " + c.why +
          "\n";
      EXPECT_NE(s.console.output.find(said), std::string::npos) << s.console.output;
      EXPECT_NE(s.report().find(said), std::string::npos);
    });
  }
}

TEST(TablesFile, SecondTryPutsTheWorkingDirectoryInFront) {
  SpeciesSession s;
  s.open_reports();
  s.write_file("lib/kelpo.tab", std::string(carbon_entry));
  // The working directory is joined to the name as it stands, so it must end with a slash.
  filemodule::state.workdir = (s.dir / "lib").string() + "/";
  library_files::state.tablfile_name = "kelpo.tab";
  species::opentablfil();
  EXPECT_EQ(species::state.tabl_found, 1);
  // The name in the state becomes the full path that was opened, so later messages and reads use
  // that path and not the short name.
  EXPECT_EQ(library_files::state.tablfile_name, (s.dir / "lib" / "kelpo.tab").string());
  // a directory is not a tables file: it is not found, and the defaults serve
  library_files::state.tablfile_name = "";
  species::opentablfil();
  EXPECT_EQ(species::state.tabl_found, 0);
  // A file holding nothing but blanks and line ends is fatal, unlike a missing one, for which the
  // defaults serve.
  s.tables("   \n\n");
  EXPECT_THROW(species::opentablfil(), shell::RunEnd);
}

// C1 is not taken for carbon: built-in data are looked up by the whole name, so a type absent from
// both the file and the built-in list ends the run, after the console has named it.
TEST(Defaults, OnlyTheSixBuiltInNamesHaveDefaults) {
  SpeciesSession s;
  s.open_reports();
  s.model({"C1"});
  library_files::state.tablfile_name = "missing.tab";
  species::opentablfil();
  EXPECT_THROW(atomchemtype::set_kelpotab_parameter_1(atomtypemodule::state.chemicallist, 1,
                                                      filemodule::Stream::check),
               shell::RunEnd);
  EXPECT_NE(s.console.output.find(" WARNING : No default parameters for the chemical type :"),
            std::string::npos);
  EXPECT_NE(s.console.output.find("\n  C1\n"), std::string::npos);
  // This table is local and not the global one, since set_default_nval works on the table it is
  // given. Ca2+ receives a count of 2 here although readatomtype has no built-in Slater functions
  // for it, and K+ ends at 0 without ending the run.
  atomchemtype::Table chem(2);
  chem[0].chemtype = "Ca2+";
  chem[1].chemtype = "K+  ";
  atomchemtype::set_default_nval(filemodule::Stream::report, chem);
  EXPECT_EQ(chem[0].nval, 2.0);
  EXPECT_EQ(chem[1].nval, 0.0);
}

// Reads four levels out of an entry that defines all seven. readatomtype opens the tables file
// itself and leaves it closed, so no call of opentablfil is needed first.
TEST(SlaterLevels, ReadFromTheFileAndConvertedToAngstrom) {
  SpeciesSession s;
  s.open_reports();
  s.model({"C"}, 4);
  s.tables(std::string(carbon_entry));
  species::readatomtype(4);
  const auto& c = s.specy(1);
  EXPECT_DOUBLE_EQ(c.alpha[0], 3.5 * to_angstrom);
  EXPECT_EQ(c.nl[1], 2);
  EXPECT_DOUBLE_EQ(c.alpha[1], 5.669179990530958);
  EXPECT_EQ(c.nl[3], 3);
  // Levels 5 to 7 have power 4 and exponent 3.0 in the file, but they are above the level asked
  // for. They get the neutral pair instead, power 1 and exponent 1.0, converted like the others.
  for (int l = 4; l < 7; ++l) {  // levels not in use
    EXPECT_EQ(c.nl[l], 1);
    EXPECT_DOUBLE_EQ(c.alpha[l], to_angstrom);
  }
  EXPECT_FALSE(species::state.tabl_stream.is_open());
  const std::string check = s.check();
  // The print-out gives the exponents in the units of the file, 3.500 and not the converted 6.614.
  EXPECT_NE(check.find("Zeta =   3.500  3.000  3.000  3.000  1.000  1.000  1.000\n"
                       "Nl   =      2      2      2      3      1      1      1\n"),
            std::string::npos)
      << check;
  EXPECT_NE(check.find(" there is a TABL  file : kelpo.tab"), std::string::npos);
}

// Oxygen is read first, with an unusual monopole pair of 3 and 7.0, and carbon's MONO line has no
// SLAT part. If values carried over from one species to the next, carbon would show power 3 and
// exponent 7.0 instead of its built-in 2 and 3.0.
TEST(SlaterLevels, AMissingMonopolePairNeverComesFromAnotherSpecies) {
  SpeciesSession s;
  s.open_reports();
  s.model({"O", "C"}, 2);
  s.tables(
      "CHEM O\nMONO SLAT 3 7.0\nDIPO SLAT 2 4.5\n"
      "CHEM C\nMONO 4 WAVE 2s2 2p2\nDIPO SLAT 2 3.0\n"
      "CHEM Na+\nMONO 0 WAVE 2p0\nDIPO SLAT 2 3.0\n");
  species::readatomtype(2);
  EXPECT_EQ(s.specy(1).nl[0], 3);
  EXPECT_EQ(s.specy(2).nl[0], 2);  // carbon's own built-in monopole function
  EXPECT_DOUBLE_EQ(s.specy(2).alpha[0], 3.0 * to_angstrom);
  // Na+ also lacks the SLAT part but has no built-in monopole function to fall back on, so the run
  // ends with a message naming the species and the expected line.
  s.model({"C", "Na+"}, 2);
  EXPECT_THROW(species::readatomtype(2), shell::RunEnd);
  EXPECT_NE(s.console.output.find(
                "no SLAT function for the monopole level (MONO SLAT  N_l  ZETA_l) of chemical Na+"),
            std::string::npos);
}

// Above the monopole an entry that exists must supply every level in use. Carbon has built-in
// functions, yet they do not fill a gap here; they serve when the species has no entry or there is
// no tables file.
TEST(SlaterLevels, MissingOrUnreadableLevelLinesAreFatal) {
  // The faults in order: the keyword in lower case, QUAD absent when level 3 is needed, 32PO
  // absent at level 6, the exponent left out, and a power that is not a number.
  const struct {
    const char* table;
    int max_level;
    const char* message;
  } cases[] = {
      {"CHEM C\nMONO SLAT 2 3.0\nDIPO slat 2 3.0\n", 2, "looking for SLAT keyword for chemical found!!"},
      {"CHEM C\nMONO SLAT 2 3.0\nDIPO SLAT 2 3.0\nSTOP\n", 3,
       "looking for SLAT keyword for chemical found!!"},
      {"CHEM C\nMONO SLAT 2 3.0\nDIPO SLAT 2 3.0\nQUAD SLAT 2 3.0\nOCTA SLAT 3 3.0\nHEXA SLAT 4 3.0\nSTOP\n",
       6, "Could not find line:  32PO SLAT  N_l  ZETA_l"},
      {"CHEM C\nMONO SLAT 2 3.0\nDIPO SLAT 2\n", 2, "Could not find line:  DIPO SLAT  N_l  ZETA_l"},
      {"CHEM C\nMONO SLAT 2 3.0\nDIPO SLAT two 3.0\n", 2, "Could not find line:  DIPO SLAT  N_l  ZETA_l"},
  };
  for (const auto& c : cases) {
    // A new session for each case, so that the console text searched below comes from this case
    // alone.
    SpeciesSession s;
    s.open_reports();
    s.model({"C"}, c.max_level);
    s.tables(c.table);
    EXPECT_THROW(species::readatomtype(c.max_level), shell::RunEnd) << c.table;
    EXPECT_NE(s.console.output.find(c.message), std::string::npos) << c.table << s.console.output;
  }
}

TEST(SlaterLevels, DefaultsWithoutTablesFileOrEntry) {
  SpeciesSession s;
  s.open_reports();
  // The file written below has an entry for N but none for H, so one read covers both sources.
  s.model({"N", "H"}, 7);
  s.tables(
      "CHEM N\nMONO SLAT 2 3.0\nDIPO SLAT 2 3.0\nQUAD SLAT 2 3.0\nOCTA SLAT 3 3.0\nHEXA SLAT 4 3.0\n"
      "32PO SLAT 4 3.0\n64PO SLAT 4 3.0\n");
  species::readatomtype(7);
  // The built-in exponents are single-precision values widened to double, so the expected number
  // must start from 2.26f; the decimal 2.26 would differ in about the eighth digit.
  EXPECT_DOUBLE_EQ(s.specy(2).alpha[3], static_cast<double>(2.26f) * to_angstrom);  // H has no entry
  EXPECT_EQ(s.specy(2).nl[2], 2);
  library_files::state.tablfile_name = "none.tab";
  // The second read finds no file, so nitrogen changes from the 3.0 of its entry to the built-in
  // 3.8, again widened from single precision.
  species::readatomtype(7);
  EXPECT_DOUBLE_EQ(s.specy(1).alpha[0], 3.799999952316284 * to_angstrom);
  const std::string report = s.report();
  EXPECT_NE(report.find(" Nl=    2    2    2    3    4    4    4  zeta= 3.80 3.80"), std::string::npos)
      << report;
  EXPECT_NE(report.find(" Found atom type 'H' in default list"), std::string::npos);
  // model() replaces the species and the atoms but keeps the file name, so none.tab is still the
  // one looked for. Ca2+ is not in the built-in list either, and the run ends.
  s.model({"Ca2+"});
  EXPECT_THROW(species::readatomtype(7), shell::RunEnd);
  EXPECT_NE(s.console.output.find("unknown chemical species \"Ca2+\" of atom #1"), std::string::npos)
      << s.console.output;
  EXPECT_NE(s.console.output.find("was not found, and the species has no built-in data"), std::string::npos);
  EXPECT_NE(s.console.output.find("or add the species Ca2+ to kelpo.tab"), std::string::npos);
}

}  // namespace

namespace {

// Each failure of the tables file keeps its own text first and names the file, the line and the field.
TEST(TablesFile, FailuresNameFileLineAndField) {
  const struct {
    const char* file;
    const char* message;
    const char* place;
  } cases[] = {
      {"CHEM H\nVALE 1 WAVE 1s1\n", "unexpected end of kelpo.tab", "kelpo.tab, line 3, field CORE"},
      {"CHEM O\nCORE WAVE 1s2\nSTOP\nCHEM\nCHEM H\n", "a CHEM line of the TABL file names no chemical type:",
       "kelpo.tab, line 4, field chemical type after CHEM"},
      {"CHEM H\nCORE WAVE\nVALE 1x WAVE 1s1\nMONO SLAT 1 2.26\nSTOP\n",
       "cannot read the electron count before WAVE in the TABL file line:",
       "kelpo.tab, line 3, field electron count before WAVE"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    SpeciesSession s;
    s.open_reports();
    s.model({"H"}, 1);
    s.tables(c.file);
    species::opentablfil();
    EXPECT_THROW(atomchemtype::set_kelpotab_parameter_1(atomtypemodule::state.chemicallist, 1,
                                                        filemodule::Stream::check),
                 shell::RunEnd);
    EXPECT_NE(s.console.output.find(c.message), std::string::npos) << s.console.output;
    EXPECT_NE(s.console.output.find(c.place), std::string::npos) << s.console.output;
  }
  // The Slater function of a level that cannot be read.
  SpeciesSession s;
  s.open_reports();
  s.model({"H"}, 2);
  s.tables("CHEM H\nCORE WAVE\nVALE 1 WAVE 1s1\nMONO SLAT 1 2.26\nDIPO SLAT x 2.26\nSTOP\n");
  species::opentablfil();
  EXPECT_THROW(species::readatomtype(2), shell::RunEnd);
  EXPECT_NE(s.console.output.find("Could not find line:  DIPO SLAT  N_l  ZETA_l"), std::string::npos);
  EXPECT_NE(s.console.output.find("kelpo.tab, line 5, field DIPO SLAT  N_l  ZETA_l"), std::string::npos)
      << s.console.output;
}

// The quiet read of the populations, for a judgement that may not end a run: the core electrons and
// the neutral valence count the loader gives every species (from the shipped tables, from entries
// that the loader warns about, from the built-in data), read into a copy without a word on any
// stream; and, where the loader would end the run, no copy and why, the run going on.
TEST(TablesFile, TheQuietReadGivesTheLoadersElectronsOrWhyWithoutAWordOrAnEnd) {
  const std::string shipped =
      testing_support::Session::read_file(testing_support::shipped_library() / "kelpo.tab");
  // No CORE line (the loader warns), an upper-case orbital list (no count), and carbon.
  const std::string warned =
      "CHEM H\nVALE 1 WAVE 1s1\nMONO SLAT 1 2.26\nSTOP\nCHEM N\nCORE WAVE 1s2\n"
      "VALE 5 WAVE 2S2 2P3\nMONO SLAT 2 3.8\nSTOP\n" +
      std::string(carbon_entry) + "STOP\n";
  // A row describes one comparison. When why is nullptr the quiet read and the loader must agree
  // on the electrons; otherwise the quiet read must return exactly this reason and the loader must
  // end the run on the same file.
  struct Row {
    const char* name;
    const char* tables;  // the tables file's text, or nullptr for none
    std::vector<const char*> species;
    const char* why;  // nullptr when the read gives the loader's numbers
  };
  // Kept in a named string, like the two above, because the rows hold bare pointers into the text,
  // which must live as long as the loop.
  const std::string nameless = "CHEM\n" + std::string(carbon_entry);
  // The second row also asks for O, which its file does not hold, so the built-in data are
  // compared while a tables file is open, and not just when there is none.
  for (const Row& row : {
           Row{"the shipped tables",
               shipped.c_str(),
               {"H", "C", "N", "O", "S", "Cl", "Na+", "Fe", "Fe3+"},
               nullptr},
           Row{"entries the loader warns about", warned.c_str(), {"H", "N", "C", "O"}, nullptr},
           Row{"no tables file: the built-in data", nullptr, {"C", "H", "S"}, nullptr},
           Row{"a CHEM line without a species",
               nameless.c_str(),
               {"C"},
               "the atomic tables file kelpo.tab cannot be read at the entry of C"},
           Row{"the file ends inside the entry",
               "CHEM H\nCORE WAVE 1s0\n",
               {"H"},
               "the atomic tables file kelpo.tab cannot be read at the entry of H"},
           Row{"a VALE line without its count",
               "CHEM C\nCORE WAVE 1s2\nVALE x WAVE 2s2 2p2\nSTOP\n",
               {"C"},
               "the VALE line of C in the atomic tables file kelpo.tab gives no electron count"},
           Row{"an empty tables file", "  \n\n", {"C"}, "the atomic tables file kelpo.tab is empty"},
           Row{"a species without data",
               carbon_entry,
               {"C", "Xx"},
               "the species Xx has no built-in data and is not in the atomic tables file kelpo.tab"},
           Row{"a species without data, no tables file",
               nullptr,
               {"Xx"},
               "the species Xx has no built-in data and no atomic tables file is read"},
       }) {
    SCOPED_TRACE(row.name);
    SpeciesSession s;
    s.open_reports();
    s.model(row.species, 1);
    if (row.tables != nullptr)
      s.tables(row.tables);
    else
      library_files::state.tablfile_name = "nowhere/kelpo.tab";
    // The quiet read comes before the loader, so that text on the console or in the files at this
    // point can only have come from it.
    const atomchemtype::QuietPopulations quiet =
        atomchemtype::read_populations_quietly(atomtypemodule::state.chemicallist);
    EXPECT_TRUE(s.console.output.empty()) << s.console.output;
    s.close_reports();
    EXPECT_TRUE(s.read_file(s.dir / "qubrex.out").empty());
    EXPECT_TRUE(s.read_file(s.dir / "qubrex.check").empty());
    // The reports are opened again because the loader writes its warnings and print-outs to them.
    s.open_reports();
    // The loader on the same files.
    auto load = [] {
      species::opentablfil();
      atomchemtype::set_kelpotab_parameter_2(atomtypemodule::state.chemicallist, filemodule::Stream::check);
    };
    if (row.why != nullptr) {
      EXPECT_FALSE(quiet.chem);
      EXPECT_EQ(quiet.why, row.why);
      // The loader must fail on the same input. Without this check a quiet read that refuses too
      // much would go unnoticed.
      EXPECT_THROW(load(), shell::RunEnd);
      continue;
    }
    ASSERT_TRUE(quiet.chem) << quiet.why;
    // The loader fills the global table, while quiet.chem holds its own records, so the two can be
    // compared afterwards.
    load();
    const auto& loaded = atomtypemodule::state.chemicallist;
    for (int i = 1; i <= static_cast<int>(loaded.size()); ++i) {
      SCOPED_TRACE(loaded[static_cast<std::size_t>(i - 1)].chemtype);
      const auto unit = filemodule::Stream::check;
      EXPECT_EQ(atomchemtype::get_pop_cor_1(i, unit, *quiet.chem),
                atomchemtype::get_pop_cor_1(i, unit, loaded));
      EXPECT_EQ(atomchemtype::get_pop_nval_1(i, unit, *quiet.chem),
                atomchemtype::get_pop_nval_1(i, unit, loaded));
    }
    // What the loader read, by hand: C 2 core electrons and 4 valence, Fe3+ 18 and 5, N of the
    // upper-case list no valence count.
    if (std::string(row.name) == "the shipped tables") {
      // Fe3+ has 26 - 3 = 23 electrons, which the shipped table divides into 18 core and 5
      // valence. Fixed numbers are needed here because the loop above would also pass if both
      // readers made the same mistake.
      EXPECT_EQ(atomchemtype::get_pop_cor_2("Fe3+", filemodule::Stream::check, *quiet.chem), 18.0);
      EXPECT_EQ(atomchemtype::get_pop_nval_2("Fe3+", filemodule::Stream::check, *quiet.chem), 5.0);
    }
    if (std::string(row.name) == "entries the loader warns about") {
      // H has no CORE line and so no core electrons. N keeps the 2 of its valid CORE line even
      // though its upper-case VALE list is dropped along with the count of 5.
      EXPECT_EQ(atomchemtype::get_pop_cor_2("H", filemodule::Stream::check, *quiet.chem), 0.0);
      EXPECT_EQ(atomchemtype::get_pop_nval_2("N", filemodule::Stream::check, *quiet.chem), 0.0);
      EXPECT_EQ(atomchemtype::get_pop_cor_2("N", filemodule::Stream::check, *quiet.chem), 2.0);
      EXPECT_EQ(atomchemtype::get_pop_nval_2("C", filemodule::Stream::check, *quiet.chem), 4.0);
    }
  }
}

}  // namespace
