#!/usr/bin/env python3
"""Runs every fuzz target of a fuzz build for a given time, several at once.

Each target starts from its corpus in fuzz/corpus/<name>/ (left as it is)
and a scratch folder of its own in the build (new finds, kept between
runs). A finding is a crash, a leak, a timeout, running out of memory or
any sanitizer report in the log, even one the target lived through. At the
end a table gives each target's executions, coverage and findings; the
exit status is 1 when anything was found.
"""
import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# Text that only a sanitizer report or a failing fuzz target writes.
REPORT = re.compile(r"runtime error:|ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|==ERROR:|deadly signal|"
                    r"ERROR: libFuzzer")
FINDING_PREFIXES = ("crash-", "leak-", "timeout-", "oom-")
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


def run_target(build, name, program, seconds):
    result = Result(name)
    scratch = os.path.join(build, "fuzz-scratch", name)
    findings = os.path.join(build, "fuzz-findings", name)
    corpus = os.path.join(ROOT, "fuzz", "corpus", name)
    for folder in (scratch, findings, corpus):
        os.makedirs(folder, exist_ok=True)
    before = set(os.listdir(findings))
    result.log = os.path.join(build, "fuzz-%s.log" % name)
    command = [program, "-max_total_time=%d" % seconds, "-timeout=10", "-rss_limit_mb=2048",
               "-print_final_stats=1", "-artifact_prefix=%s/" % findings, scratch, corpus]
    environment = dict(os.environ, **SANITIZER_ENV)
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
    rows = [("target", "executions", "coverage", "features", "findings")]
    for r in results:
        rows.append((r.name, str(r.executions), str(r.coverage), str(r.features), str(len(r.findings))))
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
    args = parser.parse_args()

    found = targets(args.build)
    if not found:
        print("fuzz: no targets built in %s" % args.build)
        return 0
    jobs = max(1, args.jobs)
    print("fuzz: %d targets, %d s each, %d at once" % (len(found), args.seconds, jobs), flush=True)
    started = time.time()
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(run_target, args.build, name, program, args.seconds) for name, program in found]
        for future in concurrent.futures.as_completed(futures):
            r = future.result()
            print("fuzz: %s done, %s" % (r.name, "%d findings" % len(r.findings) if r.findings else "nothing found"),
                  flush=True)
            results.append(r)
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
