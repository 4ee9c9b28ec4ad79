// The answer lines of the selection language: reading, the journal and the integration transcript.
#include "selection/dialogue_io.hpp"

#include "lib/text_routines.hpp"    // for fit, trim_right
#include "shell/calcul_option.hpp"  // for the run class and the replay flag
#include "shell/dialogue.hpp"       // for stop_answer, end_of_answers

namespace selection::io {

using filemodule::Stream;

std::optional<std::string> read_answer(std::size_t width) {
  std::string line;
  if (!filemodule::read_line(filemodule::answer_source(), line)) return std::nullopt;
  return lib::fit(line, width);
}

void journal(std::string_view text) {
  if (!interactive()) return;
  filemodule::write_line(Stream::journal, text);
  filemodule::flush(Stream::journal);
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
