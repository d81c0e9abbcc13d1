"""Small search configurations for the redaction tests (regex patterns with
their labels, nothing else) and the helpers those tests share."""

import json

import velkor_anonymize._native as native


def regex_config(*rules, **root):
    """rules: (label, pattern) or (label, pattern, score). Extra root keys are
    added as given (for example threshold=0.5)."""
    patterns, meta = [], []
    for rule in rules:
        label, pattern = rule[0], rule[1]
        score = rule[2] if len(rule) > 2 else 0.9
        patterns.append({"kind": "regex", "pattern": pattern})
        meta.append({"label": label, "score": score})
    config = {
        "regex_patterns": patterns,
        "slices": {"regex": {"start": 0, "end": len(patterns)}},
        "regex_meta": meta,
    }
    config.update(root)
    return json.dumps(config)


EMAIL = ("email", r"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}")
PHONE = ("phone", r"\+\d{2} \d{3} \d{3} \d{4}")
# Names in several scripts, so that offsets differ between bytes, UTF-16
# units and code points.
NAME = ("person", r"Anna Berg|Zoë Ångström|山田太郎|𝒜lice")

CONTACT_CONFIG = regex_config(EMAIL, PHONE, NAME)


def request(*detections, version=2):
    """detections: (start, end, label[, detection_id]) in code points."""
    items = []
    for index, d in enumerate(detections):
        items.append({
            "start": d[0], "end": d[1], "label": d[2], "score": 0.8,
            "provider_id": "model", "detection_id": d[3] if len(d) > 3 else f"d{index}",
        })
    return json.dumps({"version": version, "detections": items})


def compact(value):
    """JSON without blanks, non-ASCII characters as written."""
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def utf16_slice(text, start, end):
    """The part of `text` between two UTF-16 code-unit offsets."""
    return text.encode("utf-16-le")[2 * start:2 * end].decode("utf-16-le")


def detected_entities(cfg, text):
    """The entities of the result stream's detected-entities batch: what the
    detectors found, in order, before resolution."""
    events = []
    native.redact_static_entities_result_stream_json(cfg, text, events.append, None)
    batches = [json.loads(e) for e in events]
    entities = next(b for b in batches if b["type"] == "detected_entities")["entities"]
    return entities


def detected(cfg, text):
    """(label, text, score, source) of every detected entity, in order."""
    return [(e["label"], e["text"], e["score"], e["source"]) for e in detected_entities(cfg, text)]
