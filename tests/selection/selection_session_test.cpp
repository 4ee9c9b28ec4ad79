// The shipped example as a new user runs it: a fragment of a peptide selected by zone and species,
// saved with capping hydrogens, read back with PARA, and its dipole and quadrupole written as PDB
// files that a standard PDB reader opens.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/outside_tools.hpp"
#include "support/session.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"

namespace {

using testing_support::library_in_ini;
using testing_support::Session;

const std::filesystem::path source(QUBREX_SOURCE_DIR);

using testing_support::count;

// Atom count of a PDB file as read by gemmi (the interpreter `python`, which has it).
int gemmi_atoms(const std::string& python, const std::filesystem::path& pdb) {
  const auto out = pdb.string() + ".count";
  const std::string command = python +
                              " -c \"import gemmi,sys; st=gemmi.read_structure(sys.argv[1]); "
                              "print(sum(len(r) for m in st for c in m for r in c))\" '" +
                              pdb.string() + "' > '" + out + "'";
  if (std::system(command.c_str()) != 0) return -2;
  std::ifstream in(out);
  int n = -3;
  in >> n;
  return n;
}

TEST(SelectionSession, FragmentSavedReloadedAndItsMomentsWritten) {
  Session s;
  library_in_ini(s);
  s.write_file("peptide.par", Session::read_file(source / "examples/peptide.par"));
  s.write_file("job.inp", Session::read_file(source / "examples/peptide_fragment.inp"));
  const int status = s.run({(s.dir / "job.inp").string()});
  const std::string report = Session::read_file(s.dir / "job.out");
  ASSERT_EQ(status, 0) << report;

  // Residues 2 and 3 without their hydrogens: 8 atoms, and one capping hydrogen in place of the
  // carbon of residue 1 that the axes of the glycine nitrogen point at.
  const std::string fragment = Session::read_file(s.dir / "fragment.par");
  ASSERT_FALSE(fragment.empty()) << report;
  EXPECT_NE(fragment.find("KAPPA    3 LEVEL"), std::string::npos) << fragment;
  EXPECT_EQ(count(fragment, "\nATOM "), 9u);
  EXPECT_NE(fragment.find("H9001"), std::string::npos);
  EXPECT_NE(report.find(" Kelpo molecular file: "), std::string::npos);
  EXPECT_EQ(count(report, " Kelpo molecular file: "), 2u);  // the start and PARA

  const auto dipole = s.dir / "dipole.pdb";
  const auto quadrupole = s.dir / "quadrupole.pdb";
  EXPECT_EQ(count(Session::read_file(dipole), "\nATOM "), 4u);
  EXPECT_EQ(count(Session::read_file(quadrupole), "\nATOM "), 7u);
  const testing_support::OutsideTool python = testing_support::python_with("gemmi");
  QUBREX_REQUIRE_TOOL(python);
  EXPECT_EQ(gemmi_atoms(python.command, dipole), 4);
  EXPECT_EQ(gemmi_atoms(python.command, quadrupole), 7);
}

}  // namespace

namespace {

// A calculation that has no meaning without atoms ends the run at its empty selection with a message
// naming the selection: the moments of WRIT (no origin), an integration (no box around nothing). The
// energies of ENER go on with an empty fragment, and so do SELE and the basin choice of INTE, whose
// table is then all 0 (empty_selection_session_test.cpp, tests/energies, tests/basins).
TEST(SelectionSession, EmptySelectionsWhereAtomsAreNeededEndTheRun) {
  struct Case {
    const char* name;
    const char* commands;
    const char* names;  // the selection named by the message
  } cases[] = {
      {"INTE", "INTE\nDEN\nTOT\nEND\n55501\nO1\n", "fragment A, the atoms generating the electron density"},
      {"INTE POT", "INTE\nPOT\nTOT\nEND\n55501\nO1\n",
       "fragment B, the atoms generating the electrostatic potential"},
      {"WRIT DIPO", "WRIT\nDIPO\nN\nEND\nN\nMASS\n", "the dipole moment"},
      {"WRIT QUAD", "WRIT\nQUAD\nN\nEND\nN\nMASS\n", "the quadrupole moment"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Session s;
    library_in_ini(s);
    std::filesystem::copy_file(source / "examples/water.par", s.dir / "water.par");
    s.write_file("job.inp", std::string("water.par\n") + c.commands + "STOP\n");
    EXPECT_NE(s.run({(s.dir / "job.inp").string()}), 0);
    const std::string report = Session::read_file(s.dir / "job.out");
    EXPECT_NE(report.find(std::string("no atom selected for ") + c.names), std::string::npos) << report;
    EXPECT_EQ(report.find(" start integration at"), std::string::npos);  // nothing integrated
  }
}

}  // namespace
