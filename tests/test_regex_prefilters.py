"""Regex prefilters: a lazy regex row whose prefilter literals are all empty
runs on every text (with and without a prefilter window), also when the
search is loaded from its prepared artifacts; rows whose prefilters share
one walk of the text find what each finds alone."""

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


# Rows whose literal prefilters are matchers (a window, or more than four
# needles), both case modes, so that one search answers them with shared
# walks; each row searched alone is the reference. The spans of the rows do
# not overlap, so the rows together find what each finds alone.
SHARED_ROWS = [
    # Case-insensitive, windowed, with non-ASCII needles and folds (the
    # Kelvin sign, sharp s against "SS"): whatever the matcher's fold finds
    # alone it must find shared.
    (r"\d{3}-\d{3}", ["straße", "ärzte", "\u212Aelvin"], True, 12),
    (r"[A-Z]{2}\d{6}", ["passport", "reisepass"], True, 20),
    # Case-sensitive, windowed.
    (r"\d{2}/\d{2}", ["am ", "on "], False, 4),
    # Without windows: more than four needles.
    (r"ID-\d{4}", ["ID-", "id:", "Nr.", "No.", "#"], False, None),
    (r"X\d{3}", ["code", "kód", "ΣΟΦΊΑ", "ref", "tel"], True, None),
]


def shared_config(rows):
    patterns = []
    for pattern, needles, ci, window in rows:
        row = {"kind": "regex", "pattern": pattern, "lazy": True, "prefilter_any": needles,
               "prefilter_case_insensitive": ci}
        if window is not None:
            row["prefilter_window_bytes"] = window
        patterns.append(row)
    return json.dumps({"regex_patterns": patterns, "slices": {"regex": {"start": 0, "end": len(patterns)}},
                       "regex_meta": [{"label": f"row{i}", "score": 0.9} for i in range(len(patterns))]})


def spans(search, text):
    entities = json.loads(search.redact_static_entities_json(text, None))["resolved_entities"]
    return sorted((e["start"], e["end"], e["text"]) for e in entities)


SHARED_TEXTS = [
    # Hits at the text's start and end; a match just inside and just outside a window.
    "ÄRZTE 123-456 and then nothing else for a long while 654-321",
    "far away 111-222 from the needle, then \u212AELVIN 333-444",
    "AB123456 first, then the Reisepass",
    "Passport: CD654321, passport EF111111 and again GH222222 in passport",
    "on 12/05 and am 03/04 but not 05/06 here, on 07/08",
    "STRASSE 123-456 (no fold to straße) kód X123 ID-1234 No. 5",
    "id: ID-9999, σοφία X777, nothing",
    "",
]


@pytest.mark.parametrize("text", SHARED_TEXTS)
def test_rows_sharing_prefilter_walks_find_what_each_row_finds_alone(text):
    cfg = shared_config(SHARED_ROWS)
    together = native.PreparedSearch(cfg)
    loaded = native.PreparedSearch.from_config_json_and_artifact_bytes(
        cfg, native.prepare_static_search_artifacts_bytes(cfg))
    alone = sorted(s for row in SHARED_ROWS for s in spans(native.PreparedSearch(shared_config([row])), text))
    assert spans(together, text) == alone
    assert spans(loaded, text) == alone
