// The radial potential tables RVAL and PIAM and the closed-form integrals behind them.
#include "electrostatics/electros2.hpp"

#include <algorithm>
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

Radial3 prad_derivatives(double c, int n, double zeta, int l, double r) {
  // R = -k (I1 / r^(l+1) + r^l I2), k = c / (2l+1), with I1 the integral of t^(n+l+2) e^(-zeta t) from
  // 0 to r and I2 that of t^m e^(-zeta t) from r on, m = n-l+1 taken as 0 below 0 as rexp takes it:
  // the derivatives are those of this function, so that they belong to prad's values.
  const int m = std::max(n - l + 1, 0);
  const double inner = rexp(0, n + l + 2, zeta, r);
  const double outer = rexp(1, n - l + 1, zeta, r);
  const double e = std::exp(-zeta * r);
  double r_l = 1.0;
  for (int k = 0; k < l; ++k) r_l *= r;
  const double r_n = std::pow(r, n), r_m = std::pow(r, m);
  const double k = c / (2 * l + 1);
  const double inner_r = inner / (r_l * r);  // I1 / r^(l+1)
  Radial3 out;
  out.value = -k * (inner_r + r_l * outer);
  // d/dr: the integrands' ends give r^(n+1) e - r^(l+m) e, which cancel when m = n-l+1.
  out.first = -k * (-(l + 1) * inner_r / r + l * (r_l / r) * outer + (r_n * r - r_l * r_m) * e);
  out.second = -k * ((l + 1) * (l + 2) * inner_r / (r * r) + l * (l - 1) * (r_l / (r * r)) * outer +
                     ((n - l) * r_n - zeta * r_n * r - (2 * l + m) * r_l * r_m / r + zeta * r_l * r_m) * e);
  return out;
}

Radial3 spherical_term_derivatives(int power, double a, double r) {
  const double inner = rexp(0, power, a, r);
  Radial3 out;
  out.value = inner / r + rexp(1, power - 1, a, r);
  out.first = -inner / (r * r);
  out.second = 2.0 * inner / (r * r * r) - std::pow(r, power - 2) * std::exp(-a * r);
  return out;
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

namespace {

// The closed form of PIAM's column c (1 core, 2 valence) of a species at x >= 1e-6.
Radial3 piam_closed_form(const std::vector<density::SlaterTerm>& terms, int c, double x) {
  Radial3 sum;
  for (const density::SlaterTerm& t : terms) {
    const double coefficient = c == 1 ? t.core : t.valence;
    if (coefficient == 0.0) continue;
    const Radial3 v = spherical_term_derivatives(t.power + 2, t.zeta, x);
    sum.value -= four_pi * coefficient * v.value;
    sum.first -= four_pi * coefficient * v.first;
    sum.second -= four_pi * coefficient * v.second;
  }
  return sum;
}

// The quintic of x between nodes k and k+1 (t = x / s - k in 0..1) through their three values each.
double quintic(const double* node, double t) {
  const double* next = node + 3;
  const double s = smooth_step;
  const double t2 = t * t, t3 = t2 * t, t4 = t3 * t, t5 = t4 * t;
  const double h0 = 1.0 - 10.0 * t3 + 15.0 * t4 - 6.0 * t5, h1 = 1.0 - h0;
  const double g0 = t - 6.0 * t3 + 8.0 * t4 - 3.0 * t5, g1 = -4.0 * t3 + 7.0 * t4 - 3.0 * t5;
  const double k0 = 0.5 * (t2 - 3.0 * t3 + 3.0 * t4 - t5), k1 = 0.5 * (t3 - 2.0 * t4 + t5);
  return node[0] * h0 + next[0] * h1 + s * (node[1] * g0 + next[1] * g1) +
         s * s * (node[2] * k0 + next[2] * k1);
}

void store(std::vector<double>& table, std::size_t column, int k, const Radial3& v) {
  double* node = table.data() + 3 * (column * smooth_nodes + static_cast<std::size_t>(k - 1));
  node[0] = v.value;
  node[1] = v.first;
  node[2] = v.second;
}

// The node below x (t its fraction towards the next) and whether the quintic serves x: 0 below the
// first node, where the closed form does, and from the last node on, where the far form does.
bool node_of(double x, int& k, double& t) {
  const double u = x / smooth_step;
  if (!(u >= 1.0) || u >= smooth_nodes) return false;
  k = static_cast<int>(u);
  t = u - k;
  return true;
}

}  // namespace

void smooth_tables(const std::vector<density::RadialSpecies>& species) {
  const int nchem = static_cast<int>(species.size());
  state.rval_slater.assign(static_cast<std::size_t>(7) * nchem, SlaterFunction{});
  state.rval_smooth.assign(static_cast<std::size_t>(3) * smooth_nodes * 7 * nchem, 0.0);
  state.piam_smooth.assign(static_cast<std::size_t>(3) * smooth_nodes * 2 * nchem, 0.0);
  state.species_terms.assign(static_cast<std::size_t>(nchem), {});
  for (int sp = 1; sp <= nchem; ++sp) {
    const auto& s = species[static_cast<std::size_t>(sp - 1)];
    for (int l = 0; l <= 6; ++l) {
      const std::size_t column = static_cast<std::size_t>(7 * (sp - 1) + l);
      state.rval_slater[column] = {s.slater_c[l], s.slater_n[l], s.slater_zeta[l]};
    }
    auto& terms = state.species_terms[static_cast<std::size_t>(sp - 1)];
    for (const auto& type : s.orbital)
      for (const density::SlaterTerm& t : type)
        if (t.core != 0.0 || t.valence != 0.0) terms.push_back(t);
  }
  // Every node is its own closed form: the nodes are filled in parallel.
#pragma omp parallel for schedule(static)
  for (int k = 1; k <= smooth_nodes; ++k) {
    const double r = k * smooth_step;
    for (int sp = 1; sp <= nchem; ++sp) {
      const auto& s = species[static_cast<std::size_t>(sp - 1)];
      for (int l = 0; l <= 6; ++l)
        store(state.rval_smooth, static_cast<std::size_t>(7 * (sp - 1) + l), k,
              prad_derivatives(s.slater_c[l], s.slater_n[l], s.slater_zeta[l], l, r));
      for (int c = 1; c <= 2; ++c)
        store(state.piam_smooth, static_cast<std::size_t>((sp - 1) + nchem * (c - 1)), k,
              piam_closed_form(state.species_terms[static_cast<std::size_t>(sp - 1)], c, r));
    }
  }
}

double smooth_rval(const State& tables, double x, int column) {
  const int l = (column - 1) % 7;
  int k = 0;
  double t = 0.0;
  if (node_of(x, k, t)) {
    const std::size_t at =
        3 * (static_cast<std::size_t>(column - 1) * smooth_nodes + static_cast<std::size_t>(k - 1));
    return quintic(tables.rval_smooth.data() + at, t);
  }
  if (x >= smooth_step) {
    double x_power = x;
    for (int p = 0; p < l; ++p) x_power *= x;
    return tables.rval_far[static_cast<std::size_t>(column - 1)] / x_power;
  }
  const SlaterFunction& f = tables.rval_slater[static_cast<std::size_t>(column - 1)];
  // On the centre the levels l >= 1 vanish; the monopole has its limit there.
  if (x < 1.0e-6) return l == 0 ? -f.c * complete_integral(f.n + 1, f.zeta) : 0.0;
  return prad_derivatives(f.c, f.n, f.zeta, l, x).value;
}

double smooth_piam(const State& tables, double x, int q, int column) {
  const std::size_t index =
      static_cast<std::size_t>(q - 1) + static_cast<std::size_t>(tables.nchemlist) * (column - 1);
  int k = 0;
  double t = 0.0;
  if (node_of(x, k, t))
    return quintic(tables.piam_smooth.data() + 3 * (index * smooth_nodes + static_cast<std::size_t>(k - 1)),
                   t);
  if (x >= smooth_step) return -tables.piam_charge[index] / x;
  const auto& terms = tables.species_terms[static_cast<std::size_t>(q - 1)];
  if (x < 1.0e-6) {
    double sum = 0.0;
    for (const density::SlaterTerm& t : terms)
      sum -= four_pi * (column == 1 ? t.core : t.valence) * complete_integral(t.power + 1, t.zeta);
    return sum;
  }
  return piam_closed_form(terms, column, x).value;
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
