// Figures of statistics: whole when too wide for their fields, the word overflow when their sums go
// beyond the range of a double, and the line that explains that word.
#include "lib/overflow_figures.hpp"

#include <cmath>
#include <limits>

#include "lib/fortran_format.hpp"  // for fmt_f_whole, fmt_es_whole, fmt_e_whole, fmt_a

namespace lib {

bool overflowed(double value) { return !std::isfinite(value); }

double derived_figure(double value, std::initializer_list<double> from) {
  for (double f : from)
    if (overflowed(f)) return std::numeric_limits<double>::infinity();
  return value;
}

std::string figure(double value, const std::string& field) {
  return overflowed(value) ? fortran::fmt_a("overflow", static_cast<int>(field.size())) : field;
}

std::string figure_f(double value, int width, int decimals) {
  return figure(value, fortran::fmt_f_whole(value, width, decimals));
}

std::string figure_es(double value, int width, int decimals) {
  return figure(value, fortran::fmt_es_whole(value, width, decimals));
}

std::string figure_e(double value, int width, int decimals) {
  return figure(value, fortran::fmt_e_whole(value, width, decimals));
}

std::string_view overflow_note() {
  return " overflow: the sums of these values go beyond the largest number a double holds (1.8E+308):"
         " the figures marked overflow cannot be computed";
}

}  // namespace lib
