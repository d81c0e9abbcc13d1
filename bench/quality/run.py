#!/usr/bin/env python3
"""Detection quality and speed of the default configuration.

The default configuration is the one `assemble_static_search_config_json`
builds from the compiled-in rule data with every detector switched on, every
label kept and every language in scope (the pipeline below, the same as
examples/demo.py). It redacts a seeded corpus of letters, contracts, invoices
and e-mails in English, German, French, Spanish, Italian and Dutch (corpus.py)
whose personal-data spans are known.

Matching (span overlap): a found entity and a gold span match when their
labels fall in the same gold class (ENGINE_TO_GOLD) and their code-point
ranges share at least one character. Per class:
  precision = found entities that match some gold span / found entities
  recall    = gold spans matched by some found entity  / gold spans
  F1        = harmonic mean of the two
  exact     = share of matched gold spans that some found entity covers with
              exactly the same start and end (low means boundary trouble:
              words swallowed or left over).
Found entities whose label has no gold class (country, case number, url, ...)
are counted apart and not scored.

Speed: end-to-end MB/s of `redact_static_entities` on the corpus documents
joined into one text of --mib MiB, median of --rounds after one warm-up call
(the first call on a new PreparedSearch also builds lazy engine state; its
time is printed apart), with the stage timings of the summary diagnostics.
Build time: assembly to JSON, PreparedSearch from JSON, package writing and
PreparedSearch from the package. No peer runs here: the detectors a user
would compare with (named-entity models) need model downloads; bench/e2e
compares the engine with Python's `re` on the same job.

Needs Faker, Babel and python-stdnum (pip install Faker Babel python-stdnum).

    .venv/bin/python bench/quality/run.py [--docs N] [--mib M] [--rounds R] [--seed S]
        [--quality-only] [--list LABEL ...]

--quality-only scores the corpus and skips the timings; --list LABEL prints
every missed gold span and every false hit of that gold label.
"""
import argparse
import collections
import json
import os
import statistics
import sys
import time

# Faker draws some values (town names among them) in set order, which string
# hashing randomises per process; a fixed hash seed makes the corpus the same
# in every run.
if os.environ.get("PYTHONHASHSEED") != "0":
    os.execve(sys.executable, [sys.executable] + sys.argv, {**os.environ, "PYTHONHASHSEED": "0"})

try:
    import corpus
except ImportError as missing:  # Faker, Babel or python-stdnum absent
    sys.exit(f"bench/quality needs Faker, Babel and python-stdnum ({missing}): pip install Faker Babel python-stdnum")

import velkor_anonymize._native as native

DEFAULT_PIPELINE = {
    "workspaceId": "bench", "labels": [], "threshold": 0.5, "enableTriggerPhrases": True, "enableRegex": True,
    "enableNameCorpus": True, "enableDenyList": True, "enableGazetteer": True, "enableConfidenceBoost": True,
    "enableCoreference": True, "enableHotwordRules": True,
}

NATIONAL = ("national identification number", "tax identification number", "social security number",
            "identity card number", "passport number", "birth number")
ENGINE_TO_GOLD = {label: label for label in corpus.GOLD_LABELS}
ENGINE_TO_GOLD.update({label: "national identifier" for label in NATIONAL})
ENGINE_TO_GOLD["date of birth"] = "date"


def overlaps(a, b):
    return a[0] < b[1] and b[0] < a[1]


def score(docs, search):
    """Per gold class: counts of found, found matching, gold, gold matched, gold matched exactly;
    plus the unscored labels and the worst misses and false hits for the report."""
    counts = collections.defaultdict(lambda: collections.Counter())
    unscored = collections.Counter()
    misses, false_hits = collections.defaultdict(list), collections.defaultdict(list)
    for lang, kind, text, gold in docs:
        found = []
        for e in search.redact_static_entities(text, None).resolved_entities:
            cls = ENGINE_TO_GOLD.get(e.label)
            if cls is None:
                unscored[e.label] += 1
            else:
                found.append((e.start, e.end, cls))
        for f in found:
            c = counts[f[2]]
            c["found"] += 1
            if any(g[2] == f[2] and overlaps(f, g) for g in gold):
                c["found_ok"] += 1
            else:
                false_hits[f[2]].append(f"{lang}/{kind}: {text[f[0]:f[1]]!r}")
        for g in gold:
            c = counts[g[2]]
            c["gold"] += 1
            hits = [f for f in found if f[2] == g[2] and overlaps(f, g)]
            if hits:
                c["gold_ok"] += 1
                c["exact"] += any(f[0] == g[0] and f[1] == g[1] for f in hits)
            else:
                misses[g[2]].append(f"{lang}/{kind}: {text[g[0]:g[1]]!r}")
    return counts, unscored, misses, false_hits


def print_quality(counts, unscored, misses, false_hits, examples):
    print(f"{'label':22} {'gold':>5} {'found':>5} {'prec':>6} {'recall':>6} {'F1':>6} {'exact':>6}")
    for cls in corpus.GOLD_LABELS:
        c = counts[cls]
        p = c["found_ok"] / c["found"] if c["found"] else 0.0
        r = c["gold_ok"] / c["gold"] if c["gold"] else 0.0
        f1 = 2 * p * r / (p + r) if p + r else 0.0
        exact = c["exact"] / c["gold_ok"] if c["gold_ok"] else 0.0
        print(f"{cls:22} {c['gold']:5} {c['found']:5} {p:6.3f} {r:6.3f} {f1:6.3f} {exact:6.3f}")
    print("unscored labels found: " + ", ".join(f"{k} {v}" for k, v in unscored.most_common()))
    if examples:
        for cls in corpus.GOLD_LABELS:
            for what, table in (("missed", misses), ("false", false_hits)):
                if table[cls]:
                    print(f"  {cls} {what} ({len(table[cls])}): " + "; ".join(table[cls][:examples]))


def timed(fn, *args):
    start = time.perf_counter()
    value = fn(*args)
    return value, time.perf_counter() - start


def build_times(rounds):
    pipeline = json.dumps(DEFAULT_PIPELINE)
    rows = collections.defaultdict(list)
    for _ in range(rounds):
        config_json, t = timed(native.assemble_static_search_config_json, pipeline, None, None)
        rows["assemble config JSON"].append(t)
        rows["PreparedSearch(config_json)"].append(timed(native.PreparedSearch, config_json)[1])
        try:
            package, t = timed(native.prepare_static_search_package_bytes, config_json)
            rows["package bytes from JSON"].append(t)
            rows["assemble package bytes"].append(timed(native.assemble_static_search_package_bytes,
                                                        pipeline, None, None)[1])
            rows["from_prepared_package_bytes"].append(
                timed(native.PreparedSearch.from_prepared_package_bytes, package)[1])
            rows["from_trusted_prepared_package_bytes"].append(
                timed(native.PreparedSearch.from_trusted_prepared_package_bytes, package)[1])
        except Exception as error:  # report and go on: the package path is measured when it works
            rows[f"package path failed: {error}"].append(0.0)
    print(f"\nbuild of the default configuration ({len(config_json) / 1e6:.1f} MB JSON"
          + (f", package {len(package) / 1e6:.1f} MB" if "package" in locals() else "") + f"), {rounds} rounds:")
    for name, times in rows.items():
        print(f"  {name:38} median {statistics.median(times) * 1e3:8.1f} ms  "
              f"(min {min(times) * 1e3:.1f}, max {max(times) * 1e3:.1f})")
    return config_json


def speed(config_json, docs, mib, rounds):
    joined = "\n\n".join(text for _, _, text, _ in docs)
    size = mib * 1024 * 1024
    text = (joined * (size // len(joined.encode()) + 1))
    text = text.encode()[:size].decode("utf-8", "ignore")
    n_bytes = len(text.encode())
    fresh = native.PreparedSearch(config_json)
    _, first = timed(fresh.redact_static_entities, text, None)
    times = [timed(fresh.redact_static_entities, text, None)[1] for _ in range(rounds)]
    med = statistics.median(times)
    print(f"\nend to end on {n_bytes / 1e6:.2f} MB ({mib} MiB of the corpus): first call {first:.2f} s "
          f"({n_bytes / 1e6 / first:.2f} MB/s); then median {med:.2f} s = {n_bytes / 1e6 / med:.2f} MB/s "
          f"(min {min(times):.2f}, max {max(times):.2f}, {rounds} rounds)")
    events = json.loads(fresh.redact_static_entities_summary_diagnostics_json(text, None))["diagnostics"]["events"]
    steps = [e for e in events if e.get("scope") in ("step", "total") and e.get("phase") != "prepare"]
    steps.sort(key=lambda e: -e["elapsed_us"])
    print("slowest stages (summary diagnostics): " + ", ".join(
        f"{e['stage']} {e['elapsed_us'] / 1e3:.0f} ms" for e in steps[:10]))
    slots = [e for e in events if e.get("scope") == "slot" and e.get("phase") == "search"]
    slots.sort(key=lambda e: -e["elapsed_us"])
    meta = json.loads(config_json)["regex_meta"]
    print("slowest regex rows: " + ", ".join(
        f"#{e['pattern']} {meta[e['pattern']]['label'] if e['stage'] == 'search.regex' else e['stage']} "
        f"{e['elapsed_us'] / 1e3:.0f} ms ({e['count']} hits)" for e in slots[:5]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--docs", type=int, default=240, help="documents in the quality corpus")
    parser.add_argument("--mib", type=int, default=1, help="size of the speed text")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seed", type=int, default=20251214)
    parser.add_argument("--examples", type=int, default=4, help="misses and false hits shown per label")
    parser.add_argument("--quality-only", action="store_true",
                        help="score the corpus only: no build timings, no speed run")
    parser.add_argument("--list", metavar="LABEL", action="append", default=[],
                        help="print every miss and false hit of this gold label, one a line (repeatable)")
    args = parser.parse_args()

    docs = list(corpus.documents(args.docs, args.seed))
    if args.quality_only:
        config_json = native.assemble_static_search_config_json(json.dumps(DEFAULT_PIPELINE), None, None)
    else:
        config_json = build_times(args.rounds)
    search = native.PreparedSearch(config_json)
    n_bytes = sum(len(d[2].encode()) for d in docs)
    print(f"\nquality on {len(docs)} documents ({n_bytes / 1e3:.0f} kB; languages "
          f"{', '.join(corpus.LOCALES)}; {', '.join(corpus.KINDS)}), seed {args.seed}:")
    counts, unscored, misses, false_hits = score(docs, search)
    print_quality(counts, unscored, misses, false_hits, args.examples)
    for cls in args.list:
        for what, table in (("missed", misses), ("false", false_hits)):
            print(f"\n{cls} {what} ({len(table[cls])}):")
            for entry in table[cls]:
                print("  " + entry)
    if not args.quality_only:
        speed(config_json, docs, args.mib, args.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
