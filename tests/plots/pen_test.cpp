// The PostScript pen layer: prolog and header, segment lines in points, pens, widths, texts with
// characters that PostScript strings must escape, the trailer and the declared bounding box.
#include <gtest/gtest.h>

#include <limits>
#include <regex>

#include "plot_fixture.hpp"
#include "plots/pen.hpp"
#include "plots/plot_marks.hpp"
#include "shell/calcul_option.hpp"
#include "shell/contourmodule.hpp"
#include "shell/filemodule.hpp"
#include "shell/gridmodule.hpp"
#include "support/outside_tools.hpp"
#include "support/session.hpp"

namespace {

using plot_testing::lines_of;
using testing_support::Session;

std::filesystem::path start_plot(Session& s, const std::string& name = "pen.ps") {
  contourmodule::state.plotfile_name = (s.dir / name).string();
  plots::plinit();
  return s.dir / name;
}

std::size_t index_of(const std::vector<std::string>& lines, const std::string& line) {
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return lines.size();
}

TEST(Pen, PrologHeaderSegmentsAndTrailer) {
  Session s;
  calcul_option::state.property_code = "L   ";
  const auto path = start_plot(s);
  plots::plot(1.0, 0.5, 2);    // from the origin (75.1, 75.1) to (103.7, 89.4)
  plots::plot(5.0, 5.0, 3);    // a move writes nothing
  plots::plot(-1.0, 0.0, -3);  // moves the origin to (1, 5)
  plots::plot(0.0, 1.0, 12);   // draws: last digit 2
  plots::newpen(17);
  plots::newpen(9);
  plots::newpen(0);
  plots::plinew(1.8);
  plots::plinew(1.0);
  plots::plot(0.0, 0.0, 999);
  const auto lines = lines_of(path);
  ASSERT_GE(lines.size(), 30u);
  EXPECT_EQ(lines[0], "%!PS-Adobe-2.0 EPSF-1.2");
  EXPECT_EQ(lines[1].size(), 9u + 300u);                          // the name padded to 300 characters
  EXPECT_EQ(lines[3], "%%CreationDate: 20261214  : 103015.000");  // the scripted clock
  EXPECT_EQ(lines[10], "/m {moveto} def");
  EXPECT_EQ(lines[25], "    416.4 scalefont");  // the blank text block of the prolog
  // The header: title, date, time, unit and legend of a Laplacian map under the automatic scheme.
  const std::string all = [&] {
    std::string t;
    for (const auto& l : lines) t += l + "\n";
    return t;
  }();
  EXPECT_NE(all.find("(Qubrex 19.5  plot) show"), std::string::npos);
  EXPECT_NE(all.find("(2026 / 12 / 14) show"), std::string::npos);
  EXPECT_NE(all.find("(10 : 30) show"), std::string::npos);
  EXPECT_NE(all.find("(e/A5) show"), std::string::npos);
  EXPECT_NE(all.find("(contour +/-2 4 8*10^n n=-1,0,1,2) show"), std::string::npos);
  EXPECT_NE(all.find("     75.1    703.7 m"), std::string::npos);  // title position
  EXPECT_NE(all.find("     46.6    560.9 m"), std::string::npos);  // MIN=
  EXPECT_EQ(all.find("(at "), std::string::npos);                  // no extremes recorded: no position texts
  // Drawing lines in order after the header.
  const std::size_t first = index_of(lines, "    75.1    75.1 m    103.7    89.4 l s");
  ASSERT_LT(first, lines.size());
  EXPECT_EQ(lines[first + 1], "    46.6    75.1 m     46.6   103.7 l s");
  EXPECT_EQ(lines[first + 2], " turqu");
  EXPECT_EQ(lines[first + 3], " 0.8 setlinewidth");
  EXPECT_EQ(lines[first + 4], " black");
  EXPECT_EQ(lines[first + 5], " 0.6 setlinewidth");
  EXPECT_EQ(lines[first + 6], "1.60 setlinewidth");
  EXPECT_EQ(lines[first + 7], "1.00 setlinewidth");
  EXPECT_EQ(lines[first + 8], "restore");
  EXPECT_EQ(lines[first + 9], "showpage");
  EXPECT_EQ(lines.back(), "%End-of-file");
  EXPECT_FALSE(plots::plot_open());
}

TEST(Pen, TextsAreEscapedAndTheBoundingBoxHoldsEverythingDrawn) {
  Session s;
  const auto path = start_plot(s, "texts.ps");
  plots::pswrite(0.0, 10.0, "Density (DEF) of: C:\\data\\x).par", 33, 0.3, 0.0);
  plots::pswrite(1.0, 1.0, "     ", 5, 0.3, 0.0);
  plots::pswrite(2.0, 2.0, "tilted", 6, 0.4, 1.0);
  plots::pswrite(2.0, 3.0, "tilted", 6, 0.4, 1.5);
  plots::plot(30.0, 0.0, 3);
  plots::plot(30.0, 1.0, 2);  // the rightmost stroke
  plots::plot(0.0, 0.0, 999);
  const auto lines = lines_of(path);
  EXPECT_LT(index_of(lines, "(Density \\(DEF\\) of: C:\\\\data\\\\x\\).par) show"), lines.size());
  EXPECT_LT(index_of(lines, "( ) show"), lines.size());
  const std::size_t tilted = index_of(lines, "(tilted) show");
  ASSERT_LT(tilted, lines.size());
  EXPECT_EQ(lines[tilted - 1].find("rotate"), std::string::npos);  // 1 degree is not rotated
  const std::size_t rotated = index_of(lines, " 1.5  rotate");
  ASSERT_LT(rotated, lines.size());
  EXPECT_EQ(lines[rotated + 2], " -1.5  rotate");

  // The measured box stands in the header, the one box line of the file.
  std::smatch m;
  ASSERT_TRUE(
      std::regex_match(lines[5], m, std::regex(R"(%%BoundingBox: (-?\d+) (-?\d+) (-?\d+) (-?\d+) *)")))
      << lines[5];
  int boxes = 0;
  for (const auto& l : lines) boxes += l.rfind("%%BoundingBox", 0) == 0;
  EXPECT_EQ(boxes, 1);
  // The title of the header stands at 22 cm above the origin: 703.7 points plus its height.
  EXPECT_GE(std::stoi(m[4]), 704 + 15);
  // The stroke at x = 32 cm on the page: 18 + 32 * 72 / 2.52 points.
  EXPECT_GE(std::stoi(m[3]), 932);
  EXPECT_LE(std::stoi(m[1]), 47);  // the MIN= text at -1 cm

  QUBREX_REQUIRE_TOOL(testing_support::ghostscript());
  bool rendered = false;
  EXPECT_EQ(plot_testing::ghostscript_errors(path, rendered), "");
  EXPECT_TRUE(rendered);
}

TEST(Pen, ExtremePositionsShowUnlessAllZeroAndNoMaximumForPotentials) {
  Session s;
  auto& g = gridmodule::state;
  g.min_position = {1.0, -2.0, 0.0};
  g.max_position = {0.5, 0.25, 0.0};
  calcul_option::state.property_code = "D   ";
  auto path = start_plot(s, "d.ps");
  plots::plot(0, 0, 999);
  auto lines = lines_of(path);
  EXPECT_LT(index_of(lines, "(at   1.000  -2.000) show"), lines.size());
  EXPECT_LT(index_of(lines, "(     0.500   0.250) show"), lines.size());
  EXPECT_LT(index_of(lines, "(e/A3) show"), lines.size());
  calcul_option::state.property_code = "V   ";
  path = start_plot(s, "v.ps");
  plots::plot(0, 0, 999);
  lines = lines_of(path);
  EXPECT_LT(index_of(lines, "(at   1.000  -2.000) show"), lines.size());
  EXPECT_EQ(index_of(lines, "(     0.500   0.250) show"), lines.size());
  // An NCI map keeps the unit of the plot before it.
  calcul_option::state.property_code = "NCI ";
  path = start_plot(s, "nci.ps");
  plots::plot(0, 0, 999);
  lines = lines_of(path);
  EXPECT_LT(index_of(lines, "(e/A) show"), lines.size());
}

}  // namespace

namespace {

// The lines a tplot call adds to a plot: everything after the header's closing comment.
std::vector<std::string> marks_of(Session& s, std::vector<plots::PlotMark> marks, double label_height = 0.4) {
  const auto path = start_plot(s, "marks.ps");
  plots::tplot(10.0, 6.0, label_height, marks);
  plots::plot(0.0, 0.0, 999);
  const auto all = lines_of(path);
  const std::size_t from = index_of(all, "% End Qubrex-Plot-Header") + 1;
  const std::size_t to = index_of(all, "restore");
  return {all.begin() + static_cast<long>(from), all.begin() + static_cast<long>(to)};
}

int shows(const std::vector<std::string>& lines) {
  int n = 0;
  for (const auto& l : lines) n += l.size() > 6 && l.compare(l.size() - 6, 6, ") show") == 0;
  return n;
}

TEST(PlotMarks, FrameMarksAndLabelsThatAvoidPointsAndEachOther) {
  Session s;
  // No point: the frame alone, 0.03 cm outside the map.
  auto lines = marks_of(s, {});
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "%  --- Frame ---");
  EXPECT_EQ(lines[1], "    74.3    74.3 m    361.7    74.3 l s");
  EXPECT_EQ(lines[5], "%  --- Frame Finished ---");
  EXPECT_EQ(lines[6], "%  --- Atoms ---");

  // An atom: its bar, then the ring with its vertical diameter (1 + 1 + 13 strokes), a label below.
  lines = marks_of(s, {{5.0, 3.0, "O1   ", 0}});
  int strokes = 0;
  for (const auto& l : lines) strokes += l.size() > 4 && l.compare(l.size() - 4, 4, " l s") == 0;
  EXPECT_EQ(strokes, 4 + 1 + 13);
  ASSERT_EQ(shows(lines), 1);
  // The first trial, centred 0.6 cm below the point: the text starts 0.1 cm left of it and 0.2 cm
  // below that centre, at (4.9, 2.2) cm from the origin (2, 2).
  EXPECT_LT(index_of(lines, "    215.1    138.0 m"), lines.size());

  // Points outside the map in x are neither drawn nor obstacles; above the map they are not drawn
  // but still block a label; a blank label is drawn without text; a critical point "cp" has no ring.
  lines = marks_of(s, {{-1.0, 3.0, "C9   ", 0},
                       {11.0, 3.0, "C8   ", 0},
                       {5.0, 3.0, "N1   ", 0},
                       {5.0, 2.4, "H1   ", 0},  // blocks the place below N1
                       {5.2, 6.5, "H9   ", 0},  // above the map: not drawn
                       {2.0, 2.0, "     ", 0},
                       {8.0, 2.0, "cp1  ", -1}});
  EXPECT_EQ(shows(lines), 3);  // N1, H1 and cp1
  EXPECT_LT(index_of(lines, "% saddle CP (3,-1)"), lines.size());
  std::size_t n1 = index_of(lines, "(N1) show");
  ASSERT_LT(n1, lines.size());
  EXPECT_EQ(lines[n1 - 1], "    215.1    172.3 m");  // the second trial, centred 0.6 cm above N1
  EXPECT_EQ(index_of(lines, "(H9) show"), lines.size());
  EXPECT_EQ(index_of(lines, "(C9) show"), lines.size());
}

}  // namespace

namespace {

// Width of a label in points, from the Times-Roman character widths (thousandths of the font size)
// of the characters labels use.
double times_roman_width(const std::string& text, double font) {
  double w = 0.0;
  for (char ch : text) {
    if (std::isdigit(static_cast<unsigned char>(ch)))
      w += 500;
    else if (ch == 'c')
      w += 444;
    else if (ch == 'p')
      w += 500;
    else if (ch == 'O' || ch == 'H' || ch == 'N' || ch == 'C')
      w += ch == 'C' ? 667 : 722;
    else
      w += 722;  // no narrower than a capital
  }
  return w * font / 1000.0;
}

struct Written {
  std::string text;
  double x = 0, y = 0, font = 0;
};

std::vector<Written> written_labels(const std::vector<std::string>& lines) {
  std::vector<Written> out;
  for (std::size_t i = 3; i < lines.size(); ++i) {
    const auto& l = lines[i];
    if (l.size() < 7 || l.front() != '(' || l.compare(l.size() - 6, 6, ") show") != 0) continue;
    Written w;
    w.text = l.substr(1, l.size() - 7);
    w.font = std::stod(lines[i - 3]);
    std::istringstream at(lines[i - 1]);
    at >> w.x >> w.y;
    out.push_back(w);
  }
  return out;
}

// Labels of points close together (atoms and the critical points between them, in a row, a column
// or a cluster) are each written where no other label's text lies.
TEST(PlotMarks, LabelsOfNearbyPointsDoNotCoverEachOther) {
  using M = plots::PlotMark;
  const std::vector<std::pair<const char*, std::vector<M>>> cases = {
      {"a bond with its critical point",
       {{4.0, 3.0, "O1   ", 0}, {4.6, 3.0, "cp1  ", -1}, {5.2, 3.0, "H1   ", 0}}},
      {"two bonds meeting at an atom",
       {{3.0, 3.0, "H2   ", 0},
        {3.7, 3.0, "cp2  ", -1},
        {4.4, 3.0, "O1   ", 0},
        {5.1, 3.0, "cp1  ", -1},
        {5.8, 3.0, "H1   ", 0}}},
      {"a ring of points",
       {{5.0, 3.0, "C1   ", 0},
        {5.8, 3.4, "C2   ", 0},
        {5.8, 2.6, "C6   ", 0},
        {5.4, 3.0, "cp10 ", 1},
        {6.6, 3.0, "C3   ", 0}}},
  };
  for (const auto& [name, marks] : cases) {
    SCOPED_TRACE(name);
    Session s;
    const auto labels = written_labels(marks_of(s, marks));
    EXPECT_GE(labels.size(), marks.size() - 1);  // a crowded point may go without its label
    for (std::size_t a = 0; a < labels.size(); ++a)
      for (std::size_t b = a + 1; b < labels.size(); ++b) {
        const Written &p = labels[a], &q = labels[b];
        const bool same_height = std::abs(p.y - q.y) < 0.7 * std::max(p.font, q.font);
        const bool overlap_x =
            p.x < q.x + times_roman_width(q.text, q.font) && q.x < p.x + times_roman_width(p.text, p.font);
        EXPECT_FALSE(same_height && overlap_x) << p.text << " and " << q.text;
      }
  }
}

}  // namespace

namespace {

// Pieces metres beyond the page (or at no place at all) would fill their fields with asterisks or
// write NaN, which no PostScript reader takes: they are left out and counted, the rest is drawn.
TEST(Pen, PiecesTooFarFromThePageAreLeftOutAndCounted) {
  Session s;
  const auto path = start_plot(s, "far.ps");
  plots::plot(1.0, 0.5, 2);                                       // drawn
  plots::plot(1.0e5, 0.5, 2);                                     // to 2.9e6 points: left out
  plots::plot(1.0, 0.5, 2);                                       // from there: left out
  plots::plot(std::numeric_limits<double>::quiet_NaN(), 0.0, 3);  // a move writes nothing
  plots::plot(2.0, 2.0, 2);                                       // from no place: left out
  plots::plot(3.0, 3.0, 2);                                       // drawn
  plots::pswrite(-1.0e6, 1.0, "far", 3, 0.3, 0.0);                // left out
  plots::pswrite(1.0, 1.0, "near", 4, 0.3, 0.0);                  // written
  plots::plot(0.0, 0.0, 999);
  const std::string text = Session::read_file(path);
  EXPECT_EQ(text.find("**"), std::string::npos);
  EXPECT_EQ(text.find("nan"), std::string::npos);
  EXPECT_EQ(text.find("(far) show"), std::string::npos);
  EXPECT_NE(text.find("(near) show"), std::string::npos);
  int segments = 0;
  for (const auto& l : lines_of(path)) segments += l.size() > 4 && l.compare(l.size() - 4, 4, " l s") == 0;
  EXPECT_EQ(segments, 2);
  EXPECT_NE(
      s.console.output.find(" the plot leaves out 4 line(s) or text(s) that lie too far beyond the page"),
      std::string::npos)
      << s.console.output;
}

}  // namespace

namespace {

// A point 500 cm to the left of the page and 3000 cm below it fills the 8 columns of its fields
// (-14210.6 and -85639.1 points): a blank still stands before it, so that PostScript reads the
// numbers apart.
TEST(Pen, FieldsOfPointsFarBelowTheOriginAreKeptApart) {
  Session s;
  const auto path = start_plot(s, "below.ps");
  plots::plot(1.0, 0.5, 2);         // from the origin to (103.7, 89.4)
  plots::plot(-500.0, -3000.0, 2);  // to 72 (2 - 500) / 2.52 + 18 and 72 (2 - 3000) / 2.52 + 18
  plots::plot(1.0, 0.5, 2);
  plots::plot(0.0, 0.0, 999);
  const auto lines = lines_of(path);
  EXPECT_LT(index_of(lines, "   103.7    89.4 m  -14210.6 -85639.1 l s"), lines.size());
  EXPECT_LT(index_of(lines, " -14210.6 -85639.1 m    103.7    89.4 l s"), lines.size());
  const std::regex segment(R"(( +-?\d+\.\d){2} m( +-?\d+\.\d){2} l s)");
  for (const auto& l : lines) {
    if (l.size() > 4 && l.compare(l.size() - 4, 4, " l s") == 0) {
      EXPECT_TRUE(std::regex_match(l, segment)) << l;
    }
  }
  QUBREX_REQUIRE_TOOL(testing_support::ghostscript());
  EXPECT_EQ(plot_testing::ghostscript_reading_errors(path), "");
}

}  // namespace
