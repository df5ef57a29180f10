#!/usr/bin/env python3
"""molvo-tool decode on a ten-minute MS ADPCM sound (made by ffmpeg, 22050 Hz
mono, 6.6 MB), against ffmpeg decoding the same file to raw 16-bit samples.
Prints the best of a few runs of each, the samples per second and the ratio.

usage: bench-tool-decode.py BUILD_DIR [RUNS]
"""
import os
import subprocess
import sys
import tempfile
import time


def best_time(command, runs):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    build = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    tool = os.path.join(build, "molvo-tool")
    with tempfile.TemporaryDirectory(prefix="molvo-tool-decode-bench-") as folder:
        sound = os.path.join(folder, "LONG.WAV")
        subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=22050:duration=600,volume=0.5",
                        "-ac", "1", "-c:a", "adpcm_ms", sound], check=True)
        ours_out = os.path.join(folder, "ours.raw")
        theirs_out = os.path.join(folder, "theirs.raw")
        ours = best_time([tool, "decode", sound, ours_out], runs)
        theirs = best_time(["ffmpeg", "-v", "error", "-y", "-threads", "1", "-i", sound,
                            "-f", "s16le", theirs_out], runs)
        samples = os.path.getsize(ours_out) // 2
    print("tool decode 10 min sound: ours %.3f s (%.0f M samples/s), ffmpeg %.3f s (%.0f M samples/s), ratio %.2fx"
          % (ours, samples / ours / 1e6, theirs, samples / theirs / 1e6, theirs / ours))


if __name__ == "__main__":
    main()
