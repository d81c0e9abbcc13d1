#!/usr/bin/env python3
"""Detection quality and speed of the default configuration.

The default configuration is the one `assemble_static_search_config_json`
builds from the compiled-in rule data with every detector switched on, every
label kept and every language in scope (the pipeline below, the same as
examples/demo.py). It redacts a seeded corpus of letters, contracts, invoices
and e-mails in nine locales (corpus.py) whose personal-data spans are known.

Matching (span overlap): a found entity and a gold span match when their
labels fall in the same gold class (ENGINE_TO_GOLD) and their code-point
ranges share at least one character. Per class:
  precision = found entities that match some gold span / found entities
  recall    = gold spans matched by some found entity  / gold spans
  F1        = harmonic mean of the two
  exact     = share of matched gold spans that some found entity covers with
              exactly the same start and end (low means boundary trouble:
              words swallowed or left over).
Left readable, whatever label hid the text (a value redacted under the wrong
label is hidden all the same):
  chars     = share of the letters and digits of the gold values still
              visible in the redacted text
  part      = share of gold values of which a run of two or more letters or
              digits is still visible (a stretch of the value between two
              redacted pieces, separators included, holding two or more)
  whole     = share of gold values left wholly readable
A found person that overlaps a contract's defined term ("the Lender") is a
false hit of person; the defined terms found as persons are also counted
apart. Found entities whose label has no gold class (country, case number,
url, ...) are counted apart and not scored.

Speed: end-to-end MB/s of `redact_static_entities` on the corpus documents
joined into one text of --mib MiB, median of --rounds after one warm-up call
(the first call on a new PreparedSearch also builds lazy engine state; its
time is printed apart), with the stage timings of the summary diagnostics.
Build time: assembly to JSON, PreparedSearch from JSON, package writing and
PreparedSearch from the package. No peer runs here: the detectors a user
would compare with (named-entity models) need model downloads; bench/e2e
compares the engine with Python's `re` on the same job.

Needs Faker, Babel and python-stdnum (pip install Faker Babel python-stdnum).

    .venv/bin/python bench/quality/run.py [--docs N] [--seed S] [--mib M] [--rounds R]
        [--quality-only] [--forms] [--json PATH] [--examples N] [--list LABEL ...] [--locale L ...]

--seed draws another corpus (tune on the default seed, report on another);
--forms adds the figures per written form (IBAN country and grouping, card
brand, identifier kind, address layout, ...); --json writes every figure to
PATH ("-": standard output); --list LABEL prints every miss, false hit and
partly readable value of that gold label, --locale keeps the list to a locale.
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
DEFAULT_SEED = 20251214  # the tuning corpus

NATIONAL = ("national identification number", "tax identification number", "social security number",
            "identity card number", "passport number", "birth number")
ENGINE_TO_GOLD = {label: label for label in corpus.GOLD_LABELS}
ENGINE_TO_GOLD.update({label: "national identifier" for label in NATIONAL})
ENGINE_TO_GOLD["date of birth"] = "date"
# The labels whose values the per-locale table follows.
ENTITY_CLASSES = ("person", "organization", "address")
IDENTIFIER_CLASSES = ("iban", "credit card number", "national identifier")


def overlaps(a, b):
    return a[0] < b[1] and b[0] < a[1]


def visible_mask(text, entities, redacted):
    """Per code point of `text`, whether it is still in the redacted text: outside every resolved
    entity. Checks that the text between entities appears, in order, in the redacted text; returns
    (mask, whether the check held)."""
    mask = bytearray([1]) * len(text)
    pos, cursor, consistent = 0, 0, True
    for start, end in sorted(entities):
        if start > pos:
            found = redacted.find(text[pos:start], cursor)
            consistent &= found >= 0
            cursor = found + start - pos if found >= 0 else cursor
        for i in range(start, end):
            mask[i] = 0
        pos = max(pos, end)
    return mask, consistent and redacted.find(text[pos:], cursor) >= 0


def readable(text, mask, span):
    """(letters and digits of the value, those still visible, longest visible run of them)."""
    total = shown = run = longest = 0
    for i in range(span[0], span[1]):
        if not mask[i]:
            run = 0  # a redacted piece ends the run; a visible separator does not
        if text[i].isalnum():
            total += 1
            if mask[i]:
                shown += 1
                run += 1
                longest = max(longest, run)
    return total, shown, longest


class Tally:
    """Counts of one group of gold spans (a label, a locale, a form)."""

    def __init__(self):
        self.c = collections.Counter()

    def add_gold(self, matched, exact, total, shown, longest):
        c = self.c
        c["gold"] += 1
        c["gold_ok"] += matched
        c["exact"] += exact
        c["chars"] += total
        c["chars_shown"] += shown
        c["part"] += longest >= 2
        c["whole"] += total > 0 and shown == total

    def figures(self, gold_only=False):
        """The figures of the group; `gold_only` leaves out those of found entities (a written form
        is known of gold spans only)."""
        c = self.c
        share = lambda a, b: round(c[a] / c[b], 4) if c[b] else 0.0  # noqa: E731
        p, r = share("found_ok", "found"), share("gold_ok", "gold")
        found = {} if gold_only else {"found": c["found"], "precision": p}
        out = {"gold": c["gold"], **found, "recall": r, "exact": share("exact", "gold_ok"),
               "readable_chars": share("chars_shown", "chars"), "readable_part": share("part", "gold"),
               "readable_whole": share("whole", "gold")}
        if not gold_only:
            out["f1"] = round(2 * p * r / (p + r), 4) if p + r else 0.0
        return out


def score(docs, search):
    """Tallies per label, per locale and label, per label and form; the lists of --list; the rest."""
    labels = collections.defaultdict(Tally)
    locales = collections.defaultdict(Tally)  # (locale, label or "all")
    forms = collections.defaultdict(Tally)  # (label, form)
    lists = collections.defaultdict(list)  # (label, what) -> [(locale, line)]
    unscored, terms = collections.Counter(), collections.Counter()
    inconsistent = 0
    for doc in docs:
        result = search.redact_static_entities(doc.text, None)
        entities = result.resolved_entities
        mask, consistent = visible_mask(doc.text, [(e.start, e.end) for e in entities],
                                        result.redaction.redacted_text)
        inconsistent += not consistent
        found = []
        for e in entities:
            cls = ENGINE_TO_GOLD.get(e.label)
            if cls is None:
                unscored[e.label] += 1
            else:
                found.append((e.start, e.end, cls))
        for f in found:
            ok = any(g[2] == f[2] and overlaps(f, g) for g in doc.spans)
            for tally in (labels[f[2]], locales[(doc.locale, f[2])]):
                tally.c["found"] += 1
                tally.c["found_ok"] += ok
            if not ok:
                lists[(f[2], "false")].append((doc.locale, f"{doc.locale}/{doc.kind}: {doc.text[f[0]:f[1]]!r}"))
        for n in doc.negatives:
            terms["total"] += 1
            if any(f[2] == "person" and overlaps(f, n) for f in found):
                terms["found as person"] += 1
        for g in doc.spans:
            hits = [f for f in found if f[2] == g[2] and overlaps(f, g)]
            exact = any(f[0] == g[0] and f[1] == g[1] for f in hits)
            total, shown, longest = readable(doc.text, mask, g)
            for tally in (labels[g[2]], locales[(doc.locale, g[2])], locales[(doc.locale, "all")],
                          forms[(g[2], g[3])]):
                tally.add_gold(bool(hits), exact, total, shown, longest)
            line = f"{doc.locale}/{doc.kind} [{g[3]}]: {doc.text[g[0]:g[1]]!r}"
            if not hits:
                lists[(g[2], "missed")].append((doc.locale, line))
            elif longest >= 2:
                shown_text = "".join(ch if mask[i] else "#" for i, ch in enumerate(doc.text[g[0]:g[1]], g[0]))
                lists[(g[2], "partly readable")].append((doc.locale, f"{line} -> {shown_text!r}"))
    return dict(labels=labels, locales=locales, forms=forms, lists=lists, unscored=unscored, terms=terms,
                inconsistent=inconsistent)


def figures(scored, docs):
    """Every figure of a run, as plain data (the --json output)."""
    locale_rows = {}
    for locale in corpus.LOCALES:
        row = {"docs": sum(1 for d in docs if d.locale == locale)}
        for cls in ENTITY_CLASSES:
            row[f"{cls} recall"] = scored["locales"][(locale, cls)].figures()["recall"]
        merged = Tally()
        for cls in ENTITY_CLASSES:
            merged.c.update(scored["locales"][(locale, cls)].c)
        row["entity readable_chars"] = merged.figures()["readable_chars"]
        row["all readable_chars"] = scored["locales"][(locale, "all")].figures()["readable_chars"]
        row["identifiers readable_part"] = sum(scored["locales"][(locale, cls)].c["part"]
                                               for cls in IDENTIFIER_CLASSES)
        row["labels"] = {cls: scored["locales"][(locale, cls)].figures() for cls in corpus.GOLD_LABELS}
        locale_rows[locale] = row
    forms = collections.defaultdict(dict)
    for (cls, form), tally in sorted(scored["forms"].items()):
        forms[cls][form] = tally.figures(gold_only=True)
    return {"labels": {cls: scored["labels"][cls].figures() for cls in corpus.GOLD_LABELS},
            "locales": locale_rows, "forms": forms,
            "defined terms": {"total": scored["terms"]["total"],
                              "found as person": scored["terms"]["found as person"]},
            "unscored": dict(scored["unscored"].most_common()),
            "redaction check failed": scored["inconsistent"]}


def print_quality(fig, show_forms):
    print(f"{'label':22} {'gold':>5} {'found':>5} {'prec':>6} {'recall':>6} {'F1':>6} {'exact':>6}"
          f" | {'chars':>6} {'part':>6} {'whole':>6}  (left readable)")
    for cls, f in fig["labels"].items():
        print(f"{cls:22} {f['gold']:5} {f['found']:5} {f['precision']:6.3f} {f['recall']:6.3f} {f['f1']:6.3f} "
              f"{f['exact']:6.3f} | {f['readable_chars']:6.3f} {f['readable_part']:6.3f} "
              f"{f['readable_whole']:6.3f}")
    terms = fig["defined terms"]
    print(f"defined terms found as person: {terms['found as person']} of {terms['total']}")
    print(f"\n{'locale':7} {'docs':>4} {'person':>7} {'org':>7} {'address':>7} | {'entity':>7} {'all':>7}"
          f" {'id leaks':>8}")
    for locale, row in fig["locales"].items():
        print(f"{locale:7} {row['docs']:4} {row['person recall']:7.3f} {row['organization recall']:7.3f} "
              f"{row['address recall']:7.3f} | {row['entity readable_chars']:7.3f} "
              f"{row['all readable_chars']:7.3f} {row['identifiers readable_part']:8}")
    print("(recall per locale; then the share of characters left readable of person, organization and "
          "address values, and of all values; id leaks: IBANs, cards and national identifiers partly "
          "readable)")
    print("unscored labels found: " + ", ".join(f"{k} {v}" for k, v in fig["unscored"].items()))
    if fig["redaction check failed"]:
        print(f"WARNING: in {fig['redaction check failed']} documents the redacted text does not hold the "
              "text between the entities; the readable shares may be off")
    if show_forms:
        print(f"\n{'label / form':44} {'gold':>5} {'recall':>6} {'exact':>6} | {'chars':>6} {'part':>6}")
        for cls, rows in fig["forms"].items():
            for form, f in rows.items():
                print(f"{(cls + ' / ' + form)[:44]:44} {f['gold']:5} {f['recall']:6.3f} {f['exact']:6.3f} | "
                      f"{f['readable_chars']:6.3f} {f['readable_part']:6.3f}")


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
    joined = "\n\n".join(d.text for d in docs)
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
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[1])
    parser.add_argument("--docs", type=int, default=360, help="documents in the quality corpus")
    parser.add_argument("--mib", type=int, default=1, help="size of the speed text")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seed", type=int, default=DEFAULT_SEED,
                        help=f"corpus seed (default {DEFAULT_SEED}, the one to tune on; report on another)")
    parser.add_argument("--examples", type=int, default=4,
                        help="misses, false hits and partly readable values shown per label")
    parser.add_argument("--quality-only", action="store_true",
                        help="score the corpus only: no build timings, no speed run")
    parser.add_argument("--forms", action="store_true", help="figures per written form of each label")
    parser.add_argument("--json", metavar="PATH", help="write every figure as JSON to PATH (- for stdout)")
    parser.add_argument("--list", metavar="LABEL", action="append", default=[],
                        help="print every miss, false hit and partly readable value of this gold label "
                             "(repeatable)")
    parser.add_argument("--locale", action="append", default=[], choices=list(corpus.LOCALES),
                        help="keep --list to this locale (repeatable)")
    args = parser.parse_args()

    docs = list(corpus.documents(args.docs, args.seed))
    if args.quality_only:
        config_json = native.assemble_static_search_config_json(json.dumps(DEFAULT_PIPELINE), None, None)
    else:
        config_json = build_times(args.rounds)
    search = native.PreparedSearch(config_json)
    n_bytes = sum(len(d.text.encode()) for d in docs)
    print(f"\nquality on {len(docs)} documents ({n_bytes / 1e3:.0f} kB; locales "
          f"{', '.join(corpus.LOCALES)}; {', '.join(corpus.KINDS)}), seed {args.seed}:")
    scored = score(docs, search)
    fig = figures(scored, docs)
    print_quality(fig, args.forms)
    if args.examples:
        for cls in corpus.GOLD_LABELS:
            for what in ("missed", "false", "partly readable"):
                entries = scored["lists"][(cls, what)]
                if entries:
                    print(f"  {cls} {what} ({len(entries)}): "
                          + "; ".join(line for _, line in entries[:args.examples]))
    for cls in args.list:
        for what in ("missed", "false", "partly readable"):
            entries = [line for locale, line in scored["lists"][(cls, what)]
                       if not args.locale or locale in args.locale]
            print(f"\n{cls} {what} ({len(entries)}):")
            for line in entries:
                print("  " + line)
    if args.json:
        data = json.dumps({"seed": args.seed, "docs": len(docs), "bytes": n_bytes, **fig}, indent=1,
                          ensure_ascii=False)
        if args.json == "-":
            print(data)
        else:
            with open(args.json, "w", encoding="utf-8") as out:
                out.write(data + "\n")
    if not args.quality_only:
        speed(config_json, docs, args.mib, args.rounds)
    return 0


if __name__ == "__main__":
    sys.exit(main())
