#!/usr/bin/env python3
"""Regex-set search per pattern: each pattern of an assembled configuration
(identifier regexes, custom regexes, a Unicode word-boundary name pattern)
compiled as its own set, as the prepared search builds them, and searched
over the prepared-search benchmark's multilingual text.

Builds bench/search (VK_BUILD_BENCH=ON) and prints, per pattern, the match
count, the median of rounds in microseconds and MB/s, then the total.

    .venv/bin/python bench/search/run.py [--build-dir DIR] [--rounds N] [--text-bytes N]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-search"))
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--text-bytes", type=int, default=1 << 20)
    args = parser.parse_args()
    exe = build_bench(args.build_dir, "vk_bench_search", os.path.join("search", "regex_set"))
    subprocess.run([exe, "--rounds", str(args.rounds), "--text-bytes", str(args.text_bytes)], check=True)


if __name__ == "__main__":
    main()
