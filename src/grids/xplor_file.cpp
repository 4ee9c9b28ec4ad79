// The X-PLOR map: writers of Z-section maps and the reader into a 3D map record.
#include "grids/xplor_file.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>
#include <new>

#include "grids/grid_file_io.hpp"    // for trim, fit, code4, TextBlock, write_blocks, format_lines
#include "lib/fixed_fields.hpp"      // for put_e: the values
#include "lib/fortran_format.hpp"    // for fmt_i, fmt_f, read_ints, read_reals, parse_real
#include "lib/overflow_figures.hpp"  // for figure_f: statistics figures that stay readable
#include "lib/short_reals.hpp"       // for scan_short_real
#include "lib/text_routines.hpp"     // for printdatim
#include "model/cellmodule.hpp"      // for get_cell_volume
#include "shell/calcul_option.hpp"   // for DENSTYPE, potyp
#include "shell/errors.hpp"          // for errorw
#include "shell/filemodule.hpp"      // for the file table
#include "shell/reader_place.hpp"    // for the file, line and field of a failure
#include "shell/stream_lines.hpp"    // for unit_file_name
#include "shell/writers.hpp"         // for write_line

namespace grids {

using filemodule::Stream;
using fortran::fmt_i;
namespace io = fileio;

namespace {

std::string second_title() { return io::fit("  Map written by Qubrex ---- " + lib::printdatim(), 80); }

void write_header_lines(Stream unit, std::string_view title1, std::string_view title2,
                        const Index3& intervals, const Index3& lower, const Index3& upper,
                        const std::array<double, 6>& cell) {
  filemodule::write_line(unit, " ");
  filemodule::write_line(unit, fmt_i(2, 8));
  filemodule::write_line(unit, "REMARK " + std::string(lib::trim_right(title1)));
  filemodule::write_line(unit, "REMARK " + std::string(lib::trim_right(title2)));
  std::string grid;
  for (int i = 0; i < 3; ++i) grid += fmt_i(intervals[i], 8) + fmt_i(lower[i], 8) + fmt_i(upper[i], 8);
  filemodule::write_line(unit, grid);
  std::string cell_line;
  for (double c : cell) cell_line += xplor_value(c);
  filemodule::write_line(unit, cell_line);
  filemodule::write_line(unit, "ZYX");
}

// Sections k = 0 .. nz-1, each after a line with its number, x fastest, six fields to a line. The
// sections are cut into blocks of about 64 kB of whole lines, formatted on all threads and written
// in their order (write_blocks).
template <class PutField>
void write_sections(Stream unit, int nx, int ny, int nz, std::span<const double> values, int width,
                    PutField put_field) {
  if (nz <= 0) return;
  const std::size_t section =
      static_cast<std::size_t>(std::max(nx, 0)) * static_cast<std::size_t>(std::max(ny, 0));
  const std::size_t per_block =
      std::max<std::size_t>(6, (std::size_t{1} << 16) / static_cast<std::size_t>(width) / 6 * 6);
  const std::size_t parts = std::max<std::size_t>(1, (section + per_block - 1) / per_block);
  io::write_blocks(unit, parts * static_cast<std::size_t>(nz), [&](std::size_t b, std::string& text) {
    const std::size_t k = b / parts, first = b % parts * per_block;
    const std::size_t count = first < section ? std::min(per_block, section - first) : 0;
    text.resize(24 + count * static_cast<std::size_t>(width) + (count + 5) / 6);
    char* p = text.data();
    if (first == 0) {
      *p++ = ' ';
      p = std::to_chars(p, p + 20, k).ptr;
      *p++ = '\n';
    }
    p = io::format_lines(p, values.data() + section * k + first, count, 6, put_field);
    text.resize(static_cast<std::size_t>(p - text.data()));
  });
}

}  // namespace

char* put_xplor_value(char* out, double v) { return fortran::put_e(out, v, xplor_value_width, 5); }

std::string xplor_value(double v) {
  char field[xplor_value_width];
  return std::string(field, put_xplor_value(field, v));
}

std::optional<double> xplor_field(std::string_view field) {
  // The common field: a number with its decimal point, blanks only around it.
  std::string_view bare = field;
  while (!bare.empty() && bare.front() == ' ') bare.remove_prefix(1);
  while (!bare.empty() && bare.back() == ' ') bare.remove_suffix(1);
  if (!bare.empty() && bare.find(' ') == std::string_view::npos && bare.find('.') != std::string_view::npos)
    return fortran::parse_real(bare);
  std::string text;
  for (char c : field)
    if (c != ' ') text += c;
  if (text.empty()) return 0.0;
  if (text.find('.') == std::string::npos) {
    // the mantissa ends at the exponent letter or at a sign after the first character
    std::size_t end = text.size();
    for (std::size_t p = 0; p < text.size(); ++p) {
      const char c = text[p];
      if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || ((c == '+' || c == '-') && p > 0)) {
        end = p;
        break;
      }
    }
    const std::size_t sign = text[0] == '+' || text[0] == '-' ? 1 : 0;
    std::string digits = text.substr(sign, end - sign);
    if (digits.size() < 5) digits.insert(0, 5 - digits.size(), '0');
    digits.insert(digits.size() - 5, ".");
    text = text.substr(0, sign) + digits + text.substr(end);
  }
  return fortran::parse_real(text);
}

void writgridxp_header(Stream unit, std::string_view property_code, std::string_view par_file_name,
                       std::string_view refl_file_name, const Index3& intervals, const Index3& lower,
                       const Index3& upper, const std::array<double, 6>& cell) {
  const std::string code = io::code4(property_code);
  const std::string name = io::trim(par_file_name);
  const auto& opt = calcul_option::state;
  std::string title;
  if (code == "W   ")
    title = io::shape_mask_title().empty() ? "shortest distance to atoms / van der Waals radii: " + name
                                           : io::shape_mask_title() + ": " + name;
  else if (code == "M   ")
    title = io::shape_mask_title().empty() ? "Mask around van der waals surface: " + name
                                           : io::shape_mask_title() + ": " + name;
  else if (code == "D   ")
    title = io::fit(opt.DENSTYPE, 4) + " Static Density generated for file " + name;
  else if (code == "G   ")
    title = "-- Gradient of Total Electron Density 10e/A4 :" + name;
  else if (code == "L   ")
    title = "-- Laplacian of Total Electron Density 100e/A5 :" + name;
  else if (code == "V   ")
    title = io::fit(opt.potyp, 3) + " Electrostatic Potential generated for file:" + name;
  else if (code == "F   ")
    title = "-- Fourier Density (e/A3): " + io::trim(refl_file_name) + " of " + name;
  else
    title = name;
  write_header_lines(unit, io::fit(title, 80), second_title(), intervals, lower, upper, cell);
}

void writgridxp_values(Stream unit, int nx, int ny, int nz, std::span<const double> values) {
  write_sections(unit, nx, ny, nz, values, xplor_value_width, put_xplor_value);
  filemodule::write_line(unit, fmt_i(-9999, 8));
  filemodule::write_line(unit, " ");
}

void writgridxp(Stream unit, char code, std::string_view name1, std::string_view name2,
                const Index3& intervals, const Index3& lower, const Index3& upper, int nx, int ny, int nz,
                std::span<const double> values, const std::array<double, 6>& cell) {
  const std::string c = io::code4(std::string(1, code));
  const std::string name = io::trim(name1);
  std::string title;
  if (code == 'I')
    title = " real to Integer";
  else if (c == "W   ")
    title = "shortest distance to atoms / van der Waals radii: " + name;
  else if (c == "M   ")
    title = "Mask around van der waals surface: " + name;
  else if (c == "D   ")
    title = "-- Static Density of : " + name;
  else if (c == "G   ")
    title = "-- Gradient of Total Electron Density 10e/A4 :" + name;
  else if (c == "L   ")
    title = "-- Laplacian of Total Electron Density 100e/A5 :" + name;
  else if (c == "V   ")
    title = "-- Electrostatic Potential of :" + name;
  else if (c == "F   ")
    title = "-- Fourier Density (e/A3): " + io::trim(name2) + " of " + name;
  else
    title = name;
  write_header_lines(unit, io::fit(title, 80), second_title(), intervals, lower, upper, cell);
  if (code == 'I') {
    filemodule::write_line(Stream::console, " write integer map");
    write_sections(unit, nx, ny, nz, values, 4, [](char* out, double v) {
      return io::put_text(out, fmt_i(static_cast<long long>(std::trunc(v)), 4));
    });
    return;
  }
  writgridxp_values(unit, nx, ny, nz, values);
}

}  // namespace grids

namespace map_ {

using filemodule::Stream;
using fortran::fmt_f;
using fortran::fmt_i;
namespace io = grids::fileio;

void write_xplor_grid(Stream unit, const map& m) {
  filemodule::write_line(unit, " ");
  filemodule::write_line(unit, "       2");
  filemodule::write_line(unit, "REMARKS : Map Created by trelvash.exe");
  filemodule::write_line(unit, "REMARKS");
  std::string grid;
  for (int i = 0; i < 3; ++i) {
    const int first = static_cast<int>(m.origin[i]);
    grid += fmt_i(m.ncell[i], 8) + fmt_i(first, 8) + fmt_i(first + m.nbox[i] - 1, 8);
  }
  filemodule::write_line(unit, grid);
  std::string cell;
  for (double c : m.mcell) cell += grids::xplor_value(c);
  filemodule::write_line(unit, cell);
  filemodule::write_line(unit, "ZYX");
  const std::size_t section = static_cast<std::size_t>(m.nbox[0]) * static_cast<std::size_t>(m.nbox[1]);
  for (int k = 0; k < m.nbox[2]; ++k) {
    filemodule::write_line(unit, " " + std::to_string(k));
    io::write_values_lines(unit, m.grid.data() + section * static_cast<std::size_t>(k), section, 6,
                           grids::xplor_value_width, grids::put_xplor_value);
  }
}

void get_xplor_info(Stream unit, map& m, int verbose, Stream report) {
  filemodule::FileStream& f = filemodule::unit(unit);
  f.clear();
  f.seekg(0);
  // the last three lines read: the grid line, the cell line and the line beginning with "Z"
  std::deque<std::string> recent;
  std::string line;
  bool found = false;
  const std::string name = shell::unit_file_name(unit);
  long line_number = 0;  // of the line last read: the ZYX line once found
  auto place = [&](long at, std::string_view field) { return "; " + shell::reader_place(name, at, field); };
  std::string remark;  // the first REMARK line: the map's title
  while (io::read_grid_line(unit, line)) {
    ++line_number;
    if (remark.empty() && line.substr(0, 6) == "REMARK") remark = io::trim(line.substr(6));
    line = line.substr(0, std::min<std::size_t>(99, line.size()));
    recent.push_back(line);
    if (recent.size() > 3) recent.pop_front();
    if (!line.empty() && line[0] == 'Z') {
      found = true;
      break;
    }
  }
  if (!found || recent.size() < 3)
    shell::errorw(0, "qubrex program cannot handle xplor file" + place(line_number, "ZYX"),
                  "expecting ZYX   Qubrex requires a Z-slices type map", "last line read is:  " + line);
  const std::string grid_line = recent[0], cell_line = recent[1], zyx_line = recent[2];
  const auto grid = fortran::read_ints(grid_line, 9);
  if (!grid)
    shell::errorw(0,
                  "qubrex program cannot read header of xplor file" +
                      place(line_number - 2, "ngx x0 nx ngy y0 ny ngz z0 nz"),
                  "expecting: ngx x0 nx ngy y0 ny ngz z0 nz", "last line read is: " + grid_line);
  const auto cell = fortran::read_reals(cell_line, 6);
  if (!cell || !std::all_of(cell->begin(), cell->end(), [](double v) { return std::isfinite(v); }))
    shell::errorw(0,
                  "qubrex program cannot read header of xplor file" +
                      place(line_number - 1, "cell a b c alpha beta gamma"),
                  "expecting 6 real number", "last line read is: " + cell_line);
  // A cell that cannot close gives no volume to any grid step.
  const auto& c6 = *cell;
  if (!(c6[0] > 0.0 && c6[1] > 0.0 && c6[2] > 0.0) ||
      !std::all_of(c6.begin() + 3, c6.end(), [](double angle) { return angle > 0.0 && angle < 180.0; }))
    shell::errorw(0,
                  "qubrex program cannot read header of xplor file" +
                      place(line_number - 1, "cell a b c alpha beta gamma"),
                  "expecting positive cell edges and angles between 0 and 180 degrees",
                  "last line read is: " + cell_line);
  filemodule::write_line(Stream::console, zyx_line);
  const auto words = io::split_words(zyx_line);
  const std::string word = io::fit(words.empty() ? std::string() : words[0], 3);
  if (word != "ZYX")
    shell::errorw(0, "qubrex program cannot handle xplor file" + place(line_number, "ZYX"),
                  "expecting ZYX   Qubrex requires a Z-slices type map", "last line read is:  " + zyx_line);
  std::array<int, 3> intervals{}, lower{}, counts{};
  for (int i = 0; i < 3; ++i) {
    intervals[i] = static_cast<int>((*grid)[3 * i]);
    lower[i] = static_cast<int>((*grid)[3 * i + 1]);
    // An upper index below the lower one leaves no point on the axis; no cell interval leaves no step.
    const long long count = (*grid)[3 * i + 2] - (*grid)[3 * i + 1] + 1;
    if (count < 1 || count > 2147483647LL || intervals[i] < 1)
      shell::errorw(0,
                    "qubrex program cannot read header of xplor file" +
                        place(line_number - 2, "ngx x0 nx ngy y0 ny ngz z0 nz"),
                    "expecting per axis at least 1 interval per cell edge and an upper index not below the "
                    "lower one (axis " +
                        std::to_string(i + 1) + ")",
                    "last line read is: " + grid_line);
    counts[i] = static_cast<int>(count);
  }
  check_counts_fit(counts, filemodule::unit(unit), name.empty() ? "X-PLOR map" : name, line_number - 2,
                   "ngx x0 nx ngy y0 ny ngz z0 nz");
  create_map(m, counts, "xplormap");
  m.title = io::fit(" 3Dmap in Xplor format", 128);
  m.file_title = remark;
  m.ncell = intervals;
  m.origin = {static_cast<double>(lower[0]), static_cast<double>(lower[1]), static_cast<double>(lower[2])};
  m.nbox = counts;
  for (int i = 0; i < 6; ++i) m.mcell[i] = (*cell)[static_cast<std::size_t>(i)];
  const lib::Vec3 step_edges{m.mcell[0] / intervals[0], m.mcell[1] / intervals[1], m.mcell[2] / intervals[2]};
  m.elem_volume = cellmodule::get_cell_volume(step_edges, {m.mcell[3], m.mcell[4], m.mcell[5]});
  if (verbose != 0) {
    std::string c;
    for (double v : m.mcell) c += fmt_f(v, 7, 2);
    filemodule::write_line(report, " Crystal Cell           = " + c);
    filemodule::write_line(report, " # points / (a,b,c)cell = " + fmt_i(intervals[0], 5) +
                                       fmt_i(intervals[1], 5) + fmt_i(intervals[2], 5));
    filemodule::write_line(
        report, " number of grid points= " + fmt_i(counts[0], 5) + fmt_i(counts[1], 5) + fmt_i(counts[2], 5));
    filemodule::write_line(report, " Grid Origin          = " + fmt_f(m.origin[0], 9, 3) +
                                       fmt_f(m.origin[1], 9, 3) + fmt_f(m.origin[2], 9, 3));
    filemodule::write_line(report, " Elementary volume    = " + fmt_f(m.elem_volume, 9, 3));
  }
}

namespace {

// The fields of a line of exactly `fields` fields (its first fields * width characters of `ahead`)
// when each holds a number of the usual form with its decimal point and only blanks around it: the
// value xplor_field gives, read in one pass. False for any other line (an empty view included),
// which the general field reading takes.
bool read_usual_fields(std::string_view ahead, std::size_t fields, int width, double* out) {
  if (ahead.empty()) return false;
  const char* p = ahead.data();
  const char* const end = ahead.data() + ahead.size();  // a number may be looked at past its field
  for (std::size_t f = 0; f < fields; ++f) {
    const char* const field_end = p + width;
    while (p < field_end && *p == ' ') ++p;
    bool point = false;
    const char* const stop = fortran::scan_short_real(p, end, out[f], point);
    if (stop == nullptr || stop > field_end || !point) return false;
    for (p = stop; p < field_end; ++p)
      if (*p != ' ') return false;
  }
  return true;
}

// A line holding one integer (no decimal point) whose last character does not end a field.
bool lone_integer_off_fields(std::string_view line, int width) {
  const auto words = io::split_words(line);
  if (words.size() != 1 || !fortran::parse_int(words[0])) return false;
  const std::size_t end = line.find_last_not_of(" \t\r") + 1;
  return end % static_cast<std::size_t>(width) != 0;
}

}  // namespace

void read_slices(Stream unit, std::vector<double>& slices, const std::array<int, 3>& n, int per_line,
                 std::string_view field_text, int section_line, int verbose, Stream report) {
  (void)field_text;  // the values are 12-column fields (E12.5)
  const int width = 12;
  const std::size_t section = static_cast<std::size_t>(n[0]) * static_cast<std::size_t>(n[1]);
  const std::size_t full_lines = section / static_cast<std::size_t>(per_line);
  const std::size_t remainder = section % static_cast<std::size_t>(per_line);
  io::TextBlock text(unit);
  std::string_view line;
  std::string field = "section number";
  // At the end of the file the missing line is named, else the line read.
  auto fail = [&](std::string_view message, int k, bool at_end = false) {
    const long at = shell::line_number_at(filemodule::unit(unit), text.taken_position()) + (at_end ? 1 : 0);
    shell::errorw(
        0, "qubrex program cannot read the xplor map",
        std::string(message) + fmt_i(k, 5) + "; " +
            shell::reader_place(shell::unit_file_name(unit), at, field + " of section " + std::to_string(k)),
        "last line read is: " + std::string(line));
  };
  // The value of a section number is not used: writers count from 0 or from the lower z index, and
  // any numbering reads. The end line -9999 in the place of a section line is a file that holds
  // fewer sections than its header announces.
  for (int k = 1; k <= n[2]; ++k) {
    if (section_line != 0) {
      field = "section number";
      if (!text.next_line(line)) fail("end of file before section", k, true);
      const auto number = fortran::read_ints(line, 1);
      if (!number) fail("section number expected for section", k);
      if ((*number)[0] == -9999)
        fail("the end line -9999 where a section line belongs: fewer sections than the header announces (" +
                 std::to_string(n[2]) + "), at section",
             k);
    }
    if (verbose != 0 && k % 10 == 0) filemodule::write_line(report, "Z-slice nb " + fmt_i(k, 4));
    double* out = slices.data() + section * static_cast<std::size_t>(k - 1);
    std::size_t index = 0;
    const std::size_t lines = full_lines + (remainder > 0 ? 1 : 0);
    for (std::size_t l = 0; l < lines; ++l) {
      const std::size_t fields = l < full_lines ? static_cast<std::size_t>(per_line) : remainder;
      if (read_usual_fields(text.line_ahead(fields * width), fields, width, out + index)) {
        text.take_line_ahead(fields * width);
        index += fields;
        continue;
      }
      field = "value " + std::to_string(index + 1);
      if (!text.next_line(line)) fail("end of file inside section", k, true);
      // A lone integer that does not end a field is a section line or the end line -9999: the
      // section holds fewer values than the header announces.
      if (section_line != 0 && lone_integer_off_fields(line, width))
        fail(
            "a section or end line where values are expected: fewer values than the header announces in "
            "section",
            k);
      for (std::size_t p = 0; p < fields; ++p) {
        const std::size_t start = p * width;
        const std::string_view value_text =
            start < line.size() ? line.substr(start, width) : std::string_view();
        const auto v = grids::xplor_field(value_text);
        if (!v || !std::isfinite(*v)) {
          field = "value " + std::to_string(index + 1) + " '" + std::string(value_text) + "'";
          fail(v ? "value that is not finite in section" : "value that is not a number in section", k);
        }
        out[index++] = *v;
      }
    }
  }
}

void read_xplor_grid(Stream unit, map& m, int verbose, Stream report) {
  const std::array<int, 3> n = m.nbox;
  if (verbose != 0) {
    filemodule::write_line(report, "");
    filemodule::write_line(report, " Now reading density in map : ");
    filemodule::write_line(report, "");
    filemodule::write_line(report, " Processing slices ... ");
  }
  // (j - 1) nx + i of section k is already the record's layout: the values go straight in place
  read_slices(unit, m.grid, n, 6, "E12.5", 1, verbose, report);
  // After the last section: the end line -9999 (with the average and deviation of some writers, and
  // a line after it), or the end of the file. Anything else is a section the header does not count.
  std::string line;
  while (io::read_grid_line(unit, line)) {
    const auto words = io::split_words(line);
    if (words.empty()) continue;
    if (words[0] == "-9999") {
      io::read_grid_line(unit, line);
      break;
    }
    const std::string name = shell::unit_file_name(unit);
    const long at = shell::last_line_number(filemodule::unit(unit));
    const bool section = fortran::parse_int(words[0]).has_value();
    shell::errorw(
        0, "qubrex program cannot read the xplor map",
        std::string(section ? "more sections than the header announces (" + std::to_string(n[2]) + ")"
                            : "no end line -9999 after the last section (" + std::to_string(n[2]) + ")") +
            "; " + shell::reader_place(name, at, section ? "section number" : "end line -9999"),
        "last line read is: " + line);
  }
  const double count = m.grid.empty() ? 1.0 : static_cast<double>(m.grid.size());
  double sum = 0.0;
  for (double v : m.grid) sum += v;
  m.average = sum / count;
  double sq = 0.0;
  for (double v : m.grid) sq += (v - m.average) * (v - m.average);
  m.std_dev = std::sqrt(sq / count);
  if (verbose != 0 && !m.grid.empty()) {
    const auto [lo, hi] = std::minmax_element(m.grid.begin(), m.grid.end());
    filemodule::write_line(report, "");
    filemodule::write_line(report, " Map statistics ");
    filemodule::write_line(report, "");
    filemodule::write_line(report, " Average density = " + lib::figure_f(m.average, 14, 8));
    filemodule::write_line(report,
                           " Min & Max density =" + lib::figure_f(*lo, 12, 6) + lib::figure_f(*hi, 12, 6));
    filemodule::write_line(report, " Standard Deviation =" + lib::figure_f(m.std_dev, 12, 6));
    if (lib::overflowed(m.average) || lib::overflowed(m.std_dev))
      filemodule::write_line(report, lib::overflow_note());
  }
}

}  // namespace map_
