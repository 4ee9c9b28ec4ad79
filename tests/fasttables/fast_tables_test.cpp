// The fast-energy coefficient tables after their fillers: the published values held as
// single-precision numbers widened to double, each group's written range and zero pattern, the
// storage that two groups share; and the build-time generator's refusal of a faulty data file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "fasttables/fast_calc.hpp"

namespace {

using fast_calc::fast_pair_table;

// Atomic numbers without any coefficients: He, Ne, Ar, Sc.
bool bare(int z) { return z == 2 || z == 10 || z == 18 || z == 21; }

// A sentinel in every entry, so that an entry a filler must not write shows it kept its value.
constexpr double sentinel = -12345.0;
struct Tables {
  std::vector<fast_pair_table> t = std::vector<fast_pair_table>(13);
  Tables() {
    for (auto& table : t) table.values.fill(sentinel);
  }
};

double single(const char* text) { return static_cast<double>(std::strtof(text, nullptr)); }

TEST(FastTables, PublishedValuesAreSinglePrecisionWidened) {
  Tables neu, dfs_neu, neu_dfs;
  fast_calc::read_fast_coef_neu(neu.t[0], neu.t[1], neu.t[2], neu.t[3], neu.t[4]);
  fast_calc::read_fast_coef_dfs_neu(dfs_neu.t[0], dfs_neu.t[1], dfs_neu.t[2], dfs_neu.t[3], dfs_neu.t[4]);
  fast_calc::read_fast_coef_neu_dfs(neu_dfs.t[0], neu_dfs.t[1], neu_dfs.t[2], neu_dfs.t[3], neu_dfs.t[4]);
  // The exact doubles, not the doubles nearest to the decimals.
  EXPECT_EQ(neu.t[0](1, 1), 757.9639892578125);
  EXPECT_EQ(neu.t[4](1, 1), 1.2058900594711304);
  EXPECT_EQ(dfs_neu.t[0](0, 1), 17201.599609375);
  EXPECT_EQ(dfs_neu.t[0](8, 8), 95193696.0);  // a tie, rounded to even
  EXPECT_EQ(dfs_neu.t[2](3, 4), 0.0199999995529651641845703125);
  EXPECT_EQ(dfs_neu.t[3](3, 4), 0.5);
  EXPECT_EQ(dfs_neu.t[4](37, 48), 1.7799999713897705078125);
  EXPECT_EQ(dfs_neu.t[4](0, 1), 0.8687639832496643);
  EXPECT_EQ(neu_dfs.t[0](1, 1), 2060.739990234375);
  EXPECT_EQ(neu_dfs.t[1](53, 53), 3.6043701171875);
  EXPECT_EQ(neu_dfs.t[4](1, 1), 1.1139400005340576);
  EXPECT_EQ(neu_dfs.t[2](3, 3), 0.0199999995529651641845703125);
}

struct Row {
  const char* group;
  int z1, z2;
  std::vector<const char*> values;
};

// Every fully published row of every group.
const std::vector<Row> published = {
    {"neu", 1, 1, {"757.964", "2.1025", "0.000595063", "0.257801", "1.20589"}},
    {"neu", 6, 6, {"660533", "4.65894", "0.160962", "0.884931", "0.839"}},
    {"neu", 7, 7, {"2.04343e+07", "7.7307", "0.771915", "1.54882", "0.678"}},
    {"neu", 8, 8, {"6.03358e+09", "13.0688", "10.7706", "3.08527", "0.5"}},
    {"neu", 1, 6, {"10037.3", "2.81099", "0.0131307", "0.475574", "1.06092"}},
    {"neu", 1, 7, {"5902.8", "2.54929", "0.0148315", "0.397295", "1.142"}},
    {"neu", 1, 8, {"8993.69", "2.94146", "0.021235", "0.480891", "1.077"}},
    {"neu", 6, 8, {"3.55215e+08", "10.152", "1.86667", "2.26763", "0.559"}},
    {"neu", 16, 16, {"9.60316e+08", "8.99574", "6.02647", "1.97611", "0.591"}},
    {"neu", 1, 53, {"43399.4", "2.81346", "0.115026", "0.50178", "1.032"}},
    {"neu", 53, 53, {"3.2797e+06", "3.66113", "7.68878", "0.711846", "0.9"}},
    {"neu", 19, 19, {"2276.12", "0.632454", "0.00181096", "-0.0270559", "1.295"}},
    {"neu", 19, 38, {"6592.26", "0.860306", "-19.5717", "716.544", "1.193"}},
    {"neu", 0, 1, {"0", "0.999572"}},  // C, D, P of row 0 are never written
    {"neu", 0, 0, {"0", "0.999991"}},
    {"dfs", 1, 1, {"1.21578", "5.44301"}},
    {"dfs", 6, 6, {"38.9517", "8.69231"}},
    {"dfs", 7, 7, {"5.51865", "8.33238"}},
    {"dfs", 8, 8, {"2.85545", "8.6166"}},
    {"dfs", 1, 6, {"6.23934", "7.11474"}},
    {"dfs", 1, 7, {"0.52725", "4.84262"}},
    {"dfs", 1, 8, {"0.453535", "5.00417"}},
    {"dfs", 6, 7, {"11.9165", "8.25007"}},
    {"dfs", 6, 8, {"9.61392", "8.36308"}},
    {"dfs", 7, 8, {"4.17351", "8.4934"}},
    {"dfs", 16, 16, {"137.108", "9.01015"}},
    {"dfs", 11, 17, {"294.85", "6.51288"}},
    {"dfs", 1, 53, {"19.4246", "7.20811"}},
    {"dfs", 53, 53, {"674.717", "9.26526"}},
    {"dfs", 0, 0, {"0.0186707", "8.21302"}},
    {"dfs", 0, 1, {"0.254105", "5.02324"}},
    {"dfs", 0, 8, {"0.202007", "6.99754"}},
    {"dfs", 19, 19, {"-7.33628", "8.95673"}},
    {"dfs", 19, 25, {"36214.8", "8.83126"}},
    {"kappa",
     0,
     1,
     {"509.078", "712.177", "25625", "8268.11", "1450.15", "804.082", "298.971", "91.4699", "412.617",
      "126.943", "0.999934", "-0.86", "3.88775"}},
    {"kappa",
     1,
     1,
     {"-449.8", "-308.556", "-370.882", "-287.382", "-477.665", "-305.728", "-363.614", "-325.6", "-424.655",
      "-355.877", "1.21035", "0.0214564", "3.15104"}},
    {"kappa",
     1,
     7,
     {"-74.403", "-52.7", "-188.67", "-24.788", "-474.35", "-185.51", "29.669", "-79.362", "-97.626",
      "-159.22", "0.33", "0.00481", "3.14"}},
    {"kappa",
     1,
     8,
     {"-64.877", "-46.255", "-66.886", "-25.739", "-401.316", "-154.434", "-22.783", "-98.966", "-159.01",
      "-168.75", "0.14", "0.0085481", "2.845"}},
    {"dfs_neu", 0, 1, {"17201.6", "4.79542", "5.11981e-05", "0.312582", "0.868764"}},
    {"dfs_neu", 0, 6, {"2.81616e+06", "7.97805", "1.93101e-07", "-0.766767", "0.634"}},
    {"dfs_neu", 0, 7, {"2.35543e+08", "12.4475", "161.099", "5.53566", "0.5"}},
    {"dfs_neu", 0, 46, {"4.50769e+07", "10.1075", "1.19447e-11", "-4.08014", "0.5"}},
    {"dfs_neu", 0, 53, {"4.32e+08", "10.8312", "4.49735", "2.33686", "0.512"}},
    {"dfs_neu", 1, 1, {"2277.27", "2.66168", "0.00958057", "0.490914", "1.097"}},
    {"dfs_neu", 1, 6, {"23235.5", "3.23026", "0.075837", "0.627286", "1.00248"}},
    {"dfs_neu", 1, 7, {"23258.4", "3.47691", "0.0838677", "0.639361", "0.984"}},
    {"dfs_neu", 1, 8, {"36171.1", "3.94785", "0.114858", "0.739017", "0.928553"}},
    {"dfs_neu", 1, 11, {"2781.61", "1.42845", "-14.6525", "1.20422", "1.128"}},
    {"dfs_neu", 3, 3, {"529.511", "0.538861", "0.02", "0.5", "1.46"}},
    {"dfs_neu", 4, 19, {"2681.52", "1.05001", "1.83708e-05", "-0.295356", "1.17223"}},
    {"dfs_neu", 6, 6, {"4.62e+08", "10.8495", "0.580985", "2.28778", "0.534"}},
    {"dfs_neu", 6, 8, {"1.23941e+09", "12.3346", "3.00803", "2.94629", "0.5"}},
    {"dfs_neu", 7, 7, {"1.88e+09", "12.8782", "2.93992", "2.99268", "0.5"}},
    {"dfs_neu", 7, 8, {"1.3143e+09", "12.8463", "3.87675", "3.03936", "0.501188"}},
    {"dfs_neu", 8, 8, {"9.51937e+07", "10.7397", "2.64284", "2.52676", "0.572731"}},
    {"dfs_neu", 9, 9, {"1.27317e+09", "13.6588", "10.9035", "3.40715", "0.5"}},
    {"dfs_neu", 11, 31, {"4782.32", "1.11029", "-76747.6", "193.778", "1.177"}},
    {"dfs_neu", 17, 17, {"1.39e+10", "12.8765", "5.56187", "2.89823", "0.5"}},
    {"dfs_neu", 19, 20, {"1273.88", "0.454172", "0.02", "0.5", "1.448"}},
    {"dfs_neu", 30, 38, {"8207.96", "1.55429", "7692.75", "4688.91", "1.08608"}},
    {"dfs_neu", 33, 33, {"4.12064e+10", "12.183", "6.59604", "2.72205", "0.5"}},
    {"dfs_neu", 37, 38, {"778.628", "0.222644", "0.02", "0.5", "1.745"}},
    {"dfs_neu", 37, 48, {"732.068", "0.243041", "0.286795", "0.0297692", "1.78"}},
    {"dfs_neu", 37, 50, {"892.372", "0.272087", "1245.72", "6496.57", "1.708"}},
    {"dfs_neu", 53, 53, {"1.25275e+10", "11.5514", "2.12056", "2.14806", "0.5"}},
    {"neu_dfs", 1, 1, {"2060.74", "2.58474", "0.00343538", "0.483856", "1.11394"}},
    {"neu_dfs", 1, 6, {"4416.96", "3.0386", "0.00285471", "0.537889", "1.03493"}},
    {"neu_dfs", 1, 7, {"3428.27", "3.02048", "0.00563168", "0.592845", "1.07232"}},
    {"neu_dfs", 1, 8, {"4379.6", "3.32592", "0.00644775", "0.653903", "1.03689"}},
    {"neu_dfs", 6, 6, {"64545.9", "3.82934", "0.0230881", "0.710947", "0.931632"}},
    {"neu_dfs", 6, 7, {"96788.8", "4.3446", "0.0336756", "0.821588", "0.899758"}},
    {"neu_dfs", 6, 8, {"2.66e+06", "7.08253", "0.0795287", "1.42603", "0.702879"}},
    {"neu_dfs", 7, 7, {"2.09e+07", "8.89132", "0.120011", "1.70998", "0.633342"}},
    {"neu_dfs", 7, 8, {"2.41e+09", "13.2955", "0.580837", "2.81251", "0.5"}},
    {"neu_dfs", 8, 8, {"2.9e+09", "13.6494", "1.1042", "3.01764", "0.5"}},
    {"neu_dfs", 16, 16, {"75438.1", "3.18345", "0.0371906", "0.560415", "0.998206"}},
    {"neu_dfs", 53, 53, {"468454", "3.60437", "0.0748208", "0.587227", "0.922741"}},
    {"neu_dfs", 3, 3, {"535.296", "0.541866", "0.02", "0.5", "1.458"}},
    {"neu_dfs", 1, 29, {"28569.3", "5.38214", "-21.6798", "3.77157", "0.666"}},
    {"neu_dfs", 1, 47, {"5972.23", "3.88915", "1.74193e-06", "-0.736584", "0.801454"}},
    {"neu_dfs", 33, 33, {"1.72891e+11", "12.8727", "1.26069", "2.58854", "0.5"}},
};

// The tables of one group after its filler ran on sentinel-filled storage.
Tables filled(const std::string& group) {
  Tables g;
  auto& t = g.t;
  if (group == "neu") fast_calc::read_fast_coef_neu(t[0], t[1], t[2], t[3], t[4]);
  if (group == "dfs") fast_calc::read_fast_coef_dfs(t[0], t[1]);
  if (group == "kappa") fast_calc::read_fast_coef_kappa_dfs(std::span<fast_pair_table, 13>(t.data(), 13));
  if (group == "dfs_neu") fast_calc::read_fast_coef_dfs_neu(t[0], t[1], t[2], t[3], t[4]);
  if (group == "neu_dfs") fast_calc::read_fast_coef_neu_dfs(t[0], t[1], t[2], t[3], t[4]);
  return g;
}

TEST(FastTables, EveryPublishedRowIsHeldAsWritten) {
  for (const Row& row : published) {
    const Tables g = filled(row.group);
    for (std::size_t k = 0; k < row.values.size(); ++k)
      EXPECT_EQ(g.t[k](row.z1, row.z2), single(row.values[k]))
          << row.group << " (" << row.z1 << ", " << row.z2 << ") value " << k + 1;
  }
}

// What a group's table k must hold at (z1, z2) of the upper triangle: nonzero, zero, or untouched.
enum class Expect { nonzero, zero, untouched };
using Pattern = std::function<Expect(int k, int z1, int z2)>;

struct GroupPattern {
  const char* group;
  int tables;
  Pattern pattern;
  std::vector<int> nonzero_per_table;
};

TEST(FastTables, WrittenRangesAndZeroPatterns) {
  const auto both = [](int z1, int z2) { return !bare(z1) && !bare(z2); };
  const std::vector<GroupPattern> groups = {
      {"neu",
       5,
       [&](int k, int z1, int z2) {
         if (k >= 2 && z1 == 0) return Expect::untouched;  // row 0 of C, D, P is never written
         if (!both(z1, z2)) return Expect::zero;
         if (k == 0 && z1 == 0) return Expect::zero;  // the pseudo-element has no amplitude
         return Expect::nonzero;
       },
       {1225, 1275, 1225, 1225, 1225}},
      {"dfs",
       2,
       [&](int, int z1, int z2) { return both(z1, z2) ? Expect::nonzero : Expect::zero; },
       {1275, 1275}},
      {"kappa", 13,
       [](int, int z1, int z2) {
         const bool pair = (z1 == 0 && z2 == 1) || (z1 == 1 && (z2 == 1 || z2 == 7 || z2 == 8));
         return pair ? Expect::nonzero : Expect::untouched;
       },
       std::vector<int>(13, 4)},
      {"dfs_neu", 5,
       [&](int, int z1, int z2) {
         return both(z1, z2) && !(z1 == 0 && z2 == 0) ? Expect::nonzero : Expect::zero;
       },
       std::vector<int>(5, 1274)},
      {"neu_dfs", 5,
       [&](int, int z1, int z2) { return both(z1, z2) && z1 != 0 ? Expect::nonzero : Expect::zero; },
       std::vector<int>(5, 1225)},
  };
  for (const GroupPattern& gp : groups) {
    const Tables g = filled(gp.group);
    for (int k = 0; k < gp.tables; ++k) {
      int nonzero = 0;
      for (int z1 = 0; z1 <= 53; ++z1)
        for (int z2 = 0; z2 <= 53; ++z2) {
          const double v = g.t[static_cast<std::size_t>(k)](z1, z2);
          const Expect e = z1 > z2 ? Expect::untouched : gp.pattern(k, z1, z2);
          const auto where = [&] {
            return std::string(gp.group) + " table " + std::to_string(k + 1) + " (" + std::to_string(z1) +
                   ", " + std::to_string(z2) + ")";
          };
          if (e == Expect::untouched) {
            EXPECT_EQ(v, sentinel) << where();
          } else if (e == Expect::zero) {
            EXPECT_EQ(v, 0.0) << where();
          } else {
            EXPECT_NE(v, 0.0) << where();
            EXPECT_NE(v, sentinel) << where();
            ++nonzero;
          }
        }
      EXPECT_EQ(nonzero, gp.nonzero_per_table[static_cast<std::size_t>(k)]) << gp.group << " table " << k + 1;
    }
  }
}

TEST(FastTables, SharedStorageHoldsTheLastFill) {
  // Tables 1 and 2 serve the neutral-atom A, B and the deformation screening a, b: each filler
  // rewrites all of both, so nothing of the other survives.
  fast_calc::reset();
  auto& t = fast_calc::state.tables;
  fast_calc::read_fast_coef_neu(t[0], t[1], t[2], t[3], t[4]);
  EXPECT_EQ(t[1](0, 0), single("0.999991"));
  fast_calc::read_fast_coef_dfs(t[0], t[1]);
  const Tables dfs = filled("dfs");
  for (int z1 = 0; z1 <= 53; ++z1)
    for (int z2 = z1; z2 <= 53; ++z2) {
      EXPECT_EQ(t[0](z1, z2), dfs.t[0](z1, z2));
      EXPECT_EQ(t[1](z1, z2), dfs.t[1](z1, z2));
    }
  EXPECT_EQ(t[1](0, 0), single("8.21302"));
  EXPECT_EQ(t[2](1, 1), single("0.000595063"));  // C belongs to the neutral-atom group alone
  fast_calc::reset();
  EXPECT_EQ(t[2](1, 1), 0.0);
}

// The generator run on a data file; its status and what it wrote to the error stream.
struct Generated {
  int status = 0;
  std::string errors;
};

Generated generate(const std::string& text) {
  const auto dir = std::filesystem::temp_directory_path() / ("fast_tables_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "bad.dat") << text;
  const std::string line = "'" FAST_TABLES_GENERATOR "' '" + (dir / "bad.dat").string() + "' '" +
                           (dir / "out.cpp").string() + "' 2> '" + (dir / "errors.txt").string() + "'";
  Generated g;
  const int status = std::system(line.c_str());
  g.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(dir / "errors.txt");
  std::stringstream s;
  s << in.rdbuf();
  g.errors = s.str();
  std::filesystem::remove_all(dir);
  return g;
}

TEST(FastTablesGenerator, RefusesAFaultyFileNamingTheLine) {
  std::ifstream in(std::filesystem::path(QUBREX_SOURCE_DIR) / "src/fasttables/fast_coefficients.dat");
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  // Line numbers (1-based) of two neighbouring entries, and of the first kappa entry.
  const auto line_of = [&](const std::string& head) {
    for (std::size_t n = 0; n < lines.size(); ++n)
      if (lines[n].rfind(head, 0) == 0) return n + 1;
    return std::size_t{0};
  };
  const std::size_t h1 = line_of("neu 1 1 "), h2 = line_of("neu 1 2 "), k1 = line_of("kappa 0 1 ");
  ASSERT_EQ(h2, h1 + 1);
  ASSERT_GT(k1, 0u);
  const auto joined = [](const std::vector<std::string>& v) {
    std::string s;
    for (const auto& l : v) s += l + "\n";
    return s;
  };
  ASSERT_EQ(generate(joined(lines)).status, 0);
  struct Case {
    const char* fault;
    std::function<void(std::vector<std::string>&)> make;
    std::size_t line;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"missing entry", [&](auto& v) { v.erase(v.begin() + static_cast<long>(h1 - 1)); }, h1,
       "neu 1 1 is missing"},
      {"duplicated entry", [&](auto& v) { v.insert(v.begin() + static_cast<long>(h1), v[h1 - 1]); }, h1 + 1,
       "duplicated"},
      {"out of order", [&](auto& v) { std::swap(v[h1 - 1], v[h2 - 1]); }, h1,
       "neu 1 1 is missing before neu 1 2"},
      {"atomic number above 53", [&](auto& v) { v[h1 - 1] = "neu 1 54 1 1 1 1 1 fitted"; }, h1,
       "outside 0..53"},
      {"Z1 above Z2", [&](auto& v) { v[h2 - 1] = "neu 2 1 1 1 1 1 1 fitted"; }, h2, "Z1 > Z2"},
      {"wrong value count", [&](auto& v) { v[h1 - 1] = "neu 1 1 1 1 1 1 fitted"; }, h1, "needs 5 values"},
      {"unreadable number", [&](auto& v) { v[h1 - 1] = "neu 1 1 757.964 2.10.25 1 1 1 quoted"; }, h1,
       "unreadable number \"2.10.25\""},
      {"not a number", [&](auto& v) { v[h1 - 1] = "neu 1 1 nan 1 1 1 1 quoted"; }, h1, "unreadable number"},
      {"beyond single precision", [&](auto& v) { v[h1 - 1] = "neu 1 1 1e39 1 1 1 1 fitted"; }, h1,
       "single-precision range"},
      {"kappa entry of another pair",
       [&](auto& v) { v[k1 - 1] = "kappa 1 6 1 1 1 1 1 1 1 1 1 1 1 1 1 quoted"; }, k1,
       "not an entry of the group"},
      {"unknown origin", [&](auto& v) { v[h1 - 1] = "neu 1 1 1 1 1 1 1 guessed"; }, h1, "unknown origin"},
      {"setting after the entries",
       [&](auto& v) { v.insert(v.begin() + static_cast<long>(h1), "max_distance 9"); }, h1 + 1,
       "after the first entry"},
      {"truncated file", [&](auto& v) { v.pop_back(); }, lines.size() - 1, "missing (end of file)"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> v = lines;
    c.make(v);
    const Generated g = generate(joined(v));
    EXPECT_EQ(g.status, 1) << c.fault;
    EXPECT_NE(g.errors.find("bad.dat:" + std::to_string(c.line) + ": "), std::string::npos)
        << c.fault << ": " << g.errors;
    EXPECT_NE(g.errors.find(c.says), std::string::npos) << c.fault << ": " << g.errors;
  }
  // A file without max_distance cannot say how far the fits hold.
  std::vector<std::string> v;
  for (const auto& l : lines)
    if (l.rfind("max_distance", 0) != 0) v.push_back(l);
  const Generated g = generate(joined(v));
  EXPECT_EQ(g.status, 1);
  EXPECT_NE(g.errors.find("max_distance is missing"), std::string::npos) << g.errors;
}

}  // namespace
