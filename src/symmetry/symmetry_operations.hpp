// The numbered list of symmetry operations of a model, from the operator lines of its SYMM record.
//
// An operation maps fractional coordinates x to x' = R x + t; rot[j][i] is the coefficient of
// coordinate i in component j. The list holds the operator lines in file order, then (when
// centrosymmetric) their copies (-R, t), then copies of all of these shifted by each centring
// vector in turn. Translations are never reduced modulo 1.
//
// Usual usage (the parameters-file reader):
//   int nsym = int(symmetry::get_lattice_nsym_tot(n, centro, letter));
//   ... create the molecule with nsym operations, store the n lines ...
//   symmmodule::set_symmetry_mol(params::mol);
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <array>

namespace symmetry {

// The types of every 3x3 routine of the program: m[j][i] is row j + 1, column i + 1.
using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

// Lattice points per cell of a lattice letter (P 1; A, B, C, I 2; R 3; F 4), 0 for any other.
int lattice_multiplicity(char letter);
// The centring vectors of a letter, in the order their copies are appended.
std::vector<Vec3> centring_vectors(char letter);

// -m, element by element; zeros stay +0 so that print-outs never show "-0.000".
Mat3 negated(const Mat3& m);

// Total number of operations n x f x L; ends the run on n = 0 or an unknown letter. `place` (the
// file, line and field of the SYMM record, when the caller knows them) ends the message.
double get_lattice_nsym_tot(int n, int centro, char letter, std::string_view place = {});

// Reads operator line number k (upper-cased in place) into one rotation and translation. A line
// that does not describe an operation (foreign character, missing or extra component, term that
// cannot be read, singular rotation) ends the run with a message naming the line and why, followed
// by `place` (where the line stands in its file) when it is given.
void read_operator_line(std::string& line, int k, Mat3& rot, Vec3& tran, std::string_view place = {});
// Whether a text describes an operation by the rules of read_operator_line, judged on a copy and
// without a message: for a line that the reader may hold for an operator and meets where it does
// not read one.
bool reads_as_operator(std::string_view text);

// Fills rot and tran (resized to nsym) with the whole numbered list from operator lines 1..n;
// places[k - 1], when there is one, says where operator line k stands for its messages.
void build_operation_list(std::span<std::string> lines, int n, int centro, char letter, int nsym,
                          std::vector<Mat3>& rot, std::vector<Vec3>& tran,
                          std::span<const std::string> places = {});

// Two operations that map every point to the same place up to a lattice translation are one
// operation: the same rotation, translations that differ by whole cells.
bool same_operation(const Mat3& r1, const Vec3& t1, const Mat3& r2, const Vec3& t2);

// An operation of a list that another one before it already gives.
struct RepeatedOperation {
  int number = 0;  // 1-based, in the list
  int first = 0;   // the first operation that gives it, 1-based
};
// The operations of a list (rotations and translations in step) that repeat an earlier one, in
// the list's order.
std::vector<RepeatedOperation> repeated_operations(std::span<const Mat3> rot, std::span<const Vec3> tran);

}  // namespace symmetry
