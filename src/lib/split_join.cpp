// Split a separated text into list items, and join list items into a fixed-length text.
#include "lib/split_join.hpp"

#include <charconv>

#include "lib/fortran_format.hpp"  // for free-format reading and writing of numbers
#include "lib/text_routines.hpp"   // for len_trim and trim_right

namespace split_join {
namespace {

constexpr std::size_t kWordLength = 200;

// The first value of a word read in free format; 0 when it is not a number.
int word_to_int(std::string_view word) {
  const auto values = fortran::read_ints(word, 1);
  return values ? static_cast<int>((*values)[0]) : 0;
}

float word_to_real(std::string_view word) {
  const auto values = fortran::read_reals(word, 1);
  return values ? static_cast<float>((*values)[0]) : 0.0f;
}

// A number as a free-format item: one leading blank, then its shortest exact form.
std::string free_item(int value) {
  std::string text(1, ' ');
  text += fortran::free_int(value);
  return text;
}

std::string free_item(float value) {
  char buf[48];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  std::string text(buf, result.ptr);
  if (text.find_first_of(".ein") == std::string::npos) text += ".0";
  return text.insert(0, 1, ' ');
}

// text = item 1, then for each further item: text without its trailing blanks, the whole separator,
// the item; every step is cut to the text's length.
void join_texts(std::string_view separator, const std::vector<std::string>& items, std::string& text) {
  const std::size_t length = text.size();
  text.assign(length, ' ');
  auto assign_cut = [&](const std::string& value) {
    text.assign(length, ' ');
    text.replace(0, std::min(length, value.size()), value, 0, std::min(length, value.size()));
  };
  if (items.empty()) return;
  assign_cut(items.front());
  for (std::size_t i = 1; i < items.size(); ++i) {
    std::string joined(lib::trim_right(text));
    joined.append(separator);
    joined.append(items[i]);
    assign_cut(joined);
  }
}

}  // namespace

std::vector<std::string> split_items(std::string_view separator, std::string_view text) {
  const char s = separator.empty() ? ' ' : separator.front();
  const auto n = static_cast<std::size_t>(lib::len_trim(text));
  std::vector<std::string> items;
  std::string word;
  char previous = s;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = text[i];
    if (c != s) {
      if (word.size() < kWordLength) word.push_back(c);
      previous = c;
    }
    if ((c == s && previous != s) || i + 1 == n) {
      items.push_back(word);
      word.clear();
      previous = c;
    }
  }
  return items;
}

void split_int(std::string_view separator, std::string_view text, double_linked_list::list_int& list) {
  for (const std::string& word : split_items(separator, text))
    double_linked_list::add_to_last_int(list, word_to_int(word));
}

void split_real(std::string_view separator, std::string_view text, double_linked_list::list_real& list) {
  for (const std::string& word : split_items(separator, text))
    double_linked_list::add_to_last_real(list, word_to_real(word));
}

void split_char(std::string_view separator, std::string_view text, double_linked_list::list_char& list) {
  for (const std::string& word : split_items(separator, text))
    double_linked_list::add_to_last_char(list, word);
}

void join_int(std::string_view separator, const double_linked_list::list_int& list, std::string& text) {
  std::vector<std::string> items;
  for (int i = 1; i <= double_linked_list::list_len_int(list); ++i)
    items.push_back(free_item(double_linked_list::show_element_int(list, i)));
  join_texts(separator, items, text);
}

void join_real(std::string_view separator, const double_linked_list::list_real& list, std::string& text) {
  std::vector<std::string> items;
  for (int i = 1; i <= double_linked_list::list_len_real(list); ++i)
    items.push_back(free_item(double_linked_list::show_element_real(list, i)));
  join_texts(separator, items, text);
}

void join_char(std::string_view separator, const double_linked_list::list_char& list, std::string& text) {
  std::vector<std::string> items;
  for (int i = 1; i <= double_linked_list::list_len_char(list); ++i)
    items.emplace_back(lib::trim_right(double_linked_list::show_element_char(list, i)));
  join_texts(separator, items, text);
}

}  // namespace split_join
