#!/usr/bin/env python3
"""Runs every fuzz target of a fuzz build for a given time, several at once.

Each target starts from its corpus in fuzz/corpus/<name>/ (left as it is),
seeds made from the demo's own files when a demo layout is given (--seeds),
and a scratch folder of its own in the build (new finds, kept between
runs), with the dictionary of its format from fuzz/dict/. Its temporary
files go to memory (/dev/shm) where there is some. A finding is a crash, a
leak, a timeout, running out of memory or any sanitizer report in the log,
even one the target lived through. At the end a table gives each target's
executions, executions a second, coverage and findings; the exit status is
1 when anything was found. --deep lets the targets of large formats grow
their inputs to 1 MB (the long run).
"""
import argparse
import concurrent.futures
import glob
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Text that only a sanitizer report or a failing fuzz target writes.
REPORT = re.compile(r"runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|==ERROR:|deadly signal|"
                    r"ERROR: libFuzzer")
FINDING_PREFIXES = ("crash-", "leak-", "timeout-", "oom-")

# The dictionary of each target's format (fuzz/dict/).
DICTIONARIES = {
    "archive": "archive.dict", "tool_list": "archive.dict", "tool_check": "archive.dict", "tool_unpack": "archive.dict",
    "avi": "riff.dict", "stream_video": "riff.dict", "wave": "riff.dict", "cinepak": "riff.dict",
    "bmp": "bmp.dict",
    "scene": "scene.dict", "save": "scene.dict", "slot": "scene.dict", "tool_scene_decompile": "scene.dict",
}

# The largest input of the formats that have large files, for --deep (each
# target refuses larger ones itself).
DEEP_MAX_LEN = {
    "archive": 1 << 20, "avi": 1 << 20, "stream_video": 1 << 20, "bmp": 1 << 20, "wave": 1 << 20,
    "scene": 1 << 20, "cinepak": 65536, "tool_list": 1 << 18, "tool_check": 1 << 18, "tool_unpack": 1 << 18,
    "tool_scene_decompile": 1 << 18,
}
SANITIZER_ENV = {
    "ASAN_OPTIONS": "halt_on_error=1:detect_leaks=1",
    "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1",
}


class Result:
    def __init__(self, name):
        self.name = name
        self.executions = 0
        self.coverage = 0
        self.features = 0
        self.findings = []
        self.seconds = 0
        self.status = 0
        self.log = ""


def targets(build):
    folder = os.path.join(build, "fuzz")
    if not os.path.isdir(folder):
        return []
    found = []
    for entry in sorted(os.listdir(folder)):
        path = os.path.join(folder, entry)
        if entry.endswith("_fuzz") and os.path.isfile(path) and os.access(path, os.X_OK):
            found.append((entry[: -len("_fuzz")], path))
    return found


# ---------------------------------------------------------------------------
# Seeds from the demo's own files.

def demo_files(layout, pattern, limit):
    """The demo's files below layout that match pattern, at most limit bytes each."""
    found = sorted(glob.glob(os.path.join(layout, pattern), recursive=True))
    return [path for path in found if os.path.getsize(path) <= limit]


def avi_frames(path, limit):
    """The payloads of the '00dc' chunks of an AVI file, at most limit bytes each."""
    data = open(path, "rb").read()
    frames, at = [], data.find(b"movi")
    while 0 <= at < len(data) - 8:
        chunk, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if chunk == b"00dc" and size <= limit:
            frames.append(data[at + 8:at + 8 + size])
        at = at + 8 + size + (size & 1) if chunk in (b"00dc", b"01wb") else at + 4
    return frames


def small_archive(layout):
    """An archive of a few of the demo's small resources, as pack lays one out."""
    entries = [("GAME", 0x00, os.path.join(layout, "GAME.SEQ"))]
    for name, key, pattern in (("CUR_0", 0x10, "IMG/CUR_0.BMP"), ("0S1", 0x30, "SND/0S1.WAV"),
                               ("INTRO", 0x40, "CAP/INTRO.TXT"), ("INTRO", 0x41, "CAP/EN/INTRO.TXT")):
        path = os.path.join(layout, pattern)
        if os.path.isfile(path):
            entries.append((name, key, path))
    directory, body, sector = bytearray(16384), bytearray(), 8
    for index, (name, key, path) in enumerate(entries):
        data = open(path, "rb").read()
        struct.pack_into("<8sB3sI", directory, 16 * index, name.encode(), key, sector.to_bytes(3, "little"),
                         len(data))
        body += data + bytes(-len(data) % 2048)
        sector += (len(data) + 2047) // 2048
    return bytes(directory + body)


def demo_seeds(layout, largest):
    """Per target, the seeds (name, bytes) made from the demo's layout, each
    at most largest bytes."""
    def files(pattern, limit):
        return [(os.path.relpath(path, layout).replace("/", "_"), open(path, "rb").read())
                for path in demo_files(layout, pattern, min(limit, largest))]
    videos = files("FMV/**/*.AVI", 1 << 20)
    frames = [("%s_%d" % (name, i), frame) for name, path in
              ((os.path.basename(p), p) for p in demo_files(layout, "FMV/**/*.AVI", 1 << 22))
              for i, frame in enumerate(avi_frames(path, min(65536, largest))[:8])]
    scenes = files("**/GAME.SEQ", 1 << 18)
    archive = [("demo_subset.wad", small_archive(layout))]
    captions = [(name, bytes(12) + text) for name, text in files("CAP/**/*.TXT", 1 << 10)]
    return {
        "bmp": files("IMG/**/*.BMP", 1 << 20), "wave": files("SND/**/*.WAV", 1 << 20),
        "avi": videos, "stream_video": videos, "cinepak": frames,
        "scene": scenes, "tool_scene_decompile": scenes,
        "archive": archive, "tool_list": archive, "tool_check": archive, "tool_unpack": archive, "caption": captions,
    }


def write_seeds(build, layout, largest):
    """Writes the demo's seeds into build/fuzz-seeds/<target>/, afresh."""
    root = os.path.join(build, "fuzz-seeds")
    shutil.rmtree(root, ignore_errors=True)
    if not layout:
        return root
    if not os.path.isdir(layout):
        print("fuzz: no demo layout in %s (make demo), the corpora alone" % layout, flush=True)
        return root
    for name, seeds in demo_seeds(layout, largest).items():
        os.makedirs(os.path.join(root, name), exist_ok=True)
        for seed_name, data in seeds:
            with open(os.path.join(root, name, seed_name), "wb") as out:
                out.write(data)
    return root


# ---------------------------------------------------------------------------

def run_target(build, name, program, seconds, seeds, deep, temporary):
    result = Result(name)
    scratch = os.path.join(build, "fuzz-scratch", name)
    findings = os.path.join(build, "fuzz-findings", name)
    corpus = os.path.join(ROOT, "fuzz", "corpus", name)
    for folder in (scratch, findings, corpus):
        os.makedirs(folder, exist_ok=True)
    before = set(os.listdir(findings))
    result.log = os.path.join(build, "fuzz-%s.log" % name)
    result.seconds = seconds
    options = ["-max_total_time=%d" % seconds, "-timeout=10", "-rss_limit_mb=2048", "-print_final_stats=1",
               "-artifact_prefix=%s/" % findings]
    if name in DICTIONARIES:
        options.append("-dict=" + os.path.join(ROOT, "fuzz", "dict", DICTIONARIES[name]))
    if deep and name in DEEP_MAX_LEN:
        options.append("-max_len=%d" % DEEP_MAX_LEN[name])
    folders = [scratch, corpus] + [f for f in [os.path.join(seeds, name)] if os.path.isdir(f)]
    command = [program] + options + folders
    environment = dict(os.environ, **SANITIZER_ENV)
    if temporary:
        environment["TMPDIR"] = temporary
    with open(result.log, "wb") as log:
        result.status = subprocess.call(command, stdout=log, stderr=subprocess.STDOUT, env=environment,
                                        stdin=subprocess.DEVNULL)
    with open(result.log, "r", errors="replace") as log:
        text = log.read()
    executions = re.findall(r"stat::number_of_executed_units:\s*(\d+)", text)
    if executions:
        result.executions = int(executions[-1])
    progress = re.findall(r"cov: (\d+) ft: (\d+)", text)
    if progress:
        result.coverage, result.features = int(progress[-1][0]), int(progress[-1][1])
    new_files = sorted(set(os.listdir(findings)) - before)
    result.findings = [os.path.join(findings, f) for f in new_files if f.startswith(FINDING_PREFIXES)]
    if REPORT.search(text) and not result.findings:
        result.findings.append("a sanitizer report in " + result.log)
    if result.status != 0 and not result.findings:
        result.findings.append("exit status %d, see %s" % (result.status, result.log))
    return result


def print_table(results):
    rows = [("target", "executions", "per second", "coverage", "features", "findings")]
    for r in results:
        rate = r.executions // r.seconds if r.seconds else 0
        rows.append((r.name, str(r.executions), str(rate), str(r.coverage), str(r.features), str(len(r.findings))))
    widths = [max(len(row[i]) for row in rows) for i in range(len(rows[0]))]
    for index, row in enumerate(rows):
        cells = [row[0].ljust(widths[0])] + [cell.rjust(width) for cell, width in zip(row[1:], widths[1:])]
        print("  ".join(cells))
        if index == 0:
            print("  ".join("-" * width for width in widths))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", help="the fuzz build folder")
    parser.add_argument("--seconds", type=int, default=20, help="time per target (default 20)")
    parser.add_argument("--jobs", type=int, default=2, help="targets run at once (default 2)")
    parser.add_argument("--seeds", help="the demo's loose-file layout, to seed the targets from its files")
    parser.add_argument("--deep", action="store_true", help="let the targets of large formats reach 1 MB inputs")
    args = parser.parse_args()

    found = targets(args.build)
    if not found:
        print("fuzz: no targets built in %s" % args.build)
        return 0
    jobs = max(1, args.jobs)
    print("fuzz: %d targets, %d s each, %d at once" % (len(found), args.seconds, jobs), flush=True)
    started = time.time()
    # The short run seeds from the demo's small files, the deep one from all
    # (a whole picture or video costs a target many times a small one).
    seeds = write_seeds(args.build, args.seeds, 1 << 20 if args.deep else 1 << 16)
    # The targets' temporary files (the Linux file layer's, molvo-tool's)
    # in memory: on a disk every flush of a save waits for it.
    temporary = tempfile.mkdtemp(prefix="molvo-fuzz-", dir="/dev/shm") if os.access("/dev/shm", os.W_OK) else None
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(run_target, args.build, name, program, args.seconds, seeds, args.deep, temporary)
                   for name, program in found]
        for future in concurrent.futures.as_completed(futures):
            r = future.result()
            print("fuzz: %s done, %s" % (r.name, "%d findings" % len(r.findings) if r.findings else "nothing found"),
                  flush=True)
            results.append(r)
    if temporary:
        shutil.rmtree(temporary, ignore_errors=True)
    results.sort(key=lambda r: r.name)
    print()
    print_table(results)
    print("\nfuzz: %.0f s in all" % (time.time() - started))
    failed = [r for r in results if r.findings]
    for r in failed:
        print("\nfuzz: %s found:" % r.name)
        for finding in r.findings:
            print("  " + finding)
        with open(r.log, "r", errors="replace") as log:
            tail = log.read().splitlines()[-40:]
        print("\n".join("  | " + line for line in tail))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
