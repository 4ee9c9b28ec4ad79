// The file-name dialogue: question, answer, working directory, existing and missing files, journal.
#include "shell/askopenfile.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "lib/fortran_format.hpp"    // for read_words, parse_real
#include "lib/text_routines.hpp"     // for trim
#include "platform/line_reader.hpp"  // for read_line_within
#include "platform/run_files.hpp"    // for same_entry
#include "shell/calcul_option.hpp"   // for the property code (Fourier reflections or grid)
#include "shell/data_files.hpp"      // for parfile_short, hklfile_short
#include "shell/dated_names.hpp"     // for take_name_beside, dated_name_lines
#include "shell/dialogue.hpp"        // for stop_answer, end_of_answers
#include "shell/errors.hpp"          // for errorw
#include "shell/filemodule.hpp"      // for the file table
#include "shell/initfile.hpp"        // for initdir
#include "shell/menu.hpp"            // for the command keywords
#include "shell/path_text.hpp"       // for diremove, dirget, path_separators
#include "shell/run_mode.hpp"        // for notes_stream, interactive, person_at_console
#include "shell/shell_text.hpp"      // for trim_both, cleaned, cat
#include "shell/stream_lines.hpp"    // for read_line
#include "shell/system_command.hpp"  // for the directory listing
#include "shell/writers.hpp"         // for write_line, new_line, write

namespace shell {

namespace {

// The open mode of the dialogue's status word ("old", "new", "unknown").
filemodule::OpenMode open_mode_of(std::string_view status) {
  using filemodule::OpenMode;
  if (status == "old") return OpenMode::old;
  return status == "new" ? OpenMode::new_file : OpenMode::output_unknown;
}

// The answer is the default its caller offered (the grid or plot file of the command).
bool is_callers_default(std::optional<std::string_view> default_name, const std::string& answer) {
  return default_name.has_value() && lib::trim_right(*default_name) == lib::trim_right(answer);
}

// The mode the dialogue opens an answer in, before it looks at what the name holds. An input is
// opened to be read only, whatever the answer (its caller's default too: a colleague's grid the
// group may read, a grid of one's own made read-only). An output opens in the mode its caller's
// status word asks, except for the caller's own default name, which is never given a dated name
// beside an older file of the same name: like an output's "unknown", it replaces what the name holds
// without a question, and the file table stages it wherever the name can be staged (output_unknown).
filemodule::OpenMode answer_mode(std::string_view status, bool callers_default, bool output) {
  if (!output) return filemodule::OpenMode::old;
  return callers_default ? filemodule::OpenMode::output_unknown : open_mode_of(lib::trim_right(status));
}

using filemodule::OpenMode;
using filemodule::Stream;
using text::cat;
using text::trim_both;

bool is_default_output_name(const std::string& name) {
  return name == "grid" || name == "gridmap.cube" || name == "gridmap.xplor" || name == "plot1.ps";
}

// The place of the answer in the commands file, or the standard input of piped answers, for the
// messages of a refused name.
std::string answer_place() {
  const std::string place = filemodule::source_place();
  if (!place.empty()) return cat({"the name is at ", place});
  return person_at_console() ? std::string() : "the name is among the answers piped to the standard input";
}

bool is_number(const std::string& word) {
  const auto v = fortran::parse_real(word);
  return v.has_value();
}

// An answer to an output file's question that has the shape of another question's answer: a
// single character (Y, N, A, a kind letter), numbers only, or a command keyword as a commands file
// writes it. A commands file out of step with its dialogue puts such answers into file-name
// questions (a map written to a file named N); the file is written all the same, with a warning.
bool looks_like_other_answer(const std::string& answer) {
  if (answer.find_first_of(path_separators()) != std::string::npos) return false;
  const std::string word = trim_both(answer);
  if (word.empty()) return false;
  if (word.size() == 1) return true;
  const auto words = fortran::read_words(word);
  if (!words.empty() && std::all_of(words.begin(), words.end(), is_number)) return true;
  if (menu::state.installed != nullptr && word.size() <= 4) {
    for (const MenuLine& command : menu::state.installed()) {
      for (const std::string& keyword : fortran::read_words(command.keywords))
        if (keyword == word) return true;
    }
  }
  return false;
}

std::string bare_name(std::string name) {
  diremove(name);
  return name;
}

// The file is written under the name given; a person reading the run is told that the name looks
// like another question's answer, which is where a commands file out of step shows first.
void warn_other_answer(const std::string& answer, const std::string& opened) {
  const std::string place = filemodule::source_place();
  const std::string line =
      answers_from() != Answers::commands_file
          ? cat({" ### WARNING: the file name \"", answer,
                 "\" looks like the answer to another question: ", "the file is written as ", opened})
          : cat({" ### WARNING: the file name \"", answer, "\" at ", place,
                 " looks like the answer to another question: the file is written as ", opened,
                 "; the commands file may be out of step with the questions"});
  tell_everywhere(line);
}

}  // namespace

std::string journal_file_name(const std::string& opened) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const std::string& workdir = filemodule::state.workdir;
  const fs::path folder =
      fs::absolute(trim_both(workdir).empty() ? "." : trim_both(workdir), ec).lexically_normal();
  const fs::path file = fs::absolute(opened, ec).lexically_normal();
  const std::string bare = bare_name(opened);
  fs::path parent = file.parent_path();
  fs::path wanted = folder;
  if (wanted.has_filename() == false) wanted = wanted.parent_path();
  if (parent == wanted && !looks_like_other_answer(bare)) return bare;
  return file.string();
}

namespace {

enum class ExistingFile { opened, refused };

// The output of an existing name opened under the first free dated name beside it, staged now and
// taken at the output's commit, never replacing what comes to it meanwhile: a name another run takes
// first (the same output written within the second) sends the output to the next ("_2"), and is said
// then. The lines every dated name gets are said here. `opened` takes the dated name.
filemodule::FileOutcome open_beside(Stream stream, const std::string& answer, const std::string& file_part,
                                    std::string& opened) {
  filemodule::FileOutcome outcome;
  const NameTaken taken = take_name_beside(answer, file_part, Beside::dated, [&](const std::string& dated) {
    outcome = filemodule::open_unit(stream, dated, filemodule::OpenMode::new_file, answer);
    if (outcome || filemodule::look_at_name(dated).entry_found()) return outcome ? 0 : EEXIST;
    return outcome.error != 0 ? outcome.error : EIO;
  });
  opened = taken.name;
  if (outcome) {
    const DatedNameLines lines = dated_name_lines(file_part, bare_name(opened), opened);
    filemodule::new_line(Stream::console);
    filemodule::write_line(Stream::console, lines.warning);
    filemodule::write_line(Stream::console, lines.named);
    filemodule::write_line(filemodule::notes_stream(), lines.note);
  }
  return outcome;
}

// An existing file asked for as a new one, or an output its name cannot take: its warning lines, and
// what the table's road of an existing file says: stored answers replace the program's default output
// names and write any other beside the file under a dated name, so that no file is lost without a
// person agreeing; a person chooses to append, overwrite or give another name. The file is opened
// staged whatever the choice: it keeps what it held until the new text is complete. Another user's
// link or named pipe (in a folder others may write) is said so and never followed: the output goes
// beside it. `look`: the question's one look at the name; `facts`: what the table read of it. no_file:
// why the name takes no output although the system has a file of it (a named pipe that no program
// reads); empty: the look tells (not_a_file).
ExistingFile open_over_existing(Stream stream, const std::string& answer, const std::string& file_part,
                                std::string& opened, const filemodule::NameLook& look,
                                filemodule::Facts facts, const std::string& no_file = {}) {
  const Stream msg = filemodule::notes_stream();
  opened = answer;
  filemodule::FileOutcome outcome;
  filemodule::write_line(msg, " WARNING !! this file already exists !!");
  // A file the run keeps (its model, its commands) stays what the run reads under its name: the
  // dated output is not read in its place.
  bool own = false;
  const std::string kept = filemodule::kept_as(look, &own);
  if (!kept.empty())
    filemodule::write_line(msg, cat({" it is", filemodule::kept_words(own), kept, "; it is kept as it is"}));
  const std::string others = filemodule::others_entry(look);
  const std::string not_a_file = !no_file.empty()  ? no_file
                                 : !others.empty() ? others
                                                   : filemodule::not_a_file(look);
  if (!not_a_file.empty()) filemodule::write_line(msg, cat({" ", not_a_file, ": it is left as it is"}));
  const auto ended_beside = [&]() {
    outcome = open_beside(stream, answer, file_part, opened);
    if (!outcome)
      errorw(1, "  error in opening file :", opened,
             cat({" ", outcome.words, answer_place().empty() ? "" : "; ", answer_place()}));
    // A later read of the answer reads the dated file, unless the answer is a file the run keeps; the
    // output carries the answer to its commit either way (its next dated name, should this one be
    // taken meanwhile).
    if (opened != answer && kept.empty()) filemodule::note_redirect(look, opened);
    return ExistingFile::opened;
  };
  // A name that takes no file (a socket, a pipe no program reads) holds nothing an output replaces.
  if (!not_a_file.empty() && others.empty()) facts.entry = filemodule::Entry::no_file;
  const filemodule::Action action = filemodule::decide(filemodule::Road::existing, facts);
  if (action == filemodule::Action::dated) return ended_beside();
  if (action == filemodule::Action::open) {
    outcome = filemodule::open_unit(stream, answer, filemodule::OpenMode::staged, {}, &look);
    if (!outcome)
      errorw(1, "  error in opening file :", opened,
             cat({" ", outcome.words, answer_place().empty() ? "" : "; ", answer_place()}));
    return ExistingFile::opened;
  }
  filemodule::write(msg, " Do you want to Append (A) or Overwrite Y/[N] this file? : ");
  std::string choice;
  shell::read_line(Stream::console, choice);
  const char c = choice.empty() ? 'N' : choice[0];
  const bool overwrite = c == 'Y' || c == 'y', append = c == 'A' || c == 'a';
  // Another user's entry is neither overwritten nor appended to: the output goes beside it.
  if ((overwrite || append) && !others.empty()) return ended_beside();
  if (overwrite) {
    outcome = filemodule::open_unit(stream, answer, filemodule::OpenMode::staged, {}, &look);
    if (outcome) return ExistingFile::opened;
    filemodule::write_line(msg, "  WARNING : this file cannot be overwritten !!! ");
    filemodule::write_line(msg, cat({"  ", outcome.words}));
    return ExistingFile::refused;
  }
  if (append) {
    outcome = filemodule::open_unit(stream, answer, filemodule::OpenMode::append, {}, &look);
    if (outcome) {
      filemodule::write_line(stream, "");
      filemodule::write_line(stream, "    ");
      return ExistingFile::opened;
    }
    filemodule::write_line(msg, "  WARNING : this file cannot be appended !!! ");
    filemodule::write_line(msg, cat({"  ", outcome.words}));
    return ExistingFile::refused;
  }
  return ExistingFile::refused;
}

// An output that would replace a file the run keeps (its commands, its model, its library, its
// own report, check file, lock, journal or kelpo.ini, under any path), as the table says, is refused
// at the question: from a commands file the run ends naming both files and the line; at the console
// the name is asked again, with the reason.
void refuse_kept(const std::string& answer, const filemodule::NameLook& look) {
  bool own = false;
  const std::string what = filemodule::kept_as(look, &own);
  const std::string verb = cat({" is", filemodule::kept_words(own)});
  const std::string why = cat({" ", filemodule::kept_reason(own)});
  if (!person_at_console())
    errorw(0, cat({" the output file ", answer, verb, what}), cat({why, ": give it another name"}),
           answer_place());
  filemodule::write_line(Stream::console, cat({" this file", verb, what}));
  filemodule::write_line(Stream::console, cat({why, ": give another name"}));
}

// What the table reads of an output's answer: the look, and who answers and how.
filemodule::Facts answer_facts(const filemodule::NameLook& look, OpenMode mode, bool default_taken,
                               const std::string& file_part) {
  filemodule::Facts facts = filemodule::facts_at(look);
  facts.stored = !person_at_console();
  facts.replaces = mode == OpenMode::output_unknown;
  facts.default_taken = default_taken;
  facts.default_name = is_default_output_name(file_part);
  return facts;
}

// True when the answer (its surrounding quotes aside) ends with a separator of folders.
bool names_folder(const std::string& answer) {
  std::string name = trim_both(answer);
  while (!name.empty() && (name.back() == '"' || name.back() == '\'')) name.pop_back();
  return !name.empty() && is_path_separator(name.back());
}

// Where an answer is opened: a bare name in the working directory, a name with a folder as typed
// (relative to the folder the program was started in, as a shell would take it). An input named
// with a folder that is found only inside the working directory is read there.
std::string resolved_answer(const std::string& answer, std::string_view mode) {
  const std::string typed = trim_both(answer);
  if (typed.empty()) return typed;
  const std::string workdir = trim_both(filemodule::state.workdir);
  if (typed.find_first_of(path_separators()) == std::string::npos) return cat({workdir, typed});
  const bool drive = path_separators().size() > 1 && typed.size() > 1 && typed[1] == ':';
  const bool rooted = is_path_separator(typed[0]) || drive;
  if (workdir.empty() || rooted || mode != "old") return typed;
  const std::string joined = cat({workdir, typed});
  std::error_code ec;
  if (!std::filesystem::exists(typed, ec) && std::filesystem::exists(joined, ec)) return joined;
  return typed;
}

// Opens the answer on the stream in its mode, on the question's look at it (`look`, for an output) and
// the table's answer for it (`action`): an existing name asked for as a new one goes to the dialogue of
// an existing file before anything is opened at it; an output that stored answers cannot write there
// goes beside it. True when a file is open; `opened` is its name (a dated one when the output went
// beside). A failed attempt that counts raises `counter`, and an input's refusal in the system's words
// is kept in `refusal`. An input's first line is read to know it is there (`first_line`), but for the
// default its caller offered, which the caller reads as it is.
bool open_answer(Stream stream, const std::string& file_part, OpenMode mode, const filemodule::NameLook* look,
                 filemodule::Facts facts, filemodule::Action action, const std::string& answer,
                 std::string& opened, int& counter, std::string& refusal, bool first_line) {
  using filemodule::Action;
  const bool stored = !person_at_console();
  const Stream msg = filemodule::notes_stream();
  if (look != nullptr && action == Action::existing) {
    const bool success =
        open_over_existing(stream, answer, file_part, opened, *look, facts) == ExistingFile::opened;
    if (!success) ++counter;
    return success;
  }
  const filemodule::FileOutcome attempt = action == Action::refuse_protected
                                              ? filemodule::system_refusal(answer, EACCES)
                                              : filemodule::open_unit(stream, answer, mode, {}, look);
  if (attempt) {
    if (mode == OpenMode::old) opened = filemodule::unit_name(stream);  // a dated file of this run
    if (mode == OpenMode::old && first_line) {
      // A first line is there: it is read no further than its beginning (a file may have no line end).
      std::string first;
      if (platform::read_line_within(filemodule::unit(stream), first, 64) == platform::LineRead::end)
        errorw(0, cat({"CANNOT READ IN FILE ", opened}), "   check if file is not empty ",
               "or if file is not protected ");
      filemodule::FileStream& f = filemodule::unit(stream);
      f.clear();
      f.seekg(0);
    }
    return true;
  }
  if (mode == OpenMode::old) {
    const std::string& reason = attempt.words;
    refusal = reason == "no such file" ? std::string() : reason;
    const std::string warning = reason == "no such file"
                                    ? cat({"  WARNING !  file:  ", answer, "   not Found "})
                                    : cat({"  WARNING !  file:  ", answer, "   cannot be read: ", reason});
    filemodule::write_line(msg, warning);
    filemodule::write_line(Stream::report, warning);
    ++counter;
    return false;
  }
  // A named pipe that no program reads, or that the run may not write, takes no output: the table
  // judges the answer again knowing so (stored answers write a dated file beside it, rather than lose
  // what the command computed).
  const bool refused = attempt.error == EACCES || attempt.error == EPERM;
  if (look != nullptr && (attempt.kind == filemodule::FileOutcome::Kind::unread_pipe ||
                          (refused && look->look.entry.is_pipe()))) {
    facts.unread = true;
    if (filemodule::decide(filemodule::Road::answer, facts) == Action::existing) {
      open_over_existing(stream, answer, file_part, opened, *look, facts,
                         attempt.kind == filemodule::FileOutcome::Kind::unread_pipe
                             ? attempt.words
                             : cat({"it is a named pipe this run may not write (", attempt.words, ")"}));
      return true;
    }
  }
  // An output that cannot be opened: from stored answers the run ends naming the file and why,
  // where asking again would take the next answers as file names.
  const std::string& reason = attempt.words;
  if (stored) errorw(0, cat({" cannot open the output file:  ", answer}), cat({" ", reason}), answer_place());
  filemodule::write_line(msg, cat({"  WARNING !  file:  ", answer, "   cannot be opened: ", reason}));
  return false;
}

}  // namespace

namespace {

// One file question from its prompt to the file it opens, or to the answer that leaves it: what it
// asks and offers, and what its answers so far have met.
class FileQuestion {
 public:
  FileQuestion(Stream stream, std::string& filename, std::string_view question, std::string_view status,
               std::optional<int> offer_default, std::optional<std::string_view> default_name)
      : stream_(stream),
        filename_(filename),
        question_(question),
        status_(lib::trim_right(status)),
        offer_default_(offer_default),
        default_name_(default_name),
        offered_(offer_default.has_value() && *offer_default != 0) {}

  void ask() {
    write_prompt();
    for (;;)
      if (answered()) return;
  }

 private:
  enum class Placed { named, ask_again, left };

  void write_prompt();
  std::optional<std::string> read_name();
  bool answered();
  Placed place(std::string& answer, std::string& file_part);
  Placed place_blank(std::string& answer, std::string& file_part);
  Placed place_named(std::string& answer, std::string& file_part);
  bool judge_output(const std::string& answer, const std::string& whole, filemodule::NameLook& look,
                    filemodule::Facts& facts, filemodule::Action& action, OpenMode mode, bool default_taken,
                    const std::string& file_part, bool set_aside_once = false);
  void opened_as(const std::string& answer, const std::string& opened);
  void after_failure(const std::string& answer);
  std::string missing_name_message() const;

  Stream stream_;
  std::string& filename_;
  std::string_view question_;
  std::string_view status_;
  std::optional<int> offer_default_;
  std::optional<std::string_view> default_name_;
  // Answers stored in a commands file or piped to the standard input take one road: a name that
  // cannot be used ends the run where a person at a terminal is asked again, since asking again
  // would take the next answer as this one.
  bool stored_ = !person_at_console();
  bool file_mode_ = !filemodule::interactive();
  Stream msg_ = filemodule::notes_stream();
  bool offered_;
  std::string shown_;
  std::string prompt_;
  int counter_ = 1;
  std::string refusal_;  // why the system refused the last name that exists, in its words
  bool ended_ = false;   // the answers have ended during this question
};

void FileQuestion::write_prompt() {
  // An output let go after its question speaks for that output's writer alone: a new question
  // starts anew.
  filemodule::state.staged.forget_let_go();
  if (stream_ == Stream::parfile) data_files::state.parfile_short.clear();
  if (stream_ == Stream::hklfile) data_files::state.hklfile_short.clear();
  shown_ = text::is_blank(filename_) ? std::string() : bare_name(filename_);
  for (Stream s : {Stream::report, Stream::check}) filemodule::new_line(s);
  if (offered_) {
    prompt_ = cat({" ", trim_both(question_), " [", trim_both(shown_), "] : "});
    const std::string line = cat({" ", trim_both(question_), " [", trim_both(shown_), "]  : "});
    filemodule::write(Stream::report, line);
    filemodule::write(Stream::check, line);
  } else {
    prompt_ = text::trimmed(question_);
    filemodule::write(Stream::report, prompt_);
    filemodule::write(Stream::check, prompt_);
  }
}

std::string FileQuestion::missing_name_message() const {
  if (stream_ == Stream::parfile) return "No input molecular parameters file name is given!";
  if (text::fixed(calcul_option::state.property_code, 4) == "F   ")
    return " No input Fourier reflections file is given !!";
  return " No file name is given for the grid !!";
}

// The next answer, cleaned (a comment alone is a blank answer); nullopt when it is too long to be a
// name and a person is asked again.
std::optional<std::string> FileQuestion::read_name() {
  filemodule::new_line(msg_);
  filemodule::write(msg_, cat({" ", trim_both(prompt_), " "}));
  std::string line;
  // At the end of the answers the answer is blank: an offered default is taken (with a line saying
  // so), and without one the name is missing. A second end within the question (the default itself
  // failed) ends the run rather than asking again for ever.
  if (!read_answer_line(line, AnswerLine::as_read)) {
    if (ended_) end_of_answers(question_);
    ended_ = true;
    if (offered_) default_at_end_of_answers(question_, shown_);
    line.clear();
  } else {
    filemodule::note_answer(question_);
  }
  const std::string whole = text::cleaned(line);
  if (whole.size() <= 300) return whole;
  // Names are 300 characters: a longer one cut there would name another file.
  const std::string shown = whole.substr(0, 60) + "...";
  const std::string length = std::to_string(whole.size());
  if (stored_) {
    const std::string place = filemodule::source_place();
    errorw(0,
           cat({" the file name ", place.empty() ? "piped to the standard input" : cat({"at ", place}),
                " holds ", length, " characters, longer than the 300 of a file name:"}),
           cat({" ", shown}), cat({" question: ", trim_both(question_)}));
  }
  filemodule::write_line(Stream::console, cat({" this file name holds ", length,
                                               " characters, longer than 300: give a shorter one"}));
  return std::nullopt;
}

// One answer, from its reading to the file it opens: true when the question is done.
bool FileQuestion::answered() {
  const std::optional<std::string> whole = read_name();
  if (!whole) return false;
  std::string answer = *whole;
  if (answer == "STOP" || answer == "stop") stop_answer(question_);
  if (left_file_question(answer)) {
    filename_ = answer;
    if (!file_mode_) journal_line(journal_leaving_answer(answer));  // the replay leaves at the same answer
    return true;
  }
  if (stream_ == Stream::parfile || stream_ == Stream::hklfile) {
    std::string name = !answer.empty() && answer[0] == '%' ? answer.substr(1) : answer;
    diremove(name);
    (stream_ == Stream::parfile ? data_files::state.parfile_short : data_files::state.hklfile_short) = name;
  }
  std::string file_part;
  const Placed placed = place(answer, file_part);
  if (placed != Placed::named) return placed == Placed::left;

  filemodule::write_line(Stream::check, answer);
  const bool default_taken = is_callers_default(default_name_, answer);
  const bool output = status_ == "new" || status_ == "unknown";
  const OpenMode mode = answer_mode(status_, default_taken, output);
  if (answer.empty()) {
    filemodule::write_line(Stream::console, " Please, give a file name :");
    return false;
  }
  // The run's own report and check file are no input of its commands.
  if (!output && filemodule::is_run_report(answer)) {
    if (stored_)
      errorw(0, cat({" the file ", answer, " is this run's report or check file:"}),
             " a command of the run can neither read nor write it", answer_place());
    filemodule::write_line(Stream::console,
                           " this file is this run's report or check file: give another name");
    return false;
  }
  filemodule::NameLook look;
  filemodule::Facts facts;
  filemodule::Action action = filemodule::Action::open;
  if (output && !judge_output(answer, *whole, look, facts, action, mode, default_taken, file_part))
    return false;
  std::string opened = answer;
  if (open_answer(stream_, file_part, mode, output ? &look : nullptr, facts, action, answer, opened, counter_,
                  refusal_, !default_taken)) {
    opened_as(answer, opened);
    return true;
  }
  after_failure(answer);
  return false;
}

// Where the answer is opened, and its file part: named, or asked again, or the question left.
FileQuestion::Placed FileQuestion::place(std::string& answer, std::string& file_part) {
  return answer.empty() ? place_blank(answer, file_part) : place_named(answer, file_part);
}

FileQuestion::Placed FileQuestion::place_blank(std::string& answer, std::string& file_part) {
  if (offered_) {
    // The current name already holds its folder; a bare default name lies in the working directory,
    // once.
    answer = resolved_answer(filename_, status_);
    file_part = bare_name(answer);
    filemodule::close_unit(stream_);
    return Placed::named;
  }
  if (offer_default_.has_value() && default_name_.has_value()) {
    if (*default_name_ != "blank") return Placed::named;
    if (!file_mode_) journal_line("");  // the empty answer the replay gives the question
    return Placed::left;
  }
  if (stored_ || ended_) {
    const std::string place = filemodule::source_place();
    errorw(0, missing_name_message(), cat({" question: ", trim_both(question_)}),
           ended_          ? cat({" the answers have ended", place.empty() ? "" : " after ", place})
           : place.empty() ? std::string(" the blank answer was piped to the standard input")
                           : cat({" the blank answer is at ", place}));
  }
  filemodule::write_line(Stream::console, " Please, give a file name :");
  return Placed::ask_again;
}

FileQuestion::Placed FileQuestion::place_named(std::string& answer, std::string& file_part) {
  // A name ending with a separator names a folder. A person is asked for a file name; stored answers
  // keep their step and write the file the name gives without its separator, said on the console and
  // in the reports, so that the file is not mistaken for the folder.
  if ((status_ == "new" || status_ == "unknown") && names_folder(answer)) {
    if (person_at_console()) {
      filemodule::write_line(
          Stream::console, cat({" ", answer, " ends with a separator: it names a folder; give a file name"}));
      return Placed::ask_again;
    }
    std::string as_file = trim_both(answer);
    if (as_file.size() >= 2 && (as_file.front() == '"' || as_file.front() == '\'') &&
        as_file.back() == as_file.front())
      as_file = as_file.substr(1, as_file.size() - 2);
    while (!as_file.empty() && is_path_separator(as_file.back())) as_file.pop_back();
    if (as_file.empty()) {
      errorw(0, cat({" the output file name ", answer, " ends with a separator: it names a folder"}),
             cat({" question: ", trim_both(question_)}), answer_place());
    }
    warn_answer(cat({"the output file name ", trim_both(answer), " names a folder"}),
                cat({"written as the file ", as_file}));
    answer = as_file;
  }
  std::string dir_part;
  file_part = answer;
  dirget(file_part, dir_part);
  answer = dir_part.empty() ? cat({trim_both(filemodule::state.workdir), file_part})
                            : resolved_answer(answer, status_);
  return Placed::named;
}

// An output's answer is looked at once: the table judges everything below from that look, and the
// output is opened on it. False when another name is asked.
bool FileQuestion::judge_output(const std::string& answer, const std::string& whole,
                                filemodule::NameLook& look, filemodule::Facts& facts,
                                filemodule::Action& action, OpenMode mode, bool default_taken,
                                const std::string& file_part, bool set_aside_once) {
  look = filemodule::look_at_name(answer);
  facts = answer_facts(look, mode, default_taken, file_part);
  action = filemodule::decide(filemodule::Road::answer, facts);
  if (action == filemodule::Action::refuse_kept) {
    refuse_kept(answer, look);
    return false;
  }
  // A socket (a block device) takes no file: at the console another name is asked (stored answers'
  // output goes beside it, as beside any existing file).
  if (action == filemodule::Action::refuse_no_file) {
    filemodule::write_line(Stream::console, cat({"  WARNING !  file:  ", answer,
                                                 "   cannot be written: ", filemodule::not_a_file(look)}));
    filemodule::write_line(Stream::console, " an output is written to a file: give another name");
    return false;
  }
  if (looks_like_other_answer(whole)) warn_other_answer(whole, answer);
  // A name the run chose itself (the default it offered, taken, or a default output name in stored
  // answers): a file there that the run may not write (an earlier run's, left read-only by its umask)
  // is kept under a dated name, and the output takes the name, which holds nothing then. Where the
  // folder refused the move the file stays, and the output is judged beside it; what was put at the
  // name since its look is judged from a new look, as the first look would judge it.
  if (action != filemodule::Action::set_aside) return true;
  action = filemodule::Action::open;
  if (set_aside_once) return true;
  if (filemodule::keep_protected_aside(look).empty() &&
      platform::same_entry(look.look.entry, filemodule::look_at_name(answer).look.entry))
    return true;
  return judge_output(answer, {}, look, facts, action, mode, default_taken, file_part, true);
}

void FileQuestion::opened_as(const std::string& answer, const std::string& opened) {
  filename_ = trim_both(opened);
  if (!file_mode_) {
    const std::string bare = bare_name(filename_);
    // The name asked, not a dated one made for it: the replay, stored answers too, treats the name as
    // this run did.
    journal_line(journal_file_name(trim_both(answer)));
    filemodule::write_line(Stream::report, bare);
    filemodule::flush(Stream::report);
  }
  filemodule::write_line(Stream::check, cat({" End askopenfile : ", filename_}));
}

void FileQuestion::after_failure(const std::string& answer) {
  if (stored_ && counter_ > 1) {
    // The program's own reasons ("it is a directory") are whole sentences; the system's are its words
    // for why it refused the file.
    std::string why = "check  qubrex input  file ";
    if (refusal_.rfind("it ", 0) == 0 || refusal_.rfind("the ", 0) == 0)
      why = cat({" ", refusal_});
    else if (!refusal_.empty())
      why = cat({" the system refused to open it: ", refusal_});
    errorw(0,
           cat({stream_ == Stream::parfile ? " cannot open molecular parameters file:  "
                                           : " cannot open  file:  ",
                answer}),
           why, answer_place());
  }
  if (counter_ == 4) {
    filemodule::write_free(msg_, "  You do not know the correct filename");
    filemodule::write_free(msg_, "  list of files :       ");
    run_system_command("ls");
  }
  if (counter_ == 6) {
    filemodule::write_free(msg_, "  You do not know the correct filename/and or the directory ");
    counter_ = 1;
    initdir();
  }
}

}  // namespace

void askopenfile(Stream stream, std::string& filename, std::string_view question, std::string_view status,
                 std::optional<int> offer_default, std::optional<std::string_view> default_name) {
  FileQuestion(stream, filename, question, status, offer_default, default_name).ask();
}

bool left_file_question(std::string_view name) {
  const std::string_view answer = lib::trim(name);
  return answer == "EXIT" || answer.starts_with("exit");
}

std::string journal_leaving_answer(std::string_view name) {
  return lib::trim(name) == "EXIT" ? "EXIT" : "exit";
}

}  // namespace shell
