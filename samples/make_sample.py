#!/usr/bin/env python3
"""Makes samples/mammo512.pgm: a synthetic mammogram-like picture.

A breast-shaped gradient on black, fine noise, a soft round mass and a few
bright specks (a calcification cluster). Deterministic: a fixed linear
congruential generator, no library randomness, so the file is the same on
every machine.  Run: python3 samples/make_sample.py [OUT]
"""
import math
import sys

W = H = 512


class Lcg:
    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) % 2**31
        return self.state / 2**31


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "samples/mammo512.pgm"
    rnd = Lcg(20261222)
    pix = bytearray(W * H)
    # Breast: a half-ellipse against the left edge (the chest wall).
    cx, cy, rx, ry = 0.0, H / 2, 0.78 * W, 0.46 * H
    mass = (250.0, 300.0, 22.0)
    specks = [(330 + 7 * math.cos(k * 2.1), 180 + 6 * math.sin(k * 1.7)) for k in range(6)]
    for y in range(H):
        for x in range(W):
            d = ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2
            v = 0.0
            if d < 1.0:
                # Tissue is densest near the chest wall and fades to the skin line.
                v = 60.0 + 110.0 * (1.0 - d) ** 0.6 + 18.0 * math.sin(x / 23.0) * math.sin(y / 31.0)
                mx, my, mr = mass
                r2 = ((x - mx) ** 2 + (y - my) ** 2) / (mr * mr)
                v += 45.0 * math.exp(-r2)
                for sx, sy in specks:
                    if (x - sx) ** 2 + (y - sy) ** 2 < 2.3:
                        v = 250.0
                v += (rnd.next() - 0.5) * 10.0
            else:
                v = rnd.next() * 3.0
            pix[y * W + x] = max(0, min(255, int(v + 0.5)))
    with open(out, "wb") as f:
        f.write(b"P5\n# Dornakell synthetic sample\n%d %d\n255\n" % (W, H))
        f.write(pix)


if __name__ == "__main__":
    main()
