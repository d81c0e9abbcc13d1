"""The default configuration of the detection tests: what
`assemble_static_search_config_json` builds from the compiled-in rule data
with every detector on (the pipeline of examples/demo.py and bench/quality)."""

import json

import velkor_anonymize._native as native

DEFAULT_PIPELINE = {
    "workspaceId": "tests", "labels": [], "threshold": 0.5, "enableTriggerPhrases": True, "enableRegex": True,
    "enableNameCorpus": True, "enableDenyList": True, "enableGazetteer": True, "enableConfidenceBoost": True,
    "enableCoreference": True, "enableHotwordRules": True,
}


def default_config_json():
    return native.assemble_static_search_config_json(json.dumps(DEFAULT_PIPELINE), None, None)


def default_search():
    return native.PreparedSearch(default_config_json())


def entities(search, text):
    """(label, covered text) of every resolved entity, in result order."""
    return [(e.label, text[e.start:e.end]) for e in search.redact_static_entities(text, None).resolved_entities]
