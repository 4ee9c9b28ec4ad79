// Putting the reflection list into the form the syntheses need: the hemisphere rule, every
// reflection into the hemisphere, Friedel mates merged, marked entries removed.
//
// Usual usage (after a reader, within four_prepar):
//   reflections::hkl_merge_friedel();   // only when the mates are declared not merged
//   reflections::hkllabsolu();          // Friedel check and mapping into the hemisphere
#pragma once

#include <array>
#include <vector>

#include "reflections/datamodule.hpp"  // for reflection_record

namespace reflections {

// hkl brought into the hemisphere l > 0, or l = 0 and k > 0, or l = k = 0 and h >= 0; sign -1
// when it was negated.
void hklhemisph(const std::array<int, 3>& hkl_in, std::array<int, 3>& hkl_out, int& sign);
// A list declared merged must hold no Friedel pair (fatal error naming the first pair found);
// FOUR and FCAL entries outside the hemisphere are negated (phase, or imaginary part, negated).
void hkllabsolu();
// Each pair of Friedel mates becomes one entry, Fo weighted by 1/(sigma + 1e-5).
void hkl_merge_friedel();
// Ends the run when the list to sum (entries 1..nhkl_ext) holds a reflection twice, counting a
// reflection and its Friedel mate as one: a repeated line of the file, or two reflections of the
// file related by symmetry, would be summed twice. The message names the indices.
void refuse_repeated_reflections();
// Entries with equal indices merged into the first (Fo weighted by 1/sigma).
void hklident();
// Entries equivalent by a symmetry operation (same shifted phase, indices R^T H) reduced to the first.
void hklidentsym();
// Entries 1..Nhkl written to the reflection file name followed by ".merge", in FOUR columns.
void hklwrit();
// Removes the entries among the first count whose sigFo is exactly 0; count becomes the number kept.
void hklreduce(std::vector<datamodule::reflection_record>& list, int& count);

}  // namespace reflections
