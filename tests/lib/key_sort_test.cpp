// Key sorting against std::stable_sort, in every variant family, with companions kept aligned.
#include "lib/key_sort.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Sorts keys in place and checks that each companion value travels with its key and that equal
// keys keep their input order, ascending and descending. Small literal cases come first; random
// ones then go through check_against_stable_sort, which compares a variant with std::stable_sort
// on pairs. The variants overwrite their arguments, so vectors are refilled or copied before they
// are sorted again. Text keys have a further mode, a second pass by trimmed length, which is
// checked against two stable sorts in a row.
TEST(Vectsort, DocumentedIntegerCases) {
  std::vector<int> keys{3, 1, 2, 1}, comp{10, 20, 30, 40};
  vector_sort::vectsort_int_int(keys, comp);
  EXPECT_EQ(keys, (std::vector<int>{1, 1, 2, 3}));
  EXPECT_EQ(comp, (std::vector<int>{20, 40, 30, 10}));

  keys = {3, 1, 2, 1};
  comp = {10, 20, 30, 40};
  vector_sort::vectsort_int_int(keys, comp, false);
  EXPECT_EQ(keys, (std::vector<int>{3, 2, 1, 1}));
  EXPECT_EQ(comp, (std::vector<int>{10, 30, 20, 40}));

  std::vector<int> empty, empty_comp;
  vector_sort::vectsort_int_int(empty, empty_comp);
  EXPECT_TRUE(empty.empty());
  std::vector<int> one{5}, one_comp{9};
  vector_sort::vectsort_int_int(one, one_comp, false);
  EXPECT_EQ(one, std::vector<int>{5});
  EXPECT_EQ(one_comp, std::vector<int>{9});

  std::vector<float> reals{2.5f, -1.0f, 0.0f};
  vector_sort::vectsort_real_real(reals);
  EXPECT_EQ(reals, (std::vector<float>{-1.0f, 0.0f, 2.5f}));
}

// Reference: std::stable_sort of (key, companion) pairs on the key only.
template <class K, class C, class Sort>
void check_against_stable_sort(std::vector<K> keys, std::vector<C> comp, bool ascending, Sort sort) {
  // The pairs are built before the sort overwrites keys and comp. Both vectors are taken by value,
  // so a caller can reuse its own for the next variant or direction.
  std::vector<std::pair<K, C>> ref;
  for (std::size_t i = 0; i < keys.size(); ++i) ref.emplace_back(keys[i], comp[i]);
  // Descending order swaps the operands instead of negating the test: a negated less-than would be
  // true for equal keys, which std::stable_sort does not allow and which would lose the order of
  // ties.
  std::stable_sort(ref.begin(), ref.end(), [&](const auto& a, const auto& b) {
    return ascending ? a.first < b.first : b.first < a.first;
  });
  sort(keys, comp, ascending);
  for (std::size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i], ref[i].first) << i;
    EXPECT_EQ(comp[i], ref[i].second) << i;
  }
}

// Each companion is made from the index of its key, so a tie put in the wrong order shows up even
// though the keys themselves look right.
TEST(Vectsort, NumericVariantsMatchStableSort) {
  std::mt19937 gen(99);
  for (int trial = 0; trial < 20; ++trial) {
    // Lengths run from 0 to 39, so empty and one-element vectors can occur.
    const std::size_t n = gen() % 40;
    std::vector<int> ik(n), ic(n);
    std::vector<std::int64_t> lk(n);
    std::vector<float> fk(n), fc(n);
    std::vector<std::string> sc(n);
    for (std::size_t i = 0; i < n; ++i) {
      ik[i] = static_cast<int>(gen() % 7) - 3;  // many ties
      // Nonzero keys are multiples of ten thousand million and do not fit 32 bits, so narrowing
      // the key on the way would change the result.
      lk[i] = static_cast<std::int64_t>(gen() % 5) * 10000000000LL;
      // Multiples of one half are exact in a float, so equal draws are truly equal keys.
      fk[i] = static_cast<float>(gen() % 9) * 0.5f;
      ic[i] = static_cast<int>(i);
      fc[i] = static_cast<float>(i);
      sc[i] = std::string(1, 'n').append(std::to_string(i));
    }
    for (bool asc : {true, false}) {
      // The lambdas give every variant the same three-argument shape, so the helper can call it
      // without knowing its name or its value types.
      check_against_stable_sort(ik, ic, asc,
                                [](auto& k, auto& c, bool a) { vector_sort::vectsort_int_int(k, c, a); });
      check_against_stable_sort(lk, ic, asc,
                                [](auto& k, auto& c, bool a) { vector_sort::vectsort_int8_int(k, c, a); });
      check_against_stable_sort(fk, fc, asc,
                                [](auto& k, auto& c, bool a) { vector_sort::vectsort_real_real(k, c, a); });
      check_against_stable_sort(ik, fc, asc,
                                [](auto& k, auto& c, bool a) { vector_sort::vectsort_int_real(k, c, a); });
      check_against_stable_sort(fk, ic, asc,
                                [](auto& k, auto& c, bool a) { vector_sort::vectsort_real_int(k, c, a); });
      check_against_stable_sort(ik, sc, asc,
                                [](auto& k, auto& c, bool a) { vector_sort::vectsort_int_char(k, c, a); });
      check_against_stable_sort(fk, sc, asc,
                                [](auto& k, auto& c, bool a) { vector_sort::vectsort_real_char(k, c, a); });
    }
  }
}

// In lexical order "C10" comes before "C2 ", because the second characters decide. Without it, the
// length pass counts characters up to the last non-blank one, so "C2 " has length 2 and moves
// ahead of "C10".
TEST(Vectsort, TextKeysLexicalAndByLength) {
  std::vector<std::string> keys{"C10", "C2 ", "C1 "}, comp{"x", "y", "z"};
  vector_sort::vectsort_char_char(keys, comp);
  EXPECT_EQ(keys, (std::vector<std::string>{"C1 ", "C10", "C2 "}));
  EXPECT_EQ(comp, (std::vector<std::string>{"z", "x", "y"}));
  keys = {"C10", "C2 ", "C1 "};
  vector_sort::vectsort_char_char(keys, true, false);
  EXPECT_EQ(keys, (std::vector<std::string>{"C1 ", "C2 ", "C10"}));

  keys = {"B ", "AA", "A "};
  std::vector<int> ints{1, 2, 3};
  // The lexical pass gives "A ", "AA", "B "; the stable length pass then moves "AA" behind both
  // one-letter keys, and the companions follow as 3, 1, 2.
  vector_sort::vectsort_char_int(keys, ints, true, false);
  EXPECT_EQ(keys, (std::vector<std::string>{"A ", "B ", "AA"}));
  EXPECT_EQ(ints, (std::vector<int>{3, 1, 2}));
  keys = {"B ", "AA", "A "};
  std::vector<float> reals{1, 2, 3};
  vector_sort::vectsort_char_real(keys, reals, false, false);  // the length pass is always ascending
  EXPECT_EQ(keys, (std::vector<std::string>{"B ", "A ", "AA"}));
  EXPECT_EQ(reals, (std::vector<float>{1, 3, 2}));
}

TEST(Vectsort, RandomTextKeysMatchStableSortInBothPasses) {
  std::mt19937 gen(4);
  // The blank is one of the letters, so keys may hold blanks inside or end in more of them than
  // the padding adds. Indexing by the remainder of 4 leaves out the terminating zero.
  const char letters[] = "ab Z";
  for (int trial = 0; trial < 20; ++trial) {
    const std::size_t n = gen() % 30;
    std::vector<std::string> keys(n);
    std::vector<int> comp(n);
    for (std::size_t i = 0; i < n; ++i) {
      std::string k(4, ' ');
      // A length of 0 leaves a key of four blanks, whose trimmed length is 0.
      const std::size_t len = gen() % 5;
      for (std::size_t c = 0; c < len; ++c) k[c] = letters[gen() % 4];
      keys[i] = k;
      comp[i] = static_cast<int>(i);
    }
    for (bool asc : {true, false}) {
      check_against_stable_sort(
          keys, comp, asc, [](auto& k, auto& c, bool a) { vector_sort::vectsort_char_int(k, c, a, true); });
      // Not lexical: a stable sort by trimmed length after the lexical pass.
      std::vector<std::pair<std::string, int>> ref;
      for (std::size_t i = 0; i < n; ++i) ref.emplace_back(keys[i], comp[i]);
      std::stable_sort(ref.begin(), ref.end(), [&](const auto& a, const auto& b) {
        return asc ? a.first < b.first : b.first < a.first;
      });
      // Returns the index after the last non-blank character. For an all-blank key
      // find_last_not_of returns npos, which needs its own branch.
      auto trimmed = [](const std::string& s) {
        const auto e = s.find_last_not_of(' ');
        return e == std::string::npos ? 0 : e + 1;
      };
      // Stability makes the second sort keep the lexical order among keys of equal length. This
      // comparison ignores asc, so only the order within a length turns round when descending.
      std::stable_sort(ref.begin(), ref.end(),
                       [&](const auto& a, const auto& b) { return trimmed(a.first) < trimmed(b.first); });
      // Copies are sorted because keys and comp serve again for the other direction.
      std::vector<std::string> k = keys;
      std::vector<int> c = comp;
      vector_sort::vectsort_char_int(k, c, asc, false);
      for (std::size_t i = 0; i < n; ++i) {
        EXPECT_EQ(k[i], ref[i].first);
        EXPECT_EQ(c[i], ref[i].second);
      }
    }
  }
}

}  // namespace
