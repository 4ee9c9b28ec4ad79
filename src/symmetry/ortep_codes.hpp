// ORTEP symmetry codes: the short and long written forms, their decoding and writing, their
// application to atoms and points, the splitting of atom labels that carry one, and the text of an
// operation (X;-Y+1/2;Z+1/2).
//
// Short form "45601+C": three translation characters (digit d: d - 5; "A".. up: +5..; "z".. down:
// -6..), the two-digit operation number, an optional centring tag. Long form "-11_12_13_02+I":
// signed translations and the number separated by "_". Numbers 51..99 name operation n - 50 with
// its rotation negated; in a model of more than 50 operations they are ambiguous and refused.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "symmetry/symmetry_operations.hpp"  // for Vec3, Mat3

namespace symmetry {

// The text of an operation, after the shift of a centring tag ("+A" ... "-I"; any other tag shifts
// nothing). Blank-filled to 24 characters; a longer text is kept whole.
std::string printsymop(const Vec3& trans, const Mat3& rot, std::string_view tag);

// Decodes a code (first 16 characters): translation digits (lattice translation + 5), operation
// number and centring translation. print_flag 1 writes the check-file line. An unreadable code
// ends the run.
void decodesymortep(std::array<int, 3>& itra, int& isym, std::string_view code, Vec3& tranlat,
                    int print_flag);
// Why a code names no image of a model of nsym operations, in words for the console: a code
// that cannot be read, that names no operation (number 0), or an operation (or inverted
// operation) that the model does not have; empty when it names one. These are the codes that end
// a run from a commands file; at the console the question is asked again.
std::string code_fault(std::string_view code, int nsym);
// The centring tag of a code: columns 6-7 of the short form, the two characters after the
// operation number of the long form; blank when there is none.
std::string centring_tag_of(std::string_view code);
// The centring translation of a tag ("+C" -> (0.5, 0.5, 0)); (0, 0, 0) for any other pair.
Vec3 centring_translation(std::string_view tag);

// A 16-character short-form code from a translation (truncated), a number, an inversion flag
// (adds 50) and a lattice tag ("C " gives "+C", "P " or blank nothing, two characters as written).
std::string print_ortep(const Vec3& trans, int number, int inversion, std::string_view tag);

// Rotation sign and model operation (1-based) named by a decoded operation number: 1..50 itself,
// 51..99 operation n - 50 with s = -1. Ends the run for a number outside the model's list and for
// 51..99 in a model of more than 50 operations, where the number is ambiguous.
struct NamedOperation {
  int number = 1;
  double sign = 1.0;
};
NamedOperation named_operation(int isym, std::string_view code, int nsym);

// Image of a fractional point under a code (blank: the point itself; "3" means 55503, "12" 55512).
void sym_xyz(const Vec3& xyz, std::string_view code, Vec3& xyz_out);
// The same for the stored fractional position of atom k; an atom number outside the model writes a
// warning line to the report and leaves xyz_out unchanged.
void symatom(int k, std::string_view code, Vec3& xyz_out);
// Splits "C12_sym65501+C" into the label "C12" (padded to its width) and the code (16 characters).
void sym_cut(std::string& label, std::string& code);
// The one-code question: translation digits as typed (5 = none), number and centring tag.
void symortep(std::array<int, 3>& itra, int& isym, std::string& tag);

}  // namespace symmetry
