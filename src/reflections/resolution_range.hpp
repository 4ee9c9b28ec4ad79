// The sin(theta)/lambda range of a Fourier calculation: its dialogue and the cut of the list.
//
// Usual usage (within four_prepar, FOUR, FCAL and fcf lists):
//   reflections::hkl_resolution(same_file, unchanged, previous_min, previous_max);
//   reflections::hkl_reduce_sint(whole_range);
#pragma once

namespace reflections {

// Shows the ranges of the data and asks for a new one (resolution in Angstrom or s). With
// same_file, previous_min/max receive the range in force on entry and unchanged tells whether the
// new range equals it; a changed range restores the list as read.
void hkl_resolution(bool same_file, bool& unchanged, double& previous_min, double& previous_max);
// Keeps the entries with sint_min <= s <= sint_max (the list untouched when whole_range).
void hkl_reduce_sint(bool whole_range);

}  // namespace reflections
