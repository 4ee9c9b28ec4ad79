// The cube and X-PLOR limit dialogues, run with scripted answers, against recorded transcripts: every
// question, console, report and check line in the order written, and the grid they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "grid_fixture.hpp"
#include "grids/grid_limits.hpp"
#include "shell/filemodule.hpp"  // for the file table
#include "shell/gridmodule.hpp"
#include "shell/run_mode.hpp"       // for the run mode
#include "support/open_stream.hpp"  // for open_stream

namespace {

using grid_testing::GridSession;
using grid_testing::Vec3;

// One text in which the console, the report and the check file are interleaved in the order they
// were written. Each line carries its stream (">" console, "R" report, "C" check) and ends with "|"
// so that trailing blanks show; "~" ends a line that another stream interrupted.
class Transcript {
 public:
  explicit Transcript(GridSession& s)
      : console_(s.console.output),
        report_(*this, 'R'),
        check_(*this, 'C'),
        old_report_(filemodule::state.report.std::ios::rdbuf(&report_)),
        old_check_(filemodule::state.check.std::ios::rdbuf(&check_)) {}
  ~Transcript() {
    filemodule::state.report.std::ios::rdbuf(old_report_);
    filemodule::state.check.std::ios::rdbuf(old_check_);
  }
  Transcript(const Transcript&) = delete;
  Transcript& operator=(const Transcript&) = delete;

  std::string text() {
    drain_console();
    return text_;
  }

 private:
  // A stream buffer without a buffer: every write reaches the transcript at once.
  class Tagged : public std::streambuf {
   public:
    Tagged(Transcript& t, char tag) : t_(t), tag_(tag) {}

   protected:
    int_type overflow(int_type c) override {
      if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
      const char ch = traits_type::to_char_type(c);
      t_.add_from_file(tag_, std::string_view(&ch, 1));
      return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
      t_.add_from_file(tag_, std::string_view(s, static_cast<std::size_t>(n)));
      return n;
    }

   private:
    Transcript& t_;
    char tag_;
  };

  // Console text written since the last file write comes first: it was written before.
  void add_from_file(char tag, std::string_view s) {
    drain_console();
    add(tag, s);
  }
  void drain_console() {
    if (console_.size() > console_seen_) add('>', std::string_view(console_).substr(console_seen_));
    console_seen_ = console_.size();
  }
  void add(char tag, std::string_view s) {
    if (s.empty()) return;
    if (tag != tag_ && !text_.empty() && text_.back() != '\n') text_ += "~\n";
    tag_ = tag;
    for (char c : s) {
      if (text_.empty() || text_.back() == '\n') {
        text_ += tag;
        text_ += ' ';
      }
      if (c == '\n') text_ += '|';
      text_ += c;
    }
  }

  const std::string& console_;
  std::size_t console_seen_ = 0;
  std::string text_;
  char tag_ = 0;
  Tagged report_;
  Tagged check_;
  std::streambuf* old_report_;
  std::streambuf* old_check_;
};

std::string num(double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, " %.17g", v);
  return buffer;
}

// The grid the dialogue leaves behind.
std::string grid_state() {
  const auto& gm = gridmodule::state;
  const auto& xp = xpmodule::state;
  std::ostringstream out;
  out << "S nx ny nz " << gm.nx << ' ' << gm.ny << ' ' << gm.nz << " values " << gm.GRIDVALUE.size() << '\n';
  out << "S grid_lim";
  for (const auto& row : gm.grid_lim) out << num(row[0]) << num(row[1]);
  out << "\nS contrib_box";
  for (const auto& row : gm.contrib_box) out << num(row[0]) << num(row[1]);
  out << "\nS point";
  for (double v : gm.point) out << num(v);
  out << "\nS duxyz";
  for (double v : xp.duxyz) out << num(v);
  out << "\nS origin_bohr";
  for (double v : xp.origin_bohr) out << num(v);
  out << "\nS intervals " << xp.intervals[0] << ' ' << xp.intervals[1] << ' ' << xp.intervals[2];
  out << "\nS lower_index " << xp.lower_index[0] << ' ' << xp.lower_index[1] << ' ' << xp.lower_index[2];
  out << "\nS upper_index " << xp.upper_index[0] << ' ' << xp.upper_index[1] << ' ' << xp.upper_index[2]
      << '\n';
  return out.str();
}

// The run a dialogue belongs to; cube and Tessaloid kinds go to the cube dialogue, the others to X-PLOR.
struct Run {
  const char* symmetry_mode;
  const char* map_kind;
  const char* calc_class;
  const char* property;
  const char* integration_type;
  bool cube() const { return std::string(map_kind) == "CU" || std::string(map_kind) == "IN"; }
};

// The model of every dialogue: two atoms in a monoclinic cell (10, 8, 12 A, beta 95 degrees), which
// span fractional coordinates atoms_lo to atoms_hi.
const Vec3 atoms_lo{0.2, 0.3, 0.4}, atoms_hi{0.4, 0.35, 0.5};
void make_model() {
  grid_testing::make_model({{"C1", atoms_lo}, {"O1", atoms_hi}}, {10.0, 8.0, 12.0}, {90.0, 95.0, 90.0});
}

void set_run(const Run& run) {
  grid_testing::keep_operations({{grid_testing::unit_matrix(), Vec3{0, 0, 0}}}, run.symmetry_mode);
  auto& co = calcul_option::state;
  co.map_kind = run.map_kind;
  co.calc_class = run.calc_class;
  co.property_code = run.property;
  co.integration_type = run.integration_type;
}

void answers_from_file(GridSession& s, const std::vector<std::string>& answers) {
  std::string text;
  for (const auto& a : answers) text += a + "\n";
  run_mode::state.inpexist = 1;
  run_mode::state.input_unit = filemodule::Stream::cmdfile;
  testing_support::open_stream(filemodule::state.cmdfile, s.write_file("answers.inp", text), std::ios::in);
}

std::string recorded(const std::string& name) {
  std::ifstream in(std::string(QUBREX_TEST_DATA) + "/grids/limit_transcripts/" + name + ".txt",
                   std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

enum class Source { file, typed };  // answers from a commands file, or typed at the console

struct Dialogue {
  const char* name;  // also the name of the recorded transcript
  Run run;
  Source source;
  std::vector<std::string> answers;
};

class LimitTranscripts : public ::testing::TestWithParam<Dialogue> {};

TEST_P(LimitTranscripts, MatchTheRecordedDialogue) {
  const Dialogue& d = GetParam();
  GridSession s;
  make_model();
  set_run(d.run);
  if (d.source == Source::typed) {
    s.console.terminal = true;
    s.console.input.assign(d.answers.begin(), d.answers.end());
  } else {
    answers_from_file(s, d.answers);
  }

  std::string actual;
  {
    Transcript t(s);
    if (d.run.cube()) {
      grids::limitgridcube(atoms_lo, atoms_hi);
    } else {
      grids::limitgridxp(atoms_lo, atoms_hi);
    }
    actual = t.text() + grid_state();
  }
  const std::string expected = recorded(d.name);
  ASSERT_FALSE(expected.empty()) << d.name;
  EXPECT_EQ(actual, expected);
}

std::string dialogue_name(const ::testing::TestParamInfo<Dialogue>& info) { return info.param.name; }

const Run cell_tessaloid{"CELL", "IN", "M", "D   ", ""};
const Run cell_cube{"CELL", "CU", "M", "D   ", ""};
const Run cube_box{"AUTO", "CU", "M", "D   ", ""};
const Run cube_critical{"AUTO", "CU", "C", "D   ", ""};
const Run cube_integration{"AUTO", "CU", "I", "D   ", ""};
const Run cube_potential{"AUTO", "CU", "M", "V   ", ""};
const Run cube_fourier{"AUTO", "CU", "M", "F   ", ""};
const Run cell_xp{"CELL", "XP", "M", "D   ", ""};
const Run xp_box{"AUTO", "XP", "M", "D   ", ""};
const Run point{"AUTO", "PT", "M", "D   ", ""};
const Run xp_critical{"AUTO", "XP", "C", "D   ", ""};
const Run cell_xp_critical{"CELL", "XP", "C", "D   ", ""};
const Run xp_integration{"AUTO", "XP", "I", "D   ", "Z5"};
const Run xp_potential{"AUTO", "XP", "M", "V   ", ""};
constexpr Source file = Source::file;
constexpr Source typed = Source::typed;

INSTANTIATE_TEST_SUITE_P(
    Cube, LimitTranscripts,
    ::testing::Values(
        Dialogue{"cube_cell_tessaloid_file", cell_tessaloid, file, {"", "20 16 24"}},
        Dialogue{"cube_cell_tessaloid_typed", cell_tessaloid, typed, {"", "20 16 24"}},
        Dialogue{"cube_cell_whole_edges_file", cell_cube, file, {"C", "", ""}},
        Dialogue{"cube_cell_short_edges_typed", cell_cube, typed, {"D", "4", ""}},
        Dialogue{"cube_bohr_file", cube_box, file, {"2", "B", "0 0 0", "X", "10 10 10", "", "11 11 11"}},
        Dialogue{"cube_fractions_typed",
                 cube_box,
                 typed,
                 {"2", "F", "0.1 0.2 0.3", "X", "0.5 0.6 0.7", "4", "6 7 8"}},
        Dialogue{"cube_defaults_file", cube_box, file, {"2.5", "", "", "", "", "", ""}},
        Dialogue{
            "cube_intervals_angstrom_file", cube_box, file, {"1", "A", "0 0 0", "I", "0.2 0.25 0.3", "", ""}},
        Dialogue{
            "cube_intervals_bohr_typed", cube_box, typed, {"1", "B", "", "I", "0.5 0.5 0.5", "4 5 6", ""}},
        Dialogue{"cube_critical_points_file", cube_critical, file, {"", "", "", "", "", ""}},
        Dialogue{"cube_integration_typed", cube_integration, typed, {"", "", "", "", "", "", ""}},
        Dialogue{"cube_potential_typed", cube_potential, typed, {"", "", "", "", "", "", ""}},
        Dialogue{"cube_fourier_file", cube_fourier, file, {"", "", "", "", "", ""}}),
    dialogue_name);

INSTANTIATE_TEST_SUITE_P(
    Xplor, LimitTranscripts,
    ::testing::Values(
        Dialogue{"xp_cell_short_edges_file", cell_xp, file, {"D", ""}},
        Dialogue{"xp_cell_whole_edges_typed", cell_xp, typed, {"C", "50 40 60"}},
        Dialogue{"xp_box_file", xp_box, file, {"3", "A", "1.23 1.0 2.0 4.23 3.0 5.0", "31 21 31"}},
        Dialogue{"xp_box_defaults_typed", xp_box, typed, {"", "", "", ""}},
        Dialogue{"xp_integer_limits_file", xp_box, file, {"3", "I", "51 41 61", "-3 7 0 4 2 12"}},
        // Refused limits: the commands file falls back on the default, the console asks again.
        Dialogue{"xp_integer_limits_reversed_file", xp_box, file, {"3", "I", "51 41 61", "7 -3 0 4 2 12"}},
        Dialogue{"xp_integer_limits_reversed_typed",
                 xp_box,
                 typed,
                 {"3", "I", "", "7 -3 0 4 2 12", "-3 7 0 4 2 12"}},
        Dialogue{"xp_point_angstrom_file", point, file, {"A", "1 2 3"}},
        Dialogue{"xp_point_fractions_typed", point, typed, {"F", "0.5 0.25 0.1"}},
        Dialogue{"xp_point_orthogonal_file", point, file, {"O", "1 1 1"}},
        Dialogue{"xp_critical_points_file", xp_critical, file, {}},
        Dialogue{"xp_cell_critical_points_typed", cell_xp_critical, typed, {}},
        Dialogue{"xp_integration_file", xp_integration, file, {"", "A", "", ""}},
        Dialogue{"xp_potential_typed", xp_potential, typed, {"", "", "", ""}}),
    dialogue_name);

// The numbers that follow `label` on the first line of a text that holds it.
std::vector<double> numbers_after(const std::string& text, const std::string& label) {
  std::vector<double> values;
  const auto at = text.find(label);
  if (at == std::string::npos) return values;
  std::istringstream line(text.substr(at + label.size(), text.find('\n', at) - at - label.size()));
  for (double v; line >> v;) values.push_back(v);
  return values;
}

void expect_near(const std::vector<double>& actual, const std::vector<double>& expected, double tolerance,
                 const std::string& what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(actual[i], expected[i], tolerance) << what << i;
}

const double cos_beta = std::cos(95.0 * std::numbers::pi / 180.0);
const double sin_beta = std::sin(95.0 * std::numbers::pi / 180.0);

// The point transcripts, worked by hand from the dialogue's rules. A point map asks no margin and
// takes the dialogue's previous one, 0 at the first call: the box offered is that of the atoms,
// (10 x 0.2, 8 x 0.3, 12 x 0.4) to (10 x 0.4, 8 x 0.35, 12 x 0.5), and its lower corner is the
// default point. F offers the unit cell in fractions and multiplies the point by the edges. O offers
// the range of the box's edge vectors on the orthonormal axes (a, b*, a x b*), on which c is
// (cos beta, 0, sin beta), and maps the point back to lengths along a, b, c.
TEST(Limitgridxp, PointMapTranscriptsHoldTheValuesWorkedByHand) {
  struct Case {
    const char* name;
    std::vector<double> box;    // min then max, as reported
    double reported;            // the precision of the reported box
    std::vector<double> point;  // along a, b, c (A)
  } cases[] = {
      {"xp_point_angstrom_file", {2.0, 2.4, 4.8, 4.0, 2.8, 6.0}, 5e-4, {1.0, 2.0, 3.0}},
      {"xp_point_fractions_typed", {0, 0, 0, 1, 1, 1}, 5e-3, {10 * 0.5, 8 * 0.25, 12 * 0.1}},
      {"xp_point_orthogonal_file",
       {6.0 * cos_beta, 0.0, 0.0, 4.0, 2.8, 6.0 * sin_beta},
       5e-3,
       {1.0 - cos_beta / sin_beta, 1.0, 1.0 / sin_beta}},  // the answer 1 1 1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = recorded(c.name);
    ASSERT_FALSE(text.empty());
    std::vector<double> box = numbers_after(text, "R   min grid XYZ :");
    const std::vector<double> upper = numbers_after(text, "R   max grid XYZ :");
    box.insert(box.end(), upper.begin(), upper.end());
    expect_near(box, c.box, c.reported, "box ");
    expect_near(numbers_after(text, "Current margin ="), {0.0}, 0.0, "margin ");
    expect_near(numbers_after(text, "R       Default selection = ["), {c.box[0], c.box[1], c.box[2]}, 5e-3,
                "default point ");
    expect_near(numbers_after(text, "S point"), c.point, 1e-12, "point ");
    expect_near(numbers_after(text, "S grid_lim"),
                {c.point[0], c.point[0], c.point[1], c.point[1], c.point[2], c.point[2]}, 1e-12, "limits ");
    expect_near(numbers_after(text, "S nx ny nz"), {1, 1, 1}, 0.0, "counts ");
  }
}

// After an X-PLOR box with a margin of 2.5 A, the next point map offers the atoms' box with that
// margin: its default point is (2 - 2.5, 2.4 - 2.5, 4.8 - 2.5).
TEST(Limitgridxp, PointMapOffersTheMarginOfThePreviousCall) {
  GridSession s;
  make_model();
  set_run({"AUTO", "XP", "M", "D   ", ""});
  answers_from_file(s, {"2.5", "A", "", "", "A", ""});  // the box, then the point map
  grids::limitgridxp(atoms_lo, atoms_hi);
  EXPECT_NEAR(gridmodule::state.grid_lim[0][0], -0.5, 1e-12);
  set_run({"AUTO", "PT", "M", "D   ", ""});
  grids::limitgridxp(atoms_lo, atoms_hi);
  expect_near({gridmodule::state.point.begin(), gridmodule::state.point.end()}, {-0.5, -0.1, 2.3}, 1e-12,
              "point ");
}

}  // namespace
