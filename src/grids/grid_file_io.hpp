// Shared pieces of the grid file readers and writers: unit conversions, message streams, the
// checked closing of an output file and the splitting of value lines into words.
#pragma once

#include <algorithm>
#include <fstream>
#include <memory>  // for unique_ptr: a text buffer not cleared before it is read into
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "grids/block_writer.hpp"  // for write_blocks
#include "shell/filemodule.hpp"    // for FileStream, FileOutcome
#include "shell/writers.hpp"       // for write

namespace grids::fileio {

inline constexpr double bohr = 0.52917706;              // Angstrom per bohr
inline constexpr double per_bohr = 1.8897266635103194;  // bohr per Angstrom
inline constexpr filemodule::Stream grid_unit = filemodule::Stream{31};

// bohr^n for n = 0..6, by repeated multiplication.
double bohr_power(int n);

// The text without leading and trailing blanks.
std::string trim(std::string_view text);
// The text cut or blank-padded to n characters.
std::string fit(std::string_view text, std::size_t n);
// The property code padded to four characters (codes are compared that way).
std::string code4(std::string_view code);
// What a "W   " grid of the plane or cylinder mask commands holds ("plane mask, ..."); empty for
// the distance grids of MASK, whose titles name the distance.
std::string shape_mask_title();

// Flushes and closes the file of a unit; when the stream failed at any point (a full disk, a removed
// device) the run ends with a message naming the file instead of reporting it written. The file
// written, under the name it took (a dated one when a file came to its name while it was written);
// a failure without words when the unit was not open.
filemodule::FileOutcome close_checked(filemodule::Stream unit, std::string_view what);
// The same for a stream the caller owns.
void close_checked(filemodule::FileStream& out, std::string_view name, std::string_view what);
// Ends the run: the file could not be written, for the reason the file code gave.
[[noreturn]] void write_failed(std::string_view name, std::string_view what,
                               const filemodule::FileOutcome& why);
// Ends the run for a grid file that cannot be read: the three texts, the last followed by the file open
// on the unit, the line last read from it (the missing next one when at_end) and the field expected.
// Readers of a text block give the file position just after what they took (taken_position()).
[[noreturn]] void read_failed(filemodule::Stream unit, std::string_view field, bool at_end,
                              std::string_view text1, std::string_view text2, std::string_view text3,
                              long long taken = -1);
// The same for a file read through a stream of the reader's own, whose line number it counts.
[[noreturn]] void read_failed_at(std::string_view file, long line, std::string_view field,
                                 std::string_view text1, std::string_view text2, std::string_view text3);

// The next line of the grid file open on the unit (its line end removed): a line past the bound of
// the lines of grid files ends the run naming the file and the line. False at the end of the file.
bool read_grid_line(filemodule::Stream unit, std::string& line);

// A number of a grid file: a word parse_real reads whose value is finite. NaN, an infinity or a
// value beyond the range of a double is no value of a grid (nor a position of one of its atoms),
// which every grid reader refuses.
std::optional<double> grid_number(std::string_view word);

// Words of a line separated by blanks, tabs or commas.
std::vector<std::string> split_words(std::string_view line);
// A line holding an integer count followed by n finite reals (blank- or comma-separated).
struct CountAndReals {
  long long count = 0;
  std::vector<double> values;
};
std::optional<CountAndReals> read_count_and_reals(std::string_view line, std::size_t n);

// The written form of a number: whether it has a decimal point, how many digits follow it, whether
// it has an exponent and how many digits that holds ("0.27000E-01": point, 5, exponent, 2).
struct NumberLayout {
  bool point = false;
  int decimals = 0;
  bool exponent = false;
  int exponent_digits = 0;
  bool plain = true;  // false for a word that is no number of these forms
};
NumberLayout number_layout(std::string_view word);

// A file that ends inside its last value (no line end or blank after it) may have been cut inside
// that value, which then reads as another number ("0.27000E-01" cut to "0.27000" reads 100 times
// too large). When the values before it share one layout (decimals and exponent), the last value
// must have that layout too; values of free layouts (no two alike) cannot be judged and are taken,
// and so is a last value that reads as zero ("0") after values whose layout begins every value
// other than zero with a digit 1 to 9 (1.23456E-03): there it can only be a zero, cut or whole.
// `values` is the number of values the file holds, the last `values` words of the file. Returns the
// last word and a value before it when the last is cut short; the stream is left where it was.
struct CutValue {
  std::string last;  // the last word of the file
  std::string like;  // a value before it, in the layout of the others
};
std::optional<CutValue> value_cut_at_end(std::istream& in, std::size_t values);

// The rest of a unit's file read into memory at once and handed out as views, so that readers of
// large value blocks parse without copying a line or a word. When it ends, the unit is left just
// after the last line taken from it, where a reader going line by line would have left it.
class TextBlock {
 public:
  explicit TextBlock(filemodule::Stream unit);
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;
  ~TextBlock();
  // The next line, without its end ("\n", and a "\r" before it). False at the end of the file.
  bool next_line(std::string_view& line);
  // The next word (blanks, tabs, carriage returns and commas separate words; a word does not run
  // over a line end). With stop_at_slash, a "/" ends the words as it ends a list-directed read.
  bool next_word(std::string_view& word, bool stop_at_slash);
  // The next n words read as numbers (parse_real) into out, taken as next_word takes them; returns
  // how many were read. Fewer than n when the words end (next_word would return false) or at a word
  // that is not a finite number (NaN, an infinity, or a value beyond the range of a double): `bad`
  // is then that word, taken, and empty otherwise. The usual number
  // forms are read in one pass over the text; the others go through next_word and parse_real.
  std::size_t next_reals(double* out, std::size_t n, bool stop_at_slash, std::string_view& bad);
  // When the next line is `length` characters long and ends there ("\n" or "\r\n" follows, or the
  // end of the file), the rest of the block from that line on (the line is its first `length`
  // characters; the rest lets a reader look a few characters ahead); empty otherwise. Nothing is
  // taken: take_line_ahead(length) takes the line as next_line would, once the caller has checked
  // that its first `length` characters hold no line end.
  std::string_view line_ahead(std::size_t length) const;
  void take_line_ahead(std::size_t length);
  // The file position just after the last line or word taken (-1 when unknown): where a failure
  // message counts its line number.
  long long taken_position() const {
    return start_ < 0 ? -1 : start_ + static_cast<long long>(std::max(taken_end_, line_stop_));
  }
  // Whether a "/" ended the words (next_word with stop_at_slash).
  bool ended_at_slash() const { return slash_met_; }

 private:
  filemodule::Stream unit_;
  std::unique_ptr<char[]> whole_;  // the rest of a file of known size, read at once
  std::string grown_;              // or of a stream read piece by piece
  std::string_view text_{""};      // the one of them that holds the text, a NUL after its end
  std::size_t position_ = 0;       // next character to look at
  std::size_t taken_end_ = 0;      // just after the last line taken from
  std::size_t line_stop_ = 0;      // end of the line of the last word
  long long start_ = -1;           // file position of text_[0]; -1 when it cannot be restored
  bool ended_ = false;             // no word is left: a "/" was met, or the end of the file
  bool slash_met_ = false;         // a "/" was met
};

// Words read one after the other from the lines of a unit (blanks, tabs and commas separate them).
// With stop_at_slash, a "/" ends the words as it ends a list-directed read.
class WordSource {
 public:
  explicit WordSource(filemodule::Stream unit, bool stop_at_slash = false)
      : text_(unit), slash_(stop_at_slash) {}
  // False at the end of the file (or at a "/").
  bool next(std::string_view& word) { return text_.next_word(word, slash_); }
  bool next(std::string& word);
  // The next n words read as numbers (TextBlock::next_reals).
  std::size_t next_reals(double* out, std::size_t n, std::string_view& bad) {
    return text_.next_reals(out, n, slash_, bad);
  }
  long long taken_position() const { return text_.taken_position(); }
  // Whether the words ended at a "/" rather than at the end of the file.
  bool ended_at_slash() const { return text_.ended_at_slash(); }

 private:
  TextBlock text_;
  bool slash_;
};

// Lines of fixed-width value fields made in one buffer and written to a unit in large pieces: no
// text is built per value. Lines added go out before anything else is written to the unit, at the
// latest when flush() is called or the writer ends.
// The values, per_line to a line, each a field of `width` characters that put_field(out, value)
// writes at out (returning the end), a last short line holding the remainder; written at p, which
// has room for count * width + (count + per_line - 1) / per_line characters. Returns the end.
template <class PutField>
char* format_lines(char* p, const double* values, std::size_t count, std::size_t per_line,
                   PutField put_field) {
  if (per_line == 0) per_line = 1;
  std::size_t on_line = 0;
  for (std::size_t i = 0; i < count; ++i) {
    p = put_field(p, values[i]);
    if (++on_line == per_line || i + 1 == count) {
      *p++ = '\n';
      on_line = 0;
    }
  }
  return p;
}

// Columns of values written one after the other, each as format_lines writes it: column(c, out)
// puts the `length` values of column c (0-based) in out. Blocks of whole columns go through
// write_blocks.
template <class Column, class PutField>
void write_columns(filemodule::Stream unit, std::size_t columns, std::size_t length, std::size_t per_line,
                   int width, Column column, PutField put_field) {
  if (columns == 0 || length == 0) return;
  if (per_line == 0) per_line = 1;
  const std::size_t column_chars =
      length * static_cast<std::size_t>(width) + (length + per_line - 1) / per_line;
  // About 64 kB of text a block: small enough that the ring stays in cache and the last block
  // leaves the other threads little to wait for, large enough that a write costs one system call.
  const std::size_t per_block = std::max<std::size_t>(1, (std::size_t{1} << 16) / column_chars);
  const std::size_t blocks = (columns + per_block - 1) / per_block;
  write_blocks(unit, blocks, [&](std::size_t b, std::string& text) {
    const std::size_t c0 = b * per_block;
    const std::size_t c1 = std::min(columns, c0 + per_block);
    text.resize((c1 - c0) * column_chars);
    std::vector<double> values(length);
    char* p = text.data();
    for (std::size_t c = c0; c < c1; ++c) {
      column(c, values.data());
      p = format_lines(p, values.data(), length, per_line, put_field);
    }
    text.resize(static_cast<std::size_t>(p - text.data()));
  });
}

class FieldLines {
 public:
  explicit FieldLines(filemodule::Stream unit) : unit_(unit) {}
  FieldLines(const FieldLines&) = delete;
  FieldLines& operator=(const FieldLines&) = delete;
  ~FieldLines() { flush(); }

  // The values, per_line to a line, each a field of `width` characters that put_field(out, value)
  // writes at out (returning the end); a last short line holds the remainder.
  template <class PutField>
  void add(const double* values, std::size_t count, std::size_t per_line, int width, PutField put_field) {
    if (count == 0) return;
    if (per_line == 0) per_line = 1;
    const std::size_t lines = (count + per_line - 1) / per_line;
    char* p = format_lines(room(count * static_cast<std::size_t>(width) + lines), values, count, per_line,
                           put_field);
    used_ = static_cast<std::size_t>(p - buffer_.data());
    if (used_ >= kFlushAt) flush();
  }
  void flush() {
    if (used_ > 0) filemodule::write(unit_, std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  static constexpr std::size_t kFlushAt = std::size_t{1} << 18;
  char* room(std::size_t most) {
    if (buffer_.size() < used_ + most) buffer_.resize(used_ + most);
    return buffer_.data() + used_;
  }
  filemodule::Stream unit_;
  std::string buffer_;
  std::size_t used_ = 0;
};

// The same for one run of values written at once.
template <class PutField>
void write_values_lines(filemodule::Stream unit, const double* values, std::size_t count,
                        std::size_t per_line, int width, PutField put_field) {
  FieldLines lines(unit);
  lines.add(values, count, per_line, width, put_field);
}

// A field routine returning text, for the few fields that have no buffer form; the text must be
// `width` characters long, as the field routines of a width make it.
inline char* put_text(char* out, const std::string& text) { return std::copy(text.begin(), text.end(), out); }

}  // namespace grids::fileio
