// Figures of statistics written so that a reader takes them. A finite figure that fits its field is
// written as the field's layout writes it; one too wide for it is written whole (fortran_format's
// fmt_f_whole, fmt_e_whole, fmt_es_whole), never as asterisks nor as an exponent without its letter
// E. A statistic whose sums go beyond the range of a double is no number (an infinity or NaN): it is
// written as the word "overflow" in its field, and one line says what the word means.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace lib {

// Whether a figure is written as "overflow": it is not a finite number.
bool overflowed(double value);
// A figure computed from others: infinity (written as overflow) when one of them overflowed, for
// it cannot be computed then (a ratio to an infinite rms is no 0); the value otherwise.
double derived_figure(double value, std::initializer_list<double> from);
// The field of a figure as written, or "overflow" right-aligned in its width when the figure is not
// a finite number.
std::string figure(double value, const std::string& field);
// The figure in Fw.d (figure_f), ESw.d (figure_es) or Ew.d (figure_e), whole when too wide for the
// field, or "overflow".
std::string figure_f(double value, int width, int decimals);
std::string figure_es(double value, int width, int decimals);
std::string figure_e(double value, int width, int decimals);
// The line written once under figures written as "overflow".
std::string_view overflow_note();

}  // namespace lib
