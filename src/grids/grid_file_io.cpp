// Shared pieces of the grid file readers and writers.
#include "grids/grid_file_io.hpp"

#include <cmath>

#include "lib/fortran_format.hpp"  // for parse_int, parse_real
#include "lib/text_routines.hpp"   // for trim, fit
#include "shell/errors.hpp"        // for errorw

namespace grids::fileio {

using filemodule::Stream;

Stream message_unit() { return filemodule::state.inpexist == 1 ? Stream::report : Stream::console; }

double bohr_power(int n) {
  double p = 1.0;
  for (int i = 0; i < n; ++i) p *= bohr;
  return p;
}

std::string trim(std::string_view text) { return std::string(lib::trim(text)); }

std::string fit(std::string_view text, std::size_t n) { return lib::fit(text, n); }

std::string code4(std::string_view code) { return fit(code, 4); }

void write_failed(std::string_view name, std::string_view what) {
  shell::errorw(0, std::string("qubrex program cannot write the ") + std::string(what) + ":", trim(name),
                " the disk may be full or the file protected");
}

void close_checked(Stream unit, std::string_view what) {
  std::fstream& f = filemodule::unit(unit);
  const std::string name = filemodule::state.unit_names[static_cast<int>(unit)];
  if (!f.is_open()) return;
  f.flush();
  bool ok = !f.fail();
  f.close();
  ok = ok && !f.fail();
  f.clear();
  if (!ok) write_failed(name, what);
}

void close_checked(std::ofstream& out, std::string_view name, std::string_view what) {
  if (!out.is_open()) write_failed(name, what);
  out.flush();
  bool ok = !out.fail();
  out.close();
  ok = ok && !out.fail();
  if (!ok) write_failed(name, what);
}

std::vector<std::string> split_words(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (char c : line) {
    if (c == ' ' || c == ',' || c == '\t' || c == '\r') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::optional<CountAndReals> read_count_and_reals(std::string_view line, std::size_t n) {
  const auto words = split_words(line);
  if (words.size() < n + 1) return std::nullopt;
  CountAndReals out;
  const auto count = fortran::parse_int(words[0]);
  if (!count) return std::nullopt;
  out.count = *count;
  for (std::size_t i = 1; i <= n; ++i) {
    const auto v = fortran::parse_real(words[i]);
    if (!v) return std::nullopt;
    out.values.push_back(*v);
  }
  return out;
}

bool WordSource::next(std::string& word) {
  for (;;) {
    if (position_ < pending_.size()) {
      word = pending_[position_++];
      return true;
    }
    if (ended_ || !filemodule::read_line(unit_, line_)) {
      ended_ = true;
      return false;
    }
    std::string_view text = line_;
    if (slash_) {
      const auto slash = text.find('/');
      if (slash != std::string_view::npos) {
        text = text.substr(0, slash);
        ended_ = true;  // the words before the slash are still given
      }
    }
    pending_ = split_words(text);
    position_ = 0;
  }
}

}  // namespace grids::fileio
