// Element symbols, radii, masses and the symbol-to-atomic-number conversion.
#include <gtest/gtest.h>

#include <string>

#include "atomtypes/element_data.hpp"

namespace {

TEST(ElementData, SymbolTableReadsInPeriodicOrder) {
  std::string all;
  for (int z = 0; z <= 103; ++z) all += std::string(species::element_symbol(z));
  // 104 symbols, from 0 to 103, of two characters each make 208. One-letter symbols must keep
  // their trailing blank, or all later offsets would shift.
  ASSERT_EQ(all.size(), 208u);
  EXPECT_EQ(all.substr(0, 42), "Q H HeLiBeB C N O F NeNaMgAlSiP S ClArK Ca");
  // Offset 204 is 2 * 102, so the tail holds elements 102 and 103.
  EXPECT_EQ(all.substr(204), "NoLr");
  EXPECT_EQ(species::element_symbol(26), "Fe");
  EXPECT_EQ(species::element_symbol(92), "U ");
}

TEST(ElementData, RadiiAndMassesAreTheSinglePrecisionValuesWidened) {
  EXPECT_EQ(species::covalent_radius(0), 0.0);
  EXPECT_EQ(species::vdw_radius(0), 0.0);
  EXPECT_EQ(species::atomic_mass(0), 0.0);
  for (int z = 97; z <= 103; ++z) {
    EXPECT_EQ(species::covalent_radius(z), static_cast<double>(2.0f));
    EXPECT_EQ(species::vdw_radius(z), static_cast<double>(2.0f));
  }
  EXPECT_EQ(species::covalent_radius(6), static_cast<double>(0.76f));
  EXPECT_NE(species::covalent_radius(6), 0.76);  // widened, not replaced by the decimal
  EXPECT_EQ(species::vdw_radius(8), static_cast<double>(1.52f));
  EXPECT_EQ(species::atomic_mass(91), static_cast<double>(231.0358f));
  EXPECT_EQ(species::covalent_radius(55), static_cast<double>(2.44f));
  EXPECT_EQ(species::vdw_radius(33), static_cast<double>(2.50f));
}

TEST(ElementData, ZatomicOfSymbolTexts) {
  // Failure is -999 here, not the -1 of get_z_atomic_1. The second character matters: a lower-case
  // letter belongs to the symbol, as in Cl, while an upper-case one makes CL unknown. Digits are
  // not treated alike, since C5 gives 6 but C1 fails. A leading blank also fails, although
  // get_z_atomic_1 accepts it.
  const struct {
    const char* text;
    int z;
  } cases[] = {{"C   ", 6},    {"Cl  ", 17}, {"CL  ", -999}, {"C1  ", -999}, {"C5  ", 6},   {"Ca2+", 20},
               {"Cl- ", 17},   {"H_1 ", 1},  {"Q   ", 0},    {"Q1  ", -999}, {"D   ", 1},   {"Lp  ", 0},
               {" C  ", -999}, {"O2- ", 8},  {"N_  ", 7},    {"C", 6},       {"Xx  ", -999}};
  for (const auto& c : cases) EXPECT_EQ(species::zatomic(c.text), c.z) << c.text;
}

}  // namespace
