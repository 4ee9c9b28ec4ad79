// Helix hydrogen bonds at critical points: the class from the residue offset, the rejection of weak
// points, contacts with a missing backbone atom, and the small vector routines.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "support/session.hpp"  // for a clean state
#include "topology/helix.hpp"
#include "topology_fixture.hpp"

namespace {

using namespace topology_test;
using testing_support::Session;

// Acceptor O (residue 1) with its C, CA and the next N; donor H0 with its N, CA and the previous C in
// residue donor_residue.
void backbone(int donor_residue) {
  install({{"C", "C", {0, 0, 0}},
           {"CA", "C", {-1.0, 1.2, 0}},
           {"O", "O", {1.23, 0, 0}},
           {"N", "N", {-0.6, -1.2, 0.1}},
           {"N", "N", {3.9, 0.3, 0.4}},
           {"H0", "H", {2.9, 0.2, 0.3}},
           {"CA", "C", {4.6, 1.5, 0.2}},
           {"C", "C", {4.5, -1.0, 0.8}}});
  const int residues[8] = {1, 1, 1, 2, donor_residue, donor_residue, donor_residue, donor_residue - 1};
  for (int k = 0; k < 8; ++k) params::mol.atom[k].nres = residues[k];
  params::mol.atomread = params::mol.atom;
}

std::string classify(int donor_residue, double rho) {
  backbone(donor_residue);
  topology::HelixContact c;
  c.name1 = "O    ";
  c.name2 = "H0   ";
  c.atom_i = 3;
  c.atom_j = 6;
  c.rho = rho;
  c.laplacian = 1.0;
  c.d = 1.7;
  std::ostringstream out;
  const std::string kind = topology::helix_criticalpoint(c, out);
  if (!kind.empty()) {
    EXPECT_NE(out.str().find(" " + kind + " else"), std::string::npos);
  }
  return kind;
}

TEST(Helix, ClassByResidueOffsetAndRejection) {
  Session s;
  EXPECT_EQ(classify(5, 0.02), "alph");
  EXPECT_EQ(classify(4, 0.02), "3/10");
  EXPECT_EQ(classify(6, 0.02), "five");
  EXPECT_EQ(classify(8, 0.02), "else");
  EXPECT_EQ(classify(5, 0.013), "reje");  // at the limit: rejected
}

TEST(Helix, MissingBackboneAtomSkipsTheContact) {
  Session s;
  backbone(5);
  params::mol.atom[7].name = "CB   ";  // no C in the residue before the donor
  params::mol.atomread = params::mol.atom;
  topology::HelixContact c;
  c.name1 = "O    ";
  c.name2 = "H0   ";
  c.atom_i = 3;
  c.atom_j = 6;
  std::ostringstream out;
  EXPECT_EQ(topology::helix_criticalpoint(c, out), "");
  EXPECT_TRUE(out.str().empty());
}

TEST(Helix, AngleAndCrossProduct) {
  EXPECT_NEAR(topology::ang({1, 0, 0}, {0, 1, 0}), 90.0f, 1e-4f);
  EXPECT_NEAR(topology::ang({1, 0, 0}, {1, 1, 0}), 45.0f, 1e-4f);
  lib::Vec3f c{};
  topology::crosu({1, 0, 0}, {0, 1, 0}, c);
  EXPECT_EQ(c, (lib::Vec3f{0, 0, 1}));
}

}  // namespace
