#!/usr/bin/env python3
"""Prepared packages: loading a large package against building the same
configuration from config_json, in one run.

The configuration is the one of bench/artifacts (a dictionary of 300,000
words in several scripts, a hundred regex rows, custom regexes, legal-form
suffixes and trigger phrases). Each mode runs in a fresh process so that its
peak memory is its own:
  build:                PreparedSearch(config_json)
  untrusted compressed: from_prepared_package_bytes(ANONCPZ2), digest and LZ4
                        decompression overlapping on two threads
  untrusted plain:      from_prepared_package_bytes(ANONCPK2)
  trusted plain:        from_trusted_prepared_package_bytes(ANONCPK2)
  trusted compressed:   from_trusted_prepared_package_bytes(ANONCPZ2)
Every mode redacts a multilingual corpus once; the run fails unless all
results and search matches agree. Printed: median seconds of the rounds,
spread, the process's maximum resident memory (inputs, imports, the
search and its redaction run), the share of build time, and the package stages of the
last round (digest, decompression, configuration decode, artifact decode).
Beside them, the digest and the decompression of the same bytes by the
strongest peers a user would pick: the blake3 package (Rust, SIMD) and
liblz4's LZ4_decompress_safe.

    .venv/bin/python bench/packages/run.py [--rounds N] [--words N]
"""
import argparse
import ctypes
import ctypes.util
import hashlib
import importlib.util
import json
import os
import resource
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import run_worker  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location("artifacts_bench", os.path.join(HERE, "..", "artifacts", "run.py"))
artifacts_bench = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(artifacts_bench)

MODES = {
    "build": (None, None),
    "untrusted compressed": ("from_prepared_package_bytes", "compressed"),
    "untrusted plain": ("from_prepared_package_bytes", "plain"),
    "trusted plain": ("from_trusted_prepared_package_bytes", "plain"),
    "trusted compressed": ("from_trusted_prepared_package_bytes", "compressed"),
}
STAGES = ("prepare.package.decode", "prepare.package.verify", "prepare.package.decompress",
          "prepare.package.config-decode", "prepare.artifacts.decode")


def worker(mode, tmp, rounds):
    import velkor_anonymize._native as native
    with open(os.path.join(tmp, "config.json"), encoding="utf-8") as f:
        config = f.read()
    method, form = MODES[mode]
    package = None
    if form:
        with open(os.path.join(tmp, form + ".bin"), "rb") as f:
            package = f.read()
    base_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    if method:
        load = getattr(native.PreparedSearch, method)
        make = lambda: load(package)  # noqa: E731
    else:
        make = lambda: native.PreparedSearch(config)  # noqa: E731
    times, digest, matches, stages = [], None, 0, {}
    for r in range(rounds):
        start = time.perf_counter()
        made = make()
        times.append(time.perf_counter() - start)
        if r == 0:
            out = json.loads(made.redact_static_entities_diagnostics_json(artifacts_bench.corpus(2000), None))
            found = [(e["stage"], e["pattern"], e["start"], e["end"])
                     for e in out["diagnostics"]["events"] if e["kind"] == "search-match"]
            digest = hashlib.sha256(json.dumps([found, out["result"]]).encode()).hexdigest()
            matches = len(found)
        if r == rounds - 1:
            events = json.loads(made.prepare_diagnostics_json())["events"]
            stages = {e["stage"]: e["elapsed_us"] for e in events if e["stage"] in STAGES}
        del made
    peak_kib = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps({"times": times, "peak_kib": peak_kib, "base_kib": base_kib, "digest": digest, "matches": matches,
                      "stages": stages}))


def measure(mode, tmp, rounds):
    return run_worker(__file__, mode, tmp, rounds)


def peers(plain, compressed, rounds):
    """Median seconds of the blake3 package over the compressed package's
    guarded bytes and of liblz4 over its block."""
    import blake3
    lz4 = ctypes.CDLL(ctypes.util.find_library("lz4") or "liblz4.so.1")
    guarded = compressed[12:13] + compressed[53:]
    block = compressed[53:]
    size = int.from_bytes(compressed[45:53], "little")
    out = ctypes.create_string_buffer(size)
    hash_times, lz4_times, plain_times = [], [], []
    for _ in range(rounds):
        t = time.perf_counter()
        blake3.blake3(guarded).digest()
        hash_times.append(time.perf_counter() - t)
        t = time.perf_counter()
        blake3.blake3(plain[44:]).digest()
        plain_times.append(time.perf_counter() - t)
        t = time.perf_counter()
        n = lz4.LZ4_decompress_safe(block, out, len(block), size)
        lz4_times.append(time.perf_counter() - t)
        assert n == size
    return statistics.median(hash_times), statistics.median(plain_times), statistics.median(lz4_times)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--words", type=int, default=300_000)
    parser.add_argument("--worker", nargs=3, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        mode, tmp, rounds = args.worker
        worker(mode, tmp, int(rounds))
        return 0

    import velkor_anonymize._native as native
    with tempfile.TemporaryDirectory() as tmp:
        text = artifacts_bench.config_json(args.words)
        with open(os.path.join(tmp, "config.json"), "w", encoding="utf-8") as f:
            f.write(text)
        start = time.perf_counter()
        plain = native.prepare_static_search_package_bytes(text)
        plain_s = time.perf_counter() - start
        start = time.perf_counter()
        compressed = native.prepare_static_search_compressed_package_bytes(text)
        compressed_s = time.perf_counter() - start
        for name, data in (("plain", plain), ("compressed", compressed)):
            with open(os.path.join(tmp, name + ".bin"), "wb") as f:
                f.write(data)
        print(f"configuration: {args.words} dictionary words, {len(text.encode()) / 1e6:.1f} MB of config_json")
        print(f"packages: plain {len(plain) / 1e6:.1f} MB (written in {plain_s:.2f} s), "
              f"compressed {len(compressed) / 1e6:.1f} MB (written in {compressed_s:.2f} s)")
        results = {mode: measure(mode, tmp, args.rounds) for mode in MODES}
        hash_s, plain_hash_s, lz4_s = peers(plain, compressed, args.rounds)

    build = statistics.median(results["build"]["times"])
    print(f"{'mode':21} {'median s':>9} {'spread s':>17} {'max RSS':>9} {'of build':>9}")
    for mode, r in results.items():
        median = statistics.median(r["times"])
        print(f"{mode:21} {median:9.4f} {min(r['times']):8.4f}-{max(r['times']):<8.4f} "
              f"{r['peak_kib'] / 1024:7.0f}MB {100 * median / build:8.1f}%")
    print("package stages of the last round, ms (decode = the whole package step):")
    print(f"{'mode':21} " + " ".join(f"{s.split('.')[-1]:>13}" for s in STAGES))
    for mode, r in results.items():
        if mode == "build":
            continue
        print(f"{mode:21} " + " ".join(f"{r['stages'].get(s, 0) / 1000 if s in r['stages'] else float('nan'):13.2f}"
                                       for s in STAGES))
    print(f"peers on the same bytes, ms: blake3 package {1000 * hash_s:.2f} (compressed) / "
          f"{1000 * plain_hash_s:.2f} (plain payload), liblz4 LZ4_decompress_safe {1000 * lz4_s:.2f}")
    digests = {r["digest"] for r in results.values()}
    same = len(digests) == 1
    print(f"results {'agree' if same else 'DIFFER'} across all modes ({results['build']['matches']} search matches)")
    return 0 if same else 1


if __name__ == "__main__":
    sys.exit(main())
