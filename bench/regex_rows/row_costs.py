"""Counted instructions of each regex row of the default configuration alone.

usage: row_costs.py BINARY OUTDIR [--rows A:B] [--top N]

Writes the default configuration's regex rows and the 1 MiB e2e corpus into
OUTDIR, runs BINARY (vk_bench_regex_rows) under callgrind with one dump per
row, and prints the rows by counted instructions of one search of the whole
text (after a search of it that warms the DFA caches), with the lazy DFA's
forward search (inclusive and its own loop) and the row's matches; the rows
share screens as the prepared search's do, each screen's search counted
apart (its cost is in the total). Needs
velkor_anonymize importable (the configuration is assembled by it) and
valgrind.
"""
import argparse
import glob
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))


def write_rows(path):
    import default_config as dc
    import velkor_anonymize._native as native

    cfg = json.loads(native.assemble_static_search_config_json(json.dumps(dc.DEFAULT_PIPELINE), None, None))
    sl = cfg["slices"]["regex"]
    rows = cfg["regex_patterns"][sl["start"] : sl["end"]]
    with open(path, "wb") as f:
        for i, r in enumerate(rows):
            pat = r["pattern"].encode()
            lits = [x.encode() for x in (r["prefilter_any"] or [])]
            ci = r["prefilter_case_insensitive"]
            ci = 0 if ci is None else (2 if ci else 1)
            f.write(b"row %d %d %d %d %d %d\n" % (i, bool(r["lazy"]), r["prefilter_window_bytes"] or 0, ci, len(lits), len(pat)))
            f.write(pat + b"\n")
            for lit in lits:
                f.write(b"%d\n" % len(lit) + lit + b"\n")
    return rows, dc


def fwd_count(path, inclusive):
    out = subprocess.run(["callgrind_annotate", "--inclusive=" + ("yes" if inclusive else "no"), "--threshold=100", path],
                         capture_output=True, text=True).stdout
    total = fwd = fwd_loops = 0
    for line in out.splitlines():
        m = re.match(r"\s*([\d,]+)\s+\(.*?\)\s+(PROGRAM TOTALS|.*)", line)
        if not m:
            continue
        n = int(m.group(1).replace(",", ""))
        if "PROGRAM TOTALS" in line:
            total = n
        elif "LazyDfa::search_fwd" in line and not fwd:
            fwd = n
        elif "LazyDfa::fwd<" in line and not inclusive:
            # The loops' own count, where the compiler kept them out of line.
            fwd_loops += n
    return total, fwd + fwd_loops


def dump_costs(path):
    """Total, the DFA forward search's inclusive count and its own of one dump."""
    total, fwd = fwd_count(path, True)
    return total, fwd, fwd_count(path, False)[1]


def main():
    # Faker draws some values of the corpus in set order, which string
    # hashing randomises per process: with the e2e bench's hash seed every
    # run searches the same text.
    if os.environ.get("PYTHONHASHSEED") != "0":
        os.execve(sys.executable, [sys.executable, *sys.argv], {**os.environ, "PYTHONHASHSEED": "0"})
    ap = argparse.ArgumentParser()
    ap.add_argument("binary")
    ap.add_argument("outdir")
    ap.add_argument("--rows", default="0:1000")
    ap.add_argument("--top", type=int, default=20)
    a = ap.parse_args()
    os.makedirs(a.outdir, exist_ok=True)
    rows, dc = write_rows(os.path.join(a.outdir, "rows.txt"))
    with open(os.path.join(a.outdir, "text.txt"), "wb") as f:
        f.write(dc.make_text("corpus:1").encode())
    for old in glob.glob(os.path.join(a.outdir, "cg.out*")):
        os.remove(old)
    first, last = a.rows.split(":")
    run = subprocess.run(
        ["valgrind", "--tool=callgrind", "--dump-instr=no", "--collect-atstart=yes",
         "--callgrind-out-file=" + os.path.join(a.outdir, "cg.out"),
         a.binary, os.path.join(a.outdir, "rows.txt"), os.path.join(a.outdir, "text.txt"), first, last],
        capture_output=True, text=True)
    matches = {int(m.group(1)): int(m.group(3)) for m in re.finditer(r"row (\d+) rows (\d+) matches (\d+)", run.stdout)}
    sizes = {int(m.group(1)): int(m.group(2)) for m in re.finditer(r"row (\d+) rows (\d+) matches (\d+)", run.stdout)}
    costs, screen_costs = {}, {}
    for path in glob.glob(os.path.join(a.outdir, "cg.out.*")):
        with open(path, errors="replace") as f:
            head = f.read(4000)
        m = re.search(r"desc: Trigger: Client Request: (row|screen) (\d+)", head)
        if m:
            (costs if m.group(1) == "row" else screen_costs)[int(m.group(2))] = dump_costs(path)
    members = {}
    for m in re.finditer(r"screen (\d+) row (\d+)", run.stdout):
        members.setdefault(int(m.group(1)), []).append(int(m.group(2)))
    starts = {int(m.group(1)): int(m.group(2)) for m in re.finditer(r"screen (\d+) starts (-?\d+)", run.stdout)}
    order = sorted(costs, key=lambda i: -costs[i][0])
    total = sum(c[0] for c in costs.values()) + sum(c[0] for c in screen_costs.values())
    fwd = sum(c[2] for c in costs.values()) + sum(c[2] for c in screen_costs.values())
    print(f"rows {len(costs)}  screens {len(screen_costs)}  total {total / 1e6:.1f}M  forward search's own {fwd / 1e6:.1f}M")
    # The search of each shared screen (its candidate starts, -1: handed
    # back), counted apart from its rows' asks at them.
    for k in sorted(screen_costs):
        c = screen_costs[k]
        print(f"screen {k}: {c[0] / 1e6:.2f}M  fwd {c[1] / 1e6:.2f}M  starts {starts.get(k, -1)}  rows {members.get(k, [])}")
    print(f"{'row':>4} {'rows':>4} {'Ir':>9} {'fwd_incl':>9} {'fwd_self':>9} {'matches':>7} lazy lit  pattern")
    for i in order[: a.top]:
        r = rows[i]
        print(f"{i:>4} {sizes.get(i, 1):>4} {costs[i][0] / 1e6:8.2f}M {costs[i][1] / 1e6:8.2f}M {costs[i][2] / 1e6:8.2f}M {matches.get(i, -1):>7} "
              f"{int(bool(r['lazy'])):>4} {len(r['prefilter_any'] or []):>3}  {r['pattern'][:70]!r}")
    json.dump({str(i): costs[i] for i in costs}, open(os.path.join(a.outdir, "costs.json"), "w"))


if __name__ == "__main__":
    main()
