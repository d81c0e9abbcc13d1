#!/usr/bin/env python3
"""Search speed against native peers: this project's literal matcher and
regex set beside Hyperscan and RE2 in one C++ process (bench/native).

Builds vk_bench_native (VK_BUILD_BENCH=ON; RE2 and Hyperscan are linked when
installed, see scripts/install.sh --bench) and prints its table: MB/s as the
median of interleaved rounds, their spread, build time, peak memory of the
build and of one search, matches, and this project's speed over each peer's.
Exits non-zero when an engine's matches differ from this project's.

    .venv/bin/python bench/native/run.py [--build-dir DIR] [--rounds N] [--mib N]
        [--nested-kib N] [--budget SECONDS] [--only literal,regex,nested]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-native"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--mib", type=float, default=8)
    parser.add_argument("--nested-kib", type=int, default=1024)
    parser.add_argument("--budget", type=float, default=60)
    parser.add_argument("--only", default="literal,regex,nested")
    # bench/run.py hands every benchmark the same arguments; others' are ignored.
    args, _ = parser.parse_known_args()
    exe = build_bench(args.build_dir, "vk_bench_native", os.path.join("bench", "native"))
    return subprocess.call([exe, "--rounds", str(args.rounds), "--mib", str(args.mib), "--nested-kib",
                            str(args.nested_kib), "--budget", str(args.budget), "--only", args.only])


if __name__ == "__main__":
    sys.exit(main())
