"""No identifier left readable by the default configuration.

Each table holds sentences in several languages with one identifier value in
them (an IBAN, a card number, a national identifier, a phone number). After
redaction with the default configuration (the pipeline of examples/demo.py)
no group of two or more letters or digits of the value may be left in clear
text: every such character lies inside a resolved entity, and the groups
that occur nowhere else in the sentence are gone from the redacted text.

The causes pinned here: a candidate that its row's validator rejects used to
hide what another row finds at the same place; short IBANs (Belgian, Danish,
Dutch, Finnish, Norwegian) were never found by the IBAN row; whole card
brands were never found; a shorter finding (an account word, a tax word, a
phone number cut after five groups) took part of a longer value and left the
rest readable; an identifier inside a name or address value displaced that
value or was displaced by it, leaving one of the two readable; and an
identifier after "no." was dropped as a reference number.
"""

import json
import re

import pytest

import velkor_anonymize._native as native
from default_search import default_config_json, default_search
from search_configs import detected, detected_entities

GROUP = re.compile(r"[^\W_]{2,}")


@pytest.fixture(scope="module")
def search():
    return default_search()


def readable_groups(search, sentence, value):
    """The groups of two or more letters or digits of `value` (which occurs
    once in `sentence`) that the redaction leaves readable."""
    start = sentence.index(value)
    result = search.redact_static_entities(sentence, None)
    covered = set()
    for e in result.resolved_entities:
        covered.update(range(e.start, e.end))
    outside = sentence[:start] + "\n" + sentence[start + len(value):]
    left = []
    for m in GROUP.finditer(value):
        span = range(start + m.start(), start + m.end())
        visible = [k for k in span if k not in covered]
        if len(visible) >= 2 or (m.group() not in outside and m.group() in result.redaction.redacted_text):
            left.append(m.group())
    return left, [(e.label, e.text) for e in result.resolved_entities]


def assert_hidden(search, sentence, value, label=None):
    left, found = readable_groups(search, sentence, value)
    assert not left, f"{value!r} left readable {left} in {sentence!r}; found {found}"
    if label is not None:
        assert (label, value) in found, found


# A candidate rejected by its row's validator no longer hides another row's
# valid identifier at the same place.
HIDDEN_BY_REJECTION = [
    # eleven digits: the German tax id row rejects them, the PESEL row accepts
    ("Numer klienta w systemie: 44051401359.", "44051401359", "national identification number"),
    ("Identyfikator 44051401359 podano we wniosku.", "44051401359", "national identification number"),
    # a letter and eight digits: the Spanish CIF row rejects, the Austrian UID row accepts
    ("Die UID lautet U13585627.", "U13585627", None),
]


@pytest.mark.parametrize("sentence,value,label", HIDDEN_BY_REJECTION)
def test_a_rejected_candidate_lets_the_other_rows_report(search, sentence, value, label):
    assert_hidden(search, sentence, value, label)


IBANS = [
    ("op rekening NL91 ABNA 0417 1643 00.", "NL91 ABNA 0417 1643 00"),
    ("Betaling naar NL91ABNA0417164300 graag voor vrijdag.", "NL91ABNA0417164300"),
    ("Sur le compte BE68 5390 0754 7034, au nom de la société.", "BE68 5390 0754 7034"),
    ("Kontonummer for utbetaling: NO93 8601 1117 947.", "NO93 8601 1117 947"),
    ("Beløbet overføres til DK50 0040 0440 1162 43 senest i morgen.", "DK50 0040 0440 1162 43"),
    ("Maksu tilille FI21 1234 5600 0007 85 viimeistään perjantaina.", "FI21 1234 5600 0007 85"),
    ("Virement sur FR14 2004 1010 0505 0001 3M02 606 ce jour.", "FR14 2004 1010 0505 0001 3M02 606"),
    ("Bonifico su IT60 X054 2811 1010 0000 0123 456 entro oggi.", "IT60 X054 2811 1010 0000 0123 456"),
    ("Payment to GB29 NWBK 6016 1331 9268 19, reference 7.", "GB29 NWBK 6016 1331 9268 19"),
    ("Płatność na PL61 1090 1014 0000 0712 1981 2874 w terminie.", "PL61 1090 1014 0000 0712 1981 2874"),
    ("Platba na účet CZ65 0800 0000 1920 0014 5399 do pátku.", "CZ65 0800 0000 1920 0014 5399"),
    ("Transferencia a ES91 2100 0418 4502 0005 1332 hoy.", "ES91 2100 0418 4502 0005 1332"),
    ("Wire to SC14 LECN 1953 0333 7811 3694 2937 RNS today.", "SC14 LECN 1953 0333 7811 3694 2937 RNS"),
    ("Virement sur MU17 BOMM 0101 1010 3030 0200 000M UR ce jour.", "MU17 BOMM 0101 1010 3030 0200 000M UR"),
]


@pytest.mark.parametrize("sentence,value", IBANS)
def test_an_iban_of_any_length_is_hidden_whole(search, sentence, value):
    assert_hidden(search, sentence, value, "iban")


CARDS = [
    ("Paiement par carte 3530 1113 3330 0000.", "3530 1113 3330 0000"),  # JCB
    ("Card 4222222222222 was charged.", "4222222222222"),  # Visa, 13 digits
    ("Die Karte 4111 1111 1111 1111 003 wurde belastet.", "4111 1111 1111 1111 003"),  # Visa, 19 digits
    ("Diners Club 3056 930902 5904 on file.", "3056 930902 5904"),  # Diners 4-6-4
    ("Tarjeta 3056 9309 0259 04 rechazada.", "3056 9309 0259 04"),  # Diners in fours
    ("Pagato con Maestro 6759 6498 2643 8453.", "6759 6498 2643 8453"),
    ("Karta UnionPay 6221 2600 0000 0000 123 zablokowana.", "6221 2600 0000 0000 123"),
    ("Amex 3782 822463 10005, expiry 04/27.", "3782 822463 10005"),
    ("Mastercard 2221 0000 0000 0009 accepted.", "2221 0000 0000 0009"),
    ("Discover 6011 1111 1111 1117 accepted.", "6011 1111 1111 1117"),
    ("Pagamento con carta 4111 1111 1111 1111 autorizzato.", "4111 1111 1111 1111"),
]


@pytest.mark.parametrize("sentence,value", CARDS)
def test_a_card_of_every_brand_is_hidden_whole(search, sentence, value):
    assert_hidden(search, sentence, value, "credit card number")


# A shorter or lower-ranked finding never takes part of a longer value and
# leaves the rest readable.
NOT_CUT = [
    ("Bitte überweisen Sie den Betrag auf das Konto DE89 3704 0044 0532 0130 00.", "DE89 3704 0044 0532 0130 00"),
    ("Kontonummer DE89 3704 0044 0532 0130 00, BIC COBADEFFXXX.", "DE89 3704 0044 0532 0130 00"),
    ("Konto-Nr. DE89 3704 0044 0532 0130 00 bei der Commerzbank.", "DE89 3704 0044 0532 0130 00"),
    ("Account number GB29 NWBK 6016 1331 9268 19 at our branch.", "GB29 NWBK 6016 1331 9268 19"),
    ("nr rachunku 61 1090 1014 0000 0712 1981 2874 w banku.", "61 1090 1014 0000 0712 1981 2874"),
    ("Numer konta: 61 1090 1014 0000 0712 1981 2874.", "61 1090 1014 0000 0712 1981 2874"),
    ("Numer konta bankowego 61 1090 1014 0000 0712 1981 2874 podano w umowie.", "61 1090 1014 0000 0712 1981 2874"),
    ("Bitte die Steuer-ID 12 345 678 901 angeben.", "12 345 678 901"),
    ("VAT number 123 4567 89 on every invoice.", "123 4567 89"),
    ("Tel.: +33 (0)1 42 68 53 00.", "+33 (0)1 42 68 53 00"),
    ("Appelez le +33 (0)1 42 68 53 00 avant midi.", "+33 (0)1 42 68 53 00"),
    ("tel. 22 387 98 52", "22 387 98 52"),
    # an address ending in a town: the country code of the IBAN after it is no town word
    ("Max Muster, Hauptstraße 5, 10115 Berlin DE89 3704 0044 0532 0130 00.", "DE89 3704 0044 0532 0130 00"),
    ("12, rue de la Paix, 75002 Paris FR76 3000 6000 0112 3456 7890 189.", "FR76 3000 6000 0112 3456 7890 189"),
    ("Via Roma 5, 00100 Roma IT60 X054 2811 1010 0000 0123 456.", "IT60 X054 2811 1010 0000 0123 456"),
    ("John Smith, 12 High Street, London SW1A 1AA GB29 NWBK 6016 1331 9268 19.", "GB29 NWBK 6016 1331 9268 19"),
    # an address value running over the identifier, later cut back, no longer takes it along
    ("na adres ul. Mieszka I 64/00, 33-136 Bytom. Prosimy podawać 92042604089 w korespondencji.", "92042604089"),
]


@pytest.mark.parametrize("sentence,value", NOT_CUT)
def test_a_value_is_never_cut_in_two(search, sentence, value):
    assert_hidden(search, sentence, value)


# An identifier inside a name or address value stays whole, and the value is
# cut back around it rather than dropped: neither is left readable.
INSIDE_A_NAME = [
    ("Zamieszkały ul. Długa 5, 00-950 Warszawa 44051401359 PESEL.", "44051401359", "ul. Długa 5, 00-950 Warszawa"),
    ("wohnhaft in Hauptstraße 5, 10115 Berlin DE89 3704 0044 0532 0130 00 als Konto.",
     "DE89 3704 0044 0532 0130 00", "Hauptstraße 5, 10115 Berlin"),
    ("Adresse: Hauptstraße 5, 10115 Berlin DE89 3704 0044 0532 0130 00 Zahlungsempfänger.",
     "DE89 3704 0044 0532 0130 00", "Hauptstraße 5, 10115 Berlin"),
    ("Titulaire du compte : Jean Dupont FR76 3000 6000 0112 3456 7890 189", "FR76 3000 6000 0112 3456 7890 189",
     "Jean Dupont"),
    ("Account holder: John Smith GB29 NWBK 6016 1331 9268 19", "GB29 NWBK 6016 1331 9268 19", "John Smith"),
    # a National Insurance number right after the name
    ("Name: John Smith AB123456C", "AB123456C", "John Smith"),
]


@pytest.mark.parametrize("sentence,value,name", INSIDE_A_NAME)
def test_an_identifier_inside_a_name_leaves_neither_readable(search, sentence, value, name):
    assert_hidden(search, sentence, value)
    assert_hidden(search, sentence, name)


# An identifier after a number abbreviation ("no.", "č.") is the identifier,
# not a reference number to be dropped.
AFTER_NUMBER_WORD = [
    ("Charged to card no. 4516 7318 8086 1 on October 2, 2023.", "4516 7318 8086 1"),
    ("Zahlung mit Karte Nr. 4111 1111 1111 1111 erhalten.", "4111 1111 1111 1111"),
    ("Zaznamenali jsme r. č. 941115/3037. V případě dotazů volejte.", "941115/3037"),
    ("IBAN no. GB29 NWBK 6016 1331 9268 19 for payments.", "GB29 NWBK 6016 1331 9268 19"),
]


@pytest.mark.parametrize("sentence,value", AFTER_NUMBER_WORD)
def test_an_identifier_after_a_number_word_is_hidden(search, sentence, value):
    assert_hidden(search, sentence, value)


def test_a_tax_word_does_not_take_the_head_of_an_amount(search):
    sentence = "Kwota do zapłaty (w tym VAT 23 100,00 zł) płatna w terminie."
    found = [(e.label, e.text) for e in search.redact_static_entities(sentence, None).resolved_entities]
    assert not [f for f in found if f[0] == "tax identification number"], found


def test_an_account_word_still_takes_an_account_number(search):
    found = [(e.label, e.text)
             for e in search.redact_static_entities("Kontonummer 532013000 bei der Bank.", None).resolved_entities]
    assert ("bank account number", "532013000") in found


# The fallback itself, on two rows of a hand-made configuration: a candidate
# rejected by the first row's validator lets the second row report what it
# finds searched alone; where the first row accepts, the second stays hidden
# as before.
def two_rows(first, second):
    return rows_search([first, second])


def rows_search(rows):
    """A search of regex rows given as (label, pattern, validator); a pattern
    is the pattern text or a whole regex entry."""
    return native.PreparedSearch(rows_config(rows))


def rows_config(rows):
    """The configuration JSON of rows_search."""
    patterns, meta = [], []
    for label, pattern, validator in rows:
        patterns.append(pattern if isinstance(pattern, dict) else {"kind": "regex", "pattern": pattern})
        entry = {"label": label, "score": 0.9}
        if validator:
            entry["validator_id"] = validator
        meta.append(entry)
    return json.dumps({
        "regex_patterns": patterns, "slices": {"regex": {"start": 0, "end": len(rows)}}, "regex_meta": meta})


def labels_found(search, text):
    return [(e.label, e.text) for e in search.redact_static_entities(text, None).resolved_entities]


@pytest.mark.parametrize("first,second,text,expected", [
    # the same span: the first row rejects, the second accepts
    (("idnr", r"\b\d{11}\b", "de.idnr"), ("pesel", r"\b\d{11}\b", "pl.pesel"), "nr 44051401359.",
     [("pesel", "44051401359")]),
    # a longer candidate rejected; the second row's shorter match at its start is reported
    (("pesel", r"\b\d{6} \d{5}\b", "pl.pesel"), ("number", r"\d{6}", None), "nr 123456 12345.",
     [("number", "123456")]),
    # the second row's match begins inside the rejected candidate
    (("pesel", r"#\d{5} [A-Z]{3}", "pl.pesel"), ("number", r"\d{5}", None), "ref #12345 ABC end",
     [("number", "12345")]),
    # two rows with validators: the Spanish CIF rejects, the Austrian UID accepts
    (("cif", r"\bU\d{8}\b", "es.cif"), ("uid", r"\bU\d{8}\b", "at.uid"), "UID U13585627.",
     [("uid", "U13585627")]),
    # no rejection: the first row's finding alone, as before
    (("pesel", r"\b\d{11}\b", "pl.pesel"), ("number", r"\b\d{11}\b", None), "nr 44051401359.",
     [("pesel", "44051401359")]),
    (("number", r"\d{11}", None), ("pesel", r"\d{11}", "pl.pesel"), "nr 12345678901.",
     [("number", "12345678901")]),
])
def test_a_rejected_candidate_hides_no_other_row(first, second, text, expected):
    assert labels_found(two_rows(first, second), text) == expected


# Far from both ends of a longer text, where only a stretch around the
# rejected candidate is searched again: a match that begins inside it and
# runs on well past it is still reported whole.
PROSE = "Lorem ipsum dolor sit amet, consectetur adipiscing elit. " * 8
LONG_TAIL = "-".join(["abcdefgh"] * 12)


# Rows with the same pattern, options and all, are searched once around a
# rejected candidate, each still reporting its own matches; a row whose
# pattern differs only in its options is searched on its own. What the
# detectors report, before resolution, in order.
ELEVEN = r"\b\d{11}\b"
GATED = {"kind": "regex", "pattern": ELEVEN, "lazy": True, "prefilter_any": ["Kunde"]}


@pytest.mark.parametrize("rows,expected", [
    # the rejected row's twins: each reports the span under its own label
    ([("idnr", ELEVEN, "de.idnr"), ("pesel", ELEVEN, "pl.pesel"), ("number", ELEVEN, None)],
     [("pesel", "44051401359"), ("number", "44051401359")]),
    # a twin that rejects too reports nothing
    ([("idnr", ELEVEN, "de.idnr"), ("idnr again", ELEVEN, "de.idnr"), ("number", ELEVEN, None)],
     [("number", "44051401359")]),
    # a twin after another row: in the order of start, row and end
    ([("idnr", ELEVEN, "de.idnr"), ("five", r"\d{5}", None), ("eleven", ELEVEN, None)],
     [("five", "44051"), ("eleven", "44051401359"), ("five", "40135")]),
    # the same text behind a prefilter that the text lacks is no twin
    ([("idnr", ELEVEN, "de.idnr"), ("gated", GATED, None), ("number", ELEVEN, None)],
     [("number", "44051401359")]),
])
@pytest.mark.parametrize("far", [False, True])
def test_rows_of_one_pattern_each_report_past_a_rejection(rows, expected, far):
    text = f"{PROSE}nr 44051401359. {PROSE}" if far else "nr 44051401359."
    found = [(label, value) for label, value, _, source in detected(rows_config(rows), text) if source == "regex"]
    assert found == expected


@pytest.mark.parametrize("far", [False, True])
def test_rejected_candidates_side_by_side_each_give_what_they_hid(far):
    rows = [("idnr", ELEVEN, "de.idnr"), ("five", r"\d{5}", None)]
    middle = "nr 44051401359 44051401359 and 44051401359."
    text = f"{PROSE}{middle} {PROSE}" if far else middle
    found = [(label, value) for label, value, _, source in detected(rows_config(rows), text) if source == "regex"]
    assert found == [("five", "44051"), ("five", "40135")] * 3


# A stretch around a rejected candidate that the text holds again, byte for
# byte (a letterhead or footer on every page), gives what it hid at each of
# its places, in text order among the stretches that differ; the first
# stretch of the text, which its start cuts, alike.
REPEATED = "nr 44051401359. "
OTHER = "nr 12345678901. "
HID = {REPEATED: [("five", "44051", 3), ("five", "40135", 8)], OTHER: [("five", "12345", 3), ("five", "67890", 8)]}


@pytest.mark.parametrize("stretches", [
    [REPEATED, REPEATED, REPEATED],
    [REPEATED, OTHER, REPEATED, OTHER, REPEATED],
    [OTHER, REPEATED, REPEATED, OTHER],
])
@pytest.mark.parametrize("at_start", [False, True])
def test_a_repeated_stretch_gives_what_it_hid_at_each_place(stretches, at_start):
    rows = [("idnr", ELEVEN, "de.idnr"), ("five", r"\d{5}", None)]
    text, expected = "" if at_start else PROSE, []
    for stretch in stretches:
        expected += [(label, value, len(text) + offset) for label, value, offset in HID[stretch]]
        text += stretch + PROSE
    found = [(e["label"], e["text"], e["start"]) for e in detected_entities(rows_config(rows), text)
             if e["source"] == "regex"]
    assert found == expected


# One long stretch holding most of the rejected candidates beside hundreds
# of small stretches that repeat: each gives what it hid, in text order (the
# matches spread from the repeated stretches are sized by what each holds,
# not by an average over the long one).
def test_one_long_stretch_beside_many_repeats_gives_what_each_hid():
    rows = [("idnr", ELEVEN, "de.idnr"), ("five", r"\d{5}", None)]
    dense, repeats = 300, 200
    text, expected = PROSE + "nr ", []
    for _ in range(dense):
        expected += [("five", "12345", len(text)), ("five", "67890", len(text) + 5)]
        text += "12345678901 "
    for _ in range(repeats):
        text += PROSE
        expected += [(label, value, len(text) + offset) for label, value, offset in HID[REPEATED]]
        text += REPEATED
    text += PROSE
    found = [(e["label"], e["text"], e["start"]) for e in detected_entities(rows_config(rows), text)
             if e["source"] == "regex"]
    assert found == expected


def test_a_match_beyond_the_rejected_candidate_is_reported_whole():
    rows = two_rows(("pesel", r"#\d{11}\b", "pl.pesel"), ("code", r"\b\d{11}(?:-[a-z]+)+", None))
    text = f"{PROSE}nr #12345678901-{LONG_TAIL} {PROSE}"
    assert labels_found(rows, text) == [("code", f"12345678901-{LONG_TAIL}")]


# One rejected candidate holding the matches of several rows, each of which
# the stretch around it must search again: rows that begin with a digit, an
# accented capital (a lead byte of several), a letter of either case, a
# look-behind, a back-reference (a row the linear engine cannot read), a lazy
# row behind a prefilter, rows without a bound on their length, and a row
# whose match runs on out of the stretch;
# alone in a short text and far inside a long one, where the stretch is cut
# from the text.
REJECTED = ("pesel", r"#\d{4} \S+ \S+ \S+ \(x\)", "pl.pesel")
TAIL = "-".join(["abcdefgh"] * 12)
SEVERAL = "nr #4512 Éta k993 7777 (x) end"


@pytest.mark.parametrize("rows,middle,expected", [
    ([("digits", r"(?<=#)\d{4}", None), ("word", r"\p{Lu}\p{Ll}{2}\b", None), ("code", r"(?i)K\d{3}", None),
      ("twin", r"(\d)\1{3}", None), ("mark", r"(?<=\()x(?=\))", None)],
     SEVERAL,
     [("digits", "4512"), ("word", "Éta"), ("code", "k993"), ("twin", "7777"), ("mark", "x")]),
    ([("ref", {"kind": "regex", "pattern": r"(?i)k9\d\d", "lazy": True, "prefilter_any": ["k9"],
               "prefilter_case_insensitive": True}, None)],
     SEVERAL,
     [("ref", "k993")]),
    ([("code", r"(?i)K\d{3}(?:-[a-z]+)+", None)],
     SEVERAL,
     []),
    ([("tail", r"\b\d+ \(x\)(?= end)", None), ("word", r"(?<=\d )\p{L}+\b", None)],
     SEVERAL,
     [("word", "Éta"), ("tail", "7777 (x)")]),
    ([("code", r"(?i)K\d{3}(?:-[a-z]+)+", None)],
     f"nr #4512 Éta k993-{TAIL} 7777 (x) end",
     [("code", f"k993-{TAIL}")]),
])
@pytest.mark.parametrize("far", [False, True])
def test_every_row_that_begins_inside_a_rejected_candidate_is_found(rows, middle, expected, far):
    text = f"{PROSE}{middle} {PROSE}" if far else middle
    assert labels_found(rows_search([REJECTED] + rows), text) == expected


def test_a_search_loaded_from_a_package_looks_past_a_rejection_too():
    package = native.prepare_static_search_package_bytes(default_config_json())
    loaded = native.PreparedSearch.from_prepared_package_bytes(package)
    assert ("national identification number", "44051401359") in labels_found(
        loaded, "Numer klienta w systemie: 44051401359.")
