// What became of a call that opens, stages, commits or makes a file of the run, and the words
// that say why it failed.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "platform/run_files.hpp"  // for error_words, FileVersion

namespace filemodule {

// The outcome of a call that opens, stages, commits or makes a file of the run: the file's name and,
// when it failed, why, which its caller prints. True when it succeeded, so that
// `if (!open_unit(...))` reads as a test of success.
struct FileOutcome {
  enum class Kind {
    done,
    failed,       // the system refused (error) or the program did (words say why)
    unread_pipe,  // the name is a named pipe that no program reads: an output there would hold the run
    replaced,     // the output's temporary file was replaced by another file or a link before it was
                  // complete: the program did not give it the name (words say so in a sentence)
  };
  Kind kind = Kind::done;
  std::string name;  // the file the call was about (the name given to a complete output)
  int error = 0;     // the system's error number (errno); 0 when the reason is not a system error
  // Why it failed, as the messages print it: the system's words in lower case ("permission denied",
  // platform::error_words) or the program's own reason ("it is a directory"); empty when it
  // succeeded or no reason is known.
  std::string words;
  // A complete output that took a dated name (in `name`) because a file came to the name it was to
  // take, or a file of the run made beside what its name keeps (`error` then tells why the name was
  // kept, and `words` what the program found there: kept_because): that name, for the lines its
  // caller prints (tell_dated_name); empty otherwise.
  std::string taken;
  // A complete output: the file its name took, as the run's own descriptor of it saw it once the
  // file had the name (its identity and change time); none for a device's output, or where the
  // system did not tell.
  std::optional<platform::FileVersion> written;

  explicit operator bool() const { return kind == Kind::done; }

  static FileOutcome done(std::string name) { return {Kind::done, std::move(name), 0, {}, {}, {}}; }
  // A failure for the system's error number (its words; none for 0).
  static FileOutcome system_error(std::string name, int error) {
    return {Kind::failed, std::move(name),
            error,        error != 0 ? platform::error_words(error) : std::string(),
            {},           {}};
  }
  // A failure for a reason of the program's own (error: a system error behind it, else 0).
  static FileOutcome refused(std::string name, std::string words, int error = 0) {
    return {Kind::failed, std::move(name), error, std::move(words), {}, {}};
  }
};

// A failure of the system's call, in the system's words (those of 0 too, unlike
// FileOutcome::system_error).
inline FileOutcome system_refusal(const std::string& name, int error) {
  return FileOutcome::refused(name, platform::error_words(error), error);
}

// Why a file of the run was made beside the name it was to take (FileOutcome::taken), for the line
// that says so: what the program found there ("it is another user's link to a file elsewhere"),
// else the system's refusal of the name.
inline std::string kept_because(const FileOutcome& made) {
  return made.words.empty() ? platform::error_words(made.error) : made.words;
}

// Why an output could not be written or completed (the outcome of close_unit_checked, close_file,
// commit_file, stage_file, open_unit...), for the line after its name: the system's own words when
// it gave them ("no such file or directory": the folder was removed meanwhile), the program's
// sentence when it refused to complete the output, else the likely causes.
inline std::string write_failure_words(const FileOutcome& outcome) {
  if (outcome.kind == FileOutcome::Kind::replaced) return " " + outcome.words;
  if (!outcome.words.empty()) return " the system refused to write it: " + outcome.words;
  return " the disk may be full or the file protected";
}

}  // namespace filemodule
