// Radial tables of the electrostatic potential: the multipole radial potentials of every species
// (RVAL) and the core and valence potentials of the neutral spherical free atoms (PIAM), with the
// incomplete-gamma integrals that produce them and the interpolation that reads them back.
//
// Usual usage (a potential set-up):
//   electros2::eleradial(model.species);    // RVAL and its far multipoles from the Slater functions
//   electros2::eleiampot(model.species);    // PIAM and its far charges from the spherical densities
//   double v = electros2::potrd(electros2::state, x, column);
//   electros2::smooth_tables(model.species);  // the tables a derivative reads (potential set-up)
//   double s = electros2::smooth_rval(electros2::state, x, column);
//
// Units: Angstrom and e/Angstrom; electrons count positive in the densities, so their potentials
// are negative.
#pragma once

#include <string_view>
#include <vector>

#include "density/density_model.hpp"  // for RadialSpecies

namespace electros2 {

// Rows of RVAL (radii 0.1 ... 35.1 Angstrom) and of PIAM (radii 0.01 ... 34.91 Angstrom).
constexpr int rval_rows = 351;
constexpr int piam_rows = 350;

// A normalised Slater function c r^n exp(-zeta r) of a multipole level (zeta in 1/Angstrom).
struct SlaterFunction {
  double c = 0.0;
  int n = 0;
  double zeta = 0.0;
};

struct State {
  int nchemlist = 0;
  // RVAL(i, column), column 7(sp-1) + l + 1: value (i-1) + 351 (column-1). Empty when released.
  std::vector<double> RVAL;
  // PIAM(i, q, c), c = 1 core, 2 valence per electron: value (i-1) + 350 ((q-1) + nchemlist (c-1)).
  std::vector<double> PIAM;
  // Beyond the tables the densities' tails are exponentially small, so each column is the potential
  // of its point multipole: rval_far[column-1] / x^(l+1) for RVAL and -piam_charge / x for PIAM
  // (the charge of column c of species q at (q-1) + nchemlist (c-1)).
  std::vector<double> rval_far;
  std::vector<double> piam_charge;
  // The same radial functions for the derivative's use (smooth_tables): at the nodes k s (k = 1 ..
  // smooth_nodes, s = smooth_step) their value and first and second derivatives in closed form,
  // three doubles a node, column after column (the RVAL columns, then PIAM's columns q, c in the
  // order of PIAM); below the first node the closed form itself (the Slater function of each RVAL
  // column, the density terms of each species).
  std::vector<double> rval_smooth;
  std::vector<double> piam_smooth;
  std::vector<SlaterFunction> rval_slater;  // per RVAL column: its multipole function
  std::vector<std::vector<density::SlaterTerm>> species_terms;  // per species: its density terms
};

extern State state;
void reset();

// Integral of t^n exp(-a t) from 0 to infinity: n! / a^(n+1).
double complete_integral(int n, double a);
// Integral of t^n exp(-a t) from 0 to x (flag 0) or from x to infinity (flag not 0).
double rexp(int flag, int n, double a, double x);
// Sum over k = 0..n of x^k / k! (1 when n <= 0).
double en(int n, double x);
// Potential at r of the density c t^n exp(-zeta t) of multipole order l (angular factor and 4 pi
// excluded); 0 outside 1e-6 .. 35 Angstrom.
double prad(double c, int n, double zeta, int l, double r);
// The limit of prad r^(l+1) far from the centre: the point multipole of the whole density.
double prad_far_coefficient(double c, int n, double zeta, int l);
// Potential at r of the spherical radial distribution t^power exp(-a t) (its integral over t alone is
// its charge): the charge inside r seen as a point charge, each outer shell as charge / radius.
double spherical_term_potential(int power, double a, double r);

// Value and first and second radial derivatives of a radial function at one radius.
struct Radial3 {
  double value = 0.0, first = 0.0, second = 0.0;
};
// prad with its two radial derivatives, by the same integrals (r >= 1e-6, no outer limit).
Radial3 prad_derivatives(double c, int n, double zeta, int l, double r);
// spherical_term_potential with its two radial derivatives (r >= 1e-6): the first is minus the
// charge inside r over r^2.
Radial3 spherical_term_derivatives(int power, double a, double r);

// Spacing and count of the nodes of the tables for the derivative's use (their last node at 35 A).
constexpr double smooth_step = 0.05;
constexpr int smooth_nodes = 700;

// (Re)builds RVAL for the species; writes its trace lines to the check file.
void eleradial(const std::vector<density::RadialSpecies>& species);
// (Re)builds PIAM for the species; writes its trace lines to the check file.
void eleiampot(const std::vector<density::RadialSpecies>& species);
// (Re)builds the tables for the derivative's use of every RVAL and PIAM column; writes nothing.
void smooth_tables(const std::vector<density::RadialSpecies>& species);
// Releases RVAL (the map commands do so when they finish).
void release_rval();

// Tabulated multipole radial potential of the column at radius x; from 34.899 Angstrom on, where the
// parabola would reach the rows beyond prad's limit, the point multipole rval_far / x^(l+1).
double potrd(const State& tables, double x, int column);
// Core (column 1) or valence (column 2) potential of species q at x, by the parabola through three
// table rows (rows 1..n read); beyond the last row read, the point charge -piam_charge / x.
double piam_lookup(const State& tables, int n, double x, int q, int column);

// The same functions for the derivative's use, continuous with their first and second derivatives:
// the quintic through the value and the two derivatives at the two nodes around x, the closed form
// below the first node (its limit on the centre, below 1e-6 A), the point multipole (point charge)
// from the last node on. They differ from potrd and piam_lookup by those tables' error.
double smooth_rval(const State& tables, double x, int column);
double smooth_piam(const State& tables, double x, int q, int column);

}  // namespace electros2
