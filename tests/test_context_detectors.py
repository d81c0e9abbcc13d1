"""Context detectors end to end: dates and money amounts grown around the
anchor words of `date_data` and `monetary_data`, and the values after the
trigger phrases of `trigger_data`, with their labels, scores and the
rejection reasons of the detailed diagnostics."""

import json

import pytest

import velkor_anonymize._native as native
from search_configs import detected, utf16_slice

# ---------------------------------------------------------------- anchored

DATE_DATA = {
    "month_names_by_language": {
        "de": ["Januar", "März", "Mai", "Sept."],
        "en": ["January", "March", "May"],
        "es": ["marzo"],
        "fr": ["mars"],
        "hu": ["március"],
        "ja": ["十二月"],
    },
    "lowercase_month_ambiguities": {"en": ["may"]},
    "year_words_by_language": {"de": ["Jahr"], "en": ["year"]},
}

MONETARY_DATA = {
    "currencies": {"codes": ["EUR", "USD"], "symbols": ["$", "€", "£"], "local_names": ["Euro", "kr."]},
    "amount_words": {
        "written_amount_patterns": [{"keywords": ["in Worten"]}],
        "number_words": [{"words": ["fünfhundert", "zwei", "zwanzig"], "joiners": ["und"]}],
        "magnitude_suffixes": [{"words": ["million", "Millionen"], "abbreviations_case_insensitive": ["Mio."],
                                "abbreviations_case_sensitive": ["Mrd."], "abbreviations_attached": []}],
        # Configured capitalised; the detector compares lower-cased text.
        "share_quantity_terms": [{"modifiers": [], "nouns": ["Aktien"]}],
    },
}


def anchored_config(**root):
    cfg = {"date_data": DATE_DATA, "monetary_data": MONETARY_DATA}
    cfg.update(root)
    return json.dumps(cfg)


def date(text, source="regex"):
    return ("date", text, 1.0, source)


def money(text):
    return ("monetary amount", text, 0.9, "regex")


DATE_CASES = [
    pytest.param("Signed on 5 March 2020.", [date("5 March 2020")], id="day month year, covered month-year dropped"),
    pytest.param("Due March 5, 2020 at noon", [date("March 5, 2020")], id="month day comma year"),
    pytest.param("Due March 5", [date("March 5")], id="month day"),
    pytest.param("am 5. März 2020 14:30 Uhr", [date("5. März 2020 14:30")], id="German date with a time"),
    pytest.param("am 5. März 2020, 14:30", [date("5. März 2020")], id="a comma stops the time"),
    pytest.param("bis 5. Sept. 2021", [date("5. Sept. 2021")], id="abbreviated month keeps its period"),
    pytest.param("el 15 de marzo de 2020", [date("15 de marzo de 2020")], id="Spanish with de"),
    pytest.param("el 15 de marzo", [date("15 de marzo")], id="Spanish without year"),
    pytest.param("le 3 mars 2021", [date("3 mars 2021")], id="French"),
    pytest.param("2020. március 15. napján", [date("2020. március 15.")], id="Hungarian year month day"),
    pytest.param("the 21st March", [date("21st March")], id="ordinal day"),
    pytest.param("5 March,\n2020", [date("5 March,\n2020")], id="line break after a comma"),
    pytest.param("十二月 2020", [date("十二月 2020")], id="CJK month"),
    pytest.param("5 may be late", [], id="ambiguous lower-case month"),
    pytest.param("5 May be late", [date("5 May")], id="ambiguous month capitalised"),
    pytest.param("on 32 March", [], id="no day 32"),
    pytest.param("XMarch 2020", [], id="anchor inside a word"),
    pytest.param("im Jahr 2020 gegründet", [date("2020", "trigger")], id="year word gives the year alone"),
    pytest.param("im Jahr 20201", [], id="year word before five digits"),
]


@pytest.mark.parametrize("text, expected", DATE_CASES)
def test_dates(text, expected):
    assert detected(anchored_config(), text) == expected


MONEY_CASES = [
    pytest.param("Preis EUR 1.500,- netto", [money("EUR 1.500,-")], id="code before amount"),
    pytest.param("Preis 1.500 EUR netto", [money("1.500 EUR")], id="amount before code"),
    pytest.param("$ 100 USD", [money("$ 100 USD")], id="symbol taken into the code's amount"),
    pytest.param("US$100", [money("$100")], id="symbol without boundary"),
    pytest.param("£2.5 Mio. Umsatz", [money("£2.5 Mio.")], id="magnitude suffix after the amount"),
    pytest.param("2 Mio. EUR", [money("2 Mio. EUR")], id="magnitude suffix before the code"),
    pytest.param("2 Mio. EUR Aktien", [], id="share quantity, configured capitalised"),
    pytest.param("1 200 EUR", [money("1 200 EUR")], id="earliest start wins"),
    pytest.param("100 und 200 EUR", [money("200 EUR")], id="a number too far away"),
    pytest.param("fünfhundert Euro", [money("fünfhundert Euro")], id="amount in words"),
    pytest.param("zwei und zwanzig Euro", [money("zwei und zwanzig Euro")], id="words with a joiner"),
    pytest.param("Millionen Euro", [], id="magnitude word alone"),
    pytest.param("EUR 1.000 (in Worten: eintausend) fällig",
                 [money("EUR 1.000 (in Worten: eintausend)")], id="amount in words in brackets"),
    pytest.param("XEUR 100", [], id="code inside a word"),
    pytest.param("usd 100", [], id="code in another case"),
    pytest.param("EUR 100abc", [], id="no boundary after the amount"),
    pytest.param("Konto 123456789012 EUR", [], id="unformatted digit run stops the search"),
    pytest.param("50 kr. bar", [money("50 kr.")], id="local name with a period"),
    # The magnitude phrase between a number and the code after it: words in any
    # case, abbreviations in their own kind of case, after other spaces.
    pytest.param("2 MILLIONEN EUR", [money("2 MILLIONEN EUR")], id="magnitude word in capitals"),
    pytest.param("2 mio. EUR", [money("2 mio. EUR")], id="case-insensitive abbreviation lower-cased"),
    pytest.param("2 MIO. EUR", [money("2 MIO. EUR")], id="case-insensitive abbreviation in capitals"),
    pytest.param("2 Mrd. EUR", [money("2 Mrd. EUR")], id="case-sensitive abbreviation as written"),
    pytest.param("2 mrd. EUR", [], id="case-sensitive abbreviation lower-cased"),
    pytest.param("2 Milliarden EUR", [], id="a word no magnitude phrase begins"),
    pytest.param("2\u00a0Mio.\u00a0EUR", [money("2\u00a0Mio.\u00a0EUR")], id="no-break spaces around the magnitude"),
    pytest.param("2  Mio.  EUR", [money("2  Mio.  EUR")], id="two spaces around the magnitude"),
    pytest.param("2\tMillionen\tEuro", [money("2\tMillionen\tEuro")], id="tabs around the magnitude word"),
    pytest.param("2Mio. EUR", [money("2Mio. EUR")], id="magnitude against the number"),
    pytest.param("2 Mio.EUR", [], id="code against the magnitude"),
    pytest.param("2 xMio. EUR", [], id="magnitude inside a word"),
    pytest.param("EUR 2 Mrd. netto", [money("EUR 2 Mrd.")], id="magnitude after the code's amount"),
    pytest.param("EUR 2 mrd. netto", [money("EUR 2")], id="lower-cased case-sensitive abbreviation after the amount"),
]


@pytest.mark.parametrize("text, expected", MONEY_CASES)
def test_money_amounts(text, expected):
    assert detected(anchored_config(), text) == expected


def test_dates_come_before_amounts():
    found = detected(anchored_config(), "EUR 100 am 5. März 2020")
    assert found == [date("5. März 2020"), money("EUR 100")]


@pytest.mark.parametrize("meta_label, expected", [
    ("reference", [date("5 March 2020")]),
    ("monetary amount", [money("EUR 100"), date("5 March 2020")]),
], ids=["money off without a monetary amount rule", "money on with one"])
def test_money_needs_a_monetary_amount_rule_when_regexes_are_configured(meta_label, expected):
    cfg = anchored_config(regex_patterns=[{"kind": "regex", "pattern": "REF-\\d+"}],
                          slices={"regex": {"start": 0, "end": 1}},
                          regex_meta=[{"label": meta_label, "score": 0.5}])
    found = detected(cfg, "EUR 100 on 5 March 2020")
    assert sorted(found) == sorted(expected)


# ---------------------------------------------------------------- trigger

FILTER_KEYS = (
    "stopwords", "allow_list", "person_stopwords", "person_trailing_nouns", "address_trailing_nouns",
    "address_stopwords", "address_jurisdiction_prefixes", "street_types", "address_component_terms",
    "ambiguous_street_type_terms", "first_names", "generic_roles", "page_footer_markers",
    "number_abbrev_prefixes", "sentence_starters", "trailing_address_word_exclusions",
    "document_heading_words", "document_heading_ordinal_markers", "defined_term_cues",
    "unit_designators", "in_name_connectors", "us_state_abbreviations", "signing_place_guards",
    "title_tokens",
)


def rule(trigger, label, strategy, validations=(), include_trigger=False, pattern=None):
    return {"trigger": trigger, "label": label, "strategy": strategy, "validations": list(validations),
            "include_trigger": include_trigger, "pattern": pattern}


def trigger_config(*rules, **lists):
    """rules: from rule(); each trigger phrase is searched as a literal regex
    unless the rule names its own pattern."""
    import re
    patterns = [{"kind": "regex", "pattern": r.pop("pattern") or re.escape(r["trigger"])} for r in rules]
    data = {"rules": list(rules), "address_stop_keywords": ["Tel"], "party_position_terms": ["Käufer"],
            "post_nominals": ["Jr."], "sentence_terminal_currency_terms": ["EUR"],
            "phone_extension_labels": ["ext"], "number_markers": ["No"], "number_labels": ["HRB"],
            "person_field_labels": ["Geburtsdatum"]}
    data.update(lists)
    filters = {key: [] for key in FILTER_KEYS}
    filters["title_tokens"] = ["dr", "prof"]
    return json.dumps({"regex_patterns": patterns, "slices": {"triggers": {"start": 0, "end": len(patterns)}},
                       "trigger_data": data, "false_positive_filters": filters,
                       "legal_form_data": legal_forms(["GmbH", "AG"])})


def legal_forms(suffixes):
    """A legal-form section whose suffixes end organisation values."""
    required = ("detection_only_suffixes", "institutional_heads", "institutional_complement_heads",
                "institutional_complement_starters", "institutional_complement_connectors",
                "institutional_generic_words", "institutional_prefix_generic_words")
    return {"suffixes": suffixes, **{key: [] for key in required}}


def trigger_run(cfg, text):
    """(findings as (label, text), rejection reasons in order)."""
    envelope = json.loads(native.redact_static_entities_diagnostics_json(cfg, text, None))
    events = envelope["diagnostics"]["events"]
    reasons = [e["reason"] for e in events if e["stage"] == "entity.trigger" and e["kind"] == "rejection"]
    detected = [e for e in events if e["stage"] == "entity.trigger" and e["kind"] == "entity"]
    return [(e["label"], utf16_slice(text, e["start"], e["end"])) for e in detected], reasons


COMMA = {"type": "to-next-comma"}
LINE = {"type": "to-end-of-line"}

TRIGGER_CASES = [
    pytest.param(rule("Name:", "person", COMMA), "Name: John Smith, Jr., Boston",
                 [("person", "John Smith, Jr.")], [], id="to-next-comma with a post-nominal"),
    pytest.param(rule("Betrag:", "amount", COMMA), "Betrag: 1,50 EUR, fällig",
                 [("amount", "1,50 EUR")], [], id="to-next-comma over a decimal comma"),
    pytest.param(rule("Ort:", "city", {"type": "to-next-comma", "max_length": 10}),
                 "Ort: Frankfurt am Main und Umgebung", [("city", "Frankfurt")], [], id="to-next-comma max_length"),
    pytest.param(rule("Notiz:", "note", COMMA), "Notiz: " + "x" * 2100, [], ["empty-value"],
                 id="to-next-comma without a stop in its window"),
    pytest.param(rule("Tel.:", "phone number", LINE), "Tel.: 030 1234567 ext. 12 (Büro)",
                 [("phone number", "030 1234567 ext. 12")], [], id="to-end-of-line phone with extension"),
    pytest.param(rule("Telefon:", "phone number", LINE), "Telefon:\n030 1234567", [], ["empty-value"],
                 id="to-end-of-line value on the next line"),
    pytest.param(rule("Geboren in:", "city", {"type": "n-words", "count": 2}),
                 "Geboren in: Bad Homburg vor der Höhe", [("city", "Bad Homburg")], [], id="n-words"),
    pytest.param(rule("Handelsregister", "company id", {"type": "company-id-value"}),
                 "Handelsregister HRB 12345.", [("company id", "12345")], [], id="company-id-value with a label"),
    pytest.param(rule("Steuernummer:", "tax id", {"type": "company-id-value"}),
                 "Steuernummer: 12 345 678 90 (alt)", [("tax id", "12 345 678 90")], [],
                 id="company-id-value digit groups"),
    pytest.param(rule("Anschrift:", "address", {"type": "address"}),
                 "Anschrift: Käufer Hauptstraße 5, 10115 Berlin (Deutschland)",
                 [("address", "Hauptstraße 5, 10115 Berlin")], [], id="address after a party position"),
    pytest.param(rule("Adresse:", "address", {"type": "address"}), "Adresse: Hauptstr. 1 Tel. 030",
                 [("address", "Hauptstr. 1")], [], id="address stop keyword configured capitalised"),
    pytest.param(rule("PLZ:", "postal code", {"type": "match-pattern", "pattern": "\\d{5}"}),
                 "PLZ: 12345 Berlin", [("postal code", "12345")], [], id="match-pattern"),
    pytest.param(rule("PLZ:", "postal code", {"type": "match-pattern", "pattern": "\\d{5}"}),
                 "PLZ: Berlin 12345", [], ["empty-value"], id="match-pattern only later"),
    pytest.param(rule("IBAN:", "iban", LINE, [{"type": "valid-id", "validator": "iban"}]),
                 "IBAN: DE89 3704 0044 0532 0130 00", [("iban", "DE89 3704 0044 0532 0130 00")], [],
                 id="valid-id accepts"),
    pytest.param(rule("IBAN:", "iban", LINE, [{"type": "valid-id", "validator": "iban"}]),
                 "IBAN: DE89 3704 0044 0532 0130 01", [], ["validation"], id="valid-id refuses"),
    pytest.param(rule("Name:", "person", COMMA, [{"type": "starts-uppercase"}, {"type": "min-length", "min": 3}]),
                 "Name: jo", [], ["validation"], id="validations in order"),
    pytest.param(rule("Name:", "person", COMMA), "Name: Muster GmbH, Berlin", [("organization", "Muster GmbH")], [],
                 id="person with a legal form becomes organization"),
    pytest.param(rule("Partner:", "person-or-organization", COMMA), "Partner: Dr. Hans Meier wohnhaft in Bonn",
                 [("person", "Dr. Hans Meier")], [], id="title and name"),
    pytest.param(rule("Partner:", "person-or-organization", COMMA), "Partner: Alpha Beta Gamma",
                 [("organization", "Alpha Beta Gamma")], [], id="no person shape"),
    pytest.param(rule("Name:", "person", COMMA), "Name: max muster Geburtsdatum: 1.1.1990", [],
                 ["field-label-value"], id="field label cut leaves no name"),
    pytest.param(rule("Tel:", "phone number", LINE), "XTel: 030 1234567", [], ["left-boundary"],
                 id="left boundary"),
    pytest.param(rule("Tel", "phone number", LINE), "Telefon 030 1234567", [], ["right-boundary"],
                 id="right boundary"),
    pytest.param(rule("Tel:", "phone number", LINE), "Tel:", [], ["empty-value"], id="trigger at the end"),
    pytest.param(rule("Name:", "x", COMMA), "Name: \"()\", x", [], ["empty-quoted-value"], id="only quotes"),
    pytest.param(rule("Tel.:", "phone number", LINE), "Tel.: 2020-03-15", [], ["phone-shape"], id="date shape"),
    pytest.param(rule("Tel.:", "phone number", LINE, include_trigger=True), "Tel.: 030 1234567",
                 [("phone number", "Tel.: 030 1234567")], [], id="include_trigger"),
    # A number whose first 100 characters hold no word boundary: refused,
    # rather than a finding of the trigger alone that leaves it in clear.
    pytest.param(rule("Tel.:", "phone number", COMMA), "Tel.: " + "1" * 120, [], ["empty-value"],
                 id="long phone number without a boundary"),
    pytest.param(rule("Tel.:", "phone number", COMMA), "Tel.: +49 " + "1" * 120, [("phone number", "+49")], [],
                 id="long phone number cut to a word boundary"),
]


@pytest.mark.parametrize("trigger_rule, text, findings, reasons", TRIGGER_CASES)
def test_trigger_values(trigger_rule, text, findings, reasons):
    assert trigger_run(trigger_config(trigger_rule), text) == (findings, reasons)


def test_trigger_findings_carry_score_and_source():
    cfg = trigger_config(rule("Tel.:", "phone number", LINE))
    assert detected(cfg, "Tel.: 030 1234567") == [("phone number", "030 1234567", 0.95, "trigger")]


def test_rejections_only_in_detailed_diagnostics():
    cfg = trigger_config(rule("Tel:", "phone number", LINE))
    summary = json.loads(native.redact_static_entities_summary_diagnostics_json(cfg, "XTel: 030 1234567", None))
    assert not [e for e in summary["diagnostics"]["events"] if e.get("kind") == "rejection"]


def test_a_backtracking_strategy_that_gives_up_fails_the_run():
    cfg = trigger_config(rule("X:", "code", {"type": "match-pattern", "pattern": "(?=(\\w|\\w)+$)\\w+"}))
    with pytest.raises(ValueError) as info:
        native.redact_static_entities_json(cfg, "X: " + "a" * 40 + "!", None)
    assert str(info.value) == "regex search failed: match limit exceeded"


# Value patterns with a look-behind that reads on past where it stands (a
# look-ahead or an end anchor inside it), after three letters; each pair of
# tails differs only in what that look-behind reads.
LOOK_BEHIND_READS_ON = [
    pytest.param("[a-w]{3}x(?<=x(?=yz))", ["xyz", "xyq"], id="look-ahead inside a look-behind"),
    pytest.param("[a-w]{3}ab(?<=b(?!c))", ["abc", "abd"], id="negative look-ahead inside a look-behind"),
    pytest.param("[a-w]{3}x(?<=x$)", ["x", "xa"], id="end anchor inside a look-behind"),
    pytest.param("[a-w]{3}x(?<=x\\z)", ["x", "xa"], id="text end inside a look-behind"),
    pytest.param("(?m:[a-w]{3}x(?<=x$))", ["x", "xa"], id="line end inside a look-behind"),
]


@pytest.mark.parametrize("pattern, tails", LOOK_BEHIND_READS_ON)
def test_value_patterns_answer_each_line_of_a_long_text_as_alone(pattern, tails):
    """Enough distinct values that the later ones are answered by what they
    share with earlier ones: each line's findings are those of the line
    alone."""
    cfg = trigger_config(rule("X:", "code", {"type": "match-pattern", "pattern": pattern}))
    letters = "abcdefghijklmnopqrstuvw"
    lines = [f"X: {letters[i % 23]}{letters[i // 23 % 23]}{letters[i // 529]}{tails[i % 2]}" for i in range(80)]

    def found(text, line=0):
        out = json.loads(native.redact_static_entities_json(cfg, text, None))
        return [(line + text.count("\n", 0, e["start"]), e["text"]) for e in out["resolved_entities"]]

    alone = [f for i, line in enumerate(lines) for f in found(line, i)]
    assert alone
    assert found("\n".join(lines)) == alone


# A value pattern whose runs read letters as letters (any surname of one
# length is alike to it) and one that gives up on a run of letters without
# "!" after them.
NAME_VALUE = {"type": "match-pattern", "pattern": "(?=\\p{Lu})\\p{Lu}\\p{Ll}+(?:[^\\S\\n]\\p{Lu}\\p{Ll}+)?(?![\\w-])"}
GIVES_UP_VALUE = {"type": "match-pattern", "pattern": "(?=(\\p{L}|\\p{Ll})+!)\\p{L}+"}
SHORT_TEXTS = ["Mr. Tobias Brandt, invoice 5", "Mr. Tobias Brandx, invoice 6", "Mr. Anna Berg", "Mr. anna Berg",
               "Mr. Anna Berg-", "Mr. Zo\u00eb Okafor; x", "Nr: Abc! x", "Nr: " + "a" * 30 + "?",
               "Nr: " + "b" * 30 + "?", "Mr. , Tobias", "Mr. Tobias Brandt."]


def test_value_answers_carry_from_one_short_text_to_the_next():
    """A prepared configuration asked short texts over and over on one
    thread (values alike to earlier ones in their letters, and regions that
    give up) answers each as a configuration built for that text alone
    does; two prepared configurations whose value patterns differ, asked in
    turn and let go, each answer by their own pattern."""
    cfg = trigger_config(rule("Mr.", "person", NAME_VALUE), rule("Nr:", "code", GIVES_UP_VALUE))
    search = native.PreparedSearch(cfg)

    def outcome(run, text):
        try:
            return json.loads(run(text))["resolved_entities"]
        except ValueError as error:
            return str(error)

    for _ in range(3):
        for text in SHORT_TEXTS:
            alone = outcome(lambda t: native.redact_static_entities_json(cfg, t, None), text)
            assert outcome(lambda t: search.redact_static_entities_json(t, None), text) == alone, text
    assert outcome(lambda t: search.redact_static_entities_json(t, None), SHORT_TEXTS[7]) == (
        "regex search failed: match limit exceeded")
    for round in range(6):
        pattern = "(?=\\p{L})\\p{Lu}\\p{Ll}+" + ("" if round % 2 == 0 else " \\p{Lu}\\p{Ll}+")
        other = native.PreparedSearch(trigger_config(rule("Mr.", "person", {"type": "match-pattern",
                                                                             "pattern": pattern})))
        found = json.loads(other.redact_static_entities_json("Mr. Tobias Brandt", None))["resolved_entities"]
        assert [e["text"] for e in found] == (["Tobias"] if round % 2 == 0 else ["Tobias Brandt"]), round
        del other


@pytest.mark.parametrize("run", [native.redact_static_entities_json, native.redact_static_entities_diagnostics_json],
                         ids=["plain", "detailed diagnostics"])
def test_a_strategy_that_gives_up_fails_the_run_under_a_longer_trigger(run):
    """A match outdone by a longer one of its label at the same start still
    fails the run when its strategy gives up, as when judged alone."""
    gives_up = {"type": "match-pattern", "pattern": "(?=(\\w|\\w)+$)\\w+"}
    cfg = json.loads(trigger_config(rule("X:", "code", LINE), rule("X", "code", gives_up)))
    # Literal triggers, so that the search gives both matches at the start.
    for pattern, trigger in zip(cfg["regex_patterns"], ["X:", "X"]):
        pattern.update(kind="literal", pattern=trigger)
    with pytest.raises(ValueError) as info:
        run(json.dumps(cfg), "X: " + "a" * 40 + "!", None)
    assert str(info.value) == "regex search failed: match limit exceeded"
