"""Signature blocks and organisations by their legal form, end to end: the
names after "/s/" marks, behind labels and below witness clauses of
`signature_data` (source "trigger"), and the organisation names grown around
the legal-form matches of `legal_form_data` and its slice (source
"legal-form")."""

import json

import pytest

import velkor_anonymize._native as native
from search_configs import detected


def front_coded(tokens):
    """The front-coded form of sorted, distinct tokens."""
    out, previous = [], b""
    for token in tokens:
        t = token.encode()
        shared = 0
        while shared < min(len(t), len(previous)) and t[shared] == previous[shared]:
            shared += 1
        while shared and (t[shared] & 0xC0) == 0x80:  # keep the prefix on a character boundary
            shared -= 1
        suffix = t[shared:]
        out.append(f"{shared:x},{len(suffix):x}:".encode() + suffix)
        previous = t
    return b"".join(out).decode()


# ---------------------------------------------------------------- signatures

SIGNATURE_DATA = {
    "labels": ["By"],
    "person_value_labels": ["Name", "Nom"],
    "person_list_labels": ["Attention"],
    "party_role_name_evidence": "",
    "witness_phrases": ["In witness whereof"],
    "name_particles": ["van", "de", "d'"],
    "post_nominal_suffixes": ["Jr.", "Ph.D."],
    "organization_suffixes": ["Inc", "Ltd"],
    "form_field_labels": ["Title", "Date"],
    "contact_field_labels": ["Company Name", "Email"],
    "signature_stamp_phrases": ["Digitally signed by"],
    "image_stub_prefixes": ["[image"],
}

LEGAL_FORM_REQUIRED = ("detection_only_suffixes", "institutional_heads", "institutional_complement_heads",
                       "institutional_complement_starters", "institutional_complement_connectors",
                       "institutional_generic_words", "institutional_prefix_generic_words")


def signature_config(evidence=(), corpus=None, **lists):
    data = dict(SIGNATURE_DATA, **lists)
    data["party_role_name_evidence"] = front_coded(sorted(evidence))
    cfg = {"signature_data": data,
           # Role heads of the legal-form section become party-role labels.
           "legal_form_data": {"suffixes": [], "role_heads": ["Buyer", "Seller"],
                               **{key: [] for key in LEGAL_FORM_REQUIRED}}}
    if corpus is not None:
        cfg["name_corpus_data"] = corpus
    return json.dumps(cfg)


def signatures(cfg, text):
    """(text, score) of the signature detector's findings."""
    out = []
    for label, found, score, source in detected(cfg, text):
        if source == "trigger":
            assert label == "person"
            out.append((found, score))
    return out


SIGNATURE_CASES = [
    pytest.param("/s/ Jane Roe", [("Jane Roe", 0.95)], id="mark and name"),
    pytest.param("/s/ Jane Roe   /s/ John Doe", [("Jane Roe", 0.95), ("John Doe", 0.95)],
                 id="two marks side by side, cut at the column gap"),
    pytest.param("/s/\t\nDate: today\nJane Roe", [("Jane Roe", 0.9)],
                 id="empty mark: the following lines, form fields skipped"),
    pytest.param("Jane Roe\n\nTitle: CEO\n/s/", [("Jane Roe", 0.85)],
                 id="empty mark: the line before, past blank and form-field lines"),
    pytest.param("/s/ Jane Roe, Jr.", [("Jane Roe", 0.95)], id="post-nominal cut"),
    pytest.param("/s/ Acme Widgets Inc", [], id="organisation suffix"),
    pytest.param("Name: Jane Roe", [("Jane Roe", 0.95)], id="person-value label"),
    pytest.param("NAME: Jane Roe", [("Jane Roe", 0.95)], id="labels compare lowercased"),
    pytest.param("Name\uff1a Jane Roe", [("Jane Roe", 0.95)], id="full-width colon"),
    pytest.param("Nom :\nJean Dupont", [("Jean Dupont", 0.9)], id="empty value: next line"),
    pytest.param("Name Jane Roe", [], id="no colon"),
    pytest.param("Company Name: Acme Widgets", [], id="longer contact label"),
    pytest.param("Name: Jane Roe  Email: jane@example.com", [("Jane Roe", 0.95)], id="stop phrase ends the value"),
    pytest.param("By: John Doe", [("John Doe", 0.95)], id="by label"),
    pytest.param("By: John By", [], id="label word inside a labelled name"),
    pytest.param("By: Madonna", [], id="one word fails the shape for by"),
    pytest.param("Name: Madonna", [("Madonna", 0.95)], id="one word passes for a person-value label"),
    pytest.param("Name: Ludwig van Beethoven", [("Ludwig van Beethoven", 0.95)], id="particle inside"),
    pytest.param("Name: d'Artagnan", [("d'Artagnan", 0.95)], id="leading apostrophe particle"),
    pytest.param("Name: Müller-Lüdenscheidt Ödön", [("Müller-Lüdenscheidt Ödön", 0.95)], id="Latin accents"),
    pytest.param("Name: Ηλίας Παππάς", [("Ηλίας Παππάς", 0.95)], id="Greek"),
    pytest.param("Name: Иван Петров", [("Иван Петров", 0.95)], id="Cyrillic"),
    pytest.param("Name: 山田太郎", [("山田太郎", 0.95)], id="CJK single word"),
    pytest.param("Name: محمد", [("محمد", 0.95)], id="Arabic single word"),
    pytest.param("Name: A B C D E F", [], id="six words"),
    pytest.param("Attention: Jane Roe; John Doe", [("Jane Roe", 0.95), ("John Doe", 0.95)],
                 id="list label with two names"),
    pytest.param("Attention: Jane Roe", [], id="list label without a stamp"),
    pytest.param("Attention: Jane Roe\nDigitally signed by: Jane Roe", [("Jane Roe", 0.95)],
                 id="list label activated by a stamp line"),
    pytest.param("IN WITNESS WHEREOF, the parties have signed.\n\nJohn Doe\nJane Roe", [("John Doe", 0.85)],
                 id="witness clause: first name line"),
    pytest.param("In witness whereofs\nJohn Doe", [], id="witness phrase inside a word"),
    pytest.param("In witness whereof John Doe", [], id="witness clause without a line feed"),
]


@pytest.mark.parametrize("text, expected", SIGNATURE_CASES)
def test_signature_names(text, expected):
    assert signatures(signature_config(), text) == expected


# The witness phrase in each letter case, after a near miss (a blank of
# the phrase as the byte 0x20 below it, a phrase cut short at either end,
# one inside a word), with 0 to 40 bytes between them, so that the phrase
# starts at every place of a block of sixteen and ends near the text's end.
WITNESS_SPELLINGS = ["In witness whereof", "IN WITNESS WHEREOF", "in WiTnEsS wHeReOf"]
WITNESS_NEAR_MISSES = ["", "In\x00witness whereof", "In witness\x00whereof", "In witness whereo", "n witness whereof",
                       "xIn witness whereof"]


@pytest.mark.parametrize("spelling", WITNESS_SPELLINGS)
@pytest.mark.parametrize("near_miss", WITNESS_NEAR_MISSES)
def test_witness_phrase_at_every_alignment(spelling, near_miss):
    cfg = signature_config()
    for pad in range(41):
        assert signatures(cfg, f"{near_miss}{'.' * pad}\n{spelling}:\nJohn Doe") == [("John Doe", 0.85)], pad
        assert signatures(cfg, f"{'.' * pad}\n{near_miss}:\nJohn Doe") == [], pad


CORPUS = {"first_names": ["Mark"], "surnames": ["Roe"], "non_western_names": ["Nguyen", "O'Neil"],
          "organization_terms": ["bank"]}

PARTY_ROLE_CASES = [
    pytest.param({}, None, "Buyer: Jane Roe", [], id="no evidence"),
    pytest.param({"evidence": ["jane"]}, None, "Buyer: Jane Roe", [("Jane Roe", 0.95)], id="evidence token"),
    pytest.param({"evidence": ["zoë"]}, None, "Buyer: ZOË Roe", [("ZOË Roe", 0.95)],
                 id="evidence token lowercased"),
    pytest.param({}, CORPUS, "Seller: Mark Smith", [("Mark Smith", 0.95)], id="corpus first name"),
    pytest.param({}, CORPUS, "Seller: MARK Smith", [("MARK Smith", 0.95)], id="corpus name capitalized"),
    pytest.param({}, CORPUS, "Seller: Nguyen Van", [("Nguyen Van", 0.95)], id="non-Western name"),
    pytest.param({}, CORPUS, "Seller: o'neil Roe", [], id="non-Western name in title case, shape fails"),
    pytest.param({}, CORPUS, "Seller: Mark Bank", [], id="organisation term"),
    pytest.param({}, CORPUS, "Seller: Paul Smith", [], id="unknown first word"),
]


@pytest.mark.parametrize("lists, corpus, text, expected", PARTY_ROLE_CASES)
def test_party_role_names_need_evidence(lists, corpus, text, expected):
    assert signatures(signature_config(corpus=corpus, **lists), text) == expected


def test_signature_findings_reach_the_redaction():
    result = json.loads(native.redact_static_entities_json(signature_config(), "Name: Jane Roe", None))
    assert result["redaction"]["redacted_text"] == "Name: [PERSON_1]"
    assert result["resolved_entities"][0]["source"] == "trigger"


def test_invalid_evidence_fails_the_preparation():
    cfg = json.loads(signature_config())
    cfg["signature_data"]["party_role_name_evidence"] = "0,3:abc"[:-1]
    with pytest.raises(ValueError, match="Static data field 'signature_data.party_role_name_evidence' is invalid"):
        native.PreparedSearch(json.dumps(cfg))


# ---------------------------------------------------------------- legal forms

LEGAL_FORM_DATA = {
    "suffixes": ["Ltd", "Ltd.", "GmbH", "Inc.", "Corp.", "S.A.", "AG", "II", "University"],
    "detection_only_suffixes": [],
    "institutional_heads": ["University"],
    "normalized_boundary_suffixes": ["ltd", "gmbh", "inc"],
    "normalized_in_name_words": ["sons"],
    "normalized_suffix_words": ["ltd", "gmbh", "inc", "corp"],
    "role_heads": ["director"],
    "sentence_verb_indicators": ["acquired", "appointed", "is"],
    "clause_noun_heads": ["agreement"],
    "structural_single_cap_prefixes": ["schedule", "exhibit"],
    "connector_words": ["&", "and", "of", "the"],
    "and_connector_words": ["&", "and"],
    "in_name_prepositions": ["of"],
    "company_suffix_words": ["holdings"],
    "institutional_complement_heads": ["University"],
    "institutional_complement_starters": ["of"],
    "institutional_complement_connectors": ["of", "the"],
    "institutional_generic_words": [],
    "institutional_prefix_generic_words": [],
}


def legal_form_config(**lists):
    data = dict(LEGAL_FORM_DATA, **lists)
    patterns = [{"kind": "literal", "pattern": s} for s in data["suffixes"]]
    return json.dumps({"regex_patterns": patterns,
                       "slices": {"legal_forms": {"start": 0, "end": len(patterns)}},
                       "legal_form_data": data})


def organisations(cfg, text):
    out = []
    for label, found, score, source in detected(cfg, text):
        assert (label, score, source) == ("organization", 0.95, "legal-form")
        out.append(found)
    return out


LEGAL_FORM_CASES = [
    pytest.param("We acquired Acme Holdings Ltd yesterday.", ["Acme Holdings Ltd"], id="left walk stops at a verb"),
    pytest.param("the Ltd", [], id="no capitalised word"),
    pytest.param("XLtd and Ltdx", [], id="match inside a word"),
    pytest.param("A.Ltd", [], id="match after an initial"),
    pytest.param("Alpha Ltd and Beta Ltd", ["Alpha Ltd", "Beta Ltd"], id="two companies joined by and"),
    pytest.param("Müller & Söhne GmbH", ["Müller & Söhne GmbH"], id="ampersand connector"),
    pytest.param("Acme Corp. Widgets Ltd", ["Acme Corp.", "Widgets Ltd"], id="sentence break"),
    pytest.param("J. Smith Ltd", ["J. Smith Ltd"], id="initial kept"),
    pytest.param("Bank of the West Ltd", ["Bank of the West Ltd"], id="open bridge over lowercase words"),
    pytest.param("Schedule A Ltd", [], id="clause label"),
    pytest.param("he appointed Director Acme Ltd", ["Acme Ltd"], id="role head after a verb"),
    pytest.param("The University of Leeds is old.", ["University of Leeds"], id="institutional complement"),
    pytest.param("Acme Widgets II", [], id="closing Roman numeral"),
    pytest.param("Acme Widgets (AW) Ltd", ["Acme Widgets (AW) Ltd"], id="parenthesised abbreviation"),
    pytest.param("Acme Ltd, Beta GmbH", ["Acme Ltd", "Beta GmbH"], id="comma list split"),
    pytest.param("Acme Ltd,Beta GmbH", ["Acme Ltd,Beta GmbH"], id="comma without blank stays one piece"),
]


@pytest.mark.parametrize("text, expected", LEGAL_FORM_CASES)
def test_legal_form_organisations(text, expected):
    assert organisations(legal_form_config(), text) == expected


# Leading clause text before a name is cut after a clause phrase (after
# blank or the piece's start, followed by blank) or after a direct prefix
# (a whole word followed by blank and a capital, after three words of which
# one is lower case; "mit" only after a comma or a sentence verb). "na na"
# overlaps itself: after one occurrence the search goes on behind it, so of
# "Na Na Na" only the first two words are a phrase.
LEADING_CLAUSES = dict(leading_clause_phrases=["by and between", "is with", "na na", "ist mit"],
                       leading_clause_direct_prefixes=["between", "s", "mit", "among"],
                       comma_gated_direct_prefixes=["mit"])

LEADING_CLAUSE_CASES = [
    pytest.param("This deal is made by and between Acme Holdings Ltd today.", ["Acme Holdings Ltd"], id="phrase"),
    pytest.param("This deal is made BY AND BETWEEN Acme Holdings Ltd today.", ["Acme Holdings Ltd"],
                 id="phrase in capitals"),
    pytest.param("By And Between Acme Holdings Ltd", ["Acme Holdings Ltd"], id="phrase opening the piece"),
    pytest.param("Made Standby And Between Acme Holdings Ltd", ["Made Standby And Between Acme Holdings Ltd"],
                 id="phrase inside a word"),
    pytest.param("Made By And Betweenish Acme Holdings Ltd", ["Made By And Betweenish Acme Holdings Ltd"],
                 id="phrase without blank after it"),
    pytest.param("Vertrag Is With Acme GmbH", ["Acme GmbH"], id="short phrase"),
    pytest.param("Vertrag Ist Mit Acme GmbH", ["Acme GmbH"], id="phrase holding a prefix"),
    pytest.param("Parties Na Na Na Acme Ltd", ["Na Acme Ltd"], id="overlapping occurrences"),
    pytest.param("Parties Na Na Na Na Acme Ltd", ["Acme Ltd"], id="two occurrences one after the other"),
    pytest.param("Parties na na Na Acme Ltd", ["Na Acme Ltd"], id="overlapping occurrences in lower case"),
    pytest.param("Made \u0130\u0130 By And Between Acme Holdings Ltd", ["Acme Holdings Ltd"],
                 id="lowercase form longer before the phrase"),
    pytest.param("Made By And Between \u0130nci Holdings Ltd", ["\u0130nci Holdings Ltd"],
                 id="lowercase form longer after the phrase"),
    pytest.param("The Lease made Between Acme Holdings Ltd", ["Acme Holdings Ltd"], id="prefix"),
    pytest.param("The Lease Made Between Acme Holdings Ltd", ["The Lease Made Between Acme Holdings Ltd"],
                 id="prefix after capitalised words only"),
    pytest.param("The Lease made Between acme Holdings Ltd", ["The Lease made Between acme Holdings Ltd"],
                 id="prefix before a small letter"),
    pytest.param("Made between Between Acme Ltd", ["Made between Between Acme Ltd"], id="prefix after two words"),
    pytest.param("Rent Was paid s Acme Holdings Ltd", ["Acme Holdings Ltd"], id="one-letter prefix"),
    pytest.param("Rent Was paid s acme Holdings Ltd", ["Rent Was paid s acme Holdings Ltd"],
                 id="one-letter prefix before a small letter"),
    pytest.param("Rent Was paids Acme Holdings Ltd", ["Rent Was paids Acme Holdings Ltd"],
                 id="one-letter prefix ending a word"),
    pytest.param("Rent paid s. Acme Holdings Ltd", ["Acme Holdings Ltd"], id="one-letter word before a period"),
    pytest.param("The Contract Was made mit Acme GmbH", ["The Contract Was made mit Acme GmbH"],
                 id="gated prefix alone"),
    pytest.param("The Contract Was made, mit Acme GmbH", ["Acme GmbH"], id="gated prefix after a comma"),
    pytest.param("The Contract Was is mit Acme GmbH", ["Acme GmbH"], id="gated prefix after a sentence verb"),
    pytest.param("Works Among many Others Among Acme Widgets Ltd", ["Acme Widgets Ltd"],
                 id="prefix found twice"),
    pytest.param("A Long Opening Line Of Many Words Was made Between Acme Widgets Holdings Ltd",
                 ["Acme Widgets Holdings Ltd"], id="piece of more than 64 bytes"),
    pytest.param("A Long Opening Line Of Many Words \u00c9tude Was made Between Acme Widgets Holdings Ltd",
                 ["Acme Widgets Holdings Ltd"], id="piece of more than 64 bytes past ASCII"),
    pytest.param("The \u00c9tude Was made Between Acme Widgets Ltd", ["Acme Widgets Ltd"], id="piece past ASCII"),
]


@pytest.mark.parametrize("text, expected", LEADING_CLAUSE_CASES)
def test_leading_clause_is_cut(text, expected):
    assert organisations(legal_form_config(**LEADING_CLAUSES), text) == expected


APOSTROPHES = ["&apos;", "&rsquo;", "&#39;", "&#8217;", "'", "\u2019"]


@pytest.mark.parametrize("apostrophe", APOSTROPHES)
def test_possessive_in_every_apostrophe_spelling(apostrophe):
    text = f"Acme{apostrophe}s Widgets Ltd"
    assert organisations(legal_form_config(), text) == [text]


QUOTES = ["&quot;", "&#34;", "&#x22;", "&ldquo;", "&rdquo;", "&lsquo;"]


@pytest.mark.parametrize("quote", QUOTES)
def test_quote_reference_before_the_suffix_stops_the_name(quote):
    assert organisations(legal_form_config(), f"Acme {quote}Ltd") == []


@pytest.mark.parametrize("quote", QUOTES)
def test_quote_reference_before_the_name(quote):
    assert organisations(legal_form_config(), f"{quote}Acme Widgets Ltd{quote}") == ["Acme Widgets Ltd"]


def test_closed_bridge_stops_at_unlisted_lowercase_words():
    cfg = legal_form_config(lowercase_bridge={"policy": "closed", "words": []}, connector_words=["&", "and", "of"])
    assert organisations(cfg, "Bank of the West Ltd") == ["West Ltd"]


LINE_CASES = [
    pytest.param("Alpha,\nBeta Ltd", ["Beta Ltd"], id="a single word ending in a comma does not continue"),
    pytest.param("apples, pears, plums,\nBeta Ltd", ["Beta Ltd"], id="a word list continues, lowercase is bridged"),
    pytest.param("Alpha\nBeta Ltd", ["Beta Ltd"], id="the first line never continues"),
]


@pytest.mark.parametrize("text, expected", LINE_CASES)
def test_line_breaks_on_the_left_walk(text, expected):
    assert organisations(legal_form_config(), text) == expected


def test_offsets_are_utf16_units():
    text = "😀 Müller Ltd"
    events = []
    native.redact_static_entities_result_stream_json(legal_form_config(), text, events.append, None)
    entity = json.loads(events[0])["entities"][0]
    units = text.encode("utf-16-le")
    assert units[2 * entity["start"]:2 * entity["end"]].decode("utf-16-le") == "Müller Ltd"


# A word after a role head that a verb precedes; when it is written in
# capitals and more than three words follow, the name keeps the role head.
CAPITALS_AFTER_ROLE = [
    ("ACMEWIDGETSHOLDINGS", "Beta Gamma Delta", True, "long word in capitals takes the whole name"),
    ("ACMEWIDGeTSHOLDINGS", "Beta Gamma Delta", False, "a small letter inside the first eight bytes"),
    ("ACMEWIDGETSHOLDINGs", "Beta Gamma Delta", False, "a small letter after the last eight bytes"),
    ("ACMEWIDGETSHOLDINGS", "Beta Gamma", False, "capitals with too few words after them"),
    ("AB-12-AB-12-A-12", "Beta Gamma Delta", True, "capitals between digits"),
    ("Ab-12-AB-12-A-12", "Beta Gamma Delta", False, "one small letter among digits"),
]

LONG_WORD_CASES = [
    *(pytest.param(f"he appointed Director {word} {rest} Ltd", [("Director " if whole else "") + f"{word} {rest} Ltd"],
                   id=name) for word, rest, whole, name in CAPITALS_AFTER_ROLE),
    pytest.param("Acme Holdings. " + "AB-12-" * 30 + "Ltd", ["AB-12-" * 30 + "Ltd"], id="a run of forms after a sentence"),
    pytest.param("Acme Holdings. " + "12-AB-" * 30 + "Ltd", ["12-AB-" * 30 + "Ltd"], id="a run opening with a digit"),
    pytest.param("Acme appointed " + "12-AB-" * 30 + "Ltd", [], id="a run opening with a digit after a verb"),
    pytest.param("Acme Holdings. Director-" + "AB-12-" * 30 + "Ltd", ["Director-" + "AB-12-" * 30 + "Ltd"],
                 id="a run opening with a role head"),
    pytest.param("Acme Widgets MDCCCLXXXVIII", [], id="the longest Roman numeral"),
    pytest.param("Acme Widgets-Longername-Ltd", ["Acme Widgets-Longername-Ltd"], id="last word of many bytes"),
    pytest.param("Acme Widgets Longername,Ltd", ["Acme Widgets Longername,Ltd"], id="a comma inside the last eight bytes"),
    pytest.param("Acme Widgets Long\u00a0namepart Ltd", ["Acme Widgets Long\u00a0namepart Ltd"],
                 id="a blank past ASCII"),
    pytest.param("Acme 12 Widgets Items, Beta Gamma Delta Ltd", ["Beta Gamma Delta Ltd"],
                 id="a comma after a digit cuts the clause"),
    pytest.param("Acme Widgets Items, Beta Gamma 12 Delta, Epsilon Zeta Eta Ltd", ["Epsilon Zeta Eta Ltd"],
                 id="only a comma after the digit cuts"),
    pytest.param("Acme Widgets 1,234 Items Beta Ltd", ["Items Beta Ltd"], id="a thousands separator does not cut"),
    pytest.param("Acme Ltd, Beta Ltd, Gamma Holdings Ltd, Delta Ltd",
                 ["Acme Ltd", "Beta Ltd", "Gamma Holdings Ltd", "Delta Ltd"], id="a list of four companies"),
    pytest.param("ÖSTERREICHISCHE WIDGETS Beta Gamma Delta Epsilon GmbH",
                 ["ÖSTERREICHISCHE WIDGETS Beta Gamma Delta Epsilon GmbH"], id="capitals past ASCII"),
]


# Names holding words longer than eight bytes, which the extent and the
# walks read several bytes at a step: each step must stop where reading a
# byte at a time would.
@pytest.mark.parametrize("text, expected", LONG_WORD_CASES)
def test_names_of_long_words(text, expected):
    assert organisations(legal_form_config(), text) == expected
