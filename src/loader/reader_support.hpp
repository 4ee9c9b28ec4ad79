// Line reading shared by the routines of the parameters-file reader, and the place of a line for
// their messages.
#pragma once

#include <istream>
#include <string>
#include <string_view>

namespace model {

// Reads the next line whole, padded with blanks to at least `width` characters: a value written
// beyond the width of the original line buffers is read as written, never cut short. False at the
// end of the file or on a read error; a line past the bound of records ends the run. Every line read adds 1
// to params::state.parfile_line.
bool read_record(std::istream& in, std::string& line, std::size_t width);

// Ends the run on a line of the parameters file past the bound of its records (a device, a file
// without line ends), naming the file and the line.
[[noreturn]] void refuse_endless_line(long line);

// "file <parameters file>, line <line>, field <field>".
std::string par_place(long line, std::string_view field);

// For the texts the model keeps at a fixed width (the CELL record, the symmetry operators):
// the 1-based number of the first value (list-directed item, after the cleaning that makes "!" a
// comment) that a line cut to `seen` reads differently from the whole line `seen` + `unseen`: cut
// short, or not read at all; 0 when the characters beyond the cut hold nothing but blanks or a
// comment.
std::size_t first_cut_value(const std::string& seen, const std::string& unseen);
// True when the characters beyond the cut hold more than blanks or a comment (for lines read whole).
bool cut_matters(const std::string& seen, const std::string& unseen);

// Ends the run on a line longer than the reader's buffer of `width` characters whose end holds a
// value: naming the file, the line and the field cut short or lost.
[[noreturn]] void refuse_long_line(std::size_t width, long line, std::string_view field,
                                   const std::string& text);

}  // namespace model
