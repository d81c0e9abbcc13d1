#!/usr/bin/env python3
"""Time of each regex row of the default configuration (the one
examples/demo.py assembles) over the quality corpus, from the summary
diagnostics: each row is an engine of its own, whose search the diagnostics
time on its own (on the search workers, so the times add up to CPU time,
not to the step's wall time). The least of several calls per row, its
matches, label and the start of its pattern, slowest first, and the sum.

    .venv/bin/python bench/e2e/regex_rows.py [--mib 1] [--calls 5] [--top 40]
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


if __name__ == "__main__":
    main()
