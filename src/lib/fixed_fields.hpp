// Bulk writing of fixed-width E and F fields: the characters of fortran_format's fmt_e, fmt_e3 and
// fmt_f, put straight into a caller's buffer, for writers of millions of values.
//
// Usual usage (a line of six E13.5 fields):
//   char line[6 * 13 + 1];
//   char* end = line;
//   for (double v : six_values) end = fortran::put_e(end, v, 13, 5);
//   *end++ = '\n';
//
// Every put_ routine writes exactly `width` characters (width >= 1) and returns the end; the text is
// the one the fmt_ twin returns, byte for byte. The common case (a finite value of ordinary size and
// a few digits) is rounded in double arithmetic; a value whose rounding the double arithmetic cannot
// decide (a decimal tie, a value next to one, a digit count beyond what a double holds) is handed to
// the exact routine, so the result never depends on which path was taken.
#pragma once

namespace fortran {

char* put_e(char* out, double value, int width, int decimals);
char* put_e3(char* out, double value, int width, int decimals);
char* put_f(char* out, double value, int width, int decimals);

}  // namespace fortran
