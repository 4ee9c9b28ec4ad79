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
#include <span>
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
// Why sym_xyz and symatom would end the run at a code (the one- and two-character forms "3" and
// "12" completed first, the three- and four-character ones refused); empty when it names an image
// (a blank code names the atom itself).
std::string image_code_fault(std::string_view code, int nsym);
// The shortest text that names the same image as a code that names one: "3" for 55503, "12" for
// 55512, the short form of a long-form code whose translations have characters; the code itself
// when nothing shorter names it.
std::string compact_code(std::string_view code);
// The centring tag of a code: columns 6-7 of the short form, the two characters after the
// operation number of the long form; blank when there is none.
std::string centring_tag_of(std::string_view code);
// The centring translation of a tag ("+C" -> (0.5, 0.5, 0)); (0, 0, 0) for any other pair.
Vec3 centring_translation(std::string_view tag);

// A 16-character short-form code from a translation (truncated), a number, an inversion flag
// (adds 50) and a lattice tag ("C " gives "+C", "P " or blank nothing, two characters as written).
std::string print_ortep(const Vec3& trans, int number, int inversion, std::string_view tag);

// The translation characters of a generated code for translation digits t (lattice translation
// + 5): one character per axis ("0".."9", "A".."Z" upwards, "z".."a" downwards) while every digit
// lies in -26..35, else the long form "t1_t2_t3_" (the translations themselves).
std::string translation_part(const std::array<int, 3>& t);

// The code that names the operation x -> rot x + trans among the model's operations rot_sym,
// tran_sym: the number of the listed operation with that rotation whose translation differs from
// trans by whole cells, with that lattice translation (51..99 for an inverted rotation the list
// lacks, as codes write it; "#" and the number beyond 99). Empty when no listed operation gives it.
std::string operation_code(const Mat3& rot, const Vec3& trans, std::span<const Mat3> rot_sym,
                           std::span<const Vec3> tran_sym);

// The code of image 2 relative to image 1 (x -> rot1 x + trans1 and rot2 x + trans2): the operation
// op1^-1 op2, which gives the place of image 2 when the pair is moved so that image 1 is the
// model's own atom. Empty when the model lists no such operation.
std::string relative_code(const Mat3& rot1, const Vec3& trans1, const Mat3& rot2, const Vec3& trans2,
                          std::span<const Mat3> rot_sym, std::span<const Vec3> tran_sym);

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
