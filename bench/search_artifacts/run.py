#!/usr/bin/env python3
"""Search artifacts: restoring literal matchers and regex sets from their
prepared bytes against building them from the patterns, in the same run.

Builds bench/search_artifacts (VK_BUILD_BENCH=ON), generates 100,000
dictionary words (syllable words, some with diacritics) and a 4 MiB text,
writes the artifacts once (prepare), then runs build and load each in a
fresh process for --rounds rounds:
  literal, whole words: a case-folding whole-word matcher over the words
  literal, plain:       the same without whole words (main and overlap automata)
  regex:                a hundred regex rows in sets of eight
The two processes search the text with everything they built or restored and
print a digest of every match; the run fails when the digests differ.
Printed: median of rounds (ms), spread (min..max), load as a share of build,
peak memory of each process, and the artifact sizes.

    .venv/bin/python bench/search_artifacts/run.py [--build-dir DIR] [--rounds N] [--words N]
"""
import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402

TEXT_BYTES = 4 * 1024 * 1024
SYLLABLES = [c + v for c in "bcdfghjklmnprstvwz" for v in "aeiouäéöü"] + ["str", "ch", "th", "qu", "sch"]
FILLER = ("Rechnung INV-20931 vom 3. März 2024, IBAN DE44 5001 0517 5407 3249 31, Tel. +49 30 1234 5678, "
          "mail jan.novak@example.cz, le 12 juillet 2023 EUR 1.250,00 ref. no. 88231; ")


def make_words(count, rng):
    words, seen = [], set()
    while len(words) < count:
        w = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4)))
        if w not in seen:
            seen.add(w)
            words.append(w)
    return words


def make_text(words, rng):
    parts, size = [], 0
    while size < TEXT_BYTES:
        r = rng.random()
        w = rng.choice(words) if r < 0.4 else FILLER if r < 0.45 else rng.choice(SYLLABLES)
        if rng.random() < 0.2:
            w = w.capitalize()
        parts.append(w + " ")
        size += len(w.encode()) + 1
    return "".join(parts)


def run(exe, *args):
    out = subprocess.run([exe, *args], capture_output=True, text=True)
    if out.returncode != 0:
        sys.stderr.write(out.stderr)
        raise SystemExit(f"vk_bench_search_artifacts {args[0]} failed with exit status {out.returncode}")
    return json.loads(out.stdout)


def fmt(times):
    ms = [t * 1000 for t in times]
    return f"{statistics.median(ms):9.1f} ms  ({min(ms):.1f}..{max(ms):.1f})"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-search-artifacts"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--words", type=int, default=100_000)
    args = ap.parse_args()

    exe = build_bench(args.build_dir, "vk_bench_search_artifacts", os.path.join("search", "regex_set"))
    rng = random.Random(20261214)
    words = make_words(args.words, rng)
    text = make_text(words, random.Random(7))
    with tempfile.TemporaryDirectory() as tmp:
        wpath, tpath = os.path.join(tmp, "words.txt"), os.path.join(tmp, "text.txt")
        with open(wpath, "w", encoding="utf-8") as f:
            f.write("\n".join(words) + "\n")
        with open(tpath, "w", encoding="utf-8") as f:
            f.write(text)
        prep = run(exe, "prepare", wpath, tmp)
        build = run(exe, "build", wpath, tmp, str(args.rounds), tpath)
        load = run(exe, "load", wpath, tmp, str(args.rounds), tpath)
    if build["digest"] != load["digest"]:
        raise SystemExit(f"matches differ: build digest {build['digest']}, load digest {load['digest']}")
    print(f"{args.words} words, {len(text.encode())} text bytes, {args.rounds} rounds; "
          "median (min..max); matches of build and load agree")
    for label, key, size in (("literal, whole words", "literal_whole_words_s",
                              prep["literal_whole_words.bin"]["bytes"]),
                             ("literal, plain", "literal_plain_s", prep["literal_plain.bin"]["bytes"]),
                             ("regex, 100 rows", "regex_s", prep["regex"]["bytes"])):
        b, lo = statistics.median(build[key]), statistics.median(load[key])
        print(f"  {label:22} build {fmt(build[key])}   load {fmt(load[key])}   load/build {lo / b * 100:5.1f}%"
              f"   artifact {size / 1e6:.1f} MB")
    r = prep["regex"]
    print(f"  regex containers: {r['sets']} sets, {r['entries']} entries, {r['entries_with_dfas']} with dense DFAs")
    print(f"  one-off prepare: literal {prep['literal_whole_words.bin']['prepare_s'] * 1000:.0f} + "
          f"{prep['literal_plain.bin']['prepare_s'] * 1000:.0f} ms, regex {r['prepare_s'] * 1000:.0f} ms")
    print(f"  peak memory: build {build['peak_rss_kb'] / 1024:.0f} MiB, load {load['peak_rss_kb'] / 1024:.0f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
