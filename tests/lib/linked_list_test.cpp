// Doubly linked lists against a std::vector model under random operations, with the link
// invariants checked after every step, and the documented edge cases.
#include "lib/linked_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "support/session.hpp"

namespace {

using namespace double_linked_list;

// Walks both directions: count, end links and previous/next agreement.
template <class T>
std::vector<T> checked_values(const list<T>& l) {
  std::vector<T> forward, backward;
  const node<T>* prev = nullptr;
  // prev trails one node behind p, so the first node must have a null previous link, and after the
  // loop prev is the node that l.last has to name. On an empty list it stays null.
  for (const node<T>* p = l.first; p != nullptr; p = p->next) {
    EXPECT_EQ(p->previous, prev);
    forward.push_back(p->value);
    prev = p;
  }
  EXPECT_EQ(l.last, prev);
  // This walk uses only the previous links. Its values come out last to first, so they are
  // reversed before they are compared with the forward walk.
  for (const node<T>* p = l.last; p != nullptr; p = p->previous) backward.push_back(p->value);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(forward, backward);
  EXPECT_EQ(static_cast<int>(forward.size()), l.count);
  if (l.count == 0) {
    EXPECT_EQ(l.first, nullptr);
    EXPECT_EQ(l.last, nullptr);
  }
  return forward;
}

// Each step applies one random operation to the list and the same change to the vector, then
// compares the two. The seed is fixed, so a failing step number can be reproduced.
TEST(LinkedList, RandomOperationsAgreeWithAVectorModel) {
  std::mt19937 gen(2024);
  list_int l;
  std::vector<int> model;
  for (int step = 0; step < 3000; ++step) {
    // Only six different values occur, so duplicates are frequent, which the duplicate removal and
    // the tie rules of the position searches need.
    const int value = static_cast<int>(gen() % 6);
    // n is the size before the operation. The cases below use it to decide whether a position was
    // valid at the time of the call.
    const int n = static_cast<int>(model.size());
    const int i = static_cast<int>(gen() % static_cast<unsigned>(n + 3)) - 1;  // -1 .. n+1
    // No list value can be -99, so finding it afterwards proves that a removal that had nothing to
    // remove left the argument untouched.
    int out = -99;
    switch (gen() % 9) {
      case 0:
        add_to_last_int(l, value);
        model.push_back(value);
        break;
      case 1:
        add_to_first_int(l, value);
        model.insert(model.begin(), value);
        break;
      case 2:
        remove_last_int(l, out);
        if (n > 0) {
          EXPECT_EQ(out, model.back());
          model.pop_back();
        } else {
          EXPECT_EQ(out, -99);
        }
        break;
      case 3:
        remove_first_int(l, out);
        if (n > 0) {
          EXPECT_EQ(out, model.front());
          model.erase(model.begin());
        } else {
          EXPECT_EQ(out, -99);
        }
        break;
      case 4:
        insert_after_int(l, i, value);
        // Position 0 inserts before the first element and position n after the last. For -1 and
        // n+1 the list must stay as it was, so the model is not changed either.
        if (i >= 0 && i <= n) model.insert(model.begin() + i, value);
        break;
      case 5:
        remove_int(l, i, out);
        // Removal counts positions from 1, so position i is model[i - 1]. Position 0, valid for an
        // insertion, removes nothing here.
        if (i >= 1 && i <= n) {
          EXPECT_EQ(out, model[i - 1]);
          model.erase(model.begin() + (i - 1));
        } else {
          EXPECT_EQ(out, -99);
        }
        break;
      case 6: {
        // The argument works both ways: it brings the new value in and takes the replaced one out.
        // At a position outside 1..n it keeps what it held.
        int v = value;
        substitute_int(l, i, v);
        if (i >= 1 && i <= n) {
          EXPECT_EQ(v, model[i - 1]);
          model[i - 1] = value;
        } else {
          EXPECT_EQ(v, value);
        }
        break;
      }
      case 7:
        reverse_list_int(l);
        std::reverse(model.begin(), model.end());
        break;
      case 8:
        // A pass leaves at most six elements, because there are only six values. The extra
        // one-in-four draw makes it rarer, so the lists have time to grow between passes.
        if (gen() % 4 == 0) {
          remove_duplicates_int(l);
          std::vector<int> unique;
          // The first occurrence of each value stays and the order is kept: 3 1 3 2 1 becomes 3 1
          // 2.
          for (int v : model)
            if (std::find(unique.begin(), unique.end(), v) == unique.end()) unique.push_back(v);
          model = unique;
        }
        break;
    }
    // A mismatch ends the test here, since after it the list and the model would no longer start
    // the next step from the same state.
    ASSERT_EQ(checked_values(l), model) << "step " << step;
    if (!model.empty()) {
      EXPECT_EQ(show_element_int(l, n > 0 ? 1 : 1), model[0]);
      EXPECT_EQ(max_int(l), *std::max_element(model.begin(), model.end()));
      // min_element returns the first of equal minima, so minloc_int must settle ties the same
      // way. The 1 turns an offset into a position.
      EXPECT_EQ(minloc_int(l), std::min_element(model.begin(), model.end()) - model.begin() + 1);
    }
  }
}

std::vector<int> values_of(const list_int& l) { return checked_values(l); }

TEST(LinkedList, DocumentedEdgeCases) {
  list_int l;
  add_to_first_int(l, 1);
  add_to_last_int(l, 2);
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.last->value, 2);
  EXPECT_EQ(l.first->next, l.last);

  // From 1 2, position 0 gives 0 1 2 and the append gives 0 1 2 3. Position 5 in a list of four is
  // ignored, and inserting after position 2 gives 0 1 7 2 3.
  insert_after_int(l, 0, 0);
  insert_after_int(l, l.count, 3);
  insert_after_int(l, l.count + 1, 99);
  insert_after_int(l, 2, 7);
  EXPECT_EQ(values_of(l), (std::vector<int>{0, 1, 7, 2, 3}));

  int v = 0;
  remove_int(l, 1, v);
  EXPECT_EQ(v, 0);
  remove_int(l, l.count, v);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(values_of(l), (std::vector<int>{1, 7, 2}));

  // Removing the only element has to reset both end links; checked_values tests that they are null
  // when the count is 0.
  list_int only;
  add_to_last_int(only, 4);
  remove_int(only, 1, v);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(values_of(only), std::vector<int>{});

  list_int fives;
  array2list_int(std::vector<int>{5, 3, 5}, fives);
  // The third argument says which occurrence is wanted: the second 5 is at position 3, and a third
  // one does not exist, which gives 0. Without it the first occurrence is found.
  EXPECT_EQ(indexof_int(fives, 5, 2), 3);
  EXPECT_EQ(indexof_int(fives, 5, 3), 0);
  EXPECT_EQ(indexof_int(fives, 3), 2);

  list_int dup;
  array2list_int(std::vector<int>{3, 1, 3, 2, 1}, dup);
  remove_duplicates_int(dup);
  EXPECT_EQ(values_of(dup), (std::vector<int>{3, 1, 2}));

  list_int sevens, empty;
  array2list_int(std::vector<int>{2, 7, 7}, sevens);
  EXPECT_EQ(maxloc_int(sevens), 2);
  EXPECT_EQ(max_int(empty), 0);
  EXPECT_EQ(maxloc_int(empty), 0);
  EXPECT_EQ(min_int(empty), 0);

  list_int sub;
  array2list_int(std::vector<int>{4, 5, 6}, sub);
  int arg = 9;
  substitute_int(sub, 2, arg);
  EXPECT_EQ(values_of(sub), (std::vector<int>{4, 9, 6}));
  EXPECT_EQ(arg, 5);

  list_int joined_empty = join_list_int(empty, empty);
  EXPECT_EQ(joined_empty.count, 0);
  list_int pair;
  array2list_int(std::vector<int>{1, 2}, pair);
  list_int joined = join_list_int(pair, empty);
  EXPECT_EQ(values_of(joined), (std::vector<int>{1, 2}));
  // Different end nodes show that the join built nodes of its own even though the second list was
  // empty, so clearing or changing one list cannot disturb the other.
  EXPECT_NE(joined.first, pair.first);
  EXPECT_NE(joined.last, pair.last);
  list_int both = join_list_int(pair, sub);
  EXPECT_EQ(values_of(both), (std::vector<int>{1, 2, 4, 9, 6}));
  EXPECT_EQ(values_of(pair), (std::vector<int>{1, 2}));

  // The array starts with an element so that the empty list has to clear it, not just leave it
  // alone.
  std::vector<int> array{42};
  list2array_int(empty, array);
  EXPECT_TRUE(array.empty());
  list2array_int(both, array);
  EXPECT_EQ(array, (std::vector<int>{1, 2, 4, 9, 6}));

  clear_list_int(both);
  EXPECT_EQ(values_of(both), std::vector<int>{});
}

TEST(LinkedList, RealsAndTexts) {
  list_real r;
  array2list_real(std::vector<float>{1.5f, -2.0f, 8.25f, 8.25f}, r);
  EXPECT_EQ(max_real(r), 8.25f);
  EXPECT_EQ(maxloc_real(r), 3);
  EXPECT_EQ(min_real(r), -2.0f);
  EXPECT_EQ(minloc_real(r), 2);
  list_real rc = copy_list_real(r);
  reverse_list_real(rc);
  EXPECT_EQ(checked_values(rc), (std::vector<float>{8.25f, 8.25f, -2.0f, 1.5f}));

  list_char t;
  add_to_last_char(t, "alpha");
  // Texts are held at 200 characters: the 250 are cut to 200, and the short names are filled with
  // blanks, as the size checks below show.
  add_to_last_char(t, std::string(250, 'x'));
  add_to_first_char(t, "alpha   ");
  EXPECT_EQ(show_element_char(t, 3), std::string(200, 'x'));
  EXPECT_EQ(show_element_char(t, 1).size(), 200u);
  EXPECT_EQ(indexof_char(t, "alpha", 2), 2);  // trailing blanks do not matter
  // The two spellings of alpha differ only in trailing blanks and count as duplicates, so one of
  // them and the long text remain.
  remove_duplicates_char(t);
  EXPECT_EQ(t.count, 2);
  std::string out = "keep";
  remove_first_char(t, out);
  EXPECT_EQ(out.substr(0, 6), "alpha ");
  EXPECT_EQ(out.size(), 200u);
}

TEST(LinkedList, PrintsValuesOnConsoleLines) {
  testing_support::Session s;
  list_int l;
  add_to_first_int(l, 1);
  add_to_last_int(l, 2);
  print_list_int(l);
  rprint_list_int(l);
  list_char t;
  // Printing puts one blank before each text and drops its trailing blanks, while the blanks
  // inside "O  W" stay.
  add_to_last_char(t, "H1  ");
  add_to_last_char(t, "O  W");
  print_list_char(t);
  EXPECT_EQ(s.console.output, " 1\n 2\n 2\n 1\n H1\n O  W\n");
}

}  // namespace
