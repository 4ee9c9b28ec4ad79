// Fixed-width fields of the Fortran kind (I, F, E, ES, A), value layouts such as "(3F9.5)",
// free-format numbers and list-directed reading: the one place where the program's layouts are made.
//
// Fields follow gfortran's output exactly: values are rounded to nearest from their exact binary
// value (ties to even), a negative value that rounds to zero keeps its sign ("-0.00"), a value that
// does not fit is shown as w asterisks, infinities and NaN are written as gfortran writes them.
// A width of 0 for I and F gives the shortest field (Fortran's I0 and F0.d).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fortran {

// Iw: right-justified integer; w asterisks when it does not fit.
std::string fmt_i(long long value, int width);
// Iw for a number that must stay readable: one too wide for the field is written whole after one
// blank instead of asterisks (a count, an index or a code the reader needs to see).
std::string fmt_i_whole(long long value, int width);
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
// ESw.dE3: d.ddddE+xxx, always three exponent digits with the letter E.
std::string fmt_es3(double value, int width, int decimals);
// Fw.d, Ew.d and ESw.d for a figure that must stay readable. A finite number that fits its field
// with the letter E of its exponent (if any) is written as fmt_f, fmt_e and fmt_es write it. One that
// does not is written whole, right-justified when narrower than the field, else after one blank:
// F takes the fixed-point form of format_values_whole, or the ES form with d decimals and a
// three-digit exponent when that would pass the field by more than 40 columns ("1.25000000E+299");
// E and ES keep their form and take the letter E with a three-digit exponent ("0.125000E+300",
// "1.2500000E+299"). Infinities and NaN are written as fmt_f, fmt_e and fmt_es write them.
std::string fmt_f_whole(double value, int width, int decimals);
std::string fmt_e_whole(double value, int width, int decimals);
std::string fmt_es_whole(double value, int width, int decimals);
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
// The same for the echo of an answer: a number too wide for its field takes the columns it needs
// after one blank instead of asterisks, so that the value taken is shown whole; a real that an F
// field would hold only in more than 40 columns beyond its width takes the ES form with d decimals
// and a three-digit exponent.
std::string format_values_whole(const Layout& layout, std::span<const double> values);
std::string format_values_whole(const Layout& layout, std::span<const int> values);

// List-directed reading: values separated by blanks, tabs or commas (blanks around a comma belong to
// it); a slash ends the list; a text quoted with ' or " is one value ('' or "" inside stands for the
// quote itself); r*v stands for r copies of v. Fails (nullopt) when fewer than n values can be read,
// when one of the first n is empty (two commas with nothing between) or does not read as a number.
// Integers: optional sign and digits, within the range of a 4-byte integer.
// Reals: Fortran forms ("1.5", "-.5E-2", "1.e3", "1.5D0", "1.5+3"), integers, Inf and NaN.
std::optional<std::vector<long long>> read_ints(std::string_view line, std::size_t n);
std::optional<std::vector<double>> read_reals(std::string_view line, std::size_t n);
// The values of a line, as texts (quotes removed), all of them or the first `most`; an empty value
// gives an empty text.
std::vector<std::string> read_words(std::string_view line, std::size_t most = static_cast<std::size_t>(-1));
// How many of the values of a line, from the value `first` (0-based) on, are not empty, counted
// without keeping them (a line of millions of values).
std::size_t count_values(std::string_view line, std::size_t first = 0);
// True when a comma stands between two digits ("5,0"): a number written with a decimal comma,
// which list-directed reading takes as two values.
bool comma_between_digits(std::string_view line);

// One value read as a number, the whole text being the number (no separators).
std::optional<long long> parse_int(std::string_view token);
std::optional<double> parse_real(std::string_view token);

}  // namespace fortran
