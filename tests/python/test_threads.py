# The interpreter lock is released around the core's calls. The first test
# proves it without a clock: with a long switch interval the lock changes
# hands only when its holder gives it up, so a Python thread can count while
# a transform runs only when the transform has let go of the lock. What that
# buys in time (two threads at once against one) is measured by
# bench/python_gil.py, not here: a clock is no verdict on a shared machine.
import sys
import threading

import numpy as np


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


def test_threads_setting_does_not_change_the_numbers(dk, monkeypatch):
    a = np.random.default_rng(2).uniform(0, 255, (300, 257)).astype(np.float32)
    monkeypatch.setenv("DORNAKELL_THREADS", "1")
    one = dk.flwt(a), dk.dwt(a, 9, 3)
    monkeypatch.setenv("DORNAKELL_THREADS", "4")
    four = dk.flwt(a), dk.dwt(a, 9, 3)
    for x, y in zip(one, four):
        assert np.array_equal(x.view(np.uint32), y.view(np.uint32))
