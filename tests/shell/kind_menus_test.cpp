// The density-kind, map-kind and output-format questions: defaults by property and class, the
// allowed answers, and where their menus go.
#include <gtest/gtest.h>

#include <string>

#include "maps/maps_fixture.hpp"
#include "shell/calcul_option.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "shell/kind_menus.hpp"
#include "shell/writers.hpp"  // for flush

namespace {

using maps_testing::MapSession;

std::string check_file(MapSession& s) {
  filemodule::flush(filemodule::Stream::check);
  return MapSession::read_file(s.dir / "qubrex.check");
}

TEST(KindMenus, DensityKindDefaultsAndTitles) {
  MapSession s;
  auto& opt = calcul_option::state;
  s.answers("\n\nUNI\nxyz\n");
  std::string kind;
  opt.property_code = "D   ";
  opt.calc_class = "M";
  shell::menudens(kind);
  EXPECT_EQ(kind, "DEF ");
  std::string check = check_file(s);
  EXPECT_NE(check.find("  MUL : deformation multipolar excluding monopoles Pval & P00"), std::string::npos);
  EXPECT_NE(check.find(" ALL DEFORMATION DENSITY"), std::string::npos);
  EXPECT_NE(check.find("done menudens   DENSTYPE=DEF "), std::string::npos);
  // The Laplacian heading offers the total density.
  opt.property_code = "L   ";
  shell::menudens(kind);
  EXPECT_EQ(kind, "TOT ");
  check = check_file(s);
  EXPECT_NE(check.find("  Laplacian of electron density "), std::string::npos);
  opt.property_code = "D   ";
  shell::menudens(kind);
  EXPECT_EQ(kind, "UNI ");
  EXPECT_NE(check_file(s).find(" density = 1 in all grid points "), std::string::npos);
  // A word outside the list takes the default in commands-file mode; critical points default to TOT.
  opt.calc_class = "C";
  shell::menudens(kind);
  EXPECT_EQ(kind, "TOT ");
}

TEST(KindMenus, MapKindsByCommandAndClass) {
  MapSession s;
  auto& opt = calcul_option::state;
  opt.calc_class = "M";
  s.answers("IN\nIN\nGR\n\nXD\n\nCU\nxp\n");
  shell::menu_dimap("STAT");
  EXPECT_EQ(opt.map_kind, "IN");
  shell::menu_dimap("GRAD");  // IN refused: the default
  EXPECT_EQ(opt.map_kind, "PL");
  shell::menu_dimap("GRAD");  // accepted though not listed
  EXPECT_EQ(opt.map_kind, "GR");
  opt.calc_class = "B";
  shell::menu_dimap("BASI");
  EXPECT_EQ(opt.map_kind, "XP");
  shell::menu_dimap("LAPL");
  EXPECT_EQ(opt.map_kind, "XD");
  shell::menu_output_format();
  EXPECT_EQ(opt.map_kind, "PL");
  shell::menu_output_format();
  EXPECT_EQ(opt.map_kind, "CU");
  shell::menu_output_format();  // "xp" is not an output format
  EXPECT_EQ(opt.map_kind, "PL");
  // Commands-file mode: no menu lines on the console.
  EXPECT_EQ(s.console.output.find("Write  3D MAP"), std::string::npos);
}

}  // namespace
