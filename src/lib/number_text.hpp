// Short texts made from numbers (labels, question defaults, contour levels, saved parameter lines),
// the tidying of number texts, and the compaction of integer arrays.
//
// Output texts have the fixed length each routine names (the std::string is resized to it) and are
// blank-padded; numbers are written with the Fortran fields of lib/fortran_format.hpp.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace lib {

// result = the name without trailing blanks, one blank, the number; cut or blank-padded to
// result's length.
void charnum(std::string& result, std::string_view name, int number);
// The same at its natural length.
std::string charnum(std::string_view name, int number);

// The number left-justified in 15 characters.
void char_int(std::string& text, int number);
// 15 characters: F9.2 for 100 <= |v| < 99999, F9.5 for 0.001 < |v| < 100, else E14.6.
void chareal(std::string& text, float value);
// n characters holding the value with as many decimals as fit.
void charealn(int n, double value, std::string& text);
std::string charealn(int n, double value);
// The same for a listing read by a person: a value too wide for the n characters is written whole
// after one blank ("-200000" in six characters gives " -200000"), never as asterisks.
std::string charealn_whole(int n, double value);
// A 4-character view of the value.
void shortreal(std::string& text, double value);
// The value in 10, 7 or 6 characters, as many decimals as fit.
void prt_num10(std::string& text, float value);
void prt_num7(std::string& text, float value);
void prt_num6(std::string& text, float value);

// A copy of a saved parameters line, blank padded to length (72, or 78 for the line of the
// thirteen l = 6 populations), with its zero fields shortened (" 0.000000" becomes " 0."); with
// flag 1, "-0." also becomes " -.".
std::string clearzero(std::string_view line, int flag, std::size_t length = 72);

// Blanks the trailing "0" characters from the trimmed length down to position 3.
void remove_right_zero(std::string& text);
// The same, only for a text that holds a point.
void remove_zero_right(std::string& text);

// Width needed to write the largest residue number plus a separator; 0 when all are equal.
int number_digits_nres(std::span<const int> residues);
// Non-zero entries moved to the front in their order, zeros after them.
void packint(std::span<int> values);

}  // namespace lib
