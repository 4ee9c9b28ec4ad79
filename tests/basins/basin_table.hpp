// The atomic basin table of a report, read back by the tests of whole ZC runs.
#pragma once

#include <map>
#include <sstream>
#include <string>

namespace basins_testing {

struct Row {
  double value = 0, volume = 0;
  bool marked = false;  // QQQQ: a basin that was chosen
};

// The rows of the atomic basin table of a report, by atom name and symmetry code ("C1 55503");
// none when the report has no table.
inline std::map<std::string, Row> basin_rows(const std::string& report) {
  std::map<std::string, Row> rows;
  const auto start = report.find("############## Atomic basins");
  if (start == std::string::npos) return rows;
  const auto end = report.find(" Unassigned density :", start);
  std::istringstream in(report.substr(start, end - start));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string species, name, code, mark;
    Row row;
    if (!(words >> species >> name >> code >> row.value >> row.volume)) continue;
    row.marked = (words >> mark) && mark == "QQQQ";
    rows[name + " " + code] = row;
  }
  return rows;
}

}  // namespace basins_testing
