// Build-time generator of the fast-energy tables: reads fast_coefficients.dat, checks it entry by
// entry, and writes the C++ constants that the fillers of fast_calc store.
//
// Usage: fast_tables_generator <data file> <output .cpp>
// Any fault of the file (unknown line, wrong value count, unreadable or out-of-range number, entry
// missing, repeated or out of order) stops the build with "<file>:<line>: <what>" and status 1.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct Group {
  std::string name;
  int values;
  std::vector<std::pair<int, int>> pairs;  // the entries the file must list, in order
};

std::vector<std::pair<int, int>> triangle() {
  std::vector<std::pair<int, int>> t;
  for (int z1 = 0; z1 <= 53; ++z1)
    for (int z2 = z1; z2 <= 53; ++z2) t.emplace_back(z1, z2);
  return t;
}

const std::vector<Group>& groups() {
  static const std::vector<Group> g = {
      {"neu", 5, triangle()},     {"dfs", 2, triangle()},     {"kappa", 13, {{0, 1}, {1, 1}, {1, 7}, {1, 8}}},
      {"dfs_neu", 5, triangle()}, {"neu_dfs", 5, triangle()},
  };
  return g;
}

struct Fault {
  int line;
  std::string what;
};

std::vector<std::string> words_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string x; in >> x;) w.push_back(x);
  return w;
}

// A plain decimal number (no inf, nan or hexadecimal form).
bool decimal_text(const std::string& t) {
  static const std::regex form(R"([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?)");
  return std::regex_match(t, form);
}

// The text as a C++ float literal that the compiler rounds exactly as the text reads.
std::string float_literal(const std::string& t) {
  const bool has_point_or_exponent = t.find_first_of(".eE") != std::string::npos;
  return (has_point_or_exponent ? t : t + ".0") + "f";
}

std::string pair_text(const std::string& group, std::pair<int, int> z) {
  return group + " " + std::to_string(z.first) + " " + std::to_string(z.second);
}

int atomic_number(const std::string& t, int line) {
  static const std::regex form(R"([0-9]+)");
  if (!std::regex_match(t, form) || t.size() > 3)
    throw Fault{line, "atomic number \"" + t + "\" is not 0..53"};
  const int z = std::stoi(t);
  if (z > 53) throw Fault{line, "atomic number " + t + " is outside 0..53"};
  return z;
}

struct Parsed {
  std::string max_distance;
  std::map<std::string, std::vector<std::vector<std::string>>> literals;  // group -> rows of literals
};

Parsed parse(std::istream& in) {
  Parsed out;
  // Every entry of the file, in order: (group index, position within the group).
  std::vector<std::pair<std::size_t, std::size_t>> sequence;
  for (std::size_t g = 0; g < groups().size(); ++g)
    for (std::size_t k = 0; k < groups()[g].pairs.size(); ++k) sequence.emplace_back(g, k);
  std::map<std::string, std::size_t> position;  // "group z1 z2" -> index in sequence
  for (std::size_t s = 0; s < sequence.size(); ++s) {
    const Group& g = groups()[sequence[s].first];
    position[pair_text(g.name, g.pairs[sequence[s].second])] = s;
  }
  std::size_t next = 0;
  bool entries_started = false;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const std::vector<std::string> w = words_of(line);
    if (w.empty() || w[0][0] == '#') continue;
    const Group* group = nullptr;
    for (const Group& g : groups())
      if (g.name == w[0]) group = &g;
    if (group == nullptr) {
      if (w[0] != "max_distance" && w[0] != "min_distance")
        throw Fault{number, "unknown line \"" + w[0] + "\""};
      if (entries_started) throw Fault{number, w[0] + " after the first entry"};
      if (w.size() != 2 || !decimal_text(w[1]) || !(std::strtod(w[1].c_str(), nullptr) > 0.0) ||
          !std::isfinite(std::strtod(w[1].c_str(), nullptr)))
        throw Fault{number, w[0] + " needs one positive number"};
      if (w[0] == "max_distance") {
        if (!out.max_distance.empty()) throw Fault{number, "max_distance given twice"};
        out.max_distance = w[1];
      }
      continue;
    }
    entries_started = true;
    const std::size_t expected_words = 3 + static_cast<std::size_t>(group->values) + 1;
    if (w.size() != expected_words)
      throw Fault{number, group->name + " needs " + std::to_string(group->values) +
                              " values and an origin, found " +
                              std::to_string(w.size() < 4 ? 0 : w.size() - 4) + " values"};
    const std::pair<int, int> z{atomic_number(w[1], number), atomic_number(w[2], number)};
    if (z.first > z.second) throw Fault{number, "Z1 > Z2 in " + pair_text(group->name, z)};
    const auto at = position.find(pair_text(group->name, z));
    if (at == position.end())
      throw Fault{number, pair_text(group->name, z) + " is not an entry of the group"};
    // Every earlier position has been read already, so an earlier key is a repeat.
    if (at->second < next) throw Fault{number, pair_text(group->name, z) + " is duplicated"};
    if (at->second > next) {
      const Group& g = groups()[sequence[next].first];
      throw Fault{number, "entry " + pair_text(g.name, g.pairs[sequence[next].second]) +
                              " is missing before " + pair_text(group->name, z)};
    }
    std::vector<std::string> literals;
    for (int k = 0; k < group->values; ++k) {
      const std::string& t = w[static_cast<std::size_t>(3 + k)];
      if (!decimal_text(t)) throw Fault{number, "unreadable number \"" + t + "\""};
      const float v = std::strtof(t.c_str(), nullptr);
      if (!std::isfinite(v))
        throw Fault{number, "number \"" + t + "\" is outside the single-precision range"};
      literals.push_back(float_literal(t));
    }
    const std::string& origin = w.back();
    if (origin != "quoted" && origin != "partly" && origin != "fitted" && origin != "zero")
      throw Fault{number, "unknown origin \"" + origin + "\""};
    out.literals[group->name].push_back(std::move(literals));
    ++next;
  }
  if (next < sequence.size()) {
    const Group& g = groups()[sequence[next].first];
    throw Fault{number,
                "entry " + pair_text(g.name, g.pairs[sequence[next].second]) + " is missing (end of file)"};
  }
  if (out.max_distance.empty()) throw Fault{number, "max_distance is missing"};
  return out;
}

std::string source_text(const Parsed& p) {
  std::ostringstream s;
  s << "// Generated from fast_coefficients.dat by fast_tables_generator at build time: do not edit.\n"
    << "#include \"fasttables/fast_calc.hpp\"\n"
    << "#include \"fasttables/fast_coefficient_data.hpp\"\n\n"
    << "namespace fast_calc {\n\nconst double max_distance = " << p.max_distance
    << (p.max_distance.find_first_of(".eE") == std::string::npos ? ".0" : "")
    << ";\n\n}  // namespace fast_calc\n\n"
    << "namespace fast_calc::data {\n\n"
    << "const int kappa_pair_z[kappa_pairs][2] = {{0, 1}, {1, 1}, {1, 7}, {1, 8}};\n";
  for (const Group& g : groups()) {
    const std::string size = g.name == "kappa" ? "kappa_pairs" : "triangle_entries";
    s << "\nconst float " << g.name << "[" << size << "][" << g.values << "] = {\n";
    for (const auto& row : p.literals.at(g.name)) {
      s << "    {";
      for (std::size_t k = 0; k < row.size(); ++k) s << (k ? ", " : "") << row[k];
      s << "},\n";
    }
    s << "};\n";
  }
  s << "\n}  // namespace fast_calc::data\n";
  return s.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: fast_tables_generator <fast_coefficients.dat> <output.cpp>\n";
    return 2;
  }
  const std::string data_path = argv[1], output_path = argv[2];
  std::ifstream in(data_path);
  if (!in) {
    std::cerr << data_path << ": cannot be read\n";
    return 1;
  }
  Parsed parsed;
  try {
    parsed = parse(in);
  } catch (const Fault& f) {
    std::cerr << data_path << ":" << f.line << ": " << f.what << "\n";
    return 1;
  }
  // Written beside and renamed, so an interrupted build never leaves half a table.
  const std::string partial = output_path + ".partial";
  {
    std::ofstream out(partial, std::ios::trunc);
    out << source_text(parsed);
    if (!out) {
      std::cerr << output_path << ": cannot be written\n";
      return 1;
    }
  }
  if (std::rename(partial.c_str(), output_path.c_str()) != 0) {
    std::cerr << output_path << ": cannot be written\n";
    return 1;
  }
  return 0;
}
