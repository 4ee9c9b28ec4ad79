// Cleaning, testing and editing of fixed-width, blank-padded texts.
//
// A text is a std::string whose size() is its declared length. Every editing routine works in
// place and never changes that length: characters removed or shifted out are replaced by blanks
// at the right end. Only the blank (code 32) is a blank; tabs and other control characters are
// ordinary characters unless a routine turns them into blanks. Positions returned are counted from 1.
//
// Usual usage when reading a line:
//   std::string line = ...;        // as read, padded or not
//   lib::charemoveleft(line);      // left-justified, tabs gone, "!" comment cut
//   lib::lc2uc(line);              // keywords are compared upper-case
#pragma once

#include <string>
#include <string_view>

namespace lib {

// Position of the last non-blank character (0 for an all-blank or empty text).
int len_trim(std::string_view text);
// The text without its trailing blanks.
std::string_view trim_right(std::string_view text);
// The text without its leading and trailing blanks.
std::string_view trim(std::string_view text);
// The text cut or blank-padded to exactly width characters.
std::string fit(std::string_view text, std::size_t width);

void lc2uc(std::string& text);
void uc2lc(std::string& text);

// Left-justifies, turns no-break spaces, tabs, NULs and carriage returns into blanks, and blanks
// everything from the first "!" (a comment sign wherever it stands).
void charemoveleft(std::string& text);
// The same cleaning, leading blanks kept.
void charemovenoleft(std::string& text);
// Characters of code 0, 254 and 255 become blanks over the whole length.
void charemovenul(std::string& text);

// Removes every blank after position 1 (texts shorter than 3 characters untouched).
void blankremove(std::string& text);
// Reduces every run of blanks, a leading run included, to one blank.
void multiblanks_remove(std::string& text);
// charemovenoleft followed by multiblanks_remove.
void remove_dble_space(std::string& text);

// Number of blank-separated words.
int nbwords(std::string_view text);
int nbm(std::string_view text);

// Keeps only the last word, moved to position 1.
void last_word(std::string& text);
// Removes the last word and the blank before it.
void last_word_remove(std::string& text);

// Cleans the text (charemoveleft) and strips one quote (' or ") at each end.
void removequotes(std::string& text);
// Cleans the text and blanks every quote.
void removequotes_all(std::string& text);

// Replaces every occurrence of old_text by new_text (same lengths only).
void replacechar(std::string& text, std::string_view old_text, std::string_view new_text);
// Every old_char within the trimmed length becomes new_char.
void replace_1_char(std::string& text, char old_char, char new_char);
// Overwrites every occurrence of the pattern with blanks.
void rmchar(std::string& text, std::string_view pattern);
// output becomes a 999-character copy of input with a blank put before each occurrence of the
// pattern, at most 20 times.
void insert_char(std::string_view input, std::string& output, std::string_view pattern);

// Position of the last folder separator ("/" or "\\" unless the caller names the system's own) within
// the trimmed length; 0 when there is none.
int slash_present(std::string_view text, std::string_view separators = "/\\");
void slash_present(std::string_view text, int& position);

// "dd/mm/yyyy   hh:mm:ss  " from the platform clock into the first 23 characters of text
// (a shorter text receives what fits).
void printdatim(std::string& text);
// The same 23 characters as a new text.
std::string printdatim();

}  // namespace lib
