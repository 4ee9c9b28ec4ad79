// The grid output file choice: question, removal of the old file, opening of the grid unit, report.
#include "grids/output_file.hpp"

#include <filesystem>
#include <fstream>

#include "grids/grid_file_io.hpp"   // for grid_unit, trim
#include "grids/grid_math.hpp"      // for beyond_disk
#include "shell/askopenfile.hpp"    // for askopenfile, left_file_question
#include "shell/calcul_option.hpp"  // for map_kind
#include "shell/dated_names.hpp"    // for numbered_name
#include "shell/dialogue.hpp"       // for answer_refused, the journal marks
#include "shell/errors.hpp"         // for errorw
#include "shell/filemodule.hpp"     // for the file names and streams
#include "shell/gridmodule.hpp"     // for gridfile_name
#include "shell/path_text.hpp"      // for dirget
#include "shell/run_mode.hpp"       // for notes_stream, interactive, person_at_console
#include "shell/writers.hpp"        // for write_line, flush

namespace outputfile {

using filemodule::Stream;
namespace io = grids::fileio;

void chooseoutputfile(const FileValues& values) {
  auto& fm = filemodule::state;
  const Stream unit = io::grid_unit;
  const std::string default_name = io::trim(gridmodule::state.gridfile_name);
  const Stream msg = filemodule::notes_stream();
  const bool tessaloid = io::trim(calcul_option::state.map_kind) == "IN";
  if (tessaloid) {
    filemodule::write_line(msg, "");
    filemodule::write_line(msg, "output file names for Tessaloid will be:");
    filemodule::write_line(msg, " generic.in    (contains list of atoms)");
    filemodule::write_line(msg, " generic-VAL.data  or  generic-TOT.data");
  }
  const char* const question =
      tessaloid ? "--> generic file name  for Tessaloid ? :" : "---> Grid File Name ? : ";
  std::string name;
  // The output the question staged is the grid's own when the grid goes to its name.
  bool staged = false;
  for (;;) {
    const long long journal_mark = shell::journal_mark();
    shell::askopenfile(unit, gridmodule::state.gridfile_name, question, "new", 1, default_name);
    name = io::trim(gridmodule::state.gridfile_name);
    if (shell::left_file_question(name)) {
      // The grid is computed already: it goes to the default file rather than being lost.
      name = default_name;
      std::error_code ec;
      if (std::filesystem::exists(name, ec)) name = shell::numbered_name(name);
      filemodule::write_line(msg, " no other file name: the grid goes to " + name);
    }

    // A grid file is always written from its start. An existing file the user chose to append to
    // is kept as it was, and the grid goes to a new file beside it. The output the question staged
    // under the grid's name is written as it is; any other file of the dialogue (one opened as it
    // was, the default name over an older file) is let go unwritten (the name keeps what it held)
    // and the grid is staged under the name it takes, replacing only what the name held at the
    // question.
    bool appended = false;
    {
      filemodule::FileStream& f = filemodule::unit(unit);
      if (f.is_open()) {
        f.flush();
        const auto position = f.tellp();
        // A device is written at its end as named: its position says nothing of an append.
        appended = position > 0 && !filemodule::writes_device(unit);
      }
    }
    staged = !appended && filemodule::is_staged(unit) && filemodule::unit_name(unit) == name;
    if (!staged) filemodule::release_unit(unit);
    if (appended) {
      const std::string other = shell::numbered_name(name);
      filemodule::write_line(msg, " a grid file cannot be appended to: " + name + " is kept");
      filemodule::write_line(msg, " the grid is written to the new file: " + other);
      name = other;
    }
    gridmodule::state.gridfile_name = name;
    // Measured in the folder the file goes to, now that its name is known (the folder of the
    // temporary file its question staged, when the grid goes there). The grid is computed already:
    // a person at the console names another file; stored answers end the run.
    const std::string beyond = staged ? grids::detail::beyond_disk_in(filemodule::output_folder(unit), values)
                                      : grids::detail::beyond_disk(name, values);
    if (beyond.empty()) break;
    if (staged) filemodule::release_unit(unit);  // no grid goes there: the name keeps what it held
    if (!shell::person_at_console()) shell::errorw(0, beyond, name, grids::detail::kBeyondDiskAdvice);
    shell::journal_take_back_since(journal_mark);  // the replay asks no more
    shell::answer_refused(question, name,
                          beyond + ": " + grids::detail::kBeyondDiskAdvice + "; the question is asked again");
    gridmodule::state.gridfile_name = default_name;
  }

  filemodule::write_line(Stream::console, " Opening grid file: " + name);
  if (const filemodule::FileOutcome opened =
          staged ? filemodule::FileOutcome::done(name)
                 : filemodule::open_unit(unit, name, filemodule::OpenMode::staged);
      !opened)
    shell::errorw(0, "qubrex program cannot open the grid file:", name, " " + opened.words);

  std::string bare = name;
  std::string dir;
  shell::dirget(bare, dir);
  const std::string reported = io::trim(dir) == io::trim(fm.workdir) && !dir.empty() ? io::trim(bare) : name;
  if (!filemodule::interactive()) {
    filemodule::write_line(Stream::report, "");
    filemodule::write_line(Stream::report, "opened  grid file : " + reported);
  } else {
    filemodule::write_line(Stream::console, "");
    filemodule::write_line(Stream::console, "  opened  grid file : " + reported);
  }
  filemodule::write_line(Stream::check, "opened  grid file : " + reported);
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
}

}  // namespace outputfile
