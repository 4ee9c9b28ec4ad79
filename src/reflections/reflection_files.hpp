// Readers of the FOUR, FCAL, FCF3 and FCF6 reflection files into the reflection list (the FDEF
// reader has its own file, with its coefficient menu).
//
// Usual usage (the file open on filemodule::Stream::hklfile, datamodule::state.file_type set):
//   reflections::readdata();          // FOUR: H K L S Fo Fc Phi [Sigma]
//   reflections::readdatafcal();      // FCAL: H K L [S] FA FB
//   reflections::readdata_fcf3();     // list-3 fcf: H K L Fobs sigFobs Acal Bcal
//   reflections::readdata_fcf6();     // list-6 fcf (SHELXL): H K L Io sigIo Fc Phi
// Each closes the stream and leaves OBSERV, OBSERV_orig, Nhkl, nhkl_read and the s range set.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "reflections/datamodule.hpp"  // for reflection_record

namespace reflections {

void readdata();
void readdatafcal();
void readdata_fcf3();
void readdata_fcf6();

// The first line of the coefficient lists that GRID FFT writes, followed there by the date: its FOUR
// layout has no sigma column by design, so the reader does not warn of the missing sigmas.
inline constexpr std::string_view grid_fft_header = "! Qubrex   GRID FFT";

// sin(theta)/lambda = 1/(2d) of a reflection in the cell of the loaded model.
double sint_of(int h, int k, int l);

// The bookkeeping every reader ends with: Nhkl, the s range (entry 1 at s = 0 left out of the
// minimum when skip_zero_first), OBSERV_orig and nhkl_read; list_extended cleared; the number of
// lines of the file and of reflection lines that could not be read, for the refusal of an empty list.
void finish_reading(std::vector<datamodule::reflection_record> list, bool skip_zero_first, int lines,
                    int unreadable);

// Miller indices are held below 1000 (the key |h| 1000000 + |k| 1000 + |l| tells them apart only
// so); no structure factor, phase, intensity or s reaches 1e20.
inline constexpr double largest_index = 999;
inline constexpr double largest_value = 1.0e20;
// Ends the run when a value read from reflection line line_number (counted from 1) is not finite,
// is beyond 1e20 in size, or is an index (the first three values) beyond 999: the message names
// the file, the line and the field (fields[i] names value i) and shows the line.
void refuse_unusable(const std::vector<double>& values, std::span<const char* const> fields,
                     std::size_t line_number, std::string_view window);

}  // namespace reflections
