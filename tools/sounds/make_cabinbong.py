#!/usr/bin/env python3
"""Synthesises the alert sound resources/cabinbong.aiff: one soft cabin chime, a struck bell
tone whose partials die away at their own rates. Deterministic: the same bytes every run.

Run: python3 tools/sounds/make_cabinbong.py [output path]
"""
import math
import os
import struct
import sys

RATE = 22050
SECONDS = 1.6
# (frequency ratio, amplitude, decay time constant in seconds) of a bell-like tone
PARTIALS = [(1.0, 1.0, 0.55), (2.0, 0.45, 0.32), (2.76, 0.25, 0.22), (5.4, 0.08, 0.10)]
FUNDAMENTAL = 659.25  # E5
ATTACK = 0.006


def samples():
    count = int(RATE * SECONDS)
    out = []
    for n in range(count):
        t = n / RATE
        value = sum(a * math.exp(-t / tau) * math.sin(2 * math.pi * FUNDAMENTAL * r * t) for r, a, tau in PARTIALS)
        envelope = min(1.0, t / ATTACK)
        # Fade the last 50 ms to silence so that the sound ends without a click.
        tail = min(1.0, (SECONDS - t) / 0.05)
        out.append(int(round(0.55 * 32767 * envelope * tail * value / 1.78)))
    return out


def extended(value):
    """An 80-bit IEEE 754 extended float, as AIFF keeps its sample rate."""
    exponent = int(math.floor(math.log2(value)))
    mantissa = int(value * 2 ** (63 - exponent))
    return struct.pack(">HQ", exponent + 16383, mantissa)


def aiff(pcm):
    data = b"".join(struct.pack(">h", max(-32768, min(32767, s))) for s in pcm)
    comm = struct.pack(">hIh", 1, len(pcm), 16) + extended(RATE)
    ssnd = struct.pack(">II", 0, 0) + data
    chunks = b"COMM" + struct.pack(">I", len(comm)) + comm + b"SSND" + struct.pack(">I", len(ssnd)) + ssnd
    return b"FORM" + struct.pack(">I", 4 + len(chunks)) + b"AIFF" + chunks


if __name__ == "__main__":
    root = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "cabinbong.aiff")
    with open(path, "wb") as f:
        f.write(aiff(samples()))
    print(path)
