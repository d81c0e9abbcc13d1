#!/usr/bin/env python3
"""Time of each regex row of the default configuration (the one
examples/demo.py assembles) over the quality corpus, from the summary
diagnostics: each row is an engine of its own, whose search the diagnostics
time on its own (on the search workers, so the times add up to CPU time,
not to the step's wall time). The least of several calls per row, its
matches, label and the start of its pattern, slowest first, and the sum.

With --rejections, from one call with the detailed diagnostics: for each row
whose candidates its validator (or minimum length) turns down, how many of
its family-search matches became no finding. Each such candidate is a
stretch of text that the regex detector searches again with every row alone
(to find what the rejected candidate hid), so these rows drive the regex
detector's time. Rows whose pattern entries are identical (text and
options) are listed too: around a rejection they are searched once.

    .venv/bin/python bench/e2e/regex_rows.py [--mib 1] [--calls 5] [--top 40] [--rejections]
"""
import argparse
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from default_config import DEFAULT_PIPELINE, corpus_text  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--mib", type=float, default=1)
    parser.add_argument("--calls", type=int, default=5)
    parser.add_argument("--top", type=int, default=40)
    parser.add_argument("--rejections", action="store_true",
                        help="also the rows whose candidates are rejected, and the identical rows")
    args = parser.parse_args()

    import velkor_anonymize._native as native
    config = native.assemble_static_search_config_json(json.dumps(DEFAULT_PIPELINE), None, None)
    rows = json.loads(config)["regex_patterns"]
    meta = json.loads(config)["regex_meta"]
    search = native.PreparedSearch(config)
    text = corpus_text(args.mib)
    search.redact_static_entities_json(text, None)  # compiles the lazy rows

    best = {}  # pattern -> (elapsed_us, matches)
    step = []
    for _ in range(args.calls):
        events = json.loads(search.redact_static_entities_summary_diagnostics_json(text, None))["diagnostics"]["events"]
        for e in events:
            if e.get("stage") != "search.regex":
                continue
            if e.get("scope") == "step":
                step.append(e["elapsed_us"])
            elif e.get("scope") == "slot" and e.get("pattern") is not None:
                p = e["pattern"]
                if p not in best or e["elapsed_us"] < best[p][0]:
                    best[p] = (e["elapsed_us"], e.get("count", 0))

    total = sum(us for us, _ in best.values())
    print(f"{len(best)} rows over {len(text.encode()) / 2**20:.2f} MiB; least of {args.calls} calls each; "
          f"sum {total / 1e3:.1f} ms, step wall {min(step) / 1e3:.1f} ms")
    print(f"{'ms':>8} {'matches':>8}  row  label                             pattern")
    for p, (us, count) in sorted(best.items(), key=lambda kv: -kv[1][0])[:args.top]:
        label = meta[p]["label"] if p < len(meta) else ""
        print(f"{us / 1e3:8.2f} {count:8d} {p:4d}  {label:33.33} {rows[p]['pattern'][:60]}")
    if args.rejections:
        print_rejections(search, text, rows, meta)


def print_rejections(search, text, rows, meta):
    """Rows whose family-search matches became no finding, most first, and
    the groups of rows with identical pattern entries."""
    events = json.loads(search.redact_static_entities_diagnostics_json(text, None))["diagnostics"]["events"]
    found = {(e["start"], e["end"], e["label"]) for e in events
             if e.get("stage") == "entity.regex" and e.get("kind") == "entity"}
    matches, rejected = {}, {}
    for e in events:
        if e.get("stage") != "search.regex" or e.get("kind") != "search-match" or e["pattern"] >= len(meta):
            continue
        p = e["pattern"]
        matches[p] = matches.get(p, 0) + 1
        if (e["start"], e["end"], meta[p]["label"]) not in found:
            rejected[p] = rejected.get(p, 0) + 1
    print(f"\nrejected candidates: {sum(rejected.values())} of {sum(matches.values())} family matches")
    print(f"{'rejected':>8} {'matches':>8}  row  validator           label")
    for p, n in sorted(rejected.items(), key=lambda kv: -kv[1]):
        print(f"{n:8d} {matches[p]:8d} {p:4d}  {str(meta[p].get('validator_id')):19.19} {meta[p]['label']}")
    same = {}
    for p, row in enumerate(rows[:len(meta)]):
        same.setdefault(json.dumps(row, sort_keys=True), []).append(p)
    groups = [g for g in same.values() if len(g) > 1]
    print("\nrows with identical pattern entries: " + ("; ".join(
        ", ".join(f"{p} ({meta[p].get('validator_id')})" for p in g) for g in groups) or "none"))


if __name__ == "__main__":
    main()
