// The radial potential tables RVAL and PIAM and the closed-form integrals behind them.
#include "electrostatics/electros2.hpp"

#include <cmath>

#include "lib/finite_diff.hpp"     // for interpol3
#include "lib/fortran_format.hpp"  // for fmt_i, fmt_f
#include "shell/errors.hpp"        // for errorw
#include "shell/writers.hpp"       // for check, flush

namespace electros2 {

State state;

void reset() { state = State{}; }

namespace {

using filemodule::Stream;

using filemodule::check;

constexpr double four_pi = 12.566370614359172;
constexpr double prad_limit = 35.0;

}  // namespace

double en(int n, double x) {
  double sum = 1.0, term = 1.0;
  for (int k = 1; k <= n; ++k) {
    term = term * x / k;
    sum += term;
  }
  return sum;
}

double complete_integral(int n, double a) {
  double p = 1.0 / a;
  for (int k = 1; k <= n; ++k) p *= k / a;
  return p;
}

double rexp(int flag, int n, double a, double x) {
  const double p = complete_integral(n, a);
  const double y = a * x;
  const double e = std::exp(-y);
  if (flag != 0) return p * e * en(n, y);
  if (y >= n + 1) return p * (1.0 - e * en(n, y));
  // Below the maximum of the integrand the closed form subtracts nearly equal numbers: sum the series
  // y^(n+1)/(n+1)! (1 + y/(n+2) + ...) instead.
  double t = 1.0;
  for (int k = 1; k <= n + 1; ++k) t = t * y / k;
  if (t == 0.0) return 0.0;
  double s = t;
  int m = n + 1;
  do {
    ++m;
    t = t * y / m;
    s += t;
  } while (t / s >= 1.0e-8);
  return p * e * s;
}

double prad(double c, int n, double zeta, int l, double r) {
  if (r < 1.0e-6 || r > prad_limit) return 0.0;
  const double inner = rexp(0, n + l + 2, zeta, r);
  const double outer = rexp(1, n - l + 1, zeta, r);
  double r_l = 1.0;
  for (int k = 0; k < l; ++k) r_l *= r;
  return -(c / (2 * l + 1)) * (inner / (r_l * r) + r_l * outer);
}

double spherical_term_potential(int power, double a, double r) {
  return rexp(0, power, a, r) / r + rexp(1, power - 1, a, r);
}

double prad_far_coefficient(double c, int n, double zeta, int l) {
  return -(c / (2 * l + 1)) * complete_integral(n + l + 2, zeta);
}

void eleradial(const std::vector<density::RadialSpecies>& species) {
  check("start eleradial");
  const int nchem = static_cast<int>(species.size());
  state.RVAL.assign(static_cast<std::size_t>(rval_rows) * 7 * nchem, 0.0);
  state.rval_far.assign(static_cast<std::size_t>(7) * nchem, 0.0);
  state.nchemlist = nchem;
  for (int sp = 1; sp <= nchem; ++sp) {
    const auto& s = species[static_cast<std::size_t>(sp - 1)];
    for (int l = 0; l <= 6; ++l) {
      const std::size_t column = static_cast<std::size_t>(7 * (sp - 1) + l);
      state.rval_far[column] = prad_far_coefficient(s.slater_c[l], s.slater_n[l], s.slater_zeta[l], l);
      double r = 0.0;
      for (int i = 1; i <= rval_rows; ++i) {
        r += 0.1;
        state.RVAL[static_cast<std::size_t>(i - 1) + rval_rows * column] =
            prad(s.slater_c[l], s.slater_n[l], s.slater_zeta[l], l, r);
      }
    }
  }
  check("done  eleradial");
}

void eleiampot(const std::vector<density::RadialSpecies>& species) {
  check(" Entering eleiampot ");
  filemodule::flush(Stream::check);
  const int nchem = static_cast<int>(species.size());
  if (nchem <= 0) {
    shell::errorw(nchem, "Pb in eleiampot the number of chemical species is invalid!", "Variable : nchemlist",
                  "");
  }
  check("NPTS  number of interpolation points " + fortran::fmt_i(piam_rows, 4));
  state.nchemlist = nchem;
  state.PIAM.assign(static_cast<std::size_t>(piam_rows) * nchem * 2, 0.0);
  state.piam_charge.assign(static_cast<std::size_t>(nchem) * 2, 0.0);
  auto piam = [&](int i, int q, int c) -> double& {
    return state
        .PIAM[static_cast<std::size_t>(i - 1) +
              piam_rows * (static_cast<std::size_t>(q - 1) + static_cast<std::size_t>(nchem) * (c - 1))];
  };
  for (int q = 1; q <= nchem; ++q) {
    const auto& sp = species[static_cast<std::size_t>(q - 1)];
    double& core_charge = state.piam_charge[static_cast<std::size_t>(q - 1)];
    double& valence_charge = state.piam_charge[static_cast<std::size_t>(q - 1 + nchem)];
    for (const auto& terms : sp.orbital) {
      for (const density::SlaterTerm& t : terms) {
        const double charge = four_pi * complete_integral(t.power + 2, t.zeta);
        core_charge += t.core * charge;
        valence_charge += t.valence * charge;
      }
    }
    double r = -0.09;
    for (int i = 1; i <= piam_rows; ++i) {
      r += 0.1;
      // The species' density terms c r^n exp(-a r) (per Angstrom^3) are the radial distribution
      // 4 pi c r^(n+2) exp(-a r) whose integral over r alone is the charge.
      for (const auto& terms : sp.orbital) {
        for (const density::SlaterTerm& t : terms) {
          if (t.core == 0.0 && t.valence == 0.0) continue;
          const double v = spherical_term_potential(t.power + 2, t.zeta, r);
          piam(i, q, 1) -= four_pi * t.core * v;
          piam(i, q, 2) -= four_pi * t.valence * v;
        }
      }
    }
    check("");
    check(" ELECTROSTATIC POTENTIAL OF NEUTRAL  SPHERICAL ATOM : " + fortran::fmt_a(sp.name, 4));
    check("");
    check("POT(IAM) FROM R=" + fortran::fmt_f(0.01, 5, 3) + "A" + " TO R=" + fortran::fmt_f(35.0, 6, 2) +
          "A" + " WITH INCREMENT=" + fortran::fmt_f(0.1, 5, 3) + "A)");
  }
  check("ELEIAMPOT end loop through atom chemlist");
  check(" eleiampot done ...");
  filemodule::flush(Stream::check);
}

void release_rval() { state.RVAL = std::vector<double>{}; }

double potrd(const State& tables, double x, int column) {
  // From the radius whose parabola would reach the zero rows beyond prad's limit on, the density's
  // tail is exponentially small and the level is the point multipole q_l / x^(l+1).
  if (10.0 * x + 0.01 >= rval_rows - 2) {
    const int l = (column - 1) % 7;
    double x_power = x;
    for (int k = 0; k < l; ++k) x_power *= x;
    return tables.rval_far[static_cast<std::size_t>(column - 1)] / x_power;
  }
  int i = static_cast<int>(10.0 * x + 0.01);
  if (i < 2) i = 2;
  const double x1 = 0.1 * (i - 1), x2 = x1 + 0.1, x3 = x2 + 0.1;
  const double* col = tables.RVAL.data() + static_cast<std::size_t>(rval_rows) * (column - 1);
  return lib::interpol3(x1, x2, x3, col[i - 2], col[i - 1], col[i], x);
}

double piam_lookup(const State& tables, int n, double x, int q, int column) {
  // Beyond the last row read the cloud is a point charge: its tail there is exponentially small.
  if (x > 0.01 + 0.1 * (n - 1)) {
    return -tables.piam_charge[static_cast<std::size_t>(q - 1) +
                               static_cast<std::size_t>(tables.nchemlist) * (column - 1)] /
           x;
  }
  int i = static_cast<int>(0.01 + 10.0 * (x - 0.01)) + 1;
  if (i < 2) i = 2;
  if (i > n - 1) i = n - 1;
  const double x1 = 0.1 * (i - 2) + 0.01, x2 = x1 + 0.1, x3 = x2 + 0.1;
  const double* col = tables.PIAM.data() + static_cast<std::size_t>(piam_rows) *
                                               (static_cast<std::size_t>(q - 1) +
                                                static_cast<std::size_t>(tables.nchemlist) * (column - 1));
  return lib::interpol3(x1, x2, x3, col[i - 2], col[i - 1], col[i], x);
}

}  // namespace electros2
