// Figures of sums that overflow: the word in the figure's field, and the line that explains it.
#include "lib/overflow_figures.hpp"

#include <cmath>
#include <limits>

#include "lib/fortran_format.hpp"  // for fmt_f, fmt_es, fmt_e, fmt_a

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
  return figure(value, fortran::fmt_f(value, width, decimals));
}

std::string figure_es(double value, int width, int decimals) {
  return figure(value, fortran::fmt_es(value, width, decimals));
}

std::string figure_e(double value, int width, int decimals) {
  return figure(value, fortran::fmt_e(value, width, decimals));
}

std::string_view overflow_note() {
  return " overflow: the sums of these values go beyond the largest number a double holds (1.8E+308):"
         " the figures marked overflow cannot be computed";
}

}  // namespace lib
