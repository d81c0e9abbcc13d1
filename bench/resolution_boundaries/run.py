#!/usr/bin/env python3
"""Boundary resolution benchmark: the word index of a 16 MiB text and the
boundary pass over 12,500 to 100,000 generated findings on it (partial words,
overlaps of other labels, same-label neighbours, caller findings, field
labels inside person names). The "vs n log n" column is the time per n log n
relative to the smallest size: near 1.0 means the pass grows like n log n.
The pass is first checked against its slow twin (character walks and full
scans); a disagreement fails the run.

    .venv/bin/python bench/resolution_boundaries/run.py [--build-dir DIR] [--rounds N] [--sizes 12500,...]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-resolution-boundaries"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--text-mib", type=int, default=16)
    parser.add_argument("--sizes", default="12500,25000,50000,100000")
    parser.add_argument("--check", type=int, default=3000, help="findings in the slow-twin check (0: none)")
    args = parser.parse_args()
    exe = build_bench(args.build_dir, "vk_bench_resolution_boundaries",
                      os.path.join("anonymize-core", "src", "boundaries"), only="", with_tests=True)
    return subprocess.call([exe, "--rounds", str(args.rounds), "--text-mib", str(args.text_mib),
                            "--sizes", args.sizes, "--check", str(args.check)])


if __name__ == "__main__":
    sys.exit(main())
