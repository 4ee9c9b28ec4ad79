// The PostScript pen layer: pen-plotter calls in centimetres (move, draw, pen, line width, text,
// comment) written as the lines of one Encapsulated PostScript plot file.
//
// Usual usage (one plot):
//   plots::plinit();                       // creates the file named by contourmodule's plotfile_name
//   plots::newpen(4); plots::plot(1.0, 2.0, 3); plots::plot(3.0, 2.0, 2);   // a blue segment
//   plots::pswrite(0.0, 10.0, "O1", 2, 0.4, 0.0);
//   plots::raw_line(" red");               // other parts may add their own lines
//   plots::plot(0.0, 0.0, 999);            // trailer; the file is closed
#pragma once

#include <ostream>
#include <string>
#include <string_view>

namespace plots {

// Starts a new plot file: prolog, header block (title, date, time, minimum, unit, legend, positions
// of the extremes), pen 1 at the origin. The header's lowest line (the legend, 16.5 cm above the
// origin) is moved up so that it stands at clear_above cm or higher: the map's own title, Fourier
// lines and scale bar stand below that height and the header never covers them.
void plinit(double clear_above = 0.0);
// x, y in cm from the current origin. Pen code: last digit 2 draws from the pen position, other
// digits move; a code of 0 or less also moves the origin there; above 20 ends the plot.
void plot(double x, double y, int pen_code);
// Colour index n mod 10 (8, 9 and 0 are black) and width step n div 10; nothing below 1.
void newpen(int pen_number);
// Line width in points, at most 1.6.
void plinew(double width);
// The first count characters of text (trailing blanks dropped) at (x, y) cm, height cm, angle deg.
void pswrite(double x, double y, std::string_view text, int count, double height, double angle);
// Whether the stretch from x0 to x1 cm, at the current origin, lies across the width of the page.
bool within_page_width(double x0, double x1);
// A comment line "% text".
void pscomment(std::string_view text);
// A line of another part written as it is (colour words, comments).
void raw_line(std::string_view text);
// The open plot file, for parts that write their own lines.
std::ostream& plot_stream();
bool plot_open();
// Closes the plot file if it is still open (without a trailer).
void close_plot();

// The unit of the header back to blank, as in the first plot of a run.
void forget_header_unit();

// The text between the parentheses of a PostScript string: "(", ")" and "\" escaped.
std::string ps_string(std::string_view text);

// The plotter's own state for the run (pen layer, bond-path direction): back to program start.
void reset();

}  // namespace plots
