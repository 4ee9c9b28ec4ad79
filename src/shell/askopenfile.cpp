// The file-name dialogue: question, answer, working directory, existing and missing files, journal.
#include "shell/askopenfile.hpp"

#include <cstdio>
#include <filesystem>

#include "lib/fortran_format.hpp"   // for fmt_i
#include "platform/platform.hpp"    // for the clock and the directory listing
#include "shell/calcul_option.hpp"  // for the property code (Fourier reflections or grid)
#include "shell/errors.hpp"         // for errorw, stop_run
#include "shell/initfile.hpp"       // for initdir
#include "shell/paths.hpp"          // for diremove, dirget
#include "shell/shell_text.hpp"     // for trim_both, cleaned, cat

namespace shell {

namespace {

using filemodule::Stream;
using text::cat;
using text::trim_both;

bool is_default_output_name(const std::string& name) {
  return name == "grid" || name == "gridmap.cube" || name == "gridmap.xplor" || name == "plot1.ps";
}

std::string digits(int value, int width) {
  std::string s = fortran::fmt_i(value, width);
  for (char& c : s)
    if (c == ' ') c = '0';
  return s;
}

// The answer with "_yyyymmdd_hhmmss" put before the first "." of its file-name part.
std::string dated_name(const std::string& answer, const std::string& file_part) {
  const platform::DateTime t = platform::current().now();
  const std::string stamp = cat({"_", digits(t.year, 4), digits(t.month, 2), digits(t.day, 2), "_",
                                 digits(t.hour, 2), digits(t.minute, 2), digits(t.second, 2)});
  const std::size_t dir_length = answer.size() >= file_part.size() ? answer.size() - file_part.size() : 0;
  const auto dot = file_part.find('.');
  if (dot == std::string::npos) return answer + stamp;
  const std::size_t k = dir_length + dot;
  return cat({lib::trim_right(answer.substr(0, k)), stamp, answer.substr(k)});
}

std::string bare_name(std::string name) {
  diremove(name);
  return name;
}

enum class ExistingFile { opened, refused };

// An existing file asked for as a new one: in commands-file mode a default output name is
// replaced and any other name gets a dated sibling, so that no file is lost without a person
// agreeing; interactively the user chooses to append, overwrite or give another name.
ExistingFile open_over_existing(Stream stream, const std::string& answer, const std::string& file_part,
                                std::string& opened) {
  const bool file_mode = filemodule::state.inpexist == 1;
  const Stream msg = file_mode ? Stream::report : Stream::console;
  opened = answer;
  bool success = false;
  filemodule::write_line(msg, " WARNING !! this file already exists !!");
  if (file_mode) {
    if (is_default_output_name(file_part)) {
      success = filemodule::open_unit(stream, answer, "replace");
    } else {
      opened = dated_name(answer, file_part);
      const std::string new_part = bare_name(opened);
      filemodule::new_line(Stream::console);
      filemodule::write_line(Stream::console, cat({" Warning! The file  ", file_part, "  already exists !"}));
      filemodule::write_line(Stream::console, cat({" The new file is named : ", new_part}));
      filemodule::write_line(msg, cat({" the new file is : ", opened}));
      success = filemodule::open_unit(stream, opened, "new");
    }
    if (!success) errorw(1, "  error in opening file :", opened, "");
    return ExistingFile::opened;
  }
  filemodule::write(msg, " Do you want to Append (A) or Overwrite Y/[N] this file? : ");
  std::string choice;
  filemodule::read_line(Stream::console, choice);
  const char c = choice.empty() ? 'N' : choice[0];
  if (c == 'Y' || c == 'y') {
    if (filemodule::open_unit(stream, answer, "replace")) return ExistingFile::opened;
    filemodule::write_line(msg, "  WARNING : this file cannot be overwritten !!! ");
    return ExistingFile::refused;
  }
  if (c == 'A' || c == 'a') {
    if (filemodule::open_unit(stream, answer, "append")) {
      filemodule::write_line(stream, "");
      filemodule::write_line(stream, "    ");
      return ExistingFile::opened;
    }
    filemodule::write_line(msg, "  WARNING : this file cannot be appended !!! ");
    return ExistingFile::refused;
  }
  return ExistingFile::refused;
}

}  // namespace

bool open_new_file(Stream stream, std::string& name) {
  if (!std::filesystem::exists(name)) return filemodule::open_unit(stream, name, "new");
  std::string opened;
  const ExistingFile outcome = open_over_existing(stream, name, bare_name(name), opened);
  if (outcome != ExistingFile::opened) return false;
  name = opened;
  return true;
}

void askopenfile(Stream stream, std::string& filename, std::string_view question, std::string_view status,
                 std::optional<int> offer_default, std::optional<std::string_view> default_name) {
  auto& st = filemodule::state;
  const bool file_mode = st.inpexist == 1;
  const Stream msg = file_mode ? Stream::report : Stream::console;
  const bool offered = offer_default.has_value() && *offer_default != 0;

  if (stream == Stream::parfile) st.parfile_short.clear();
  if (stream == Stream::hklfile) st.hklfile_short.clear();
  const std::string shown = text::is_blank(filename) ? std::string() : bare_name(filename);

  std::string prompt;
  for (Stream s : {Stream::report, Stream::check}) filemodule::new_line(s);
  if (offered) {
    prompt = cat({" ", trim_both(question), " [", trim_both(shown), "] : "});
    const std::string line = cat({" ", trim_both(question), " [", trim_both(shown), "]  : "});
    filemodule::write(Stream::report, line);
    filemodule::write(Stream::check, line);
  } else {
    prompt = text::trimmed(question);
    filemodule::write(Stream::report, prompt);
    filemodule::write(Stream::check, prompt);
  }

  std::string missing_name_message = " No file name is given for the grid !!";
  if (stream == Stream::parfile) {
    missing_name_message = "No input molecular parameters file name is given!";
  } else if (text::fixed(calcul_option::state.property_code, 4) == "F   ") {
    missing_name_message = " No input Fourier reflections file is given !!";
  }

  int counter = 1;
  int attempt = 0;
  std::string answer;
  for (;;) {
    ++attempt;
    filemodule::new_line(msg);
    filemodule::write(msg, cat({" ", trim_both(prompt), " "}));
    std::string line;
    if (filemodule::read_line(filemodule::answer_source(), line)) {
      answer = text::cleaned(text::fixed(line, 300));
    } else if (attempt > 1) {
      // The answers have run out while the name is still refused: asking again would never end.
      errorw(0,
             cat({stream == Stream::parfile ? " cannot open molecular parameters file:  "
                                            : " cannot open  file:  ",
                  trim_both(answer)}),
             "check  qubrex input  file ", "");
    }

    // Special answers.
    if (answer == "STOP" || answer == "stop") stop_run();
    if (answer == "EXIT" || answer.compare(0, 4, "exit") == 0) {
      filename = answer;
      return;
    }
    if (stream == Stream::parfile || stream == Stream::hklfile) {
      std::string name = !answer.empty() && answer[0] == '%' ? answer.substr(1) : answer;
      diremove(name);
      (stream == Stream::parfile ? st.parfile_short : st.hklfile_short) = name;
    }

    std::string file_part;
    if (answer.empty()) {
      if (offered) {
        answer = trim_both(filename);
        file_part = bare_name(answer);
        filemodule::close_unit(stream);
      } else if (offer_default.has_value() && default_name.has_value()) {
        if (*default_name == "blank") return;
      } else if (file_mode) {
        errorw(0, missing_name_message, "", "");
      } else {
        filemodule::write_line(Stream::console, " Please, give a file name :");
        continue;
      }
    } else {
      std::string dir_part;
      file_part = answer;
      dirget(file_part, dir_part);
      answer = dir_part.empty() ? cat({trim_both(st.workdir), file_part}) : trim_both(answer);
    }

    // Opening.
    filemodule::write_line(Stream::check, answer);
    std::string mode(lib::trim_right(status));
    if (default_name.has_value() && lib::trim_right(*default_name) == lib::trim_right(answer))
      mode = "unknown";
    if (answer.empty()) {
      filemodule::write_line(Stream::console, " Please, give a file name :");
      continue;
    }
    std::string opened = answer;
    bool success = false;
    if (filemodule::open_unit(stream, answer, mode)) {
      if (mode == "old") {
        std::string first;
        if (!filemodule::read_line(stream, first))
          errorw(0, cat({"CANNOT READ IN FILE ", answer}), "   check if file is not empty ",
                 "or if file is not protected ");
        std::fstream& f = filemodule::unit(stream);
        f.clear();
        f.seekg(0);
      }
      success = true;
    } else if (mode == "old") {
      const std::string warning = cat({"  WARNING !  file:  ", answer, "   not Found "});
      filemodule::write_line(msg, warning);
      filemodule::write_line(Stream::report, warning);
      ++counter;
    } else if (mode == "new" && std::filesystem::exists(answer)) {
      const ExistingFile outcome = open_over_existing(stream, answer, file_part, opened);
      success = outcome == ExistingFile::opened;
      if (!success) ++counter;
    }

    if (success) {
      filename = trim_both(opened);
      if (!file_mode) {
        const std::string bare = bare_name(filename);
        filemodule::write_line(Stream::journal, journal_name_of(filename));
        filemodule::write_line(Stream::report, bare);
        filemodule::flush(Stream::journal);
        filemodule::flush(Stream::report);
      }
      filemodule::write_line(Stream::check, cat({" End askopenfile : ", filename}));
      return;
    }

    // Retry.
    if (file_mode && counter > 1)
      errorw(0,
             cat({stream == Stream::parfile ? " cannot open molecular parameters file:  "
                                            : " cannot open  file:  ",
                  answer}),
             "check  qubrex input  file ", "");
    if (counter == 4) {
      filemodule::write_free(msg, "  You do not know the correct filename");
      filemodule::write_free(msg, "  list of files :       ");
      platform::current().run_shell("ls");
    }
    if (counter == 6) {
      filemodule::write_free(msg, "  You do not know the correct filename/and or the directory ");
      counter = 1;
      initdir();
    }
  }
}

}  // namespace shell
