#!/usr/bin/env python3
"""Regex-set linearity: each shape that once read a long run again from each
of its starts, searched (through vk_backtrack_probe) over a run of n and of
2n characters. Prints the seconds of both (best of a few rounds) and their ratio, which stays
near 2 for a search linear in the text and near 4 for a quadratic one.

    .venv/bin/python bench/regex_sets/linearity.py [--build-dir DIR | --probe PATH] [--scale F] [--rounds N]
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

# (patterns, run of the text repeated, text after the run, repetitions at n).
# The first four are searched linearly by their candidates and checks; the
# others read a run again from each rejected candidate's next start until
# those re-reads pass a bound (eight per byte of the text plus 64 KiB, a
# fixed cost that dominates short runs), from where their look-arounds are
# computed once as sets of offsets and the patterns run on the linear-time
# engine: a look-ahead without a bound whose body holds look-around, a
# look-behind before a core with its own \B, look-around inside a core or
# after an opening flag group, nested look-around, \Z, and atomic groups
# (answered once per offset by the backtracking engine's outcomes, also with
# a loop whose body may match empty, and with more groups without a bound on
# their length than their answers at every offset would fit, each keeping
# the offsets where its body may still end, and a lazy
# core checked by the backtracking engine on windows that grow up to the
# run's end); the same
# look-behind shape over text that is not valid UTF-8 (where the sets take
# the search from its start: a short look-behind whose candidates are
# short as well, over a run of ill-formed bytes, too), and over non-ASCII
# text under the ASCII word-boundary rule (a fifth field: the set's flags);
# and a run whose end the engine's \b and the set's boundary rule read
# differently ("\u00b2" is a number but no \w), where every match the sets
# find would fail the pattern's end flag: alone, and beside a pattern with
# other flags (each pattern's flags read as sets at its own edges). After
# the atomic groups, runs on such text where every search reads the set's
# edges: look-behinds failing along a run, and a plain set whose second
# pattern runs on to the run's end from each start the first one's edge
# refuses while the third matches there; the same plain sets on ASCII text,
# where the searches ask no edges unless made to (under the ASCII rule the
# reads from each refused start go uncounted, and the engine's own searches
# bound them, as below); and a set whose second pattern is asked alone at
# each start the first one's edge refuses, its greedy part reading on to
# the run's end from each. Last, the engine's own leftmost-first searches
# reading on past each short match to the run's end (an earlier
# alternative or a greedy part that runs on from every start, also inside
# a loop whose body may match nothing).
# A fifth field "L" has the look-around sets take the search from its
# start: there each pattern's next match is kept until the search passes
# its start, so a core that runs on from every start another pattern's
# match leaves is read once.
SHAPES = [
    (["(?<=a)\\d[a1]*(?=[a1]*\\.(?!x))"], "a1", " a1.", 20000),
    (["(?<=x)\\d\\B[a1]*\\b"], "1a", " x1a", 20000),
    (["(?<=x)\\d[a1]*\\b"], "1a", " x1a", 20000),
    (["(?i)(?<=x)\\d[a1]*\\b"], "1a", " x1a", 20000),
    (["(?<=a)\\d[a1]*(?=[a1]*(?!x)\\.)"], "a1", " a1.", 100000),
    (["(?<=ab)\\d\\B[a1]*\\b"], "1a", " ab1a", 100000),
    (["(?:(?<=x)\\d|y)[a1]*\\b"], "1a", " x1a", 100000),
    (["(?i)(?<!a)\\d[a1]*\\b"], "a1", " 1a", 100000),
    (["(?:a|(?=1(?<!a(?=1)))1)[a1]+\\b"], "1a", " a1a", 100000),
    (["\\d[a1]*(?=[a1]*\\.\\Z)"], "1a", " 1a.", 100000),
    (["(?<=ab)\\d\\B[a1]*\\b"], "1a", b" ab1a\xff", 100000),
    (["(?<=ab)\\d"], b"1a\xff", b"", 100000),
    (["(?<=ab)\\d\\B[a1]*\\b"], "1a", " ab1a\u00e9", 100000, "a"),
    (["(?<!b)\\d\\B[a1]*\\b"], "1a", "\u00b2", 100000),
    (["(?<!b)\\d\\B[a1]*\\b", "(?<!b)x"], "1a", "\u00b2", 100000),
    (["(?<=a)(?>\\d)[a1]*(?=!)"], "a1", " a1!", 100000),
    (["(?<=a)(?>\\d(?>[a1]+)|1)[a1]*!"], "a1", " a1", 100000),
    # The checks before the switch run the group's loop, which the
    # backtracking engine reads slowly: a fixed cost of about 0.3 s, hence n.
    (["(?<=a)(?>\\d)(?:[a1]|b?)*(?=!)"], "a1", " a1!", 1000000),
    (["(?<=a)(?>\\d+?)(?>[a1]+?){100}(?=!)"], "a1", " a1!", 100000),
    # 201 groups whose answers alternate from offset to offset, each keeping
    # only the offsets where a body begun further back may still end: groups
    # that read a byte, groups that read on to the run's end, and such
    # groups holding a group.
    (["(?<=a)(?>1[a1]*)(?:(?>1+?)a){200}"], "a1", "", 50000),
    (["(?<=a)(?>1[a1]*)(?:(?:(?>1[a1]*)|1)a){200}"], "a1", "", 50000),
    (["(?<=a)(?>1[a1]*)(?:(?:(?>(?>1)[a1]*)|1)a){200}"], "a1", "", 50000),
    # A lazy core the backtracking engine checks, whose look-ahead reads
    # past the window around each candidate: its runs on larger windows
    # count toward the same switch.
    (["(?i)(?<!x)\\d[^ ]+?(?=!)"], "1a", " 1a!", 100000),
    # Short matches whose check's look-ahead reads past its window, which an
    # empty branch then satisfies: their confirmations read on to the
    # text's end and count toward the switch as well.
    (["(?<!xy)\\w+(?=[^.]*\\.|)"], "word ", "", 20000),
    (["(?<!xy)\\d(?=[a1]*!|)"], "1a", "", 64000),
    (["(?<=a)\\d\\b", "(?<=a)\\d[a1 ]*!"], "a1a1 ", "\u00b2", 40000),
    (["(?<=a)\\d\\b", "(?<=a)\\d[a1 ]*!"], "a1a1 ", "\u00b2", 40000, "L"),
    (["(?<=1)a1", "(?<=a)1[a1]*!"], "1a", "1!", 16000, "L"),
    (["(?<=x)\\w+\\b(?=\\.)"], "a\u0301", "\u00b2", 100000),
    (["\\b\\d", "\\d[a1\u00bd]*!", "\\d"], "\u00bd1", "", 4000),
    (["\\d\\b", "\\d[a1]*!", "\\d"], "1a", "", 80000),
    (["\\b\\d", "\\d[a1]*!", "\\d"], "a1", "", 20000, "a"),
    (["\\b\\d", "\\d(?:[a1\u00bd]*!)?"], "\u00bd1", "", 4000),
    (["\\d(?:[a1\u00bd]*!)?"], "\u00bd1", "", 4000),
    # The engine's own leftmost-first search reading on past each short
    # match to the run's end (an earlier alternative or a greedy part that
    # runs on from every start): past a bound on those reads the answer at
    # every start is computed once, backwards.
    (["(?<=a)(?:\\d[a1 ]*!|\\d\\b)"], "a1a1 ", "", 8000),
    (["\\d[a1 ]*!", "\\d"], "a1a1 ", "", 16000),
    (["\\d(?:[a1\u00bd]*!)?"], "\u00bd1", "", 16000),
    (["\\d(?:[a1 ]?)*!|\\d\\b"], "a1a1 ", "", 16000),
]


def search_seconds(probe, patterns, flags, text, rounds):
    """The least wall-clock seconds one search of `text` took over `rounds`
    (a round trip through the probe; the text's transfer is linear)."""
    best = None
    for _ in range(rounds):
        start = time.perf_counter()
        probe.ask("set", flags, patterns, text)
        spent = time.perf_counter() - start
        best = spent if best is None else min(best, spent)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-regex-sets"))
    parser.add_argument("--probe", help="a built vk_backtrack_probe to use instead of building one")
    parser.add_argument("--scale", type=float, default=1.0, help="factor on every shape's n")
    parser.add_argument("--rounds", type=int, default=3)
    args, _ = parser.parse_known_args()
    exe = args.probe or build_bench(args.build_dir, "vk_backtrack_probe", os.path.join("search", "regex_set"),
                                    with_tests=True)
    probe = Probe(exe)
    try:
        print(f"{'patterns':40} {'n s':>8} {'2n s':>8} {'ratio':>6}")
        for patterns, unit, tail, n, *flags in SHAPES:
            n = max(1, int(n * args.scale))
            flags = flags[0] if flags else "-"
            if isinstance(tail, bytes) and isinstance(unit, str):
                unit = unit.encode("utf-8")
            times = [search_seconds(probe, patterns, flags, unit * k + tail, args.rounds) for k in (n, 2 * n)]
            ratio = times[1] / times[0] if times[0] > 0 else float("inf")
            label = " ".join(patterns) + ("" if flags == "-" else f" ({flags})") + (" +0xFF" if isinstance(tail, bytes) else "")
            print(f"{label:40} {times[0]:8.3f} {times[1]:8.3f} {ratio:6.1f}", flush=True)
    finally:
        probe.close()
    print("ratio: 2 is linear in the run, 4 quadratic")
    return 0


if __name__ == "__main__":
    sys.exit(main())
