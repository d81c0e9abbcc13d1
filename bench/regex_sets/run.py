#!/usr/bin/env python3
"""Regex-set differential sweep: many random small pattern sets searched by
compile_regex_set + regex_set_find (through vk_backtrack_probe) against the
oracle of tests/regex_set_oracle.py, which searches each pattern alone with
Python's `regex` under the set's selection rules. CI runs 1,500 cases with
seed 0 (tests/test_regex_differential.py); this runs more, with other seeds.
Each case is searched twice: as regex_set_find searches it, and with the
look-arounds searched as sets of offsets from the start (the probe's "L").
On texts the oracle cannot read (ill-formed bytes; non-ASCII text under the
ASCII word-boundary rule) the two searches are compared with each other; on
text with characters the engine's \\w and the set's boundary rule read
differently, each search of a conditioned set, and the search of a plain one,
with the union of its patterns' matches searched alone, where those do not
meet.
Prints the disagreements (at most --show) and exits non-zero on any.

    .venv/bin/python bench/regex_sets/run.py [--build-dir DIR] [--count N] [--seed N] [--show N]
"""
import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tests"))
from common import ROOT, build_bench  # noqa: E402
from regex_probes import Probe  # noqa: E402
import regex_set_oracle  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-regex-sets"))
    parser.add_argument("--count", type=int, default=50000)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--show", type=int, default=20)
    # bench/run.py hands every benchmark the same arguments; others' are ignored.
    args, _ = parser.parse_known_args()
    exe = build_bench(args.build_dir, "vk_backtrack_probe", os.path.join("search", "regex_set"), with_tests=True)
    probe = Probe(exe)
    started = time.monotonic()
    try:
        failures = regex_set_oracle.sweep(probe, args.seed, args.count)
        failures += [f"(by sets) {line}" for line in regex_set_oracle.sweep(probe, args.seed, args.count, "L")]
        for kind in ("bytes", "ascii"):
            failures += [f"({kind}) {line}"
                         for line in regex_set_oracle.sweep_other_texts(probe, args.seed, args.count, kind)]
        for source, flags in (("c", ""), ("c", "L"), ("p", "")):
            failures += [f"(two rules{' by sets' if flags else ''}{', plain' if source == 'p' else ''}) {line}"
                         for line in regex_set_oracle.sweep_alone_union(probe, args.seed, args.count, flags,
                                                                        source)[0]]
    finally:
        probe.close()
    for line in failures[:args.show]:
        print(line)
    print(f"regex sets: {7 * args.count - len(failures)} of {7 * args.count} searches agree (seed {args.seed}, "
          f"{time.monotonic() - started:.0f} s)")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
