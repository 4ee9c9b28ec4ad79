// The question-and-answer routines: where a question is printed, where its answer is read, and how
// the answer is checked, echoed and kept in the journal of an interactive run.
#include "shell/dialogue.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <type_traits>

#include "lib/fortran_format.hpp"  // for value layouts and list-directed reading
#include "lib/number_text.hpp"     // for remove_right_zero
#include "lib/text_routines.hpp"   // for lc2uc, len_trim
#include "platform/run_files.hpp"  // for cut: the journal's take-back
#include "shell/errors.hpp"        // for errorw, stop_run
#include "shell/filemodule.hpp"    // for the commands source and the journal
#include "shell/run_mode.hpp"      // for interactive, answer_source, dialogue_stream
#include "shell/shell_text.hpp"    // for trim_both, trimmed, cat, is_blank, fixed
#include "shell/stream_lines.hpp"  // for read_line
#include "shell/writers.hpp"       // for write_line, line_open, new_line

namespace shell {
namespace {

using filemodule::Stream;

using text::cat;
using text::fixed;
using text::is_blank;
using text::trim_both;
using text::trimmed;

// Characters from..to (1-based, inclusive) of a text, as far as they exist.
std::string_view piece(std::string_view text, int from, int to) {
  if (from > static_cast<int>(text.size())) return {};
  to = std::min(to, static_cast<int>(text.size()));
  return text.substr(static_cast<std::size_t>(from - 1),
                     static_cast<std::size_t>(std::max(0, to - from + 1)));
}

// Reads the next answer line into a buffer of at least `width` characters: the whole line, however
// long (a value past the routine's line width keeps its place in the answer); false (the buffer
// blank) at the end of the answers, which every routine handles itself.
bool read_answer(std::string& buffer, std::size_t width, std::string_view question,
                 bool* comment_alone = nullptr) {
  std::string line;
  if (!read_answer_line(line, AnswerLine::cut, comment_alone)) {
    buffer = fixed("", width);
    return false;
  }
  filemodule::note_answer(question);
  buffer = fixed(line, std::max(width, line.size()));
  return true;
}

// A commands-file line that holds only a comment, taken as the blank answer it is there: one
// warning line naming its place and the question, for a user who meant a remark (which goes after
// an answer, on its line). It is no refused answer.
void comment_took_default(std::string_view question, std::string_view default_text) {
  warn_answer(cat({"a line that holds only a comment answers \"", trim_both(question), "\""}),
              cat({"the default \"", trim_both(default_text), "\" is taken"}));
}

bool starts_with_stop(std::string_view buffer) {
  const std::string_view first4 = buffer.substr(0, std::min<std::size_t>(4, buffer.size()));
  return first4 == "STOP" || first4 == "stop";
}

// The value layout, or a plain one when the caller's text cannot be read.
fortran::Layout layout_of(std::string_view text, char kind, std::size_t n) {
  if (auto layout = fortran::parse_layout(text)) return *layout;
  fortran::Layout plain;
  plain.repeat = static_cast<int>(std::max<std::size_t>(n, 1));
  plain.kind = kind;
  plain.width = kind == 'I' ? 8 : 14;
  plain.decimals = kind == 'I' ? 0 : 6;
  return plain;
}

// Writes values with a layout, one line per group of `repeat` values (a value too wide for its
// field whole, not as asterisks).
template <class T>
void write_values(Stream s, const fortran::Layout& layout, std::span<const T> values) {
  filemodule::write_line(s, fortran::format_values_whole(layout, values));
}

// True when an allowed answer equals the answer (leading blanks removed on both sides, trailing
// blanks never counting).
bool is_allowed(std::string_view answer, const std::vector<std::string>& allowed) {
  const std::string wanted = trim_both(answer);
  return std::any_of(allowed.begin(), allowed.end(),
                     [&](const std::string& word) { return trim_both(word) == wanted; });
}

void write_journal(std::string_view text) {
  if (!filemodule::interactive()) return;
  journal_line(text);
}

// True when the text reads back, as a commands file reads an answer, to exactly these values.
template <class T>
bool reads_back(std::string_view text, std::span<const T> values) {
  if constexpr (std::is_integral_v<T>) {
    const auto read = fortran::read_ints(text, values.size());
    if (!read) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
      if ((*read)[i] != static_cast<long long>(values[i])) return false;
  } else {
    const auto read = fortran::read_reals(text, values.size());
    if (!read) return false;
    for (std::size_t i = 0; i < values.size(); ++i)
      if (std::bit_cast<std::uint64_t>((*read)[i]) != std::bit_cast<std::uint64_t>(values[i])) return false;
  }
  return true;
}

// The shortest text of a value that reads back to it bit for bit.
template <class T>
std::string shortest_text(T value) {
  if constexpr (std::is_integral_v<T>)
    return std::to_string(value);
  else
    return fortran::free_real(value);
}

// The journal line of accepted numbers: each value in its field of the caller's layout when that
// text reads back to the very same number, otherwise in the shortest text that does (a layout
// with fewer decimals than typed, or a field too narrow, would change the replayed run). All
// values on one line, as the replay reads one line per answer, whatever its length.
template <class T>
std::string journal_values(const fortran::Layout& layout, std::span<const T> values) {
  std::string line;
  std::string plain;
  for (const T& v : values) {
    std::string field = fortran::format_values(layout, std::span<const T>(&v, 1));
    if (!reads_back<T>(field, std::span<const T>(&v, 1))) field = " " + shortest_text(v);
    if (!line.empty() && (field.empty() || field.front() != ' ')) line += ' ';
    line += field;
    plain += (plain.empty() ? "" : " ") + shortest_text(v);
  }
  return reads_back<T>(line, values) ? line : plain;
}

// Values as a short text for a message: "1 2 3", "0.5 1.5".
template <class T>
std::string values_text(std::span<const T> values) {
  std::string out;
  for (const T v : values) {
    if (!out.empty()) out += ' ';
    if constexpr (std::is_integral_v<T>)
      out += std::to_string(v);
    else
      out += fortran::free_real(v);
  }
  return out;
}

// A limit as a text for a message: a limit that is a single-precision value (0.01f is
// 0.009999999776482582 as a double) in the shortest text that reads back to that value ("0.01").
std::string limit_text(double limit) {
  const auto single = static_cast<float>(limit);
  if (!std::isfinite(limit) || static_cast<double>(single) != limit) return fortran::free_real(limit);
  char buf[64];
  const auto result = std::to_chars(buf, buf + sizeof buf, single);
  std::string text(buf, result.ptr);
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

std::string limits_text(std::span<const double> limits) {
  std::string out;
  for (const double v : limits) out += (out.empty() ? "" : " ") + limit_text(v);
  return out;
}

// Values as written, one blank between them, as many as fit a short text for a message (at least
// one); `more` receives how many of them were left out.
std::string joined(const std::vector<std::string>& words, std::size_t* more = nullptr) {
  constexpr std::size_t kShown = 40;
  std::string out;
  std::size_t k = 0;
  for (; k < words.size(); ++k) {
    if (k > 0 && out.size() + 1 + words[k].size() > kShown) break;
    // A value longer than the whole text shows its first characters.
    out +=
        words[k].size() > kShown ? words[k].substr(0, kShown) + "..." : (out.empty() ? "" : " ") + words[k];
  }
  if (more != nullptr) *more = words.size() - k;
  return out;
}

// An answer with more values than its question reads ("5 5 5 7" for a point, or "5,0 5,0 5,0",
// where each comma separates two values; the line as its question reads it: a slash ends the
// values, r*v counts r values). A person at a terminal is told the reason and asked again (true).
// Elsewhere (a commands file, answers piped on the standard input) the values read are kept, as the
// question reads them, and a warning names the answer and the values left over (false): asking
// again would put every later answer before the wrong question. A line of millions of values is
// counted, never copied: the message shows its first values and says how many more there are.
bool refuse_values_left_over(std::string_view question, std::string_view line, std::size_t used) {
  const std::size_t left_count = fortran::count_values(line, used);
  if (left_count == 0) return false;
  // The values the message shows: the first ones left over, as written.
  constexpr std::size_t kShownValues = 12;
  const std::vector<std::string> first_words = fortran::read_words(line, used + kShownValues);
  std::vector<std::string> left;
  for (std::size_t k = used; k < first_words.size(); ++k)
    if (!first_words[k].empty()) left.push_back(first_words[k]);
  std::size_t not_shown = 0;
  std::string left_text = joined(left, &not_shown);
  not_shown += left_count - left.size();
  if (not_shown > 0) left_text += cat({" and ", std::to_string(not_shown), " more"});
  std::string why = cat({"it holds ", std::to_string(used + left_count), " values where the question reads ",
                         std::to_string(used)});
  // A decimal comma reads as two values: the digits on each side of it.
  const std::string hint = fortran::comma_between_digits(line)
                               ? "; a comma separates two values: write decimals with a point"
                               : "";
  if (person_at_console()) {
    refused_at_console(line, cat({why, " (left over: ", left_text, ")", hint}));
    return true;
  }
  const std::vector<std::string> taken(
      first_words.begin(),
      first_words.begin() + static_cast<std::ptrdiff_t>(std::min(used, first_words.size())));
  const std::string outcome = cat({why, ": ", joined(taken), " taken, ", left_text, " left over", hint});
  const std::string place = filemodule::source_place();
  const std::string said =
      cat({" ### warning", place.empty() ? "" : " at ", place, ": ", quoted_answer(line)});
  const std::string line_text = cat({said, " to the question \"", trim_both(question), "\"; ", outcome});
  // The report of a commands-file run holds the question just above the answer.
  const std::string report_text = place.empty() ? line_text : cat({said, " (question above); ", outcome});
  tell_everywhere(report_text, line_text);
  return false;
}

// The allowed answers as a text for a message: "PL XP CU", each once.
std::string allowed_text(const std::vector<std::string>& allowed) {
  std::vector<std::string> words;
  for (const auto& word : allowed)
    if (std::find(words.begin(), words.end(), trim_both(word)) == words.end())
      words.push_back(trim_both(word));
  std::string out;
  for (const auto& word : words) out += (out.empty() ? "" : " ") + word;
  return out;
}

}  // namespace

bool read_answer_line(std::string& line, AnswerLine how, bool* comment_alone) {
  if (comment_alone != nullptr) *comment_alone = false;
  for (;;) {
    if (!shell::read_line(filemodule::answer_source(), line)) return false;
    if (how == AnswerLine::as_read) return true;
    const std::size_t comment = line.find('!');
    if (comment == std::string::npos) return true;
    // Blanks, or characters that charemoveleft makes blanks, then the comment.
    constexpr std::string_view blanks(" \t\r\0\xA0", 5);
    const bool alone = line.find_first_not_of(blanks) == comment;
    line.erase(comment);
    if (!alone) return true;
    // A commands file's line is the answer at its place: a blank one. Elsewhere, and inside a
    // dialogue that asks again, the next line answers.
    const bool passed_over = how == AnswerLine::cut_passing_over ||
                             dialogue_module::state.comment_lines_passed_over > 0 ||
                             answers_from() != Answers::commands_file;
    if (!passed_over) {
      if (comment_alone != nullptr) *comment_alone = true;
      return true;
    }
  }
}

CommentLinesPassedOver::CommentLinesPassedOver() { ++dialogue_module::state.comment_lines_passed_over; }
CommentLinesPassedOver::~CommentLinesPassedOver() { --dialogue_module::state.comment_lines_passed_over; }

std::string quoted_answer(std::string_view answer) {
  constexpr std::size_t kShown = 40;
  const std::string text = trim_both(answer);
  if (text.size() <= kShown + 20) return cat({"\"", text, "\""});
  // Cut between two characters, never inside the bytes of one (UTF-8).
  std::size_t cut = kShown;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cat({"\"", std::string_view(text).substr(0, cut), "...\" (", std::to_string(text.size() - cut),
              " more characters left out)"});
}

std::string answer_place_suffix() {
  const std::string place = filemodule::source_place();
  return place.empty() ? place : " (" + place + ")";
}

void stop_answer(std::string_view question) {
  if (person_at_console()) stop_run();
  // Stored answers: a commands file (its line named), or answers piped on the standard input.
  const std::string place = filemodule::source_place();
  if (place.empty())
    errorw(
        0, " the answer STOP in the answers piped to the standard input ends the run inside a question:",
        cat({" ", trim_both(question)}),
        " STOP ends a run as a command; as an answer, the piped answers are out of step with the questions");
  errorw(0, cat({" the answer STOP at ", place, " ends the run inside a question:"}),
         cat({" ", trim_both(question)}),
         " STOP ends a run as a command; as an answer, the commands file is out of step with the questions");
}

// Where the answers ended: the commands file (or include file) and its last line, or the console.
std::string end_place() {
  if (answers_from() != Answers::commands_file) return "the console input has ended";
  const auto& st = filemodule::state;
  const bool include = run_mode::state.input_unit == Stream::include;
  const std::string name = include ? st.include_name : st.cmdfile_name;
  const long line = include ? st.include_line : st.cmdfile_line;
  return cat({"the commands file ", trimmed(name), " ends after its line ", std::to_string(line)});
}

void end_of_answers(std::string_view question) {
  errorw(0, "end of input while a question waits for its answer:", trim_both(question),
         answers_from() == Answers::commands_file
             ? cat({end_place(), " inside the dialogue of its last command"})
             : end_place());
}

void default_at_end_of_answers(std::string_view question, std::string_view default_text) {
  auto& d = dialogue_module::state;
  // A dialogue that asks again after its default (a default it refuses itself) would ask for ever.
  const std::string asked = trim_both(question);
  d.same_question_at_end = asked == d.last_question_at_end ? d.same_question_at_end + 1 : 1;
  d.last_question_at_end = asked;
  if (++d.defaults_at_end > 1000 || d.same_question_at_end > 3)
    errorw(0, "the answers have ended and the questions go on:", asked,
           cat({end_place(), "; give the answers of the last command"}));
  const std::string line = cat({" ### end of the answers at the question \"", trim_both(question), "\" (",
                                end_place(), "): the default \"", trim_both(default_text), "\" is taken"});
  tell_everywhere(line);
}

void refused_at_console(std::string_view answer, std::string_view why) {
  if (filemodule::line_open(Stream::console)) filemodule::new_line(Stream::console);
  filemodule::write_line(
      Stream::console, cat({" the answer ", quoted_answer(answer), " is refused: ", why, "; answer again"}));
}

void tell_everywhere(std::string_view line, std::string_view console_line) {
  for (Stream s : {Stream::console, Stream::report, Stream::check}) {
    if (filemodule::line_open(s)) filemodule::new_line(s);
    filemodule::write_line(s, s == Stream::console && !console_line.empty() ? console_line : line);
  }
}

void warn_answer(std::string_view what, std::string_view outcome) {
  std::string line = " ### warning";
  if (answers_from() == Answers::commands_file) line += cat({" at ", filemodule::source_place()});
  tell_everywhere(cat({line, ": ", what, ": ", outcome}));
}

void answer_refused(std::string_view question, std::string_view answer, std::string_view outcome) {
  // After the end of the answers the question would be asked again with no answer to come.
  if (dialogue_module::state.defaults_at_end > 0)
    errorw(0, "the answers have ended and the question refuses its default:", trim_both(question),
           cat({end_place(), "; give the answers of the last command"}));
  if (person_at_console()) {
    if (filemodule::line_open(Stream::console)) filemodule::new_line(Stream::console);
    filemodule::write_line(Stream::console,
                           cat({" the answer ", quoted_answer(answer), " is refused: ", outcome}));
    return;
  }
  auto& st = filemodule::state;
  // A line of a commands file, or an answer piped on the standard input (no line is counted there).
  const std::string source_place = filemodule::source_place();
  const std::string place = source_place.empty() ? "the answers piped to the standard input" : source_place;
  const std::string at = source_place.empty() ? " in " : " at ";
  const std::string said = cat({quoted_answer(answer), " to the question \"", trim_both(question), "\""});
  // Both kept with their preposition ("at line 14 of job.inp", "in the answers piped ...").
  st.last_refusal = cat({at.substr(1), place, ": ", said});
  // The end of the run names the answer, not its question again: the question stands in the report.
  if (st.refusal_count++ == 0) st.first_refusal = cat({at.substr(1), place, ": ", quoted_answer(answer)});
  // The report and the check file hold the question just above the answer; the console, which
  // shows no question in commands-file mode, names it.
  const std::string line = cat({" ### answer refused", at, place, ": ", said, "; ", outcome});
  const std::string report_line =
      cat({" ### answer refused", at, place, ": ", quoted_answer(answer), " (question above); ", outcome});
  tell_everywhere(report_line, line);
}

void answer_read_past(std::string_view question, std::string_view answer, std::string_view why) {
  // After the end of the answers the question took its default, no stored line: the end is told,
  // and a question that keeps coming ends the run there.
  if (person_at_console() || dialogue_module::state.defaults_at_end > 0) return;
  answer_refused(question, answer, cat({why, ": the question is asked again"}));
}

void note_refused_answers() {
  const auto& st = filemodule::state;
  if (st.refusal_count == 0) return;
  const std::string count = std::to_string(st.refusal_count);
  const std::string first = st.refusal_count == 1 ? "" : ", the first";
  tell_everywhere(cat({" ### answers refused in this run: ", count, first, " ", st.first_refusal}));
  tell_everywhere(
      " check the answers from there on: a line too many or too few puts every later answer before the "
      "wrong question");
}

void askanswer_char(std::string& answer, std::string_view default_answer, int upper,
                    std::string_view question, std::string_view label, int allowed_width,
                    const std::vector<std::string>* allowed) {
  // A caller that gives no declared length gets the whole line, however long, trailing blanks
  // removed.
  const bool unsized = answer.empty();
  std::size_t length = answer.size();
  const bool file_mode = !filemodule::interactive();
  const Stream msg = filemodule::dialogue_stream();
  const int lq = lib::len_trim(question);
  const int ll = lib::len_trim(label);
  std::string buffer;
  bool comment_alone = false;
  auto read_line_of_answer = [&] {
    const bool read = read_answer(buffer, 999, question, &comment_alone);
    if (unsized) length = std::max(buffer.size(), default_answer.size());
    return read;
  };
  auto default_text = [&] { return fixed(default_answer, length); };

  // The question, in pieces of 72 characters (at most four), to the given streams.
  auto show_question = [&](std::initializer_list<Stream> streams) {
    for (int start = 1; start == 1 || (start <= lq && start <= 217); start += 72) {
      const std::string line = cat({" ", trimmed(piece(question, start, std::min(lq, start + 71)))});
      for (Stream s : streams) {
        if (start == 1) filemodule::new_line(s);
        filemodule::write_line(s, line);
      }
    }
  };
  show_question({msg, Stream::report});

  bool took_default = false;
  if (file_mode) {
    const bool read = read_line_of_answer();
    if (upper != 0) lib::lc2uc(buffer);
    if (trimmed(buffer) == "STOP" || trimmed(buffer) == "stop") stop_answer(question);
    if (!read) default_at_end_of_answers(question, default_answer);
    answer = fixed(buffer, length);
    took_default = is_blank(answer);
    if (took_default) answer = default_text();
    if (comment_alone) comment_took_default(question, default_answer);
    if (allowed != nullptr) {
      lib::lc2uc(answer);
      if (!is_allowed(answer, *allowed)) {
        // A default outside the list is taken without a word, as a blank answer asks.
        if (!took_default)
          answer_refused(question, buffer,
                         cat({"it is none of ", allowed_text(*allowed), ": the default \"",
                              trim_both(default_answer), "\" is taken"}));
        answer = default_text();
      }
    }
  } else {
    const std::size_t width = static_cast<std::size_t>(std::max(allowed_width, 0));
    for (;;) {
      const bool read = read_line_of_answer();
      filemodule::write_line(Stream::check, cat({" askanswer_char: ", trimmed(question)}));
      filemodule::write_line(Stream::check, cat({" ", trimmed(buffer)}));
      if (!read) default_at_end_of_answers(question, default_answer);
      if (upper != 0) lib::lc2uc(buffer);
      if (starts_with_stop(buffer)) stop_answer(question);
      if (is_blank(buffer)) {
        answer = default_text();
        took_default = true;
        break;
      }
      if (allowed != nullptr) {
        const std::size_t k = std::min(static_cast<std::size_t>(lib::len_trim(buffer)), width);
        answer = fixed(std::string_view(buffer).substr(0, k), length);
        lib::lc2uc(answer);
        if (is_allowed(answer, *allowed)) break;
        // Answers piped on the standard input are stored work, read as a commands file's are:
        // asking again would put every later answer before the wrong question.
        if (!person_at_console()) {
          answer_refused(question, buffer,
                         cat({"it is none of ", allowed_text(*allowed), ": the default \"",
                              trim_both(default_answer), "\" is taken"}));
          answer = default_text();
          break;
        }
        refused_at_console(buffer, cat({"it is none of ", allowed_text(*allowed)}));
        show_question({Stream::console});
        continue;
      }
      answer = fixed(trim_both(buffer), length);
      break;
    }
  }

  // Echo: the label, then the answer on the message stream and as a line of the report.
  if (ll > 72) {
    filemodule::write_line(msg, trimmed(label));
  } else {
    filemodule::write(msg, cat({trimmed(label), "  "}));
  }
  if (ll > 0) {
    filemodule::write_line(msg, trim_both(answer));
    filemodule::write_line(Stream::report, trim_both(answer));
  }
  // A default that the allowed answers do not hold would be refused by the replay (which then
  // takes the default anyway): the journal keeps the empty answer that stood for it.
  const bool default_refused_on_replay = took_default && allowed != nullptr && !is_allowed(answer, *allowed);
  write_journal(default_refused_on_replay ? std::string() : trim_both(answer));
  filemodule::flush(Stream::report);
  if (unsized) answer = trimmed(answer);
}

void askanswer_int(std::span<int> values, std::string_view layout_text, std::span<const int> defaults,
                   std::string_view question, std::string_view label, std::span<const int> limits,
                   std::string_view range_mode) {
  const std::size_t n = values.size();
  // A refused answer keeps the defaults with a warning wherever no person can answer again: a
  // commands file, or answers piped on the standard input (stored work too).
  const bool stored = !person_at_console();
  const Stream msg = filemodule::notes_stream();
  const int lq = lib::len_trim(question);
  const int ll = lib::len_trim(label);
  const fortran::Layout layout = layout_of(layout_text, 'I', n);
  const bool range_given = limits.size() >= 2 * n && !range_mode.empty();
  auto take_defaults = [&] { std::copy_n(defaults.begin(), std::min(n, defaults.size()), values.begin()); };

  // The question, in lines of 50 characters starting in column 1.
  auto show_question = [&](Stream s) {
    if (lq > 101) {
      filemodule::new_line(s);
      for (int start : {1, 51, 101})
        filemodule::write_line(s, trimmed(piece(question, start, start == 101 ? lq : start + 49)));
    } else if (lq > 51) {
      filemodule::new_line(s);
      filemodule::write_line(s, trimmed(piece(question, 1, 50)));
      filemodule::write_line(s, trimmed(piece(question, 51, lq)));
    } else {
      filemodule::write_line(s, trimmed(question));
    }
  };
  show_question(msg);

  std::string line;
  for (;;) {
    bool comment_alone = false;
    const bool read = read_answer(line, 50, question, &comment_alone);
    filemodule::write_line(Stream::check, cat({" askanswer_int: ", trimmed(question)}));
    filemodule::write_line(Stream::check, cat({" ", trimmed(line)}));
    if (!read) {
      take_defaults();
      default_at_end_of_answers(question, values_text<int>(values.first(n)));
      break;
    }
    if (starts_with_stop(line)) stop_answer(question);
    if (is_blank(line)) {
      take_defaults();
      if (comment_alone) comment_took_default(question, values_text<int>(values.first(n)));
      break;
    }
    const auto read_values = fortran::read_ints(line, n);
    bool read_ok = read_values.has_value();
    if (read_ok) {
      for (std::size_t i = 0; i < n; ++i) {
        const long long v = (*read_values)[i];
        if (v < INT32_MIN || v > INT32_MAX) read_ok = false;
      }
    }
    if (!read_ok) {
      if (stored) {
        take_defaults();
        answer_refused(question, line,
                       cat({"it is not ", std::to_string(n), " integer number(s): the default(s) ",
                            values_text<int>(values.first(n)), " taken"}));
        break;
      }
      refused_at_console(line, cat({"it is not ", std::to_string(n), " integer number(s)"}));
      show_question(Stream::console);
      continue;
    }
    if (refuse_values_left_over(question, line, n)) {
      show_question(Stream::console);
      continue;
    }
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<int>((*read_values)[i]);
    if (!range_given) break;

    const std::string mode(lib::trim_right(range_mode));
    bool low_ok = true, high_ok = true;
    for (std::size_t i = 0; i < n; ++i) {
      low_ok = low_ok && values[i] >= limits[i];
      high_ok = high_ok && values[i] <= limits[n + i];
    }
    if (mode != "MIN" && mode != "MAX" && mode != "MNX") continue;  // an unknown mode asks again
    const bool ok = mode == "MIN" ? low_ok : mode == "MAX" ? high_ok : (low_ok && high_ok);
    if (ok) break;
    if (stored) {
      const std::string range = mode == "MIN" ? cat({"below its minimum ", values_text<int>(limits.first(n))})
                                : mode == "MAX"
                                    ? cat({"above its maximum ", values_text<int>(limits.subspan(n, n))})
                                    : cat({"outside ", values_text<int>(limits.first(n)), " to ",
                                           values_text<int>(limits.subspan(n, n))});
      take_defaults();
      answer_refused(
          question, line,
          cat({"a value is ", range, ": the default(s) ", values_text<int>(values.first(n)), " taken"}));
      break;
    }
    if (mode == "MNX") {
      filemodule::write_line(msg, " invalid values: should be larger than minimum &  smaller than max ");
    } else {
      // The answer as given, then the limits it must keep (whole, however wide).
      std::string shown = cat({" invalid values: ", quoted_answer(line), " (",
                               mode == "MIN" ? "minimum" : "maximum", n > 1 ? "s:" : ":"});
      for (std::size_t i = 0; i < n; ++i) shown += fortran::fmt_i_whole(limits[mode == "MIN" ? i : n + i], 3);
      filemodule::write_line(msg, shown + ")");
    }
    show_question(Stream::console);
  }

  const std::span<const int> accepted(values.data(), n);
  if (ll > 50)
    filemodule::write_line(msg, trimmed(label));
  else
    filemodule::write(msg, trimmed(label));
  write_values(msg, layout, accepted);
  write_journal(journal_values<int>(layout, accepted));
  filemodule::write_line(Stream::check, trimmed(label));
  write_values(Stream::check, layout, accepted);
}

void askanswer_real(std::span<double> values, std::string_view layout_text, std::span<const double> defaults,
                    std::string_view question, std::string_view label, std::span<const double> limits,
                    std::string_view range_mode) {
  const std::size_t n = values.size();
  const bool file_mode = !filemodule::interactive();
  // A refused answer keeps the defaults with a warning wherever no person can answer again: a
  // commands file, or answers piped on the standard input (stored work too).
  const bool stored = !person_at_console();
  const Stream msg = filemodule::dialogue_stream();
  const int lq = lib::len_trim(question);
  const int ll = lib::len_trim(label);
  const fortran::Layout layout = layout_of(layout_text, 'F', n);
  const bool range_given = limits.size() >= 2 * n && !range_mode.empty();
  auto take_defaults = [&] { std::copy_n(defaults.begin(), std::min(n, defaults.size()), values.begin()); };
  std::string line;
  // A refused answer in commands-file mode: the defaults, the report line, and the refusal named
  // with its place in the commands file.
  auto keep_defaults = [&](std::string_view why) {
    take_defaults();
    filemodule::write_line(Stream::report, "no number entered: Default values are kept");
    answer_refused(question, line,
                   cat({why, ": the default(s) ",
                        values_text<double>(std::span<const double>(values.data(), n)), " taken"}));
  };

  // The question; a short one leaves its line open for the answer.
  auto show_question = [&](std::initializer_list<Stream> streams) {
    for (Stream s : streams) {
      filemodule::new_line(s);
      if (lq >= 101) {
        for (int start : {1, 51, 101})
          filemodule::write_line(s,
                                 cat({" ", trimmed(piece(question, start, start == 101 ? lq : start + 49))}));
      } else if (lq > 51) {
        filemodule::write_line(s, cat({" ", trimmed(piece(question, 1, 50))}));
        filemodule::write_line(s, cat({" ", trimmed(piece(question, 51, lq))}));
      } else {
        filemodule::write(s, cat({" ", trimmed(question)}));
      }
    }
  };
  show_question({msg, Stream::report});
  // Interactively a refused answer is told, and the question asked again.
  auto ask_again = [&](std::string_view why) {
    if (!why.empty()) refused_at_console(line, why);
    show_question({Stream::console});
  };

  for (;;) {
    bool comment_alone = false;
    const bool read_ok = read_answer(line, 60, question, &comment_alone);
    filemodule::write_line(Stream::report, cat({" ", trimmed(line)}));
    filemodule::write_line(Stream::check, cat({" askanswer_real: ", trimmed(line)}));
    if (!read_ok) {
      // The end of the answers: the question and, from a commands file, where the file ended.
      const std::string place = file_mode ? cat({" after ", filemodule::source_place()}) : std::string();
      errorw(0, cat({"end of input", place, " at the question: ", trim_both(question)}),
             "cannot read a real number in line:", line);
    }
    if (starts_with_stop(line)) stop_answer(question);
    if (is_blank(line)) {
      take_defaults();
      if (comment_alone)
        comment_took_default(question, values_text<double>(std::span<const double>(values.data(), n)));
      break;
    }
    auto read = fortran::read_reals(line, n);
    std::size_t used = n;  // the values the answer gives
    if (!read && n == 3 && question.find("Interval") != std::string_view::npos) {
      if (auto one = fortran::read_reals(line, 1)) {
        read = std::vector<double>(3, (*one)[0]);
        used = 1;
      }
    }
    // A value that is not a finite number (nan, inf, or beyond the largest double) is no answer:
    // it would make every value computed from it meaningless.
    const bool finite = read && std::all_of(read->begin(), read->begin() + static_cast<std::ptrdiff_t>(n),
                                            [](double v) { return std::isfinite(v); });
    if (!read || !finite) {
      filemodule::write_line(
          msg, cat({" You should give ", fortran::fmt_i(static_cast<long long>(n), 5), " real values "}));
      const std::string why =
          read ? "a value is not a finite number" : cat({"it is not ", std::to_string(n), " real number(s)"});
      if (stored) {
        keep_defaults(why);
        break;
      }
      ask_again(why);
      continue;
    }
    if (refuse_values_left_over(question, line, used)) {
      ask_again("");
      continue;
    }
    std::copy_n(read->begin(), n, values.begin());

    if (range_given) {
      const std::string mode(lib::trim_right(range_mode));
      if (mode == "MNX") {
        for (std::size_t i = 0; i < n; ++i)
          values[i] = std::min(std::max(values[i], limits[i]), limits[n + i]);
        break;
      }
      if (mode != "MIN" && mode != "MAX") continue;  // an unknown mode asks again
      bool ok = true;
      for (std::size_t i = 0; i < n; ++i)
        ok = ok && (mode == "MIN" ? values[i] >= limits[i] : values[i] <= limits[n + i]);
      if (ok) break;
      const std::string why = mode == "MIN"
                                  ? cat({"a value is below its minimum ", limits_text(limits.first(n))})
                                  : cat({"a value is above its maximum ", limits_text(limits.subspan(n, n))});
      if (stored) {
        keep_defaults(why);
        break;
      }
      ask_again(why);
      continue;
    }

    if (n >= 6) {  // a box: three lower values, then three upper values
      static const char* const pair_lines[3] = {" 1rst value should be < 4th value ",
                                                " 2nd value should be < 5th value ",
                                                " 3rd value should be < 6th value "};
      bool box_ok = true;
      for (std::size_t i = 0; i < 3; ++i) {
        if (values[i] < values[i + 3]) continue;
        box_ok = false;
        filemodule::write_line(msg, pair_lines[i]);
        if (stored) break;
      }
      if (!box_ok) {
        if (stored) {
          keep_defaults("a lower limit is not below its upper limit");
          break;
        }
        ask_again("");
        continue;
      }
    }
    break;
  }

  // Echo: each value written alone with the layout, its trailing zeros removed, packed in 60 characters.
  filemodule::new_line(msg);
  if (ll > 60)
    filemodule::write_line(msg, trimmed(label));
  else
    filemodule::write(msg, trimmed(label));
  std::string echo;
  for (std::size_t i = 0; i < n; ++i) {
    std::string field =
        fixed(fortran::format_values_whole(layout, std::span<const double>(&values[i], 1)), 20);
    // Trailing zeros go from a fixed-point figure only: those of an exponent are its digits.
    if (field.find_first_of("Ee") == std::string::npos) lib::remove_right_zero(field);
    echo += trimmed(field);
  }
  filemodule::write_line(msg, cat({" ", trimmed(fixed(echo, 60))}));

  const std::span<const double> accepted(values.data(), n);
  write_journal(journal_values<double>(layout, accepted));
  filemodule::new_line(Stream::check);
  filemodule::write_line(Stream::check, trimmed(label));
  write_values(Stream::check, layout, accepted);
}

void ask_yesno(int& result, std::string_view text) {
  const std::string line_text = cat({" ", text, " [Y/N] ? "});
  for (;;) {
    filemodule::new_line(Stream::console);
    filemodule::write(Stream::console, line_text);
    std::string answer;
    if (!shell::read_line(Stream::console, answer)) {
      result = -1;  // the console is closed: take the answer that changes nothing
      return;
    }
    const char c = answer.empty() ? ' ' : answer[0];
    if (c == 'y' || c == 'Y') {
      result = 1;
      return;
    }
    if (c == 'n' || c == 'N') {
      result = -1;
      return;
    }
  }
}

void journal_line(std::string_view text) {
  if (!filemodule::interactive()) return;
  auto& d = dialogue_module::state;
  auto& journal = filemodule::state.journal;
  if (d.held) {
    const HeldJournalLine held = std::move(*d.held);
    d.held.reset();
    if (held.kept) journal_line(held.text);
  }
  d.last_answer_start = journal.is_open() ? static_cast<long long>(journal.tellp()) : -1;
  filemodule::write_line(Stream::journal, text);
  filemodule::flush(Stream::journal);
}

void journal_take_back_last_answer() { journal_take_back_since(dialogue_module::state.last_answer_start); }

long long journal_mark() {
  auto& st = filemodule::state;
  if (!filemodule::interactive() || !st.journal.is_open()) return -1;
  journal_settle_held();
  filemodule::flush(Stream::journal);
  return static_cast<long long>(st.journal.tellp());
}

void journal_take_back_since(long long mark) {
  auto& d = dialogue_module::state;
  auto& st = filemodule::state;
  if (!filemodule::interactive() || mark < 0 || !st.journal.is_open()) return;
  filemodule::flush(Stream::journal);
  // Cut on the descriptor the journal is written on: never a file put at its name meanwhile, and
  // whatever permissions the journal was made with.
  if (platform::cut(st.journal.descriptor(), static_cast<std::uintmax_t>(mark)) == 0)
    st.journal.seekp(static_cast<std::streamoff>(mark));
  d.last_answer_start = -1;
}

void journal_settle_held() {
  auto& d = dialogue_module::state;
  if (!d.held) return;
  const HeldJournalLine held = std::move(*d.held);
  d.held.reset();
  if (held.kept) journal_line(held.text);
}

}  // namespace shell

namespace dialogue_module {
State state;
void reset() { state = State{}; }
}  // namespace dialogue_module
