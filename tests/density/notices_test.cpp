// A command lists the first notices with their own lines and closes with their count: records that
// keep only the first notices of each kind write the same check file as the notices written one by
// one in their serial order, and the closing lines give the number of notices and their extreme.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "density/notices.hpp"
#include "lib/fortran_format.hpp"
#include "shell/calcul_option.hpp"
#include "shell/errors.hpp"
#include "shell/filemodule.hpp"
#include "support/open_stream.hpp"  // for open_stream
#include "support/session.hpp"

namespace {

using notices::Notice;
using Kind = Notice::Kind;
using testing_support::Session;

// A notice met by a serial loop: its row (the record it goes to) and its key (its column).
struct Met {
  Notice notice;
  std::size_t row = 0;
  long long key = 0;
};

// The check-file text of a command: `body` run between the command's start and end, with the run's
// negative-density counter at `counter` before it.
template <class Body>
std::string command_lines(const Session& s, long long counter, Body body) {
  filemodule::state.check.flush();
  const std::size_t before = Session::read_file(s.dir / "qubrex.check").size();
  calcul_option::state.neg_density_count = counter;
  notices::start_command();
  body();
  notices::end_command();
  filemodule::state.check.flush();
  return Session::read_file(s.dir / "qubrex.check").substr(before);
}

std::size_t lines_starting(const std::string& text, const std::string& head) {
  std::istringstream in(text);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) n += line.rfind(head, 0) == 0 ? 1 : 0;
  return n;
}

// Notices in a made-up serial order: `shorts` short distances and `negatives` negative densities,
// interleaved, spread over `rows` rows with keys that do not follow the order of the rows.
std::vector<Met> made_up(int shorts, int negatives, std::size_t rows) {
  std::vector<Met> met;
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) % 10007; };
  for (int n = 0, s = 0, g = 0; s < shorts || g < negatives; ++n) {
    const bool take_short = g >= negatives || (s < shorts && next() % 3 == 0);
    Met m;
    m.row = next() % rows;
    m.key = static_cast<long long>(next() % 17);
    if (take_short) {
      m.notice = {Kind::short_distance, {0.0, 0.0, 0.0}, 0.05 * (0.2 + 0.8 * next() / 10007.0)};
      ++s;
    } else {
      m.notice = {Kind::negative_density, {0.1 * n, 0.2, 0.3}, -1e-4 * (1 + next() % 500)};
      ++g;
    }
    met.push_back(m);
  }
  return met;
}

void write_one(const Notice& n) {
  if (n.kind == Kind::short_distance)
    notices::write_short_distance(n.value);
  else
    notices::write_negative_density(n.r, n.value);
}

TEST(Notices, RecordsWriteWhatTheNoticesWrittenOneByOneWrite) {
  Session s;
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  struct Case {
    int shorts, negatives;
    std::size_t rows;
    long long counter;  // the run's negative-density count before the command
  };
  // The last case counts past the largest int, as a grid of billions of nodes may.
  for (const Case& c :
       {Case{25, 0, 1, 0}, Case{7, 0, 3, 0}, Case{12, 150, 1, 0}, Case{40, 130, 6, 0}, Case{3, 20, 4, 95},
        Case{0, 30, 2, 150}, Case{0, 99, 1, 0}, Case{11, 101, 5, 0}, Case{0, 120, 3, 2147483600LL}}) {
    SCOPED_TRACE(testing::Message() << c.shorts << " short, " << c.negatives << " negative, " << c.rows
                                    << " rows, counter " << c.counter);
    const std::vector<Met> met = made_up(c.shorts, c.negatives, c.rows);

    // Each notice written as met: the serial run.
    const std::string serial = command_lines(s, c.counter, [&] {
      for (const Met& m : met) write_one(m.notice);
    });
    const long long count_after = calcul_option::state.neg_density_count;
    EXPECT_EQ(count_after, c.counter + c.negatives);
    // What the lines say, worked out here: the first ten short distances listed, a closing line with
    // their number and the shortest when there are more; the negative densities listed up to the
    // counter's 99th, a closing line with their number and the most negative when some are not.
    double shortest = 1.0, most_negative = 0.0;
    for (const Met& m : met) {
      double& least = m.notice.kind == Kind::short_distance ? shortest : most_negative;
      least = std::min(least, m.notice.value);
    }
    EXPECT_EQ(lines_starting(serial, " short Distance for POT calc "), std::min(c.shorts, 10));
    const std::string short_close = " short Distance for POT calc: " + std::to_string(c.shorts) +
                                    " in all, the first 10 listed; the shortest " +
                                    fortran::free_real(shortest);
    EXPECT_EQ(serial.find(short_close) != std::string::npos, c.shorts > 10) << serial;
    const int listed = static_cast<int>(std::clamp<long long>(99 - c.counter, 0, c.negatives));
    EXPECT_EQ(lines_starting(serial, "At point r="), static_cast<std::size_t>(listed));
    const std::string negative_close =
        " total electron density is negative at " + std::to_string(c.negatives) +
        " points in all; the most negative:" + fortran::fmt_f(most_negative, 11, 6);
    EXPECT_EQ(serial.find(negative_close) != std::string::npos, c.negatives > listed) << serial;

    // The same notices in one record, and in records of their rows merged by key (the serial loop
    // meeting them by key, a row's own in their order).
    const std::string one_record = command_lines(s, c.counter, [&] {
      notices::Record record;
      {
        notices::Recording on(record);
        for (const Met& m : met) notices::note(m.notice);
      }
      notices::write(record);
    });
    EXPECT_EQ(one_record, serial);
    EXPECT_EQ(calcul_option::state.neg_density_count, count_after);

    std::vector<Met> by_key = met;
    std::stable_sort(by_key.begin(), by_key.end(), [](const Met& a, const Met& b) { return a.key < b.key; });
    std::vector<std::vector<Met>> rows(c.rows);
    for (const Met& m : met) rows[m.row].push_back(m);
    for (auto& row : rows)
      std::stable_sort(row.begin(), row.end(), [](const Met& a, const Met& b) { return a.key < b.key; });
    std::vector<Met> serial_by_key;
    for (long long key = 0; key < 17; ++key)
      for (const auto& row : rows)
        for (const Met& m : row)
          if (m.key == key) serial_by_key.push_back(m);
    const std::string merged_serial = command_lines(s, c.counter, [&] {
      for (const Met& m : serial_by_key) write_one(m.notice);
    });
    const std::string merged = command_lines(s, c.counter, [&] {
      std::vector<notices::Record> records(c.rows);
      for (std::size_t r = 0; r < c.rows; ++r) {
        notices::Recording on(records[r]);
        for (const Met& m : rows[r]) {
          records[r].set_key(m.key);
          notices::note(m.notice);
        }
      }
      notices::write_merged(records);
    });
    EXPECT_EQ(merged, merged_serial);
  }
  filemodule::state.check.close();
}

// A command run by another (an included commands file, a per-atom replay) counts its own notices;
// the one that ran it goes on counting its own, and a command with few notices has no closing line.
TEST(Notices, CommandsRunByAnotherCountTheirOwn) {
  Session s;
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  const std::string lines = command_lines(s, 0, [] {
    for (int n = 0; n < 8; ++n) notices::write_short_distance(0.04);
    notices::start_command();
    for (int n = 0; n < 12; ++n) notices::write_short_distance(0.01 + 0.001 * n);
    notices::end_command();
    for (int n = 0; n < 5; ++n) notices::write_short_distance(0.03);
  });
  EXPECT_EQ(lines_starting(lines, " short Distance for POT calc "), 8u + 10u + 2u);
  EXPECT_NE(lines.find(" short Distance for POT calc: 12 in all, the first 10 listed; the shortest 0.01\n"),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find(" short Distance for POT calc: 13 in all, the first 10 listed; the shortest 0.03\n"),
            std::string::npos)
      << lines;
  const std::string few = command_lines(s, 0, [] { notices::write_short_distance(0.02); });
  EXPECT_EQ(few, " short Distance for POT calc 0.02\n");
  filemodule::state.check.close();
}

}  // namespace

// A fatal error inside a command run by another ends both: each closes its notices, the innermost
// first, before the error block, and nothing is counted twice after.
TEST(Notices, AFatalErrorClosesTheCommandsItEnds) {
  Session s;
  testing_support::open_stream(filemodule::state.check, s.dir / "qubrex.check", std::ios::out);
  calcul_option::state.neg_density_count = 0;
  notices::start_command();
  for (int n = 0; n < 120; ++n) notices::write_negative_density({0.0, 0.0, 0.0}, -0.001 * (n + 1));
  notices::start_command();
  for (int n = 0; n < 14; ++n) notices::write_short_distance(0.02 + 0.001 * n);
  EXPECT_THROW(shell::errorw(0, " a fault"), shell::RunEnd);
  EXPECT_TRUE(notices::state.enclosing.empty());
  notices::end_command();  // the loop's own frame, met as the error unwinds: nothing left to say
  const std::string check = Session::read_file(s.dir / "qubrex.check");
  const std::string inner =
      " short Distance for POT calc: 14 in all, the first 10 listed; the shortest 0.02\n";
  const std::string outer =
      " total electron density is negative at 120 points in all; the most negative:  -0.120000\n";
  const auto at_inner = check.find(inner), at_outer = check.find(outer), at_block = check.find(" a fault\n");
  ASSERT_NE(at_inner, std::string::npos) << check;
  ASSERT_NE(at_outer, std::string::npos) << check;
  EXPECT_LT(at_inner, at_outer);
  EXPECT_LT(at_outer, at_block);
  EXPECT_EQ(check.find(inner, at_inner + 1), std::string::npos);
  EXPECT_EQ(check.find(outer, at_outer + 1), std::string::npos);
}
