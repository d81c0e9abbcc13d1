"""Regex prefilters that exclude no text: a lazy regex row whose prefilter
literals are all empty runs on every text (with and without a prefilter
window), also when the search is loaded from its prepared artifacts."""

import json

import pytest

import velkor_anonymize._native as native

TEXT = "see ID-1234 and REF-5678 here, ID-99 is too short"


def config(prefilter_any, window=None):
    row = {"kind": "regex", "pattern": r"(?:ID|REF)-\d{4}", "lazy": True, "prefilter_any": prefilter_any}
    if window is not None:
        row["prefilter_window_bytes"] = window
    return json.dumps({"regex_patterns": [row], "slices": {"regex": {"start": 0, "end": 1}},
                       "regex_meta": [{"label": "id", "score": 0.9}]})


def found(search):
    return [e["text"] for e in json.loads(search.redact_static_entities_json(TEXT, None))["resolved_entities"]]


@pytest.mark.parametrize("prefilter_any", [[""], ["", ""]])
@pytest.mark.parametrize("window", [None, 4])
def test_only_empty_prefilter_literals_always_run_the_pattern(prefilter_any, window):
    cfg = config(prefilter_any, window)
    built = native.PreparedSearch(cfg)
    assert found(built) == ["ID-1234", "REF-5678"]
    loaded = native.PreparedSearch.from_config_json_and_artifact_bytes(
        cfg, native.prepare_static_search_artifacts_bytes(cfg))
    assert found(loaded) == ["ID-1234", "REF-5678"]


def test_a_prefilter_literal_that_does_not_occur_still_skips_the_pattern():
    assert found(native.PreparedSearch(config(["", "XYZ"]))) == []
