#!/usr/bin/python3
"""Times PyWavelets wavedec2 + waverec2 ('bior2.2', level 4) on a 4096 x 4096
float32 plane: the peer figure for bench_lifting's BM_FLWT2D_ForwardInverse
(N = 2, Nt = 4, 4 levels on the same plane size).
Run with Debian's interpreter (python3-pywt): /usr/bin/python3 bench/pywt_lifting.py [repeats]"""
import sys
import time

import numpy as np
import pywt

SIZE = 4096
REPEATS = int(sys.argv[1]) if len(sys.argv) > 1 else 5


def main():
    rng = np.random.default_rng(7)
    plane = rng.integers(0, 256, size=(SIZE, SIZE)).astype(np.float32)
    # Warm-up, and a check that the pair rebuilds the plane.
    coeffs = pywt.wavedec2(plane, "bior2.2", level=4)
    back = pywt.waverec2(coeffs, "bior2.2")[:SIZE, :SIZE]
    err = float(np.max(np.abs(back - plane)))
    times = []
    for _ in range(REPEATS):
        t0 = time.perf_counter()
        coeffs = pywt.wavedec2(plane, "bior2.2", level=4)
        pywt.waverec2(coeffs, "bior2.2")
        times.append(time.perf_counter() - t0)
    print(f"pywt {pywt.__version__} wavedec2+waverec2 bior2.2 level 4, {SIZE}x{SIZE} float32: "
          f"best {min(times) * 1000:.1f} ms, median {sorted(times)[len(times) // 2] * 1000:.1f} ms "
          f"(max rebuild error {err:.2e})")


if __name__ == "__main__":
    main()
