// The per-user initialization file kelpo.ini: where it lives, reading it at start-up, rewriting it,
// the working-directory question, the INIT command and the viewer declaration.
//
// Usual usage at start-up:
//   shell::fil_ini(state.ini_path, state.ini_folder);  // path, folder created when missing
//   ... reports opened ...
//   shell::initqubrex();                                // reads it (or creates it with five lines)
// Later: shell::initwrit("TABL", name) rewrites one setting; shell::librqubrex() runs INIT.
#pragma once

#include <string>
#include <string_view>

namespace shell {

// Path of kelpo.ini and its folder (HOME/.config/kelpo, or APPDATA\kelpo on Windows); the folder is
// created when missing, as far as the system allows. Both empty when that variable is unset or
// empty: the run then has no initialization file, reads none and writes none.
void fil_ini(std::string& path, std::string& folder);
// The environment variable that holds the folder of kelpo.ini on this system: "HOME" ("APPDATA" on
// Windows).
std::string initialization_folder_variable();
// Reads the initialization file into library_files (library files, viewer) and data_files (the
// parameters file); creates the file in the whole-file layout when it is missing.
void initqubrex();
// Why the initialization file cannot be read when its line `line` is past the bound of its lines.
std::string ini_line_too_long(long line);
// Ends the run on an initialization file that exists but cannot be read (`why`; `error`, the
// system's error number when it refused to open it): it holds the user's settings and is kept as it
// is, and the advice fits the reason.
[[noreturn]] void refuse_unreadable_ini(std::string_view why, int error = 0);
// Rewrites the file: key "ALL " writes the five-line layout; any other key replaces that key's
// lines by one line "FILE  <key>   <value>" at the end of the file.
void initwrit(std::string_view key, std::string_view value);
// Sets dir to the first "FILE DIR" value of the initialization file, normalised by dirfilast;
// leaves it unchanged when the file cannot be opened or has no such line.
void directory(std::string& dir);
// Asks the working directory on the console and stores it (FILE DIR).
void initdir();
// The INIT command: console dialogue that changes the library settings and writes them at once.
void librqubrex();
// Reads the viewer declaration (FILE DISP) into library_files::state.viewer_prog.
void init_disp_file();

}  // namespace shell
