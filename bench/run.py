#!/usr/bin/env python3
"""Runs every benchmark under bench/ in turn; extra arguments go to each.
The first, native, prints the table against RE2 and Hyperscan."""
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
BENCHMARKS = ("native", "literal", "regex", "regex_sets", "e2e", "search_artifacts", "artifacts", "packages", "quality")


def main():
    failed = 0
    for name in BENCHMARKS:
        print(f"== {name}", flush=True)
        failed |= subprocess.call([sys.executable, os.path.join(HERE, name, "run.py"), *sys.argv[1:]])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
