// Where a reader stopped, for its failure messages: the file, the line number and the field.
//
// Usual usage, at a failure only (counting rereads the file):
//   const long line = shell::last_line_number(in);
//   shell::errorw(0, own_text + "; " + shell::reader_place(name, line, "cell"), ...);
#pragma once

#include <istream>
#include <string>
#include <string_view>

namespace shell {

// "file <name>, line <n>, field <field>".
std::string reader_place(std::string_view file, long line, std::string_view field);
// The number of the line last read from `in` (1-based): the line ends before the stream's position,
// or all the lines of the file when it was read to its end. The stream is left where it was (at its
// end when it had reached it), its error flags cleared.
long last_line_number(std::istream& in);
// The number of the line holding the character just before file position `end` (the line ends before
// it, plus one when it is not itself after a line end). The stream is left where it was.
long line_number_at(std::istream& in, long long end);
// Ends the run on a line that platform::read_line_within stopped past `bound` characters: no file of
// the `kind` read ("a molecular parameters file") has such a line, so the file is none (a device, a
// file without line ends). Names the file and the line.
[[noreturn]] void refuse_endless_line(std::string_view file, long line, std::size_t bound,
                                      std::string_view kind);
// The same for a line of the standard input: no answer is so long, so what the run reads there is no
// answers (a device, a file without line ends). Names the line.
[[noreturn]] void refuse_endless_answers(long line, std::size_t bound);
// The next line of a file of short records (as getline gives it), read within
// platform::kRecordLineBound: a longer one ends the run through refuse_endless_line, its number counted
// from the stream's position. False at the end of the file.
bool read_record_line(std::istream& in, std::string& line, std::string_view file, std::string_view kind);

}  // namespace shell
