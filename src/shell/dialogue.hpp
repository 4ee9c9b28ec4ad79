// The console dialogue: every question of every command is asked through these routines, so that
// the answers come from the console or, in commands-file mode, from the next line of the commands
// source, and an interactive run can be replayed from its journal.
//
// Texts are fixed width: an answer's declared length is answer.size() on entry and the answer comes
// back blank padded to it; an answer that is empty on entry takes the whole line and comes back
// without trailing blanks. Questions go to the console (interactive mode) or to the check file or
// the report (commands-file mode). The answer "STOP" typed at a terminal ends the run
// (shell::RunEnd, status 0); read from stored answers (a commands file, answers piped on the
// standard input) it is answers out of step, an error naming its line (stop_answer). At the end of
// the answers (commands file or console) text, integer and file-name questions take their
// defaults, each with a line saying so; a real-number question ends the run. A refused answer is
// told with its line in commands-file mode, where the default is taken, and at the console, where
// the question is asked again.
//
// The journal of an interactive run holds every answer used, so that it replays the run exactly:
// numbers as the layout writes them when that text reads back to the same value, else in the
// shortest text that does.
#pragma once

#include <cstddef>
#include <optional>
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

// How an answer line is handed to its question. An exclamation mark starts a comment in every
// answer, which is no part of it.
enum class AnswerLine {
  // Cut at its first "!". A line that holds only a comment (blanks, then "!") is read where it
  // stands as the question reads a line it cannot take: from a commands source (the commands file
  // or an include file) it is handed on blank, the answer at that place, so that the question
  // takes its default (the askanswer_ routines say so in a warning line); at the console (a person,
  // or answers piped in) it is passed over and the next line read. Inside a dialogue that asks
  // again (CommentLinesPassedOver) it is passed over from every source.
  cut,
  // Cut at its first "!", a line that holds only a comment passed over from every source: for the
  // answers of the selection criteria, whose dialogue asks again until an answer names something.
  cut_passing_over,
  // As read, its comment included, for a question that cleans the line itself (charemoveleft) and
  // so takes a comment alone as a blank answer (the file name, a step of the selection language).
  as_read,
};

// Reads the next answer line: from the console, or from the commands source in commands-file mode
// (an include file too), the whole line whatever its length. False at the end of the answers (the
// line is then empty). Every question reads its answers here. comment_alone, when given, tells
// whether the line handed on blank held only a comment (AnswerLine::cut from a commands source).
bool read_answer_line(std::string& line, AnswerLine how = AnswerLine::cut, bool* comment_alone = nullptr);

// While one lives, a line that holds only a comment is passed over from every source by the
// askanswer_ routines, for a question that is asked again until its answer names something (an
// atom, a pair of FITQ's constraints, a reflection file's merge status): a blank answer there is
// no default that ends the question, so the next line of a commands file answers it.
class CommentLinesPassedOver {
 public:
  CommentLinesPassedOver();
  ~CommentLinesPassedOver();
  CommentLinesPassedOver(const CommentLinesPassedOver&) = delete;
  CommentLinesPassedOver& operator=(const CommentLinesPassedOver&) = delete;
};

// What every question does with an answer it cannot take. Dialogues that read or check their
// answers themselves (the selection language, the atom questions) go through these as well, so
// that a commands file out of step with its dialogue ends at the line that went wrong.

// The answer STOP given to a question: typed by a person at a terminal the run ends at once (status
// 0); from a commands file, or answers piped on the standard input, it ends with an error naming the
// line (in a commands file) and the question: the stored answers are out of step with the dialogue,
// or stop inside it.
[[noreturn]] void stop_answer(std::string_view question);
// The end of the answers (commands file or console) while a question that has no default waits:
// an error naming the question and, from a commands file, its last line.
[[noreturn]] void end_of_answers(std::string_view question);
// An answer the question refuses, read from a commands file: a line on the console, the report and
// the check file naming the place of the answer, the answer, the question and what happens now
// (outcome: the default taken, the question asked again); at the console the line names the
// answer and the outcome (the caller asks again).
void answer_refused(std::string_view question, std::string_view answer, std::string_view outcome);
// A stored answer (a commands file or an include file, answers piped on the standard input) that a
// dialogue which asks again until it can take an answer (a selection criterion, an atom name, a
// pair of FITQ's constraints, a reflection file's merge status) cannot take: the dialogue reads the
// next line in its place, and the line is told as a refused answer (answer_refused) naming its
// place, the answer, the question and why, so that no stored line is passed over in silence. A
// person at a terminal, who sees the question again, is told nothing more.
void answer_read_past(std::string_view question, std::string_view answer, std::string_view why);
// At the orderly end of a run that refused answers from its commands file (and took defaults or
// read further lines in their place): their number and the first one on the console, the report
// and the check file, where a person looking at the end of the run sees them.
void note_refused_answers();
// An answer as a message quotes it, between double quotes: whole when short; from a long one (a
// line of megabytes) its first characters and how many more were left out, so that the message
// stays one line on the screen.
std::string quoted_answer(std::string_view answer);
// The place of the answer line last read from the commands source ("line 12 of job.inp"), with a
// leading blank; empty interactively.
std::string answer_place_suffix();

// A question answered by its default because the answers have ended (the commands file or the
// console input): one line on the console, the report and the check file naming the question and
// the default. A run whose questions keep coming after the end (a dialogue that asks again and
// again) ends with an error instead of looping.
void default_at_end_of_answers(std::string_view question, std::string_view default_text);
// An answer refused at the console: a line saying why; the caller asks the question again.
void refused_at_console(std::string_view answer, std::string_view why);
// A line on the console, the report and the check file, each open line ended first; the console
// shows console_line when one is given (a commands-file run shows no question there, which the
// line then names).
void tell_everywhere(std::string_view line, std::string_view console_line = {});
// An answer the dialogue takes although what it gives is unusual (an empty selection, a degenerate
// plane, a map that holds another quantity than its command names): " ### warning", the place of
// the answer read last from a commands file (" at line 14 of job.inp"), ": " + what, ": " + outcome,
// told everywhere. It is no refused answer: the end of the run does not count it.
void warn_answer(std::string_view what, std::string_view outcome);

// ---- The journal of an interactive run --------------------------------------------------------

// Appends one line to the journal of an interactive run (nothing in commands-file mode) and flushes
// it; a line held back by a dialogue that checks its answers itself is settled first.
void journal_line(std::string_view text);
// Takes back the answer line journaled last, for a dialogue that refuses an answer at the console
// and asks again where a commands file would end the run: the replay must not meet it.
void journal_take_back_last_answer();
// Where the journal stands now (-1: no journal), and the taking back of every answer line journaled
// since that mark, for a dialogue of several questions refused as a whole at the console.
long long journal_mark();
void journal_take_back_since(long long mark);
// Settles a held line (see HeldJournalLine) before the journal is closed.
void journal_settle_held();

// A line read by a dialogue that checks its answers itself (the selection language), held back
// until that dialogue shows whether the line was used: its reader decides, and the journal writes
// `text` when another journal line comes first and `kept` is true (dropped otherwise).
struct HeldJournalLine {
  std::string text;
  bool kept = false;
  // For the reader: the width the line was read with, the line without an answer written after
  // its keyword, and whether the reader journaled it once.
  std::size_t width = 0;
  std::string alone;
  bool marked = false;
};

}  // namespace shell

// The dialogue's state across questions (tests call reset()).
namespace dialogue_module {
struct State {
  // Questions answered by their defaults after the end of the answers, the last of them and how
  // many times in a row it was asked.
  int defaults_at_end = 0;
  std::string last_question_at_end;
  int same_question_at_end = 0;
  // The line held back by the selection dialogue, if any.
  std::optional<shell::HeldJournalLine> held;
  // Where the last answer line starts in the journal (-1: none to take back).
  long long last_answer_start = -1;
  // The dialogues that ask again now open (CommentLinesPassedOver).
  int comment_lines_passed_over = 0;
};
extern State state;
void reset();
}  // namespace dialogue_module
