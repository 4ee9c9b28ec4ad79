// Stable selection sort of keys with a companion array.
#include "lib/key_sort.hpp"

#include <algorithm>
#include <vector>

namespace vector_sort {
namespace {

// Fixed-width text order: a shorter text compares as if padded with blanks.
bool text_less(const std::string& a, const std::string& b) {
  const std::size_t width = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < width; ++i) {
    // The cast makes bytes above 127 sort after ASCII whether or not char is signed. "C1" against
    // "C10" is decided at index 2, where the padding blank (32) is below '0' (48), so "C1" comes
    // first.
    const auto ca = static_cast<unsigned char>(i < a.size() ? a[i] : ' ');
    const auto cb = static_cast<unsigned char>(i < b.size() ? b[i] : ' ');
    if (ca != cb) return ca < cb;
  }
  // Reached when both texts agree over the padded width, so "AB" and "AB  " are ties and keep
  // their order of entry.
  return false;
}

template <class K>
bool key_less(const K& a, const K& b) {
  if constexpr (std::is_same_v<K, std::string>)
    return text_less(a, b);
  else
    return a < b;
}

// The order in which the selection takes the elements: at each step the smallest (largest) key
// among those not yet taken, the lowest index on ties.
template <class K>
std::vector<std::size_t> selection_order(std::span<const K> keys, bool ascending) {
  const std::size_t n = keys.size();
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> order;
  order.reserve(n);
  for (std::size_t p = 0; p < n; ++p) {
    // The value n is no valid index and stands for "nothing chosen yet" until the first untaken
    // element is met.
    std::size_t best = n;
    for (std::size_t i = 0; i < n; ++i) {
      if (taken[i]) continue;
      // The comparison is strict in both directions: descending swaps the arguments instead of
      // negating the result, so a tie never replaces an earlier index. Keys 3, 1, 3 give the order
      // 0, 2, 1 when descending and 1, 0, 2 when ascending.
      if (best == n || (ascending ? key_less(keys[i], keys[best]) : key_less(keys[best], keys[i]))) best = i;
    }
    taken[best] = true;
    order.push_back(best);
  }
  return order;
}

// Element p of the result comes from index order[p]. The values must be at least as many as the
// entries of the order; further ones stay where they are.
template <class T>
void apply_order(std::span<T> values, const std::vector<std::size_t>& order) {
  // The copy is needed because a position can be overwritten before its old value has been used.
  // Moving out of it is sound since each index occurs once in the order.
  std::vector<T> copy(values.begin(), values.end());
  for (std::size_t p = 0; p < order.size(); ++p) values[p] = std::move(copy[order[p]]);
}

std::size_t trimmed_length(const std::string& text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string::npos ? 0 : last + 1;
}

// The same permutations go to keys and companions, so a pair never separates. Without companions
// the pointer is null and only the keys move.
template <class K, class C>
void sort_keys(std::span<K> keys, std::span<C>* companions, bool ascending, bool lexical) {
  const std::vector<std::size_t> order = selection_order<K>(keys, ascending);
  apply_order(keys, order);
  if (companions != nullptr) apply_order(*companions, order);
  if constexpr (std::is_same_v<K, std::string>) {
    if (lexical) return;
    // Indices here refer to the keys as the first pass left them, hence the fresh start from 0, 1,
    // 2 and so on.
    std::vector<std::size_t> by_length(keys.size());
    for (std::size_t i = 0; i < by_length.size(); ++i) by_length[i] = i;
    // Stability carries the first pass into each length. C10, C2, C1 leaves the first pass as C1,
    // C10, C2 with lengths 2, 3, 2; by_length becomes 0, 2, 1 and the result is C1, C2, C10. The
    // keys stay in place until the sort of indices has finished.
    std::stable_sort(by_length.begin(), by_length.end(), [&](std::size_t a, std::size_t b) {
      return trimmed_length(keys[a]) < trimmed_length(keys[b]);
    });
    apply_order(keys, by_length);
    if (companions != nullptr) apply_order(*companions, by_length);
  }
}

template <class K>
void sort_alone(std::span<K> keys, bool ascending, bool lexical = true) {
  // The int only fills the companion type, which a null pointer gives the compiler no way to
  // deduce.
  sort_keys<K, int>(keys, nullptr, ascending, lexical);
}

template <class K, class C>
void sort_with(std::span<K> keys, std::span<C> companions, bool ascending, bool lexical = true) {
  sort_keys<K, C>(keys, &companions, ascending, lexical);
}

}  // namespace

void vectsort_int_int(std::span<int> keys, std::span<int> companions, bool ascending) {
  sort_with(keys, companions, ascending);
}
void vectsort_int_int(std::span<int> keys, bool ascending) { sort_alone(keys, ascending); }
void vectsort_int8_int(std::span<std::int64_t> keys, std::span<int> companions, bool ascending) {
  sort_with(keys, companions, ascending);
}
void vectsort_int8_int(std::span<std::int64_t> keys, bool ascending) { sort_alone(keys, ascending); }
void vectsort_real_real(std::span<float> keys, std::span<float> companions, bool ascending) {
  sort_with(keys, companions, ascending);
}
void vectsort_real_real(std::span<float> keys, bool ascending) { sort_alone(keys, ascending); }
void vectsort_int_real(std::span<int> keys, std::span<float> companions, bool ascending) {
  sort_with(keys, companions, ascending);
}
void vectsort_real_int(std::span<float> keys, std::span<int> companions, bool ascending) {
  sort_with(keys, companions, ascending);
}
void vectsort_int_char(std::span<int> keys, std::span<std::string> companions, bool ascending) {
  sort_with(keys, companions, ascending);
}
void vectsort_real_char(std::span<float> keys, std::span<std::string> companions, bool ascending) {
  sort_with(keys, companions, ascending);
}
void vectsort_char_char(std::span<std::string> keys, std::span<std::string> companions, bool ascending,
                        bool lexical) {
  sort_with(keys, companions, ascending, lexical);
}
void vectsort_char_char(std::span<std::string> keys, bool ascending, bool lexical) {
  sort_alone(keys, ascending, lexical);
}
void vectsort_char_int(std::span<std::string> keys, std::span<int> companions, bool ascending, bool lexical) {
  sort_with(keys, companions, ascending, lexical);
}
void vectsort_char_real(std::span<std::string> keys, std::span<float> companions, bool ascending,
                        bool lexical) {
  sort_with(keys, companions, ascending, lexical);
}

}  // namespace vector_sort
