#!/usr/bin/env python3
"""Makes the sample game's background music, sample/Data/BGM/theme.ogg: an eight-second loop of soft
arpeggiated chords, synthesised here and encoded with oggenc (vorbis-tools). The output is committed, so the
sample and CI never run this; run it again only to change the music.
"""
import math
import os
import struct
import subprocess
import tempfile
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "sample", "Data", "BGM", "theme.ogg")
RATE = 22050
BEAT = 0.25  # seconds per arpeggio note
# Four chords of four notes (Hz), each chord played twice through; the loop is 4 x 8 x BEAT = 8 s long.
CHORDS = [
    (261.63, 329.63, 392.00, 523.25),  # C
    (220.00, 261.63, 329.63, 440.00),  # A minor
    (174.61, 220.00, 261.63, 349.23),  # F
    (196.00, 246.94, 293.66, 392.00),  # G
]
LENGTH = len(CHORDS) * 8 * BEAT


def sample(t):
    chord = CHORDS[int(t / (8 * BEAT)) % len(CHORDS)]
    note = chord[int(t / BEAT) % 4]
    local = t % BEAT
    pluck = math.exp(-6 * local) * math.sin(2 * math.pi * note * t)
    # A quiet pad of the chord's root underneath, so the loop never falls silent.
    pad = 0.15 * math.sin(2 * math.pi * chord[0] / 2 * t)
    return 0.45 * pluck + pad


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        wav = os.path.join(tmp, "theme.wav")
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            frames = bytearray()
            for i in range(int(LENGTH * RATE)):
                frames += struct.pack("<h", int(max(-1.0, min(1.0, sample(i / RATE))) * 20000))
            w.writeframes(bytes(frames))
        subprocess.run(["oggenc", "-Q", "-q", "-1", "--serial", "3", "-o", OUT, wav], check=True)


if __name__ == "__main__":
    main()
