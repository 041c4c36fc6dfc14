#!/usr/bin/env python3
"""The OpenCV peer of the image window's repaint (bench/view_bench.cpp).

    opencv_view.py [REPEATS] [STEP ...]

A 4096 x 5000 RGB32 film (random gray, as view_bench makes it) is shown in a
1600 x 1000 viewport, centred, at zoom 2^(STEP / 2): the part of the film
the viewport shows is scaled to its size on screen with cv2.resize, area
averaging below 1:1 (what a viewer without a cached mip chain does so that
a reduced film does not alias) and nearest pixels at and above it, the
output allocated by OpenCV as a user's call would, on one thread (the repaint is single-threaded).
Prints "<step> <best ms>" per step, the best of REPEATS calls (default 5)
after one warm-up call. Default steps: -8 -4 0 4 10 (1/16, 1/4, 1:1, 4x, 32x).
"""
import math
import sys
import time

import cv2
import numpy as np

W, H = 4096, 5000
VW, VH = 1600, 1000


def main():
    reps = int(sys.argv[1]) if len(sys.argv) > 1 else 5
    steps = [int(s) for s in sys.argv[2:]] or [-8, -4, 0, 4, 10]
    cv2.setNumThreads(1)
    rng = np.random.default_rng(12345)
    g = rng.integers(0, 256, size=(H, W), dtype=np.uint8)
    film = np.dstack([g, g, g, np.full_like(g, 255)])
    for step in steps:
        zoom = 2.0 ** (step / 2)
        sw, sh = math.ceil(W * zoom - 1e-9), math.ceil(H * zoom - 1e-9)
        sx, sy = max(0, (sw - VW) // 2), max(0, (sh - VH) // 2)
        ow, oh = min(VW, sw), min(VH, sh)
        # The film pixels under the viewport.
        x0, y0 = int(sx / zoom), int(sy / zoom)
        x1, y1 = min(W, math.ceil((sx + ow) / zoom)), min(H, math.ceil((sy + oh) / zoom))
        region = film[y0:y1, x0:x1]
        interp = cv2.INTER_AREA if zoom < 1 else cv2.INTER_NEAREST

        def repaint():
            cv2.resize(region, (ow, oh), interpolation=interp)

        repaint()
        best = math.inf
        for _ in range(reps):
            t0 = time.perf_counter()
            repaint()
            best = min(best, time.perf_counter() - t0)
        print(f"{step} {best * 1000:.3f}")


if __name__ == "__main__":
    main()
