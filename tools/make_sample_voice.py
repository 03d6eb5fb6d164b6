#!/usr/bin/env python3
"""Makes Tomas's voice for the sample game, sample/Data/Voices/tomas_hello.wav: not speech, but a buzzing voice-like
tone in syllables that swell and fade, loud enough at their peaks to open his mouth (the lip-sync sprite follows the
loudness) and quiet between them. 8 kHz, 16-bit mono WAV, synthesised here with the standard library. The output
is committed; run it again only to change the voice: python3 tools/make_sample_voice.py"""
import math
import os
import struct
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "sample", "Data", "Voices", "tomas_hello.wav")
RATE = 8000
# Syllables: (start s, length s, pitch Hz, peak 0..1).
SYLLABLES = [(0.05, 0.22, 140, 0.8), (0.33, 0.18, 150, 0.55), (0.58, 0.30, 130, 0.9), (1.0, 0.2, 145, 0.5),
             (1.28, 0.26, 135, 0.85), (1.62, 0.35, 120, 0.7)]
LENGTH = 2.1


def sample(t):
    value = 0.0
    for start, length, pitch, peak in SYLLABLES:
        if start <= t < start + length:
            # A swell and fade; the wave is a softened square, so its loudness follows the envelope closely.
            envelope = peak * math.sin(math.pi * (t - start) / length)
            value += envelope * math.tanh(4 * math.sin(2 * math.pi * pitch * t))
    return max(-1.0, min(1.0, value))


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    frames = b"".join(struct.pack("<h", int(sample(i / RATE) * 32767)) for i in range(int(LENGTH * RATE)))
    with wave.open(OUT, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(frames)


if __name__ == "__main__":
    main()
