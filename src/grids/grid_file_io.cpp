// Shared pieces of the grid file readers and writers.
#include "grids/grid_file_io.hpp"

#include <algorithm>
#include <bit>  // for countr_zero, endian: blanks passed eight at a time
#include <cmath>
#include <cstdint>  // for the eight characters of a blank run
#include <cstring>  // for memcpy: an unaligned load of eight characters

#include "lib/fortran_format.hpp"   // for parse_int, parse_real
#include "lib/short_reals.hpp"      // for scan_short_real
#include "lib/text_routines.hpp"    // for trim, fit
#include "shell/calcul_option.hpp"  // for the shape of a mask grid
#include "shell/errors.hpp"         // for errorw
#include "shell/filemodule.hpp"     // for the file table
#include "shell/reader_place.hpp"   // for the file, line and field of a failure, read_record_line
#include "shell/stream_lines.hpp"   // for unit_file_name, read_unit_line
#include "shell/writers.hpp"        // for is_open

namespace grids::fileio {

using filemodule::Stream;

double bohr_power(int n) {
  double p = 1.0;
  for (int i = 0; i < n; ++i) p *= bohr;
  return p;
}

std::string trim(std::string_view text) { return std::string(lib::trim(text)); }

std::string fit(std::string_view text, std::size_t n) { return lib::fit(text, n); }

std::string code4(std::string_view code) { return fit(code, 4); }

std::string shape_mask_title() {
  const std::string& shape = calcul_option::state.mask_shape;
  if (shape == "PLAN") return "plane mask, +1 on one side and -1 on the other side";
  if (shape == "CYLI") return "cylinder mask, -1 inside and +1 outside";
  if (shape == "ENVE") return "molecular envelope, -1.5 inside and +1.5 outside";
  if (shape == "HSHA") return "hydrogen shape at the middle node of the grid";
  if (shape == "OSHA") return "oxygen shape at the middle node of the grid";
  if (shape == "ZATO") return "atomic number of the closest atom";
  if (shape == "ZSHA") return "atomic number of the closest atom, hydrogen and oxygen shaped";
  return {};
}

void read_failed(filemodule::Stream unit, std::string_view field, bool at_end, std::string_view text1,
                 std::string_view text2, std::string_view text3, long long taken) {
  filemodule::FileStream& f = filemodule::unit(unit);
  const long line =
      (taken >= 0 ? shell::line_number_at(f, taken) : shell::last_line_number(f)) + (at_end ? 1 : 0);
  read_failed_at(shell::unit_file_name(unit), line, field, text1, text2, text3);
}

void read_failed_at(std::string_view file, long line, std::string_view field, std::string_view text1,
                    std::string_view text2, std::string_view text3) {
  shell::errorw(0, text1, text2, std::string(text3) + "; " + shell::reader_place(file, line, field));
}

bool read_grid_line(Stream unit, std::string& line) {
  return shell::read_unit_line(unit, line, "a grid file");
}

std::optional<double> grid_number(std::string_view word) {
  const auto v = fortran::parse_real(word);
  if (!v || !std::isfinite(*v)) return std::nullopt;
  return v;
}

void write_failed(std::string_view name, std::string_view what, const filemodule::FileOutcome& why) {
  shell::errorw(0, std::string("qubrex program cannot write the ") + std::string(what) + ":", trim(name),
                filemodule::write_failure_words(why));
}

filemodule::FileOutcome close_checked(Stream unit, std::string_view what) {
  const std::string name = filemodule::unit_name(unit);
  if (!filemodule::is_open(unit)) return filemodule::FileOutcome::refused(name, {});
  // A staged file takes its name here, once it is complete.
  const filemodule::FileOutcome closed = filemodule::close_unit_checked(unit);
  if (!closed) write_failed(name, what, closed);
  return closed;
}

void close_checked(filemodule::FileStream& out, std::string_view name, std::string_view what) {
  // A stream written to a staged name gives the file its name when it is complete.
  if (const filemodule::FileOutcome closed = filemodule::close_file(out, std::string(name)); !closed)
    write_failed(name, what, closed);
}

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::optional<CountAndReals> read_count_and_reals(std::string_view line, std::size_t n) {
  const auto words = split_words(line);
  if (words.size() < n + 1) return std::nullopt;
  CountAndReals out;
  const auto count = fortran::parse_int(words[0]);
  if (!count) return std::nullopt;
  out.count = *count;
  for (std::size_t i = 1; i <= n; ++i) {
    const auto v = grid_number(words[i]);
    if (!v) return std::nullopt;
    out.values.push_back(*v);
  }
  return out;
}

NumberLayout number_layout(std::string_view word) {
  NumberLayout layout;
  std::size_t p = 0;
  const auto digits_from = [&](std::size_t at) {
    std::size_t end = at;
    while (end < word.size() && word[end] >= '0' && word[end] <= '9') ++end;
    return end - at;
  };
  if (p < word.size() && (word[p] == '+' || word[p] == '-')) ++p;
  const std::size_t whole = digits_from(p);
  p += whole;
  if (p < word.size() && word[p] == '.') {
    layout.point = true;
    layout.decimals = static_cast<int>(digits_from(p + 1));
    p += 1 + static_cast<std::size_t>(layout.decimals);
  }
  if (whole == 0 && layout.decimals == 0) layout.plain = false;
  if (p < word.size()) {
    const char c = word[p];
    // A letter E, D or Q with an optional sign, or a sign alone before a three-digit exponent.
    const bool letter = c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q';
    if (letter) ++p;
    if (p < word.size() && (word[p] == '+' || word[p] == '-')) {
      ++p;
    } else if (!letter) {
      layout.plain = false;
    }
    layout.exponent = true;
    layout.exponent_digits = static_cast<int>(digits_from(p));
    p += static_cast<std::size_t>(layout.exponent_digits);
    if (layout.exponent_digits == 0) layout.plain = false;
  }
  if (p != word.size()) layout.plain = false;
  return layout;
}

std::optional<CutValue> value_cut_at_end(std::istream& in, std::size_t values) {
  if (values < 2) return std::nullopt;
  in.clear();
  const std::streampos here = in.tellg();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  // The last values are all in the last few kilobytes of any file that could be judged.
  const std::streamoff from = std::max<std::streamoff>(0, size - 4096);
  std::string tail(static_cast<std::size_t>(std::max<std::streamoff>(size - from, 0)), '\0');
  in.seekg(from);
  in.read(tail.data(), static_cast<std::streamsize>(tail.size()));
  tail.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  in.clear();
  if (here >= 0) in.seekg(here);
  const auto separates = [](char c) { return c == ' ' || c == ',' || c == '\t' || c == '\r' || c == '\n'; };
  if (tail.empty() || separates(tail.back())) return std::nullopt;
  // The words of the tail, last first; a word cut by the start of the tail is not one.
  std::vector<std::string_view> words;
  std::size_t end = tail.size();
  const std::size_t wanted = std::min<std::size_t>(values, 13);
  while (words.size() < wanted) {
    while (end > 0 && separates(tail[end - 1])) --end;
    if (end == 0) break;
    std::size_t start = end;
    while (start > 0 && !separates(tail[start - 1])) --start;
    if (start == 0 && from > 0) break;
    words.push_back(std::string_view(tail).substr(start, end - start));
    end = start;
  }
  if (words.size() < 2) return std::nullopt;
  const NumberLayout last = number_layout(words[0]);
  const NumberLayout first = number_layout(words[1]);
  int fewest_exponent_digits = first.exponent_digits;
  for (std::size_t w = 1; w < words.size(); ++w) {
    const NumberLayout other = number_layout(words[w]);
    // Values of different layouts: a free layout, in which no value can be called cut.
    if (!other.plain || other.point != first.point || other.decimals != first.decimals ||
        other.exponent != first.exponent)
      return std::nullopt;
    fewest_exponent_digits = std::min(fewest_exponent_digits, other.exponent_digits);
  }
  const bool same = last.plain && last.point == first.point && last.decimals == first.decimals &&
                    last.exponent == first.exponent && last.exponent_digits >= fewest_exponent_digits;
  if (same) return std::nullopt;
  // A zero written short ("0") by a writer of exact zeros: in a layout whose values other than zero
  // begin with a digit other than 0 (1.23456E-03, 0.00000E+00), only a zero begins with 0, so a
  // last value that reads as zero reads as what it was, cut or not.
  const auto first_digit = [](std::string_view w) {
    const std::size_t p = w.find_first_not_of("+-");
    return p == std::string_view::npos ? '\0' : w[p];
  };
  const auto zero = [](std::string_view w) {
    const auto v = fortran::parse_real(w);
    return v && *v == 0.0;
  };
  bool normalised = false;  // a value before it that is not zero and begins with 1 to 9
  bool only_zeros_begin_with_0 = true;
  for (std::size_t w = 1; w < words.size(); ++w) {
    const char c = first_digit(words[w]);
    if (c >= '1' && c <= '9') {
      normalised = true;
    } else if (!zero(words[w])) {
      only_zeros_begin_with_0 = false;
    }
  }
  if (zero(words[0]) && normalised && only_zeros_begin_with_0) return std::nullopt;
  return CutValue{std::string(words[0]), std::string(words[1])};
}

TextBlock::TextBlock(Stream unit) : unit_(unit) {
  filemodule::FileStream& f = filemodule::unit(unit);
  // A stream at its end or failed gives no line, as a line-by-line read would.
  if (!f.is_open() || !f.good()) return;
  const std::streamoff start = f.tellg();
  start_ = start;
  std::streambuf* buffer = f.rdbuf();
  // The rest of the file in one piece when its size is known: one allocation and one copy, where
  // growing the text chunk by chunk copies it again at each growth.
  const std::streamoff last =
      start < 0 ? -1 : std::streamoff(buffer->pubseekoff(0, std::ios::end, std::ios::in));
  if (start >= 0 && last >= start && buffer->pubseekpos(start, std::ios::in) == std::streampos(start)) {
    const auto size = static_cast<std::size_t>(last - start);
    whole_ = std::make_unique_for_overwrite<char[]>(size + 1);
    const std::streamsize got = buffer->sgetn(whole_.get(), static_cast<std::streamsize>(size));
    text_ = std::string_view(whole_.get(), static_cast<std::size_t>(std::max<std::streamsize>(got, 0)));
    whole_[text_.size()] = '\0';  // as after the text of a string
    // A file that grew since its size was taken is read on to its end as well.
    if (text_.size() < size || buffer->sgetc() == std::char_traits<char>::eof()) return;
    grown_.assign(text_);
    whole_.reset();
  } else if (start >= 0) {
    buffer->pubseekpos(start, std::ios::in);
  }
  char chunk[1 << 16];
  for (std::streamsize got; (got = buffer->sgetn(chunk, sizeof chunk)) > 0;)
    grown_.append(chunk, static_cast<std::size_t>(got));
  text_ = grown_;
}

TextBlock::~TextBlock() {
  if (start_ < 0) return;
  filemodule::FileStream& f = filemodule::unit(unit_);
  f.clear();
  f.seekg(start_ + static_cast<long long>(taken_end_));
  // A last line without its end leaves the stream at its end, as getline does.
  if (taken_end_ == text_.size() && !text_.empty() && text_.back() != '\n') f.setstate(std::ios::eofbit);
}

bool TextBlock::next_line(std::string_view& line) {
  if (ended_ || position_ >= text_.size()) return false;
  const std::size_t end = text_.find('\n', position_);
  const std::size_t stop = end == std::string::npos ? text_.size() : end;
  line = std::string_view(text_).substr(position_, stop - position_);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  position_ = end == std::string::npos ? text_.size() : end + 1;
  taken_end_ = position_;
  return true;
}

namespace {

// Character classes of the word scan: 1 separates words, 2 ends a line as well, 3 is a slash that
// ends the words; 0 is part of a word.
struct CharClasses {
  unsigned char of[256] = {};
  constexpr explicit CharClasses(bool slash_ends) {
    of[static_cast<unsigned char>(' ')] = of[static_cast<unsigned char>(',')] = 1;
    of[static_cast<unsigned char>('\t')] = of[static_cast<unsigned char>('\r')] = 1;
    of[static_cast<unsigned char>('\n')] = 2;
    if (slash_ends) of[static_cast<unsigned char>('/')] = 3;
  }
};
constexpr CharClasses kPlainClasses(false), kSlashClasses(true);

// The first character at or after p that does not separate words (or end). The text is followed by
// a NUL character, which stops the run of blanks that stands before nearly every value.
template <class Separates>
const char* skip_separators(const char* p, const char* end, Separates separates) {
  for (;;) {
    while (*p == ' ') ++p;
    if (p == end || !separates(*p)) return p;
    ++p;
  }
}

}  // namespace

bool TextBlock::next_word(std::string_view& word, bool stop_at_slash) {
  const char* text = text_.data();
  const std::size_t size = text_.size();
  const unsigned char* cls = stop_at_slash ? kSlashClasses.of : kPlainClasses.of;
  const auto class_of = [&](std::size_t p) { return cls[static_cast<unsigned char>(text[p])]; };
  std::size_t p = position_;
  if (!ended_) {
    // Separators, and the ends of the lines passed over.
    unsigned char c = 0;
    while (p < size && ((c = class_of(p)) == 1 || c == 2)) {
      if (c == 2) taken_end_ = p + 1;
      ++p;
    }
    if (p < size && c == 3) {
      ended_ = slash_met_ = true;
    } else if (p < size) {
      const std::size_t first = p;
      while (p < size && class_of(p) == 0) ++p;
      word = std::string_view(text + first, p - first);
      if (p < size && class_of(p) == 3) ended_ = slash_met_ = true;
      // The line of this word is taken whole.
      if (first >= line_stop_) {
        const std::size_t end = text_.find('\n', p);
        line_stop_ = end == std::string::npos ? size : end;
      }
      taken_end_ = std::min(line_stop_ + 1, size);
      position_ = p;
      return true;
    }
  }
  // No word left: the line of a slash is taken; at the end of the file everything is.
  if (ended_ && p < size) {
    const std::size_t end = text_.find('\n', p);
    taken_end_ = end == std::string::npos ? size : end + 1;
  } else if (!ended_) {
    taken_end_ = size;
  }
  position_ = size;
  ended_ = true;
  return false;
}

std::size_t TextBlock::next_reals(double* out, std::size_t n, bool stop_at_slash, std::string_view& bad) {
  bad = {};
  const char* const text = text_.data();
  const char* const end = text + text_.size();
  const unsigned char* cls = kPlainClasses.of;
  const auto separates = [cls](char c) { return cls[static_cast<unsigned char>(c)] - 1u < 2u; };
  std::size_t got = 0;
  while (got < n) {
    // The words of the usual forms, each followed by a blank, a comma, a line end or the end of
    // the text (a slash or any other character sends the word to next_word below).
    const char* last = nullptr;  // end of the last word read here
    if (!ended_) {
      const char* p = skip_separators(text + position_, end, separates);
      while (got < n && p != end) {
        double value;
        bool point;
        const char* const stop = fortran::scan_short_real(p, end, value, point);
        if (stop == nullptr) break;
        // The separators after the number are those before the next word.
        const char* const next = skip_separators(stop, end, separates);
        if (next == stop && stop != end) break;
        out[got++] = value;
        last = stop;
        p = next;
      }
    }
    // The block left as next_word leaves it after its last word: the line of that word taken.
    if (last != nullptr) {
      position_ = static_cast<std::size_t>(last - text);
      const std::size_t line_end = text_.find('\n', position_);
      line_stop_ = line_end == std::string::npos ? text_.size() : line_end;
      taken_end_ = std::min(line_stop_ + 1, text_.size());
    }
    if (got == n) break;
    std::string_view word;
    if (!next_word(word, stop_at_slash)) break;
    const auto value = grid_number(word);
    if (!value) {
      bad = word;
      break;
    }
    out[got++] = *value;
  }
  return got;
}

std::string_view TextBlock::line_ahead(std::size_t length) const {
  if (ended_ || position_ >= text_.size() || text_.size() - position_ < length) return {};
  const std::size_t after = position_ + length;
  const bool ends = after == text_.size() || text_[after] == '\n' ||
                    (text_[after] == '\r' && after + 1 < text_.size() && text_[after + 1] == '\n');
  return ends ? std::string_view(text_).substr(position_) : std::string_view();
}

void TextBlock::take_line_ahead(std::size_t length) {
  position_ += length;
  if (position_ < text_.size() && text_[position_] == '\r') ++position_;
  if (position_ < text_.size() && text_[position_] == '\n') ++position_;
  taken_end_ = position_;
}

bool WordSource::next(std::string& word) {
  std::string_view view;
  if (!next(view)) return false;
  word.assign(view);
  return true;
}

}  // namespace grids::fileio
