"""Seeded multilingual corpus of letters, contracts, invoices and e-mails with
the personal-data spans they contain.

Every value comes from Faker's locale providers (names, companies, streets,
postcodes, cities, phone numbers, e-mail addresses, IBANs, card numbers) or is
made valid with python-stdnum (national identifiers); dates and amounts are
written the way each language writes them (Babel's locale data).
Identifiers that fail their stdnum check are drawn again, so every identifier
in the corpus carries a valid checksum.

A document is built from a template in which {NAME} marks a value: the value
is written in place and, when it is personal data, its span (code-point
offsets, end exclusive) is kept under one of the gold labels below.
"""
import datetime
import random
import re

from babel.dates import format_date
from babel.numbers import format_currency
from faker import Faker
from stdnum import iban as std_iban, luhn
from stdnum.de import idnr
from stdnum.es import dni
from stdnum.fr import nir
from stdnum.it import codicefiscale
from stdnum.nl import bsn
from stdnum.us import ssn

# The labels the corpus marks; `run.py` maps the engine's labels onto them.
GOLD_LABELS = ("person", "organization", "address", "email address", "phone number", "iban",
               "credit card number", "national identifier", "date", "monetary amount")

# language -> (Faker locale, currency)
LOCALES = {"en": ("en_GB", "GBP"), "de": ("de_DE", "EUR"), "fr": ("fr_FR", "EUR"),
           "es": ("es_ES", "EUR"), "it": ("it_IT", "EUR"), "nl": ("nl_NL", "EUR")}

# Per language: the words around the values. {X} marks a value of the document.
PHRASES = {
    "en": dict(
        titles=("Mr", "Ms", "Dr"), tel="Telephone", re="Re", dear="Dear", regards="Kind regards",
        letter="Thank you for your call on {DATE2}. We confirm that the fee of {AMOUNT1} will be paid "
               "into your account IBAN {IBAN} by {DATE3}. If anything is unclear, please call "
               "{PERSON2} on {PHONE2} or write to {EMAIL2}.",
        contract="SERVICE AGREEMENT\n\nThis agreement is made on {DATE1} between {ORG}, whose registered "
                 "office is at {ADDR1} (the \"Supplier\"), and {TITLE} {PERSON1}, born on {DOB}, social "
                 "security number {NATID}, residing at {ADDR2} (the \"Client\").\n\n1. Fees. The Client "
                 "pays {AMOUNT1} a month, by transfer to IBAN {IBAN}.\n2. Notices go to {EMAIL1} or "
                 "{PHONE1}.\n\nSigned for {ORG} by {PERSON2}.\nSigned by {PERSON1}.",
        invoice="INVOICE\n\n{ORG}\n{ADDR1}\n\nBill to: {PERSON1}\n{ADDR2}\n\nDate: {DATE1}\nConsulting "
                "services: {AMOUNT1}\nTravel expenses: {AMOUNT2}\nTotal due: {AMOUNT3}\n\nPaid by card "
                "{CARD}. Questions: {EMAIL1}, {PHONE1}.",
        email="From: {PERSON1} <{EMAIL1}>\nTo: {PERSON2} <{EMAIL2}>\nDate: {DATE1}\nSubject: our meeting\n\n"
              "Hello {PERSON2},\n\nthe deposit of {AMOUNT1} reached our account on {DATE2}. My mobile is "
              "{PHONE1}; my colleague at {ORG} will send the documents to {ADDR2}.\n\nBest wishes,\n{PERSON1}"),
    "de": dict(
        titles=("Herr", "Frau", "Dr."), tel="Tel.", re="Betreff", dear="Sehr geehrte/r",
        regards="Mit freundlichen Grüßen",
        letter="Vielen Dank für Ihren Anruf am {DATE2}. Wir bestätigen, dass das Honorar von {AMOUNT1} bis "
               "zum {DATE3} auf Ihr Konto IBAN {IBAN} überwiesen wird. Bei Fragen erreichen Sie {PERSON2} "
               "unter {PHONE2} oder {EMAIL2}.",
        contract="DIENSTLEISTUNGSVERTRAG\n\nZwischen {ORG}, Sitz {ADDR1} (Auftragnehmer), und {TITLE} "
                 "{PERSON1}, geboren am {DOB}, Steuer-ID {NATID}, wohnhaft {ADDR2} (Auftraggeber), wird am "
                 "{DATE1} folgender Vertrag geschlossen.\n\n1. Vergütung. Der Auftraggeber zahlt monatlich "
                 "{AMOUNT1} auf das Konto IBAN {IBAN}.\n2. Mitteilungen an {EMAIL1} oder {PHONE1}.\n\n"
                 "Für {ORG}: {PERSON2}\nAuftraggeber: {PERSON1}",
        invoice="RECHNUNG\n\n{ORG}\n{ADDR1}\n\nRechnungsempfänger: {PERSON1}\n{ADDR2}\n\nDatum: {DATE1}\n"
                "Beratungsleistungen: {AMOUNT1}\nReisekosten: {AMOUNT2}\nGesamtbetrag: {AMOUNT3}\n\n"
                "Bezahlt mit Karte {CARD}. Rückfragen: {EMAIL1}, {PHONE1}.",
        email="Von: {PERSON1} <{EMAIL1}>\nAn: {PERSON2} <{EMAIL2}>\nDatum: {DATE1}\nBetreff: unser Termin\n\n"
              "Hallo {PERSON2},\n\ndie Kaution von {AMOUNT1} ist am {DATE2} eingegangen. Mobil bin ich unter "
              "{PHONE1} erreichbar; meine Kollegin bei {ORG} schickt die Unterlagen an {ADDR2}.\n\n"
              "Viele Grüße\n{PERSON1}"),
    "fr": dict(
        titles=("M.", "Mme", "Dr"), tel="Tél.", re="Objet", dear="Madame, Monsieur,\n\nà l'attention de",
        regards="Veuillez agréer nos salutations distinguées.",
        letter="Nous vous remercions de votre appel du {DATE2}. Les honoraires de {AMOUNT1} seront virés sur "
               "votre compte IBAN {IBAN} avant le {DATE3}. Pour toute question, contactez {PERSON2} au "
               "{PHONE2} ou à {EMAIL2}.",
        contract="CONTRAT DE PRESTATION\n\nEntre {ORG}, dont le siège est {ADDR1} (le prestataire), et "
                 "{TITLE} {PERSON1}, né le {DOB}, numéro de sécurité sociale {NATID}, demeurant {ADDR2} (le "
                 "client), il est convenu le {DATE1} ce qui suit.\n\n1. Prix. Le client verse {AMOUNT1} par "
                 "mois sur le compte IBAN {IBAN}.\n2. Notifications : {EMAIL1} ou {PHONE1}.\n\n"
                 "Pour {ORG} : {PERSON2}\nLe client : {PERSON1}",
        invoice="FACTURE\n\n{ORG}\n{ADDR1}\n\nClient : {PERSON1}\n{ADDR2}\n\nDate : {DATE1}\nConseil : "
                "{AMOUNT1}\nFrais de déplacement : {AMOUNT2}\nTotal : {AMOUNT3}\n\nPayé par carte {CARD}. "
                "Questions : {EMAIL1}, {PHONE1}.",
        email="De : {PERSON1} <{EMAIL1}>\nÀ : {PERSON2} <{EMAIL2}>\nDate : {DATE1}\nObjet : notre rendez-vous"
              "\n\nBonjour {PERSON2},\n\nle dépôt de {AMOUNT1} a été reçu le {DATE2}. Mon portable : "
              "{PHONE1} ; ma collègue chez {ORG} enverra les documents au {ADDR2}.\n\nCordialement,\n{PERSON1}"),
    "es": dict(
        titles=("Sr.", "Sra.", "Dr."), tel="Tel.", re="Asunto", dear="Estimado/a", regards="Atentamente,",
        letter="Le agradecemos su llamada del {DATE2}. Los honorarios de {AMOUNT1} se transferirán a su "
               "cuenta IBAN {IBAN} antes del {DATE3}. Para cualquier duda, contacte con {PERSON2} en el "
               "{PHONE2} o en {EMAIL2}.",
        contract="CONTRATO DE SERVICIOS\n\nDe una parte, {ORG}, con domicilio en {ADDR1} (el prestador), y "
                 "de otra, {TITLE} {PERSON1}, nacido el {DOB}, con DNI {NATID}, domiciliado en {ADDR2} (el "
                 "cliente), acuerdan el {DATE1} lo siguiente.\n\n1. Precio. El cliente abona {AMOUNT1} al mes "
                 "en la cuenta IBAN {IBAN}.\n2. Notificaciones: {EMAIL1} o {PHONE1}.\n\n"
                 "Por {ORG}: {PERSON2}\nEl cliente: {PERSON1}",
        invoice="FACTURA\n\n{ORG}\n{ADDR1}\n\nCliente: {PERSON1}\n{ADDR2}\n\nFecha: {DATE1}\nConsultoría: "
                "{AMOUNT1}\nGastos de viaje: {AMOUNT2}\nTotal: {AMOUNT3}\n\nPagado con tarjeta {CARD}. "
                "Consultas: {EMAIL1}, {PHONE1}.",
        email="De: {PERSON1} <{EMAIL1}>\nPara: {PERSON2} <{EMAIL2}>\nFecha: {DATE1}\nAsunto: nuestra reunión"
              "\n\nHola {PERSON2}:\n\nla fianza de {AMOUNT1} llegó el {DATE2}. Mi móvil es el {PHONE1}; mi "
              "compañera de {ORG} enviará los documentos a {ADDR2}.\n\nUn saludo,\n{PERSON1}"),
    "it": dict(
        titles=("Sig.", "Sig.ra", "Dott."), tel="Tel.", re="Oggetto", dear="Gentile", regards="Cordiali saluti,",
        letter="La ringraziamo per la telefonata del {DATE2}. Il compenso di {AMOUNT1} sarà versato sul suo "
               "conto IBAN {IBAN} entro il {DATE3}. Per domande contatti {PERSON2} al {PHONE2} o a {EMAIL2}.",
        contract="CONTRATTO DI SERVIZI\n\nTra {ORG}, con sede in {ADDR1} (il fornitore), e {TITLE} {PERSON1}, "
                 "nato il {DOB}, codice fiscale {NATID}, residente in {ADDR2} (il cliente), si conviene in data "
                 "{DATE1} quanto segue.\n\n1. Corrispettivo. Il cliente versa {AMOUNT1} al mese sul conto "
                 "IBAN {IBAN}.\n2. Comunicazioni: {EMAIL1} o {PHONE1}.\n\nPer {ORG}: {PERSON2}\n"
                 "Il cliente: {PERSON1}",
        invoice="FATTURA\n\n{ORG}\n{ADDR1}\n\nCliente: {PERSON1}\n{ADDR2}\n\nData: {DATE1}\nConsulenza: "
                "{AMOUNT1}\nSpese di viaggio: {AMOUNT2}\nTotale: {AMOUNT3}\n\nPagato con carta {CARD}. "
                "Domande: {EMAIL1}, {PHONE1}.",
        email="Da: {PERSON1} <{EMAIL1}>\nA: {PERSON2} <{EMAIL2}>\nData: {DATE1}\nOggetto: il nostro incontro"
              "\n\nCiao {PERSON2},\n\nil deposito di {AMOUNT1} è arrivato il {DATE2}. Il mio cellulare è "
              "{PHONE1}; la collega di {ORG} invierà i documenti a {ADDR2}.\n\nA presto,\n{PERSON1}"),
    "nl": dict(
        titles=("dhr.", "mevr.", "dr."), tel="Tel.", re="Betreft", dear="Geachte", regards="Met vriendelijke groet,",
        letter="Dank voor uw telefoontje van {DATE2}. Het honorarium van {AMOUNT1} wordt vóór {DATE3} "
               "overgemaakt naar uw rekening IBAN {IBAN}. Met vragen kunt u {PERSON2} bellen op {PHONE2} of "
               "mailen naar {EMAIL2}.",
        contract="DIENSTVERLENINGSOVEREENKOMST\n\n{ORG}, gevestigd te {ADDR1} (opdrachtnemer), en {TITLE} "
                 "{PERSON1}, geboren op {DOB}, BSN {NATID}, wonende te {ADDR2} (opdrachtgever), komen op "
                 "{DATE1} het volgende overeen.\n\n1. Vergoeding. De opdrachtgever betaalt {AMOUNT1} per maand "
                 "op rekening IBAN {IBAN}.\n2. Berichten naar {EMAIL1} of {PHONE1}.\n\nNamens {ORG}: "
                 "{PERSON2}\nOpdrachtgever: {PERSON1}",
        invoice="FACTUUR\n\n{ORG}\n{ADDR1}\n\nKlant: {PERSON1}\n{ADDR2}\n\nDatum: {DATE1}\nAdvieswerk: "
                "{AMOUNT1}\nReiskosten: {AMOUNT2}\nTotaal: {AMOUNT3}\n\nBetaald met kaart {CARD}. Vragen: "
                "{EMAIL1}, {PHONE1}.",
        email="Van: {PERSON1} <{EMAIL1}>\nAan: {PERSON2} <{EMAIL2}>\nDatum: {DATE1}\nOnderwerp: onze afspraak"
              "\n\nHoi {PERSON2},\n\nde borg van {AMOUNT1} is op {DATE2} ontvangen. Mijn mobiel is {PHONE1}; "
              "mijn collega bij {ORG} stuurt de stukken naar {ADDR2}.\n\nGroet,\n{PERSON1}"),
}

LETTER = "{ORG}\n{ADDR1}\n{tel} {PHONE1} | {EMAIL1}\n\n{DATE1}\n\n{TITLE} {PERSON1}\n{ADDR2}\n\n" \
         "{re}: {SUBJECT}\n\n{dear} {TITLE} {PERSON1},\n\n{letter}\n\n{regards}\n\n{PERSON3}\n{ORG}"
KINDS = ("letter", "contract", "invoice", "email")

# Placeholder name -> gold label (names not listed are plain words).
VALUE_LABELS = {"ORG": "organization", "PERSON1": "person", "PERSON2": "person", "PERSON3": "person",
                "ADDR1": "address", "ADDR2": "address", "EMAIL1": "email address", "EMAIL2": "email address",
                "PHONE1": "phone number", "PHONE2": "phone number", "IBAN": "iban", "CARD": "credit card number",
                "NATID": "national identifier", "DATE1": "date", "DATE2": "date", "DATE3": "date", "DOB": "date",
                "AMOUNT1": "monetary amount", "AMOUNT2": "monetary amount", "AMOUNT3": "monetary amount"}
PLACEHOLDER = re.compile(r"\{([A-Za-z0-9]+)\}")


def national_id(lang, fake, rng):
    """A national identifier of the language's country with a valid check."""
    while True:
        if lang == "de":
            value = "".join(rng.choice("0123456789") for _ in range(11))
            if idnr.is_valid(value):
                return value
        elif lang == "es":
            digits = f"{rng.randrange(10**7, 10**8)}"
            return digits + dni.calc_check_digit(digits)
        elif lang in ("fr", "it", "nl"):
            value = fake.ssn()
            if {"fr": nir, "it": codicefiscale, "nl": bsn}[lang].is_valid(value):
                return value
        else:  # en: a US social security number (stdnum checks the reserved ranges)
            value = f"{rng.randrange(1, 900):03}-{rng.randrange(1, 100):02}-{rng.randrange(1, 10000):04}"
            if ssn.is_valid(value):
                return value


def values(lang, fake, rng):
    locale, currency = LOCALES[lang]
    babel_locale = locale

    def date(start_year, end_year):
        day = datetime.date(start_year, 1, 1) + datetime.timedelta(days=rng.randrange(365 * (end_year - start_year)))
        return format_date(day, format="long", locale=babel_locale)

    def amount():
        return format_currency(rng.randrange(1000, 5_000_000) / 100, currency, locale=babel_locale)

    def address():
        return f"{fake.street_address()}, {fake.postcode()} {fake.city()}".replace("\n", ", ")

    iban = fake.iban()
    assert std_iban.is_valid(iban)
    card = fake.credit_card_number(card_type=rng.choice(("visa16", "mastercard", "amex")))
    assert luhn.is_valid(card)
    phrases = PHRASES[lang]
    def name():  # without the prefixes and suffixes Faker sometimes adds: the templates write titles
        return f"{fake.first_name()} {fake.last_name()}"

    return {"ORG": fake.company(), "PERSON1": name(), "PERSON2": name(), "PERSON3": name(),
            "ADDR1": address(), "ADDR2": address(), "EMAIL1": fake.email(), "EMAIL2": fake.free_email(),
            "PHONE1": fake.phone_number(), "PHONE2": fake.phone_number(),
            "IBAN": std_iban.format(iban), "CARD": card, "NATID": national_id(lang, fake, rng),
            "DATE1": date(2023, 2026), "DATE2": date(2023, 2026), "DATE3": date(2023, 2026),
            "DOB": date(1950, 2004), "AMOUNT1": amount(), "AMOUNT2": amount(), "AMOUNT3": amount(),
            "TITLE": rng.choice(phrases["titles"]), "SUBJECT": fake.catch_phrase() if lang == "en" else
            fake.sentence(nb_words=5).rstrip(".")}


def render(template, lang, vals):
    """(text, [(start, end, gold label)]) of one document; offsets in code points."""
    phrases = PHRASES[lang]
    # The language's sentences are templates too: expand them first.
    template = PLACEHOLDER.sub(lambda m: phrases[m.group(1)] if m.group(1) in phrases and
                               isinstance(phrases[m.group(1)], str) else m.group(0), template)
    out, spans, pos = [], [], 0
    for m in PLACEHOLDER.finditer(template):
        out.append(template[pos:m.start()])
        value = vals[m.group(1)]
        start = sum(map(len, out))
        out.append(value)
        if m.group(1) in VALUE_LABELS:
            spans.append((start, start + len(value), VALUE_LABELS[m.group(1)]))
        pos = m.end()
    out.append(template[pos:])
    return "".join(out), spans


def documents(count, seed):
    """`count` documents, cycling through the languages and kinds: (lang, kind, text, spans)."""
    rng = random.Random(seed)
    fakers = {}
    for i in range(count):
        lang = list(LOCALES)[i % len(LOCALES)]
        kind = KINDS[(i // len(LOCALES)) % len(KINDS)]
        if lang not in fakers:
            fakers[lang] = Faker(LOCALES[lang][0])
            fakers[lang].seed_instance(seed + len(fakers))
        vals = values(lang, fakers[lang], rng)
        template = LETTER if kind == "letter" else "{" + kind + "}"
        text, spans = render(template, lang, vals)
        yield lang, kind, text, spans
