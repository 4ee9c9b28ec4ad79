// Fixed-width fields of the Fortran kind (I, F, E, ES, A), value layouts such as "(3F9.5)",
// free-format numbers and list-directed reading: the one place where the program's layouts are made.
//
// Fields follow gfortran's output exactly: values are rounded to nearest from their exact binary
// value (ties to even), a negative value that rounds to zero keeps its sign ("-0.00"), a value that
// does not fit is shown as w asterisks, infinities and NaN are written as gfortran writes them.
// A width of 0 for I and F gives the shortest field (Fortran's I0 and F0.d).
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
// Ew.d: 0.ddddE+xx (mantissa below 1), a three-digit exponent drops the letter E as Fortran does
// ("0.1000+101"). The leading zero is dropped when it does not fit.
std::string fmt_e(double value, int width, int decimals);
// Ew.dE3: 0.ddddE+xxx, always three exponent digits with the letter E ("0.12345E+100",
// "0.15000E+001"): the form other programs read back whatever the exponent.
std::string fmt_e3(double value, int width, int decimals);
// ESw.d: d.ddddE+xx (a three-digit exponent drops the E, as in fmt_e).
std::string fmt_es(double value, int width, int decimals);
// Aw: the text right-justified in a field of w (padded on the left), or its first w characters.
std::string fmt_a(std::string_view text, int width);

// Numbers in free-format lines: the integer in decimal; the real in its shortest form that reads
// back to the same double ("0.25", "1.0", "1e-05").
std::string free_int(long long value);
std::string free_real(double value);

// A parsed value layout such as "(3F9.5)" or "(2I5)": repeat count, letter, width, decimals.
struct Layout {
  int repeat = 1;
  char kind = 'F';  // 'I', 'F', 'E' or 'A'
  int width = 0;
  int decimals = 0;
};
// Accepts an optional pair of parentheses around [repeat]Iw, [repeat]Fw.d, [repeat]Ew.d or
// [repeat]Aw (letters in either case, blanks around allowed); nullopt for anything else.
std::optional<Layout> parse_layout(std::string_view text);
// Values written with a layout: `repeat` fields to a line, lines joined by '\n' (no final newline).
// Reals written with an I layout are rounded to the nearest integer; numbers written with an A layout
// are shown as asterisks.
std::string format_values(const Layout& layout, std::span<const double> values);
std::string format_values(const Layout& layout, std::span<const int> values);

// List-directed reading: values separated by blanks, tabs or commas (blanks around a comma belong to
// it); a slash ends the list; a text quoted with ' or " is one value ('' or "" inside stands for the
// quote itself); r*v stands for r copies of v. Fails (nullopt) when fewer than n values can be read,
// when one of the first n is empty (two commas with nothing between) or does not read as a number.
// Integers: optional sign and digits, within the range of a 4-byte integer.
// Reals: Fortran forms ("1.5", "-.5E-2", "1.e3", "1.5D0", "1.5+3"), integers, Inf and NaN.
std::optional<std::vector<long long>> read_ints(std::string_view line, std::size_t n);
std::optional<std::vector<double>> read_reals(std::string_view line, std::size_t n);
// All the values of a line, as texts (quotes removed); an empty value gives an empty text.
std::vector<std::string> read_words(std::string_view line);

// One value read as a number, the whole text being the number (no separators).
std::optional<long long> parse_int(std::string_view token);
std::optional<double> parse_real(std::string_view token);

}  // namespace fortran
