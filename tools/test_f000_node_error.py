#!/usr/bin/python3
"""f000_node_error.py writes the shipped table src/grids/node_error.cpp again, byte for byte, and
every density it checks by summing over real nodes misses no more than the table's bound; with
--shapes it writes the shipped src/grids/radial_shapes.cpp again, byte for byte."""
import pathlib
import subprocess
import sys
import unittest

TOOLS = pathlib.Path(__file__).resolve().parent
SCRIPT = TOOLS / "f000_node_error.py"
SHIPPED = TOOLS.parent / "src" / "grids" / "node_error.cpp"
SHAPES = TOOLS.parent / "src" / "grids" / "radial_shapes.cpp"


class NodeErrorTable(unittest.TestCase):
    def test_writes_the_shipped_table_and_its_bounds_hold(self):
        run = subprocess.run([sys.executable, str(SCRIPT), "--check"], capture_output=True, text=True,
                             cwd=TOOLS.parent, check=True)
        self.assertEqual(run.stdout, SHIPPED.read_text())
        checked = [line for line in run.stderr.splitlines() if line.startswith("# ") and line.split()[-1] in ("ok", "OVER")]
        self.assertGreater(len(checked), 40)
        self.assertEqual([line for line in checked if line.endswith("OVER")], [])

    def test_writes_the_shipped_shapes(self):
        run = subprocess.run([sys.executable, str(SCRIPT), "--shapes"], capture_output=True, text=True,
                             cwd=TOOLS.parent, check=True)
        self.assertEqual(run.stdout, SHAPES.read_text())


if __name__ == "__main__":
    unittest.main()
