// Small grid files written by the GRID tests, and a session that runs one commands file.
#pragma once

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/session.hpp"

namespace gridtools_test {

// A cube file of nx x ny x nz points with orthogonal steps (bohr) and a bohr origin; values f(i, j, k)
// (0-based), listed with k fastest as cube files are.
inline std::string cube_text(int nx, int ny, int nz, double step, const std::array<double, 3>& origin,
                             const std::function<double(int, int, int)>& f, int natoms = 1) {
  std::ostringstream out;
  char line[200];
  out << " test cube\n second line\n";
  std::snprintf(line, sizeof line, "%5d%12.6f%12.6f%12.6f\n", natoms, origin[0], origin[1], origin[2]);
  out << line;
  const int n[3] = {nx, ny, nz};
  for (int a = 0; a < 3; ++a) {
    std::snprintf(line, sizeof line, "%5d%12.6f%12.6f%12.6f\n", n[a], a == 0 ? step : 0.0,
                  a == 1 ? step : 0.0, a == 2 ? step : 0.0);
    out << line;
  }
  for (int a = 0; a < natoms; ++a) {
    std::snprintf(line, sizeof line, "%5d%12.6f%12.6f%12.6f%12.6f\n", 8, 8.0, 0.5 + a, 0.25, 0.125);
    out << line;
  }
  for (int i = 0; i < nx; ++i)
    for (int j = 0; j < ny; ++j) {
      for (int k = 0; k < nz; ++k) {
        std::snprintf(line, sizeof line, "%14.6E", f(i, j, k));
        out << line;
        if (k % 6 == 5 || k == nz - 1) out << "\n";
      }
    }
  return out.str();
}

// An X-PLOR map of nx x ny x nz points starting at grid index lower in a cell of `intervals` per
// edge; values f(i, j, k) (0-based).
inline std::string xplor_text(const std::array<int, 3>& n, const std::array<int, 3>& intervals,
                              const std::array<int, 3>& lower, const std::array<double, 6>& cell,
                              const std::function<double(int, int, int)>& f) {
  std::ostringstream out;
  char line[200];
  out << "\n       1 !NTITLE\n REMARKS test map\n";
  for (int a = 0; a < 3; ++a) {
    std::snprintf(line, sizeof line, "%8d%8d%8d", intervals[a], lower[a], lower[a] + n[a] - 1);
    out << line;
  }
  out << "\n";
  for (double c : cell) {
    std::snprintf(line, sizeof line, "%12.5E", c);
    out << line;
  }
  out << "\nZYX\n";
  for (int k = 0; k < n[2]; ++k) {
    std::snprintf(line, sizeof line, "%8d\n", k);
    out << line;
    int count = 0;
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i) {
        std::snprintf(line, sizeof line, "%12.5E", f(i, j, k));
        out << line;
        if (++count % 6 == 0) out << "\n";
      }
    if (count % 6 != 0) out << "\n";
  }
  out << "   -9999\n  0.0000E+00  1.0000E+00\n";
  return out.str();
}

// The values of a cube file in file order (k fastest), and its counts.
struct CubeValues {
  std::array<int, 3> n{};
  std::vector<double> values;
};
inline CubeValues read_cube_values(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  std::getline(in, line);
  CubeValues c;
  int natoms = 0;
  double x = 0;
  in >> natoms >> x >> x >> x;
  for (int a = 0; a < 3; ++a) in >> c.n[a] >> x >> x >> x;
  for (int a = 0; a < natoms; ++a) in >> x >> x >> x >> x >> x;
  while (in >> x) c.values.push_back(x);
  return c;
}

}  // namespace gridtools_test

namespace gridtools_test {

// Runs the GRID answers (one per line) after the parameters file line of the shipped water model;
// returns the exit status.
inline int run_grid(testing_support::Session& s, const std::string& answers) {
  const std::filesystem::path source(QUBREX_SOURCE_DIR);
  s.write_file("water.par", testing_support::Session::read_file(source / "examples/water.par"));
  s.write_file("job.inp", "water.par\n" + answers + "STOP\n");
  return s.run({(s.dir / "job.inp").string()});
}

// A planar grid file (or a plane stack when nz > 1) with one atom; values f(i, j, plane) 0-based.
inline std::string planar_text(int nx, int ny, int nz, const std::function<double(int, int, int)>& f) {
  std::ostringstream out;
  char line[200];
  out << " test plane\n";
  std::snprintf(line, sizeof line, "%5d%10.4f%10.4f%10.4f\n", 1, 4.0, 3.0, 0.0);
  out << line << " O1      0.0000    0.0000    0.0000\n";
  std::snprintf(line, sizeof line, "%5d%5d%5d\n", nx, ny, nz);
  out << line;
  for (int p = 0; p < nz; ++p)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        std::snprintf(line, sizeof line, "%14.6E", f(i, j, p));
        out << line << ((i % 5 == 4 || i == nx - 1) ? "\n" : "");
      }
  return out.str();
}

// The values of a planar grid file (after its dimension line).
inline std::vector<double> planar_values(const std::string& text, int natoms = 1) {
  std::istringstream in(text);
  std::string line;
  for (int l = 0; l < 3 + natoms; ++l) std::getline(in, line);
  std::vector<double> v;
  double x = 0;
  while (in >> x) v.push_back(x);
  return v;
}

}  // namespace gridtools_test
