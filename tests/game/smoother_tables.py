#!/usr/bin/env python3
"""The camera smoother worked step by step, apart from the C++ code: prints
the velocity and smoothed position after every step of the tables in
sk2_smoother_test.cpp. Run it and compare when a table changes."""
import math

def sign(v):
    return (v > 0) - (v < 0)

class Smoother:
    def __init__(self):
        self.target = self.smoothed = self.velocity = self.typical = 0.0
        self.history = [0.0] * 8
        self.initialised = False

    def step(self, x, easing, camera, reset=False):
        if reset:
            self.target = self.smoothed = self.velocity = 0.0
            self.history = [0.0] * 8
            self.initialised = True
            return
        pv = self.velocity
        if not self.initialised:
            self.target = self.smoothed = 0.0
            self.history = [0.0] * 8
            if x and easing:
                self.history = [float(x)] * 8
                self.smoothed = -3.5 * x
            elif x:
                s = 1.375 if abs(x) <= 2 else abs(x)
                self.history = [sign(x) * s] * 8
            self.initialised = True
        else:
            self.smoothed += self.velocity
            rest = abs(self.target - self.smoothed) < 0.01 and not any(self.history)
            if not easing and rest and x and (not camera or abs(x) < 3):
                s = self.typical if self.typical > 0 else (1.375 if abs(x) <= 2 else abs(x))
                self.history = [sign(x) * s] * 8
        self.target += x
        self.history = self.history[1:] + [float(x)]
        h = self.history
        avg = sum(h) / 8 if easing else sum(h[4:]) / 4
        if x and all(sign(e) == sign(x) for e in h[4:]):
            self.typical = abs(sum(h[4:]) / 4)
        lag = self.target - self.smoothed
        v = avg if easing else avg + (lag - avg) * 0.15
        if camera and (abs(x) >= 3 or abs(pv) >= 2.5):
            nz = [i for i in range(7, -1, -1) if h[i] != 0]
            acc = pv + max(-4 / 3, min(4 / 3, x - pv))
            age = 7 - nz[0] if nz else 99
            if x and h[6]:
                v = acc
            elif len(nz) >= 2 and age < 6 and 1 < nz[0] - nz[1] < 7:
                d = (nz[0] - nz[1]) - age
                v = lag if d <= 0 else lag / d
            elif len(nz) == 1 and age < 6:
                d = 3 - age
                v = lag if d <= 0 else lag / d
            elif x:
                v = acc
            else:
                v = sign(lag) * min((math.sqrt(abs(lag) * 32 / 3 + 16 / 9) - 4 / 3) / 2, abs(pv) + 4 / 3)
        if lag > 0:
            v = max(0.0, min(v, lag))
        elif lag < 0:
            v = min(0.0, max(v, lag))
        else:
            v = 0.0
        rest = lag - v
        if x and h[6] and sign(x) == sign(h[6]):
            L = 8 - abs(x)
        else:
            L = 8 - min(abs(sum(h[2:]) / 6), abs(sum(h[4:]) / 4))
        L = max(L, 0)
        if rest > L:
            v = lag - L
        elif rest < -L:
            v = lag + L
        self.velocity = v

RHYTHM = [1, 2, 1, 1, 2, 1, 2, 1]

TABLES = {
    # The band smoother's fresh start (a step of 0), then the walk and a stop.
    "gentle_walk": (1, 1, [0] + RHYTHM * 3 + [0] * 12),
    "quick_walk": (0, 1, [0] + RHYTHM * 2 + [0] * 8),
    "quick_sprite": (0, 0, [3, 3, 3, 3, 0, 0, 0, 0]),
    "fast_brake": (0, 1, [0, 3, 4, 5, 6, 6, 0, 0, 0, 0, 0, 0]),
    "steps_every_few": (0, 1, [0, 4, 0, 0, 4, 0, 0, 4, 0, 0, 0, 0, 0]),
}

if __name__ == "__main__":
    for name, (easing, camera, steps) in TABLES.items():
        s = Smoother()
        print(f"{name}: easing {easing} camera {camera}")
        for x in steps:
            s.step(x, easing, camera)
            print(f"  {x:3d}  {{{s.velocity!r}, {s.smoothed!r}}}")
