#!/usr/bin/env python3
"""Support-data build benchmark: a large generated configuration with every
one of the nine sections filled, built by the parallel frame and by the same
builders one after another. Reports each part's build time, the whole
build, the slowest part, the ratio of the two (near 1.0: the build takes
about as long as its slowest part) and the speed-up over the sequential
builders; the item counts of both builds must agree.

    .venv/bin/python bench/support/run.py [--build-dir DIR] [--rounds N] [--scale F]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-support"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0)
    args = parser.parse_args()
    exe = build_bench(args.build_dir, "vk_bench_support", os.path.join("anonymize-core", "src", "support"),
                      only="", with_tests=True)
    return subprocess.call([exe, "--rounds", str(args.rounds), "--scale", str(args.scale)])


if __name__ == "__main__":
    sys.exit(main())
