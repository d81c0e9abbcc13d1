#!/usr/bin/env python3
"""End-to-end redaction benchmarks, two tables.

The first is the default configuration (default_config.py: every detector
on, the quality corpus at 1, 4 and 16 MiB, the pathological texts, the Python
PII toolkit peer where it installs); see its docstring. The second, below:
PreparedSearch.redact_static_entities_json with six patterns against the same
job done naively in Python.

The corpus is deterministic prose with personal data mixed in (names after a
title, e-mail addresses, phone numbers, IBANs, dates, amounts), 1 MiB and
16 MiB, in two flavours: "ascii" (English prose, sparse: about one entity per
three sentences) and "multilingual" (accented and CJK words and names,
dense: more than one entity per sentence).

The baseline uses Python's `re` with the same patterns: one finditer per
pattern, overlaps dropped (leftmost, then longest, then earlier pattern),
placeholders numbered per label and value while skipping placeholder tokens
already in the text, the redacted text built by a replace loop, and the result
written as JSON. Before timing, the entity spans of both are compared; the run
fails when they differ.

Each engine runs in a fresh process so that its peak memory (max RSS) is its
own. Printed: median seconds of the rounds, spread (min-max), MB/s, peak RSS,
and the native/baseline speed ratio.

    .venv/bin/python bench/e2e/run.py [--sizes 1,16] [--rounds N] [--default-sizes 1,4,16]
        [--no-default]
"""
import argparse
import json
import os
import random
import re
import resource
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import run_worker, timed_rounds  # noqa: E402

MIB = 1024 * 1024
MONTHS = ["January", "February", "March", "April", "May", "June", "July", "August",
          "September", "October", "November", "December"]

# (label, pattern): written so that Python's `re` and the module's engine
# accept them with the same meaning (explicit ASCII classes, no \b or \d).
RULES = [
    ("person", r"(?:Mr|Ms|Mrs|Dr)\. [A-ZÀ-Þ][a-zà-ÿ]+(?: [A-ZÀ-Þ][a-zà-ÿ]+)?"),
    ("email", r"[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}"),
    ("phone", r"\+[0-9]{1,3}(?: [0-9]{2,4}){2,4}"),
    ("iban", r"[A-Z]{2}[0-9]{2}(?: [A-Z0-9]{4}){3,7}(?: [A-Z0-9]{1,3})?"),
    ("date", r"[0-9]{1,2} (?:" + "|".join(MONTHS) + r") [0-9]{4}"),
    ("amount", r"(?:EUR|GBP|USD) [0-9]{1,3}(?:,[0-9]{3})*(?:\.[0-9]{2})?"),
]

WORDS = ("the of and to in a is that for it as was with be by on not he this are or his from "
         "at which but have an they you were her she there been one all we their has would "
         "when if so no will more out up into do any your what some could them other than "
         "then its only new also after first two how our work because over such even most "
         "contract payment invoice account agreement party parties notice schedule service "
         "delivery period term clause obligation liability report meeting project office").split()
WORDS_MULTI = WORDS[:60] + ("straße größe über café naïve façade señor año ação coração "
                            "契約 支払い 請求書 会議 報告 東京 大阪 서울 계약 회의 Москва договор "
                            "счёт Αθήνα σύμβαση").split()
FIRST = ["Anna", "Daniel", "Eleanor", "Tobias", "Margaret", "Liam", "Sofia", "Omar", "Priya",
         "Lucas"]
LAST = ["Berg", "Okafor", "Vance", "Brandt", "Hollis", "Nguyen", "Rossi", "Kowalski", "Silva",
        "Larsen"]
# Names whose letters all fall in the person pattern's Latin-1 classes.
FIRST_MULTI = FIRST + ["Zoë", "José", "Ångström", "Øyvind", "Ülkü", "Élodie", "Çelik"]
LAST_MULTI = LAST + ["Müller", "Gómez", "Sørensen", "Ñúñez"]
DOMAINS = ["example.com", "mail.example.org", "corp-example.co.uk", "example.de"]


def make_entity(rng, multilingual):
    first = FIRST_MULTI if multilingual else FIRST
    last = LAST_MULTI if multilingual else LAST
    kind = rng.randrange(6)
    if kind == 0:
        return f"{rng.choice(['Mr.', 'Ms.', 'Dr.'])} {rng.choice(first)} {rng.choice(last)}"
    if kind == 1:
        return f"{rng.choice(FIRST).lower()}.{rng.choice(LAST).lower()}@{rng.choice(DOMAINS)}"
    if kind == 2:
        return f"+{rng.randint(1, 99)} {rng.randint(10, 999)} {rng.randint(100, 999)} " \
               f"{rng.randint(1000, 9999)}"
    if kind == 3:
        groups = " ".join(f"{rng.randint(0, 9999):04d}" for _ in range(4))
        return f"{rng.choice(['GB', 'DE', 'FR', 'NL'])}{rng.randint(10, 99)} {groups} " \
               f"{rng.randint(10, 99)}"
    if kind == 4:
        return f"{rng.randint(1, 28)} {rng.choice(MONTHS)} {rng.randint(1990, 2030)}"
    return f"{rng.choice(['EUR', 'GBP', 'USD'])} {rng.randint(1, 999)},{rng.randint(0, 999):03d}.00"


def make_corpus(size_bytes, flavour, seed=20251214):
    rng = random.Random(seed)
    multilingual = flavour == "multilingual"
    words = WORDS_MULTI if multilingual else WORDS
    density = 1.4 if multilingual else 0.35  # entities per sentence
    parts, size = [], 0
    while size < size_bytes:
        sentence = [rng.choice(words) for _ in range(rng.randint(8, 18))]
        sentence[0] = sentence[0].capitalize()
        count = int(density) + (rng.random() < density - int(density))
        # At least one word between two entities, so no pattern runs on into
        # the next entity.
        for at in sorted(rng.sample(range(1, len(sentence)), count), reverse=True):
            sentence.insert(at, make_entity(rng, multilingual))
        if rng.random() < 0.02:  # a token that looks like a placeholder already
            sentence.append(f"[EMAIL_{rng.randint(1, 9)}]")
        text = " ".join(sentence) + ". "
        parts.append(text)
        size += len(text.encode("utf-8"))
    corpus = "".join(parts).encode("utf-8")[:size_bytes]
    return corpus.decode("utf-8", errors="ignore")


def config_json():
    return json.dumps({
        "regex_patterns": [{"kind": "regex", "pattern": p} for _, p in RULES],
        "slices": {"regex": {"start": 0, "end": len(RULES)}},
        "regex_meta": [{"label": label, "score": 0.9} for label, _ in RULES],
    })


# ---------------------------------------------------------------- the naive twin

TOKEN = re.compile(r"\[[^\[\]\s]+_[1-9][0-9]*\]")


class NaiveRedactor:
    def __init__(self):
        self.patterns = [(label, re.compile(p)) for label, p in RULES]

    def entities(self, text):
        found = []
        for order, (label, pattern) in enumerate(self.patterns):
            for m in pattern.finditer(text):
                found.append((m.start(), -m.end(), order, label))
        found.sort()
        kept, last_end = [], -1
        for start, neg_end, _, label in found:
            if start >= last_end:
                kept.append((start, -neg_end, label))
                last_end = -neg_end
        return kept

    def redact_json(self, text):
        entities = self.entities(text)
        taken = set(TOKEN.findall(text))
        counters, placeholders, out, redaction_map, pos = {}, {}, [], [], 0
        for start, end, label in entities:
            value = text[start:end]
            key = (label, value)
            if key not in placeholders:
                prefix = label.upper()
                n = counters.get(prefix, 0)
                while True:
                    n += 1
                    candidate = f"[{prefix}_{n}]"
                    if candidate not in taken:
                        break
                counters[prefix] = n
                placeholders[key] = candidate
                redaction_map.append({"placeholder": candidate, "original": value})
            out.append(text[pos:start])
            out.append(placeholders[key])
            pos = end
        out.append(text[pos:])
        return json.dumps({
            "resolved_entities": [{"start": s, "end": e, "label": label, "text": text[s:e]}
                                  for s, e, label in entities],
            "redaction": {"redacted_text": "".join(out), "redaction_map": redaction_map,
                          "entity_count": len(entities)},
        }, ensure_ascii=False, separators=(",", ":"))


# ---------------------------------------------------------------- workers


def worker(engine, size_mib, flavour, rounds):
    text = make_corpus(size_mib * MIB, flavour)
    if engine == "native":
        import velkor_anonymize._native as native
        search = native.PreparedSearch(config_json())
        # The untimed first run also compiles whatever the engines build lazily.
        spans = [(e.start, e.end, e.label)
                 for e in search.redact_static_entities(text, None).resolved_entities]
        run = lambda: search.redact_static_entities_json(text, None)  # noqa: E731
    else:
        naive = NaiveRedactor()
        spans = naive.entities(text)
        run = lambda: naive.redact_json(text)  # noqa: E731
    times = timed_rounds(run, rounds)
    peak_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps({"times": times, "peak_kib": peak_kib, "spans": spans}))


def measure(engine, size_mib, flavour, rounds):
    return run_worker(__file__, engine, size_mib, flavour, rounds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1,16", help="corpus sizes in MiB")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--default-sizes", default="1,4,16", help="corpus sizes in MiB of the default configuration")
    parser.add_argument("--no-default", action="store_true", help="only the six-pattern table")
    parser.add_argument("--worker", nargs=4, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        engine, size, flavour, rounds = args.worker
        worker(engine, int(size), flavour, int(rounds))
        return 0

    failed = False
    if not args.no_default:
        print("== default configuration ==", flush=True)
        failed = subprocess.run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                              "default_config.py"),
                                 "--sizes", args.default_sizes, "--pathological", "--peer"]).returncode != 0
        print("\n== six patterns against Python's re ==", flush=True)

    print(f"{'corpus':22} {'engine':9} {'median s':>9} {'spread s':>17} {'MB/s':>8} "
          f"{'peak RSS':>9} {'entities':>9}")
    for size in (int(s) for s in args.sizes.split(",")):
        for flavour in ("ascii", "multilingual"):
            results = {e: measure(e, size, flavour, args.rounds) for e in ("native", "baseline")}
            name = f"{size} MiB {flavour}"
            for engine, r in results.items():
                median = statistics.median(r["times"])
                print(f"{name:22} {engine:9} {median:9.4f} "
                      f"{min(r['times']):8.4f}-{max(r['times']):<8.4f} "
                      f"{size * MIB / 1e6 / median:8.1f} {r['peak_kib'] / 1024:7.0f}MB "
                      f"{len(r['spans']):9}")
            same = [tuple(s) for s in results["native"]["spans"]] == \
                [tuple(s) for s in results["baseline"]["spans"]]
            ratio = statistics.median(results["baseline"]["times"]) / \
                statistics.median(results["native"]["times"])
            print(f"{'':22} native is {ratio:.1f}x the baseline; entity spans "
                  f"{'agree' if same else 'DIFFER'}")
            failed |= not same
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
