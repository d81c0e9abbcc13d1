#!/usr/bin/env python3
"""Redaction session benchmark.

1. Session against plain redaction: 100 documents of 64 KiB each (the prose
   corpus of bench/e2e with its six regex rules, "ascii" sparse and
   "multilingual" dense), redacted one after the other by
   PreparedSearch.redact_static_entities_json (plain) and by one new
   PreparedRedactionSession.redact_static_entities_json per round (session:
   stable placeholders across the 100 documents), in the same process and the
   same rounds, alternating which goes first. Before timing, every document's
   resolved entities must agree between the two and the session's
   restore_text must give every document back.
2. Archive: a session of 100,000 mappings exported and restored as plaintext
   JSON and as an encrypted archive, beside Python's own json.dumps/json.loads
   of the same mappings (what a caller would use to persist a dict of
   placeholders); the restored state must equal the exported one.

Printed: median seconds of the rounds, spread (min-max), MB/s, ratios and the
process's peak RSS.

    .venv/bin/python bench/sessions/run.py [--rounds N] [--documents N]
"""
import argparse
import importlib.util
import json
import os
import resource
import statistics
import sys
import time

import velkor_anonymize._native as native

HERE = os.path.dirname(os.path.abspath(__file__))
KIB = 1024
MIB = 1024 * 1024
KEY = bytes(range(32))


def load_e2e():
    """The corpus generator and rules of the end-to-end benchmark."""
    spec = importlib.util.spec_from_file_location("e2e_bench", os.path.join(HERE, "..", "e2e",
                                                                           "run.py"))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def timed(call):
    start = time.perf_counter()
    result = call()
    return time.perf_counter() - start, result


def summary(samples):
    return statistics.median(samples), min(samples), max(samples)


def fmt(samples, megabytes=None):
    median, low, high = summary(samples)
    text = f"{median * 1e3:9.1f} ms  [{low * 1e3:.1f}-{high * 1e3:.1f}]"
    if megabytes is not None:
        text += f"  {megabytes / median:8.1f} MB/s"
    return text


def peak_rss_mib():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss / 1024


# ---------------------------------------------------------------- session against plain

def check_agreement(search, documents):
    session = search.create_redaction_session("check")
    for doc in documents:
        plain = json.loads(search.redact_static_entities_json(doc, None))
        in_session = json.loads(session.redact_static_entities_json(doc, None))
        spans = [[(e["start"], e["end"], e["label"]) for e in r["resolved_entities"]]
                 for r in (plain, in_session)]
        if spans[0] != spans[1]:
            sys.exit("session and plain runs found different entities")
        if session.restore_text(in_session["redaction"]["redacted_text"]) != doc:
            sys.exit("the session did not restore a document")
    return session.mapping_count()


def bench_documents(search, documents, rounds):
    total_mb = sum(len(d.encode("utf-8")) for d in documents) / 1e6

    def plain():
        for doc in documents:
            search.redact_static_entities_json(doc, None)

    def session_run(index):
        session = search.create_redaction_session(f"bench_{index}")
        for doc in documents:
            session.redact_static_entities_json(doc, None)

    plain_times, session_times = [], []
    for index in range(rounds):
        if index % 2 == 0:
            plain_times.append(timed(plain)[0])
            session_times.append(timed(lambda: session_run(index))[0])
        else:
            session_times.append(timed(lambda: session_run(index))[0])
            plain_times.append(timed(plain)[0])
    return total_mb, plain_times, session_times


# ---------------------------------------------------------------- archive

def big_state(count):
    domains = ["example.com", "mail.example.org", "corp-example.co.uk", "example.de"]
    mappings = []
    for i in range(count):
        address = f"person.{i:06d}@{domains[i % 4]}"
        mappings.append({"label_key": "EMAIL", "normalized_text": address,
                         "placeholder": f"[EMAIL_big_{i + 1}]", "original": address})
    mappings.sort(key=lambda m: m["normalized_text"].encode())
    return {"schema_version": 1, "session_id": "big", "counters": {"EMAIL": count},
            "mappings": mappings}


def bench_archive(search, count, rounds):
    state = big_state(count)
    session = search.restore_redaction_session(json.dumps(state, separators=(",", ":")))
    exported = session.to_plaintext_json()
    size_mb = len(exported.encode()) / 1e6
    archive = session.to_encrypted_archive(KEY)
    restored = search.restore_encrypted_redaction_session(archive, KEY, "big")
    if restored.to_plaintext_json() != exported or \
            search.restore_redaction_session(exported).to_plaintext_json() != exported:
        sys.exit("a restored session differs from the exported one")
    as_dict = {m["placeholder"]: m["original"] for m in state["mappings"]}
    dumped = json.dumps(as_dict)

    cases = {
        "export JSON": lambda: session.to_plaintext_json(),
        "restore JSON": lambda: search.restore_redaction_session(exported),
        "export archive": lambda: session.to_encrypted_archive(KEY),
        "restore archive": lambda: search.restore_encrypted_redaction_session(archive, KEY, "big"),
        "json.dumps dict": lambda: json.dumps(as_dict),
        "json.loads dict": lambda: json.loads(dumped),
    }
    times = {name: [] for name in cases}
    for _ in range(rounds):
        for name, call in cases.items():
            times[name].append(timed(call)[0])
    return size_mb, len(archive), times


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--documents", type=int, default=100)
    parser.add_argument("--mappings", type=int, default=100_000)
    args = parser.parse_args()

    e2e = load_e2e()
    search = native.PreparedSearch(e2e.config_json())
    print(f"session vs plain redaction: {args.documents} documents of 64 KiB, "
          f"median of {args.rounds} rounds")
    for flavour in ("ascii", "multilingual"):
        documents = [e2e.make_corpus(64 * KIB, flavour, seed=1000 + i)
                     for i in range(args.documents)]
        mappings = check_agreement(search, documents)
        total_mb, plain, session = bench_documents(search, documents, args.rounds)
        ratio = statistics.median(session) / statistics.median(plain)
        print(f"  {flavour:12} {total_mb:.1f} MB, {mappings} session mappings")
        print(f"    plain    {fmt(plain, total_mb)}")
        print(f"    session  {fmt(session, total_mb)}   session/plain time {ratio:.2f}x")

    print(f"archive: a session of {args.mappings} mappings, median of {args.rounds} rounds")
    size_mb, archive_bytes, times = bench_archive(search, args.mappings, args.rounds)
    print(f"  state JSON {size_mb:.1f} MB, archive {archive_bytes / 1e6:.1f} MB")
    for name, samples in times.items():
        print(f"    {name:16} {fmt(samples, size_mb)}")
    dumps = statistics.median(times["json.dumps dict"])
    loads = statistics.median(times["json.loads dict"])
    print(f"    export JSON / json.dumps {statistics.median(times['export JSON']) / dumps:.2f}x, "
          f"restore JSON / json.loads {statistics.median(times['restore JSON']) / loads:.2f}x, "
          f"archive / JSON export "
          f"{statistics.median(times['export archive']) / statistics.median(times['export JSON']):.2f}x, "
          f"archive / JSON restore "
          f"{statistics.median(times['restore archive']) / statistics.median(times['restore JSON']):.2f}x")
    print(f"peak RSS {peak_rss_mib():.0f} MiB")
    return 0


if __name__ == "__main__":
    sys.exit(main())
