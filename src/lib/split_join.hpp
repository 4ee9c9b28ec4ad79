// Cutting a separated text into the items of a linked list, and joining a list's items into a text.
//
// Usual usage:
//   double_linked_list::list_int values;
//   split_join::split_int(",", "1,2,,3", values);   // appends 1, 2, 3
//   std::string line(80, ' ');
//   split_join::join_int(", ", values, line);        // " 1, 2, 3" blank-padded to 80
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/linked_list.hpp"  // for list_int, list_real, list_char

namespace split_join {

// Items of the text cut at the first character of the separator (a blank when the separator is
// empty): runs of separators count as one, leading separators give no item, a separator run at the
// very end gives one last empty item, and an item keeps at most 200 characters.
std::vector<std::string> split_items(std::string_view separator, std::string_view text);

// The items are appended to the list, which is not emptied first. A word that does not read as a
// number gives 0.
void split_int(std::string_view separator, std::string_view text, double_linked_list::list_int& list);
void split_real(std::string_view separator, std::string_view text, double_linked_list::list_real& list);
void split_char(std::string_view separator, std::string_view text, double_linked_list::list_char& list);

// text (kept at its length: cut or blank-padded) becomes the items joined by the whole separator
// text; numbers are written in free format (one leading blank), texts without trailing blanks.
// An empty list gives a blank text.
void join_int(std::string_view separator, const double_linked_list::list_int& list, std::string& text);
void join_real(std::string_view separator, const double_linked_list::list_real& list, std::string& text);
void join_char(std::string_view separator, const double_linked_list::list_char& list, std::string& text);

}  // namespace split_join
