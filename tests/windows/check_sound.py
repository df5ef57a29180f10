#!/usr/bin/env python3
"""Checks a captured sound file for tones.

usage: check_sound.py FILE.wav HZ [HZ ...]

FILE.wav is what the ALSA file device wrote while a program played (mono or
stereo 16-bit PCM; the size fields may be unfinished, so everything after the
data chunk header is read). Each HZ must dominate at least one quarter second
of the sound. Exit code 0 when every tone is found, 1 when one is missing,
2 when the file cannot be read.
"""
import math
import struct
import sys


def read_wave(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a WAVE file")
    at, rate, channels, bits, samples = 12, 0, 0, 0, None
    while at + 8 <= len(data):
        chunk, size = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        if chunk == b"fmt ":
            tag, channels, rate, _, _, bits = struct.unpack("<HHIIHH", data[at + 8:at + 24])
            if tag != 1 or bits != 16:
                raise ValueError("not 16-bit PCM")
        elif chunk == b"data":
            raw = data[at + 8:]
            raw = raw[:len(raw) - len(raw) % (2 * channels)]
            values = struct.unpack("<%dh" % (len(raw) // 2), raw)
            samples = [sum(values[i:i + channels]) / channels for i in range(0, len(values), channels)]
            break
        at += 8 + size + (size & 1)
    if samples is None or rate == 0:
        raise ValueError("no sound data")
    return rate, samples


def tone_share(window, rate, hz):
    """The share of the window's energy at hz (Goertzel), 0..1."""
    k = 2.0 * math.cos(2.0 * math.pi * hz / rate)
    s1 = s2 = 0.0
    for x in window:
        s1, s2 = x + k * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - k * s1 * s2
    energy = sum(x * x for x in window)
    return 0.0 if energy == 0 else 2.0 * power / (len(window) * energy)


def main():
    if len(sys.argv) < 3 or sys.argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(sys.argv) > 1 else 2
    try:
        rate, samples = read_wave(sys.argv[1])
    except (OSError, ValueError, struct.error) as error:
        print("check_sound: %s: %s" % (sys.argv[1], error), file=sys.stderr)
        return 2
    size = rate // 4
    windows = [samples[i:i + size] for i in range(0, len(samples) - size + 1, size)]
    loud = [w for w in windows if max(abs(x) for x in w) > 500]
    missing = []
    for hz in map(float, sys.argv[2:]):
        best = max((tone_share(w, rate, hz) for w in loud), default=0.0)
        print("check_sound: %g Hz: best share %.2f over %d loud windows of %.1f s of sound"
              % (hz, best, len(loud), len(samples) / rate))
        if best < 0.5:
            missing.append(hz)
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main())
