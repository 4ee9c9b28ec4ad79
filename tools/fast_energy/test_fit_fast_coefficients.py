#!/usr/bin/python3
"""The fitter recovers known coefficients from synthetic curves, keeps stated values, and writes values as
the program holds them. Without numpy and scipy it exits 77 (skipped), or 1 naming them in a CI run
(CI=true), as the test programs do with a missing outside tool."""
import os
import pathlib
import sys
import unittest

try:
    import numpy as np
    import scipy  # noqa: F401
except ImportError as missing:
    ci = os.environ.get("CI") == "true"
    print(f"{sys.executable} with numpy and scipy (Debian packages python3-numpy, python3-scipy) is not installed"
          f" ({missing}){' (CI=true: the machine must have it)' if ci else ''}", file=sys.stderr)
    sys.exit(1 if ci else 77)

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
import fast_tables as ft  # noqa: E402
import fit_fast_coefficients as fit  # noqa: E402

R = np.array([1.0, 1.4, 1.8, 2.0, 2.4, 2.8, 3.0, 3.5, 4.0, 4.5, 5.0, 6.0, 7.0, 8.0, 10.0, 12.0])


class Fitter(unittest.TestCase):
    def test_two_exponentials_recovered(self):
        true = [5000.0, 2.5, 0.02, 0.45, 1.1]  # an H-H-like neutral pair
        y = fit.two_exp(true, R)
        got = fit.fit_two_exp("neu", R, y, fit.fit_weights(1, 1, R, y, y), {})
        m = R >= 2.0
        rel = np.abs(fit.two_exp(got, R) - y)[m] / np.maximum(np.abs(y[m]), fit.REPORT_FLOOR)
        self.assertLess(rel.max(), 1e-3)
        np.testing.assert_allclose(got[1], true[1], rtol=0.02)
        np.testing.assert_allclose(got[4], true[4], rtol=0.02)

    def test_spike_of_the_exact_curve_left_out(self):
        true = [6.0e9, 13.0, 10.0, 3.0, 0.5]  # an O-O-like steep pair
        y = fit.two_exp(true, R)
        spiked = y.copy()
        spiked[7] *= 0.2  # 3.5 Angstrom, as the quadrature spikes of the exact curves
        curves = {"neu": (R, {(8, 8): -spiked})}
        got, kept = fit.fit_row("neu", 8, 8, {}, curves)
        self.assertEqual(list(np.flatnonzero(~kept)), [7])
        m = R >= 2.5
        rel = np.abs(fit.two_exp(got, R) - y)[m] / np.maximum(np.abs(y[m]), fit.REPORT_FLOOR)
        self.assertLess(rel.max(), 0.01)

    def test_stated_values_are_held(self):
        y = fit.two_exp([5000.0, 2.5, 0.02, 0.45, 1.1], R)
        got = fit.fit_two_exp("dfs_neu", R, y, fit.fit_weights(1, 1, R, y, y), {"C": 0.02, "D": 0.5})
        self.assertEqual((got[2], got[3]), (0.02, 0.5))
        self.assertGreaterEqual(got[4], 0.5)

    def test_screening_recovered(self):
        e = fit.screened([1.21578, 5.44301], R)
        a, b = fit.fit_screened(R, e, fit.fit_weights(1, 1, R, e, e), {})
        np.testing.assert_allclose([a, b], [1.21578, 5.44301], rtol=1e-4)

    def test_negative_screening_recovered(self):
        e = fit.screened([-7.33628, 8.95673], R[R > 1.5])  # K-K: the denominator's zero lies below 1.5
        a, b = fit.fit_screened(R[R > 1.5], e, np.ones_like(e) / np.abs(e), {})
        np.testing.assert_allclose([a, b], [-7.33628, 8.95673], rtol=1e-4)

    def test_single_precision_texts(self):
        cases = [(757.9639892578125, "757.964"), (4.16077e13, "4.16077e+13"), (-0.0270559, "-0.0270559"),
                 (0.02, "0.02"), (1.23456789, "1.23457"), (2.17e9, "2.17e+09"), (0.5, "0.5"), (0.0, "0")]
        for value, text in cases:
            self.assertEqual(ft.single_text(value), text)
        # The held value is the single-precision number of the text, not the double nearest to it.
        self.assertEqual(ft.single(17201.6), 17201.599609375)
        self.assertEqual(ft.single(9.51937e7), 95193696.0)


if __name__ == "__main__":
    unittest.main()
