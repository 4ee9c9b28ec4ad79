// Reading FOUR, FCAL and fcf (list 3 and list 6) reflection files into the reflection list.
#include "reflections/reflection_files.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>

#include "lib/fortran_format.hpp"       // for read_ints, read_reals, fmt_i, fmt_f, free_int
#include "lib/text_routines.hpp"        // for trim_right
#include "model/cellmodule.hpp"         // for get_recip_tensor
#include "model/params.hpp"             // for the cell of the model
#include "reflections/fdef_reader.hpp"  // for phase_db
#include "shell/data_files.hpp"         // for hklfile_name
#include "shell/errors.hpp"             // for errorw
#include "shell/filemodule.hpp"         // for close_unit and the report's name
#include "shell/path_text.hpp"          // for diremove
#include "shell/reader_place.hpp"       // for reader_place
#include "shell/run_mode.hpp"           // for interactive, notes_stream
#include "shell/stream_lines.hpp"       // for read_unit_line
#include "shell/writers.hpp"            // for check, report, write_line

namespace reflections {
namespace {

using datamodule::reflection_record;
using filemodule::Stream;

using filemodule::interactive;

// The report of the run as the user finds it in the working directory (qubrex.out, or the name of
// the commands file with the extension out).
std::string report_name() {
  std::string name(lib::trim(filemodule::state.outfile_name));
  shell::diremove(name);
  return name.empty() ? std::string("qubrex.out") : name;
}
using filemodule::check;
using filemodule::report;

std::vector<std::string> all_lines() {
  std::vector<std::string> lines;
  std::string line;
  while (shell::read_unit_line(Stream::hklfile, line, "a reflection file")) lines.push_back(line);
  filemodule::close_unit(Stream::hklfile);
  return lines;
}

std::string window_of(const std::string& line, std::size_t width) {
  return line.substr(0, std::min(line.size(), width));
}

// Lines that are never reflections: blank over the window, "!" first, or no three leading integers.
bool reflection_line(const std::string& window) {
  if (lib::trim_right(window).empty()) return false;
  if (window[0] == '!') return false;
  return fortran::read_ints(window, 3).has_value();
}

int blank_words(std::string_view text) {
  std::istringstream in{std::string(text)};
  std::string word;
  int n = 0;
  while (in >> word) ++n;
  return n;
}

reflection_record with_indices(const std::vector<double>& v) {
  reflection_record r;
  r.h = static_cast<int>(std::lround(v[0]));
  r.k = static_cast<int>(std::lround(v[1]));
  r.l = static_cast<int>(std::lround(v[2]));
  r.key = datamodule::reflection_key(r.h, r.k, r.l);
  return r;
}

// The list code an fcf file declares on its line "_shelx_refln_list_code n" (0 when it has none).
int fcf_list_code(const std::vector<std::string>& lines, int& line_number) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view text = lib::trim(lines[i]);
    constexpr std::string_view key = "_shelx_refln_list_code";
    if (text.substr(0, key.size()) != key) continue;
    line_number = static_cast<int>(i) + 1;
    const auto code = fortran::read_ints(text.substr(key.size()), 1);
    return code ? static_cast<int>((*code)[0]) : -1;
  }
  return 0;
}

void read_fcf(int list_number) {
  const std::vector<std::string> lines = all_lines();
  // The file's own list code decides the columns: a list-3 file is never read as list 6 or the reverse.
  int code_line = 0;
  const int code = fcf_list_code(lines, code_line);
  if (code != 0 && code != 3 && code != 6)
    shell::errorw(0,
                  "the fcf file is not a list-3 or list-6 file: " +
                      shell::reader_place(lib::trim(data_files::state.hklfile_name), code_line,
                                          "_shelx_refln_list_code"),
                  "only lists 3 (H K L Fobs sigFobs Acal Bcal) and 6 (H K L Io sigIo Fc Phi) can be read",
                  std::string(lib::trim_right(lines[static_cast<std::size_t>(code_line - 1)])));
  if (code != 0 && code != list_number) {
    report(" _shelx_refln_list_code " + std::to_string(code) + ": the file is read as a list-" +
           std::to_string(code) + " fcf file (FCF" + std::to_string(code) + "), not as FCF" +
           std::to_string(list_number));
    filemodule::write_line(filemodule::notes_stream(), " the fcf file declares list " + std::to_string(code) +
                                                           ": it is read as FCF" + std::to_string(code));
    list_number = code;
    datamodule::state.file_type = "FCF" + std::to_string(code);
  }
  const bool three = list_number == 3;
  check("");
  check(three ? "Starting Subroutine READDATA_FCF3" : "Starting Subroutine READDATA_FCF6");
  if (three)
    filemodule::write_free(Stream::console,
                           "reading .fcf3  reflections file, expecting  H K L  Fobs  sigFobs Acal  Bcal");
  else
    filemodule::write_free(Stream::console, "reading .fcf6  reflections file,");
  static const char* const fields3[] = {"H", "K", "L", "Fobs", "sigFobs", "Acal", "Bcal"};
  static const char* const fields6[] = {"H", "K", "L", "Io", "sigIo", "Fc", "Phi"};
  std::vector<reflection_record> list;
  // A line that begins with three indices but does not read as a whole reflection (a letter in a
  // number, a value cut short) is left out as the format says; the report names it, since the map
  // changes without it.
  const std::string columns = three ? "H K L Fobs sigFobs Acal Bcal" : "H K L Io sigIo Fc Phi";
  const std::string file(lib::trim(data_files::state.hklfile_name));
  int unreadable = 0;
  for (std::size_t number = 0; number < lines.size(); ++number) {
    const std::string window = window_of(lines[number], 200);
    if (!reflection_line(window)) continue;
    const auto v = fortran::read_reals(window, 7);
    if (!v) {
      ++unreadable;
      report("WARNING: line " + fortran::free_int(static_cast<long long>(number + 1)) + " of " + file +
             " does not read as " + columns + ", left out: " + std::string(lib::trim(window)));
      continue;
    }
    refuse_unusable(*v, three ? fields3 : fields6, number + 1, window);
    reflection_record r = with_indices(*v);
    r.s = sint_of(r.h, r.k, r.l);
    const double a = (*v)[3], b = (*v)[4], c = (*v)[5], d = (*v)[6];
    if (three) {
      r.Fo = a;
      r.sigFo = b;
      phase_db(c, d, r.Fc, r.phi);
    } else {
      r.Fo = a > 0.0 ? std::sqrt(a) : 0.0;
      r.sigFo = b;
      r.Fc = c;
      r.phi = d;
    }
    list.push_back(r);
  }
  filemodule::write_free(
      Stream::console, std::string(three ? "number of reflections :" : "number of reflections read:") + " " +
                           fortran::free_int(static_cast<long long>(list.size())));
  if (unreadable > 0) {
    // The count, where the FOUR reader gives its own, and on the console in either mode.
    const auto tell = [&](Stream to) {
      filemodule::write_line(to, "");
      filemodule::write_line(to,
                             "CHECK " + report_name() + "  for WARNINGS  " + fortran::fmt_i(unreadable, 6));
      filemodule::write_line(to, " reflection lines of the fcf file cannot be read and are left out.");
    };
    const Stream msg = filemodule::notes_stream();
    tell(msg);
    if (msg != Stream::console) tell(Stream::console);
  }
  finish_reading(std::move(list), true, static_cast<int>(lines.size()), unreadable);
  const auto& dm = datamodule::state;
  filemodule::write_free(Stream::check, " sinTheta/Lambda min & max " + fortran::free_real(dm.sint_min) +
                                            " " + fortran::free_real(dm.sint_max));
  check(three ? "Done Subroutine READDATA_FCF3" : "Done Subroutine READDATA_FCF6");
  check("");
}

}  // namespace

double sint_of(int h, int k, int l) {
  const auto g = cellmodule::get_recip_tensor(params::mol.cell, params::mol.angles);
  const double hv[3] = {double(h), double(k), double(l)};
  double q = 0.0;
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) q += hv[i] * g[i][j] * hv[j];
  return 0.5 * std::sqrt(std::max(0.0, q));
}

void refuse_unusable(const std::vector<double>& values, std::span<const char* const> fields,
                     std::size_t line_number, std::string_view window) {
  const std::size_t n = std::min(values.size(), fields.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double v = values[i];
    std::string why;
    if (!std::isfinite(v))
      why = "is not a finite number";
    else if (i < 3 && std::abs(v) > largest_index)
      why = "is a Miller index beyond 999";
    else if (std::abs(v) > largest_value)
      why = "is beyond 1e20 in size, no structure factor, phase or intensity";
    if (why.empty()) continue;
    const auto words = fortran::read_words(window);
    const std::string shown = i < words.size() ? words[i] : fortran::free_real(v);
    shell::errorw(0,
                  "unusable number in the reflection file: " +
                      shell::reader_place(lib::trim(data_files::state.hklfile_name),
                                          static_cast<long>(line_number), fields[i]),
                  "the value " + shown + " " + why, std::string(lib::trim_right(window)));
  }
}

void finish_reading(std::vector<reflection_record> list, bool skip_zero_first, int lines, int unreadable) {
  auto& dm = datamodule::state;
  dm.lines_read = lines;
  dm.lines_unreadable = unreadable;
  const int n = static_cast<int>(list.size());
  const int first = (skip_zero_first && n > 1 && list[0].s == 0.0) ? 1 : 0;
  double smin = std::numeric_limits<double>::max(), smax = -std::numeric_limits<double>::max();
  for (int i = first; i < n; ++i) smin = std::min(smin, list[static_cast<std::size_t>(i)].s);
  for (const auto& r : list) smax = std::max(smax, r.s);
  dm.sint_min = dm.sint_min_file = smin;
  dm.sint_max = dm.sint_max_file = smax;
  dm.OBSERV_orig = list;
  dm.OBSERV = std::move(list);
  dm.Nhkl = dm.nhkl_read = n;
  dm.nhkl_indep = dm.nhkl_ext = 0;
  dm.list_extended = 0;
}

void readdata() {
  check("");
  check("Starting Subroutine READDATA");
  const Stream msg = filemodule::notes_stream();
  const std::vector<std::string> lines = all_lines();
  filemodule::write_free(Stream::check,
                         "number of lines " + fortran::free_int(static_cast<long long>(lines.size())));
  std::vector<reflection_record> list;
  int problems = 0, no_sigma = 0;
  for (std::size_t number = 0; number < lines.size(); ++number) {
    const std::string window = window_of(lines[number], 200);
    const std::string shown(lib::trim_right(window));
    if (number < 4)
      filemodule::write_free(Stream::check, "line " + fortran::free_int(number + 1) + " " + shown);
    if (!reflection_line(window)) continue;
    const int words = blank_words(window);
    if (list.size() < 3) {
      check("read hkl line:" + shown);
      check("number of words in line =" + fortran::fmt_i(words, 4));
    }
    if (words < 7) {
      report("");
      report("WARNING: expecting H K L S FO FC PHI (SigFO)");
      report("nw=" + fortran::fmt_i(words, 3) + " REFLECTION LINE DOES NOT HAVE ENOUGH NUMBERS:");
      report(shown);
      ++problems;
      continue;
    }
    if (words == 7) ++no_sigma;
    const auto v = fortran::read_reals(window, words == 7 ? 7 : 8);
    if (!v) {
      report("");
      report("WARNING: UNABLE TO READ H K L S FO FC PHI (SIG) OF REFLECTION:");
      report(shown);
      ++problems;
      continue;
    }
    static const char* const fields[] = {"H", "K", "L", "S", "Fo", "Fc", "Phi", "Sigma"};
    refuse_unusable(*v, fields, number + 1, window);
    reflection_record r = with_indices(*v);
    r.s = (*v)[3];
    r.Fo = (*v)[4];
    r.Fc = (*v)[5];
    r.phi = (*v)[6];
    r.sigFo = words == 7 ? 1.0 : (*v)[7];
    if (r.sigFo <= 0.0) {
      report("");
      report("WARNING sigF<=0 for reflection " + shown);
      report("sigY=" + fortran::fmt_f(r.sigFo, 8, 5) + " is set to 0.01");
      ++problems;
      r.sigFo = 0.01;
    }
    list.push_back(r);
  }
  report(" Number of reflections :" + fortran::fmt_i(static_cast<long long>(list.size()), 8));
  if (problems > 0) {
    // The warnings stand in the report, whose name follows the commands file of the run.
    filemodule::write_line(msg, "");
    filemodule::write_line(msg, "CHECK " + report_name() + "  for WARNINGS  " + fortran::fmt_i(problems, 6));
    filemodule::write_line(msg, " some reflections have reading problems.");
  }
  // The program's own GRID FFT list has no sigma column by design: nothing to warn of. Of other
  // files, the lines without sigma are counted (no line of the report warns of each one).
  if (no_sigma > 0 && !lines.empty() && lines.front().rfind(grid_fft_header, 0) == 0) {
    check("reflections without sigma (GRID FFT list): " + fortran::free_int(no_sigma) + ", sigma 1.0");
  } else if (no_sigma > 0) {
    filemodule::write_line(msg, "");
    filemodule::write_free(msg, fortran::free_int(no_sigma) + " reflections have no sigma: 1.0 is taken");
    filemodule::write_line(msg, " expecting  H K L S Fo Fc Phi  Sigma");
  }
  finish_reading(std::move(list), true, static_cast<int>(lines.size()), problems);
  check("Done Subroutine READDATA  Nhkl=" + fortran::fmt_i(datamodule::state.Nhkl, 9));
  check("");
}

void readdatafcal() {
  check("");
  check("Starting Subroutine READDATAFCAL");
  const Stream msg = filemodule::notes_stream();
  const std::vector<std::string> lines = all_lines();
  // The layout is decided from every reflection line of the file: five columns only when all of
  // them have five words, so a short six-column file is not read with its S column as FA.
  bool five_columns = true;
  bool any = false;
  for (const std::string& line : lines) {
    const std::string window = window_of(line, 70);
    if (!reflection_line(window)) continue;
    any = true;
    if (blank_words(window_of(line, 80)) != 5) five_columns = false;
  }
  five_columns = five_columns && any;
  filemodule::write_line(msg, five_columns
                                  ? " FCAL layout : H K L FA FB (five columns, S computed from the cell)"
                                  : " FCAL layout : H K L S FA FB (six columns)");
  std::vector<reflection_record> list;
  int unreadable = 0;
  static const char* const fields5[] = {"H", "K", "L", "FA", "FB"};
  static const char* const fields6[] = {"H", "K", "L", "S", "FA", "FB"};
  for (std::size_t number = 0; number < lines.size(); ++number) {
    const std::string window = window_of(lines[number], 70);
    if (!reflection_line(window)) continue;
    const auto v = fortran::read_reals(window, five_columns ? 5 : 6);
    if (!v) {
      ++unreadable;
      std::string shown = window;
      shown.resize(80, ' ');
      check("UNABLE TO READ REFLECTION :");
      check(shown);
      report(" UNABLE TO READ REFLECTION :");
      report(shown);
      continue;
    }
    if (five_columns)
      refuse_unusable(*v, fields5, number + 1, window);
    else
      refuse_unusable(*v, fields6, number + 1, window);
    reflection_record r = with_indices(*v);
    const std::size_t at = five_columns ? 3 : 4;
    r.s = five_columns ? sint_of(r.h, r.k, r.l) : (*v)[3];
    r.Fo = (*v)[at];
    r.Fc = (*v)[at + 1];
    double amplitude = 0.0;
    phase_db(r.Fo, r.Fc, amplitude, r.phi);
    r.sigFo = 1.0;
    list.push_back(r);
  }
  report("Number of reflections read:" + fortran::fmt_i(static_cast<long long>(list.size()), 9));
  // The console hears of lines left out in either mode: a layout taken from one odd line can leave
  // out nearly the whole file, and the map is made from what was read.
  if (unreadable > 0) {
    const std::string count = fortran::free_int(unreadable) + " Reflections cannot be read";
    filemodule::write_free(msg, count);
    if (msg != Stream::console) filemodule::write_free(Stream::console, count);
  }
  filemodule::write_free(Stream::console, " number of reflection read: " +
                                              fortran::free_int(static_cast<long long>(list.size())));
  finish_reading(std::move(list), false, static_cast<int>(lines.size()), unreadable);
  const auto& dm = datamodule::state;
  filemodule::write_free(Stream::check, " sinTheta/Lambda min & max " + fortran::free_real(dm.sint_min) +
                                            " " + fortran::free_real(dm.sint_max));
  check("Done Subroutine READDATApot");
  check("");
}

void readdata_fcf3() { read_fcf(3); }
void readdata_fcf6() { read_fcf(6); }

}  // namespace reflections
