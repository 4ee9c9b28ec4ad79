// Stable sorting of a key array in place, carrying a companion array along (labels and values
// stay aligned). A selection sort: n^2 comparisons, equal keys keep their order of entry.
//
// Texts are fixed-width: every std::string is one blank-padded field, compared character by
// character (ASCII order) over the full width. With lexical = false the text keys end up ordered
// by their length without trailing blanks first (always ascending), and by the first pass within
// one length: C10, C2, C1 -> C1, C2, C10.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace vector_sort {

void vectsort_int_int(std::span<int> keys, std::span<int> companions, bool ascending = true);
void vectsort_int_int(std::span<int> keys, bool ascending = true);
void vectsort_int8_int(std::span<std::int64_t> keys, std::span<int> companions, bool ascending = true);
void vectsort_int8_int(std::span<std::int64_t> keys, bool ascending = true);
void vectsort_real_real(std::span<float> keys, std::span<float> companions, bool ascending = true);
void vectsort_real_real(std::span<float> keys, bool ascending = true);
void vectsort_int_real(std::span<int> keys, std::span<float> companions, bool ascending = true);
void vectsort_real_int(std::span<float> keys, std::span<int> companions, bool ascending = true);
void vectsort_int_char(std::span<int> keys, std::span<std::string> companions, bool ascending = true);
void vectsort_real_char(std::span<float> keys, std::span<std::string> companions, bool ascending = true);
void vectsort_char_char(std::span<std::string> keys, std::span<std::string> companions, bool ascending = true,
                        bool lexical = true);
void vectsort_char_char(std::span<std::string> keys, bool ascending = true, bool lexical = true);
void vectsort_char_int(std::span<std::string> keys, std::span<int> companions, bool ascending = true,
                       bool lexical = true);
void vectsort_char_real(std::span<std::string> keys, std::span<float> companions, bool ascending = true,
                        bool lexical = true);

}  // namespace vector_sort
