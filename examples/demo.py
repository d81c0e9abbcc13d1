"""Redacts the sample letter with the sample configuration and prints the
redacted text, the entities found and the redaction map; then restores the
letter from the map to show that nothing was lost.

Usage: python examples/demo.py [examples-directory]

The configuration (config.json) is a list of regular expressions, each with
the label its findings get; the IBAN and card-number patterns also name the
checksum validator a candidate must pass, so a number of the right shape with
a wrong checksum is left alone.
"""

import json
import os
import sys

import velkor_anonymize._native as native


def main(argv):
    folder = argv[1] if len(argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(folder, "config.json"), encoding="utf-8") as f:
        config_json = f.read()
    with open(os.path.join(folder, "letter.txt"), encoding="utf-8") as f:
        letter = f.read()

    print(f"velkor_anonymize._native {native.native_package_version()}")
    search = native.PreparedSearch(config_json)
    result = search.redact_static_entities(letter, None)
    redaction = result.redaction

    print("\n=== Redacted letter " + "=" * 58)
    print(redaction.redacted_text)

    print(f"=== {len(result.resolved_entities)} entities (code-point offsets) " + "=" * 36)
    for e in result.resolved_entities:
        print(f"  {e.start:5}-{e.end:<5} {e.label:13} {e.score:.2f}  {e.text!r}")

    print(f"\n=== Redaction map: {len(redaction.redaction_map)} placeholders " + "=" * 38)
    for entry in redaction.redaction_map:
        print(f"  {entry.placeholder:18} <- {entry.original!r}")

    pairs = [(e.placeholder, e.original) for e in redaction.redaction_map]
    restored = native.deanonymise(redaction.redacted_text, pairs)
    print("\nRestored from the map: " + ("identical to the letter" if restored == letter
                                         else "DIFFERS from the letter"))

    masked = json.loads(search.redact_static_entities_json(letter, json.dumps({
        "operators": {
            "credit_card": {"type": "mask", "masking_character": "*",
                            "characters_to_mask": 15, "direction": "start"},
            "iban": "redact",
            "date": "keep",
        }})))["redaction"]["redacted_text"]
    print("\n=== With operators: card masked, IBAN redacted, dates kept " + "=" * 18)
    for line in masked.splitlines():
        if "IBAN" in line or "card" in line or "April" in line or "[REDACTED]" in line:
            print("  " + line)
    return 0 if restored == letter else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
