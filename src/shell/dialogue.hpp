// The console dialogue: every question of every command is asked through these routines, so that
// the answers come from the console or, in commands-file mode, from the next line of the commands
// source, and an interactive run can be replayed from its journal.
//
// Texts are fixed width: an answer's declared length is answer.size() on entry and the answer comes
// back blank padded to it; an answer that is empty on entry takes the whole line and comes back
// without trailing blanks. Questions go to the console (interactive mode) or to the check file or
// the report (commands-file mode). The answer "STOP" ends an interactive run (shell::RunEnd, status
// 0); in commands-file mode it, the end of the file while a question waits, and every refused answer
// are reported with the commands-file line (stop_answer, end_of_answers, answer_refused below).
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

// What every question does with an answer it cannot take. Dialogues that read or check their
// answers themselves (the selection language, the atom questions) go through these as well, so
// that a commands file out of step with its dialogue ends at the line that went wrong.

// The answer STOP given to a question: interactively the run ends at once (status 0); from a
// commands file it ends with an error naming the line and the question (the commands file is out
// of step with the dialogue, or stops inside it).
[[noreturn]] void stop_answer(std::string_view question);
// The end of the answers (commands file or console) while a question waits: an error naming the
// question and, from a commands file, its last line.
[[noreturn]] void end_of_answers(std::string_view question);
// An answer the question refuses, read from a commands file: a line on the console, the report and
// the check file naming the place of the answer, the answer, the question and what happens now
// (outcome: the default taken, the question asked again); nothing interactively, where the person
// sees the question again.
void answer_refused(std::string_view question, std::string_view answer, std::string_view outcome);
// At the orderly end of a run that refused answers from its commands file (and took defaults or
// read further lines in their place): their number and the first one on the console, the report
// and the check file, where a person looking at the end of the run sees them.
void note_refused_answers();
// The place of the answer line last read from the commands source ("line 12 of job.inp"), with a
// leading blank; empty interactively.
std::string answer_place_suffix();

}  // namespace shell
