// Reading one plane of a planar grid file for the contour plotter.
#include "plots/plot_grid_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

#include "grids/grid_file_io.hpp"    // for grid_number, read_failed_at: the refusals of every grid reader
#include "lib/fortran_format.hpp"    // for read_words, parse_int, fmt_i
#include "lib/text_routines.hpp"     // for charemoveleft, charemovenoleft, fit, trim
#include "platform/line_reader.hpp"  // for read_line_within
#include "platform/platform.hpp"     // for the keyboard: is the console a terminal
#include "shell/contourmodule.hpp"   // for xa ya za, DDD, dens
#include "shell/errors.hpp"          // for errorw, erralloc
#include "shell/gridmodule.hpp"      // for the plotted plane
#include "shell/reader_place.hpp"    // for reader_place, refuse_endless_line
#include "shell/stream_lines.hpp"    // for read_line
#include "shell/writers.hpp"         // for check, write_line, write

namespace plots {
namespace {

using filemodule::Stream;

constexpr const char* kWhere = "contour readgrid";

using filemodule::check;
std::string trimmed(const std::string& s) { return std::string(lib::trim(s)); }

// The lines of the grid file, counted, so that a refusal names the line it stopped at.
struct Lines {
  std::istream& in;
  std::string_view file;
  long number = 0;  // of the line last read
  bool next(std::string& line) {
    const platform::LineRead read = platform::read_line_within(in, line, platform::kRecordLineBound);
    if (read == platform::LineRead::end) return false;
    ++number;
    if (read == platform::LineRead::too_long)
      shell::refuse_endless_line(file, number, platform::kRecordLineBound, "a grid file");
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
  }
};

std::string cleaned(std::string line, std::size_t width, bool left) {
  line = lib::fit(line, width);
  if (left)
    lib::charemoveleft(line);
  else
    lib::charemovenoleft(line);
  return line;
}

// The numbers of a line in free format; nullopt when fewer than n read.
std::optional<std::vector<double>> reals(const std::string& line, std::size_t n) {
  const auto words = fortran::read_words(line);
  if (words.size() < n) return std::nullopt;
  std::vector<double> out;
  for (std::size_t i = 0; i < n; ++i) {
    const auto v = grids::fileio::grid_number(words[i]);
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// A whole number (a count of the header); not a number and infinities are none.
bool integral(double v) { return std::isfinite(v) && v == std::trunc(v); }

// The plane to draw, asked on the console and read from the keyboard, in both run modes: it is
// never an answer of the commands file or the journal, whose lines stay in step with the questions
// of the commands' dialogues. Without a terminal to answer (a commands-file run in the background, a
// journal piped in) the first plane is drawn at once, as at the end of the keyboard input, and a
// line says so.
int choose_plane(int nz) {
  auto say = [](const std::string& text) {
    filemodule::write_line(Stream::console, text);
    filemodule::write_line(Stream::report, text);
  };
  filemodule::write_line(Stream::console, "");
  filemodule::write_line(Stream::console, " Number of planes nz = " + fortran::fmt_i(nz, 3));
  filemodule::write(Stream::console, " Give Section number to show : ");
  int s = 1;
  if (!platform::current().console_is_terminal()) {
    filemodule::new_line(Stream::console);
    say(" no keyboard to answer (the standard input is not a terminal): plane 1 of" + fortran::fmt_i(nz, 3) +
        " is plotted");
  } else {
    for (;;) {
      std::string answer;
      if (!shell::read_line(Stream::console, answer)) break;  // the end of the input: plane 1
      const auto words = fortran::read_words(answer);
      const auto value = words.empty() ? std::nullopt : fortran::parse_int(words[0]);
      if (!value) break;  // an unreadable answer: plane 1
      if (*value > nz) {
        say(" The maximum number of plane is " + fortran::fmt_i(nz, 3) + "!");
      } else if (*value <= 0) {
        say(" The minimum number of plane is 1!");
      } else {
        s = static_cast<int>(*value);
        break;
      }
      filemodule::write(Stream::console, " Give Section number to show : ");
    }
  }
  filemodule::write_line(Stream::console, " plotting plane # " + fortran::fmt_i(s, 3));
  return s;
}

template <class Array, class Value>
void remake(Array& array, std::size_t n, const Value& fill, const char* name) {
  try {
    array.assign(n, fill);
  } catch (const std::bad_alloc&) {
    shell::erralloc(name, "READGRID CONTOURV");
  }
}

}  // namespace

std::vector<std::string> split_value_words(const std::string& line) {
  std::string spaced;
  spaced.reserve(line.size() + 8);
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char ch = line[i];
    if (ch == '-' && i > 0) {
      const char before = line[i - 1];
      if (before != ' ' && before != 'E' && before != 'e' && before != ',') spaced.push_back(' ');
    }
    spaced.push_back(ch);
  }
  return fortran::read_words(spaced);
}

PlotGrid readgrid(std::istream& in, std::string_view file_name) {
  auto& g = gridmodule::state;
  auto& c = contourmodule::state;
  PlotGrid out;
  out.section = g.nz;
  in.clear();
  in.seekg(0);
  Lines lines{in, file_name};
  const auto next_line = [&lines](std::istream&, std::string& line) { return lines.next(line); };
  // A line that cannot be read ends the run as the GRID reader ends it: the file, line and field.
  const auto refuse = [&](std::string_view field, const std::string& text1, std::string_view text3,
                          long line_number) {
    grids::fileio::read_failed_at(file_name, line_number, field, text1, kWhere, text3);
  };
  int s = 1;
  if (g.nz > 1) s = choose_plane(g.nz);
  std::string line;
  if (s > 1) {
    for (;;) {
      if (!next_line(in, line))
        shell::errorw(0, "", "",
                      "end of grid file, plane section " + std::to_string(s) + ", searching for \"Grid\"");
      line = cleaned(line, 255, false);
      if (line.find("Grid") == std::string::npos) continue;
      const auto number = fortran::parse_int(lib::trim(line.size() > 8 ? line.substr(8, 3) : std::string()));
      if (!number) shell::errorw(0, "", "", "end of grid file, while reading section number");
      if (*number == s) break;
    }
  }
  check(" start to read grid for contouring ");
  if (!next_line(in, line))
    shell::errorw(0, trimmed(line), kWhere, "end of grid file while reading title in grid");
  out.title = lib::fit(cleaned(line, 255, false), 60);
  out.title_line = lib::fit(line, 80);
  check("title: " + trimmed(out.title));

  if (!next_line(in, line)) shell::errorw(0, line, kWhere, "end of grid file while no._of atoms, DX DY DZ");
  line = cleaned(line, 255, true);
  const auto header = reals(line, 4);
  if (!header || !integral((*header)[0]))
    grids::fileio::read_failed_at(file_name, lines.number, "number of atoms, DX DY DZ", "",
                                  "error while reading no._atoms DX DY DZ", trimmed(line));
  const double count = (*header)[0];
  // The labels of a plot have room for this many points; a negative count is no count.
  if (count < 0 || count > kMaxPlotPoints)
    shell::errorw(0, "the grid file lists " + trimmed(fortran::free_real(count)) + " points",
                  "a plot can show 0 to " + std::to_string(kMaxPlotPoints) + " points", trimmed(line));
  out.natoms = static_cast<int>(count);
  out.DX = (*header)[1];
  out.DY = (*header)[2];
  out.DZ = (*header)[3];
  check(" " + std::to_string(out.natoms) + " " + fortran::free_real(out.DX) + " " +
        fortran::free_real(out.DY) + " " + fortran::free_real(out.DZ));
  g.grid_step = {out.DX, out.DY, out.DZ};
  g.natoms_plane = out.natoms;

  const auto n = static_cast<std::size_t>(out.natoms);
  remake(c.xa, n, 0.0, "xa");
  remake(c.ya, n, 0.0, "ya");
  remake(c.za, n, 0.0, "za");
  remake(g.crit_sgn, n, 0, "crit_sgn");
  remake(g.ATOMGRID, n, lib::Vec3{}, "ATOMGRID");
  out.labels.assign(n, std::string(5, ' '));
  check("now read_grid atomname xa ya za ");
  for (std::size_t i = 0; i < n; ++i) {
    if (!next_line(in, line))
      shell::errorw(0, trimmed(line), kWhere, " end of grid file  while reading  atoms");
    line = cleaned(line, 72, true);
    const std::string tail = lib::fit(lib::trim_right(line).substr(std::max(0, lib::len_trim(line) - 2)), 2);
    std::string last_two = tail;
    lib::charemoveleft(last_two);
    const bool signature = last_two == "-1" || last_two == "1 " || last_two == "-3" || last_two == "3 ";
    const auto words = fortran::read_words(line);
    std::optional<std::vector<double>> xyz;
    if (words.size() >= (signature ? 5u : 4u))
      xyz = reals(line.substr(line.find(words[0]) + words[0].size()), signature ? 4 : 3);
    if (!xyz)
      refuse("atom label and x y z", trimmed(line), " error while reading an atom line of the grid",
             lines.number);
    out.labels[i] = lib::fit(words[0], 5);
    c.xa[i] = (*xyz)[0];
    c.ya[i] = (*xyz)[1];
    c.za[i] = (*xyz)[2];
    if (signature) g.crit_sgn[i] = static_cast<int>((*xyz)[3]);
    g.ATOMGRID[i] = {c.xa[i], c.ya[i], c.za[i]};
  }

  if (!next_line(in, line))
    shell::errorw(0, trimmed(line), kWhere, "end of grid file while reading NX NY NZ values");
  line = cleaned(line, 72, false);
  check("NX NY NZ : " + trimmed(line));
  const auto counts = reals(line, 3);
  if (!counts || !integral((*counts)[0]) || !integral((*counts)[1]) || !integral((*counts)[2]) ||
      (*counts)[0] < 1 || (*counts)[1] < 1 || (*counts)[2] < 1 || (*counts)[0] * (*counts)[1] > 4.0e8)
    shell::errorw(0, "", " error while reading NX NY NZ values", trimmed(line));
  // Every value takes at least two characters of the file (a digit and a separator): counts that
  // ask for more would make arrays for values the file cannot hold.
  const auto here = in.tellg();
  in.seekg(0, std::ios::end);
  const auto end = in.tellg();
  in.seekg(here);
  if (here >= 0 && end >= here && (*counts)[0] * (*counts)[1] > static_cast<double>(end - here) / 2.0 + 1.0)
    shell::errorw(0, "the grid file holds fewer values than NX*NY", kWhere, trimmed(line));
  out.nx = static_cast<int>((*counts)[0]);
  out.ny = static_cast<int>((*counts)[1]);
  g.nx = out.nx;
  g.ny = out.ny;
  g.nz = static_cast<int>((*counts)[2]);
  out.section = s;
  check(fortran::fmt_i(out.nx, 5) + fortran::fmt_i(out.ny, 5) + fortran::fmt_i(g.nz, 5));

  const std::size_t values = static_cast<std::size_t>(out.nx) * static_cast<std::size_t>(out.ny);
  remake(c.DDD, values, 0.0, "DDD");
  remake(g.GRIDVALUE, values, 0.0, "GRIDVALUE");
  remake(c.dens, 2 * values, 0.0, "dens");

  // The value words: as they stand, or, when that fails, with numbers written together split.
  // Each word keeps the number of its line, for a refusal.
  const long first_value_line = lines.number + 1;
  std::vector<std::string> raw_lines;
  std::vector<std::string> words;
  std::vector<long> word_lines;
  bool plain_ok = true;
  long slash_line = 0;  // the line whose "/" ended the values (0: none did)
  std::string slash_text;
  while (words.size() < values) {
    if (!next_line(in, line)) {
      plain_ok = false;
      break;
    }
    // A "/" ends list-directed values, as in the GRID reader: the words before it are taken and
    // nothing after it. A "/" after the last value is no fault; one before it is named at its line.
    std::string text = line;
    lib::charemovenoleft(text);
    const auto slash = text.find('/');
    if (slash != std::string::npos) {
      slash_line = lines.number;
      slash_text = trimmed(text);
      line.resize(slash);
    }
    raw_lines.push_back(line);
    for (const auto& w : fortran::read_words(line)) {
      words.push_back(w);
      word_lines.push_back(lines.number);
    }
    if (slash_line != 0) break;
  }
  // Too few words before a "/" may be numbers written together: the split below counts them.
  if (words.size() < values) plain_ok = false;
  words.resize(std::min(words.size(), values));
  if (plain_ok)
    for (const auto& w : words)
      if (!grids::fileio::grid_number(lib::trim(w))) {
        plain_ok = false;
        break;
      }
  if (!plain_ok) {
    words.clear();
    word_lines.clear();
    for (std::size_t l = 0; l < raw_lines.size() && words.size() < values; ++l) {
      std::string cl = raw_lines[l];
      lib::charemovenoleft(cl);
      for (const auto& w : split_value_words(cl)) {
        words.push_back(w);
        word_lines.push_back(first_value_line + static_cast<long>(l));
      }
    }
    if (words.size() < values && slash_line != 0)
      refuse("grid value", slash_text, "a \"/\" ends the grid values before all NX*NY of them are read",
             slash_line);
    if (words.size() < values)
      shell::errorw(0, "end of grid file while reading the NX*NY grid values", "in contour routine",
                    shell::reader_place(file_name, lines.number + 1, "grid value"));
  }
  for (std::size_t k = 0; k < values; ++k) {
    std::string text = words[k];
    lib::charemovenoleft(text);
    const auto v = grids::fileio::grid_number(lib::trim(text));
    if (!v) refuse("grid value", trimmed(text), "error while reading 2D grid values", word_lines[k]);
    g.GRIDVALUE[k] = *v;
    c.DDD[k] = *v;
  }
  check("contour:   end of file while reading grid ");
  return out;
}

}  // namespace plots
