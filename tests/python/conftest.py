# Shared fixtures of the Python module's tests. ctest sets PYTHONPATH to the
# build's python folder and names the command-line program; run by hand
# (python3 -m pytest tests/python) they fall back to build/release.
import os
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
if not any(pathlib.Path(p or ".").joinpath("dornakell").exists() or
           list(pathlib.Path(p or ".").glob("dornakell.*.so")) for p in sys.path):
    sys.path.insert(0, str(ROOT / "build" / "release" / "python"))

import dornakell  # noqa: E402  (after the path is set)


@pytest.fixture(scope="session")
def dk():
    return dornakell


@pytest.fixture(scope="session")
def cli():
    path = os.environ.get("DORNAKELL_CLI", str(ROOT / "build" / "release" / "src" / "cli" / "dornakell-cli"))
    if not os.access(path, os.X_OK):
        pytest.fail(f"dornakell-cli not found at {path} (set DORNAKELL_CLI)")

    def run(*args, check=True):
        p = subprocess.run([path, *map(str, args)], capture_output=True, text=True)
        if check and p.returncode != 0:
            raise AssertionError(f"dornakell-cli {' '.join(map(str, args))} exited {p.returncode}: {p.stderr}")
        return p

    return run


@pytest.fixture(scope="session")
def mias():
    """The MIAS films beside the project, or a skip saying why."""
    folder = pathlib.Path(os.environ.get("DORNAKELL_SHARED_DATA", ROOT.parent / "shared" / "data")) / "mias"
    if not (folder / "mdb001.pgm").exists():
        pytest.skip(f"no MIAS films in {folder} (../shared/data/mias beside the project)")
    return folder


def write_pgm(path, pixels):
    """An 8-bit binary PGM of a uint8 (height, width) array."""
    h, w = pixels.shape
    with open(path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (w, h))
        f.write(pixels.astype("uint8").tobytes())
    return path


def bitmap_pixels(path):
    """The pixel rows of an 8-bit result bitmap as stored (row 0 of the plane first)."""
    import numpy as np
    b = pathlib.Path(path).read_bytes()
    w = int.from_bytes(b[18:22], "little")
    h = int.from_bytes(b[22:26], "little")
    row = (w + 3) // 4 * 4
    return np.frombuffer(b, np.uint8, row * h, 1078).reshape(h, row)[:, :w]
