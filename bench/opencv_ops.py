#!/usr/bin/env python3
"""The OpenCV peer of the image operations (8-bit gray film or 24-bit colour;
on colour, equalize is equalizeHist of each channel, split and merged).

    opencv_ops.py PICTURE.pgm [REPEATS] [THREADS]

Prints one line per operation and thread count: "<name> <threads> <best ms>",
for 1 thread and for THREADS (default: all the CPUs this process may use),
set with cv2.setNumThreads. Each figure is the best of REPEATS timed calls
(default 5) after one warm-up call, in process (no file I/O), with the
output array allocated by OpenCV as a user's call would.
"""
import os
import sys
import time

import cv2
import numpy as np


def main():
    path = sys.argv[1]
    reps = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    cores = int(sys.argv[3]) if len(sys.argv) > 3 else len(os.sched_getaffinity(0))
    img = cv2.imread(path, cv2.IMREAD_UNCHANGED)
    if img is None:
        sys.exit(f"cannot read {path}")
    high = np.array([[1, 1, 1], [1, 16, 1], [1, 1, 1]], np.float32) / 24
    lap = np.array([[0, 1, 0], [1, -4, 1], [0, 1, 0]], np.float32)
    ops = {
        "median": lambda a: cv2.medianBlur(a, 3),
        "lowpass": lambda a: cv2.blur(a, (3, 3)),
        "highpass": lambda a: cv2.filter2D(a, -1, high),
        "edges": lambda a: cv2.filter2D(a, -1, lap),
        "equalize": lambda a: cv2.equalizeHist(a),
        "rotate90": lambda a: cv2.rotate(a, cv2.ROTATE_90_CLOCKWISE),
        "rotate180": lambda a: cv2.rotate(a, cv2.ROTATE_180),
        "fliph": lambda a: cv2.flip(a, 1),
        "flipv": lambda a: cv2.flip(a, 0),
    }
    if img.ndim == 3:
        # equalizeHist takes one channel: each channel on its own, as a user
        # of a colour picture calls it.
        ops["equalize"] = lambda a: cv2.merge([cv2.equalizeHist(c) for c in cv2.split(a)])
    for threads in (1, cores):
        cv2.setNumThreads(threads)
        for name, op in ops.items():
            op(img)
            best = float("inf")
            for _ in range(reps):
                t0 = time.perf_counter()
                op(img)
                best = min(best, time.perf_counter() - t0)
            print(f"{name} {threads} {best * 1000:.3f}", flush=True)


if __name__ == "__main__":
    main()
