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
from common import ROOT  # noqa: E402


def build(build_dir):
    """Configures a Release build with the C++ tests (the benchmark is built
    with them) and builds the benchmark alone."""
    subprocess.run(
        ["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
         "-DVK_BUILD_TESTS=ON", "-DVK_BUILD_MODULE=OFF"],
        check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j4", "--target", "vk_bench_resolution"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build_dir, "anonymize-core", "src", "resolution", "vk_bench_resolution")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-resolution"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sizes", default="25000,50000,100000,200000")
    parser.add_argument("--check", type=int, default=20000, help="findings in the plain-sweep check (0: none)")
    args = parser.parse_args()
    exe = build(args.build_dir)
    return subprocess.call([exe, "--rounds", str(args.rounds), "--sizes", args.sizes, "--check", str(args.check)])


if __name__ == "__main__":
    sys.exit(main())
