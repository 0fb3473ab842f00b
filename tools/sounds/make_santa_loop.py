#!/usr/bin/env python3
"""Synthesises resources/santa_loop.aiff, the looped sound of the seasonal marker's detail:
sleigh bells shaken twice a beat over a soft, plucked "Jingle Bells" phrase, four seconds long
and seamless when repeated. Deterministic: the same bytes every run.

Run: python3 tools/sounds/make_santa_loop.py [output path]
"""
import math
import os
import random
import struct
import sys

RATE = 22050
SECONDS = 4.0
BEAT = 0.5
# A sleigh bell: a cluster of high, inharmonic partials that ring for a moment.
BELL_PARTIALS = [(2637.0, 1.0), (3520.0, 0.7), (4186.0, 0.55), (5274.0, 0.35), (6272.0, 0.2)]
BELL_DECAY = 0.06
# E E E, E E E, E G C D E: the tune's first line, one note a beat or half a beat.
MELODY = [(0.0, 659.25, 0.5), (0.5, 659.25, 0.5), (1.0, 659.25, 1.0), (2.0, 659.25, 0.5), (2.5, 659.25, 0.5),
          (3.0, 659.25, 1.0)]
NOTE_DECAY = 0.35


def bell(t):
    if t < 0:
        return 0.0
    envelope = math.exp(-t / BELL_DECAY)
    return envelope * sum(a * math.sin(2 * math.pi * f * t) for f, a in BELL_PARTIALS) / 2.8


def note(t, frequency, length):
    if t < 0 or t > length:
        return 0.0
    attack = min(1.0, t / 0.01)
    release = min(1.0, (length - t) / 0.05)
    value = math.sin(2 * math.pi * frequency * t) + 0.3 * math.sin(4 * math.pi * frequency * t)
    return attack * release * math.exp(-t / NOTE_DECAY) * value / 1.3


def samples():
    generator = random.Random(25)
    # Each shake is a few bells a little apart, as real bells on a harness sound.
    shakes = []
    for index in range(int(SECONDS / (BEAT / 2))):
        start = index * BEAT / 2
        shakes.extend(start + generator.uniform(0, 0.025) for _ in range(3))
    count = int(RATE * SECONDS)
    out = []
    for n in range(count):
        t = n / RATE
        value = 0.0
        for start in shakes:
            # The loop wraps: a shake near its end rings on into the start.
            value += 0.5 * (bell(t - start) + bell(t + SECONDS - start))
        for start, frequency, length in MELODY:
            value += 0.45 * note(t - start, frequency, length)
        out.append(int(round(0.6 * 32767 * max(-1.0, min(1.0, value)))))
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
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "santa_loop.aiff")
    with open(path, "wb") as f:
        f.write(aiff(samples()))
    print(path)
