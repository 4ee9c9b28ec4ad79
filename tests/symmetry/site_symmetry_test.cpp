// Atoms on special positions, as the guide tells them: MUL is the order of the site symmetry, so
// the images of the site's operations make the whole atom and the whole molecule (checked against
// the molecule written whole in P1); they average away, without a word, every population the site
// does not allow (checked against the model without those populations, for the table of sites in
// the guide); and WRIT DIPO gives the dipole of the weighted asymmetric unit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/session.hpp"
#include "support/shipped_library.hpp"

namespace {

using testing_support::Session;

std::string data(const std::string& name) {
  return Session::read_file(std::filesystem::path(QUBREX_TEST_DATA) / "symmetry" / name);
}

std::vector<double> numbers_after(const std::string& text, const std::string& key) {
  std::vector<double> values;
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
    values.push_back(std::strtod(text.c_str() + at + key.size(), nullptr));
  return values;
}

// The density at a point, in orthogonal (O) or fractional (F) coordinates, with a symmetry answer.
std::string density_at(const std::string& symmetry, char mode, const std::string& point) {
  return "STAT\nTOT\nPT\n" + symmetry + "\n" + mode + "\n" + point + "\n\n\n";
}

// The densities a commands file's STAT points write to the report, in their order.
std::vector<double> run_densities(const std::vector<std::pair<std::string, std::string>>& models,
                                  const std::string& commands) {
  Session s;
  testing_support::library_in_ini(s);
  for (const auto& [name, text] : models) s.write_file(name, text);
  s.write_file("run.inp", models.front().first + "\n" + commands + "STOP\n");
  EXPECT_EQ(s.run({"run.inp"}), 0) << Session::read_file(s.dir / "run.out");
  return numbers_after(Session::read_file(s.dir / "run.out"), "Static Density TOT =");
}

// The water on a 2-fold axis of P2: with its site's images (55501 55502) it is the molecule written
// whole in P1, with or without the populations its oxygen's site forbids; 55501 alone (the blank
// answer) holds half the oxygen, and so does XTAL at the oxygen's nucleus, from the image 55502.
TEST(SiteSymmetry, TheSiteImagesMakeTheMoleculeAndAverageAwayWhatTheSiteForbids) {
  const std::string p2 = data("water_2fold.par"), p1 = data("water_p1.par");
  std::string allowed = p2;
  const std::string all_line = "  6.30  0.00  0.05  0.15  0.20  0.04  0.10  0.06  0.03  0.12";
  ASSERT_NE(allowed.find(all_line), std::string::npos);
  allowed.replace(allowed.find(all_line), all_line.size(),
                  "  6.30  0.00  0.05  0.00  0.00  0.04  0.00  0.06  0.03  0.00");
  const std::vector<std::string> points = {"0.3 2.4 0.2", "-0.25 1.9 0.35", "0.1 2.1 -0.4", "0.0 2.1 0.0"};
  std::string on_p2, on_allowed, on_p1;
  for (const auto& p : points) {
    on_p2 += density_at("55501 55502", 'O', p);
    on_allowed += density_at("55501 55502", 'O', p);
    on_p1 += density_at("55501", 'O', p);
  }
  const auto whole = run_densities(
      {{"p2.par", p2}}, on_p2 + density_at("", 'O', "0.0 2.1 0.0") + density_at("XTAL", 'O', "0.0 2.1 0.0"));
  const auto averaged = run_densities({{"allowed.par", allowed}}, on_allowed);
  const auto reference = run_densities({{"p1.par", p1}}, on_p1);
  ASSERT_EQ(whole.size(), 6u);
  ASSERT_EQ(averaged.size(), 4u);
  ASSERT_EQ(reference.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(whole[i], reference[i], 1e-6 * reference[i]) << points[i];
    EXPECT_NEAR(averaged[i], reference[i], 1e-6 * reference[i]) << points[i];
  }
  EXPECT_NEAR(whole[3], 2110.45, 0.01);              // the O1 nucleus
  EXPECT_NEAR(whole[4], whole[3] / 2, 0.01);         // 55501 alone: half the oxygen
  EXPECT_NEAR(whole[5], whole[4], 1e-6 * whole[4]);  // XTAL keeps the image 55502
}

// WRIT DIPO of the water on the 2-fold axis weighs O1 by 1/2: the dipole of the weighted asymmetric
// unit, whose component along the axis (b, the orthogonal y) is half the molecule's and which has
// components across it that the molecule has not.
TEST(SiteSymmetry, WritDipoGivesTheDipoleOfTheWeightedAsymmetricUnit) {
  auto dipole = [](const std::string& model) {
    Session s;
    testing_support::library_in_ini(s);
    s.write_file("m.par", model);
    s.write_file("run.inp", "m.par\nWRIT\nDIPO\nY\nN\nMASS\nd.pdb\nSTOP\n");
    EXPECT_EQ(s.run({"run.inp"}), 0);
    const std::string text = s.console.output + Session::read_file(s.dir / "run.out");
    const std::string key = " total dipole moment                      :";
    const auto at = text.find(key);
    EXPECT_NE(at, std::string::npos) << text;
    std::vector<double> d(3);
    if (at != std::string::npos)
      std::sscanf(text.c_str() + at + key.size(), "%lf %lf %lf", &d[0], &d[1], &d[2]);
    return d;
  };
  const auto unit = dipole(data("water_2fold.par"));
  const auto molecule = dipole(data("water_p1.par"));
  EXPECT_NEAR(molecule[0], 0.0, 1e-4);
  EXPECT_NEAR(molecule[1], -0.1371, 1e-4);
  EXPECT_NEAR(molecule[2], 0.0, 1e-4);
  EXPECT_NEAR(2 * unit[1], molecule[1], 2e-4);
  EXPECT_NEAR(unit[0], 0.1726, 1e-4);
  EXPECT_NEAR(unit[2], 0.0784, 1e-4);
}

// The table of the guide: a one-atom model on each site (species C, level 64P, local z along the
// site's main axis or mirror normal and x along a, by two dummy atoms, MUL the order of the site)
// with every population set gives, summed over the site's operations, the density of the model
// that keeps only the populations the site allows; with 55501 alone they differ.
TEST(SiteSymmetry, EachSiteAllowsThePopulationsOfTheGuidesTable) {
  struct Slot {
    int l, m;
    char kind;  // '0' for m = 0, '+' cosine type, '-' sine type
  };
  std::vector<Slot> slots = {{0, 0, '0'}, {1, 1, '+'}, {1, 1, '-'}, {1, 0, '0'}};
  for (int l = 2; l <= 6; ++l) {
    slots.push_back({l, 0, '0'});
    for (int m = 1; m <= l; ++m) {
      slots.push_back({l, m, '+'});
      slots.push_back({l, m, '-'});
    }
  }
  ASSERT_EQ(slots.size(), 49u);
  struct Site {
    const char* name;
    const char* cell;
    std::vector<const char*> operators;
    const char* atom;  // fractional position
    const char* dz;    // dummy atom along the local z
    const char* dx;    // dummy atom along the local x
    std::function<bool(const Slot&)> allowed;
  };
  const std::vector<Site> sites = {
      {"-1",
       "9 9 9 90 90 90",
       {"X,Y,Z", "-X,-Y,-Z"},
       "0 0 0",
       "0 0 0.1",
       "0.1 0 0",
       [](const Slot& s) { return s.l % 2 == 0; }},
      {"m",
       "9 9 9 90 90 90",
       {"X,Y,Z", "X,-Y,Z"},
       "0.3 0 0.4",
       "0.3 0.1 0.4",
       "0.4 0 0.4",
       [](const Slot& s) { return (s.l + s.m) % 2 == 0; }},
      {"2",
       "9 9 9 90 90 90",
       {"X,Y,Z", "-X,Y,-Z"},
       "0 0.3 0",
       "0 0.4 0",
       "0.1 0.3 0",
       [](const Slot& s) { return s.m % 2 == 0; }},
      {"2/m",
       "9 9 9 90 90 90",
       {"X,Y,Z", "-X,Y,-Z", "-X,-Y,-Z", "X,-Y,Z"},
       "0 0 0",
       "0 0.1 0",
       "0.1 0 0",
       [](const Slot& s) { return s.l % 2 == 0 && s.m % 2 == 0; }},
      {"mm2",
       "9 9 9 90 90 90",
       {"X,Y,Z", "-X,-Y,Z", "X,-Y,Z", "-X,Y,Z"},
       "0 0 0.3",
       "0 0 0.4",
       "0.1 0 0.3",
       [](const Slot& s) { return s.m % 2 == 0 && s.kind != '-'; }},
      {"mmm",
       "9 9 9 90 90 90",
       {"X,Y,Z", "-X,-Y,Z", "X,-Y,Z", "-X,Y,Z", "-X,-Y,-Z", "X,Y,-Z", "-X,Y,-Z", "X,-Y,-Z"},
       "0 0 0",
       "0 0 0.1",
       "0.1 0 0",
       [](const Slot& s) { return s.l % 2 == 0 && s.m % 2 == 0 && s.kind != '-'; }},
      {"3",
       "9 9 9 90 90 120",
       {"X,Y,Z", "-Y,X-Y,Z", "-X+Y,-X,Z"},
       "0 0 0.3",
       "0 0 0.4",
       "0.1 0 0.3",
       [](const Slot& s) { return s.m % 3 == 0; }},
      {"4",
       "9 9 9 90 90 90",
       {"X,Y,Z", "-X,-Y,Z", "-Y,X,Z", "Y,-X,Z"},
       "0 0 0.3",
       "0 0 0.4",
       "0.1 0 0.3",
       [](const Slot& s) { return s.m % 4 == 0; }},
  };
  for (const Site& site : sites) {
    SCOPED_TRACE(site.name);
    const int order = static_cast<int>(site.operators.size());
    auto model = [&](bool every) {
      std::string text =
          std::string("CELL ") + site.cell + " 0.71073\nSYMM " + std::to_string(order) + " P\n";
      for (const char* op : site.operators) text += std::string(" ") + op + "\n";
      text += std::string("DUMMY 2\nDUMY ") + site.dz + " DZ\nDUMY " + site.dx + " DX\nKAPPA 1\n  1.0 1.0\n";
      text += std::string("ATOMS 1\nATOM  1  C1   MOL  1  ") + site.atom + "  1.0  " + std::to_string(order) +
              "  C\n  ZX DZ DX 64P K1\nUISO 0.02\n  4.000";
      const std::size_t line_ends[] = {8, 15, 24, 35};  // the last slots of the lines of l <= 2, 3, 4, 5
      for (std::size_t i = 0; i < slots.size(); ++i) {
        const double p =
            every || site.allowed(slots[i]) ? 0.3 * std::sin(1.7 * static_cast<double>(i) + 0.4) : 0.0;
        char value[16];
        std::snprintf(value, sizeof value, " %.3f", p);
        text += value;
        for (std::size_t end : line_ends)
          if (i == end) text += "\n ";
      }
      return text + "\n";
    };
    std::string codes = "55501";
    for (int k = 2; k <= order; ++k) codes += " 5550" + std::to_string(k);
    // Three points 0.05 to 0.1 Angstrom from the atom, on none of the site's elements, and the first
    // again with 55501 alone.
    double at[3];
    std::sscanf(site.atom, "%lf %lf %lf", &at[0], &at[1], &at[2]);
    std::string commands;
    for (int p = 0; p < 3; ++p) {
      char point[80];
      std::snprintf(point, sizeof point, "%.5f %.5f %.5f", at[0] + 0.004 * (p + 1), at[1] + 0.006 - 0.007 * p,
                    at[2] + 0.009 - 0.005 * p);
      commands += density_at(codes, 'F', point);
      if (p == 0) commands += density_at("55501", 'F', point);
    }
    const auto every = run_densities({{"every.par", model(true)}}, commands);
    const auto only = run_densities({{"allowed.par", model(false)}}, commands);
    ASSERT_EQ(every.size(), 4u);
    ASSERT_EQ(only.size(), 4u);
    for (std::size_t i : {0u, 2u, 3u}) EXPECT_NEAR(every[i], only[i], 1e-6 * std::abs(only[i])) << i;
    EXPECT_GT(std::abs(every[1] - only[1]), 5e-3);  // the forbidden ones do count there
  }
}

}  // namespace
