#!/usr/bin/env python3
"""Dornakell's lifting transform beside PyWavelets, on a MIAS film.

``dornakell.flwt`` with N = 2, Nt = 2 is the CDF 2/2 wavelet, PyWavelets'
``bior2.2``, built by lifting. Inside the picture both give the same
coefficients (up to the normalisation and the order of the samples);
near the edges Dornakell uses boundary-adapted weights, computed for the
picture's size, where PyWavelets extends the signal (here: periodically).
This script shows where they agree and where they differ, and plots both
with matplotlib when it is installed (Debian: python3-matplotlib); without
it, it prints the figures only.

    PYTHONPATH=build/release/python python3 examples/compare_with_pywavelets.py \\
        ../shared/data/mias/mdb001.pgm [--levels 4] [--plot compare.png]
"""
import argparse
import pathlib
import sys

import numpy as np
import pywt

import dornakell


def bands(coeffs, levels):
    """Dornakell's interleaved coefficients as PyWavelets' list of bands.

    The level-k samples sit at every 2^k-th position; PyWavelets' bior2.2
    coefficients of a periodised signal are these times a factor of the
    normalisation: 2^k for the approximation, -2^(k-1) for a detail that is
    high-pass along one axis, 2^(k-2) for the diagonal detail.
    """
    out = []
    for k in range(levels, 0, -1):
        s, h = 2 ** k, 2 ** (k - 1)
        horizontal = coeffs[h::s, 0::s] * -(2.0 ** (k - 1))  # high-pass down the columns
        vertical = coeffs[0::s, h::s] * -(2.0 ** (k - 1))    # high-pass along the rows
        diagonal = coeffs[h::s, h::s] * 2.0 ** (k - 2)
        out.append((horizontal, vertical, diagonal))
    approximation = coeffs[0::2 ** levels, 0::2 ** levels] * 2.0 ** levels
    return [approximation] + out


def edge_profile(a, b):
    """Largest |a - b| at each distance from the nearest edge of the band."""
    h, w = a.shape
    y, x = np.mgrid[0:h, 0:w]
    distance = np.minimum(np.minimum(y, h - 1 - y), np.minimum(x, w - 1 - x))
    diff = np.abs(a - b)
    return [float(diff[distance == d].max()) for d in range(int(distance.max()) + 1)]


def main():
    here = pathlib.Path(__file__).resolve().parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("film", nargs="?", default=str(here.parent.parent / "shared" / "data" / "mias" / "mdb001.pgm"))
    parser.add_argument("--levels", type=int, default=4)
    parser.add_argument("--plot", default="compare_with_pywavelets.png", help="where the figure goes")
    args = parser.parse_args()

    picture = dornakell.read(args.film)
    values = picture.values
    ours = dornakell.flwt(values, N=2, Nt=2, levels=args.levels)
    theirs = pywt.wavedec2(values.astype(np.float64), "bior2.2", mode="periodization", level=args.levels)
    mine = bands(ours, args.levels)

    print(f"{picture.path}: {picture.width} x {picture.height}, {args.levels} levels, "
          "Dornakell flwt N=2 Nt=2 beside pywt.wavedec2('bior2.2', mode='periodization')")
    print(f"{'band':<16}{'size':>10}{'interior max |diff|':>22}{'edge max |diff|':>18}{'edge width':>12}")
    names = ["approximation"] + [f"{n} {k}" for k in range(args.levels, 0, -1) for n in ("horizontal", "vertical", "diagonal")]
    pairs = [(mine[0], theirs[0])] + [(m, t) for level in range(1, args.levels + 1) for m, t in zip(mine[level], theirs[level])]
    for name, (m, t) in zip(names, pairs):
        profile = edge_profile(m, t)
        scale = max(1.0, float(np.abs(t).max()))
        # The edge zone: the distances where the two differ beyond float32 rounding.
        width = next((d for d, v in enumerate(profile) if v <= 1e-5 * scale), len(profile))
        interior = max(profile[width:], default=0.0)
        edge = max(profile[:width], default=0.0)
        print(f"{name:<16}{m.shape[1]:>5}x{m.shape[0]:<4}{interior:>22.3g}{edge:>18.3g}{width:>12}")

    try:
        import matplotlib
        if not matplotlib.get_backend().lower().startswith(("qt", "tk", "gtk", "wx", "macosx")):
            matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed: no plot (Debian: python3-matplotlib)")
        return 0
    # The coarsest horizontal band, where the edge zone is widest in
    # proportion, and each band's largest difference by distance from its edge.
    coarse_ours, coarse_theirs = mine[1][0], theirs[1][0]
    fig, axes = plt.subplots(1, 3, figsize=(16, 5))
    for ax, data, title in [(axes[0], coarse_ours, f"Dornakell flwt (horizontal, level {args.levels})"),
                            (axes[1], coarse_theirs, f"pywt bior2.2 (horizontal, level {args.levels})")]:
        im = ax.imshow(data, cmap="gray")
        ax.set_title(title)
        fig.colorbar(im, ax=ax, shrink=0.8)
    for name, (m, t) in zip(names, pairs):
        if name.startswith("horizontal"):
            profile = np.maximum(edge_profile(m, t)[:12], 1e-16)
            axes[2].semilogy(range(len(profile)), profile, marker="o", label=name)
    axes[2].set_xlabel("distance from the band's edge (coefficients)")
    axes[2].set_ylabel("largest |difference|")
    axes[2].set_title("Boundary-adapted weights vs periodic extension")
    axes[2].legend()
    fig.tight_layout()
    fig.savefig(args.plot, dpi=80)
    print(f"plot written to {args.plot}")
    if matplotlib.get_backend().lower() != "agg":
        plt.show()
    return 0


if __name__ == "__main__":
    sys.exit(main())
