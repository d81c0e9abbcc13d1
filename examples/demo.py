"""Redacts every sample document (*.txt) of the examples folder with the
built-in default configuration and prints, per document, the redacted text,
the entities found and whether the text comes back unchanged from the
redaction map; the letter is shown once more with operators.

Usage: python examples/demo.py [examples-directory]

The configuration is not written by hand: it is assembled from the rule data
compiled into the module (names, legal forms, trigger phrases, countries,
months, currencies and the built-in regex rows) from the small pipeline
configuration below, which switches every detector on, keeps every label and
puts every language in scope.
"""

import glob
import json
import os
import sys
import time

import velkor_anonymize._native as native

# Every detector on, every label kept (empty list), every language in scope
# (no "languages" key).
DEFAULT_PIPELINE = {
    "workspaceId": "demo",
    "labels": [],
    "threshold": 0.5,
    "enableTriggerPhrases": True,
    "enableRegex": True,
    "enableNameCorpus": True,
    "enableDenyList": True,
    "enableGazetteer": True,
    "enableConfidenceBoost": True,
    "enableCoreference": True,
    "enableHotwordRules": True,
}

# Card numbers masked but for the last four digits, IBANs blanked out, dates left as written.
OPERATORS = {
    "credit card number": {"type": "mask", "masking_character": "*", "characters_to_mask": 15,
                           "direction": "start"},
    "iban": "redact",
    "date": "keep",
}


def rule(title):
    print(f"\n=== {title} " + "=" * max(4, 74 - len(title)))


def redact_document(search, name, text):
    """Prints the redaction of one document; returns whether the map restores it exactly."""
    started = time.perf_counter()
    result = search.redact_static_entities(text, None)
    elapsed_ms = (time.perf_counter() - started) * 1e3
    redaction = result.redaction

    rule(f"{name}: redacted ({elapsed_ms:.0f} ms)")
    print(redaction.redacted_text.rstrip("\n"))

    rule(f"{name}: {len(result.resolved_entities)} entities (code-point offsets)")
    for e in result.resolved_entities:
        print(f"  {e.start:5}-{e.end:<5} {e.label:26} {e.score:.2f}  {e.text!r}")

    pairs = [(e.placeholder, e.original) for e in redaction.redaction_map]
    restored = native.deanonymise(redaction.redacted_text, pairs)
    same = restored == text
    print(f"\n  {len(pairs)} placeholders; restored from the map: "
          + ("identical to the document" if same else "DIFFERS from the document"))
    return same


def main(argv):
    folder = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    paths = sorted(glob.glob(os.path.join(folder, "*.txt")))
    if not paths:
        print(f"no *.txt documents in {folder}", file=sys.stderr)
        return 1

    print(f"velkor_anonymize._native {native.native_package_version()}")
    started = time.perf_counter()
    config_json = native.assemble_static_search_config_json(json.dumps(DEFAULT_PIPELINE), None, None)
    assembled = time.perf_counter()
    search = native.PreparedSearch(config_json)
    built = time.perf_counter()
    print(f"default configuration: assembled in {(assembled - started) * 1e3:.0f} ms "
          f"({len(config_json) / 1e6:.1f} MB of JSON), built in {(built - assembled) * 1e3:.0f} ms")

    documents = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            documents.append((os.path.basename(path), f.read()))
    all_restored = all([redact_document(search, name, text) for name, text in documents])

    name, text = next((d for d in documents if d[0] == "letter.txt"), documents[0])
    masked = json.loads(search.redact_static_entities_json(text, json.dumps({"operators": OPERATORS})))
    rule(f"{name} with operators: card masked, IBAN redacted, dates kept")
    lines = masked["redaction"]["redacted_text"].splitlines()
    for line in lines:
        if "[REDACTED]" in line or "****" in line:
            print("  " + line)
    return 0 if all_restored else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
