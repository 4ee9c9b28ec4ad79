// The contour plot driver: one plane of a planar grid file drawn into one PostScript plot, from
// the opening of the grid file to the trailer of the plot file.
//
// Usual usage (the plot command, after the plot file name is chosen):
//   gridmodule::state.gridfile_name = "grid";  contourmodule::state.plotfile_name = "plot1.ps";
//   if (!plots::contourv()) ...               // nothing drawn
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace plots {

// Draws the current grid file (gridmodule's gridfile_name) into its plot file, as the contour
// options, the property code and the Fourier summary say. False when nothing is drawn: a name beginning with
// "STOP" or a negative segment number after the name. A file plotted as it stands (from_file: the
// PLOT command) takes its title and extremes from the plane drawn, not from the last map computed.
// `grid`, when given, is the grid file as its question opened it, read from its start; else the
// file is opened once here by its name.
bool contourv(bool from_file = false, std::istream* grid = nullptr);

// For k < n: pairs[2k + 1] = factor * source[k].
void add(const std::vector<double>& source, std::vector<double>& pairs, double factor, int n);
// The rows in reverse order: pairs[2 (j nx + i)] = pairs[2 ((ny - 1 - j) nx + i) + 1].
void deninv(std::vector<double>& pairs, int nx, int ny);
// The optional segment number and factor written after the file name ("grid 2 0.50"), read from
// the name without its folder; segment is 0 and factor unchanged when absent.
void sfilno(const std::string& name, int& segment, double& factor);

}  // namespace plots
