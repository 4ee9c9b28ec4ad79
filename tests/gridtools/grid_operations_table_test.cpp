// Each operation of GRID run once from a commands file and checked against what its dialogue and its
// definition say: the command's whole report section line by line (questions, answers, the grids
// read, the operation's own lines), the check file's record of the answers in order, the lines the
// command adds to the console, and the output file's values computed here from the input files.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gridtools_fixture.hpp"
#include "support/session.hpp"

namespace {

using gridtools_test::cube_text;
using gridtools_test::planar_text;
using gridtools_test::planar_values;
using gridtools_test::read_cube_values;
using gridtools_test::xplor_text;
using testing_support::Session;
using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------------------------
// What the dialogue writes for one question in a commands-file run: the report shows the question
// and the answer taken, the check file the question and how the answer was read.

// Stands for the header block a grid reader writes to the report when it reads one grid.
const std::string kGridRead = "<one grid read>";
// Ends the comparison: what follows belongs to a routine with tests of its own.
const std::string kRest = "<the rest>";

struct Echo {
  Lines report, check;
};
Echo operator+(Echo a, const Echo& b) {
  a.report.insert(a.report.end(), b.report.begin(), b.report.end());
  a.check.insert(a.check.end(), b.check.begin(), b.check.end());
  return a;
}
Echo report_only(Lines lines) { return {std::move(lines), {}}; }

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// A question with a list of allowed answers: label is what the check file puts before the answer.
Echo keyword(const std::string& question, const std::string& label, const std::string& answer) {
  return {{"", " " + rtrim(question), answer}, {"", " " + rtrim(question), label + " " + answer}};
}
// A file question without a default name.
Echo file(const std::string& question, const std::string& name) {
  return {{"", question, " " + question + " " + name}, {"", question + name, " End askopenfile : " + name}};
}
// A file question whose empty answer takes the name `offered`.
Echo file_or(const std::string& question, const std::string& offered, const std::string& name) {
  const std::string shown = " " + question + " [" + offered + "]";
  return {{"", shown + "  : ", shown + " : " + name},
          {"", shown + "  : " + name, " End askopenfile : " + name}};
}
// A question of one number, answered as typed.
Echo number(const std::string& question, const std::string& answer) {
  return {{"", " " + question + " " + answer}, {"", " " + question + " askanswer_real: " + answer}};
}

Echo format_question(const std::string& f) {
  return keyword("  Your choice [CU] : ", "  Manipulate Maps in : ", f);
}
Echo operation_question(const std::string& k) {
  return keyword("  Your choice [DIFF] ? ", "  Operation : ", k);
}
Echo start(const std::string& format, const std::string& key) {
  return Echo{{" GRID HANDLING"}, {" gridmanip"}} + format_question(format) + operation_question(key);
}
Echo one_grid(const std::string& name) { return file("--> Grid file name ?", name); }
Echo two_grids(const std::string& first, const std::string& second) {
  return file("--> Grid file name#1 ?", first) + file_or("--> Grid file name#2 ?", first, second);
}
Echo output(const std::string& name) { return file("-->Output Grid file name ?", name); }
Echo reading() { return report_only({" reading map(s) ..."}); }
Echo mask_question(const std::string& answer) {
  return keyword(" Do you want to use a 0/1  MASK ?  [N] : ", " Use Mask: ", answer);
}
Echo fourier_input(const std::string& name) { return file("-->Input 3D-grid  ?", name); }
Echo fourier_output(const std::string& name) { return file("-->Output Fcalc file name ?", name); }
Echo grid_read() { return report_only({kGridRead}); }
Echo no_grid_format() {
  return report_only({" GRID: the format PS has no grid file reader or writer: no grid is read or written"});
}
Echo cube_written(int nx, int ny, int nz) {
  char line[80];
  std::snprintf(line, sizeof line, " writing grid cube:  NX*NY*NZ=%6d%6d%6d", nx, ny, nz);
  return report_only({line, "  Grid cube is written  "});
}
Echo fft_questions(const std::string& d_lim, const std::string& layout) {
  return number(" resolution limit ?    [ 0.050]", d_lim) +
         keyword(" Your choice FP/FOUR/[FS] : ", " Fhkl Output Format ? ", layout);
}
Echo four_ranges(const std::array<std::array<int, 2>, 3>& ranges) {
  Echo e;
  const char* axis = "HKL";
  for (int a = 0; a < 3; ++a) {
    char choice[64];
    std::snprintf(choice, sizeof choice, "  your choice : %4d %4d", ranges[a][0], ranges[a][1]);
    e.report.push_back(std::string(" minimum & maximum value of ") + axis[a] + " ?");
    e.report.push_back(choice);
  }
  return e;
}

// ---------------------------------------------------------------------------------------------
// Comparisons.

Lines lines_of(const std::string& text) {
  Lines lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The report lines of the first GRID command: from " GRID HANDLING" up to the echo of the next
// command (STOP).
Lines grid_section(const std::string& report) {
  Lines section;
  bool inside = false;
  for (const std::string& line : lines_of(report)) {
    if (line == " GRID HANDLING") inside = true;
    if (!inside) continue;
    if (line.rfind("STOP ", 0) == 0) break;
    section.push_back(line);
  }
  return section;
}

bool starts(const std::string& line, const std::string& head) { return line.rfind(head, 0) == 0; }

// Compares line by line; kGridRead takes a reader's whole header block, kRest ends the comparison.
void expect_section(const Lines& actual, const Lines& expected, const std::string& name) {
  std::size_t a = 0;
  for (std::size_t e = 0; e < expected.size(); ++e) {
    if (expected[e] == kRest) return;
    ASSERT_LT(a, actual.size()) << name << ": the report ends before expected line " << e << " \""
                                << expected[e] << "\"";
    if (expected[e] == kGridRead) {
      ASSERT_TRUE(starts(actual[a], " Crystal cell ") || starts(actual[a], " Crystal Cell "))
          << name << ": line " << a << " \"" << actual[a] << "\" does not start the header of a grid read";
      while (a < actual.size() && !starts(actual[a], " Standard Deviation =")) ++a;
      ASSERT_LT(a, actual.size()) << name << ": a grid header block is not closed";
      ++a;
      continue;
    }
    ASSERT_EQ(actual[a], expected[e]) << name << ": report line " << a;
    ++a;
  }
  EXPECT_EQ(a, actual.size()) << name << ": more report lines than expected, from \""
                              << (a < actual.size() ? actual[a] : "") << "\"";
}

// The check-file lines of the first GRID command, from " gridmanip" to the line before the next
// command is read.
Lines check_section(const std::string& check) {
  Lines section;
  bool inside = false;
  for (const std::string& line : lines_of(check)) {
    if (line == " gridmanip") inside = true;
    if (!inside) continue;
    if (starts(line, " inpexist ?:")) break;
    section.push_back(line);
  }
  return section;
}

// The expected lines stand in the check file in this order (other lines may stand between them).
void expect_in_order(const Lines& actual, const Lines& expected, const std::string& name) {
  std::size_t a = 0;
  for (const std::string& e : expected) {
    while (a < actual.size() && actual[a] != e) ++a;
    ASSERT_LT(a, actual.size()) << name << ": the check file lacks, in its place, \"" << e << "\"";
    ++a;
  }
}

// The console lines a run adds to those of the same run without the GRID command.
Lines added_lines(Lines with, Lines without) {
  std::size_t front = 0;
  while (front < with.size() && front < without.size() && with[front] == without[front]) ++front;
  std::size_t back = 0;
  while (back < with.size() - front && back < without.size() - front &&
         with[with.size() - 1 - back] == without[without.size() - 1 - back])
    ++back;
  EXPECT_EQ(front + back, without.size()) << "the run without GRID is not a part of the run with it";
  return Lines(with.begin() + static_cast<long>(front), with.end() - static_cast<long>(back));
}

std::string without_paths(std::string text, const Session& s) {
  for (const std::string& p : {s.home.string(), s.dir.string()})
    for (auto at = text.find(p); at != std::string::npos; at = text.find(p))
      text.replace(at, p.size(), "<dir>");
  return text;
}

// The text with the files named as the commands named them, without the working directory.
std::string relative(std::string text, const Session& s) {
  const std::string dir = (s.dir / "").string();
  for (auto at = text.find(dir); at != std::string::npos; at = text.find(dir)) text.erase(at, dir.size());
  return text;
}

void expect_near_values(const std::vector<double>& actual, const std::vector<double>& expected,
                        const std::string& name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (std::size_t p = 0; p < actual.size(); ++p)  // five significant digits written
    EXPECT_NEAR(actual[p], expected[p], 1e-4 * std::abs(expected[p]) + 1e-9) << name << " point " << p;
}

// ---------------------------------------------------------------------------------------------
// The grids: 4 x 3 x 5 points on one geometry, so that any two combine.

double wave(int i, int j, int k) { return std::sin(0.7 * i + 0.3) * std::cos(0.4 * j) + 0.1 * k * k - 0.5; }
double other(int i, int j, int k) { return 0.3 * i - 0.2 * j + 0.1 * k - ((i + j + k) % 3 == 0 ? 0.4 : 0.0); }
// Divisors: exact zeros on the first plane, one below the floor with its sign, the rest ordinary.
double divisor(int i, int j, int k) {
  if (i == 0) return 0.0;
  if (i == 1 && j == 0 && k == 0) return -1.0e-13;
  return other(i, j, k) + 2.0;
}
double mask(int i, int j, int k) { return (i + j + k) % 2 == 0 ? 1.0 : 0.0; }
double tenfold(int i, int j, int k) { return 10.0 * wave(i, j, k); }

constexpr std::array<int, 3> kN{4, 3, 5};

// The values of an X-PLOR map (first index fastest), real or integer.
std::vector<double> xplor_values(const std::string& text, const std::array<int, 3>& n, bool integer) {
  std::istringstream in(text.substr(text.find("ZYX")));
  std::string line;
  std::getline(in, line);
  std::vector<double> v;
  for (int k = 0; k < n[2]; ++k) {
    std::getline(in, line);  // the section number
    const std::size_t want = v.size() + static_cast<std::size_t>(n[0] * n[1]);
    while (v.size() < want && std::getline(in, line)) {
      if (integer) {
        std::istringstream f(line);
        for (double x; f >> x;) v.push_back(x);
      } else {
        for (std::size_t at = 0; at + 12 <= line.size(); at += 12)
          v.push_back(std::stod(line.substr(at, 12)));
      }
    }
  }
  return v;
}

// Values of f over the grid in cube file order (last index fastest) or X-PLOR order (first fastest).
std::vector<double> cube_order(const std::function<double(int, int, int)>& f, const std::array<int, 3>& n) {
  std::vector<double> v;
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int k = 0; k < n[2]; ++k) v.push_back(f(i, j, k));
  return v;
}
std::vector<double> xplor_order(const std::function<double(int, int, int)>& f, const std::array<int, 3>& n) {
  std::vector<double> v;
  for (int k = 0; k < n[2]; ++k)
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i) v.push_back(f(i, j, k));
  return v;
}

// A grid function as the file holds it: rounded to the seven digits the fixture writes.
std::function<double(int, int, int)> as_written(double (*f)(int, int, int)) {
  return [f](int i, int j, int k) {
    char text[32];
    std::snprintf(text, sizeof text, "%14.6E", f(i, j, k));
    return std::stod(text);
  };
}

// F(h) = dV sum rho exp(+2 pi i h.x) over a grid of one unit cell.
std::complex<double> structure_factor(const std::function<double(int, int, int)>& rho,
                                      const std::array<int, 3>& n, double volume, int h, int k, int l) {
  std::complex<double> f = 0.0;
  for (int i = 0; i < n[0]; ++i)
    for (int j = 0; j < n[1]; ++j)
      for (int m = 0; m < n[2]; ++m) {
        const double x = double(h * i) / n[0] + double(k * j) / n[1] + double(l * m) / n[2];
        f += rho(i, j, m) * std::polar(1.0, 2.0 * std::numbers::pi * x);
      }
  return f * volume / double(n[0] * n[1] * n[2]);
}

// The check of a reflection file the transform of the grid `rho` wrote: each row's F(h) against
// the direct sum, and the number of rows.
std::function<void(const Session&, const std::string&)> reflections_of(
    std::function<double(int, int, int)> rho, int expected_rows) {
  return [rho = std::move(rho), expected_rows](const Session& s, const std::string& name) {
    int rows = 0;
    for (const std::string& line : lines_of(Session::read_file(s.dir / "out.hkl"))) {
      if (line.empty() || line[0] == '!') continue;
      std::istringstream f(line);
      int h, k, l;
      double sin_theta, fa, fb;
      f >> h >> k >> l >> sin_theta >> fa >> fb;
      const auto expected = structure_factor(rho, kN, 1000.0, h, k, l);
      EXPECT_NEAR(fa, expected.real(), 1e-4) << line;
      EXPECT_NEAR(fb, expected.imag(), 1e-4) << line;
      ++rows;
    }
    EXPECT_EQ(rows, expected_rows) << name;
  };
}

struct Case {
  std::string name;
  std::string answers;           // the commands after the parameters file line
  Echo dialogue;                 // the whole report section, and the check file's dialogue lines
  std::optional<Lines> console;  // the lines the command adds to the console (not compared: nullopt)
  bool finished = true;          // the check file's last line of the command is "finished grid manip"
  std::function<void(const Session&, const std::string&)> output;
};

void expect_cube(const Session& s, const std::string& file, const std::array<int, 3>& n,
                 const std::function<double(int, int, int)>& f, const std::string& name) {
  const std::string text = Session::read_file(s.dir / file);
  ASSERT_FALSE(text.empty()) << name;
  const auto out = read_cube_values(text);
  EXPECT_EQ(out.n, n) << name;
  expect_near_values(out.values, cube_order(f, n), name);
  // The header of grid #1 with the values: the title of the writer, then origin, axes and atoms.
  const Lines header = lines_of(text);
  const Lines input = lines_of(Session::read_file(s.dir / "a.cube"));
  EXPECT_EQ(header[0], "cube Map written by Qubrex ----") << name;
  if (n == kN) {
    for (std::size_t l = 2; l < 8; ++l) EXPECT_EQ(header[l], input[l]) << name << " header line " << l;
  }
}

// Answers of the PLUS family, and a combination of a and b checked point by point.
Case two_grid_cube(const std::string& key, const std::string& second, double (*g2)(int, int, int),
                   std::function<double(double, double)> result, Lines console = {}) {
  const auto a = as_written(wave);
  const auto b = as_written(g2);
  return {key,
          "GRID\nCU\n" + key + "\na.cube\n" + second + "\nout.cube\n",
          start("CU", key) + two_grids("a.cube", second) + output("out.cube") + grid_read() + grid_read() +
              cube_written(4, 3, 5) + Echo{{}, {"finished grid manip"}},
          console,
          true,
          [=](const Session& s, const std::string& name) {
            expect_cube(
                s, "out.cube", kN, [&](int i, int j, int k) { return result(a(i, j, k), b(i, j, k)); }, name);
          }};
}

Case one_grid_cube(const std::string& key, std::function<double(double)> result, Lines console = {},
                   Echo extra = {}, const std::string& extra_answer = "") {
  const auto a = as_written(wave);
  return {key,
          "GRID\nCU\n" + key + "\na.cube\n" + extra_answer + "out.cube\n",
          start("CU", key) + one_grid("a.cube") + extra + output("out.cube") + grid_read() +
              cube_written(4, 3, 5) + Echo{{}, {"finished grid manip"}},
          console,
          true,
          [=](const Session& s, const std::string& name) {
            expect_cube(
                s, "out.cube", kN, [&](int i, int j, int k) { return result(a(i, j, k)); }, name);
          }};
}

// The statistics lines the planar comparison prints for one plane.
Lines plane_statistics(const std::vector<double>& v) {
  double sum = 0, squares = 0, lo = v[0], hi = v[0];
  for (double x : v) sum += x, squares += x * x, lo = std::min(lo, x), hi = std::max(hi, x);
  const double n = double(v.size()), mean = sum / n;
  double deviations = 0;
  for (double x : v) deviations += (x - mean) * (x - mean);
  char l1[64], l2[80], l3[80];
  std::snprintf(l1, sizeof l1, " mean=%15.5f", mean);
  std::snprintf(l2, sizeof l2, " minimum & maximum values %15.6f%15.6f", lo, hi);
  std::snprintf(l3, sizeof l3, " rms =%15.5f   rmsd =%15.5f", std::sqrt(squares / n),
                std::sqrt(deviations / n));
  return {l1, l2, l3};
}

std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back(two_grid_cube("PLUS", "b.cube", other, [](double g1, double g2) { return g1 + g2; }));
  all.push_back(two_grid_cube("DIFF", "b.cube", other, [](double g1, double g2) { return g1 - g2; }));
  all.push_back(two_grid_cube("MULT", "b.cube", other, [](double g1, double g2) { return g1 * g2; }));
  all.push_back(two_grid_cube("DIVI", "z.cube", divisor,
                              [](double g1, double g2) { return g1 / (std::abs(g2) < 1e-12 ? 1e-12 : g2); },
                              {" Warning: Division by 0, (0 replaced by 1E-12)"}));
  all.push_back(two_grid_cube("MULP", "b.cube", other, [](double g1, double g2) {
    return g1 < 0 || g2 < 0 ? std::min(g1, g2) : g1 * g2;
  }));
  all.push_back(two_grid_cube("POSM", "b.cube", other, [](double g1, double g2) { return g2 < 0 ? 0.0 : g1; },
                              {" = G1  when   G2 >= 0", " = 0   when   G2 <  0"}));
  all.push_back(one_grid_cube(
      "SCAL", [](double g) { return 2.5 * g; }, {}, number(" multiplying factor ?   [1.]", "2.5"), "2.5\n"));
  all.push_back(one_grid_cube("ABS", [](double g) { return std::abs(g); }));
  all.push_back(one_grid_cube("LOG", [](double g) { return std::log10(std::max(std::abs(g), 1e-9)); }));
  {
    // SHAR: rms over the number of points plus one; t = 2 rms.
    const auto a = as_written(wave);
    double squares = 0;
    for (double v : cube_order(a, kN)) squares += v * v;
    const double rms = std::max(std::sqrt(squares / (60 + 1)), 1e-7), t = 2 * rms;
    char line[64];
    std::snprintf(line, sizeof line, " rms of map%9.4f%4d%4d%4d", rms, 4, 3, 5);
    all.push_back(one_grid_cube("SHAR",
                                [t](double g) {
                                  if (g >= t) return g - 0.5 * t;
                                  if (g <= -t) return g + 0.5 * t;
                                  return std::abs(g) * g * 0.5 / t;
                                },
                                {line}));
  }
  {
    // SWAP XZ: 5 x 3 x 4 points, the value at (i, j, k) that of (k, j, i), origin x and z exchanged.
    const auto a = as_written(wave);
    Case swap{"SWAP",
              "GRID\nCU\nSWAP\na.cube\nXZ\nout.cube\n",
              start("CU", "SWAP") + one_grid("a.cube") +
                  keyword(" swap XY YZ or [XZ] ?", " swapping ", "XZ") + output("out.cube") + grid_read() +
                  cube_written(5, 3, 4) + Echo{{}, {"finished grid manip"}},
              Lines{" map dimension: 4 3 5 -> 5 3 4"},
              true,
              [a](const Session& s, const std::string& name) {
                expect_cube(
                    s, "out.cube", {5, 3, 4}, [&](int i, int j, int k) { return a(k, j, i); }, name);
                EXPECT_EQ(lines_of(Session::read_file(s.dir / "out.cube"))[2],
                          "    2    2.000000    0.500000   -1.000000");
              }};
    all.push_back(swap);
  }
  {
    // INTE: an X-PLOR copy written as an integer map (values truncated).
    const auto ten = [](int i, int j, int k) {
      char text[16];
      std::snprintf(text, sizeof text, "%12.5E", tenfold(i, j, k));
      return std::stod(text);
    };
    all.push_back(
        {"INTE", "GRID\nXP\nINTE\nten.xplor\nout.xplor\n",
         start("XP", "INTE") + one_grid("ten.xplor") + output("out.xplor") + grid_read() +
             Echo{{}, {"finished grid manip"}},
         Lines{"ZYX", " write integer map"}, true, [ten](const Session& s, const std::string& name) {
           const std::string text = Session::read_file(s.dir / "out.xplor");
           EXPECT_NE(text.find("REMARK  real to Integer"), std::string::npos) << name;
           expect_near_values(xplor_values(text, kN, true),
                              xplor_order([&](int i, int j, int k) { return std::trunc(ten(i, j, k)); }, kN),
                              name);
         }});
  }
  {
    // STAT: the comparison of two grids; its correlation is Pearson's, over all points.
    const auto a = as_written(wave), b = as_written(other);
    all.push_back({"STAT", "GRID\nCU\nSTAT\na.cube\nb.cube\nN\n0\n",
                   start("CU", "STAT") + two_grids("a.cube", "b.cube") + reading() + mask_question("N") +
                       grid_read() + grid_read() + report_only({" 3D GRID STATISTICS", kRest}) +
                       Echo{{}, {" grid_manip_stat", "finished grid manip"}},
                   std::nullopt, true, [a, b](const Session& s, const std::string& name) {
                     const auto va = cube_order(a, kN), vb = cube_order(b, kN);
                     double ma = 0, mb = 0;
                     for (std::size_t p = 0; p < va.size(); ++p) ma += va[p] / 60, mb += vb[p] / 60;
                     double cab = 0, caa = 0, cbb = 0;
                     for (std::size_t p = 0; p < va.size(); ++p)
                       cab += (va[p] - ma) * (vb[p] - mb), caa += (va[p] - ma) * (va[p] - ma),
                           cbb += (vb[p] - mb) * (vb[p] - mb);
                     const std::string report = Session::read_file(s.dir / "job.out");
                     const auto at = report.find(" correlation coef=");
                     ASSERT_NE(at, std::string::npos) << name;
                     EXPECT_NEAR(std::stod(report.substr(at + 18, 11)), cab / std::sqrt(caa * cbb), 1e-6);
                   }});
  }
  {
    // MASK: one line per point where the mask is not 0, with the value and the indices from 1.
    const auto a = as_written(wave);
    all.push_back({"MASK", "GRID\nCU\nMASK\na.cube\nm.cube\nout.txt\n",
                   start("CU", "MASK") + one_grid("a.cube") + file("--> Mask 0/1 file name ?", "m.cube") +
                       reading() + output("out.txt") + grid_read() + grid_read() +
                       report_only({" write grid only where mask=1 ", " output file #1: out.txt",
                                    " output file #2: DAVU.potgrid", " number of points written: 30 / 60"}) +
                       Echo{{}, {" grid_manip_mask", "finished grid manip"}},
                   Lines{}, true, [a](const Session& s, const std::string& name) {
                     const Lines list = lines_of(Session::read_file(s.dir / "out.txt"));
                     ASSERT_EQ(list.size(), 2u + 2u + 30u) << name;  // two atoms, two lines, the points
                     for (std::size_t l = 4; l < list.size(); ++l) {
                       std::istringstream f(list[l]);
                       double x = 0, y = 0, z = 0, v = 0, hartree = 0;
                       int i = 0, j = 0, k = 0;
                       f >> x >> y >> z >> v >> hartree >> i >> j >> k;
                       ASSERT_TRUE(i >= 1 && i <= 4 && j >= 1 && j <= 3 && k >= 1 && k <= 5) << list[l];
                       EXPECT_EQ(mask(i - 1, j - 1, k - 1), 1.0) << list[l];
                       // six significant digits written
                       EXPECT_NEAR(v, a(i - 1, j - 1, k - 1), 5e-6 * std::abs(v)) << list[l];
                       EXPECT_NEAR(hartree, v * 0.52917706, 5e-6 * std::abs(v)) << list[l];
                     }
                   }});
  }
  {
    // FOUR: the direct sums over the ranges asked, in the 10 A cubic cell of the model.
    const auto rho = [](int i, int j, int k) {
      char text[16];
      std::snprintf(text, sizeof text, "%12.5E", wave(i, j, k));
      return std::stod(text);
    };
    all.push_back({"FOUR", "GRID\nXP\nFOUR\ncell.xplor\nout.hkl\n0 1\n-1 1\n0 2\n",
                   start("XP", "FOUR") + fourier_input("cell.xplor") + grid_read() +
                       fourier_output("out.hkl") + report_only({" Fourier transform  of a 3D grid "}) +
                       four_ranges({{{0, 1}, {-1, 1}, {0, 2}}}) +
                       report_only({"computing plane H=    0", kRest}),
                   Lines{"ZYX"}, false, reflections_of(rho, 2 * 3 * 3)});
    all.push_back(
        {"FFT", "GRID\nXP\nFFT\ncell.xplor\nout.hkl\n0\nFP\n",
         start("XP", "FFT") + fourier_input("cell.xplor") + grid_read() + fourier_output("out.hkl") +
             fft_questions("0", "FP") +
             // A map that STAT did not write, listed past the nodes' sampling limit 1/(4h).
             report_only({" the nodes, 3.333 A apart, carry no structure factor of a map of unknown kind"
                          " beyond s = 0.07 A^-1, where each reflection meets its alias: 41 of the 60"
                          " reflections written lie beyond it, up to s = 0.15",
                          "3D grid fast fourier transform  finished "}),
         std::nullopt, false, reflections_of(rho, 60)});
  }
  // Planar grids: the scaled plane, and the comparison of two planes.
  {
    const auto a = as_written(wave);
    all.push_back({"planar SCAL", "GRID\nPL\nSCAL\na.grid\n2.5\nout.grid\n",
                   start("PL", "SCAL") + one_grid("a.grid") + number(" multiplying factor ?   [1.]", "2.5") +
                       output("out.grid") +
                       report_only({"", " opened  grid file : a.grid", "", " Opened  grid file : a.grid", "",
                                    " opened 2D grid file : out.grid"}) +
                       Echo{{}, {"finished grid manip plan "}},
                   Lines{}, false, [a](const Session& s, const std::string& name) {
                     const std::string text = Session::read_file(s.dir / "out.grid");
                     EXPECT_EQ(text.substr(0, text.find('\n')), "a.grid * 2.50") << name;
                     std::vector<double> expected;
                     for (int j = 0; j < 3; ++j)
                       for (int i = 0; i < 4; ++i) expected.push_back(2.5 * a(i, j, 0));
                     expect_near_values(planar_values(text), expected, name);
                   }});
    const auto b = as_written(other);
    std::vector<double> va, vb;
    double mean_a = 0, mean_b = 0;
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 4; ++i) va.push_back(a(i, j, 0)), vb.push_back(b(i, j, 0));
    for (std::size_t p = 0; p < 12; ++p) mean_a += va[p] / 12, mean_b += vb[p] / 12;
    double cab = 0, caa = 0, cbb = 0;
    for (std::size_t p = 0; p < 12; ++p)
      cab += (va[p] - mean_a) * (vb[p] - mean_b), caa += (va[p] - mean_a) * (va[p] - mean_a),
          cbb += (vb[p] - mean_b) * (vb[p] - mean_b);
    char correlation[64];
    std::snprintf(correlation, sizeof correlation, " correlation map1*map2 = %15.5f",
                  cab / std::sqrt(caa * cbb));
    Lines statistics{" grid #1 "};
    for (const auto& l : plane_statistics(va)) statistics.push_back(l);
    statistics.push_back("");
    statistics.push_back(" grid #2 ");
    for (const auto& l : plane_statistics(vb)) statistics.push_back(l);
    statistics.push_back(correlation);
    Lines read{"", " opened  grid file : a.grid", "", " Opened  grid file : a.grid",
               "", " opened  grid file : b.grid", "", " Opened  grid file : b.grid"};
    read.insert(read.end(), statistics.begin(), statistics.end());
    all.push_back({"planar STAT", "GRID\nPL\nSTAT\na.grid\nb.grid\n",
                   start("PL", "STAT") + two_grids("a.grid", "b.grid") + reading() + report_only(read) +
                       Echo{{}, {"finished grid manip plan "}},
                   Lines{}, false, nullptr});
  }
  // The format PS: each kind of dialogue runs in full and no grid is read or written.
  const Echo done = no_grid_format() + Echo{{}, {"finished grid manip"}};
  all.push_back({"PS PLUS", "GRID\nPS\nPLUS\na.cube\n\nout.ps\n",
                 start("PS", "PLUS") + two_grids("a.cube", "a.cube") + output("out.ps") + done, Lines{}, true,
                 nullptr});
  all.push_back({"PS SCAL", "GRID\nPS\nSCAL\na.cube\n-3\nout.ps\n",
                 start("PS", "SCAL") + one_grid("a.cube") + number(" multiplying factor ?   [1.]", "-3") +
                     output("out.ps") + done,
                 Lines{}, true, nullptr});
  all.push_back({"PS SWAP", "GRID\nPS\nSWAP\na.cube\nYZ\nout.ps\n",
                 start("PS", "SWAP") + one_grid("a.cube") +
                     keyword(" swap XY YZ or [XZ] ?", " swapping ", "YZ") + output("out.ps") + done,
                 Lines{}, true, nullptr});
  all.push_back({"PS STAT", "GRID\nPS\nSTAT\na.cube\nb.cube\nY\nm.cube\n",
                 start("PS", "STAT") + two_grids("a.cube", "b.cube") + reading() + mask_question("Y") +
                     file("--> Mask Grid file name?", "m.cube") + done,
                 Lines{}, true, nullptr});
  all.push_back({"PS MASK", "GRID\nPS\nMASK\na.cube\nm.cube\nout.ps\n",
                 start("PS", "MASK") + one_grid("a.cube") + file("--> Mask 0/1 file name ?", "m.cube") +
                     reading() + output("out.ps") + done,
                 Lines{}, true, nullptr});
  all.push_back({"PS FOUR", "GRID\nPS\nFOUR\na.cube\nout.ps\n0 1\n-1 1\n0 2\n",
                 start("PS", "FOUR") + fourier_input("a.cube") + fourier_output("out.ps") +
                     four_ranges({{{0, 1}, {-1, 1}, {0, 2}}}) + done,
                 Lines{}, true, nullptr});
  all.push_back({"PS FFT", "GRID\nPS\nFFT\na.cube\nout.ps\n0.5\nFOUR\n",
                 start("PS", "FFT") + fourier_input("a.cube") + fourier_output("out.ps") +
                     fft_questions("0.5", "FOUR") + done,
                 Lines{"FP   output: h k l s FA FB Fnorm PHI", "FOUR output: h k l s Fnorm 0.0   PHI",
                       "FS   output: h k l   Fnorm  1. s PHI", " FOUR"},
                 true, nullptr});
  return all;
}

void write_grids(const Session& s) {
  const std::array<double, 3> origin{-1.0, 0.5, 2.0};
  s.write_file("a.cube", cube_text(4, 3, 5, 0.4, origin, wave, 2));
  s.write_file("b.cube", cube_text(4, 3, 5, 0.4, origin, other));
  s.write_file("z.cube", cube_text(4, 3, 5, 0.4, origin, divisor));
  s.write_file("m.cube", cube_text(4, 3, 5, 0.4, origin, mask));
  s.write_file("ten.xplor", xplor_text(kN, kN, {0, 0, 0}, {4, 3, 5, 90, 90, 90}, tenfold));
  s.write_file("cell.xplor", xplor_text(kN, kN, {0, 0, 0}, {10, 10, 10, 90, 90, 90}, wave));
  s.write_file("a.grid", planar_text(4, 3, 1, wave));
  s.write_file("b.grid", planar_text(4, 3, 1, other));
}

TEST(GridOperations, EachOperationGivesItsDialogueItsReportAndItsOutput) {
  Session quiet;
  ASSERT_EQ(gridtools_test::run_grid(quiet, ""), 0);
  const Lines console_without = lines_of(without_paths(quiet.console.output, quiet));

  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    Session s;
    write_grids(s);
    ASSERT_EQ(gridtools_test::run_grid(s, c.answers), 0) << Session::read_file(s.dir / "job.out");
    expect_section(grid_section(relative(Session::read_file(s.dir / "job.out"), s)), c.dialogue.report,
                   c.name);

    const Lines check = check_section(relative(Session::read_file(s.dir / "qubrex.check"), s));
    expect_in_order(check, c.dialogue.check, c.name);
    if (c.finished) {
      ASSERT_FALSE(check.empty());
      EXPECT_EQ(check.back(), "finished grid manip");
    } else {
      EXPECT_EQ(std::count(check.begin(), check.end(), "finished grid manip"), 0);
    }

    if (c.console) {
      const Lines added = added_lines(lines_of(without_paths(s.console.output, s)), console_without);
      EXPECT_EQ(added, *c.console);
    }
    if (c.output) c.output(s, c.name);
    if (c.name.rfind("PS ", 0) == 0) {
      EXPECT_FALSE(std::filesystem::exists(s.dir / "out.ps"));
    }
  }
}

// The menus of an interactive run: the formats, then the operations, the transforms only for the
// 3D grid files.
TEST(GridOperations, InteractiveMenusListTheFormatsAndTheOperationsOfEachFormat) {
  const Lines formats{"",
                      "  MANIPULATION OF GRID MAPS.   ENTER FORMAT :",
                      "  3D  Gaussian cube        [CU]",
                      "  3D  X-PLOR CNS map       (XP)",
                      "  2D  Qubrex planar grid   (PL)",
                      "",
                      "   Your choice [CU] :"};
  const Lines operations{"",
                         " ADDITION       OF  2 GRIDS :  PLUS",
                         " DIFFERENCE BETWEEN 2 GRIDS :  DIFF",
                         " MULTIPLICATION OF  2 GRIDS :  MULT",
                         " DIVISION OF        2 GRIDS :  DIVI",
                         " SCALING            1 GRID  :  SCAL",
                         " ABSOLUTE VALUES    1 GRID  :  ABS",
                         " LOG_10 VALUES      1 GRID  :  LOG",
                         " STATISTICS ON 1 or 2 GRIDS :  STAT",
                         " EXTRACT 1 GRID USING 1 MASK:  MASK"};
  const Lines transforms{" FOURier of 3D grid         :  FOUR", " FAST FOURier of 3D grid    :  FFT"};
  for (const std::string format : {"CU", "XP", "PL", "PS"}) {
    SCOPED_TRACE(format);
    Session s;
    write_grids(s);
    s.write_file("water.par",
                 Session::read_file(std::filesystem::path(QUBREX_SOURCE_DIR) / "examples/water.par"));
    // STAT of one grid with itself: no mask; a grid read asks its histogram interval.
    const std::string grid = format == "PL" ? "a.grid" : format == "XP" ? "ten.xplor" : "a.cube";
    s.console.input = {"water.par", "GRID", format, "STAT", grid, ""};
    if (format != "PL") s.console.input.push_back("N");
    if (format == "CU" || format == "XP") s.console.input.push_back("0");
    s.console.input.push_back("STOP");
    ASSERT_EQ(s.run({}), 0) << s.console.output;
    Lines expected = formats;
    expected.push_back("  Manipulate Maps in :  " + format);
    expected.insert(expected.end(), operations.begin(), operations.end());
    if (format == "CU" || format == "XP")
      expected.insert(expected.end(), transforms.begin(), transforms.end());
    expected.push_back("");
    expected.push_back("   Your choice [DIFF] ?");
    const Lines console = lines_of(s.console.output);
    const auto first = std::find(console.begin(), console.end(), expected[1]);
    ASSERT_NE(first, console.end());
    const Lines shown(first - 1,
                      first - 1 +
                          static_cast<long>(std::min<std::size_t>(
                              expected.size(), static_cast<std::size_t>(console.end() - first + 1))));
    EXPECT_EQ(shown, expected);
  }
}

}  // namespace
