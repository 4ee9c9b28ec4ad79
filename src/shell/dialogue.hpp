// The console dialogue: every question of every command is asked through these routines, so that
// the answers come from the console or, in commands-file mode, from the next line of the commands
// source, and an interactive run can be replayed from its journal.
//
// Texts are fixed width: an answer's declared length is answer.size() on entry and the answer comes
// back blank padded to it; an answer that is empty on entry takes the whole line and comes back
// without trailing blanks. Questions go to the console (interactive mode) or to the check file or
// the report (commands-file mode); the answer "STOP" ends the run (shell::RunEnd, status 0).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

// One word or one line of text. upper != 0 upper-cases the answer line first. With `allowed`
// given, the answer must be one of them (compared on allowed_width characters, see the routine).
void askanswer_char(std::string& answer, std::string_view default_answer, int upper,
                    std::string_view question, std::string_view label, int allowed_width = 0,
                    const std::vector<std::string>* allowed = nullptr);

// values.size() integers; layout such as "(3I5)"; limits holds 2n values (minimums, then maximums)
// and range_mode is "MIN", "MAX" or "MNX"; the range is tested only when both are given.
void askanswer_int(std::span<int> values, std::string_view layout, std::span<const int> defaults,
                   std::string_view question, std::string_view label, std::span<const int> limits = {},
                   std::string_view range_mode = {});

void askanswer_real(std::span<double> values, std::string_view layout, std::span<const double> defaults,
                    std::string_view question, std::string_view label, std::span<const double> limits = {},
                    std::string_view range_mode = {});

// 1 for yes, -1 for no; always asks on the console.
void ask_yesno(int& result, std::string_view text);

}  // namespace shell
