// PLOT and display: the plot file dialogue, the driver, and the viewer started on the plot file.
#include "plots/plot_command.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include "grids/map2d.hpp"           // for get_dimap2d
#include "lib/text_routines.hpp"     // for trim
#include "platform/platform.hpp"     // for the pauses and the viewer launch
#include "plots/contour_driver.hpp"  // for contourv
#include "plots/pen.hpp"             // for forget_header_unit
#include "shell/askopenfile.hpp"     // for askopenfile, left_file_question
#include "shell/calcul_option.hpp"   // for the property code
#include "shell/contourmodule.hpp"   // for the line mode
#include "shell/dialogue.hpp"        // for askanswer_char
#include "shell/filemodule.hpp"      // for release_unit and the working directory
#include "shell/gridmodule.hpp"      // for the point counts of the current grid
#include "shell/library_files.hpp"   // for viewer_prog
#include "shell/path_text.hpp"       // for dirget
#include "shell/run_mode.hpp"        // for interactive
#include "shell/writers.hpp"         // for check, console, report

namespace plots {
namespace {

using filemodule::Stream;

constexpr Stream kPlotUnit = Stream{33};  // where the plot file dialogue opens the new file

using filemodule::check;
using filemodule::console;
using filemodule::interactive;
using filemodule::report;
std::string trimmed(const std::string& s) { return std::string(lib::trim(s)); }

}  // namespace

void display(bool from_file, std::istream* grid) {
  auto& fm = filemodule::state;
  const auto& g = gridmodule::state;
  auto& plot = contourmodule::state;
  std::string directory;
  if (g.ny == 1 || g.nx == 1) {
    filemodule::write_free(Stream::console, "grid is 1-dimensional : no postscript file generated");
    filemodule::write_free(Stream::report, "grid is 1-dimensional : no postscript file generated");
    return;
  }
  const std::string default_name = trimmed(fm.workdir) + "plot1.ps";
  plot.plotfile_name = default_name;
  shell::askopenfile(kPlotUnit, plot.plotfile_name, "---> Plot File Name ? :", "new", 1, default_name);
  if (shell::left_file_question(plot.plotfile_name)) return;
  plot.plotfile_view = plot.plotfile_name;
  shell::dirget(plot.plotfile_view, directory);
  const std::string shown = !directory.empty() && trimmed(directory) != trimmed(fm.workdir)
                                ? plot.plotfile_name
                                : plot.plotfile_view;
  if (interactive()) {
    console(" PostScript File is : " + trimmed(shown));
    console("");
  }
  filemodule::write_free(Stream::check, "Now closing and deleting postscript file");
  filemodule::flush(Stream::check);
  // The dialogue left the file open; the pen layer writes it anew under a temporary name, so that an
  // older file of the name stays whole until the new plot is complete.
  filemodule::release_unit(kPlotUnit);

  if (!contourv(from_file, grid)) {
    const std::string nothing =
        " nothing drawn: no plot of " + trimmed(g.gridfile_name) + " in " + trimmed(shown);
    console(nothing);
    report(nothing);
    return;
  }

  std::string answer(1, ' ');
  const std::vector<std::string> allowed{"Y", "N"};
  shell::askanswer_char(answer, "Y", 1,
                        "  Do you want to display the postscript file ? [Y]/N :  ", "  Your choice : ", 1,
                        &allowed);
  if (answer != "Y") return;
  check("");
  check("programs usable to display postscript image:");
  check("xv         on  DEC alpha ");
  check("ghostview  on  DEC alpha ");
  check("kghostview on  linux     ");
  check("");
  check("GSview     on  PC windows ");
  check("use version 2000 GSview   release v3.6");
  check("any PostScript viewer of the system will do (gv, evince, okular, GSview ...)");

  // The declaration may carry quotes around a path with blanks: the program name is without them.
  std::string viewer = library_files::state.viewer_prog;
  lib::removequotes(viewer);
  viewer = trimmed(viewer);
  if (viewer.empty()) {
    console("");
    console(" No program to  display PostScript  files is declared");
    filemodule::write_free(Stream::console, "In KelpoGUI see menu:  FILE / Executable Files ");
    console("");
    console(" Display program should be declared in  \"KelpoSuite\\kelpo.ini\"  file");
    console(" with command line:  FILE DISP  program.exe  ");
    platform::current().sleep_seconds(10);
    return;
  }
  const std::string plot_file = trimmed(plot.plotfile_name);
  const std::string os = platform::get_os();
  filemodule::write_free(Stream::check, "operating system  : " + os);
  const bool quoted = os != "linux" && os != "macos";
  const std::string short_name = trimmed(plot.plotfile_view);
  const std::string shown_command = quoted ? viewer + " \"" + short_name + "\"" : viewer + " " + short_name;
  // The viewer gets the file name as one argument: no command interpreter sees the name. The report
  // and the check file are on disk first, so that a signal ending the run while the viewer is open
  // appends its block after what the run wrote.
  filemodule::flush(Stream::report);
  filemodule::flush(Stream::check);
  platform::current().run_program({viewer, plot_file});
  console("");
  console("  " + shown_command);
  console("");
  report("Command used to Display PostScript file: " + shown_command);
  if (!interactive()) platform::current().sleep_seconds(15);
}

bool plot_command() {
  auto& fm = filemodule::state;
  auto& g = gridmodule::state;
  g.gridfile_name = trimmed(fm.workdir) + "grid";
  std::error_code ec;
  int offer = 1;
  if (!std::filesystem::is_regular_file(g.gridfile_name, ec)) {
    g.gridfile_name.clear();
    offer = 0;
  }
  if (interactive()) filemodule::write_free(Stream::console, "enter \"EXIT\" to exit plot command");
  const std::string default_name = g.gridfile_name;
  shell::askopenfile(Stream::grid2d, g.gridfile_name, "---> 2D Grid file name ?", "old", offer, default_name);
  if (shell::left_file_question(g.gridfile_name)) {
    filemodule::write_free(Stream::console, trimmed(g.gridfile_name) + "  answered => EXIT PLOT ");
    return false;
  }
  if (interactive())
    filemodule::write_free(Stream::console, std::string("Gradient / Basin / Isocontour mode: ") +
                                                contourmodule::state.line_mode);
  map2d_::map2d header;
  header.file_name = trimmed(g.gridfile_name);
  // The file the question opened and judged is drawn: read again on a descriptor of its own (the
  // header's read closes the unit), never opened again by its name.
  filemodule::FileStream asked{std::ios::in};
  filemodule::read_unit_again(Stream::grid2d, asked);
  map2d_::get_dimap2d(Stream::grid2d, header);
  // Both counts of the chosen file decide whether it is a plane.
  g.nx = header.nx;
  // The file is drawn as it stands: its title says what it holds (the Laplacian scheme of CONT P
  // stays chosen), its values give the levels, and the extremes' places and the unit of a map
  // computed earlier do not belong to it.
  if (contourmodule::state.cont_mode != 'P') calcul_option::state.property_code = "    ";
  g.min_position = {};
  g.max_position = {};
  forget_header_unit();
  display(true, asked.is_open() ? &asked : nullptr);
  return true;
}

}  // namespace plots
