#!/usr/bin/env python3
"""Regex engine benchmark: vk::regex against Python `re`.

Builds bench/regex (VK_BUILD_BENCH=ON), generates a deterministic 16 MiB text
with e-mail addresses, phone numbers, IBANs, card numbers and dates among
words (some of them non-ASCII), and times the five patterns as one set:
vk::regex as a multi-pattern regex (lazy DFA, the PikeVM alone, and a dense
DFA pair restored from its byte form, the prepared-artifact path), Python
`re` as one alternation of named groups; then the same five patterns each
between Unicode word boundaries. Checks that both find the same matches per
pattern and prints MB/s and the ratio.

Then shows linear time on the classic pathological patterns: (a|a)*b and
(a+)+$ over runs of "a" of growing length, against Python `re` on short runs.

    .venv/bin/python bench/regex/run.py [--build-dir DIR] [--repeats N]
"""
import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import ROOT, build_bench  # noqa: E402

TEXT_BYTES = 16 * 1024 * 1024

PATTERNS = [
    ("email", r"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}"),
    ("phone", r"\+\d{1,3}[ .-]?\(?\d{2,4}\)?[ .-]?\d{3,4}[ .-]?\d{3,4}"),
    ("iban", r"[A-Z]{2}\d{2}(?: ?[A-Z0-9]{4}){3,7}(?: ?[A-Z0-9]{1,3})?"),
    ("card", r"(?:\d{4}[ -]?){3}\d{4}"),
    ("date", r"\d{1,2}[./-]\d{1,2}[./-]\d{2,4}|\d{4}-\d{2}-\d{2}"),
]

WORDS = ("the of and to in is was for on that with as by at from this be or an are which it not have has "
         "contract party agreement section payment account number address street city between hereby "
         "Müller Straße Zürich François São Paulo Łódź Ελλάδα Москва 東京 naïve café").split()


def pii(rng):
    k = rng.randrange(5)
    if k == 0:
        user = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz.") for _ in range(rng.randint(3, 12))).strip(".") or "x"
        return f"{user}@{rng.choice(['example', 'mail', 'corp-net'])}.{rng.choice(['com', 'de', 'org'])}"
    if k == 1:
        return f"+{rng.randint(1, 99)} {rng.randint(10, 999)} {rng.randint(100, 9999)} {rng.randint(1000, 9999)}"
    if k == 2:
        body = "".join(rng.choice("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") for _ in range(16))
        return f"DE{rng.randint(10, 99)} " + " ".join(body[i:i + 4] for i in range(0, 16, 4))
    if k == 3:
        return " ".join(f"{rng.randint(0, 9999):04d}" for _ in range(4))
    return f"{rng.randint(1, 28)}.{rng.randint(1, 12)}.{rng.randint(1950, 2030)}"


def make_text(rng):
    parts, size = [], 0
    while size < TEXT_BYTES:
        w = pii(rng) if rng.random() < 0.01 else rng.choice(WORDS)
        if rng.random() < 0.05:
            w = str(rng.randint(0, 999))
        sep = rng.choice([" ", " ", " ", ", ", ". ", "\n"])
        s = w + sep
        parts.append(s)
        size += len(s.encode("utf-8"))
    data = "".join(parts).encode("utf-8")[:TEXT_BYTES]
    return data.decode("utf-8", errors="ignore")


def time_python(text, repeats, patterns):
    combined = re.compile("|".join(f"(?P<{name}>{pat})" for name, pat in patterns))
    names = [name for name, _ in patterns]
    best, counts = 1e300, None
    for _ in range(repeats):
        c = dict.fromkeys(names, 0)
        t = time.perf_counter()
        for m in combined.finditer(text):
            c[m.lastgroup] += 1
        best = min(best, time.perf_counter() - t)
        counts = [c[n] for n in names]
    return best, counts


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build-dir", default=os.path.join(ROOT, "build", "bench-regex"))
    ap.add_argument("--repeats", type=int, default=3)
    args = ap.parse_args()

    exe = build_bench(args.build_dir, "vk_bench_regex", os.path.join("search", "regex"))
    text = make_text(random.Random(20261214))
    size = len(text.encode("utf-8"))
    mb = size / 1e6
    print(f"text: {size} bytes, deterministic, {sum(1 for ch in text if ord(ch) > 127)} non-ASCII characters;"
          f" single thread; five patterns as one set")
    all_same = True
    # The second set wraps every pattern in Unicode word boundaries, which the
    # DFA decides on code points next to non-ASCII text.
    bounded = [(name, rf"\b(?:{pat})\b") for name, pat in PATTERNS]
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "text.txt")
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        for title, patterns in (("plain patterns", PATTERNS), ("patterns between \\b", bounded)):
            out = subprocess.run([exe, "set", path, str(args.repeats)] + [p for _, p in patterns],
                                 check=True, capture_output=True, text=True)
            cpp = json.loads(out.stdout)
            py_s, py_counts = time_python(text, args.repeats, patterns)
            print(f"\n{title}")
            print(f"  counts  " + "  ".join(f"{n}={c}" for (n, _), c in zip(patterns, cpp["auto"]["counts"])))
            dense = cpp["dense"]
            same = cpp["auto"]["counts"] == py_counts == cpp["pikevm"]["counts"]
            if "error" not in dense:
                same = same and dense["counts"] == py_counts
            all_same = all_same and same
            print(f"  same matches per pattern in vk (lazy DFA, PikeVM, dense DFA) and re: {'yes' if same else 'NO'}"
                  + ("" if same else f" re={py_counts} pikevm={cpp['pikevm']['counts']}"))
            print(f"  vk lazy DFA      {cpp['auto']['mb_s']:9.1f} MB/s   (build {cpp['auto']['build_ms']:.2f} ms)")
            if "error" in dense:
                print(f"  vk dense DFA     not built: {dense['error']}")
            else:
                print(f"  vk dense DFA     {dense['mb_s']:9.1f} MB/s   (build {dense['build_ms']:.2f} ms,"
                      f" {dense['bytes']} bytes for both DFAs)")
            print(f"  vk PikeVM only   {cpp['pikevm']['mb_s']:9.1f} MB/s")
            print(f"  Python re        {mb / py_s:9.1f} MB/s")
            print(f"  ratio vk / re    {cpp['auto']['mb_s'] / (mb / py_s):9.1f}x")

    print("\nlinear time on pathological patterns (one search each):")
    sizes = [1 << 20, 2 << 20, 4 << 20, 8 << 20]
    for pattern, suffix in ((r"(a|a)*b", "c"), (r"(a+)+$", "b")):
        out = subprocess.run([exe, "linear", pattern, "a", suffix] + [str(s) for s in sizes],
                             check=True, capture_output=True, text=True)
        rows = json.loads(out.stdout)
        print(f"  vk {pattern!r} on 'a'*n + {suffix!r}: " +
              ", ".join(f"n={r['bytes'] >> 20} MiB {r['seconds'] * 1000:.1f} ms ({r['mb_s']:.0f} MB/s)" for r in rows))
        cre = re.compile(pattern)
        cells = []
        for n in (16, 18, 20, 22):
            t = time.perf_counter()
            cre.search("a" * n + suffix)
            cells.append(f"n={n} {(time.perf_counter() - t) * 1000:.1f} ms")
        print(f"  re {pattern!r}: " + ", ".join(cells))
    return 0 if all_same else 1


if __name__ == "__main__":
    sys.exit(main())
