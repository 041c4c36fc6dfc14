# The interpreter lock is released around the core's calls. The first test
# proves it without a clock: with a long switch interval the lock changes
# hands only when its holder gives it up, so a Python thread can count while
# a transform runs only when the transform has let go of the lock. The second is the timing check (two threads transform at
# once in less than 1.6 times one transform), made robust: one kernel thread
# per call (else one call alone already uses every core), a few calls per
# thread to dwarf the threads' start, the best of several tries, and no
# verdict on a machine busier than its CPUs.
import os
import sys
import threading
import time

import numpy as np
import pytest


def cpus():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def test_python_threads_run_during_a_transform(dk, monkeypatch):
    monkeypatch.setenv("DORNAKELL_THREADS", "1")
    plane = np.random.default_rng(1).uniform(0, 255, (2048, 2048)).astype(np.float32)
    count, stop, started = [0], threading.Event(), threading.Event()

    def counter():
        started.set()
        while not stop.is_set():
            count[0] += 1

    interval = sys.getswitchinterval()
    sys.setswitchinterval(0.5)  # far longer than the few statements around each transform
    t = threading.Thread(target=counter)
    t.start()
    started.wait()
    try:
        during = []
        for _ in range(3):
            before = count[0]
            dk.flwt(plane, levels=6)
            during.append(count[0] - before)
    finally:
        stop.set()
        t.join()
        sys.setswitchinterval(interval)
    assert max(during) > 100, f"the counting thread advanced {during} times during the transforms"


@pytest.mark.skipif(cpus() < 2, reason="needs two CPUs to run two threads at once")
def test_two_flwt_calls_run_concurrently(dk, monkeypatch):
    monkeypatch.setenv("DORNAKELL_THREADS", "1")
    rng = np.random.default_rng(1)
    planes = [rng.uniform(0, 255, (1024, 1024)).astype(np.float32) for _ in range(2)]

    def work(plane):
        for _ in range(3):
            dk.flwt(plane)

    work(planes[0])  # warm up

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

    best_one, best_two = float("inf"), float("inf")
    for _ in range(15):
        best_one = min(best_one, one())
        best_two = min(best_two, two())
        if best_two < 1.6 * best_one:
            return
    load = os.getloadavg()[0]
    if load > cpus():
        pytest.skip(f"machine too busy to time threads (load {load:.0f} on {cpus()} CPUs): "
                    f"one call {best_one:.3f} s, two concurrent {best_two:.3f} s")
    assert best_two < 1.6 * best_one, f"one call {best_one:.3f} s, two concurrent {best_two:.3f} s"


def test_threads_setting_does_not_change_the_numbers(dk, monkeypatch):
    a = np.random.default_rng(2).uniform(0, 255, (300, 257)).astype(np.float32)
    monkeypatch.setenv("DORNAKELL_THREADS", "1")
    one = dk.flwt(a), dk.dwt(a, 9, 3)
    monkeypatch.setenv("DORNAKELL_THREADS", "4")
    four = dk.flwt(a), dk.dwt(a, 9, 3)
    for x, y in zip(one, four):
        assert np.array_equal(x.view(np.uint32), y.view(np.uint32))
