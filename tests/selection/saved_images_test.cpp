// Saved selections of molecules on special positions, whose local axes point at symmetry images of
// their own atoms: the new file names the same images, so it reads back to the same densities; an
// image outside the selection gets its dummy or capping atom at the image; a name that cannot
// carry its code in the field is told and replaced by a dummy atom at the image.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "lib/text_routines.hpp"
#include "loader/coordsys.hpp"
#include "selection/save_selection.hpp"
#include "selection_fixture.hpp"
#include "support/shipped_library.hpp"
#include "support/text_count.hpp"
#include "symmetry/ortep_codes.hpp"

namespace {

using selection_testing::fixture;
using selection_testing::save_and_reload;
using selection_testing::SelectionSession;
using selection_testing::Snapshot;
using selection_testing::snapshot;
using testing_support::Session;

// The "Static Density" lines of the point files pt1.txt ... ptN.txt, in order.
std::string densities(const Session& s, const std::string& prefix, int n) {
  std::string out;
  for (int k = 1; k <= n; ++k) {
    std::istringstream in(Session::read_file(s.dir / (prefix + std::to_string(k) + ".txt")));
    std::string line;
    while (std::getline(in, line))
      if (line.find("Static Density") != std::string::npos) out += line + "\n";
  }
  return out;
}

// STAT DEF at a fractional point over the whole molecule (the given symmetry codes), into a file.
std::string point(const std::string& codes, const std::string& xyz, const std::string& file) {
  return "STAT\nDEF\nPT\n" + codes + "\nF\n" + xyz + "\n\n" + file + "\n";
}

// The whole model saved with SELE and read back with PARA: the deformation density at points near
// the atoms whose frames use the images is the same to every printed digit, and the new file names
// the images in a form the reader takes (its own forms: _SYM, a one-character code, NAME_NRES and
// a signed number, all written back as names).
TEST(SavedImages, WholeMoleculeReadsBackToTheSameDensities) {
  struct Case {
    const char* model;
    const char* file;  // the model's path
    const char* codes;
    std::vector<std::string> points;
    std::vector<std::string> references;  // axis lines of the saved file, as written
  };
  const Case cases[] = {
      {"water on the 2-fold axis of C2/c",
       QUBREX_SOURCE_DIR "/examples/water_c2c.par",
       "55501 55502",
       {"0.02 0.12 0.30", "0.05 0.10 0.25", "-0.03 0.17 0.22", "0.10 0.04 0.26"},
       {"bZX  H1             H1_sym55502   QUA", " ZX  O1             H1_sym55502   DIP"}},
      {"benzene on the inversion centre of P21/c",
       QUBREX_TEST_DATA "/selection/benzene_p21c.par",
       "55501 55503",
       {"-0.08 0.11 -0.02", "0.0 0.0 0.0", "0.2 0.08 0.15", "-0.25 0.12 -0.12", "0.01 0.2 0.06"},
       {" XY  H1             C3_sym55503   OCT", " XY  H3             C1_sym55503   OCT",
        " ZX  C1             C3_sym3       DIP", " ZX  C2             C1_sym55503   DIP",
        " ZX  C3             -C1_sym55503  DIP"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.model);
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("model.par", Session::read_file(c.file));
    const int n = static_cast<int>(c.points.size());
    std::string job = "model.par\n";
    for (int k = 1; k <= n; ++k)
      job += point(c.codes, c.points[static_cast<std::size_t>(k - 1)], "before" + std::to_string(k) + ".txt");
    job += "SELE\nALL\nSAVE\nN\nsaved.par\nFINI\nPARA saved.par\n";
    for (int k = 1; k <= n; ++k)
      job += point(c.codes, c.points[static_cast<std::size_t>(k - 1)], "after" + std::to_string(k) + ".txt");
    s.write_file("job.inp", job + "STOP\n");
    const int status = s.run({(s.dir / "job.inp").string()});
    const std::string report = Session::read_file(s.dir / "job.out");
    ASSERT_EQ(status, 0) << report;
    const std::string before = densities(s, "before", n);
    ASSERT_EQ(testing_support::count(before, "Static Density"), static_cast<std::size_t>(n)) << report;
    EXPECT_EQ(densities(s, "after", n), before);
    const std::string saved = Session::read_file(s.dir / "saved.par");
    for (const auto& r : c.references) EXPECT_NE(saved.find(r), std::string::npos) << r << "\n" << saved;
    EXPECT_EQ(report.find("### warning"), std::string::npos) << report;
  }
}

void keep_only(const std::vector<int>& atoms) {
  auto& mol = params::mol;
  std::fill(mol.maskatom.begin(), mol.maskatom.end(), 0);
  std::fill(mol.maskdum.begin(), mol.maskdum.end(), 0);
  for (int i : atoms) mol.maskatom[static_cast<std::size_t>(i - 1)] = 1;
}

void expect_frames(const Snapshot& after, int new_index, const Snapshot& before, int old_index, double tol) {
  for (std::size_t c = 0; c < 9; ++c)
    EXPECT_NEAR(after.dloc[static_cast<std::size_t>(new_index - 1)][c],
                before.dloc[static_cast<std::size_t>(old_index - 1)][c], tol)
        << "atom " << old_index << " component " << c;
}

// C3 and H3 of the benzene alone: their axes point at the image 55503 of C1, which the selection
// leaves out. The dummy atom (answer N) or the capping hydrogen (answer Y) stands at that image,
// -C1, one object for both references; the frames are those of the model.
TEST(SavedImages, ImageOutsideTheSelectionIsPlacedAtTheImage) {
  SelectionSession s;
  s.load(fixture("selection/benzene_p21c.par"));
  keep_only({3, 6});
  const Snapshot before = snapshot();
  const lib::Vec3 c1 = params::mol.atom[0].xyz;

  const Snapshot dummy = save_and_reload(s, "N", "half_d.par");
  ASSERT_EQ(dummy.mol.natom, 2);
  ASSERT_EQ(dummy.mol.ndummy, 1);
  EXPECT_EQ(dummy.mol.dummy[0].dum_name, "DC1  ");
  for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(dummy.mol.dummy[0].dum_xyz[j], -c1[j], 5.1e-6);
  expect_frames(dummy, 1, before, 3, 1e-4);
  expect_frames(dummy, 2, before, 6, 1e-4);
  const std::string text = Session::read_file(s.dir / "half_d.par");
  EXPECT_NE(text.find("! DirY of C3 BEN (C1 BEN 1 sym 55503)"), std::string::npos) << text;

  s.load(fixture("selection/benzene_p21c.par"));
  keep_only({3, 6});
  const Snapshot capped = save_and_reload(s, "Y", "half_h.par");
  ASSERT_EQ(capped.mol.natom, 3);
  EXPECT_EQ(capped.mol.atom[2].name, "H9001");
  EXPECT_EQ(capped.mol.atom[2].xyz, (lib::Vec3{-c1[0], -c1[1], -c1[2]}));
  // H3 points away from it (-1_sym55503): a reversed name of five characters would be cut by the
  // reader, so the capping atom is named by its number.
  const std::string capped_text = Session::read_file(s.dir / "half_h.par");
  EXPECT_NE(capped_text.find(" ZX  C3             -3            DIP"), std::string::npos) << capped_text;
  expect_frames(capped, 1, before, 3, 1e-12);
  expect_frames(capped, 2, before, 6, 1e-12);
  EXPECT_EQ(s.report().find("### warning"), std::string::npos);
}

// Codes that a name cannot carry in the twelve characters of the field. A shorter code that names
// the same image is written where it lets the name fit (3_CA_sym3 for 3_CA_sym55503); where no
// name, number and code fit (a code with a centring tag on atom 15), a dummy atom at the image
// stands for the axis atom, and the console and the report say so. A selected dummy atom keeps its
// code after its new number.
TEST(SavedImages, CodeThatDoesNotFitIsShortenedOrReplacedByADummyAtTheImage) {
  SelectionSession s;
  s.load(fixture("selection/peptide.par"));
  auto& mol = params::mol;
  auto index_of = [&](const std::string& name, int nres) {
    for (int i = 1; i <= mol.natom; ++i) {
      const auto& a = mol.atom[static_cast<std::size_t>(i - 1)];
      if (a.nres == nres && lib::trim(a.name) == name) return i;
    }
    return 0;
  };
  const int ca3 = index_of("CA", 3), c2 = index_of("C", 2), o3 = index_of("O", 3), c3 = index_of("C", 3);
  ASSERT_GT(ca3, 9);
  // C of residue 2 points at CA of residue 3 moved by the image 55503; O of residue 3 at its
  // image 55503 with the C-centring shift.
  auto& ac2 = mol.atom[static_cast<std::size_t>(c2 - 1)];
  ac2.nax = ca3;
  ac2.symx = "55503   ";
  auto& ao3 = mol.atom[static_cast<std::size_t>(o3 - 1)];
  ao3.nay = ca3;
  ao3.symy = "55503+C ";
  ao3.nax = c3;
  // N of residue 1 points at the image 55503 of the selected dummy atom, which keeps its code.
  mol.atom[0].nay = mol.natom + 1;
  mol.atom[0].symy = "55503   ";
  const Snapshot before = snapshot();
  const Snapshot after = save_and_reload(s, "N", "coded.par");
  const std::string text = Session::read_file(s.dir / "coded.par");
  EXPECT_NE(text.find("3_CA_sym3"), std::string::npos) << text;
  EXPECT_NE(text.find("18_sym55503"), std::string::npos) << text;
  ASSERT_EQ(after.mol.ndummy, 2);  // the model's dummy and the image's
  lib::Vec3 image{};
  symmetry::sym_xyz(before.mol.atom[static_cast<std::size_t>(ca3 - 1)].xyz, "55503+C", image);
  for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(after.mol.dummy[1].dum_xyz[j], image[j], 5.1e-6);
  for (int i = 1; i <= before.mol.natom; ++i) expect_frames(after, i, before, i, i == o3 ? 1e-4 : 1e-12);
  const std::string warning =
      " ### warning: SAVE: the second axis atom of O ALA 3, CA ALA 3 with the code "
      "55503+C, does not fit the 12 characters of an axis atom: the new file puts "
      "dummy atom 19 at the image";
  EXPECT_NE(s.report().find(warning), std::string::npos) << s.report();
  EXPECT_NE(s.console.output.find(warning), std::string::npos);
}

}  // namespace
