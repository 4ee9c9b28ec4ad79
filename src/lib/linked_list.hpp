// Doubly linked lists of integers, single-precision reals and 200-character texts, used as
// queues, stacks and growable sequences.
//
// Usual usage:
//   double_linked_list::list_int queue;
//   double_linked_list::add_to_last_int(queue, 7);
//   int front = 0;
//   double_linked_list::remove_first_int(queue, front);
// A list owns its nodes and releases them when it goes out of scope; copies are explicit
// (copy_list_*). Positions count from 1 to count.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace double_linked_list {

// Supplies one owning, doubly linked chain as a template, then names its int, float and
// std::string forms and declares a family of free functions for each. Nodes only carry a value and
// two links, while the list object holds the element count and both ends of the chain and is what
// frees the nodes. Every node hung on a list must therefore come from new and belong to that list
// alone. All links and counters are public, so code that relinks nodes has to keep count, first
// and last in step itself.
template <class T>
struct node {
  T value{};
  node* previous = nullptr;
  // Null ends the chain: release() walks until it meets a null next, so the last node must never
  // link back to an earlier one.
  node* next = nullptr;
};

// The empty state is count 0 with both pointers null; default construction, release() and being
// moved from all lead to it.
template <class T>
struct list {
  int count = 0;
  node<T>* first = nullptr;
  node<T>* last = nullptr;

  list() = default;
  // Copying is deleted because two lists sharing the same first node would each delete the whole
  // chain.
  list(const list&) = delete;
  list& operator=(const list&) = delete;
  list(list&& other) noexcept : count(other.count), first(other.first), last(other.last) {
    // The source is emptied after its pointers are taken, so its destructor finds no nodes and the
    // chain has a single owner.
    other.count = 0;
    other.first = other.last = nullptr;
  }
  list& operator=(list&& other) noexcept {
    // Without this test a self-move would delete the nodes and lose the contents.
    if (this != &other) {
      // The nodes already held are freed before first is overwritten, since nothing else would
      // still reach them.
      release();
      count = other.count;
      first = other.first;
      last = other.last;
      other.count = 0;
      other.first = other.last = nullptr;
    }
    return *this;
  }
  ~list() { release(); }

 private:
  void release() {
    for (node<T>* p = first; p != nullptr;) {
      // The link is read before the delete because p->next no longer exists afterwards.
      node<T>* next = p->next;
      delete p;
      p = next;
    }
    // Resetting the fields leaves a valid empty list, which move assignment can refill and the
    // destructor can release again without effect.
    count = 0;
    first = last = nullptr;
  }
};

// Text elements are stored in this many characters (cut or padded with blanks).
inline constexpr std::size_t text_length = 200;

using node_int = node<int>;
using node_real = node<float>;
using node_char = node<std::string>;
using list_int = list<int>;
using list_real = list<float>;
using list_char = list<std::string>;

// Integers.
void null_list_int(list_int& l);
void clear_list_int(list_int& l);
int list_len_int(const list_int& l);
int indexof_int(const list_int& l, int value, int k = 1);
int max_int(const list_int& l);
int min_int(const list_int& l);
int maxloc_int(const list_int& l);
int minloc_int(const list_int& l);
void add_to_last_int(list_int& l, int value);
void add_to_first_int(list_int& l, int value);
void remove_last_int(list_int& l, int& value);
void remove_first_int(list_int& l, int& value);
int show_element_int(const list_int& l, int i);
// Unlike the value of insert_after_int, this one is a non-const reference: callers must pass a
// variable, not a literal, and the signature allows it to be changed.
void substitute_int(list_int& l, int i, int& value);
void insert_after_int(list_int& l, int i, int value);
void remove_int(list_int& l, int i, int& value);
void reverse_list_int(list_int& l);
// The result arrives by value and owns its nodes, so a caller that discards it also frees them.
list_int copy_list_int(const list_int& l);
list_int join_list_int(const list_int& a, const list_int& b);
void list2array_int(const list_int& l, std::vector<int>& array);
void array2list_int(std::span<const int> array, list_int& l);
void remove_duplicates_int(list_int& l);
void print_list_int(const list_int& l);
void rprint_list_int(const list_int& l);

// Single-precision reals.
void null_list_real(list_real& l);
void clear_list_real(list_real& l);
int list_len_real(const list_real& l);
int indexof_real(const list_real& l, float value, int k = 1);
float max_real(const list_real& l);
float min_real(const list_real& l);
int maxloc_real(const list_real& l);
int minloc_real(const list_real& l);
void add_to_last_real(list_real& l, float value);
void add_to_first_real(list_real& l, float value);
void remove_last_real(list_real& l, float& value);
void remove_first_real(list_real& l, float& value);
float show_element_real(const list_real& l, int i);
void substitute_real(list_real& l, int i, float& value);
void insert_after_real(list_real& l, int i, float value);
void remove_real(list_real& l, int i, float& value);
void reverse_list_real(list_real& l);
list_real copy_list_real(const list_real& l);
list_real join_list_real(const list_real& a, const list_real& b);
void list2array_real(const list_real& l, std::vector<float>& array);
void array2list_real(std::span<const float> array, list_real& l);
void remove_duplicates_real(list_real& l);
void print_list_real(const list_real& l);
void rprint_list_real(const list_real& l);

// Texts (values returned with their 200 characters).
void null_list_char(list_char& l);
void clear_list_char(list_char& l);
int list_len_char(const list_char& l);
int indexof_char(const list_char& l, std::string_view value, int k = 1);
void add_to_last_char(list_char& l, std::string_view value);
void add_to_first_char(list_char& l, std::string_view value);
void remove_last_char(list_char& l, std::string& value);
void remove_first_char(list_char& l, std::string& value);
std::string show_element_char(const list_char& l, int i);
void substitute_char(list_char& l, int i, std::string& value);
void insert_after_char(list_char& l, int i, std::string_view value);
void remove_char(list_char& l, int i, std::string& value);
void reverse_list_char(list_char& l);
list_char copy_list_char(const list_char& l);
list_char join_list_char(const list_char& a, const list_char& b);
void list2array_char(const list_char& l, std::vector<std::string>& array);
// The span needs contiguous std::string objects; an array of string views or literals does not
// convert to it.
void array2list_char(std::span<const std::string> array, list_char& l);
void remove_duplicates_char(list_char& l);
void print_list_char(const list_char& l);
void rprint_list_char(const list_char& l);

}  // namespace double_linked_list
