// A new user's model loading its species from the shipped library through the default library names.
#include <gtest/gtest.h>

#include "atomtypes/atomchem.hpp"
#include "atomtypes/set_library.hpp"
#include "atomtypes_fixture.hpp"
#include "loader/readpar.hpp"
#include "shell/data_files.hpp"  // for parfile_name
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/library_files.hpp"  // for tablfile_name, wavefile_name
#include "shell/run_mode.hpp"       // for the run mode

namespace {

using species_testing::SpeciesSession;

// Reads a parameters file of tests/data/species with the library named as the default kelpo.ini
// lines name it (relative names, found inside the working directory).
void read_model(SpeciesSession& s, const char* name) {
  s.open_reports();
  // Commands-file mode: an interactive read would open its journal in the working directory,
  // which is the source tree here.
  run_mode::state.inpexist = 1;
  filemodule::state.workdir = std::string(QUBREX_SOURCE_DIR) + "/";
  library_files::state.tablfile_name = "LibKelpo/kelpo.tab";
  library_files::state.wavefile_name = "LibKelpo/WAVEF";
  data_files::state.parfile_name = std::string("%") + QUBREX_TEST_DATA + "/atomtypes/" + name;
  model::readpar(1);
}

TEST(LibrarySession, AModelOfCommonAtomsAndIonsLoadsFromTheShippedLibrary) {
  SpeciesSession s;
  read_model(s, "ions.par");
  ASSERT_EQ(atomtypemodule::state.nchemlist, 6);
  species::set_library();
  species::chempops();
  EXPECT_EQ(library_files::state.tablfile_name, std::string(QUBREX_SOURCE_DIR) + "/LibKelpo/kelpo.tab");
  EXPECT_EQ(library_files::state.wavefile_name, std::string(QUBREX_SOURCE_DIR) + "/LibKelpo/WAVEF");
  const std::string check = s.check();
  for (const char* type : {"H   ", "C   ", "N   ", "O   ", "Cl  ", "Na+ "}) {
    const std::string name(type);
    // the last print-out of each species: populations, orbitals and Slater functions
    const auto at = check.rfind(" Atom Type : " + name + "\n");
    ASSERT_NE(at, std::string::npos) << type;
    const auto end = check.find("end write species " + name, at);
    ASSERT_NE(end, std::string::npos) << type;
    const std::string block = check.substr(at, end - at);
    EXPECT_NE(block.find(" ----> "), std::string::npos) << type;
    EXPECT_NE(block.find(" Orbitals s "), std::string::npos) << type;
    EXPECT_NE(block.find(" Multipoles Slater definition of chemical species: " + name), std::string::npos)
        << type;
    EXPECT_NE(block.find("Normaliz"), std::string::npos) << type;
  }
  EXPECT_NE(check.find("    3p ---->       5.0    e        VAL"), std::string::npos);  // Cl
  EXPECT_NE(check.find("    2p ---->       6.0    e        COR"), std::string::npos);  // Cl and Na+
  EXPECT_EQ(check.find("has default parameters"), std::string::npos);
  EXPECT_EQ(s.console.output.find("WARNING"), std::string::npos) << s.console.output;
}

TEST(LibrarySession, ASpeciesMissingFromTheLibraryStopsTheRunNamingIt) {
  SpeciesSession s;
  read_model(s, "unknown_type.par");
  try {
    species::set_library();
    FAIL() << "the run went on";
  } catch (const shell::RunEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  // The atom and its line in the parameters file, the library that lacks the species, and what to do.
  EXPECT_NE(s.console.output.find("unknown chemical species \"Xx+\" of atom NA1 MOL 1: file " +
                                  std::string(QUBREX_TEST_DATA) +
                                  "/atomtypes/unknown_type.par, line 33, field chemical species CHEM"),
            std::string::npos)
      << s.console.output;
  EXPECT_NE(s.console.output.find("it is not in the atomic tables file " + std::string(QUBREX_SOURCE_DIR) +
                                  "/LibKelpo/kelpo.tab"),
            std::string::npos);
  EXPECT_NE(
      s.console.output.find("check the spelling of the species on the atom line, or add the species Xx+ "
                            "to kelpo.tab"),
      std::string::npos);
}

}  // namespace
