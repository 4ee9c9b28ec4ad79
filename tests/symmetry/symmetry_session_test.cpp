// A user's road through the symmetry choice in commands-file mode: a P21/c model read from its
// parameters file, then AUTO, a list of codes and a shell, each followed by the contributing-atom
// list, and finally a code that cannot be decoded.
#include <gtest/gtest.h>

#include "loader/readpar.hpp"
#include "model/params.hpp"
#include "shell/data_files.hpp"  // for parfile_name
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"     // for the file table
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"
#include "symmetry/calculation_context.hpp"
#include "symmetry/contributing_atoms.hpp"
#include "symmetry/kept_symmetry.hpp"
#include "symmetry/symmmodule.hpp"

namespace {

using testing_support::Session;

// The search resumes one character after each hit, so overlapping occurrences count too.
int count_of(const std::string& text, const std::string& item) {
  int n = 0;
  for (auto at = text.find(item); at != std::string::npos; at = text.find(item, at + 1)) ++n;
  return n;
}

// Each call of prepar_sym replaces the kept operations in the shared state, and the atom list is
// then built from them, so every count belongs to the call just before it.
TEST(SymmetrySession, AutoCodesAndShellThenAnUndecodableCode) {
  Session s;
  auto& fs = filemodule::state;
  fs.workdir = s.dir.string() + "/";
  testing_support::open_stream(fs.report, s.dir / "qubrex.out", std::ios::out);
  testing_support::open_stream(fs.check, s.dir / "qubrex.check", std::ios::out);
  run_mode::state.inpexist = 1;
  run_mode::state.msg_unit = filemodule::Stream::report;
  data_files::state.parfile_name = "%" + std::string(QUBREX_TEST_DATA) + "/symmetry/p21c.par";
  model::readpar(1);
  const auto& mol = params::mol;
  // The atom counts below rest on these two numbers, so the test stops here if the model was read
  // differently.
  ASSERT_EQ(mol.nsym, 4);
  ASSERT_EQ(mol.natom, 3);

  // One block for each of the four prepar_sym calls, in their order. They read on from the same
  // open stream, so a call that took too many or too few lines would upset the next.
  const auto cmd = s.write_file("run.inp",
                                "XP\nAUTO\n"
                                "XP\n55501 64502 55552\n"
                                "XP\nSHEL\n55501\n1 0 0\n0 1 0\n0 0 1\n1 1\n"
                                "XP\n5550A\n");
  testing_support::open_stream(fs.cmdfile, cmd, std::ios::in);
  symmetry::context::set_options("D   ", 'M', "XP");
  symmetry::context::set_frame(mol.frac2orth, {0, 0, 0});
  const auto& k = symmmodule::state;
  // Builds the list anew from the operations kept at this moment. Its size argument is atoms x
  // kept operations, the most the list can need when each atom appears once under each operation.
  auto contributing = [&] {
    atom_contrib::contrib_list list;
    int count = 0;
    symmetry::symopatome2(k.nkeep, mol, list, count, "CONTRIB", k.kwdsym, mol.natom * k.nkeep, mol.maskatom,
                          k.rot_keep, k.trans_keep, k.itrans_keep, k.itrans_ABCI_keep, k.ortep_keep);
    return count;
  };

  symmetry::prepar_sym("STAT");
  EXPECT_EQ(k.kwdsym, "AUTO");
  // 3 atoms x 125 x 4 operations = 1500, the number the report must also show.
  EXPECT_EQ(contributing(), 3 * 125 * 4);
  symmetry::prepar_sym("STAT");
  EXPECT_EQ(k.nkeep, 3);
  // Three codes and three atoms give 9: no atom is dropped under a kept operation. The shell below
  // gives 26 x 3 = 78 in the same way.
  EXPECT_EQ(contributing(), 9);
  symmetry::prepar_sym("STAT");
  EXPECT_EQ(k.nkeep, 26);
  EXPECT_EQ(contributing(), 78);

  // Both streams stay open for the fourth call, so they are flushed before being read back.
  fs.check.flush();
  fs.report.flush();
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  const std::string report = Session::read_file(s.dir / "qubrex.out");
  EXPECT_EQ(count_of(check, "done symtokeep "), 3);
  EXPECT_NE(check.find(" kwdsym = AUTO"), std::string::npos);
  // The code 64502 is split into operation 2 and the lattice digits 6 4 5, where 5 stands for no
  // shift: one cell along +x and one along -y.
  EXPECT_NE(check.find("(SYM Nsy Tr Latr)64502             2     6  4  5   0.0   0.0   0.0"),
            std::string::npos);
  EXPECT_NE(check.find(" contributing atoms for the calculation:  "), std::string::npos);
  EXPECT_NE(check.find("    2 O1       1 "), std::string::npos);
  EXPECT_NE(report.find(" Number of ATOMS CONTRIBUTING TO MAP:    1500   D   "), std::string::npos);
  EXPECT_NE(report.find(" Number of ATOMS CONTRIBUTING TO MAP:       9   D   "), std::string::npos);
  // For 64502 the shift (1,-1,0) turns y+1/2 of operation 2 into Y-1/2 and -x into -X+1. The 52 in
  // 55552 comes out as the inverted copy of operation 2, with its halves kept positive.
  EXPECT_NE(report.find("    55501  X;Y;Z    64502  -X+1;Y-1/2;-Z+1/2    55552  X;-Y+1/2;Z+1/2"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("SHEL  ref_sym vec1 vec2 width:"), std::string::npos);

  // A plain try block is used because the status carried by the exception is checked as well: it
  // must not be zero.
  try {
    symmetry::prepar_sym("STAT");
    FAIL() << "an undecodable code was accepted";
  } catch (const shell::RunEnd& end) {
    EXPECT_NE(end.status, 0);
  }
  // Read again, as the earlier copy of the file was taken before the failing call.
  const std::string last = Session::read_file(s.dir / "qubrex.check");
  EXPECT_NE(last.find("5550A"), std::string::npos);
  EXPECT_NE(last.find(" ERROR IN READING ORTEP SYMMETRY CODE"), std::string::npos);
}

}  // namespace
