// Fixed quadrature sums of a 3D array of node values on a regular grid: composite product
// Newton-Cotes rules (Simpson, Boole, Weddle, a three-cell rule for cell-centre values), two rules
// with position-class weights over the whole grid, and two finite stencils. Each returns its sum in
// its own normalisation (a weighted mean, or an integral in units of the grid-cell volume).
//
// Usual usage:
//   std::vector<double> F(nx * ny * nz);   // first index fastest
//   double mean = integration::weddle_3d_order7(nx, ny, nz, F);
//
// A grid too small for one block or stencil gives 0 (there is nothing to average).
#pragma once

#include <span>

namespace integration {

double weddle_3d_order7(int nx, int ny, int nz, std::span<const double> f);
double sum_boole_3d_order5(int nx, int ny, int nz, std::span<const double> f);
double sum_lagrange_3d_order5(int nx, int ny, int nz, std::span<const double> f);
double lagrange_3d_order3(int nx, int ny, int nz, std::span<const double> f);
double lagrange_3d_center(int nx, int ny, int nz, std::span<const double> f);
double sum_simpson_3d_order3(int nx, int ny, int nz, std::span<const double> f);
double sum_simpson2_3d_order3(int nx, int ny, int nz, std::span<const double> f);
double sum_grid3d_order3(int nx, int ny, int nz, std::span<const double> f);
double sum_grid3d_order5(int nx, int ny, int nz, std::span<const double> f);
double taylor2_3d_ordre5(int nx, int ny, int nz, std::span<const double> f);
double taylor_3d_ordre7(int nx, int ny, int nz, std::span<const double> f);

}  // namespace integration
