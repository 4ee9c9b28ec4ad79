// Doubly linked lists: one template for the three element kinds, named entry points per kind.
#include "lib/linked_list.hpp"

#include <cstdio>

#include "lib/text_routines.hpp"  // for fit
#include "platform/platform.hpp"  // for the console lines of print_list

namespace double_linked_list {
namespace {

// Texts are brought to this form both when stored and when searched for, so that == in index_of
// compares like with like.
std::string fixed_text(std::string_view text) { return lib::fit(text, text_length); }

// Releases the nodes and leaves a list that can be filled again at once.
template <class T>
void make_empty(list<T>& l) {
  for (node<T>* p = l.first; p != nullptr;) {
    // The link must be read before the delete, as the node is gone afterwards.
    node<T>* next = p->next;
    delete p;
    p = next;
  }
  l.count = 0;
  l.first = l.last = nullptr;
}

template <class T>
void add_last(list<T>& l, T value) {
  // The new node points back at the old last node, which is still in l.last here; l.last may move
  // on only after the old node has been linked forward.
  auto* n = new node<T>{std::move(value), l.last, nullptr};
  if (l.last == nullptr)
    l.first = n;
  else
    l.last->next = n;
  l.last = n;
  ++l.count;
}

// Mirror of add_last: in an empty list the new node becomes the last one too, otherwise the old
// first node gets its back link.
template <class T>
void add_first(list<T>& l, T value) {
  auto* n = new node<T>{std::move(value), nullptr, l.first};
  if (l.first == nullptr)
    l.last = n;
  else
    l.first->previous = n;
  l.first = n;
  ++l.count;
}

// Node at position i (1..count), nullptr outside.
template <class T>
node<T>* at(const list<T>& l, int i) {
  if (i < 1 || i > l.count) return nullptr;
  node<T>* p = l.first;
  // The walk starts from the first node, so reaching position i takes i - 1 steps, even close to
  // the end.
  for (int k = 1; k < i; ++k) p = p->next;
  return p;
}

// Unlinks node n and releases it, giving back its value.
template <class T>
void unlink(list<T>& l, node<T>* n, T& value) {
  // At either end of the list there is no neighbour to relink, so the list's own pointer moves
  // instead. Removing the only node takes both else branches and sets first and last to nullptr.
  // The node must belong to l, whose ends and count are changed.
  if (n->previous != nullptr)
    n->previous->next = n->next;
  else
    l.first = n->next;
  if (n->next != nullptr)
    n->next->previous = n->previous;
  else
    l.last = n->previous;
  // The value has to leave the node before the node is deleted.
  value = std::move(n->value);
  delete n;
  --l.count;
}

// An empty list leaves value as the caller had it, so the caller has to check the length to know
// whether something was taken.
template <class T>
void remove_last_node(list<T>& l, T& value) {
  if (l.last != nullptr) unlink(l, l.last, value);
}

template <class T>
void remove_first_node(list<T>& l, T& value) {
  if (l.first != nullptr) unlink(l, l.first, value);
}

// Position of the k-th element equal to value, counted from 1. In 7, 3, 7 the second 7 gives 3; a
// k below 1 or beyond the number of matches gives 0, which at() treats as outside the list.
template <class T>
int index_of(const list<T>& l, const T& value, int k) {
  int seen = 0, position = 0;
  for (node<T>* p = l.first; p != nullptr; p = p->next) {
    ++position;
    // The order of the two tests matters: seen is raised only when the value matches.
    if (p->value == value && ++seen == k) return position;
  }
  return 0;
}

// Position of the first extreme value (better(a, b): a beats b), 0 for an empty list.
template <class T, class Better>
int extreme_location(const list<T>& l, Better better) {
  if (l.first == nullptr) return 0;
  int best = 1, position = 1;
  T best_value = l.first->value;
  for (node<T>* p = l.first->next; p != nullptr; p = p->next) {
    ++position;
    // A strict comparison from the caller keeps the earliest of equal extremes: the maximum of 4,
    // 9, 9 is reported at position 2.
    if (better(p->value, best_value)) {
      best_value = p->value;
      best = position;
    }
  }
  return best;
}

// Exchanges rather than overwrites, so the caller receives the old value. A position outside the
// list changes neither side.
template <class T>
void substitute_value(list<T>& l, int i, T& value) {
  if (node<T>* n = at(l, i)) std::swap(n->value, value);
}

// Position 0 puts the value before the first node and position count puts it after the last;
// anything beyond these is ignored. Inserting 6 after position 1 of 5, 8 gives 5, 6, 8.
template <class T>
void insert_after_position(list<T>& l, int i, T value) {
  if (i < 0 || i > l.count) return;
  if (i == 0) return add_first(l, std::move(value));
  if (i == l.count) return add_last(l, std::move(value));
  // With both ends handled above, before and before->next are real nodes and the list's first and
  // last pointers need no change.
  node<T>* before = at(l, i);
  auto* n = new node<T>{std::move(value), before, before->next};
  // This must precede the next assignment, which overwrites the only path from before to its old
  // successor.
  before->next->previous = n;
  before->next = n;
  ++l.count;
}

template <class T>
void remove_position(list<T>& l, int i, T& value) {
  if (node<T>* n = at(l, i)) unlink(l, n, value);
}

template <class T>
void reverse(list<T>& l) {
  // Once the links are swapped, previous holds the old next, so stepping to previous moves forward
  // through the original order.
  for (node<T>* p = l.first; p != nullptr; p = p->previous) std::swap(p->previous, p->next);
  std::swap(l.first, l.last);
}

// Builds new nodes, so later changes to the result do not reach l.
template <class T>
list<T> copy(const list<T>& l) {
  list<T> c;
  for (node<T>* p = l.first; p != nullptr; p = p->next) add_last(c, p->value);
  return c;
}

// Neither argument is changed, and both may be the same list, since the nodes are appended to a
// separate copy.
template <class T>
list<T> join(const list<T>& a, const list<T>& b) {
  list<T> c = copy(a);
  for (node<T>* p = b.first; p != nullptr; p = p->next) add_last(c, p->value);
  return c;
}

template <class T>
void to_array(const list<T>& l, std::vector<T>& array) {
  // Earlier contents of the array are discarded, also when the list is empty.
  array.clear();
  array.reserve(static_cast<std::size_t>(l.count));
  for (node<T>* p = l.first; p != nullptr; p = p->next) array.push_back(p->value);
}

// The first occurrence of each value stays and the order is kept: 2, 5, 2, 5, 2 becomes 2, 5. Each
// remaining node is compared with those after it, so the time grows with the square of the length.
template <class T>
void remove_duplicate_values(list<T>& l) {
  for (node<T>* p = l.first; p != nullptr; p = p->next) {
    for (node<T>* q = p->next; q != nullptr;) {
      // Saved beforehand because unlink deletes q. The node p is never removed here, so the outer
      // loop can go on from it.
      node<T>* next = q->next;
      if (q->value == p->value) {
        // Only receives the value that unlink hands back.
        T dropped;
        unlink(l, q, dropped);
      }
      q = next;
    }
  }
}

std::string free_format(int v) {
  std::string line(1, ' ');
  line += std::to_string(v);
  return line;
}
std::string free_format(float v) {
  char buf[32];
  // At most eight significant digits, with trailing zeros dropped by %g: 0.1f prints as 0.1 and
  // 0.5f as 0.5. Sign, digits and exponent fit well within the buffer.
  std::snprintf(buf, sizeof buf, " %.8g", static_cast<double>(v));
  return buf;
}
// Trailing blanks are cut for display only; the stored text is untouched, and a text of blanks
// gives a line with a single blank.
std::string free_format(const std::string& v) {
  const std::size_t end = v.find_last_not_of(' ');
  std::string line(1, ' ');
  if (end != std::string::npos) line.append(v, 0, end + 1);
  return line;
}

template <class T>
void print_forward(const list<T>& l) {
  for (node<T>* p = l.first; p != nullptr; p = p->next) platform::current().write_line(free_format(p->value));
}

// Follows the back links from the last node, so it depends on previous being kept right by every
// insertion and removal.
template <class T>
void print_backward(const list<T>& l) {
  for (node<T>* p = l.last; p != nullptr; p = p->previous)
    platform::current().write_line(free_format(p->value));
}

// The value at position i, or the given substitute when there is no such position. The accessors
// below use it so that empty lists need no separate test.
template <class T>
T element(const list<T>& l, int i, T outside) {
  node<T>* n = at(l, i);
  return n != nullptr ? n->value : outside;
}

}  // namespace

// Integers.
void null_list_int(list_int& l) { make_empty(l); }
void clear_list_int(list_int& l) { make_empty(l); }
int list_len_int(const list_int& l) { return l.count; }
int indexof_int(const list_int& l, int value, int k) { return index_of(l, value, k); }
int maxloc_int(const list_int& l) {
  return extreme_location(l, [](int a, int b) { return a > b; });
}
int minloc_int(const list_int& l) {
  return extreme_location(l, [](int a, int b) { return a < b; });
}
// An empty list gives location 0, which element turns into 0. That result looks the same as a
// stored 0, so the length has to be checked where the difference matters.
int max_int(const list_int& l) { return element(l, maxloc_int(l), 0); }
int min_int(const list_int& l) { return element(l, minloc_int(l), 0); }
void add_to_last_int(list_int& l, int value) { add_last(l, value); }
void add_to_first_int(list_int& l, int value) { add_first(l, value); }
void remove_last_int(list_int& l, int& value) { remove_last_node(l, value); }
void remove_first_int(list_int& l, int& value) { remove_first_node(l, value); }
// Gives 0 outside the list. The breadth-first walk reads its depth queue this way after emptying
// it, and then stops on the length of the node queue.
int show_element_int(const list_int& l, int i) { return element(l, i, 0); }
void substitute_int(list_int& l, int i, int& value) { substitute_value(l, i, value); }
void insert_after_int(list_int& l, int i, int value) { insert_after_position(l, i, value); }
void remove_int(list_int& l, int i, int& value) { remove_position(l, i, value); }
void reverse_list_int(list_int& l) { reverse(l); }
list_int copy_list_int(const list_int& l) { return copy(l); }
list_int join_list_int(const list_int& a, const list_int& b) { return join(a, b); }
void list2array_int(const list_int& l, std::vector<int>& array) { to_array(l, array); }
// Replaces the contents of the list: the old nodes are released before the array is appended in
// order.
void array2list_int(std::span<const int> array, list_int& l) {
  make_empty(l);
  for (int v : array) add_last(l, v);
}
void remove_duplicates_int(list_int& l) { remove_duplicate_values(l); }
void print_list_int(const list_int& l) { print_forward(l); }
void rprint_list_int(const list_int& l) { print_backward(l); }

// Single-precision reals.
void null_list_real(list_real& l) { make_empty(l); }
void clear_list_real(list_real& l) { make_empty(l); }
int list_len_real(const list_real& l) { return l.count; }
// Equality is exact, with no tolerance, so a value that went through different arithmetic may not
// be found.
int indexof_real(const list_real& l, float value, int k) { return index_of(l, value, k); }
int maxloc_real(const list_real& l) {
  return extreme_location(l, [](float a, float b) { return a > b; });
}
int minloc_real(const list_real& l) {
  return extreme_location(l, [](float a, float b) { return a < b; });
}
// Walks the list once to locate the maximum and again to fetch it.
float max_real(const list_real& l) { return element(l, maxloc_real(l), 0.0f); }
float min_real(const list_real& l) { return element(l, minloc_real(l), 0.0f); }
void add_to_last_real(list_real& l, float value) { add_last(l, value); }
void add_to_first_real(list_real& l, float value) { add_first(l, value); }
void remove_last_real(list_real& l, float& value) { remove_last_node(l, value); }
void remove_first_real(list_real& l, float& value) { remove_first_node(l, value); }
float show_element_real(const list_real& l, int i) { return element(l, i, 0.0f); }
void substitute_real(list_real& l, int i, float& value) { substitute_value(l, i, value); }
void insert_after_real(list_real& l, int i, float value) { insert_after_position(l, i, value); }
void remove_real(list_real& l, int i, float& value) { remove_position(l, i, value); }
void reverse_list_real(list_real& l) { reverse(l); }
list_real copy_list_real(const list_real& l) { return copy(l); }
list_real join_list_real(const list_real& a, const list_real& b) { return join(a, b); }
void list2array_real(const list_real& l, std::vector<float>& array) { to_array(l, array); }
void array2list_real(std::span<const float> array, list_real& l) {
  make_empty(l);
  for (float v : array) add_last(l, v);
}
void remove_duplicates_real(list_real& l) { remove_duplicate_values(l); }
void print_list_real(const list_real& l) { print_forward(l); }
void rprint_list_real(const list_real& l) { print_backward(l); }

// Texts.
void null_list_char(list_char& l) { make_empty(l); }
void clear_list_char(list_char& l) { make_empty(l); }
int list_len_char(const list_char& l) { return l.count; }
int indexof_char(const list_char& l, std::string_view value, int k) {
  return index_of(l, fixed_text(value), k);
}
void add_to_last_char(list_char& l, std::string_view value) { add_last(l, fixed_text(value)); }
void add_to_first_char(list_char& l, std::string_view value) { add_first(l, fixed_text(value)); }
void remove_last_char(list_char& l, std::string& value) { remove_last_node(l, value); }
void remove_first_char(list_char& l, std::string& value) { remove_first_node(l, value); }
// The substitute for a missing position passes through fixed_text as well, so it has the same form
// as a stored text.
std::string show_element_char(const list_char& l, int i) { return element(l, i, fixed_text("")); }
void substitute_char(list_char& l, int i, std::string& value) {
  std::string stored = fixed_text(value);
  // Checked before anything is handed back, so that a position outside the list leaves the
  // caller's text as it was, not refitted.
  if (at(l, i) == nullptr) return;
  substitute_value(l, i, stored);
  // After the exchange, stored holds the text that was in the list.
  value = stored;
}
void insert_after_char(list_char& l, int i, std::string_view value) {
  insert_after_position(l, i, fixed_text(value));
}
void remove_char(list_char& l, int i, std::string& value) { remove_position(l, i, value); }
void reverse_list_char(list_char& l) { reverse(l); }
list_char copy_list_char(const list_char& l) { return copy(l); }
list_char join_list_char(const list_char& a, const list_char& b) { return join(a, b); }
void list2array_char(const list_char& l, std::vector<std::string>& array) { to_array(l, array); }
void array2list_char(std::span<const std::string> array, list_char& l) {
  make_empty(l);
  // The texts come from the caller in any length, so each is brought to the fixed form before it
  // is stored.
  for (const std::string& v : array) add_last(l, fixed_text(v));
}
void remove_duplicates_char(list_char& l) { remove_duplicate_values(l); }
void print_list_char(const list_char& l) { print_forward(l); }
void rprint_list_char(const list_char& l) { print_backward(l); }

}  // namespace double_linked_list
