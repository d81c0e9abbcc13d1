#!/usr/bin/env python3
"""Prepared artifacts: a large configuration built from config_json against
the same configuration loaded from its prepared artifacts, in the same run.

The configuration is the largest a service meets: a name dictionary of
300,000 words in several scripts (whole words, so three literal parts of
100,000), a hundred regex rows (identifiers, contact data, dates with month
names in eight languages, lazy rows behind prefilters, rows with large
alternations that get engines of their own), custom regexes, legal-form
suffixes and trigger phrases.

Each mode runs in a fresh process, so that its peak memory (max RSS, less the
process's RSS before the first build) is its own:
  build: PreparedSearch(config_json)
  load:  PreparedSearch.from_config_json_and_artifact_bytes(config_json, artifacts)
  prepare: prepare_static_search_artifacts_bytes(config_json) (the one-off cost)
After the first build, both searches redact a multilingual corpus and every
search match and the results are compared; the run fails when they differ. Printed: median seconds of the
rounds, spread, peak memory, and load time as a share of build time
(target: at most 5%).

    .venv/bin/python bench/artifacts/run.py [--rounds N] [--words N]
"""
import argparse
import hashlib
import json
import os
import random
import resource
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import run_worker  # noqa: E402

MONTHS = {
    "en": "January February March April May June July August September October November December",
    "de": "Januar Februar März April Mai Juni Juli August September Oktober November Dezember",
    "fr": "janvier février mars avril mai juin juillet août septembre octobre novembre décembre",
    "es": "enero febrero marzo abril mayo junio julio agosto septiembre octubre noviembre diciembre",
    "it": "gennaio febbraio marzo aprile maggio giugno luglio agosto settembre ottobre novembre dicembre",
    "pl": "stycznia lutego marca kwietnia maja czerwca lipca sierpnia września października listopada grudnia",
    "cs": "ledna února března dubna května června července srpna září října listopadu prosince",
    "pt": "janeiro fevereiro março abril maio junho julho agosto setembro outubro novembro dezembro",
}
SYLLABLES = ("an be ka lo mi no ra si to vu ze ja ko lu ma ne ri sa te va ös üb ça ñe ží ść ło "
             "ан ве ко ли ма ни ро сa та 山 田 太 郎 佐 藤 美 子 김 이 박 서 연").split()


def words(count, seed=7):
    rng = random.Random(seed)
    out, seen = [], set()
    while len(out) < count:
        w = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4)))
        w = w[0].upper() + w[1:]
        if w not in seen:
            seen.add(w)
            out.append(w)
    return out


def regex_rows():
    rows = [
        r"\b[A-Z]{2}\d{2}(?: ?[A-Z0-9]{4}){3,7}(?: ?[A-Z0-9]{1,3})?\b",
        r"[A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,}",
        r"\+\d{1,3}(?: \d{2,4}){2,4}",
        r"\b\d{3}-\d{2}-\d{4}\b",
        r"\b(?:4\d{3}|5[1-5]\d{2}|6011)(?:[ -]?\d{4}){3}\b",
        r"\b\d{1,3}\.\d{1,3}\.\d{1,3}\.\d{1,3}\b",
    ]
    for lang, names in MONTHS.items():
        alternation = "|".join(names.split())
        rows.append(rf"\b\d{{1,2}}\.? (?:{alternation}) \d{{4}}\b")
        rows.append(rf"(?i)\b(?:{alternation}) \d{{1,2}}, \d{{4}}\b")
    for i in range(40):
        rows.append(rf"\b[A-Z]{{{1 + i % 3}}}{i:02d}[- ]?\d{{{4 + i % 4}}}\b")
    for i in range(20):
        rows.append({"pattern": rf"(?i)\bref(?:erence)?[ .:#]*{i}[a-z]{{2}}\d{{3,6}}\b", "lazy": True,
                     "prefilter_any": [f"ref"], "prefilter_case_insensitive": True})
    for i in range(18):
        words_i = "|".join(f"{w}{i}" for w in ("alpha", "beta", "gamma", "delta", "omega", "sigma") * 12)
        rows.append(rf"\b(?:{words_i})\b")
    return [r if isinstance(r, dict) else {"pattern": r} for r in rows]


def config_json(word_count):
    rows = regex_rows()
    suffixes = ["GmbH", "AG", "Ltd", "Inc.", "S.A.", "SARL", "s.r.o.", "Sp. z o.o.", "B.V.", "N.V.", "Oy", "AB"]
    triggers = ["Director:", "Name:", "Signed by", "Geschäftsführer:", "Nom :", "Jméno:"]
    regex_patterns = ([{"kind": "regex", **r} for r in rows]
                      + [{"kind": "literal", "pattern": s} for s in suffixes]
                      + [{"kind": "literal-with-options", "pattern": t.lower(), "case_insensitive": True}
                         for t in triggers])
    n, nl = len(rows), len(suffixes)
    return json.dumps({
        "regex_patterns": regex_patterns,
        "custom_regex_patterns": [{"kind": "regex", "pattern": rf"\bPRJ-{i}\d{{3,5}}\b"} for i in range(10)],
        "literal_patterns": [{"kind": "literal", "pattern": w} for w in words(word_count)],
        "literal_options": {"literal_whole_words": True},
        "slices": {"regex": {"start": 0, "end": n}, "legal_forms": {"start": n, "end": n + nl},
                   "triggers": {"start": n + nl, "end": n + nl + len(triggers)},
                   "custom_regex": {"start": 0, "end": 10}},
        "regex_meta": [{"label": f"row{i}", "score": 0.9} for i in range(n)],
        "custom_regex_meta": [{"label": "project", "score": 0.9}] * 10,
        "legal_form_data": {"suffixes": suffixes, "detection_only_suffixes": [], "institutional_heads": [],
                            "institutional_complement_heads": [], "institutional_complement_starters": [],
                            "institutional_complement_connectors": [], "institutional_generic_words": [],
                            "institutional_prefix_generic_words": []},
        "trigger_data": {"rules": [{"trigger": t, "label": "person", "strategy": {"type": "to-end-of-line"},
                                    "validations": [], "include_trigger": False} for t in triggers]},
    }, ensure_ascii=False)


def corpus(word_count):
    rng = random.Random(11)
    names = words(word_count)
    parts = []
    for i in range(400):
        parts.append(f"Director: {rng.choice(names)} of Acme GmbH signed on 3 März 2024, "
                     f"ref 7ab1234, +49 151 234 5678, {rng.choice(names).lower()}@example.com; "
                     f"{rng.choice(names)} met {rng.choice(names)} (PRJ-41234) — beta{i % 18}, 12 maja 2023.")
    return "\n".join(parts)


def worker(mode, config_path, artifacts_path, rounds):
    import velkor_anonymize._native as native
    with open(config_path, encoding="utf-8") as f:
        config = f.read()
    artifacts = b""
    if mode == "load":
        with open(artifacts_path, "rb") as f:
            artifacts = f.read()
    base_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    if mode == "prepare":
        make = lambda: native.prepare_static_search_artifacts_bytes(config)  # noqa: E731
    elif mode == "build":
        make = lambda: native.PreparedSearch(config)  # noqa: E731
    else:
        make = lambda: native.PreparedSearch.from_config_json_and_artifact_bytes(config, artifacts)  # noqa: E731
    times, digest, phases = [], None, {}
    for r in range(rounds):
        start = time.perf_counter()
        made = make()
        times.append(time.perf_counter() - start)
        if r == 0 and mode != "prepare":
            # Every match of every family (the detailed search events) and the result.
            out = json.loads(made.redact_static_entities_diagnostics_json(corpus(2000), None))
            matches = [(e["stage"], e["pattern"], e["start"], e["end"])
                       for e in out["diagnostics"]["events"] if e["kind"] == "search-match"]
            digest = hashlib.sha256(json.dumps([matches, out["result"]]).encode()).hexdigest()
            entities = len(matches)
            # Where the time goes: the preparation events of the first round,
            # and the rest of the call (reading and converting config_json).
            events = json.loads(made.prepare_diagnostics_json())["events"]
            phases = {e["stage"]: e["elapsed_us"] / 1e6 for e in events if e["scope"] != "slot"}
            phases["config_json read+convert"] = times[0] - phases["prepare.total"] - phases.get(
                "prepare.artifacts.decode", 0.0)
        elif r == 0:
            with open(artifacts_path, "wb") as f:
                f.write(made)
            entities = len(made)
        del made
    peak_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps({"times": times, "peak_kib": peak_kib - base_kib, "digest": digest, "size": entities,
                      "phases": phases}))


def measure(mode, config_path, artifacts_path, rounds):
    return run_worker(__file__, mode, config_path, artifacts_path, rounds)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--words", type=int, default=300_000)
    parser.add_argument("--worker", nargs=4, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        mode, config_path, artifacts_path, rounds = args.worker
        worker(mode, config_path, artifacts_path, int(rounds))
        return 0

    with tempfile.TemporaryDirectory() as tmp:
        config_path = os.path.join(tmp, "config.json")
        artifacts_path = os.path.join(tmp, "artifacts.bin")
        text = config_json(args.words)
        with open(config_path, "w", encoding="utf-8") as f:
            f.write(text)
        print(f"configuration: {args.words} dictionary words, {len(regex_rows())} regex rows, "
              f"{len(text.encode()) / 1e6:.1f} MB of config_json")
        prepare = measure("prepare", config_path, artifacts_path, 1)
        print(f"artifacts: {prepare['size'] / 1e6:.1f} MB, written in {prepare['times'][0]:.2f} s")
        results = {m: measure(m, config_path, artifacts_path, args.rounds) for m in ("build", "load")}

    print(f"{'mode':7} {'median s':>9} {'spread s':>17} {'peak RSS':>9}")
    for mode, r in results.items():
        print(f"{mode:7} {statistics.median(r['times']):9.4f} {min(r['times']):8.4f}-{max(r['times']):<8.4f} "
              f"{r['peak_kib'] / 1024:7.0f}MB")
    stages = ["config_json read+convert", "prepare.artifacts.decode", "prepare.regex", "prepare.custom-regex",
              "prepare.legal-form-search", "prepare.trigger-search", "prepare.literal", "prepare.total"]
    print("first round, seconds: " + ", ".join(
        f"{s.replace('prepare.', '')} {results['build']['phases'].get(s, 0):.3f}/{results['load']['phases'].get(s, 0):.3f}"
        for s in stages) + " (build/load; families run in parallel inside total)")
    share = statistics.median(results["load"]["times"]) / statistics.median(results["build"]["times"])
    same = results["build"]["digest"] == results["load"]["digest"]
    print(f"load takes {100 * share:.1f}% of build (target at most 5%), "
          f"{1 / share:.0f}x faster; results {'agree' if same else 'DIFFER'} "
          f"({results['build']['size']} search matches)")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
