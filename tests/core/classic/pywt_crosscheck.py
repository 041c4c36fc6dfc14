#!/usr/bin/env python3
"""Checks the orthogonal filter banks of `dornakell-cli banks` and the periodic
transform of `dornakell-cli dwt` against PyWavelets, an independent peer.

Usage: pywt_crosscheck.py PATH/TO/dornakell-cli    (exit 77 = skipped)

Index relation (worked out for every family below). Our line step correlates:
low[i] = sum_j x[2i + j] h[j] and high[i] = sum_j x[2i + 2 - L + j] g[j].
PyWavelets' periodization convolves with dec_lo = reversed rec_lo. With
D = (L - 2) / 2 (half a sample for L = 4k, so whole samples are shifted):
- families stored in PyWavelets' order (h = rec_lo): our low band is pywt's
  approximation of x advanced by D samples, our high band pywt's detail of x
  delayed by D samples;
- families stored reversed (h = dec_lo, Symmlets 4 and 10): the same on the
  time-reversed signal with the shifts swapped, read back reversed, and the
  high band negated.
"""
import json
import subprocess
import sys
import tempfile
import os

try:
    import numpy as np
    import pywt
except ImportError as e:  # the peer is missing: nothing to compare with
    print("skipped:", e)
    sys.exit(77)

CLI = sys.argv[1]

# bank number -> (PyWavelets name, order of our taps, tap tolerance)
SAME, REVERSED = "same", "reversed"
BANKS = {
    3: ("db2", SAME, 1e-7), 4: ("db3", SAME, 1e-7), 5: ("db4", SAME, 1e-7), 6: ("db5", SAME, 1e-7),
    7: ("db6", SAME, 1e-7), 8: ("db7", SAME, 1e-7), 9: ("db8", SAME, 1e-7), 10: ("db9", SAME, 1e-7),
    11: ("db10", SAME, 1e-7), 25: ("coif3", SAME, 1e-7), 26: ("coif4", SAME, 1e-7),
    # The published Coiflet 5 table agrees with PyWavelets' to about 1e-5.
    27: ("coif5", SAME, 2e-5),
    28: ("sym4", REVERSED, 1e-7), 29: ("sym9", SAME, 1e-7), 30: ("sym10", REVERSED, 1e-7),
    33: ("haar", SAME, 1e-7),
}
# Coiflets 1 and 2 follow another published table than PyWavelets'; Beylkin
# and Vaidyanathan are not in PyWavelets.

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(args):
    r = subprocess.run([CLI] + args, capture_output=True, text=True)
    if r.returncode != 0:
        print(r.stderr)
        raise SystemExit("dornakell-cli %s failed with %d" % (" ".join(args), r.returncode))
    return r.stdout


banks = json.loads(run(["banks", "--json"]))
check(len(banks) == 42, "42 banks listed")

rng = np.random.default_rng(12)
W, H = 48, 20  # halves 24 and 10: both even and odd decimated lengths
plane = rng.integers(0, 256, (H, W)).astype(np.float32)

with tempfile.TemporaryDirectory() as tmp:
    src = os.path.join(tmp, "in.f32")
    out = os.path.join(tmp, "out.f32")
    plane.tofile(src)
    for number, (name, order, tol) in BANKS.items():
        bank = banks[number - 1]
        w = pywt.Wavelet(name)
        L = len(w.dec_lo)
        h = np.array(bank["analysis_low"]["taps"], dtype=np.float64)
        g = np.array(bank["analysis_high"]["taps"], dtype=np.float64)
        check(bank["kind"] == 0 and bank["analysis_low"]["first"] == 0, "%d is periodic from 0" % number)
        check(bank["analysis_high"]["first"] == 2 - L, "%d high-pass starts at 2 - L" % number)
        if order == SAME:
            check(np.allclose(h, w.rec_lo, rtol=0, atol=tol), "%d low-pass = %s rec_lo" % (number, name))
            check(np.allclose(g, w.rec_hi, rtol=0, atol=tol), "%d high-pass = %s rec_hi" % (number, name))
        else:
            check(np.allclose(h, w.dec_lo, rtol=0, atol=tol), "%d low-pass = %s dec_lo" % (number, name))
            check(np.allclose(g, -np.array(w.rec_hi)[::-1], rtol=0, atol=tol),
                  "%d high-pass = reversed, negated %s rec_hi" % (number, name))
        for f in ("synthesis_low", "synthesis_high"):
            same = bank[f] == bank["analysis_" + f.split("_")[1]]
            check(same, "%d %s equals the analysis filter" % (number, f))

        run(["dwt", src, out, "--bank", str(number), "--levels", "1", "--floats", "%d,%d" % (W, H)])
        ours = np.fromfile(out, dtype=np.float32).reshape(H, W).astype(np.float64)
        D = (L - 2) // 2
        x = plane.astype(np.float64)
        tolerance = 1e-3 + 256 * L * tol * 4  # float rounding plus the table's own difference
        # Band by (high along rows, high along columns) -> PyWavelets' band.
        for rows_high, cols_high, label in ((0, 0, "LL"), (1, 0, "HL"), (0, 1, "LH"), (1, 1, "HH")):
            y, sign = x, 1.0
            if order == REVERSED:
                y = y[::-1, ::-1]
            for axis, high in ((1, rows_high), (0, cols_high)):
                shift = D if high else -D
                if order == REVERSED:
                    shift = -shift
                    sign *= -1.0 if high else 1.0
                y = np.roll(y, shift, axis=axis)
            cA, (cH, cV, cD) = pywt.dwt2(y, name, mode="periodization")
            ref = {"LL": cA, "HL": cV, "LH": cH, "HH": cD}[label] * sign
            if order == REVERSED:
                ref = ref[::-1, ::-1]
            band = ours[(H // 2 if cols_high else 0):(H if cols_high else H // 2),
                        (W // 2 if rows_high else 0):(W if rows_high else W // 2)]
            err = np.max(np.abs(band - ref))
            check(err <= tolerance, "%d %s band equals PyWavelets' (max error %g)" % (number, label, err))

        # Ours rebuilds its own periodic transform of even sizes as PyWavelets does.
        run(["dwt", out, src + ".back", "--bank", str(number), "--levels", "1", "--inverse",
             "--floats", "%d,%d" % (W, H)])
        back = np.fromfile(src + ".back", dtype=np.float32).reshape(H, W)
        check(np.max(np.abs(back - plane)) <= 1e-3 + 256 * L * tol * 4, "%d rebuilds" % number)

if failures:
    print("%d failure(s)" % len(failures))
    sys.exit(1)
print("PyWavelets agrees on %d orthogonal banks" % len(BANKS))
