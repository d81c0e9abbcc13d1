"""Name-corpus detector end to end: person names found from the word lists of
`name_corpus_data` in running text of several languages, in the modes "full"
and "supplemental", with the stage events of the diagnostics and the offsets
of the results."""

import json

import pytest

import velkor_anonymize._native as native
from search_configs import detected_entities

NAMES = {
    "first_names": ["Anna", "Maria", "Klaus", "Pierre", "Juan", "John", "Jean", "Rajesh"],
    "surnames": ["Schmidt", "Müller", "Dupont", "García", "Smith", "Berg", "D'Souza"],
    "title_tokens": ["Dr", "Prof", "Herr", "Frau", "Monsieur", "Sr", "Sensei"],
    "title_abbreviations": ["dr", "prof", "sr"],
    "excluded_words": ["The"],
    "common_words": ["grace", "will"],
    "non_western_names": ["Rajesh", "Kumar", "Nguyen", "Wei", "Tanaka", "Ahmed", "Hassan", "Grace", "O'Neil"],
    "excluded_all_caps": ["USA", "CEO"],
    "ja_suffixes": ["san"],
    "arabic_connectors": ["bin", "van", "de"],
    "relation_connectors": ["s/o", "d/o"],
    "hyphenated_prefixes": ["al"],
    "cjk_non_person_terms": ["王国"],
    "cjk_surname_starters": ["王", "李", "田中", "𠀀"],
    "organization_terms": ["bank", "gmbh", "ag"],
}


def config(mode="full", **root):
    cfg = {"name_corpus_data": NAMES}
    if mode is not None:
        cfg["name_corpus_mode"] = mode
    cfg.update(root)
    return json.dumps(cfg)


def detected(cfg, text):
    """(text, score) of every detected entity of the name corpus, in order."""
    out = []
    for e in detected_entities(cfg, text):
        if e["source"] != "regex":
            continue
        assert e["label"] == "person" and e["source_detail"] is None
        out.append((e["text"], e["score"]))
    return out


FULL_CASES = [
    # Titled chains.
    pytest.param("Dr. Anna Schmidt kam gestern.", [("Dr. Anna Schmidt", 0.95)], id="de abbreviated title"),
    pytest.param("Monsieur Pierre Dupont est arrivé.", [("Monsieur Pierre Dupont", 0.95)], id="fr title"),
    pytest.param("Ayer llegó Sr. Juan García.", [("Sr. Juan García", 0.95)], id="es title"),
    pytest.param("Prof. Dr. Maria Rossi sprach.", [("Prof. Dr. Maria Rossi", 0.95)], id="two titles"),
    pytest.param("Herr. Klaus Müller kam.", [("Klaus Müller", 0.9)], id="period after a full title stops"),
    pytest.param("Wir trafen Frau Müller.", [("Frau Müller", 0.95)], id="title and surname"),
    # Several name words, a name with a capitalized word or an initial.
    pytest.param("Wir trafen Klaus Müller.", [("Klaus Müller", 0.9)], id="given and surname"),
    pytest.param("Signed: Smith, John", [("Smith, John", 0.9)], id="comma inside a name"),
    pytest.param("We met Anna Rossi.", [("Anna Rossi", 0.7)], id="given and capitalized word"),
    pytest.param("We met J. Smith.", [("J. Smith", 0.7)], id="initial and surname"),
    pytest.param("We met Anna\nSchmidt.", [("Anna", 0.5)], id="a line break splits"),
    # Lone given names.
    pytest.param("Ayer vi a Maria en Madrid.", [("Maria", 0.5)], id="es lone given name"),
    pytest.param("Ik zag Anna gisteren.", [("Anna", 0.5)], id="nl lone given name"),
    pytest.param("Maria kommt morgen.", [], id="given name at the text start"),
    pytest.param("Es regnete. Maria kam.", [], id="given name after a period"),
    pytest.param("Wann kommt Maria? Klaus weiss es.", [("Maria", 0.5)], id="after a question mark"),
    pytest.param("We met Smith.", [], id="lone surname"),
    # Particles.
    pytest.param("Ik sprak met Anna van Berg.", [("Anna van Berg", 0.9)], id="nl van"),
    pytest.param("Falei com Maria de Souza.", [("Maria de Souza", 0.7)], id="pt de"),
    pytest.param("We met Anna D'Souza.", [("Anna D'Souza", 0.9)], id="apostrophe inside a surname"),
    pytest.param("Avec Jean d'Ormesson.", [("Jean", 0.5)], id="lower-case d' word is no name word"),
    # Relation connectors.
    pytest.param("Witness Rajesh s/o Kumar signed.", [("Rajesh s/o Kumar", 0.9)], id="s/o"),
    pytest.param("Witness Rajesh S/O Kumar signed.", [("Rajesh S/O Kumar", 0.9)], id="S/O"),
    pytest.param("Witness Rajesh s / o Kumar signed.", [("Rajesh", 0.5), ("Kumar", 0.5)],
                 id="spaced slash is no connector"),
    # Non-Western evidence.
    pytest.param("We met Ahmed bin Hassan.", [("Ahmed bin Hassan", 0.9)], id="arabic connector"),
    pytest.param("We met Tanaka-san.", [("Tanaka-san", 0.9)], id="ja suffix"),
    pytest.param("We met Tanaka.", [("Tanaka", 0.5)], id="lone non-Western name"),
    pytest.param("We met o'neil.", [], id="lower-case name"),
    pytest.param("We met O'neil.", [("O'neil", 0.5)], id="apostrophe title case"),
    pytest.param("We met Grace Will.", [], id="common words"),
    pytest.param("We met Grace Hopper.", [("Grace Hopper", 0.9)], id="non-Western name and capitalized word"),
    # All-caps lines.
    pytest.param("CONTRACT\nANNA SCHMIDT\nBERLIN", [("ANNA SCHMIDT", 0.9)], id="all-caps name line"),
    pytest.param("ANNA SCHMIDT, 12 MAY", [], id="digit on the line"),
    pytest.param("THE PARTIES ANNA SCHMIDT AND KLAUS MÜLLER AGREE", [], id="long all-caps line"),
    pytest.param("We met ANNA SCHMIDT.", [], id="all caps in a lower-case line"),
    pytest.param("PARTY:\nANNA\n", [], id="lone all-caps given name"),
    pytest.param("We met NGUYEN WEI.", [("NGUYEN WEI", 0.9)], id="all-caps non-Western names anywhere"),
    pytest.param("USA CEO", [], id="excluded all-caps words"),
    # Organisations.
    pytest.param("Die Schmidt Bank zahlt.", [], id="bank"),
    pytest.param("Anna Schmidt GmbH, Berlin", [], id="gmbh"),
    pytest.param("Klaus Müller AG", [], id="ag"),
]


@pytest.mark.parametrize("text, expected", FULL_CASES)
def test_full_mode(text, expected):
    assert detected(config("full"), text) == expected


SUPPLEMENTAL_CASES = [
    pytest.param("We met Anna Schmidt.", [], id="Western names alone"),
    pytest.param("We met Rajesh Kumar today.", [("Rajesh Kumar", 0.9)], id="two non-Western names"),
    pytest.param("We met Rajesh today.", [], id="one non-Western name is not enough"),
    pytest.param("Dr. Nguyen will attend.", [("Dr. Nguyen", 0.95)], id="title"),
    pytest.param("We met Tanaka-san.", [("Tanaka-san", 0.9)], id="suffix"),
    pytest.param("Anna Schmidt met Rajesh s/o Kumar.", [("Rajesh s/o Kumar", 0.9)], id="only the evidence"),
    pytest.param("Anna Schmidt met Ahmed bin Hassan.", [("Ahmed bin Hassan", 0.9)], id="connector"),
    pytest.param("We met NGUYEN WEI.", [("NGUYEN WEI", 0.9)], id="all-caps seeds"),
    pytest.param("Meeting with 王小明 today.", [("王小明", 0.95)], id="CJK without seeds"),
    # Organisation words among the tokens of a chain with the evidence.
    pytest.param("We met Rajesh Kumar Bank today.", [], id="organisation word last"),
    pytest.param("Paid by Nguyen Wei GmbH, Berlin", [], id="organisation word in another case"),
    pytest.param("Paid by Rajesh s/o Kumar AG.", [], id="organisation word after a relation connector"),
    pytest.param("The Bank met Rajesh Kumar today.", [("Rajesh Kumar", 0.9)], id="organisation word before the chain"),
    pytest.param("We met Rajesh Kumar, Bank manager.", [("Rajesh Kumar", 0.9)],
                 id="organisation word past a comma"),
]


@pytest.mark.parametrize("mode", ["supplemental", None], ids=["explicit", "default"])
@pytest.mark.parametrize("text, expected", SUPPLEMENTAL_CASES)
def test_supplemental_mode(mode, text, expected):
    assert detected(config(mode), text) == expected


# Listed names with letters outside ASCII, in every letter case, at the
# text's end, hyphenated, and near misses of one letter; "Irmak" is listed
# in ASCII, "ırmak" lowercases to itself but uppercases to it; "ŞAHİN" has
# a capital I with a dot, whose lowercase is two characters.
NON_ASCII_NAMES = dict(NAMES, non_western_names=NAMES["non_western_names"] + ["Nguyễn", "Şahin", "Irmak", "Øyvind"])
NON_ASCII_CASES = [
    pytest.param("We met Nguyễn Kumar.", [("Nguyễn Kumar", 0.9)], id="as listed"),
    pytest.param("We met NGUYỄN WEI.", [("NGUYỄN WEI", 0.9)], id="all caps"),
    pytest.param("We met nguyễn Kumar.", [], id="lower case"),
    pytest.param("We met Kumar Nguyễn", [("Kumar Nguyễn", 0.9)], id="at the text end"),
    pytest.param("Kumar Nguyễn", [("Kumar Nguyễn", 0.9)], id="the whole text"),
    pytest.param("We met Nguyẽn Kumar.", [], id="another accent"),
    pytest.param("We met Ngüyen Kumar.", [], id="an accent on another letter"),
    pytest.param("We met Nguyen Kumar.", [("Nguyen Kumar", 0.9)], id="the ASCII name"),
    pytest.param("We met Şahin Kumar", [("Şahin Kumar", 0.9)], id="cedilla at the text end"),
    pytest.param("We met ŞAHİN KUMAR.", [], id="capital I with a dot"),
    pytest.param("We met ırmak Kumar.", [], id="dotless i"),
    pytest.param("We met IRMAK KUMAR.", [("IRMAK KUMAR", 0.9)], id="ASCII all caps"),
    pytest.param("We met Øyvind-Kumar.", [("Øyvind-Kumar", 0.9)], id="hyphenated"),
    pytest.param("Dr. Øyvind attended.", [("Dr. Øyvind", 0.95)], id="title"),
    pytest.param("Dr. ØYVIND attended.", [("Dr. ØYVIND", 0.95)], id="title and all caps"),
]


@pytest.mark.parametrize("text, expected", NON_ASCII_CASES)
def test_supplemental_seeds_outside_ascii(text, expected):
    cfg = json.dumps({"name_corpus_data": NON_ASCII_NAMES, "name_corpus_mode": "supplemental"})
    assert detected(cfg, text) == expected


# Listed names led by a digit: in supplemental mode only a seed opens the
# words around it to the name passes, so "Dr. 9TANAKA" is found only when
# the word led by a digit is looked up as a seed.
DIGIT_LED_NAMES = dict(NAMES, non_western_names=NAMES["non_western_names"] + ["9tanaka", "0wei", "4you"])
DIGIT_LED_CASES = [
    pytest.param("We met Dr. 9TANAKA today.", [("Dr. 9TANAKA", 0.95)], id="nine"),
    pytest.param("We met Dr. 0WEI today.", [("Dr. 0WEI", 0.95)], id="zero"),
    pytest.param("Dr. 4YOU", [("Dr. 4YOU", 0.95)], id="at the text end"),
    pytest.param("We met 9TANAKA KUMAR.", [("9TANAKA KUMAR", 0.9)], id="beside a name of letters"),
    pytest.param("We met Dr. 8TANAKA today.", [], id="another digit"),
    pytest.param("We met Dr. 9Tanaka today.", [], id="no all-caps word"),
]


@pytest.mark.parametrize("text, expected", DIGIT_LED_CASES)
def test_supplemental_seeds_led_by_a_digit(text, expected):
    cfg = json.dumps({"name_corpus_data": DIGIT_LED_NAMES, "name_corpus_mode": "supplemental"})
    assert detected(cfg, text) == expected


def cjk_text(ideographs, total):
    """王小明, then single ideographs between spaces, padded with "x" to `total` characters."""
    text = "王小明"
    for _ in range(ideographs - 3):
        text += " 一"
    return text + "x" * (total - len(text))


CJK_CASES = [
    pytest.param("Meeting with 王小明 today.", [("王小明", 0.95)], id="three ideographs"),
    pytest.param("Meeting with 李明 today.", [("李明", 0.95)], id="two ideographs"),
    pytest.param("Meeting with 田中一郎 today.", [("田中一郎", 0.95)], id="four; starter from a longer entry"),
    pytest.param("Meeting with 王小明小明 today.", [], id="five ideographs"),
    pytest.param("Meeting with 王 today.", [], id="one ideograph"),
    pytest.param("Meeting with 小明 today.", [], id="no surname starter"),
    pytest.param("Visit the 王国 today.", [], id="non-person term"),
    pytest.param("Meeting with 𠀀小明 today.", [("𠀀小明", 0.95)], id="starter above U+FFFF"),
    pytest.param(cjk_text(14, 100), [("王小明", 0.95)], id="14 percent ideographs"),
    pytest.param(cjk_text(15, 100), [], id="15 percent ideographs is CJK text"),
    pytest.param(cjk_text(15, 99), [("王小明", 0.95)], id="CJK text needs 100 characters"),
]


@pytest.mark.parametrize("text, expected", CJK_CASES)
def test_cjk_names(text, expected):
    assert detected(config("full"), text) == expected


FILTER_KEYS = (
    "stopwords", "allow_list", "person_stopwords", "person_trailing_nouns", "address_trailing_nouns",
    "address_stopwords", "address_jurisdiction_prefixes", "street_types", "address_component_terms",
    "ambiguous_street_type_terms", "first_names", "generic_roles", "page_footer_markers",
    "number_abbrev_prefixes", "sentence_starters", "trailing_address_word_exclusions",
    "document_heading_words", "document_heading_ordinal_markers", "defined_term_cues",
    "unit_designators", "in_name_connectors", "us_state_abbreviations", "signing_place_guards",
    "title_tokens",
)


def deny_list_config(entries):
    """entries: (text, label, source) of the deny list, searched case-insensitively."""
    return config(
        "full",
        literal_patterns_from_deny_list_data=True,
        literal_options={"literal_case_insensitive": True},
        slices={"deny_list": [0, len(entries)]},
        deny_list_data={
            "originals": [e[0] for e in entries],
            "labels": [[e[1]] for e in entries],
            "custom_labels": [[] for _ in entries],
            "sources": [[e[2]] for e in entries],
            "filters": {key: [] for key in FILTER_KEYS},
        },
    )


def test_names_the_deny_list_found_are_left_to_it():
    cfg = deny_list_config([("John", "person", "first-name"), ("Smith", "person", "surname"),
                            ("Anna", "location", "city")])
    events = []
    native.redact_static_entities_result_stream_json(cfg, "We met John Smith and Anna there.", events.append, None)
    detected_entities = json.loads(events[0])["entities"]
    found = sorted((e["text"], e["label"], e["source"]) for e in detected_entities)
    # "John Smith" only once, from the deny list; "Anna" under another label
    # does not cover the name-corpus person.
    assert found == [("Anna", "location", "deny-list"), ("Anna", "person", "regex"),
                     ("John Smith", "person", "deny-list")]


STAGES = ["entity.name-corpus.cjk", "entity.name-corpus.segment", "entity.name-corpus.seed",
          "entity.name-corpus.classify", "entity.name-corpus.chains", "entity.name-corpus.dedupe",
          "entity.name-corpus.filter"]


def stage_events(diagnostics_json):
    events = json.loads(diagnostics_json)["diagnostics"]["events"]
    return [e for e in events if e["stage"].startswith("entity.name-corpus.")]


DIAGNOSTICS_CASES = [
    # words: met Dr Anna Schmidt and John Smith 王小明 Rajesh Kumar (10)
    pytest.param("full", [1, 10, 0, 10, 3, 4, 4], id="full"),
    # seeds Rajesh and Kumar at words 8 and 9 open the window [1, 10)
    pytest.param("supplemental", [1, 10, 2, 9, 1, 2, 2], id="supplemental"),
]


@pytest.mark.parametrize("mode, counts", DIAGNOSTICS_CASES)
@pytest.mark.parametrize("call", ["redact_static_entities_diagnostics_json",
                                  "redact_static_entities_summary_diagnostics_json"])
def test_stage_events(mode, counts, call):
    text = "met Dr. Anna Schmidt and John Smith 王小明 Rajesh Kumar"
    events = stage_events(getattr(native, call)(config(mode), text, None))
    assert [e["stage"] for e in events] == STAGES
    assert [e["count"] for e in events] == counts
    for e in events:
        assert e["phase"] == "detect" and e["kind"] == "stage-summary"
        assert e["input_bytes"] == len(text.encode("utf-8"))
        assert e["elapsed_us"] >= 0


def test_stage_events_without_seeds_skip_classify_and_chains():
    text = "met Dr. Anna Schmidt"
    events = stage_events(native.redact_static_entities_diagnostics_json(config("supplemental"), text, None))
    assert [(e["count"], e["elapsed_us"]) for e in events[3:5]] == [(0, 0), (0, 0)]


def test_no_name_corpus_data_means_no_stage_events():
    events = stage_events(native.redact_static_entities_diagnostics_json(json.dumps({}), "Dr. Anna Schmidt", None))
    assert events == []


OFFSET_TEXT = "Été 😀 Dr. Anna Müller kam. Später traf 王小明 den 𠀀小明 mit Rajesh s/o Kumar 😀."
OFFSET_NAMES = ["Dr. Anna Müller", "王小明", "𠀀小明", "Rajesh s/o Kumar"]


def test_offsets_in_json_results_are_utf16_units():
    result = json.loads(native.redact_static_entities_json(config("full"), OFFSET_TEXT, None))
    units = OFFSET_TEXT.encode("utf-16-le")
    spans = [(e["text"], units[2 * e["start"]:2 * e["end"]].decode("utf-16-le"))
             for e in result["resolved_entities"]]
    assert spans == [(name, name) for name in OFFSET_NAMES]


def test_offsets_in_result_objects_are_code_points():
    result = native.PreparedSearch(config("full")).redact_static_entities(OFFSET_TEXT, None)
    assert [OFFSET_TEXT[e.start:e.end] for e in result.resolved_entities] == OFFSET_NAMES
    assert [e.text for e in result.resolved_entities] == OFFSET_NAMES
    assert result.redaction.redacted_text == "Été 😀 [PERSON_1] kam. Später traf [PERSON_2] den [PERSON_3] mit [PERSON_4] 😀."
