#!/usr/bin/env python3
"""Writes a short demo phrase for the phaser: a bright sawtooth pad over a few chords with a ticking
hi-hat, 8 seconds of 48 kHz stereo, 16-bit WAV. Deterministic.

usage: make-demo-input.py OUT.wav
"""
import array
import math
import random
import sys
import wave

RATE = 48000
SECONDS = 8.0


def saw(phase):
    return 2.0 * (phase - math.floor(phase + 0.5))


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    chords = [(110.0, 130.81, 164.81), (87.31, 130.81, 174.61), (98.0, 123.47, 146.83), (82.41, 123.47, 164.81)]
    rng = random.Random(4)
    count = int(RATE * SECONDS)
    samples = array.array("h")
    phases = [0.0] * 6
    hat = 0.0
    for n in range(count):
        t = n / RATE
        chord = chords[int(t / 2.0) % len(chords)]
        pad = 0.0
        for k, f in enumerate(chord + tuple(2 * x for x in chord)):
            phases[k] = (phases[k] + f * (1.0 + 0.002 * (k - 2.5)) / RATE) % 1.0
            pad += saw(phases[k]) * (0.16 if k < 3 else 0.07)
        beat = t % 0.25
        if beat < 1.0 / RATE:
            hat = 1.0
        hat *= 0.9992
        tick = (rng.random() * 2.0 - 1.0) * hat * 0.12
        fade = min(1.0, t / 0.05, (SECONDS - t) / 0.3)
        left = (pad + tick) * fade
        right = (pad * 0.96 + tick * 0.8) * fade
        samples.append(int(max(-1.0, min(1.0, left)) * 26000))
        samples.append(int(max(-1.0, min(1.0, right)) * 26000))
    if sys.byteorder == "big":
        samples.byteswap()
    with wave.open(sys.argv[1], "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(samples.tobytes())


if __name__ == "__main__":
    main()
