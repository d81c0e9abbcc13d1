#!/usr/bin/env python3
"""Prepared search: engine-family build time, and the family search of one
text on the calling thread against one thread per family.

Builds bench/prepared (VK_BUILD_BENCH=ON) and runs it; the benchmark itself
checks that both searches return the same matches and fails otherwise. The
speed-up is the ratio of the two medians on the same prepared search and text.

    .venv/bin/python bench/prepared/run.py [--build-dir DIR] [--rounds N] [--text-bytes N] [--deny-list N]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-prepared"))
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--text-bytes", type=int, default=1 << 20)
    parser.add_argument("--deny-list", type=int, default=20000)
    args = parser.parse_args()
    exe = build_bench(args.build_dir, "prepared_bench", "prepared", only="")
    subprocess.run([exe, "--rounds", str(args.rounds), "--text-bytes", str(args.text_bytes),
                    "--deny-list", str(args.deny_list)], check=True)


if __name__ == "__main__":
    main()
