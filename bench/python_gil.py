#!/usr/bin/env python3
"""Two Python threads running flwt at once against one thread alone.

With the interpreter lock released around the core's calls, two concurrent
calls (one kernel thread each) should take well under 1.6 times one call.
Run: PYTHONPATH=build/release/python python3 bench/python_gil.py
"""
import os
import threading
import time

import numpy as np

os.environ["DORNAKELL_THREADS"] = "1"
import dornakell as dk  # noqa: E402

rng = np.random.default_rng(1)
planes = [rng.uniform(0, 255, (1024, 1024)).astype(np.float32) for _ in range(2)]


def work(plane):
    for _ in range(3):
        dk.flwt(plane)


def one():
    t = time.perf_counter()
    work(planes[0])
    return time.perf_counter() - t


def two():
    threads = [threading.Thread(target=work, args=(p,)) for p in planes]
    t = time.perf_counter()
    for th in threads:
        th.start()
    for th in threads:
        th.join()
    return time.perf_counter() - t


work(planes[0])  # warm up
best_one = min(one() for _ in range(7))
best_two = min(two() for _ in range(7))
print(f"one thread {best_one:.3f} s, two threads at once {best_two:.3f} s, "
      f"ratio {best_two / best_one:.2f} (goal < 1.6)")
