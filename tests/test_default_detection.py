"""What the default configuration finds in realistic text.

The default configuration is the one `assemble_static_search_config_json`
builds from the compiled-in rule data with every detector on (the pipeline of
examples/demo.py and bench/quality). Each table pins shapes that the rule data
must cover (street addresses of several countries, phone numbers, national
identifiers after their label, legal forms) and look-alikes that it must
leave alone, so a change to a word list or a regex row that loses one of them
shows here, whatever the detector code does around it.
"""

import json

import pytest

import velkor_anonymize._native as native
from default_search import DEFAULT_PIPELINE, default_search, entities


@pytest.fixture(scope="module")
def search():
    return default_search()


# (text, the address found in it, exactly)
ADDRESSES = [
    # English, house number first; a British postcode and town may follow
    ("Please write to 221 Baker Street, London.", "221 Baker Street"),
    ("He lives at 87 Elm Manors, W8 3GY Kingsbridge.", "87 Elm Manors, W8 3GY Kingsbridge"),
    ("Send it to Flat 4, Miller Close, NE94 6JF Newcastle upon Tyne.",
     "Flat 4, Miller Close, NE94 6JF Newcastle upon Tyne"),
    ("INVOICE\n\nAcme Ltd\nStudio 2, Griffiths Shore, G0 4RP Carolynport\n\nBill to: Sam Lee",
     "Studio 2, Griffiths Shore, G0 4RP Carolynport"),
    # a British address block: street, town and postcode on lines of their own
    ("Acme Ltd\n12 High Street\nManchester\nM1 1AE\n\nDear Sir", "12 High Street\nManchester\nM1 1AE"),
    ("Our office: SW1A 1AA London.", "SW1A 1AA London"),
    # German: the street type joined to the name, a hyphenated name, house number ranges
    ("RECHNUNG\n\nHeidrich KG\nThiesplatz 41-99, 93146 Neustadt am Rübenberge\n\nDatum: heute",
     "Thiesplatz 41-99, 93146 Neustadt am Rübenberge"),
    ("Sitz: Oskar-Maria-Graf-Ring 12, 81737 München", "Oskar-Maria-Graf-Ring 12, 81737 München"),
    ("Rechnungsempfänger: Anna Roth\nSchachtstr. 1, 80707 Nabburg\n\nDatum: heute",
     "Schachtstr. 1, 80707 Nabburg"),
    # the label before the street stays out, an adjective before it is part of it
    ("Zwischen Ebert, Sitz Roy-Kusch-Allee 80-79, 08988 Parsberg (Auftragnehmer), und",
     "Roy-Kusch-Allee 80-79, 08988 Parsberg"),
    ("Die Firma sitzt in der Berliner Straße 3, 97593 Eutin.", "Berliner Straße 3, 97593 Eutin"),
    ("Sie wohnt in der Alten Hauptstraße 7a, 70173 Stuttgart.", "Alten Hauptstraße 7a, 70173 Stuttgart"),
    # Dutch: joined street type, postcode of four digits and two letters
    ("gevestigd aan de Prinsengracht 263, 1016 GV Amsterdam", "Prinsengracht 263, 1016 GV Amsterdam"),
    ("Klant: Eva Smit\nFlorianstraat 54, 1191DL Ouderkerk aan de Amstel\n\nDatum: vandaag",
     "Florianstraat 54, 1191DL Ouderkerk aan de Amstel"),
    # French, number first, or without a number when the postcode and town follow
    ("Siège : 5 bis, avenue Victor Hugo, 69002 Lyon", "5 bis, avenue Victor Hugo, 69002 Lyon"),
    ("FACTURE\n\nDupont SARL\nboulevard de Merle, 46528 Marchal\n\nClient : Paul Roy",
     "boulevard de Merle, 46528 Marchal"),
    # Italian and Spanish, street type first
    ("residente in Via Roma, 5, 00100 Roma", "Via Roma, 5, 00100 Roma"),
    ("Cliente: Eva Neri\nPiazza Bajardi, 30 Appartamento 63, 20053 Madonna Del Pantano\n\nData: oggi",
     "Piazza Bajardi, 30 Appartamento 63, 20053 Madonna Del Pantano"),
    ("domiciliado en Calle de Alcalá 12, 28014 Madrid", "Calle de Alcalá 12, 28014 Madrid"),
    ("FACTURA\n\nArias S.L.\nCamino de Juan Verdejo 9 Apt. 53 , 15235 Zamora\n\nCliente: Eva Gil",
     "Camino de Juan Verdejo 9 Apt. 53 , 15235 Zamora"),
]


@pytest.mark.parametrize("text,address", ADDRESSES)
def test_street_addresses_of_each_country_are_found_whole(search, text, address):
    assert ("address", address) in entities(search, text)


# Look-alikes of the address shapes: a year before a capitalised place, a
# number before ordinary capitalised words, a French number with no street type.
NOT_ADDRESSES = [
    "Since 2019 Hyde Park has hosted concerts.",
    "In 1998 Silver Lake was dry.",
    "The 3 Little Pigs met the Wolf.",
    "Il a payé 12, puis Marie Curie est venue.",
    "Please see form B2 in section 3.",
    "The reference A1 2BC is not a postcode.",   # C never ends an inward code
]


@pytest.mark.parametrize("text", NOT_ADDRESSES)
def test_address_look_alikes_are_not_addresses(search, text):
    assert [e for e in entities(search, text) if e[0] == "address"] == []


@pytest.mark.parametrize("text,phone", [
    # an area code in brackets, then a blank or a hyphen
    ("Bei Fragen erreichen Sie Frau Vogt unter (04916) 23364 oder per Post.", "(04916) 23364"),
    ("Met vragen kunt u ons bellen op (013)-7332776 of mailen.", "(013)-7332776"),
    ("Bei Fragen erreichen Sie uns unter (030) 1234 5678.", "(030) 1234 5678"),
    # ten or eleven digits with the trunk 0 and no blanks
    ("Pour toute question, contactez-nous au 0388399363 ou par écrit.", "0388399363"),
    ("Rückfragen: info@example.com, 03676175273.", "03676175273"),
])
def test_national_phone_numbers_without_a_label(search, text, phone):
    assert ("phone number", phone) in entities(search, text)


@pytest.mark.parametrize("text,phone", [
    # a mobile number without the trunk 0 is taken only after words that announce it
    ("Il mio cellulare è 3393147221; la collega arriva.", "3393147221"),
    ("Mi móvil es el 612345678, llámame.", "612345678"),
    ("My mobile is 7700900123, call me.", "7700900123"),
    ("Sie sind telefonisch erreichbar unter 030 1234567.", "030 1234567"),
])
def test_phone_numbers_after_the_words_that_announce_them(search, text, phone):
    assert ("phone number", phone) in entities(search, text)


def test_a_bare_ten_digit_number_without_the_trunk_0_is_no_phone_number(search):
    assert [e for e in entities(search, "Die Rechnung 3393147221 ist bezahlt.") if e[0] == "phone number"] == []


@pytest.mark.parametrize("text", [
    "Bestellnummer 0001234567 vom Mai.",     # a zero-padded reference
    "Kundennummer 1234567890 vom Mai.",      # no trunk 0
    "Bezahlt per Referenz 00123456789.",
])
def test_reference_numbers_are_not_phone_numbers(search, text):
    assert [e for e in entities(search, text) if e[0] == "phone number"] == []


# (text, label, value): identifiers after their label, taken to their own end
IDENTIFIERS = [
    # a compact French NIR no longer takes the following words with it
    ("numéro de sécurité sociale 293027728880154, demeurant à Lyon",
     "social security number", "293027728880154"),
    ("numéro de sécurité sociale 2 93 02 77 288 801 54, demeurant à Lyon",
     "social security number", "2 93 02 77 288 801 54"),
    # the Dutch BSN after its label, compact or in groups, checked by the eleven-test
    ("Jan de Vries, geboren op 27 augustus 1979, BSN 580913466, wonende te Utrecht",
     "national identification number", "580913466"),
    ("BSN: 5809.13.466", "national identification number", "5809.13.466"),
]


@pytest.mark.parametrize("text,label,value", IDENTIFIERS)
def test_identifiers_after_their_label(search, text, label, value):
    assert (label, value) in entities(search, text)


def test_a_nine_digit_number_failing_the_eleven_test_is_no_bsn(search):
    found = entities(search, "BSN 580913467, wonende te Utrecht")
    assert [e for e in found if e[0] == "national identification number"] == []


@pytest.mark.parametrize("text,organization", [
    ("FATTURA\n\nCabrini-Sanudo s.r.l.\nVia Roma, 5, 00100 Roma", "Cabrini-Sanudo s.r.l."),
    ("FATTURA\n\nGrimani s.p.a.\nVia Roma, 5, 00100 Roma", "Grimani s.p.a."),
    ("FACTURA\n\nDistribuciones Arias S.L.N.E.\nCalle Mayor 5, 28013 Madrid", "Distribuciones Arias S.L.N.E."),
    ("FACTURA\n\nDespacho Internacionales S.A.D\nCalle Mayor 5, 28013 Madrid", "Despacho Internacionales S.A.D"),
])
def test_lower_case_and_new_company_legal_forms(search, text, organization):
    assert ("organization", organization) in entities(search, text)


@pytest.mark.parametrize("text", [
    # a company noun after a surname ends the name: it is a person stop word
    "FATTURA\n\nTravia Group\nVia Roma, 5, 00100 Roma",
    "Namens Jansen & Zonen: Piet de Vries",
    "Signed for Smith Holdings by Ann Lee.",
    "Pour Jacquot et Fils : Paul Roy",
])
def test_business_names_ending_in_a_company_noun_are_not_persons(search, text):
    found = entities(search, text)
    assert not [e for e in found if e[0] == "person" and e[1].split()[-1] in
                ("Group", "Zonen", "Holdings", "Fils")], found


def test_an_award_named_after_a_person_is_no_person(search):
    assert not [e for e in entities(search, "He received the Emma Watson Award in 2019.") if e[0] == "person"]


@pytest.mark.parametrize("language,text,date", [
    ("nb", "Avtalen ble signert 15. januar 2024 i Oslo.", "15. januar 2024"),
    ("nn", "Avtalen ble signert 15. januar 2024 i Oslo.", "15. januar 2024"),
    ("id", "Perjanjian ditandatangani pada 15 Januari 2024 di Jakarta.", "15 Januari 2024"),
    ("tr", "Sözleşme 15 Ocak 2024 tarihinde imzalandı.", "15 Ocak 2024"),
])
def test_month_names_of_the_configured_language_make_dates(language, text, date):
    config = dict(DEFAULT_PIPELINE, languages=[language])
    search = native.PreparedSearch(native.assemble_static_search_config_json(json.dumps(config), None, None))
    assert ("date", date) in entities(search, text)
