#!/usr/bin/env python3
"""Writes the sample game's opening movie, sample/Data/Movies/opening.mpg: three seconds at 320 x 180 (the game
shows it four times as large) of the sun going down over the meadow and its path, fading in from black, then
turning into the title's own picture (meadow.png, as make_sample_images.py draws it), on which it ends, so that the
title comes in on the picture the movie left; with a soft two-note chime. MPEG-1 video and MP2 sound in an MPEG-1
program stream, made by ffmpeg from frames and a tone computed here: python3 tools/make_sample_movie.py"""
import math
import os
import struct
import subprocess
import tempfile
import wave

import make_sample_images

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "sample", "Data", "Movies")
WIDTH, HEIGHT, FPS, FRAMES = 320, 180, 25, 75
HORIZON = 112


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def pixel(x, y, t):
    """The colour at x y when the movie is t (0 to 1) through."""
    if y < HORIZON:
        # The sky darkens from late afternoon to dusk; the sun sinks toward the hills.
        top = mix((90, 130, 200), (40, 50, 120), t)
        low = mix((250, 210, 150), (240, 140, 100), t)
        colour = mix(top, low, y / HORIZON)
        sun_y = 40 + 70 * t
        d = math.hypot(x - 220, y - sun_y)
        if d <= 16:
            colour = (255, 240, 200)
        elif d <= 30:
            colour = mix((255, 230, 180), colour, (d - 16) / 14)
        return colour
    # The meadow, its path winding toward the horizon, darker as the light goes.
    depth = (y - HORIZON) / (HEIGHT - HORIZON)
    grass = mix((110, 170, 80), (60, 120, 50), depth)
    centre = 160 + 40 * math.sin(depth * 3.0)
    if abs(x - centre) <= 4 + 50 * depth * depth:
        grass = (205, 185, 140)
    return mix(grass, (30, 40, 60), t * 0.5)


# The last frames: from TURN_START on the scene turns into the title's picture, which the last HOLD frames show.
TURN_START, HOLD = 52, 4


def title_picture():
    """The title's meadow at the movie's size: each pixel the mean of 4 x 4 samples of the 1280 x 720 scene."""
    scale = make_sample_images.GAME_W // WIDTH
    picture = []
    for y in range(HEIGHT):
        row = []
        for x in range(WIDTH):
            total = [0.0, 0.0, 0.0]
            for dy in range(scale):
                for dx in range(scale):
                    c = make_sample_images.meadow(x * scale + dx + 0.5, y * scale + dy + 0.5)
                    total = [total[i] + c[i] for i in range(3)]
            row.append(tuple(v / (scale * scale) for v in total))
        picture.append(row)
    return picture


def frames(path):
    title = title_picture()
    with open(path, "wb") as out:
        for f in range(FRAMES):
            t = f / (FRAMES - 1)
            # Fade in over the first half second; turn into the title's picture over the last second.
            light = min(1.0, f / 12)
            turn = min(1.0, max(0.0, (f - TURN_START) / (FRAMES - HOLD - TURN_START)))
            row = bytearray()
            for y in range(HEIGHT):
                for x in range(WIDTH):
                    r, g, b = mix(pixel(x, y, t), title[y][x], turn)
                    row += bytes((int(r * light), int(g * light), int(b * light)))
            out.write(row)


def chime(path):
    """Two soft bell notes, each fading out, over the movie's three seconds."""
    rate = 44100
    with wave.open(path, "wb") as w:
        w.setnchannels(2)
        w.setsampwidth(2)
        w.setframerate(rate)
        data = bytearray()
        for i in range(FRAMES * rate // FPS):
            s = i / rate
            value = 0.0
            for start, freq in ((0.3, 659.25), (1.3, 523.25)):
                if s >= start:
                    value += 0.35 * math.exp(-2.5 * (s - start)) * math.sin(2 * math.pi * freq * (s - start))
            data += struct.pack("<h", int(max(-1.0, min(1.0, value)) * 20000)) * 2
        w.writeframes(bytes(data))


def main():
    os.makedirs(OUT, exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        video = os.path.join(tmp, "opening.rgb")
        audio = os.path.join(tmp, "opening.wav")
        frames(video)
        chime(audio)
        subprocess.run(["ffmpeg", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt", "rgb24", "-s",
                        f"{WIDTH}x{HEIGHT}", "-r", str(FPS), "-i", video, "-i", audio, "-c:v", "mpeg1video", "-b:v",
                        "80k", "-c:a", "mp2", "-b:a", "48k", "-fflags", "+bitexact", "-flags:v", "+bitexact",
                        "-flags:a", "+bitexact", "-f", "mpeg", os.path.join(OUT, "opening.mpg")], check=True)


if __name__ == "__main__":
    main()
