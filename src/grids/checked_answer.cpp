// Answers checked beyond their form: refused with their reason, asked again of a person at a
// terminal, replaced by sound defaults or ending the run in commands-file mode and when the answers
// are piped on the standard input (asking again would put every later answer out of step).
#include "grids/checked_answer.hpp"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "lib/fortran_format.hpp"  // for free_int
#include "lib/text_routines.hpp"   // for trim
#include "shell/dialogue.hpp"  // for askanswer_real, askanswer_int, answer_refused, journal_take_back_last_answer
#include "shell/errors.hpp"    // for errorw
#include "shell/run_mode.hpp"  // for dialogue_stream, person_at_console
#include "shell/writers.hpp"   // for write_line

namespace grids {
namespace {

using filemodule::Stream;

// Values as an answer would give them: "1 0 0 0", "7.25702 7.0858 6.5".
template <class T>
std::string values_text(std::span<const T> values) {
  std::string text;
  for (const T v : values) {
    if (!text.empty()) text += ' ';
    if constexpr (std::is_integral_v<T>) {
      text += fortran::free_int(v);
    } else {
      char number[32];
      std::snprintf(number, sizeof number, "%.10g", v);
      text += number;
    }
  }
  return text;
}

void ask(std::span<double> values, std::string_view layout, std::span<const double> defaults,
         std::string_view question, std::string_view label, std::span<const double> limits,
         std::string_view range_mode) {
  shell::askanswer_real(values, layout, defaults, question, label, limits, range_mode);
}

void ask(std::span<int> values, std::string_view layout, std::span<const int> defaults,
         std::string_view question, std::string_view label, std::span<const int> limits,
         std::string_view range_mode) {
  shell::askanswer_int(values, layout, defaults, question, label, limits, range_mode);
}

// What a commands file does with an answer the check refuses.
enum class InFile { default_or_end, warned };

template <class T, class Check>
void ask_until_taken(std::span<T> values, std::string_view layout, std::span<const T> defaults,
                     std::string_view question, std::string_view label, const Check& check,
                     std::span<const T> limits, std::string_view range_mode,
                     InFile in_file = InFile::default_or_end, std::string_view outcome = {}) {
  for (;;) {
    ask(values, layout, defaults, question, label, limits, range_mode);
    const std::string why = check(std::span<const T>(values.data(), values.size()));
    if (why.empty()) return;
    // Asking again helps a person at a terminal only: answers piped in go on as a commands file's.
    if (in_file == InFile::warned && !shell::person_at_console()) {
      shell::warn_answer(why, outcome);
      return;
    }
    const std::string answer = values_text(std::span<const T>(values.data(), values.size()));
    const std::string complaint = " " + why;
    filemodule::write_line(filemodule::dialogue_stream(), complaint);
    filemodule::write_line(Stream::report, complaint);
    if (shell::person_at_console()) {
      shell::journal_take_back_last_answer();
      filemodule::write_line(Stream::console, " give another answer");
      continue;
    }
    const std::span<const T> fallback = defaults.first(std::min(defaults.size(), values.size()));
    if (fallback.size() == values.size() && check(fallback).empty()) {
      shell::answer_refused(question, answer, why + ": the default(s) " + values_text(fallback) + " taken");
      std::copy(fallback.begin(), fallback.end(), values.begin());
      return;
    }
    // A blank answer took the defaults: they are what is refused.
    const bool took_defaults = std::equal(fallback.begin(), fallback.end(), values.begin(), values.end());
    shell::errorw(
        0,
        std::string(took_defaults ? "the default answer \"" : "the answer \"") + answer + "\"" +
            shell::answer_place_suffix() + " is refused:",
        std::string(lib::trim(question)),
        why +
            (took_defaults ? std::string()
                           : "; the default (" + values_text(fallback) + ") defines nothing either") +
            ": give an answer that defines it");
  }
}

}  // namespace

std::string answer_values(std::span<const double> values) { return values_text(values); }

void ask_checked_or_warned(std::span<double> values, std::string_view layout,
                           std::span<const double> defaults, std::string_view question,
                           std::string_view label, const RealsCheck& check, std::string_view outcome,
                           std::span<const double> limits, std::string_view range_mode) {
  ask_until_taken(values, layout, defaults, question, label, check, limits, range_mode, InFile::warned,
                  outcome);
}

void ask_checked(std::span<double> values, std::string_view layout, std::span<const double> defaults,
                 std::string_view question, std::string_view label, const RealsCheck& check,
                 std::span<const double> limits, std::string_view range_mode) {
  ask_until_taken(values, layout, defaults, question, label, check, limits, range_mode);
}

void ask_checked(std::span<int> values, std::string_view layout, std::span<const int> defaults,
                 std::string_view question, std::string_view label, const IntsCheck& check,
                 std::span<const int> limits, std::string_view range_mode) {
  ask_until_taken(values, layout, defaults, question, label, check, limits, range_mode);
}

}  // namespace grids
