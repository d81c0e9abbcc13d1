#!/usr/bin/env python3
"""Diagnostics cost of a detection run: no collector, summary, detailed.

Builds bench/exec (VK_BUILD_BENCH=ON) and runs the same detection run over
the same text and matches three ways. Natively it reports heap allocations
per run; under callgrind (when valgrind is installed) it reports the
instructions each run executes, which, unlike time, is exact and repeatable.
The check: without a collector the run allocates nothing for events (its
allocations per extra finding stay below a detailed collector's), and the
event functions execute only their test for a collector (at most 200
instructions per run, whatever the number of findings). A failed check fails
the benchmark.

    .venv/bin/python bench/exec/run.py [--build-dir DIR] [--matches N]
"""
import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402


EVENT_FUNCTIONS = ("push_diagnostics_event", "push_caller_retained_count", "push_redaction_events",
                   "push_timed_event", "forward_new_events")


def instruction_counts(exe, matches):
    """For the last of three rounds under callgrind: instructions per run and
    the inclusive instructions of the event functions, by mode."""
    if shutil.which("valgrind") is None or shutil.which("callgrind_annotate") is None:
        return None
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "cg.out")
        subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", f"--callgrind-out-file={out}",
                        exe, "--matches", str(matches), "--rounds", "3"],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        dumps = sorted(glob.glob(out + ".*"), key=lambda path: int(path.rsplit(".", 1)[1]))
        counts = {}
        for path in dumps[-3:]:
            name, total = None, None
            with open(path) as f:
                for line in f:
                    if line.startswith("desc: Trigger: Client Request: "):
                        name = line.rsplit(":", 1)[1].strip()
                    elif line.startswith("totals:"):
                        total = int(line.split()[1])
            annotated = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", path],
                                       check=True, capture_output=True, text=True).stdout
            events = 0
            for line in annotated.splitlines():
                if any(f"vk::core::{fn}(" in line for fn in EVENT_FUNCTIONS):
                    events += int(line.split()[0].replace(",", ""))
            counts[name] = (total, events)
        return counts


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-exec"))
    parser.add_argument("--matches", type=int, default=1000)
    args = parser.parse_args()
    exe = build_bench(args.build_dir, "exec_bench", os.path.join("anonymize-core", "src", "exec"),
                      only="unicode;json;errors;search;config;payloads;prepared;anonymize-core;identifiers")

    ok = True
    allocations = {}
    for matches in (1, args.matches):
        report = json.loads(subprocess.run([exe, "--matches", str(matches), "--rounds", "3"], check=True,
                                           capture_output=True, text=True).stdout)
        last = report["runs"][-1]
        allocations[matches] = last
        print(f"{matches:>6} matches, {report['text_bytes']:>8} bytes: allocations per run "
              f"none {last['none'][0]}, summary {last['summary'][0]} ({last['summary'][1]} events), "
              f"detailed {last['detailed'][0]} ({last['detailed'][1]} events)")
    # Without a collector the only allocations that grow with the matches are
    # the findings' own (label and text copies); compare per finding.
    small, large = allocations[1], allocations[args.matches]
    none_growth = (large["none"][0] - small["none"][0]) / max(1, large["findings"] - small["findings"])
    detailed_growth = (large["detailed"][0] - small["detailed"][0]) / max(1, large["findings"] - small["findings"])
    print(f"allocations per extra finding: none {none_growth:.2f}, detailed {detailed_growth:.2f}")
    if not none_growth < detailed_growth:
        print("FAIL: a run without a collector allocates for events")
        ok = False

    counts = instruction_counts(exe, args.matches)
    if counts is None:
        print("instructions: valgrind not installed, skipped")
    else:
        for mode in ("none", "summary", "detailed"):
            total, events = counts[mode]
            print(f"instructions per run ({args.matches} matches), {mode:>8}: {total:>9} in all, "
                  f"{events:>7} in event functions")
        # Without a collector the event functions only test for it: a handful
        # of instructions per call site, whatever the number of findings.
        if counts["none"][1] > 200:
            print("FAIL: a run without a collector spends instructions on events")
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
