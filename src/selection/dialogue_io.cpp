// The answer lines of the selection language: reading, the journal and the integration transcript.
#include "selection/dialogue_io.hpp"

#include <algorithm>

#include "lib/text_routines.hpp"    // for fit, trim_right
#include "shell/calcul_option.hpp"  // for the run class and the replay flag
#include "shell/dialogue.hpp"       // for stop_answer, end_of_answers, the journal
#include "shell/writers.hpp"        // for is_open, write_line, flush

namespace selection::io {

using filemodule::Stream;

// The journal of the selection dialogue holds the lines as they were typed (without their notes),
// and only those the dialogue used, so that its replay reads the same lines: a line is held back
// when it is read and settled at the next read (or journal line), as the dialogue's next step shows
// what it did with it. A step line is used when the dialogue journals it and ignored otherwise (a
// blank or unknown step, which a replay skips as well); an answer line that is followed by another
// answer line was refused and asked again, else it was used. A step line with an answer after its
// keyword ("ATOM O1") whose answer is refused is journaled as its keyword alone, followed by the
// answer given in its place.
namespace {

constexpr std::size_t kStepWidth = 40;
constexpr std::size_t kAnswerWidth = 80;

void settle_before_read(std::size_t width) {
  auto& held = dialogue_module::state.held;
  if (!held) return;
  shell::HeldJournalLine line = std::move(*held);
  held.reset();
  if (line.width == kStepWidth) {
    if (!line.marked) return;  // ignored by the dialogue
    const bool inline_refused = width != kStepWidth && lib::nbwords(line.text) >= 2;
    shell::journal_line(inline_refused ? line.alone : line.text);
    return;
  }
  if (width != kStepWidth) return;  // asked again: the refused answer stays out
  shell::journal_line(line.text);
}

}  // namespace

std::optional<std::string> read_answer(LineKind kind) {
  const std::size_t width = kind == LineKind::step ? kStepWidth : kAnswerWidth;
  if (interactive()) settle_before_read(width);
  std::string line;
  if (!shell::read_answer_line(
          line, kind == LineKind::step ? shell::AnswerLine::as_read : shell::AnswerLine::cut_passing_over))
    return std::nullopt;
  std::string answer = lib::fit(line, std::max(width, line.size()));
  if (interactive()) {
    shell::HeldJournalLine held;
    // As typed, but for a note after it: the journal holds none, and its replay reads the step
    // without it as the dialogue did.
    held.text = std::string(lib::trim_right(std::string_view(answer).substr(0, answer.find('!'))));
    held.width = width;
    // An answer line is used unless another answer follows it; a step line only once journaled.
    held.kept = width != kStepWidth;
    dialogue_module::state.held = std::move(held);
  }
  return answer;
}

void journal(std::string_view text) {
  if (!interactive()) return;
  auto& held = dialogue_module::state.held;
  if (!held) return;  // the answer stood on a line journaled already
  if (held->width == kStepWidth && !held->marked && lib::nbwords(held->text) >= 2) {
    // A step with an answer after its keyword: the criterion may still refuse that answer.
    held->marked = true;
    held->alone = std::string(lib::trim_right(text));
    held->kept = true;
    return;
  }
  const std::string line = held->text;
  held.reset();
  shell::journal_line(line);
}

bool transcript_active() {
  return calcul_option::state.calc_class == "I" && calcul_option::state.integr_per_atom == 0;
}

// The integration transcript lives on stream 35 while the integration command has it open.
void transcript(std::string_view text) {
  const auto unit = filemodule::unit_stream(35);
  if (!filemodule::is_open(unit)) return;
  filemodule::write_line(unit, text);
  filemodule::flush(unit);
}

void end_of_input(std::string_view where) {
  shell::end_of_answers(std::string("atoms selection ") + std::string(where));
}

void stop_if_asked(std::string_view answer, bool lower_too) {
  const std::string_view first4 = answer.substr(0, std::min<std::size_t>(4, answer.size()));
  if (first4 == "STOP" || (lower_too && first4 == "stop")) shell::stop_answer("atoms selection");
}

}  // namespace selection::io
