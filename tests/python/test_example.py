# examples/compare_with_pywavelets.py runs on a MIAS film and finds the two
# transforms equal inside the picture.
import os
import subprocess
import sys

from conftest import ROOT


def test_compare_with_pywavelets_runs(mias, tmp_path):
    env = dict(os.environ, MPLBACKEND="Agg")
    p = subprocess.run([sys.executable, str(ROOT / "examples" / "compare_with_pywavelets.py"), str(mias / "mdb003.pgm"),
                        "--levels", "3", "--plot", str(tmp_path / "plot.png")],
                       capture_output=True, text=True, env=env, timeout=300)
    assert p.returncode == 0, p.stderr
    rows = [line.split() for line in p.stdout.splitlines() if line.startswith(("horizontal", "vertical", "diagonal"))]
    assert len(rows) == 9
    for row in rows:
        # Inside: float32 rounding only; at the edge the weights differ.
        assert float(row[3]) < 1e-2 and float(row[4]) > 1e-2 and 1 <= int(row[5]) <= 8
