#!/usr/bin/python3
"""make_crystal_fdef.py writes the shipped examples/crystal.fdef again, byte for byte, where its
argument says, and without an argument it stops with its usage and writes nothing."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

TOOLS = pathlib.Path(__file__).resolve().parent
SCRIPT = TOOLS / "make_crystal_fdef.py"
SHIPPED = TOOLS.parent / "examples" / "crystal.fdef"


class MakeCrystalFdef(unittest.TestCase):
    def test_writes_the_shipped_file_where_asked(self):
        with tempfile.TemporaryDirectory() as folder:
            target = pathlib.Path(folder) / "sub dir" / "mine.fdef"
            target.parent.mkdir()
            subprocess.run([sys.executable, str(SCRIPT), str(target)], check=True, cwd=folder)
            self.assertEqual(target.read_bytes(), SHIPPED.read_bytes())
            self.assertEqual(sorted(p.name for p in pathlib.Path(folder).rglob("*")), ["mine.fdef", "sub dir"])

    def test_without_an_output_it_writes_nothing(self):
        before = SHIPPED.stat().st_mtime_ns
        with tempfile.TemporaryDirectory() as folder:
            run = subprocess.run([sys.executable, str(SCRIPT)], cwd=folder, capture_output=True, text=True)
            self.assertNotEqual(run.returncode, 0)
            self.assertIn("usage", run.stderr)
            self.assertEqual(list(pathlib.Path(folder).iterdir()), [])
        self.assertEqual(SHIPPED.stat().st_mtime_ns, before)


if __name__ == "__main__":
    unittest.main()
