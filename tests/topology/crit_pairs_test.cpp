// Which atom pairs a critical-point search takes: the atom selections of the dialogue (around, and
// arriving to) and the symmetry images a pass may pair, on synthetic molecules whose bond points the
// symmetry of the molecule places.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "model/params.hpp"            // for the EQUIV codes
#include "support/session.hpp"         // for a clean session with a scripted console
#include "symmetry/symmmodule.hpp"     // for the kept operations
#include "topology/criticalpoint.hpp"  // for criticalpoint and the points it records
#include "topology_fixture.hpp"

namespace {

using namespace topology_test;
using testing_support::Session;

// Runs a search with the answers: cp.dat, type letter, atoms around, atoms arriving to, iterations,
// Gcp_Vcp.dat.
void search(Session& s, const atom_contrib::contrib_list& list, const topology::Field& field,
            const std::string& letter, const std::string& around, const std::string& arriving) {
  for (const std::string& line : {std::string(), letter, around, arriving, std::string(), std::string()})
    s.console.input.push_back(line);
  topology::criticalpoint("CRIT", field, list, static_cast<int>(list.size()));
}

std::vector<const topology::CpRecord*> listed_points() {
  std::vector<const topology::CpRecord*> points;
  for (const auto& rec : topology::state.records)
    if (!rec.redundant && !rec.eliminated) points.push_back(&rec);
  return points;
}

Vec3 middle(const Vec3& a, const Vec3& b) {
  return {0.5 * (a[0] + b[0]), 0.5 * (a[1] + b[1]), 0.5 * (a[2] + b[2])};
}

void expect_at(const Vec3& p, const Vec3& want) {
  for (int a = 0; a < 3; ++a) EXPECT_NEAR(p[a], want[a], 1e-4) << a;
}

// Around C1 and arriving to C2: the one bond point of that pair, on the mirror plane between the two
// carbons (the bisector of the ring through the middle of the bond, at 30 degrees). Around C1
// alone: its three bonds, each naming C1.
TEST(CritPairs, SelectionsSearchThePairsTheyName) {
  const auto atoms = benzene();
  {
    Session s;
    const auto list = install(atoms);
    search(s, list, promolecule(atoms), "B", "C1", "C2");
    const auto points = listed_points();
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ((std::set<std::string>{points[0]->name1, points[0]->name2}),
              (std::set<std::string>{"C1   ", "C2   "}));
    EXPECT_EQ(points[0]->sign, -1);
    const Vec3& P = points[0]->cp.P;
    EXPECT_NEAR(std::atan2(P[1], P[0]), M_PI / 6.0, 1e-5);
    EXPECT_NEAR(P[2], 0.0, 1e-5);
    EXPECT_NEAR(std::hypot(P[0], P[1]), 1.39 * std::cos(M_PI / 6.0), 0.02);  // near the bond
    EXPECT_EQ(s.console.output.find("atom2 does not exist"), std::string::npos);
  }
  {
    Session s;
    const auto list = install(atoms);
    search(s, list, promolecule(atoms), "B", "C1", "");
    std::set<std::string> partners;
    for (const auto* p : listed_points()) {
      EXPECT_TRUE(p->name1 == "C1   " || p->name2 == "C1   ") << p->name1 << p->name2;
      partners.insert(p->name1 == "C1   " ? p->name2 : p->name1);
    }
    EXPECT_EQ(partners, (std::set<std::string>{"C2   ", "C6   ", "H1   "}));
  }
}

// A zone selects every atom of the residue, and with a selection the pairs are ordered: each bond
// is searched from both of its atoms, and its second finding is redundant.
TEST(CritPairs, ZoneSearchesEveryBondFromBothEnds) {
  Session s;
  const auto atoms = benzene();
  const auto list = install(atoms);
  search(s, list, promolecule(atoms), "B", "ZONE 1", "");
  int redundant = 0;
  for (const auto& rec : topology::state.records) redundant += rec.redundant ? 1 : 0;
  EXPECT_EQ(topology::state.records.size(), 24u);
  EXPECT_EQ(redundant, 12);
  EXPECT_EQ(topology::count_critical_points().b, 12);
}

// A destination that names no atom is said after the search (an interactive run goes on).
TEST(CritPairs, DestinationNamingNoAtomIsReported) {
  Session s;
  const auto atoms = benzene();
  const auto list = install(atoms);
  search(s, list, promolecule(atoms), "B", "C1", "XX");
  EXPECT_TRUE(listed_points().empty());
  EXPECT_NE(s.console.output.find("XX\n  atom2 does not exist:"), std::string::npos) << s.console.output;
}

// A carbon atom and its image by a second kept operation, 1.5 A apart. The intermolecular pass
// pairs the reference molecule with other images and finds the bond point between them, at their
// middle; the bond pass stays in the reference molecule and finds nothing, unless the parameters
// file declares the image's code equivalent.
TEST(CritPairs, PassesPairTheSymmetryImagesTheyAreFor) {
  struct Case {
    const char* letter;
    bool equivalent;
    std::size_t points;
  };
  for (const Case c : {Case{"I", false, 1}, Case{"B", false, 0}, Case{"B", true, 1}}) {
    SCOPED_TRACE(std::string(c.letter) + (c.equivalent ? " with EQUIV" : ""));
    Session s;
    const std::vector<Atom> both{{"C1", "C", {0.0, 0.0, 0.0}, 6.0, kCarbonZeta},
                                 {"C1", "C", {1.5, 0.0, 0.0}, 6.0, kCarbonZeta}};
    auto list = install({both[0]});
    atom_contrib::atomcontrib image = list[0];
    image.xyz = both[1].pos;
    image.nsym = 2;
    image.ortep = padded("55502", 24);
    list.push_back(image);
    auto& kept = symmmodule::state;
    kept.nkeep = 2;
    kept.ortep_keep.push_back(padded("55502", 16));
    kept.rot_keep.push_back(identity());
    kept.trans_keep.push_back(Vec3{});
    kept.itrans_keep.push_back(63);
    kept.itrans_ABCI_keep.push_back("  ");
    if (c.equivalent) {
      params::mol.nequiv = 1;
      params::mol.equiv = {"55502"};
    }
    search(s, list, promolecule(both), c.letter, "", "");
    const auto points = listed_points();
    ASSERT_EQ(points.size(), c.points);
    if (c.points == 1) {
      EXPECT_EQ(points[0]->sign, -1);
      expect_at(points[0]->cp.P, middle(both[0].pos, both[1].pos));
    }
  }
}

}  // namespace
