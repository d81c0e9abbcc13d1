#!/usr/bin/env python3
"""Entity resolution benchmark: overlap resolution, span trimming, the label
and score filter, the confidence boost and the whole post-detection pipeline
over generated findings (persons, IBANs, addresses, organisations, dates,
multilingual names and places, phone numbers, e-mail addresses; several
sources per site, some overlapping) on a large text, at growing finding
counts. The "vs n log n" column is the time per n log n relative to the
smallest size: near 1.0 means the pass grows like n log n. Overlap
resolution is first checked against the plain quadratic sweep; a
disagreement fails the run.

    .venv/bin/python bench/resolution/run.py [--build-dir DIR] [--rounds N] [--sizes 25000,50000,...]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-resolution"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sizes", default="25000,50000,100000,200000")
    parser.add_argument("--check", type=int, default=20000, help="findings in the plain-sweep check (0: none)")
    args = parser.parse_args()
    exe = build_bench(args.build_dir, "vk_bench_resolution", os.path.join("anonymize-core", "src", "resolution"),
                      only="", with_tests=True)
    return subprocess.call([exe, "--rounds", str(args.rounds), "--sizes", args.sizes, "--check", str(args.check)])


if __name__ == "__main__":
    sys.exit(main())
