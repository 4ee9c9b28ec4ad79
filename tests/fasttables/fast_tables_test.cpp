// The fast-energy coefficient tables after their fillers: every entry of the data file, read here,
// held as the single-precision number its decimals name, widened to double (and a few worked by
// hand); each group's written range and zero pattern; the storage that two groups share; and the
// build-time generator's refusal of a faulty data file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

const std::filesystem::path data_file =
    std::filesystem::path(QUBREX_SOURCE_DIR) / "src/fasttables/fast_coefficients.dat";

// One entry of the data file: its group, the pair of atomic numbers, the values as written.
struct Entry {
  std::string group;
  int z1 = 0, z2 = 0;
  std::vector<std::string> values;
};

// Every entry of the data file, in file order (comments and settings skipped; the last word of an
// entry says where its values came from).
std::vector<Entry> data_entries() {
  std::ifstream in(data_file);
  std::vector<Entry> entries;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    Entry e;
    if (!(words >> e.group) || e.group[0] == '#' || e.group.find("_distance") != std::string::npos) continue;
    words >> e.z1 >> e.z2;
    for (std::string w; words >> w;) e.values.push_back(w);
    e.values.pop_back();  // the origin
    entries.push_back(e);
  }
  return entries;
}

// The single-precision number nearest to a decimal text, widened to double.
double as_float(const std::string& text) {
  float f = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), f);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return static_cast<double>(f);
}

// The values written for (z1, z2) in a group of the data file.
std::vector<std::string> entry(const std::string& group, int z1, int z2) {
  for (const Entry& e : data_entries())
    if (e.group == group && e.z1 == z1 && e.z2 == z2) return e.values;
  ADD_FAILURE() << "no entry " << group << " " << z1 << " " << z2;
  return {};
}

TEST(FastTables, PublishedValuesAreSinglePrecisionWidened) {
  Tables neu, dfs_neu, neu_dfs;
  fast_calc::read_fast_coef_neu(neu.t[0], neu.t[1], neu.t[2], neu.t[3], neu.t[4]);
  fast_calc::read_fast_coef_dfs_neu(dfs_neu.t[0], dfs_neu.t[1], dfs_neu.t[2], dfs_neu.t[3], dfs_neu.t[4]);
  fast_calc::read_fast_coef_neu_dfs(neu_dfs.t[0], neu_dfs.t[1], neu_dfs.t[2], neu_dfs.t[3], neu_dfs.t[4]);
  // The exact doubles, worked by hand: not the doubles nearest to the decimals.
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

TEST(FastTables, EveryEntryOfTheDataFileIsHeldAsWritten) {
  std::map<std::string, Tables> groups;
  for (const char* g : {"neu", "dfs", "kappa", "dfs_neu", "neu_dfs"}) groups[g] = filled(g);
  std::map<std::string, int> entries;
  for (const Entry& e : data_entries()) {
    ASSERT_TRUE(groups.count(e.group)) << e.group;
    ++entries[e.group];
    const Tables& g = groups[e.group];
    for (std::size_t k = 0; k < e.values.size(); ++k) {
      const double v = g.t[k](e.z1, e.z2);
      const std::string where = e.group + " (" + std::to_string(e.z1) + ", " + std::to_string(e.z2) +
                                ") value " + std::to_string(k + 1);
      if (e.group == "neu" && e.z1 == 0 && k >= 2) {
        EXPECT_EQ(v, sentinel) << where;  // C, D, P of row 0 are never written
      } else {
        EXPECT_EQ(v, as_float(e.values[k])) << where << " written " << e.values[k];
      }
    }
  }
  // Every pair Z1 <= Z2 of 0..53 in each group, and the four pairs of the kappa group.
  for (const char* g : {"neu", "dfs", "dfs_neu", "neu_dfs"}) EXPECT_EQ(entries[g], 54 * 55 / 2) << g;
  EXPECT_EQ(entries["kappa"], 4);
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
  EXPECT_EQ(t[1](0, 0), as_float(entry("neu", 0, 0)[1]));
  fast_calc::read_fast_coef_dfs(t[0], t[1]);
  const Tables dfs = filled("dfs");
  for (int z1 = 0; z1 <= 53; ++z1)
    for (int z2 = z1; z2 <= 53; ++z2) {
      EXPECT_EQ(t[0](z1, z2), dfs.t[0](z1, z2));
      EXPECT_EQ(t[1](z1, z2), dfs.t[1](z1, z2));
    }
  EXPECT_EQ(t[1](0, 0), as_float(entry("dfs", 0, 0)[1]));
  EXPECT_EQ(t[2](1, 1), as_float(entry("neu", 1, 1)[2]));  // C belongs to the neutral-atom group alone
  EXPECT_NE(t[2](1, 1), 0.0);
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
  std::ifstream in(data_file);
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
