"""Score passes and coreference end to end: zone and hotword adjustments of
caller entities, and later mentions of organisations and defined aliases
redacted with their antecedent's placeholder."""

import json

import pytest

import velkor_anonymize._native as native


def run(cfg, text, *detections):
    """The resolved entities and the diagnostics events of one run;
    detections are (substring, label) pairs taken at their first occurrence."""
    items = []
    for index, (piece, label) in enumerate(detections):
        start = text.index(piece)
        items.append({"start": start, "end": start + len(piece), "label": label, "score": 0.8,
                      "provider_id": "model", "detection_id": f"d{index}"})
    search = native.PreparedSearch(json.dumps(cfg))
    envelope = json.loads(search.redact_static_entities_with_caller_detections_diagnostics_json(
        text, json.dumps({"version": 2, "detections": items})))
    return envelope["result"], envelope["diagnostics"]["events"]


def stage(events, name):
    return [e for e in events if e["stage"] == name and e.get("kind") != "entity"]


def scores(result):
    return {e["text"]: e["score"] for e in result["resolved_entities"]}


# ---------------------------------------------------------------- zones

ZONES = {"zone_data": {"section_heading_patterns": [{"pattern": "^Article \\d+"}]}}


def test_zone_scores_by_header_table_and_body():
    text = "Title Alice\nArticle 1\nBob writes\nx\tCarol\ty\nend"
    result, events = run(ZONES, text, ("Alice", "person"), ("Bob", "person"), ("Carol", "person"))
    assert scores(result) == {"Alice": pytest.approx(0.9), "Bob": pytest.approx(0.8),
                              "Carol": pytest.approx(0.85)}
    [zone] = stage(events, "entity.zone-adjustment")
    assert zone["count"] == 2


def test_no_zone_data_records_no_zone_event():
    _, events = run({}, "Title Alice", ("Alice", "person"))
    assert stage(events, "entity.zone-adjustment") == []


# ---------------------------------------------------------------- hotwords

def hotword_config(adjustment, relabel=None, before=10, after=0, **root):
    rule = {"hotwords": ["born"], "target_labels": ["person"], "score_adjustment": adjustment,
            "proximity_before": before, "proximity_after": after}
    if relabel is not None:
        rule["reclassify_to"] = relabel
    cfg = {"hotword_data": {"rules": [rule]}}
    cfg.update(root)
    return cfg


HOTWORD_CASES = [
    pytest.param(hotword_config(0.1), "born Alice", [("person", 0.89)], id="1 unit before: 0.9 of the adjustment"),
    pytest.param(hotword_config(0.1), "born 😀😀😀😀 Alice", [("person", 0.8)],
                 id="emoji count two units each: 10 units away"),
    pytest.param(hotword_config(0.1, before=0, after=10), "Alice born", [("person", 0.89)], id="after the finding"),
    pytest.param(hotword_config(0.1, "birth name"), "born Alice", [("birth name", 0.89)], id="relabelled"),
    pytest.param(hotword_config(-0.5, "birth name"), "born Alice", [("person", 0.35)],
                 id="negative adjustment keeps the label"),
    pytest.param(hotword_config(0.1, "secret", allowed_labels=["person"]), "born Alice", [],
                 id="relabelled out of the allowed labels"),
]


@pytest.mark.parametrize("cfg,text,expected", HOTWORD_CASES)
def test_hotword_adjustment(cfg, text, expected):
    result, events = run(cfg, text, ("Alice", "person"))
    got = [(e["label"], e["score"]) for e in result["resolved_entities"]]
    assert got == [(label, pytest.approx(score)) for label, score in expected]
    [hot] = stage(events, "entity.hotword")
    assert hot["count"] == len(expected)


# ---------------------------------------------------------------- coreference

COREFERENCE = {
    "coreference_data": {
        "definition_patterns": [{"pattern": "\\((?:hereinafter|the) \"([^\"]+)\"\\)"}],
        "role_stop_terms": ["buyer"],
        "legal_form_aliases": ["inc."],
        "organization_suffixes": ["Inc."],
        "organization_determiners": ["the\\s+company"],
    }
}


def test_organisation_named_again_gets_the_same_placeholder():
    text = "Acme Holdings Inc. sells the goods. Later the company Acme Holdings pays."
    result, events = run(COREFERENCE, text, ("Acme Holdings Inc.", "organization"))
    resolved = [(e["text"], e["source"]) for e in result["resolved_entities"]]
    assert ("the company Acme Holdings", "coreference") in resolved
    [placeholder] = {m["placeholder"] for m in result["redaction"]["redaction_map"]}
    assert result["redaction"]["redacted_text"] == \
        f"{placeholder} sells the goods. Later {placeholder} pays."
    [coref] = stage(events, "entity.coreference")
    assert coref["count"] == 1


ALIAS_CASES = [
    pytest.param("Acme Holdings Inc. (hereinafter \"Acme\") sells. Acme pays.", "Acme Holdings Inc.", "organization",
                 "Acme", id="quoted alias of an organisation"),
    pytest.param("Jan Seller (the \"Seller\") sells. The Seller pays.", "Jan Seller", "person", "Seller",
                 id="quoted alias of a person"),
]


@pytest.mark.parametrize("text,antecedent,label,alias", ALIAS_CASES)
def test_alias_mentions_get_the_antecedents_label(text, antecedent, label, alias):
    result, _ = run(COREFERENCE, text, (antecedent, label))
    later = [e for e in result["resolved_entities"] if e["text"] == alias and e["source"] == "coreference"]
    assert later and all(e["label"] == label and e["score"] == pytest.approx(0.95) for e in later)
    # One placeholder for the antecedent and every mention of its alias.
    [placeholder] = {m["placeholder"] for m in result["redaction"]["redaction_map"]}
    redacted = result["redaction"]["redacted_text"]
    assert alias not in redacted
    assert redacted.count(placeholder) == 1 + text.count(alias) - antecedent.count(alias)


def test_alias_walk_stops_beyond_200_units():
    near = "Acme Holdings Inc." + " " * 199 + " (the \"Acme\") Acme pays."
    far = "Acme Holdings Inc." + " " * 200 + " (the \"Acme\") Acme pays."
    near_result, _ = run(COREFERENCE, near, ("Acme Holdings Inc.", "organization"))
    far_result, far_events = run(COREFERENCE, far, ("Acme Holdings Inc.", "organization"))
    assert any(e["source"] == "coreference" for e in near_result["resolved_entities"])
    assert [e["source"] for e in far_result["resolved_entities"]] == ["caller"]
    [coref] = stage(far_events, "entity.coreference")
    assert coref["count"] == 0


# Definition patterns of two sets of flags and one that matches the empty
# string (searched on its own): each defines its aliases, wherever its
# clauses and their mentions lie.
CLAUSES = {
    "coreference_data": {
        "definition_patterns": [
            {"pattern": "\\((?:hereinafter|the) \"([^\"]+)\"\\)", "flags": "gi"},
            {"pattern": "nachfolgend \u201e([^\u201c]+)\u201c", "flags": "gi"},
            {"pattern": "^Kurz: ([A-Z]\\w+)", "flags": "m"},
            {"pattern": "(?:genannt \"([^\"]+)\")?", "flags": ""},
        ],
        "organization_suffixes": ["Inc.", "AG", "Ltd.", "Corp."],
    }
}

CLAUSE_CASES = [
    pytest.param("Acme pays. Acme Holdings Inc. (HEREINAFTER \"Acme\") sells to Acme", "Acme Holdings Inc.", "Acme",
                 id="mentions at both ends of the text"),
    pytest.param("Beta Werke AG nachfolgend \u201eBeta\u201c liefert. Es zahlt Beta", "Beta Werke AG", "Beta",
                 id="pattern of the same flags"),
    pytest.param("Gamma Trust Ltd.\nKurz: Gamma\nand Gamma pays", "Gamma Trust Ltd.", "Gamma",
                 id="pattern of other flags at a line start"),
    pytest.param("Delta Sales Corp. genannt \"Delta\" baut, Delta", "Delta Sales Corp.", "Delta",
                 id="pattern that may match the empty string"),
    pytest.param("Eta Holdings Inc. (the \"Eta and more words never closed (the \"Holdings\") and Holdings",
                 "Eta Holdings Inc.", "Holdings", id="clause after one never closed"),
    pytest.param("Zeta Labs Inc. (the \"Zeta\") (the \"Labs\") Labs and Zeta", "Zeta Labs Inc.", "Zeta",
                 id="clauses one after the other"),
]


@pytest.mark.parametrize("text,antecedent,alias", CLAUSE_CASES)
def test_definition_clauses_of_every_pattern(text, antecedent, alias):
    result, _ = run(CLAUSES, text, (antecedent, "organization"))
    mentions = {(e["start"], e["text"]) for e in result["resolved_entities"]
                if e["source"] == "coreference" and e["label"] == "organization"}
    assert (text.rindex(alias), alias) in mentions
    if text.startswith(alias) and not text.startswith(antecedent):
        assert (0, alias) in mentions


def test_without_coreference_data_no_event():
    _, events = run({}, "Acme Holdings Inc. and Acme Holdings", ("Acme Holdings Inc.", "organization"))
    assert stage(events, "entity.coreference") == []
