// Fixed-width text routines: every edit keeps the text's length and pads with blanks on the right.
#include "lib/text_routines.hpp"

#include <algorithm>
#include <cstdio>

#include "platform/platform.hpp"  // for the clock of printdatim

namespace lib {
namespace {

constexpr char kBlank = ' ';

bool is_quote(char c) { return c == '"' || c == '\''; }

// Moves the first non-blank character to position 1, refilling the right end with blanks.
void shift_to_first_nonblank(std::string& text) {
  // The search stops at blanks alone, so a leading tab counts as text here; an all-blank text is
  // left as it is.
  const auto first = text.find_first_not_of(kBlank);
  if (first == std::string::npos || first == 0) return;
  text.erase(0, first);
  text.append(first, kBlank);
}

// Removes the character at index i (0-based), refilling the right end with one blank.
void remove_at(std::string& text, std::size_t i) {
  text.erase(i, 1);
  text.push_back(kBlank);
}

// Blank-converts no-break spaces, tabs, NULs and carriage returns in the first n characters.
void blank_control_characters(std::string& text, std::size_t n) {
  // The unsigned cast matters: where char is signed, byte 160 would read as negative and never
  // match.
  for (std::size_t i = 0; i < n && i < text.size(); ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code == 160 || code == 9 || code == 0 || code == 13) text[i] = kBlank;
  }
}

// Blanks everything from the first exclamation mark.
void cut_comment(std::string& text) {
  const auto mark = text.find('!');
  // Removed and filled counts are equal, which keeps the length; the mark is honoured even between
  // quotes.
  if (mark != std::string::npos) text.replace(mark, text.size() - mark, text.size() - mark, kBlank);
}

void reduce_blank_runs(std::string& text) {
  // A run worth reducing needs two blanks and a character after them, hence three characters at
  // least.
  if (len_trim(text) < 3) return;
  std::size_t i = 1;
  // A run is reduced by deleting the blanks that follow its first blank.
  while (i < static_cast<std::size_t>(len_trim(text))) {
    if (text[i] == kBlank && text[i - 1] == kBlank)
      remove_at(text, i);
    else
      ++i;
  }
}

}  // namespace

int len_trim(std::string_view text) {
  const auto last = text.find_last_not_of(kBlank);
  return last == std::string_view::npos ? 0 : static_cast<int>(last) + 1;
}

// The result is a view into the caller's characters and is valid only as long as they are.
std::string_view trim_right(std::string_view text) {
  return text.substr(0, static_cast<std::size_t>(len_trim(text)));
}

std::string_view trim(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  return trim_right(text.substr(first));
}

std::string fit(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, std::min(width, text.size())));
  s.resize(width, ' ');
  return s;
}

void lc2uc(std::string& text) {
  // Only the ASCII letters change, whatever the locale; accented letters keep their bytes.
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
}

void uc2lc(std::string& text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
}

// The second shift is needed because a leading tab or NUL stops the first one and becomes a blank
// only afterwards. With a tab, "x ! y" gives "x": the tab is blanked, x moves to the front, and
// the comment is cut last.
void charemoveleft(std::string& text) {
  const int n = len_trim(text);
  if (n == 0) return;
  shift_to_first_nonblank(text);
  blank_control_characters(text, static_cast<std::size_t>(n));
  shift_to_first_nonblank(text);
  cut_comment(text);
}

// Characters keep their columns, since nothing is shifted.
void charemovenoleft(std::string& text) {
  const int n = len_trim(text);
  if (n == 0) return;
  blank_control_characters(text, static_cast<std::size_t>(n));
  cut_comment(text);
}

void charemovenul(std::string& text) {
  for (char& c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code == 0 || code == 254 || code == 255) c = kBlank;
  }
}

// Starts at index 1, so one leading blank survives: " a b" becomes " ab". Texts with a trimmed
// length under 3 are left alone.
void blankremove(std::string& text) {
  if (len_trim(text) < 3) return;
  std::size_t i = 1;
  while (i < static_cast<std::size_t>(len_trim(text))) {
    if (text[i] == kBlank)
      remove_at(text, i);
    else
      ++i;
  }
}

void multiblanks_remove(std::string& text) { reduce_blank_runs(text); }

void remove_dble_space(std::string& text) {
  // Tabs must become blanks first, so that a tab beside a blank counts as a run.
  charemovenoleft(text);
  reduce_blank_runs(text);
}

int nbwords(std::string_view text) {
  const int n = len_trim(text);
  if (n == 0) return 0;
  // A word is counted where a non-blank follows a blank; the first character has no predecessor
  // and is tested apart.
  int count = text[0] != kBlank ? 1 : 0;
  for (int i = 1; i < n; ++i)
    if (text[i] != kBlank && text[i - 1] == kBlank) ++count;
  return count;
}

int nbm(std::string_view text) { return nbwords(text); }

void last_word(std::string& text) {
  const int n = len_trim(text);
  if (n < 2) return;
  // Searching back from the last non-blank character skips the padding. In "ab cd  " n is 5 and
  // the blank is at index 2, so "cd" is copied out before the text is cleared.
  const auto blank = text.find_last_of(kBlank, static_cast<std::size_t>(n - 1));
  if (blank == std::string::npos) return;
  const std::string word = text.substr(blank + 1, static_cast<std::size_t>(n) - blank - 1);
  text.replace(0, text.size(), text.size(), kBlank);
  text.replace(0, word.size(), word);
}

void last_word_remove(std::string& text) {
  const int n = len_trim(text);
  if (n == 0) return;
  const auto blank = text.find_last_of(kBlank, static_cast<std::size_t>(n - 1));
  // A single word starting at position 1 has no blank before it and stays.
  if (blank == std::string::npos) return;
  text.replace(blank, text.size() - blank, text.size() - blank, kBlank);
}

void removequotes(std::string& text) {
  charemoveleft(text);
  if (text.empty()) return;
  // At most one quote goes from each end, since a blanked quote no longer matches the second test.
  if (text[0] == '"') text[0] = kBlank;
  if (text[0] == '\'') text[0] = kBlank;
  const int n = len_trim(text);
  // Index 0 stands in when the text has become all blank, as after a lone quote; n - 1 would be
  // out of range.
  const std::size_t last = n == 0 ? 0 : static_cast<std::size_t>(n - 1);
  if (text[last] == '"') text[last] = kBlank;
  if (text[last] == '\'') text[last] = kBlank;
  charemoveleft(text);
}

void removequotes_all(std::string& text) {
  charemoveleft(text);
  const int n = len_trim(text);
  // Inner quotes leave a blank behind: a'b becomes a b.
  for (int i = 0; i < n; ++i)
    if (is_quote(text[i])) text[i] = kBlank;
  charemoveleft(text);
}

void replacechar(std::string& text, std::string_view old_text, std::string_view new_text) {
  const std::size_t m = old_text.size();
  const std::size_t n = static_cast<std::size_t>(len_trim(text));
  // Equal lengths are required so that no character moves and n stays valid through the loop.
  if (m != new_text.size() || m == 0 || n < m) return;
  // The scan advances by one even after a replacement, so new characters can take part in the next
  // match: "aaa" with "aa" to "ba" ends as "bba".
  for (std::size_t i = 0; i + m <= n; ++i)
    if (text.compare(i, m, old_text) == 0) text.replace(i, m, new_text);
}

void replace_1_char(std::string& text, char old_char, char new_char) {
  const int n = len_trim(text);
  for (int i = 0; i < n; ++i)
    if (text[i] == old_char) text[i] = new_char;
}

void rmchar(std::string& text, std::string_view pattern) {
  const std::size_t m = pattern.size();
  const std::size_t n = static_cast<std::size_t>(len_trim(text));
  if (m == 0 || n < m) return;
  // Matches are blanked in place and the gap is not closed.
  for (std::size_t i = 0; i + m <= n; ++i)
    if (text.compare(i, m, pattern) == 0) text.replace(i, m, m, kBlank);
}

void insert_char(std::string_view input, std::string& output, std::string_view pattern) {
  constexpr std::size_t kOutputLength = 999;
  constexpr std::size_t kLongestInput = 979;
  constexpr int kMostInsertions = 20;
  // The input must not view output, which is overwritten before the input is read.
  output.assign(kOutputLength, kBlank);
  output.replace(0, std::min(input.size(), kOutputLength), input.substr(0, kOutputLength));
  // 979 characters plus 20 insertions make 999, so no input character is pushed off the end.
  if (input.size() > kLongestInput || input.size() < pattern.size() || pattern.empty()) return;
  std::size_t search = 0;
  for (int k = 0; k < kMostInsertions; ++k) {
    const auto found = output.find(pattern, search);
    if (found == std::string::npos) return;
    output.insert(found, 1, kBlank);
    output.resize(kOutputLength);
    // The match now starts at found + 1, so the search resumes one past its first character. For
    // "a=b" and "=", found is 1, the text becomes "a =b" and the search goes on from 3.
    search = found + 2;
  }
}

int slash_present(std::string_view text, std::string_view separators) {
  const auto n = static_cast<std::size_t>(len_trim(text));
  if (n == 0) return 0;
  // Any one character of separators matches, and the position is 1-based: "a/b/c" with "/" gives
  // 4, the length of the part up to and including the last slash.
  const auto pos = text.substr(0, n).find_last_of(separators);
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

void slash_present(std::string_view text, int& position) { position = slash_present(text); }

void printdatim(std::string& text) {
  const std::string stamp = printdatim();
  // Only the stamp's 23 characters are overwritten; a shorter text receives its beginning.
  text.replace(0, std::min(text.size(), stamp.size()), stamp, 0, std::min(text.size(), stamp.size()));
}

std::string printdatim() {
  const platform::DateTime t = platform::current().now();
  char buf[64];
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d   %02d:%02d:%02d  ", t.day, t.month, t.year, t.hour,
                t.minute, t.second);
  // Ten characters of date, three blanks, eight of time and two blanks make 23.
  return std::string(buf).substr(0, 23);
}

}  // namespace lib
