"""Persons, organisations and addresses of the default configuration, per language.

The default configuration is the one `assemble_static_search_config_json`
builds from the compiled-in rule data with every detector on (the pipeline of
examples/demo.py and bench/quality). Each language has a few sentences of the
forms letters, contracts and invoices really use: an honorific before a bare
surname, surname particles, names from outside the European lists, a firm
named after people with or without a legal form, a one-line and a multi-line
address. A case names the whole span that must be found, so a span that runs
on over a job title or a clause, or stops short of the town, fails it; the
look-alikes at the end must not become persons.
"""

import json

import pytest

from default_search import default_search, entities
from thread_runs import run_together


@pytest.fixture(scope="module")
def search():
    return default_search()


# (text, label, the span found, exactly)
FOUND = {
    "de": [
        ("Sehr geehrter Herr Krüger,\nvielen Dank.", "person", "Krüger"),
        ("Bitte senden Sie die Unterlagen an Herrn Albrecht.", "person", "Albrecht"),
        ("Wie mit Petra Lindner von der Kraus Weber GmbH besprochen, senden wir die Rechnung.",
         "organization", "Kraus Weber GmbH"),
        ("Wie mit Petra Lindner von der Kraus Weber GmbH besprochen, senden wir die Rechnung.",
         "person", "Petra Lindner"),
        ("Mandant: Kanzlei Hoffmann & Partner mbB", "organization", "Kanzlei Hoffmann & Partner mbB"),
        ("Die Lieferung kam von der Bäckerei Preiß am Markt.", "organization", "Bäckerei Preiß"),
    ],
    "en": [
        ("As agreed with Laura Bennett from Carter Holdings LLC, the invoice is due.", "person", "Laura Bennett"),
        ("As agreed with Laura Bennett from Carter Holdings LLC, the invoice is due.",
         "organization", "Carter Holdings LLC"),
        ("Yesterday we met Ananya Iyer at the office.", "person", "Ananya Iyer"),
        ("The report was written by Siobhán Byrne last week.", "person", "Siobhán Byrne"),
        ("Signed for Porter, Clark and Jones by Marion McDonald.", "organization", "Porter, Clark and Jones"),
        ("Signed for Porter, Clark and Jones by Marion McDonald.", "person", "Marion McDonald"),
        ("Send it to 7 Orchard Lane, Cambridge CB1 2NX please.", "address", "7 Orchard Lane, Cambridge CB1 2NX"),
        ("Our office: 88 Cheapside, London EC2V 6EE", "address", "88 Cheapside, London EC2V 6EE"),
        ("Ship to 415 Birch Street Suite 200, Fairview, OR 97024", "address",
         "415 Birch Street Suite 200, Fairview, OR 97024"),
        ("Adam Ellis\n95 Moss Island\nDerekfurt\nN88 5TN\n\nSubject: Outstanding invoice", "address",
         "95 Moss Island\nDerekfurt\nN88 5TN"),
        # a state code that is also a foreign legal form (Norwegian AS, Dutch NV) before the ZIP code
        ("Ship to: 136 Seth Plains\nLake Jacobtown, AS 73932", "address", "136 Seth Plains\nLake Jacobtown, AS 73932"),
        ("Office: 355 Mayer Extension Apt. 597, Jamesstad, NV 58131.", "address",
         "355 Mayer Extension Apt. 597, Jamesstad, NV 58131"),
        ("Vestas Wind Systems AS, Oslo", "organization", "Vestas Wind Systems AS"),
        ("at 6438 Ellis Ways, Dixonshire, AR 80204 today", "address", "6438 Ellis Ways, Dixonshire, AR 80204"),
        # a contract party named as a firm of partners, its description after it
        ("This agreement is made on 31/03/2025 between Elliott, Anderson and Jones, whose registered office is "
         "at 24 Main Street.", "organization", "Elliott, Anderson and Jones"),
        ('It is made between Harper, Quinn & Doyle (the "Seller") and the Buyer.', "organization",
         "Harper, Quinn & Doyle"),
        # a job title set before the firm by a comma
        ("Yours sincerely,\nJane Roe\nManaging Director, Harlow & Finch Consulting Ltd", "organization",
         "Harlow & Finch Consulting Ltd"),
    ],
    "nl": [
        ("Contact: Jolien van der Berg, jolien@example.org", "person", "Jolien van der Berg"),
        ("Factuur aan:\nSander van den Bosch\nLindelaan 7", "person", "Sander van den Bosch"),
        ("Namens Steenbeek & Janssen: Norah Borman", "organization", "Steenbeek & Janssen"),
        ("Geachte heer Van Breugel,\n\nDank voor uw bericht.", "person", "Van Breugel"),
        ("We verhuizen naar Kerkstraat 12, 1017 GC, Amsterdam volgend jaar.", "address",
         "Kerkstraat 12, 1017 GC, Amsterdam"),
    ],
    "fr": [
        ("Cher Monsieur Lefebvre,\nnous avons bien reçu votre courrier.", "person", "Monsieur Lefebvre"),
        ("Élodie Perrot\n78, rue André Mallet\n79147 Ramos\n\nObjet: Résiliation", "address",
         "78, rue André Mallet\n79147 Ramos"),
    ],
    "es": [
        ("Estimada Sra. Ledesma:\nle escribimos por su contrato.", "person", "Sra. Ledesma"),
        ("Cliente:\nOmodunni Afonja\nPasadizo Abel Baños 86\n06435 Córdoba\n\nFecha: hoy", "address",
         "Pasadizo Abel Baños 86\n06435 Córdoba"),
        ("FACTURA\n\nTalleres González\nAvenida de Etelvina Morata 97", "organization", "Talleres González"),
        ("Según lo acordado con María García de Rosado S.Coop., la factura vence hoy.", "organization",
         "Rosado S.Coop."),
    ],
    "it": [
        ("Il cantiere è in Strada Provinciale, 45, 40026, Imola (BO) da maggio.", "address",
         "Strada Provinciale, 45, 40026, Imola (BO)"),
        ("Gentile Sig.ra Bianchi,\nla ringraziamo.", "person", "Sig.ra Bianchi"),
    ],
    "cs": [
        ("Smlouva s firmou Novák v.o.s. byla podepsána.", "organization", "Novák v.o.s."),
        ("Sbírku pořádá spolek Přátelé o.s. v Brně.", "organization", "Přátelé o.s."),
        ("Potvrdila to Ivana Hrubá (Novák Dvořák s.r.o.) včera.", "person", "Ivana Hrubá"),
        ("Bydlím U Nádraží 18, 170 00 Praha 7 od roku 2019.", "address", "U Nádraží 18, 170 00 Praha 7"),
        ("Stavby Šmíd\nV Hájkách 91\n705 26 Tanvald\n\nOdběratel: Jan Novák", "address",
         "V Hájkách 91\n705 26 Tanvald"),
    ],
    "pl": [
        ("Nowak Sp. z o.o. Sp.k. z siedzibą w Warszawie", "organization", "Nowak Sp. z o.o. Sp.k."),
        ("Umowę podpisała firma Kowalski s.c. wczoraj.", "organization", "Kowalski s.c."),
        ("Umowa z Grupa Kowalczyk została podpisana.", "organization", "Grupa Kowalczyk"),
        ("Szanowny Panie Nowak,\ndziękujemy.", "person", "Nowak"),
        ("Nabywca:\nSara Materek\nal. Jadwigi 382\n69-110 Sandomierz\n\nData: dziś", "address",
         "al. Jadwigi 382\n69-110 Sandomierz"),
    ],
}


@pytest.mark.parametrize("text,label,span", [case for cases in FOUND.values() for case in cases],
                         ids=[f"{lang}-{i}" for lang, cases in FOUND.items() for i in range(len(cases))])
def test_whole_span_with_the_right_label(search, text, label, span):
    assert (label, span) in entities(search, text)


# (text, a word that no person may cover)
NOT_PERSONS = [
    # a defined term of a contract, after its definition
    ('This agreement is made between Acme Ltd (the "Lender") and John Smith (the "Borrower"). '
     "The Lender shall pay.", "Lender"),
    # "and" between two given names joins two people, never one name
    ("Jan en Pieter de Vries gingen naar huis.", " en "),
    ("Petr a Jana Nováková přišli.", " a "),
    # a town after a postcode
    ("Cliente:\nOmodunni Afonja\nPasadizo Abel Baños 86\n06435 Córdoba\n\nFecha: hoy", "Córdoba"),
    # a job title after the name
    ("Please contact Ms. Priya Raman, Head of Lending, for details.", "Head"),
    # a firm named after its owner
    ("INVOICE\n\nParker Brothers\n131 Louis Throughway", "Brothers"),
    # a salutation in German is no name ("Damen und Herren")
    ("Sehr geehrte Damen und Herren,\nanbei die Rechnung.", "Herren"),
]


# Lists after "between" that describe no contract party are no firm.
NOT_FIRMS = [
    "The difference between Smith, Jones and Brown is small.",
    "There are daily flights between Paris, London and Berlin.",
]


# A signing place ends with a whole word before its word ("a", "el", "le",
# "il"): a street name ending in those letters is no signing place, so the
# street-address row keeps the whole address.
PLACE_NAME_ENDS_IN_SIGNING_WORD = [
    ("Desde 2019 vivo en Calle Pablo Serrano 12, Málaga", "Calle Pablo Serrano 12, Málaga"),
    ("Vivimos en Calle Serrano 41, 28001 Madrid desde marzo.", "Calle Serrano 41, 28001 Madrid"),
    ("Desde 2019 vivo en Ronda de Segovia 14, 28005 Madrid", "Ronda de Segovia 14, 28005 Madrid"),
    ("J'habite à Rue Molle 12, 75001 Paris", "Rue Molle 12, 75001 Paris"),
    ("Le bureau se trouve à Boulevard Carnot 8, 06000 Nice", "Boulevard Carnot 8, 06000 Nice"),
    ("L'ufficio è a Via Basil 4, 20121 Milano", "Via Basil 4, 20121 Milano"),
]


@pytest.mark.parametrize("text,address", PLACE_NAME_ENDS_IN_SIGNING_WORD)
def test_street_ending_in_a_signing_word_is_a_whole_address(search, text, address):
    assert entities(search, text) == [("address", address)]


# Real signing clauses: the date is found and the place is kept as it was.
SIGNING_CLAUSES = [
    ("En Madrid, a 3 de marzo de 2024", [("date", "3 de marzo de 2024")]),
    ("Firmado en Madrid, a 10 de octubre de 2021", [("date", "10 de octubre de 2021")]),
    ("Fait à Paris, le 3 mars 2024", [("date", "3 mars 2024")]),
    ("Roma, il 3 marzo 2024", [("date", "3 marzo 2024")]),
    ("Fatto a Roma, il 9 settembre 2021", [("date", "9 settembre 2021")]),
    ("Frankfurt am Main, den 5. Mai 2021", [("address", "Frankfurt am Main, den"), ("date", "5. Mai 2021")]),
]


@pytest.mark.parametrize("text,found", SIGNING_CLAUSES)
def test_signing_clauses_keep_their_findings(search, text, found):
    assert entities(search, text) == found


@pytest.mark.parametrize("text", NOT_FIRMS)
def test_lists_of_names_are_no_firm(search, text):
    assert not [span for label, span in entities(search, text) if label == "organization"]


@pytest.mark.parametrize("text,word", NOT_PERSONS)
def test_look_alikes_are_no_persons(search, text, word):
    assert not [span for label, span in entities(search, text) if label == "person" and word in span]


# Runs of hyphen-joined two-digit hex groups ("AB-12-" repeated). The MAC
# address row matches six groups at a time, and every "AB" is also a legal
# form; boundary resolution then joins same-label findings across a one-byte
# "-" gap, so the adjacent six-group matches come out as one entity. (groups
# in the text, the six-group matches of the row, the resolved entities)
HEX_GROUP_RUNS = [
    (2, [], []),
    (6, [(0, 17)], [("mac address", 0, 17)]),
    (12, [(0, 17), (18, 35)], [("mac address", 0, 35)]),
    (13, [(0, 17), (18, 35)], [("mac address", 0, 35)]),
    (1200, [(i, i + 17) for i in range(0, 3600, 18)], [("mac address", 0, 3599)]),
]


def regex_entities(search, text, label):
    events = json.loads(search.redact_static_entities_diagnostics_json(text, None))["diagnostics"]["events"]
    return [(e["start"], e["end"]) for e in events
            if e.get("stage") == "entity.regex" and e.get("kind") == "entity" and e.get("label") == label]


@pytest.mark.parametrize("groups,matches,resolved", HEX_GROUP_RUNS)
def test_hex_group_runs_match_six_groups_and_merge_across_hyphens(search, groups, matches, resolved):
    text = "AB-12-" * (groups // 2) + ("AB-" if groups % 2 else "")
    assert regex_entities(search, text, "mac address") == matches
    found = search.redact_static_entities(text, None).resolved_entities
    assert [(e.label, e.start, e.end) for e in found] == resolved


# A person whose finding runs on over a contact label ("... Tel:") loses the
# label in boundary resolution. The label words are grouped once, when the
# search is prepared, and shared by every call: calls from several threads
# through one prepared search, interleaved, each get the entities of a call
# made alone. (The module keeps the interpreter lock during a call, so the
# calls take turns; the boundary library's own tests run the shared words on
# several threads at once.)
LABELLED_PERSONS = [
    ("Contact person: John Smith Tel: 555 1234", "John Smith"),
    ("Ansprechpartner: Hans Müller Tel.: 030 1234", "Hans Müller"),
    ("Unterschrift: Maria Schmidt Telefon: 0301234", "Maria Schmidt"),
    ("Kontakt Hans Müller, E-Mail: hans@example.de", "Hans Müller"),
]


def test_threads_share_the_prepared_person_label_words(search):
    texts = [text for text, _ in LABELLED_PERSONS]
    alone = [entities(search, text) for text in texts]
    for found, (_, person) in zip(alone, LABELLED_PERSONS):
        assert ("person", person) in found
    threads_count, rounds = 6, 20
    results = [[] for _ in range(threads_count)]

    def work(k):
        for r in range(rounds):
            # Each thread in its own order, so the texts meet in every pairing.
            for i in range(len(texts)):
                j = (i * (k + 1) + r) % len(texts)
                results[k].append((j, entities(search, texts[j])))

    assert not run_together(threads_count, work)
    for per_thread in results:
        assert len(per_thread) == rounds * len(texts)
        for j, found in per_thread:
            assert found == alone[j]
