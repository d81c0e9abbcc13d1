"""Dictionary detectors end to end: deny-list entries, gazetteer entries and
country names reach the literal engine through the configuration, and the
detected (and, for the city continuation, resolved) entities are compared
with what the detectors promise."""

import itertools
import json
import string

import pytest

import velkor_anonymize._native as native

FILTER_KEYS = (
    "stopwords", "allow_list", "person_stopwords", "person_trailing_nouns", "address_trailing_nouns",
    "address_stopwords", "address_jurisdiction_prefixes", "street_types", "address_component_terms",
    "ambiguous_street_type_terms", "first_names", "generic_roles", "page_footer_markers",
    "number_abbrev_prefixes", "sentence_starters", "trailing_address_word_exclusions",
    "document_heading_words", "document_heading_ordinal_markers", "defined_term_cues",
    "unit_designators", "in_name_connectors", "us_state_abbreviations", "signing_place_guards",
    "title_tokens",
)


def filters(**sets):
    """Every filter list empty except the ones given."""
    out = {key: [] for key in FILTER_KEYS}
    out.update(sets)
    return out


def entry(text, labels=(), custom=(), sources=("deny-list",)):
    return {"text": text, "labels": list(labels), "custom": list(custom), "sources": list(sources)}


def person(text, source="first-name"):
    return entry(text, ["person"], sources=[source])


# The word lists most cases share.
FILTERS = filters(
    first_names=["jan", "john", "anna", "maria"],
    sentence_starters=["the", "however"],
    stopwords=["will"],
    us_state_abbreviations=["CA", "IL"],
    title_tokens=["dr"],
    generic_roles=["buyer"],
    defined_term_cues=["hereinafter"],
)


def config(entries=(), deny_filters=FILTERS, gazetteer=(), countries=(), **root):
    """entries: deny-list entries; gazetteer: (pattern, label, fuzzy);
    countries: (pattern, label). Literal search ignores case, so that the
    detectors see lower-case and upper-case spellings."""
    literal = []
    cfg = {
        "literal_patterns_from_deny_list_data": bool(entries),
        "literal_options": {"literal_case_insensitive": True},
        "slices": {"deny_list": [0, len(entries)]},
    }
    if entries:
        cfg["deny_list_data"] = {
            "originals": [e["text"] for e in entries],
            "labels": [e["labels"] for e in entries],
            "custom_labels": [e["custom"] for e in entries],
            "sources": [e["sources"] for e in entries],
            "filters": deny_filters,
        }
    base = len(entries)
    if gazetteer:
        for pattern, _, fuzzy in gazetteer:
            literal.append({"kind": "fuzzy", "pattern": pattern, "distance": 1} if fuzzy
                           else {"kind": "literal", "pattern": pattern})
        cfg["slices"]["gazetteer"] = [base, base + len(gazetteer)]
        cfg["gazetteer_data"] = {"labels": [g[1] for g in gazetteer], "is_fuzzy": [g[2] for g in gazetteer]}
    if countries:
        start = base + len(literal)
        literal.extend({"kind": "literal", "pattern": c[0]} for c in countries)
        cfg["slices"]["countries"] = [start, start + len(countries)]
        cfg["country_data"] = {"labels": [c[1] for c in countries], "isoCodes": ["XX"] * len(countries),
                               "variants": ["name"] * len(countries)}
    cfg["literal_patterns"] = literal
    cfg.update(root)
    return json.dumps(cfg)


def stream(cfg, text):
    events = []
    native.redact_static_entities_result_stream_json(cfg, text, events.append, None)
    return {json.loads(e)["type"]: json.loads(e) for e in events}


def found(cfg, text, kind="detected_entities"):
    """(label, text, score, source_detail) of every entity, in order."""
    return [(e["label"], e["text"], e["score"], e["source_detail"]) for e in stream(cfg, text)[kind]["entities"]]


CUSTOM = "custom-deny-list"

# ---------------------------------------------------------------- deny list

DENY_LIST_CASES = [
    pytest.param([entry("Acme Corp", custom=["organization", "client"], sources=[CUSTOM])],
                 "Paid by Acme Corp today.",
                 [("organization", "Acme Corp", 0.9, CUSTOM), ("client", "Acme Corp", 0.9, CUSTOM)],
                 id="custom entry, one finding per custom label"),
    pytest.param([entry("Acme", custom=["organization"], sources=[CUSTOM])],
                 "Paid by XAcme and Acme2.", [], id="custom entry inside a longer word"),
    pytest.param([entry("&", custom=["symbol"], sources=[CUSTOM])],
                 "A&B", [("symbol", "&", 0.9, CUSTOM)], id="entry without letters ignores boundaries"),
    pytest.param([entry("acme", custom=["organization"], sources=[CUSTOM])],
                 "ACME and acme", [("organization", "ACME", 0.9, CUSTOM), ("organization", "acme", 0.9, CUSTOM)],
                 id="custom entries skip the capitalisation rules"),
    pytest.param([entry("Berlin", ["city"], sources=["city"])],
                 "Berlin, berlin and BERLIN.", [("city", "Berlin", 0.9, None)],
                 id="label finding only for a capitalised match"),
    pytest.param([entry("Acme", ["organization"], custom=["organization"], sources=[CUSTOM, "deny-list"])],
                 "Acme paid.", [("organization", "Acme", 0.9, CUSTOM)],
                 id="label equal to a custom label gives the custom finding only"),
    pytest.param([entry("New York", ["city"], sources=["city"]), entry("York", ["city"], sources=["city"])],
                 "New York and York.",
                 [("city", "New York", 0.9, None), ("city", "York", 0.9, None)],
                 id="nested candidate loses its labels"),
    pytest.param([entry("S.A.", ["organization"], sources=["deny-list"])],
                 "Made in the U.S.A. by Acme S.A. here.", [("organization", "S.A.", 0.9, None)],
                 id="dotted abbreviation tail keeps no label"),
    pytest.param([entry("Will", ["person"], sources=["first-name"])],
                 "Will you come?", [], id="stop word keeps no label"),
    pytest.param([entry("", ["x"], custom=["y"], sources=[])], "text", [], id="empty entry never matches"),
    pytest.param([entry("Acme", custom=["organization"], sources=[])],
                 "Acme paid.", [("organization", "Acme", 0.9, CUSTOM)],
                 id="entry without sources is a custom entry"),
    pytest.param([entry("Acme", ["organization"], sources=[])],
                 "Acme paid.", [], id="entry without sources or custom labels finds nothing"),
]


@pytest.mark.parametrize("entries, text, expected", DENY_LIST_CASES)
def test_deny_list_findings(entries, text, expected):
    assert found(config(entries), text) == expected


PERSON_ENTRIES = [person("John"), person("Anna"), person("Smith", "surname"), person("Kennedy", "surname"),
                  person("J"), person("Novák", "surname"), person("SMITH", "surname"),
                  entry("Paris", ["person"], sources=["city-head-name"]),
                  entry("Judge", ["person"], sources=["title"])]

PERSON_CASES = [
    pytest.param("Call John Smith now.", [("person", "John Smith", 0.9, None)], id="first name and surname"),
    pytest.param("Call John F. Kennedy now.", [("person", "John F. Kennedy", 0.9, None)], id="middle initial"),
    pytest.param("Call J. Smith now.", [], id="a one-letter entry is all capitals and keeps no label"),
    pytest.param("Call Smith, John now.", [], id="comma splits the group, followers decide"),
    pytest.param("Call John Doe now.", [("person", "John Doe", 0.5, None)], id="single name with a follower"),
    pytest.param("Call John J. Doe now.", [("person", "John J. Doe", 0.5, None)], id="initial skipped"),
    pytest.param("Call John The end.", [], id="sentence starter"),
    pytest.param("Call John X now.", [], id="one-letter follower"),
    pytest.param("Call John now.", [], id="lower-case follower"),
    pytest.param("Ask Anna NOVÁKOVÁ now.", [("person", "Anna NOVÁKOVÁ", 0.5, None)], id="capitals ova surname"),
    pytest.param("Ask Anna SMITH now.", [("person", "Anna SMITH", 0.9, None)], id="capitals surname candidate"),
    pytest.param("Visit Paris soon.", [], id="city head without address line"),
    pytest.param("Paris\nSpringfield, IL 62701", [("person", "Paris", 0.5, None)],
                 id="city head above an address line"),
    pytest.param("Judge Doe spoke.", [], id="no name source, no finding"),
    pytest.param("Judge Smith spoke.", [("person", "Judge Smith", 0.9, None)], id="grouped with a name entry"),
    pytest.param('The "John Smith", hereinafter the Seller.', [], id="defined term without a role"),
    pytest.param('The "John Smith", hereinafter the Buyer.', [("person", "John Smith", 0.9, None)],
                 id="defined term with a role"),
    pytest.param("/s/ John\nSmithers", [("person", "John\nSmithers", 0.5, None)],
                 id="signature line extended across one break"),
    pytest.param("By John\nSmithers", [("person", "John", 0.5, None)], id="no signature, the break stops the name"),
]


@pytest.mark.parametrize("text, expected", PERSON_CASES)
def test_person_names(text, expected):
    assert found(config(PERSON_ENTRIES), text) == expected


def test_six_names_in_a_row_make_two_groups():
    names = ["Aa", "Bb", "Cc", "Dd", "Ee", "Ff"]
    entries = [person(n) for n in names]
    # A capitalised word after a name is taken in: the sixth name extends the first group.
    assert found(config(entries), "Aa Bb Cc Dd Ee Ff.") == [("person", "Aa Bb Cc Dd Ee Ff", 0.9, None)]
    # As a person stop word it does not, and it is decided alone, by its follower.
    cfg = config(entries, filters(person_stopwords=["ff"]))
    assert found(cfg, "Aa Bb Cc Dd Ee Ff Doe.") == [("person", "Aa Bb Cc Dd Ee", 0.9, None),
                                                    ("person", "Ff Doe", 0.5, None)]


# The word after a name, as the person passes ask about it: a person stop
# word (in any case) ends the name or, after a lone name, drops it; another
# capitalised word is taken in. Each sentence alone, then all of them twice
# in one text, where the same words come back at other places and each is
# answered as alone.
FOLLOWER_CASES = [
    ("Call John Smith Holdings now.", [("person", "John Smith", 0.9, None)]),
    ("Call John Smith Harbour now.", [("person", "John Smith Harbour", 0.9, None)]),
    ("Call John Holdings now.", []),
    ("Call John Smith HOLDINGS now.", [("person", "John Smith", 0.9, None)]),
    ("Call John Harbour now.", [("person", "John Harbour", 0.5, None)]),
    ("Call John HARBOUR now.", [("person", "John HARBOUR", 0.5, None)]),
    ("Call John HOLDINGS now.", []),
    ("Call John The end.", []),
    ("Call John Smith The end.", [("person", "John Smith The", 0.9, None)]),
]


def test_followers_answered_alike_wherever_they_come_back():
    cfg = config(PERSON_ENTRIES, filters(person_stopwords=["holdings"], sentence_starters=["the"]))
    for text, expected in FOLLOWER_CASES:
        assert found(cfg, text) == expected, text
    text = " ".join(text for text, _ in FOLLOWER_CASES * 2)
    assert found(cfg, text) == [f for _, expected in FOLLOWER_CASES * 2 for f in expected]


# Followers outside ASCII, whose answers the key filter never settles: the
# stop word in other cases and spellings, and words that only begin like it.
ACCENTED_FOLLOWER_CASES = [
    ("Call John Smith \u00c9tude now.", [("person", "John Smith", 0.9, None)]),
    ("Call John Smith \u00c9TUDE now.", [("person", "John Smith", 0.9, None)]),
    ("Call John \u00c9tude now.", []),
    ("Call John \u00e9tude now.", []),
    ("Call John \u00c9tudes now.", [("person", "John \u00c9tudes", 0.5, None)]),
    ("Call John Smith \u00c9tudes now.", [("person", "John Smith \u00c9tudes", 0.9, None)]),
    ("Call John Nov\u00e1k \u00c9tude now.", [("person", "John Nov\u00e1k", 0.9, None)]),
    ("Call John \u00c9tude Harbour now.", []),
]


# Before them, none or more distinct followers than a run keeps answers
# for: the answers past that many words are worked out each time, and must
# not differ from the kept ones.
@pytest.mark.parametrize("fillers", [0, 17_000])
def test_accented_followers_answered_alike_past_many_distinct_words(fillers):
    cfg = config(PERSON_ENTRIES, filters(person_stopwords=["holdings", "\u00e9tude"], sentence_starters=["the"]))
    for text, expected in ACCENTED_FOLLOWER_CASES:
        assert found(cfg, text) == expected, text
    words = ["\u00d6" + "".join(p) for p in itertools.product(string.ascii_lowercase, repeat=3)][:fillers]
    cases = (ACCENTED_FOLLOWER_CASES + FOLLOWER_CASES) * 2
    text = " ".join([f"Call John {w} now." for w in words] + [text for text, _ in cases])
    assert found(cfg, text) == ([("person", f"John {w}", 0.5, None) for w in words] +
                                [f for _, expected in cases for f in expected])


HYPHEN_CASES = [
    pytest.param(["anna", "maria"], "Dear Anna-Maria Smith,", [("person", "Anna-Maria Smith", 0.9, None)],
                 id="first-name compound"),
    pytest.param(["anna"], "Dear Anna-Maria Smith,", [], id="hyphen without a compound drops the person"),
    pytest.param(["anna"], "Dear Smith-Jones Doe,", [], id="hyphenated surname"),
]


@pytest.mark.parametrize("first_names, text, expected", HYPHEN_CASES)
def test_hyphenated_names(first_names, text, expected):
    entries = [person("Anna"), person("Maria"), person("Smith", "surname")]
    assert found(config(entries, filters(first_names=first_names)), text) == expected


# ---------------------------------------------------------------- address extension

ADDRESS_CASES = [
    pytest.param("Praha 4, Vinohrady", "Praha 4", id="district number"),
    pytest.param("Praha 10 - Vinohrady", "Praha 10 - Vinohrady", id="number, dash and district"),
    pytest.param("Praha 10 \u2013 Vinohrady", "Praha 10 \u2013 Vinohrady", id="en dash"),
    pytest.param("110 00 Praha 1", "110 00 Praha 1", id="postal code before"),
    pytest.param("12345 - Praha", "12345 - Praha", id="five-digit postal code before"),
    pytest.param("Praha IV.", "Praha IV", id="Roman numeral"),
    pytest.param("Jan Praha IV.", "Praha", id="Roman numeral after a first name"),
    pytest.param("Praha 123", "Praha", id="three digits"),
    pytest.param("Praha 4a", "Praha", id="number with a letter"),
    pytest.param("Praha V", "Praha", id="V is no numeral"),
    pytest.param("Praha Altona", "Praha Altona", id="capitalised word after"),
    pytest.param("Praha\nAltona", "Praha", id="no word across a line break"),
    pytest.param("Praha Zentrum", "Praha", id="excluded trailing word"),
]


@pytest.mark.parametrize("text, covered", ADDRESS_CASES)
def test_address_extension(text, covered):
    cfg = config([entry("Praha", ["address"], sources=["city"])],
                 filters(first_names=["jan"], trailing_address_word_exclusions=["zentrum"]))
    assert [f[1] for f in found(cfg, text) if f[0] == "address"] == [covered]


def test_custom_address_keeps_its_span():
    cfg = config([entry("Praha", custom=["address"], sources=[CUSTOM])])
    assert found(cfg, "110 00 Praha 10 - Vinohrady") == [("address", "Praha", 0.9, CUSTOM)]


GUARD = {"prefix_phrases": ["signed at"], "suffix_phrases": ["on"]}

SIGNING_CASES = [
    pytest.param("Signed at London on 1 May", [("city", "London", 0.9, None)], id="guarded"),
    pytest.param("Signed at London, on 1 May", [("city", "London", 0.9, None)], id="guarded with a comma"),
    pytest.param("Cosigned at London on 1 May",
                 [("address", "London", 0.9, None), ("city", "London", 0.9, None)], id="prefix inside a word"),
    pytest.param("They met in London.", [("address", "London", 0.9, None), ("city", "London", 0.9, None)],
                 id="no guard"),
]


@pytest.mark.parametrize("text, expected", SIGNING_CASES)
def test_signing_place_guard(text, expected):
    cfg = config([entry("London", ["address", "city"], sources=["city"])], filters(signing_place_guards=[GUARD]))
    assert found(cfg, text) == expected


STOPWORD_CASES = [
    pytest.param("Send it to Reading, NY 10001 now.", True, id="state after a comma"),
    pytest.param("Reading is fun.", False, id="alone in a sentence"),
    pytest.param("Reading 12345-6789", True, id="ZIP with extension"),
    pytest.param("Reading 123456", False, id="six digits"),
    pytest.param("Reading Street", True, id="street type"),
    pytest.param("Reading, ÉÖ x", True, id="non-ASCII capitals after a comma"),
    pytest.param("Reading, NYC", False, id="three capitals"),
    pytest.param("Reading Streetcar", False, id="street type inside a word"),
]


@pytest.mark.parametrize("text, kept", STOPWORD_CASES)
def test_address_stop_word_needs_evidence(text, kept):
    cfg = config([entry("Reading", ["address"], sources=["city"])],
                 filters(address_stopwords=["reading"], street_types=["street"]))
    assert any(f[0] == "address" for f in found(cfg, text)) is kept


# ---------------------------------------------------------------- gazetteer and countries

GAZETTEER = [("Acme", "organization", False), ("Globex", "organization", True)]

GAZETTEER_CASES = [
    pytest.param("Acme Ltd pays.", [("organization", "Acme Ltd", 0.9, "gazetteer-extension")],
                 id="short word after"),
    pytest.param("Acme Limited pays.", [("organization", "Acme Limite", 0.9, "gazetteer-extension")],
                 id="long word cut at seven units"),
    pytest.param("Acme  Ltd pays.", [("organization", "Acme", 0.9, None)], id="two spaces"),
    pytest.param("Acme", [("organization", "Acme", 0.9, None)], id="end of text"),
    pytest.param("Acme ", [("organization", "Acme", 0.9, None)], id="single space at the end"),
    pytest.param("Acme, Ltd", [("organization", "Acme", 0.9, None)], id="no space after"),
    pytest.param("Acme 😀x", [("organization", "Acme 😀x", 0.9, "gazetteer-extension")],
                 id="supplementary character counts two units"),
    pytest.param("Globax pays.", [("organization", "Globax", 0.85, None)], id="fuzzy entry"),
]


@pytest.mark.parametrize("text, expected", GAZETTEER_CASES)
def test_gazetteer(text, expected):
    assert found(config(gazetteer=GAZETTEER), text) == expected


COUNTRY_CASES = [
    pytest.param("Made in France.", [("country", "France", 0.95, None)], id="capitalised"),
    pytest.param("Made in france.", [], id="lower-case first letter"),
    pytest.param("Made in FRANCE.", [("country", "FRANCE", 0.95, None)], id="capitals"),
    pytest.param("Made in 中国.", [("country", "中国", 0.95, None)], id="caseless"),
]


@pytest.mark.parametrize("text, expected", COUNTRY_CASES)
def test_countries(text, expected):
    cfg = config(countries=[("France", "country"), ("中国", "country")])
    assert found(cfg, text) == expected


def test_gazetteer_and_countries_sources():
    cfg = config(gazetteer=[("Acme", "organization", False)], countries=[("France", "location")])
    entities = stream(cfg, "Acme in France")["detected_entities"]["entities"]
    assert [(e["label"], e["source"]) for e in entities] == [("organization", "gazetteer"),
                                                              ("location", "country")]


# ---------------------------------------------------------------- city continuation

CITY_ENTRIES = [person("San"), entry("San Francisco", ["city"], sources=["city"])]

CITY_CASES = [
    pytest.param("Mail to:\nSan\nFrancisco, CA 94103", CITY_ENTRIES,
                 [("address", "San Francisco, CA 94103", 9, 32)], id="person becomes the city address"),
    pytest.param("Mail to:\nSan\n\nFrancisco, CA 94103", CITY_ENTRIES, [], id="two line breaks"),
    pytest.param("Mail to:\nSan\nFrancisco, NY 94103", CITY_ENTRIES, [], id="state not listed"),
    pytest.param("Mail to:\nSan\nFrancisco, CA 94103",
                 [person("San"), entry("San Francisco", ["person"], sources=["first-name"])], [],
                 id="combined entry without the city source"),
]


@pytest.mark.parametrize("text, entries, expected", CITY_CASES)
def test_city_continuation(text, entries, expected):
    resolved = stream(config(entries), text)["resolved_entities"]["entities"]
    addresses = [(e["label"], e["text"], e["start"], e["end"]) for e in resolved if e["label"] == "address"]
    assert addresses == expected
    for e in resolved:
        if e["label"] == "address":
            assert e["score"] >= 0.9 and e["source"] == "deny-list"


# ---------------------------------------------------------------- configuration errors

ERROR_CASES = [
    pytest.param([entry("Praha", ["city"], sources=["city"])], None,
                 "Static data field 'deny_list.filters' is required", id="filters required"),
    pytest.param([entry("Acme", custom=["x"], sources=[CUSTOM]), entry("Praha", ["city"], sources=["ner"])],
                 FILTERS, "Deny-list source 'ner' is not supported by native core", id="unsupported source"),
]


@pytest.mark.parametrize("entries, deny_filters, message", ERROR_CASES)
def test_configuration_errors(entries, deny_filters, message):
    cfg = json.loads(config(entries))
    if deny_filters is None:
        del cfg["deny_list_data"]["filters"]
    with pytest.raises(ValueError) as info:
        native.PreparedSearch(json.dumps(cfg))
    assert str(info.value) == message


def test_custom_entries_need_no_filters():
    cfg = json.loads(config([entry("Acme", custom=["organization"], sources=[CUSTOM])]))
    del cfg["deny_list_data"]["filters"]
    assert found(json.dumps(cfg), "Acme") == [("organization", "Acme", 0.9, CUSTOM)]


def test_every_supported_source_word_is_accepted():
    words = ["custom-deny-list", "surname", "first-name", "name-dictionary", "city-head-name", "city", "title",
             "deny-list"]
    native.PreparedSearch(config([entry("Acme", ["organization"], sources=words)]))


def test_compact_index_form_of_the_entry_lists():
    """Labels, custom labels and sources given as string tables with per-entry
    index lists; custom labels index the label table."""
    cfg = {
        "literal_patterns_from_deny_list_data": True,
        "literal_options": {"literal_case_insensitive": True},
        "slices": {"deny_list": [0, 3]},
        "deny_list_data": {
            "originals": ["Acme", "Praha", "Brno"],
            "label_table": ["organization", "city", "client"],
            "label_indices": [[], [1], [1]],
            "custom_label_indices": [[0, 2], [], []],
            "source_table": ["custom-deny-list", "city"],
            "source_indices": [[0], [1], [1]],
            "filters": filters(),
        },
    }
    assert found(json.dumps(cfg), "Acme in Praha and Brno") == [
        ("organization", "Acme", 0.9, CUSTOM), ("client", "Acme", 0.9, CUSTOM),
        ("city", "Praha", 0.9, None), ("city", "Brno", 0.9, None)]
