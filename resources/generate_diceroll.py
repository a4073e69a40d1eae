#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Makes diceroll.wav: a handful of dice tumbling onto a wooden table.

Each impact is a short burst of noise through a resonant band-pass filter
(the hollow knock of a die) that dies away within a few tens of
milliseconds; the impacts come closer together and softer as the dice settle.
A faint low rumble of rolling runs under them. The seed is fixed, so the same
file comes out every time.

Usage: generate_diceroll.py [output.wav]   (default: diceroll.wav beside this script)

The sound it writes is the Pipscast developers' own work, under the
project's MIT licence (see LICENSE).
"""

import math
import os
import random
import struct
import sys
import wave

RATE = 44100
LENGTH_S = 0.95
SEED = 6

# (start in seconds, peak amplitude, centre frequency in Hz, decay in ms)
IMPACTS = [
    (0.010, 0.95, 2300.0, 22.0),
    (0.030, 0.55, 3400.0, 14.0),
    (0.190, 0.85, 2700.0, 20.0),
    (0.215, 0.45, 1900.0, 16.0),
    (0.350, 0.70, 3100.0, 18.0),
    (0.470, 0.55, 2500.0, 16.0),
    (0.565, 0.42, 3600.0, 12.0),
    (0.640, 0.34, 2200.0, 14.0),
    (0.700, 0.26, 2900.0, 12.0),
    (0.745, 0.18, 3300.0, 10.0),
    (0.778, 0.12, 2600.0, 9.0),
    (0.800, 0.08, 3000.0, 8.0),
]


def bandpass(freq, q):
    """Biquad band-pass coefficients (constant peak gain)."""
    w0 = 2.0 * math.pi * freq / RATE
    alpha = math.sin(w0) / (2.0 * q)
    a0 = 1.0 + alpha
    return (alpha / a0, 0.0, -alpha / a0, -2.0 * math.cos(w0) / a0, (1.0 - alpha) / a0)


def filtered(signal, coeffs):
    b0, b1, b2, a1, a2 = coeffs
    x1 = x2 = y1 = y2 = 0.0
    out = []
    for x in signal:
        y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
        x2, x1, y2, y1 = x1, x, y1, y
        out.append(y)
    return out


def main():
    rng = random.Random(SEED)
    total = int(RATE * LENGTH_S)
    mix = [0.0] * total

    for start, peak, freq, decay_ms in IMPACTS:
        length = int(RATE * decay_ms * 6 / 1000.0)
        decay = RATE * decay_ms / 1000.0
        burst = [rng.uniform(-1.0, 1.0) * math.exp(-i / decay) for i in range(length)]
        knock = filtered(burst, bandpass(freq, 4.0))
        # A second, lower body resonance makes it sound like wood, not glass.
        body = filtered(burst, bandpass(freq * 0.37, 6.0))
        offset = int(RATE * start)
        for i in range(min(length, total - offset)):
            mix[offset + i] += peak * (knock[i] + 0.6 * body[i])

    # The rolling rumble: low-passed noise under the impacts, fading out.
    rumble_end = 0.80
    lp = 0.0
    for i in range(int(RATE * rumble_end)):
        lp += 0.02 * (rng.uniform(-1.0, 1.0) - lp)
        fade = 1.0 - i / (RATE * rumble_end)
        mix[i] += 0.35 * lp * fade

    # Short fades so that neither end clicks.
    edge = int(RATE * 0.004)
    for i in range(edge):
        mix[i] *= i / edge
        mix[total - 1 - i] *= i / edge

    peak = max(abs(v) for v in mix)
    scale = 0.7 * 32767 / peak
    frames = b"".join(struct.pack("<h", int(round(v * scale))) for v in mix)

    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "diceroll.wav")
    with wave.open(out, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(frames)


if __name__ == "__main__":
    main()
