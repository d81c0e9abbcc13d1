#!/usr/bin/env python3
"""Literal search benchmark: the C++ matcher against pyahocorasick.

Builds bench/literal (VK_BUILD_BENCH=ON), generates a deterministic word
list and a 16 MiB text, and times, for 10,000 and 100,000 words, a
case-folded whole-word search with both. Prints MB/s and the ratio.

It then times the threaded paths of the engine layer on the same words and
text, with the words cut into --groups slices: one split literal engine whose
parts are searched by its own workers, and one engine per slice searched by
the parallel engine driver. Each is shown beside the same work on one thread,
with its speed-up over the single-engine search and its worker count. A
threaded result that differs from the single-threaded one fails the run.

    .venv/bin/python bench/literal/run.py [--build-dir DIR] [--repeats N] [--groups N]
"""
import argparse
import json
import os
import random
import subprocess
import sys
import tempfile
import time

import ahocorasick

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402

TEXT_BYTES = 16 * 1024 * 1024
SIZES = (10_000, 100_000)
SYLLABLES = [c + v for c in "bcdfghjklmnprstvwz" for v in "aeiou"] + ["str", "ch", "th", "qu", "sch"]


def make_words(count, rng):
    """Distinct pseudo-dictionary words of two to four syllables."""
    words, seen = [], set()
    while len(words) < count:
        w = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4)))
        if rng.random() < 0.3:
            w += rng.choice(["s", "er", "ing", "ed"])
        if w not in seen:
            seen.add(w)
            words.append(w)
    return words


def make_text(words, rng):
    """Words from the list (some capitalised or upper-case) mixed with other
    words, glued words and punctuation, cut to TEXT_BYTES."""
    parts, size = [], 0
    while size < TEXT_BYTES:
        r = rng.random()
        if r < 0.45:
            w = rng.choice(words)
        elif r < 0.55:
            w = rng.choice(words) + rng.choice(words)  # not a whole word
        else:
            w = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(1, 3)))
        c = rng.random()
        if c < 0.2:
            w = w.capitalize()
        elif c < 0.25:
            w = w.upper()
        sep = rng.choice([" ", " ", " ", ", ", ". ", "\n"])
        parts.append(w + sep)
        size += len(w) + len(sep)
    return "".join(parts)[:TEXT_BYTES]


def is_word(ch):
    return ch.isalnum()


def time_pyahocorasick(words, text, repeats):
    t0 = time.perf_counter()
    a = ahocorasick.Automaton()
    for i, w in enumerate(words):
        a.add_word(w.lower(), (i, len(w)))
    a.make_automaton()
    build_s = time.perf_counter() - t0

    def raw():
        n = 0
        for _ in a.iter(text.lower()):
            n += 1
        return n

    def whole_word():
        low = text.lower()
        n, size = 0, len(low)
        for end, (_, length) in a.iter(low):
            start = end - length + 1
            if (start == 0 or not is_word(low[start - 1])) and (end + 1 == size or not is_word(low[end + 1])):
                n += 1
        return n

    results = {"build_s": build_s}
    for name, fn, reps in (("raw", raw, repeats), ("whole_word", whole_word, 1)):
        best, count = 1e300, 0
        for _ in range(reps):
            t = time.perf_counter()
            count = fn()
            best = min(best, time.perf_counter() - t)
        results[name + "_s"] = best
        results[name + "_matches"] = count
    return results


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-literal"))
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--groups", type=int, default=4, help="parts of the split engine, engines of the parallel search")
    args = ap.parse_args()

    exe = build_bench(args.build_dir, "vk_bench_literal", os.path.join("search", "literal"))
    rng = random.Random(20261214)
    all_words = make_words(max(SIZES), rng)
    with tempfile.TemporaryDirectory() as tmp:
        print(f"text: {TEXT_BYTES} bytes, deterministic; single thread unless a worker count is shown",
              flush=True)
        for count in SIZES:
            words = all_words[:count]
            text = make_text(words, random.Random(count))
            wpath, tpath = os.path.join(tmp, "words.txt"), os.path.join(tmp, "text.txt")
            with open(wpath, "w", encoding="utf-8") as f:
                f.write("\n".join(words) + "\n")
            with open(tpath, "w", encoding="utf-8") as f:
                f.write(text)
            out = subprocess.run([exe, wpath, tpath, str(args.repeats), str(args.groups)], capture_output=True,
                                 text=True)
            if out.returncode != 0:
                sys.stderr.write(out.stderr)
                print(f"{count} words: vk_bench_literal failed with exit status {out.returncode}", file=sys.stderr)
                return 1
            cpp = json.loads(out.stdout)
            py = time_pyahocorasick(words, text, args.repeats)
            mb = TEXT_BYTES / 1e6
            print(f"\n{count} words")
            print(f"  vk build              {cpp['build_s']*1000:8.1f} ms   ({cpp['slots']} slots, "
                  f"{cpp['automaton_bytes']/1e6:.1f} MB)")
            print(f"  pyahocorasick build   {py['build_s']*1000:8.1f} ms")
            print(f"  vk literal_find       {cpp['find_all_mb_s']:8.1f} MB/s  ({cpp['find_all_matches']} whole-word matches)")
            print(f"  vk engine search      {cpp['engine_mb_s']:8.1f} MB/s  ({cpp['engine_matches']} selected matches)")
            print(f"  pyahocorasick iter    {mb/py['raw_s']:8.1f} MB/s  ({py['raw_matches']} matches, lower() + iter,"
                  f" no whole-word test)")
            print(f"  pyahocorasick + words {mb/py['whole_word_s']:8.1f} MB/s  ({py['whole_word_matches']} whole-word"
                  f" matches, test in Python)")
            print(f"  ratio engine / pyahocorasick iter  {cpp['engine_mb_s']/(mb/py['raw_s']):.2f}x")
            print(f"  ratio engine / pyahocorasick words {cpp['engine_mb_s']/(mb/py['whole_word_s']):.2f}x")
            print(f"  threaded, words in {cpp['groups']} slices ({cpp['processors']} online processors;"
                  f" speed-up over vk engine search; matches equal the single-threaded ones)")
            for label, key, workers in (("split parts, 1 thread", "split_seq", 1),
                                        ("split literal engine", "split", cpp["split_workers"]),
                                        ("engines, 1 thread", "engines_seq", 1),
                                        ("search_engines_parallel", "engines", cpp["parallel_workers"])):
                print(f"  {label:25} {cpp[key + '_mb_s']:8.1f} MB/s  {cpp['engine_s']/cpp[key + '_s']:5.2f}x"
                      f"  {workers} worker{'s' if workers != 1 else ''}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
