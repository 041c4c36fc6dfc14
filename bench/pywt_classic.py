#!/usr/bin/env python3
"""PyWavelets peer of bench/classic_bench.cpp: wavedec2 + waverec2 with
'bior4.4' (the 9/7 pair of bank 12), level 2, symmetric mode, on the same
4096 x 4096 plane (7x + 13y + (x*y mod 17)) mod 256, float32.

Usage: bench/pywt_classic.py [--repeat N]   (Debian's python3-pywt, /usr/bin/python3)
Prints the best and median wall time of N runs, in milliseconds."""
import argparse
import statistics
import time

import numpy as np
import pywt

SIDE = 4096


def plane():
    y, x = np.mgrid[0:SIDE, 0:SIDE].astype(np.int64)
    return ((7 * x + 13 * y + (x * y) % 17) % 256).astype(np.float32)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--repeat", type=int, default=5)
    args = ap.parse_args()
    p = plane()
    times = []
    for _ in range(args.repeat):
        t0 = time.perf_counter()
        coeffs = pywt.wavedec2(p, "bior4.4", mode="symmetric", level=2)
        back = pywt.waverec2(coeffs, "bior4.4", mode="symmetric")
        times.append((time.perf_counter() - t0) * 1000)
    err = float(np.max(np.abs(back[:SIDE, :SIDE] - p)))
    print("pywt %s wavedec2+waverec2 bior4.4 level 2 symmetric %dx%d: best %.1f ms, median %.1f ms "
          "(max rebuild error %.2g)" % (pywt.__version__, SIDE, SIDE, min(times), statistics.median(times), err))


if __name__ == "__main__":
    main()
