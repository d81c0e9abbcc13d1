#!/usr/bin/env python3
"""Redaction step benchmark: plain runs, session runs that create every
mapping and session runs that reuse them, over generated entities (persons,
e-mail addresses, masked IBANs, kept dates, redacted phone numbers; a third
of the values repeat) at growing entity counts. Prints the median of the
rounds, the spread, nanoseconds per entity, the time per n log n relative to
the smallest size and the peak memory. Plain and session runs are checked to
agree on entity and replacement counts before timing.

    .venv/bin/python bench/redaction/run.py [--build-dir DIR] [--rounds N] [--sizes 10000,50000,200000]
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-redaction"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--sizes", default="10000,50000,200000")
    args = parser.parse_args()
    exe = build_bench(args.build_dir, "vk_bench_redaction", os.path.join("anonymize-core", "src", "sessions"),
                      only="", with_tests=True)
    return subprocess.call([exe, "--rounds", str(args.rounds), "--sizes", args.sizes])


if __name__ == "__main__":
    sys.exit(main())
