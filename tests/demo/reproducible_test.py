#!/usr/bin/env python3
"""Builds a sample of the demo's resources twice, in two folders, with a
different number of jobs and of threads allowed to the converters, and
checks that the game files and the archive packed from them come out byte
for byte the same.

    reproducible_test.py MOLVO_TOOL WORK

The sample covers each kind of generator: a rendered item (preview sheet and
keyed icon), a painted scene, the button sheet with its text, the frame, a
pointer, the glyph sheet, a picture painted once for both languages' texts,
a synthesised effect, a spoken line and a video of two pieces with its
synthesised soundtrack.
"""

import filecmp
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "demo"))
sys.dont_write_bytecode = True

import build_demo  # noqa: E402
import paint       # noqa: E402


def build_sample(tool, work, jobs, threads):
    if os.path.isdir(work):
        shutil.rmtree(work)
    build_demo.ENVIRONMENT["OMP_NUM_THREADS"] = threads
    build_demo.ENVIRONMENT["MAGICK_THREAD_LIMIT"] = threads
    with build_demo.Build(tool, work, jobs, False) as build:
        build.item(5)
        build.picture("SHORE", paint.shore)
        build.interface()
        build.picture("CUR_5", lambda out: paint.pointer(out, 5))
        build.installer_picture("FONT", paint.font_sheet)
        build.picture_in_languages("TODO", paint.todo, paint.todo_text)
        build.effect("SPLASH")
        build.voice("SEA", 0)
        build.voice("SEA", 1)
        build.cellar_loop("CELLARV", False)
        build.run([tool, "pack", build.layout, os.path.join(work, "sample.wad")])
    files = ["sample.wad"]
    for root, _, names in os.walk(work):
        for name in names:
            path = os.path.join(root, name)
            relative = os.path.relpath(path, work)
            if relative.split(os.sep)[0] in ("layout", "installer"):
                files.append(relative)
    return sorted(files)


def main():
    tool, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    first = build_sample(tool, os.path.join(work, "one"), 1, "1")
    second = build_sample(tool, os.path.join(work, "second-build"), 3, "4")
    failures = []
    if first != second:
        failures.append("the two builds made different files: %s" % sorted(set(first) ^ set(second)))
    for relative in first:
        a, b = os.path.join(work, "one", relative), os.path.join(work, "second-build", relative)
        if os.path.exists(b) and not filecmp.cmp(a, b, shallow=False):
            failures.append("%s differs between the two builds" % relative)
    expected = {os.path.join("layout", "IMG", n) for n in ("P5.BMP", "I5.BMP", "SHORE.BMP", "BTNS.BMP", "FRAME.BMP",
                                                          "OPT.BMP", "CUR_5.BMP", "TODO.BMP", os.path.join("EN", "TODO.BMP"))}
    expected |= {os.path.join("layout", "FMV", "CELLARV.AVI"), os.path.join("layout", "SND", "CELLARV.WAV")}
    missing = expected - set(first)
    if missing:
        failures.append("not built: %s" % sorted(missing))
    for failure in failures:
        print("FAIL " + failure)
    if not failures:
        print("ok   %d files built twice, the same bytes" % len(first))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
