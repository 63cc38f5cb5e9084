#!/usr/bin/env python3
"""Writes stereo pink noise (16-bit WAV, fixed seed) for the side-by-side benchmarks.

usage: make-pink-noise.py OUT.wav [SECONDS] [SAMPLE_RATE]
"""
import array
import random
import sys
import wave


def pink(rng, count):
    # Paul Kellet's economy filter: white noise through three one-poles, about -3 dB per octave.
    b0 = b1 = b2 = 0.0
    for _ in range(count):
        w = rng.uniform(-1.0, 1.0)
        b0 = 0.99765 * b0 + w * 0.0990460
        b1 = 0.96300 * b1 + w * 0.2965164
        b2 = 0.57000 * b2 + w * 1.0526913
        yield (b0 + b1 + b2 + w * 0.1848) * 0.11


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__.strip())
    path = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    rate = int(sys.argv[3]) if len(sys.argv) > 3 else 48000
    count = int(seconds * rate)
    left = pink(random.Random(1), count)
    right = pink(random.Random(2), count)
    samples = array.array("h")
    for l, r in zip(left, right):
        samples.append(max(-32767, min(32767, int(l * 32767))))
        samples.append(max(-32767, min(32767, int(r * 32767))))
    if sys.byteorder == "big":
        samples.byteswap()
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(samples.tobytes())


if __name__ == "__main__":
    main()
