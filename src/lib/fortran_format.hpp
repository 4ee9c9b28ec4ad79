// Fixed-width fields of the Fortran kind (I, F, E, ES, A), value layouts such as "(3F9.5)",
// free-format lines and list-directed reading: the one place where the program's layouts are made.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fortran {

// Iw: right-justified integer; w asterisks when it does not fit.
std::string fmt_i(long long value, int width);
// Fw.d: fixed point, d decimals rounded to nearest; a leading zero is dropped when it does not fit;
// w asterisks on overflow.
std::string fmt_f(double value, int width, int decimals);
// Ew.d: 0.ddddE+xx (mantissa below 1), a three-digit exponent drops the letter E as Fortran does.
std::string fmt_e(double value, int width, int decimals);
// ESw.d: d.ddddE+xx.
std::string fmt_es(double value, int width, int decimals);
// Aw: the text left in a field of w (cut, or padded on the left as Fortran pads on output).
std::string fmt_a(std::string_view text, int width);

// A parsed value layout such as "(3F9.5)" or "(2I5)": repeat count, letter, width, decimals.
struct Layout {
  int repeat = 1;
  char kind = 'F';  // 'I', 'F', 'E' or 'A'
  int width = 0;
  int decimals = 0;
};
std::optional<Layout> parse_layout(std::string_view text);
// Values written with a layout: `repeat` fields to a line, lines joined by '\n' (no final newline).
std::string format_values(const Layout& layout, std::span<const double> values);
std::string format_values(const Layout& layout, std::span<const int> values);

// List-directed reading: values separated by blanks or commas (a slash ends the list,
// quoted texts are one value). Fails (nullopt) when fewer than n values can be read.
std::optional<std::vector<long long>> read_ints(std::string_view line, std::size_t n);
std::optional<std::vector<double>> read_reals(std::string_view line, std::size_t n);
// All the values of a line, as texts (quotes removed).
std::vector<std::string> read_words(std::string_view line);

}  // namespace fortran
