"""Address detectors end to end: the address-seed detector assembling
addresses from street types, house numbers, postal codes and states in
letters from five countries, with its scores and its ten stage events, and
the address-context refinement adding slash and bare house numbers beside
addresses (event 80)."""

import json

import pytest

import velkor_anonymize._native as native
from search_configs import utf16_slice

STREET_TYPES = ["straße", "street", "ave", "via", "piazza", "rua", "road"]

FILTER_KEYS = (
    "stopwords", "allow_list", "person_stopwords", "person_trailing_nouns", "address_trailing_nouns",
    "address_stopwords", "address_jurisdiction_prefixes", "street_types", "address_component_terms",
    "ambiguous_street_type_terms", "first_names", "generic_roles", "page_footer_markers",
    "number_abbrev_prefixes", "sentence_starters", "trailing_address_word_exclusions",
    "document_heading_words", "document_heading_ordinal_markers", "defined_term_cues",
    "unit_designators", "in_name_connectors", "us_state_abbreviations", "signing_place_guards",
    "title_tokens",
)

SEED_STAGES = [
    "entity.address-seed.context",
    "entity.address-seed.collect",
    "entity.address-seed.collect.street-types",
    "entity.address-seed.collect.existing",
    "entity.address-seed.collect.street-numbers",
    "entity.address-seed.collect.postal-codes",
    "entity.address-seed.collect.italian-cap",
    "entity.address-seed.cluster",
    "entity.address-seed.boundary",
    "entity.address-seed.expand",
]


def address_config(boundary_words=(), cue_words=("cep",), context=None, **root):
    filters = {key: [] for key in FILTER_KEYS}
    filters["us_state_abbreviations"] = ["CA", "DC", "NY"]
    cfg = {
        "literal_patterns": [{"kind": "literal", "pattern": w} for w in STREET_TYPES],
        "literal_options": {"literal_case_insensitive": True},
        "slices": {"street_types": {"start": 0, "end": len(STREET_TYPES)}},
        "address_seed_data": {
            "boundary_words": list(boundary_words),
            "br_cep_cue_words": list(cue_words),
            "unit_abbreviations": ["suite", "apt."],
            "directional_abbreviations": ["NW", "N", "S"],
        },
        "false_positive_filters": filters,
    }
    if context is not None:
        cfg["address_context_data"] = context
    cfg.update(root)
    return json.dumps(cfg)


def detailed_events(cfg, text):
    envelope = json.loads(native.redact_static_entities_diagnostics_json(cfg, text, None))
    return envelope["diagnostics"]["events"]


def seed_findings(cfg, text):
    """(text, score) of every address-seed finding, in emission order."""
    return [(utf16_slice(text, e["start"], e["end"]), e["score"]) for e in detailed_events(cfg, text)
            if e["stage"] == "entity.address-seed" and e["kind"] == "entity"]


LETTERS = [
    pytest.param("Bitte an Hauptstraße 5, 10115 Berlin. Danke.", [("Hauptstraße 5, 10115 Berlin", 0.8)],
                 id="German street, number and postal code"),
    pytest.param("Nádražní 1234/5, 110 00 Praha 1", [("Nádražní 1234/5, 110 00 Praha 1", 0.8)],
                 id="Czech slash number and spaced postal code"),
    pytest.param("Piazza Duomo, 20121 Milano", [("Piazza Duomo, 20121 Milano", 0.8)],
                 id="Italian CAP after a street"),
    pytest.param("Via Duomo, 20121 Milano", [], id="a street reading via never supports a CAP"),
    pytest.param("Rua Augusta 1500, CEP 01310-100 São Paulo", [("Rua Augusta 1500, CEP 01310-100 São Paulo", 0.8)],
                 id="Brazilian CEP after its cue"),
    pytest.param("Rua Augusta 1500, 01310-100 São Paulo", [], id="Brazilian CEP without a cue word"),
    pytest.param("1600 Pennsylvania Ave NW, Washington, DC 20500-0003",
                 [("1600 Pennsylvania Ave NW, Washington, DC 20500-0003", 0.95)], id="US ZIP+4 with a state"),
    pytest.param("Order 12345 was shipped", [], id="bare postal code without support"),
]


@pytest.mark.parametrize("text,expected", LETTERS)
def test_letters(text, expected):
    assert seed_findings(address_config(), text) == expected


def test_offsets_in_multilingual_text():
    address = "Hauptstraße 5, 10115 Berlin"
    for prefix in ("Ünïcödé: ", "東京都の住所: ", "😀🎉 an: ", "Ελληνικά 😀 日本: "):
        text = prefix + address + ". Danke 😀"
        assert seed_findings(address_config(), text) == [(address, 0.8)]


def test_widening_stops_at_boundary_words_and_phrases():
    text = "Hauptstraße 5, 10115 Berlin Kontakt Herr Meier"
    assert seed_findings(address_config(), text) == [(text, 0.8)]
    bounded = address_config(boundary_words=["Kontakt", "in the presence of"])
    assert seed_findings(bounded, text) == [("Hauptstraße 5, 10115 Berlin", 0.8)]
    phrase = "Hauptstraße 5, 10115 Berlin in the presence of witnesses"
    assert seed_findings(bounded, phrase) == [("Hauptstraße 5, 10115 Berlin", 0.8)]


ADDRESS = "Hauptstraße 5, 10115 Berlin"


@pytest.mark.parametrize("boundary_words,text,expected", [
    pytest.param(["Kontakt"], ADDRESS + ",Kontakt Meier", ADDRESS, id="word after punctuation"),
    pytest.param(["Kontakt"], ADDRESS + ",Kontaktbüro Meier", ADDRESS + ",Kontaktbüro Meier", id="word inside a word"),
    pytest.param(["Kontakt"], ADDRESS + "\u00a0KONTAKT Meier", ADDRESS, id="word after a no-break space"),
    pytest.param(["ΣΑΣ"], ADDRESS + " aa σας Meier", ADDRESS + " aa", id="word in another case"),
    pytest.param(["Kontakt"], ADDRESS + ",Kontakt," + "y" * 5000, ADDRESS, id="word in a token over 4 KiB"),
    pytest.param([" Kontakt"], ADDRESS + ",  Kontakt Meier", ADDRESS, id="word holding a space"),
    pytest.param(["Kontakt "], ADDRESS + " " + "y" * 186 + " Kontakt , Meier", ADDRESS + " " + "y" * 186,
                 id="word ending in a space across the window end"),
    pytest.param(["c.f. x"], ADDRESS + " c.f.\u2028x Meier", ADDRESS, id="phrase over a line separator"),
    pytest.param(["in the presence of"], ADDRESS + " xin the presence of", ADDRESS + " xin the presence of",
                 id="phrase key inside a word"),
    pytest.param(["Kontakt"], ADDRESS + " Meier\n\nKontakt Herr", ADDRESS + " Meier", id="word after a blank line"),
    pytest.param(["Kontakt"], ADDRESS + " Meier Kontakt\n\nHerr", ADDRESS + " Meier", id="word before a blank line"),
    pytest.param(["Kontakt"], ADDRESS + " Meier Kontakt \u2003\n\nx", ADDRESS + " Meier",
                 id="word before white space and a blank line"),
])
def test_widening_is_the_same_without_diagnostics(boundary_words, text, expected):
    # Without diagnostics the boundaries are searched only near each open
    # cluster; the spans must be those of the whole-text search.
    cfg = address_config(boundary_words=boundary_words)
    plain = json.loads(native.redact_static_entities_json(cfg, text, None))["resolved_entities"]
    summary = json.loads(native.redact_static_entities_summary_diagnostics_json(cfg, text, None))
    assert [utf16_slice(text, e["start"], e["end"]) for e in plain] == [expected]
    assert summary["result"]["resolved_entities"] == plain


def test_blocking_label_stops_a_cluster():
    # A person name found by a regex lies between the street and the code,
    # with ordinary words around it.
    cfg = address_config(regex_patterns=[{"kind": "regex", "pattern": "Max Mustermann"}],
                         regex_meta=[{"label": "person", "score": 0.9}])
    cfg_json = json.loads(cfg)
    cfg_json["slices"]["regex"] = {"start": 0, "end": 1}
    text = "Bahnhofstraße 5, please ask our Max Mustermann about 10115 Berlin"
    assert seed_findings(json.dumps(cfg_json), text) == []
    assert seed_findings(address_config(), text) == [(text, 0.8)]


def test_detected_entities_end_to_end():
    events = []
    text = "Bitte an Hauptstraße 5, 10115 Berlin. Danke."
    native.redact_static_entities_result_stream_json(address_config(), text, events.append, None)
    batches = [json.loads(e) for e in events]
    entities = next(b for b in batches if b["type"] == "detected_entities")["entities"]
    assert [(e["label"], e["text"], e["score"]) for e in entities] == [("address", "Hauptstraße 5, 10115 Berlin", 0.8)]



# What may follow a house number of one to four digits (a street without a
# street type: the number alone makes the seed), and whether the number still
# opens a seed that reaches the postal code after it.
@pytest.mark.parametrize("after,kept", [
    pytest.param(",", True, id="comma"),
    pytest.param("\n", True, id="line feed"),
    pytest.param("\r\n", True, id="CR LF"),
    pytest.param(" ,", True, id="space then comma"),
    pytest.param("  ,", True, id="two spaces then comma"),
    pytest.param("\t,", True, id="tab then comma"),
    pytest.param("\x0b,", True, id="vertical tab then comma"),
    pytest.param(" \n", True, id="space then line feed"),
    pytest.param("\u00a0,", True, id="no-break space then comma"),
    pytest.param(" \u00a0,", True, id="space, no-break space, comma"),
    pytest.param("\u2009,", True, id="thin space then comma"),
    pytest.param("\u3000,", True, id="ideographic space then comma"),
    pytest.param("\x85,", True, id="next line then comma"),
    pytest.param("/3,", True, id="slash number"),
    pytest.param(" x", False, id="space then a letter"),
    pytest.param(" .", False, id="space then a stop"),
    pytest.param(" 4,", False, id="space then a digit"),
    pytest.param(" /3,", False, id="space then a slash"),
    pytest.param("\x0c\n", False, id="form feed then line feed"),
    pytest.param("x", False, id="a letter"),
    pytest.param(".", False, id="a stop"),
    pytest.param("a,", False, id="a letter then comma"),
    pytest.param("-14,", False, id="a dash and a number"),
])
@pytest.mark.parametrize("number", ["7", "12", "1234"])
def test_what_follows_a_short_house_number(number, after, kept):
    text = f"Bitte an Lindenweg {number}{after} 10115 Berlin"
    expected = [(f"Lindenweg {number}{after} 10115 Berlin", 0.8)] if kept else []
    assert seed_findings(address_config(), text) == expected


# Seeds join one address while the gap between them is short: measured in
# UTF-16 units, whatever the width of the characters in it (142 units join,
# 143 do not; an emoji is two units, four bytes).
@pytest.mark.parametrize("gap,joined", [
    pytest.param("a" * 142, True, id="ASCII 142"),
    pytest.param("a" * 143, False, id="ASCII 143"),
    pytest.param("é" * 142, True, id="two bytes 142"),
    pytest.param("é" * 143, False, id="two bytes 143"),
    pytest.param("東" * 142, True, id="three bytes 142"),
    pytest.param("東" * 143, False, id="three bytes 143"),
    pytest.param("😀" * 71, True, id="emoji 71"),
    pytest.param("😀" * 71 + "a", False, id="emoji 71 and a letter"),
    pytest.param("😀" * 72, False, id="emoji 72"),
    pytest.param("é東😀a" * 28 + "é東", True, id="mixed 142"),
    pytest.param("é東😀a" * 28 + "é東a", False, id="mixed 143"),
])
def test_seeds_join_within_a_gap_of_utf16_units(gap, joined):
    tail = "Roma 00100 Roma, Via Roma 7,\n20121 Milano"
    text = "Piazza Duomo 5, " + gap + " " + tail
    expected = text if joined else tail
    assert seed_findings(address_config(), text) == [(expected, 0.8)]


def test_stage_events_and_counts():
    text = "Hauptstraße 5, 10115 Berlin"
    events = detailed_events(address_config(), text)
    stages = [e for e in events if e["stage"] in SEED_STAGES]
    assert [e["stage"] for e in stages] == SEED_STAGES
    counts = {e["stage"]: e["count"] for e in stages}
    assert counts["entity.address-seed.collect"] == 3  # street type, street number, postal code
    assert counts["entity.address-seed.collect.street-numbers"] == 1
    assert counts["entity.address-seed.collect.postal-codes"] == 1
    assert counts["entity.address-seed.cluster"] == 1
    assert counts["entity.address-seed.expand"] == 1
    assert all(e["input_bytes"] == len(text.encode()) for e in stages)


def test_no_address_seed_data_no_events_and_no_findings():
    cfg = json.loads(address_config())
    for key in ("address_seed_data", "slices", "literal_patterns", "literal_options"):
        del cfg[key]
    events = detailed_events(json.dumps(cfg), "Hauptstraße 5, 10115 Berlin")
    assert not [e for e in events if e["stage"] in SEED_STAGES]


def test_allowed_labels_without_address_skip_the_detector():
    cfg = address_config(allowed_labels=["person"])
    assert seed_findings(cfg, "Hauptstraße 5, 10115 Berlin") == []


# ---------------------------------------------------------------- context

CONTEXT_DATA = {
    "address_prepositions": ["am", "in"],
    "temporal_prepositions": ["am", "seit"],
    "street_abbreviations": ["ul."],
    "bare_house_stopwords": ["seite"],
}

FILLER = "\n" + "lorem ipsum " * 60


def context_findings(cfg, text):
    events = detailed_events(cfg, text)
    summary = [e for e in events if e["stage"] == "entity.address-context" and e["kind"] == "stage-summary"]
    found = [(utf16_slice(text, e["start"], e["end"]), e["score"]) for e in events
             if e["stage"] == "entity.address-context" and e["kind"] == "entity"]
    return summary, found


@pytest.mark.parametrize("text,expected", [
    pytest.param("Adresse: Nádražní 1234/5" + FILLER, [("Nádražní 1234/5", 0.95)], id="colon before the street"),
    pytest.param("ul. Nádražní 1234/5" + FILLER, [("ul. Nádražní 1234/5", 0.85)], id="street abbreviation"),
    pytest.param("am 1234/5" + FILLER, [], id="temporal preposition"),
    pytest.param("Praha, Nádražní 1234/5" + FILLER, [("Nádražní 1234/5", 0.85)], id="comma ends the street"),
])
def test_address_context_slash_numbers(text, expected):
    summary, found = context_findings(address_config(context=CONTEXT_DATA), text)
    assert len(summary) == 1
    assert summary[0]["count"] == len(expected)
    assert found == expected


def test_address_context_without_data_records_an_empty_step():
    summary, found = context_findings(address_config(), "Adresse: Nádražní 1234/5" + FILLER)
    assert found == []
    assert [e["count"] for e in summary] == [0]


# A street type in lower case before a lower-case word stands only beside a
# house number: a number just before it, or after it past particles and one
# capitalised word. Decimal digits of any script count; other numerals do not.
@pytest.mark.parametrize("text,expected", [
    pytest.param("abito al 12 via roma, 20121 Milano", [("12 via roma, 20121 Milano", 0.8)], id="ASCII before"),
    pytest.param("abito al \u0661\u0662 via roma, 20121 Milano", [("via roma, 20121 Milano", 0.8)],
                 id="Arabic-Indic before"),
    pytest.param("abito al \u0967\u0968 via roma, 20121 Milano", [("via roma, 20121 Milano", 0.8)],
                 id="Devanagari before"),
    pytest.param("abito al \uff11\uff12 via roma, 20121 Milano", [("via roma, 20121 Milano", 0.8)],
                 id="fullwidth before"),
    pytest.param("abito al \U0001d7cf\U0001d7d0 via roma, 20121 Milano", [("via roma, 20121 Milano", 0.8)],
                 id="four-byte digits before"),
    pytest.param("abito al \u00b2 via roma, 20121 Milano", [], id="superscript before"),
    pytest.param("abito al via roma, 20121 Milano", [], id="no number before"),
    pytest.param("abito in via di Roma 12, 20121 Milano", [("via di Roma 12, 20121 Milano", 0.8)], id="ASCII after"),
    pytest.param("abito in via di Roma \u0661\u0662, 20121 Milano", [("via di Roma \u0661\u0662, 20121 Milano", 0.8)],
                 id="Arabic-Indic after"),
    pytest.param("abito in via di Roma \uff11\uff12, 20121 Milano", [("via di Roma \uff11\uff12, 20121 Milano", 0.8)],
                 id="fullwidth after"),
    pytest.param("abito in via di Roma \U0001d7cf\U0001d7d0, 20121 Milano",
                 [("via di Roma \U0001d7cf\U0001d7d0, 20121 Milano", 0.8)], id="four-byte digits after"),
    pytest.param("abito in via di Roma \u2167, 20121 Milano", [], id="Roman numeral after"),
    pytest.param("abito in via di Roma, 20121 Milano", [], id="no number after"),
])
def test_street_type_context_reads_digits_of_every_script(text, expected):
    assert seed_findings(address_config(), text) == expected


def orphan_config():
    cfg = json.loads(address_config(context=CONTEXT_DATA, regex_patterns=[{"kind": "regex", "pattern": "Max Mustermann"}],
                                    regex_meta=[{"label": "person", "score": 0.9}]))
    cfg["slices"]["regex"] = {"start": 0, "end": 1}
    return json.dumps(cfg)


NEAR = "\nMax Mustermann" + FILLER


# A street line alone in the head, near a finding: a line opens only after a
# line feed, so other breaks and white space stay inside the line, and the
# head ends at the 200th line feed of a long text.
@pytest.mark.parametrize("text,expected", [
    pytest.param("Lindenweg 17a" + NEAR, ["Lindenweg 17a"], id="first line"),
    pytest.param("Dear Sir\r\nLindenweg 17a\r" + NEAR, ["Lindenweg 17a"], id="CR LF"),
    pytest.param("Dear Sir\n\t\u00a0Lindenweg 17a \u3000" + NEAR, ["Lindenweg 17a"], id="white space around"),
    pytest.param("Dear Sir\rLindenweg 17a" + NEAR, ["Dear Sir\rLindenweg 17a"], id="lone CR"),
    pytest.param("Dear Sir\u2028Lindenweg 17a" + NEAR, ["Dear Sir\u2028Lindenweg 17a"], id="line separator"),
    pytest.param("Dear Sir\x85Lindenweg 17a" + NEAR, ["Dear Sir\x85Lindenweg 17a"], id="next line"),
    pytest.param("Dear Sir\x0bLindenweg 17a" + NEAR, ["Dear Sir\x0bLindenweg 17a"], id="vertical tab"),
    pytest.param("Dear Sir\nLindenweg 17a\rX" + NEAR, [], id="words after a CR"),
    pytest.param("Dear Sir\nLindenweg 17a\u2028Max Mustermann" + FILLER, [], id="words after a line separator"),
    pytest.param("\n" * 199 + "Lindenweg 17a" + NEAR + FILLER * 40, ["Lindenweg 17a"], id="line 200"),
    pytest.param("\n" * 200 + "Lindenweg 17a" + NEAR + FILLER * 40, [], id="line 201"),
    pytest.param("a\n" * 199 + "Lindenweg 17a" + NEAR + FILLER * 40, ["Lindenweg 17a"], id="line 200 after words"),
    pytest.param("a\n" * 200 + "Lindenweg 17a" + NEAR + FILLER * 40, [], id="line 201 after words"),
])
def test_address_context_orphan_street_lines(text, expected):
    _, found = context_findings(orphan_config(), text)
    assert found == [(value, 0.85) for value in expected]
