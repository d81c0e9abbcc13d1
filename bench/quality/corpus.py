"""Seeded multilingual corpus of letters, contracts, invoices and e-mails with
the personal-data spans they contain.

Nine locales (en_US, en_GB, de_DE, fr_FR, cs_CZ, it_IT, es_ES, nl_NL,
pl_PL). Names, streets, postcodes, towns, phone numbers and e-mail addresses
come from Faker's locale providers; national identifiers are drawn at random
and kept only when python-stdnum finds them valid; IBANs are built for every
country of the IBAN registry (so every registry length occurs) and kept only
when stdnum's national checks pass; card numbers carry a Luhn check digit and
the prefixes and lengths of their brand. Dates and amounts are written the way
each locale writes them (Babel's locale data).

Values appear in the forms real documents use: persons as full names, as
honorific + bare surname, with name particles, with names from outside
European lists, followed by a job title; organisations as Faker names, as
firms named after people with a legal form (compound ones included) and
without one; addresses single-line and multi-line in each locale's layout;
IBANs grouped in fours and compact after "IBAN", "Konto", "account no." ...;
card numbers in fours, in their brand's grouping and compact; identifiers
after their usual labels and in plain sentences.

A document is built from a template in which {NAME} marks a value: the value
is written in place and its span (code-point offsets, end exclusive) is kept
with a gold label and the form it was written in. Contract defined terms
("the Lender") are kept apart as negatives: text that must not be found as a
person.
"""
import datetime
import os
import random
import re
from dataclasses import dataclass, field

from babel.dates import format_date
from babel.numbers import format_currency
from faker import Faker
from stdnum import iban as std_iban, luhn
from stdnum.cz import rc
from stdnum.de import idnr
from stdnum.es import dni, nie
from stdnum.fr import nir
from stdnum.it import codicefiscale
from stdnum.nl import bsn
from stdnum.pl import pesel
from stdnum.us import ssn

# The labels the corpus marks; `run.py` maps the engine's labels onto them.
GOLD_LABELS = ("person", "organization", "address", "email address", "phone number", "iban",
               "credit card number", "national identifier", "date", "monetary amount")
# Text that must not be found as a person.
NEGATIVE_LABEL = "defined term"

# Faker locale -> (language of the templates, currency, IBAN country, VAT rate)
LOCALES = {
    "en_US": ("en", "USD", None, "8.25%"), "en_GB": ("en", "GBP", "GB", "20%"),
    "de_DE": ("de", "EUR", "DE", "19 %"), "fr_FR": ("fr", "EUR", "FR", "20 %"),
    "cs_CZ": ("cs", "CZK", "CZ", "21 %"), "it_IT": ("it", "EUR", "IT", "22%"),
    "es_ES": ("es", "EUR", "ES", "21 %"), "nl_NL": ("nl", "EUR", "NL", "21%"),
    "pl_PL": ("pl", "PLN", "PL", "23%"),
}
KINDS = ("letter", "contract", "invoice", "email")
# Faker locales of the names from outside the European lists (Ananya Iyer, Siobhán Byrne).
INTERNATIONAL = ("en_IN", "ga_IE", "yo_NG", "en_PH")

LETTER = ("{ORG}\n{ADDRML1}\n{tel} {PHONE1} | {EMAIL1}\n\n{DATE1}\n\n{recipient}\n{ADDRML2}\n\n{re}: {SUBJECT}\n\n"
          "{dear}\n\n{letter}\n\n{regards}\n\n{signature}")

# Per language: the words around the values; a tuple is a choice drawn per document.
PHRASES = {
    "en": dict(
        cardask="Please charge the rest to my card {CARD}.",
        tel=("Tel.", "Telephone", "Phone:"), re=("Re", "Subject"), regards=("Kind regards,", "Yours sincerely,"),
        recipient=("{HONA1} {PERSON1}", "{PERSON1}"),
        dear=("Dear {HON1} {SUR1},", "Dear {HON1} {SUR1}:"),
        subject=("Your account", "Repayment schedule", "Outstanding invoice", "Our meeting"),
        signature=("{PERSON3}\n{ORG}", "{TITLE3} {PERSON3}, {JOB}\n{ORG}", "{PERSON3}\n{JOB}, {ORG}"),
        letter="Thank you for your call on {DATE2}. {orgclause} The fee of {AMOUNT1} will be paid by {DATE3} "
               "into {IBANLEAD} {IBAN}. {natid} If anything is unclear, please call {HONREF2} "
               "{SUR2} on {PHONE2} or write to {EMAIL2}.",
        orgclause=("As agreed with {PERSON4} from {ORG2}, the invoice is due on {DATE4}.",
                   "{PERSON4} of {ORG2} has confirmed the figures."),
        natid=("Your {NATIDLEAD} {NATID} is on file with us.", "Please quote {NATID} in all correspondence.",
               "We hold {NATIDLEAD} {NATID} for you."),
        terms=(("Lender", "Borrower"), ("Landlord", "Tenant"), ("Supplier", "Customer"), ("Seller", "Buyer")),
        contract="LOAN AGREEMENT\n\nThis agreement is made on {DATE1} between {ORG}, whose registered office is "
                 "at {ADDR1} (the \"{TERM1}\"), and {TITLE1} {PERSON1}, born on {DOB}, {NATIDLEAD} {NATID}, "
                 "residing at {ADDR2} (the \"{TERM2}\").\n\n1. Loan. The {TERM1} shall pay the {TERM2} {AMOUNT1} "
                 "into {IBANLEAD} {IBAN}.\n2. Repayment. The {TERM2} shall repay {AMOUNT2} a month. The {TERM1} "
                 "may assign this agreement on notice to the {TERM2}.\n3. Notices go to {EMAIL1} or {PHONE1}; "
                 "for the {TERM1}: {PERSON2}, {JOB}.\n\nSigned for {ORG} by {PERSON3}.\nSigned by {PERSON1}.",
        invoice="INVOICE\n\n{ORG}\n{ADDRML1}\n\nBill to:\n{PERSON1}\n{ADDRML2}\n\nDate: {DATE1}\n"
                "Consulting services: {AMOUNT1}\nTravel expenses: {AMOUNT2}\n{vat} {VATRATE}: {VAT}\n"
                "Total due: {AMOUNT3}\n\n{card}\nOr pay to {IBANLEAD} {IBAN}. Questions: {EMAIL1}, {PHONE1}.\n\n"
                "{PERSON3}, {JOB}",
        vat=("VAT", "Sales tax"),
        card=("Paid by card {CARD}.", "Card number: {CARD}", "Charged to card no. {CARD} on {DATE2}."),
        email="From: {PERSON1} <{EMAIL1}>\nTo: {PERSON2} <{EMAIL2}>\nDate: {DATE1}\nSubject: our meeting\n\n"
              "Dear {HON2} {SUR2},\n\nthe deposit of {AMOUNT1} reached our account on {DATE2}. {orgclause} My "
              "mobile is {PHONE1}; my colleague at {ORG} will send the documents to {ADDR2}. {natid} {cardask}\n\n"
              "Best wishes,\n{PERSON1}\n{JOB}, {ORG}\n{ADDRML1}"),
    "de": dict(
        cardask="Den Rest buchen Sie bitte von meiner Karte {CARD} ab.",
        tel=("Tel.", "Telefon:", "Tel:"), re=("Betreff", "Betr."),
        regards=("Mit freundlichen Grüßen", "Freundliche Grüße"),
        recipient=("{HONA1}\n{PERSON1}", "{HONA1} {PERSON1}", "{PERSON1}"), dear=("{HON1} {SUR1},",),
        subject=("Ihr Darlehen", "Rechnung Nr. 2024-118", "Unser Gespräch", "Kündigung"),
        signature=("{PERSON3}\n{ORG}", "{PERSON3}, {JOB}\n{ORG}", "{PERSON3}\n{JOB}\n{ORG}"),
        letter="Vielen Dank für Ihren Anruf am {DATE2}. {orgclause} Das Honorar von {AMOUNT1} wird bis zum "
               "{DATE3} überwiesen, Bankverbindung: {IBANLEAD} {IBAN}. {natid} Bei Fragen erreichen Sie {HONREF2} "
               "{SUR2} unter {PHONE2} oder {EMAIL2}.",
        orgclause=("Wie mit {PERSON4} von der {ORG2} besprochen, ist die Rechnung am {DATE4} fällig.",
                   "{PERSON4} ({ORG2}) hat die Zahlen bestätigt."),
        natid=("Ihre {NATIDLEAD} {NATID} liegt uns vor.", "Bitte geben Sie bei Rückfragen {NATID} an.",
               "Wir haben die {NATIDLEAD} {NATID} vermerkt."),
        terms=(("Darlehensgeber", "Darlehensnehmer"), ("Vermieter", "Mieter"), ("Auftragnehmer", "Auftraggeber")),
        contract="DARLEHENSVERTRAG\n\nZwischen {ORG}, Sitz {ADDR1} (nachfolgend „{TERM1}“), und {TITLE1} "
                 "{PERSON1}, geboren am {DOB}, {NATIDLEAD} {NATID}, wohnhaft {ADDR2} (nachfolgend „{TERM2}“), "
                 "wird am {DATE1} folgender Vertrag geschlossen.\n\n§ 1 Der {TERM1} zahlt dem {TERM2} "
                 "{AMOUNT1}; Bankverbindung: {IBANLEAD} {IBAN}.\n§ 2 Der {TERM2} zahlt monatlich {AMOUNT2} "
                 "zurück. Der "
                 "{TERM1} kann den Vertrag mit einer Frist von drei Monaten kündigen.\n§ 3 Mitteilungen an "
                 "{EMAIL1} oder {PHONE1}; für den {TERM1}: {PERSON2}, {JOB}.\n\nFür {ORG}: {PERSON3}\n"
                 "{TERM2}: {PERSON1}",
        invoice="RECHNUNG\n\n{ORG}\n{ADDRML1}\n\nRechnungsempfänger:\n{PERSON1}\n{ADDRML2}\n\nDatum: {DATE1}\n"
                "Beratungsleistungen: {AMOUNT1}\nReisekosten: {AMOUNT2}\n{vat} {VATRATE}: {VAT}\n"
                "Gesamtbetrag: {AMOUNT3}\n\n{card}\nOder Überweisung auf {IBANLEAD} {IBAN}. Rückfragen: "
                "{EMAIL1}, {PHONE1}.\n\n{PERSON3}, {JOB}",
        vat=("MwSt.", "USt."), card=("Bezahlt mit Karte {CARD}.", "Kartennummer: {CARD}",
                                      "Belastet am {DATE2} auf Kreditkarte {CARD}."),
        email="Von: {PERSON1} <{EMAIL1}>\nAn: {PERSON2} <{EMAIL2}>\nDatum: {DATE1}\nBetreff: unser Termin\n\n"
              "{HON2} {SUR2},\n\ndie Kaution von {AMOUNT1} ist am {DATE2} eingegangen. {orgclause} Mobil bin "
              "ich unter {PHONE1} erreichbar; meine Kollegin bei {ORG} schickt die Unterlagen an {ADDR2}. "
              "{natid} {cardask}\n\nViele Grüße\n{PERSON1}\n{JOB}\n{ORG}\n{ADDRML1}"),
    "fr": dict(
        cardask="Merci de débiter le solde sur ma carte {CARD}.",
        tel=("Tél.", "Tél. :", "Téléphone :"), re=("Objet",),
        regards=("Veuillez agréer nos salutations distinguées.",
                                                                    "Bien cordialement,"),
        recipient=("{HONA1} {PERSON1}", "{PERSON1}"), dear=("{HON1} {SUR1},",),
        subject=("Votre prêt", "Facture impayée", "Notre rendez-vous", "Résiliation"),
        signature=("{PERSON3}\n{ORG}", "{PERSON3}, {JOB}\n{ORG}"),
        letter="Nous vous remercions de votre appel du {DATE2}. {orgclause} Les honoraires de {AMOUNT1} seront "
               "virés sur votre compte {IBANLEAD} {IBAN} avant le {DATE3}. {natid} Pour toute question, "
               "contactez {HONREF2} {SUR2} au {PHONE2} ou à {EMAIL2}.",
        orgclause=("Comme convenu avec {PERSON4} de la société {ORG2}, la facture est due le {DATE4}.",
                   "{PERSON4}, de {ORG2}, a confirmé les montants."),
        natid=("Votre {NATIDLEAD} {NATID} figure dans notre dossier.", "Merci de rappeler {NATID} dans vos "
               "courriers.", "Nous avons noté le {NATIDLEAD} {NATID}."),
        terms=(("Prêteur", "Emprunteur"), ("Bailleur", "Preneur"), ("Prestataire", "Client")),
        contract="CONTRAT DE PRÊT\n\nEntre {ORG}, dont le siège est {ADDR1} (ci-après le « {TERM1} »), et "
                 "{TITLE1} {PERSON1}, né(e) le {DOB}, {NATIDLEAD} {NATID}, demeurant {ADDR2} (ci-après "
                 "l'« {TERM2} »), il est convenu le {DATE1} ce qui suit.\n\n1. Le {TERM1} verse {AMOUNT1} sur le "
                 "compte {IBANLEAD} {IBAN}.\n2. L'{TERM2} rembourse {AMOUNT2} par mois. Le {TERM1} peut céder "
                 "le contrat.\n3. Notifications : {EMAIL1} ou {PHONE1} ; pour le {TERM1} : {PERSON2}, {JOB}.\n\n"
                 "Pour {ORG} : {PERSON3}\nL'{TERM2} : {PERSON1}",
        invoice="FACTURE\n\n{ORG}\n{ADDRML1}\n\nClient :\n{PERSON1}\n{ADDRML2}\n\nDate : {DATE1}\nConseil : "
                "{AMOUNT1}\nFrais de déplacement : {AMOUNT2}\n{vat} {VATRATE} : {VAT}\nTotal : {AMOUNT3}\n\n"
                "{card}\nVirement possible sur {IBANLEAD} {IBAN}. Questions : {EMAIL1}, {PHONE1}.\n\n"
                "{PERSON3}, {JOB}",
        vat=("TVA",), card=("Payé par carte {CARD}.", "Carte bancaire n° {CARD}", "Débité le {DATE2} sur la carte "
                                                                                   "{CARD}."),
        email="De : {PERSON1} <{EMAIL1}>\nÀ : {PERSON2} <{EMAIL2}>\nDate : {DATE1}\nObjet : notre rendez-vous"
              "\n\n{HON2} {SUR2},\n\nle dépôt de {AMOUNT1} a été reçu le {DATE2}. {orgclause} Mon portable : "
              "{PHONE1} ; ma collègue chez {ORG} enverra les documents au {ADDR2}. {natid} {cardask}\n\nCordialement,\n"
              "{PERSON1}\n{JOB}, {ORG}\n{ADDRML1}"),
    "cs": dict(
        cardask="Zbytek prosím strhněte z mé karty {CARD}.",
        tel=("Tel.", "Tel.:", "Telefon:"), re=("Věc",), regards=("S pozdravem", "S přátelským pozdravem"),
        recipient=("{HONA1} {PERSON1}", "{PERSON1}"), dear=("{HON1} {SUR1},",),
        subject=("Vaše půjčka", "Faktura po splatnosti", "Naše schůzka", "Výpověď smlouvy"),
        signature=("{PERSON3}\n{ORG}", "{PERSON3}, {JOB}\n{ORG}"),
        letter="Děkujeme za Váš telefonát ze dne {DATE2}. {orgclause} Odměna {AMOUNT1} bude do {DATE3} "
               "převedena na Váš účet {IBANLEAD} {IBAN}. {natid} V případě dotazů volejte kontaktní osobu "
               "{HONREF2} {SUR2} na {PHONE2} nebo pište na {EMAIL2}.",
        orgclause=("Jak bylo dohodnuto s {PERSON4} ze společnosti {ORG2}, faktura je splatná {DATE4}.",
                   "{PERSON4} ({ORG2}) potvrdil(a) částky."),
        natid=("Vaše {NATIDLEAD} {NATID} máme v evidenci.", "V korespondenci prosím uvádějte {NATID}.",
               "Zaznamenali jsme {NATIDLEAD} {NATID}."),
        terms=(("Věřitel", "Dlužník"), ("Pronajímatel", "Nájemce"), ("Prodávající", "Kupující")),
        contract="SMLOUVA O ZÁPŮJČCE\n\nMezi {ORG}, se sídlem {ADDR1} (dále jen „{TERM1}“), a {TITLE1} "
                 "{PERSON1}, nar. {DOB}, {NATIDLEAD} {NATID}, bytem {ADDR2} (dále jen „{TERM2}“), se dne {DATE1} "
                 "uzavírá tato smlouva.\n\n1. {TERM1} poskytne částku {AMOUNT1} na účet {IBANLEAD} {IBAN}.\n"
                 "2. {TERM2} splácí {AMOUNT2} měsíčně. {TERM1} může smlouvu postoupit.\n3. Oznámení na "
                 "{EMAIL1} nebo {PHONE1}; za {TERM1}: {PERSON2}, {JOB}.\n\nZa {ORG}: {PERSON3}\n{TERM2}: {PERSON1}",
        invoice="FAKTURA\n\n{ORG}\n{ADDRML1}\n\nOdběratel:\n{PERSON1}\n{ADDRML2}\n\nDatum vystavení: {DATE1}\n"
                "Poradenství: {AMOUNT1}\nCestovné: {AMOUNT2}\n{vat} {VATRATE}: {VAT}\nCelkem k úhradě: "
                "{AMOUNT3}\n\n{card}\nNebo převodem na {IBANLEAD} {IBAN}. Dotazy: {EMAIL1}, {PHONE1}.\n\n"
                "{PERSON3}, {JOB}",
        vat=("DPH",), card=("Zaplaceno kartou {CARD}.", "Číslo karty: {CARD}"),
        email="Od: {PERSON1} <{EMAIL1}>\nKomu: {PERSON2} <{EMAIL2}>\nDatum: {DATE1}\nPředmět: naše schůzka\n\n"
              "Dobrý den,\n\nkauce {AMOUNT1} dorazila {DATE2}. {orgclause} Můj mobil je {PHONE1}; kolegyně z "
              "{ORG} pošle dokumenty na adresu {ADDR2}. {natid} {cardask}\n\nS pozdravem\n{PERSON1}\n{JOB}, {ORG}\n"
              "{ADDRML1}"),
    "it": dict(
        cardask="Il saldo può addebitarlo sulla mia carta {CARD}.",
        tel=("Tel.", "Tel:", "Telefono:"), re=("Oggetto",), regards=("Cordiali saluti,", "Distinti saluti,"),
        recipient=("{HONA1} {PERSON1}", "{PERSON1}"), dear=("{HON1} {SUR1},",),
        subject=("Il suo prestito", "Fattura scaduta", "Il nostro incontro", "Disdetta"),
        signature=("{PERSON3}\n{ORG}", "{PERSON3}, {JOB}\n{ORG}"),
        letter="La ringraziamo per la telefonata del {DATE2}. {orgclause} Il compenso di {AMOUNT1} sarà versato "
               "sul suo conto {IBANLEAD} {IBAN} entro il {DATE3}. {natid} Per domande contatti {HONREF2} {SUR2} "
               "al {PHONE2} o a {EMAIL2}.",
        orgclause=("Come concordato con {PERSON4} della {ORG2}, la fattura scade il {DATE4}.",
                   "{PERSON4} di {ORG2} ha confermato gli importi."),
        natid=("Il suo {NATIDLEAD} {NATID} è agli atti.", "Indichi {NATID} in ogni comunicazione.",
               "Abbiamo registrato il {NATIDLEAD} {NATID}."),
        terms=(("Mutuante", "Mutuatario"), ("Locatore", "Conduttore"), ("Fornitore", "Committente")),
        contract="CONTRATTO DI MUTUO\n\nTra {ORG}, con sede in {ADDR1} (di seguito il \"{TERM1}\"), e {TITLE1} "
                 "{PERSON1}, nato/a il {DOB}, {NATIDLEAD} {NATID}, residente in {ADDR2} (di seguito il "
                 "\"{TERM2}\"), si conviene in data {DATE1} quanto segue.\n\n1. Il {TERM1} versa {AMOUNT1} sul "
                 "conto {IBANLEAD} {IBAN}.\n2. Il {TERM2} rimborsa {AMOUNT2} al mese. Il {TERM1} può cedere il "
                 "contratto.\n3. Comunicazioni: {EMAIL1} o {PHONE1}; per il {TERM1}: {PERSON2}, {JOB}.\n\n"
                 "Per {ORG}: {PERSON3}\nIl {TERM2}: {PERSON1}",
        invoice="FATTURA\n\n{ORG}\n{ADDRML1}\n\nCliente:\n{PERSON1}\n{ADDRML2}\n\nData: {DATE1}\nConsulenza: "
                "{AMOUNT1}\nSpese di viaggio: {AMOUNT2}\n{vat} {VATRATE}: {VAT}\nTotale: {AMOUNT3}\n\n{card}\n"
                "Oppure bonifico su {IBANLEAD} {IBAN}. Domande: {EMAIL1}, {PHONE1}.\n\n{PERSON3}, {JOB}",
        vat=("IVA",), card=("Pagato con carta {CARD}.", "Numero carta: {CARD}"),
        email="Da: {PERSON1} <{EMAIL1}>\nA: {PERSON2} <{EMAIL2}>\nData: {DATE1}\nOggetto: il nostro incontro"
              "\n\n{HON2} {SUR2},\n\nil deposito di {AMOUNT1} è arrivato il {DATE2}. {orgclause} Il mio "
              "cellulare è {PHONE1}; la collega di {ORG} invierà i documenti a {ADDR2}. {natid} {cardask}\n\nA presto,\n"
              "{PERSON1}\n{JOB}, {ORG}\n{ADDRML1}"),
    "es": dict(
        cardask="Cargue el resto a mi tarjeta {CARD}.",
        tel=("Tel.", "Tel.:", "Teléfono:"), re=("Asunto",), regards=("Atentamente,", "Un cordial saludo,"),
        recipient=("{HONA1} {PERSON1}", "{PERSON1}"), dear=("{HON1} {SUR1}:",),
        subject=("Su préstamo", "Factura pendiente", "Nuestra reunión", "Rescisión"),
        signature=("{PERSON3}\n{ORG}", "{PERSON3}, {JOB}\n{ORG}"),
        letter="Le agradecemos su llamada del {DATE2}. {orgclause} Los honorarios de {AMOUNT1} se transferirán a "
               "su cuenta {IBANLEAD} {IBAN} antes del {DATE3}. {natid} Para cualquier duda, contacte con "
               "{HONREF2} {SUR2} en el {PHONE2} o en {EMAIL2}.",
        orgclause=("Según lo acordado con {PERSON4} de {ORG2}, la factura vence el {DATE4}.",
                   "{PERSON4}, de {ORG2}, ha confirmado los importes."),
        natid=("Su {NATIDLEAD} {NATID} consta en nuestro expediente.", "Indique {NATID} en toda la "
               "correspondencia.", "Hemos anotado el {NATIDLEAD} {NATID}."),
        terms=(("Prestamista", "Prestatario"), ("Arrendador", "Arrendatario"), ("Proveedor", "Cliente")),
        contract="CONTRATO DE PRÉSTAMO\n\nDe una parte, {ORG}, con domicilio en {ADDR1} (en adelante, el "
                 "\"{TERM1}\"), y de otra, {TITLE1} {PERSON1}, nacido/a el {DOB}, con {NATIDLEAD} {NATID}, "
                 "domiciliado/a en {ADDR2} (en adelante, el \"{TERM2}\"), acuerdan el {DATE1} lo siguiente.\n\n"
                 "1. El {TERM1} entrega {AMOUNT1} en la cuenta {IBANLEAD} {IBAN}.\n2. El {TERM2} devolverá "
                 "{AMOUNT2} al mes. El {TERM1} podrá ceder el contrato.\n3. Notificaciones: {EMAIL1} o {PHONE1}; "
                 "por el {TERM1}: {PERSON2}, {JOB}.\n\nPor {ORG}: {PERSON3}\nEl {TERM2}: {PERSON1}",
        invoice="FACTURA\n\n{ORG}\n{ADDRML1}\n\nCliente:\n{PERSON1}\n{ADDRML2}\n\nFecha: {DATE1}\nConsultoría: "
                "{AMOUNT1}\nGastos de viaje: {AMOUNT2}\n{vat} {VATRATE}: {VAT}\nTotal: {AMOUNT3}\n\n{card}\n"
                "O transferencia a {IBANLEAD} {IBAN}. Consultas: {EMAIL1}, {PHONE1}.\n\n{PERSON3}, {JOB}",
        vat=("IVA",), card=("Pagado con tarjeta {CARD}.", "Número de tarjeta: {CARD}"),
        email="De: {PERSON1} <{EMAIL1}>\nPara: {PERSON2} <{EMAIL2}>\nFecha: {DATE1}\nAsunto: nuestra reunión"
              "\n\n{HON2} {SUR2}:\n\nla fianza de {AMOUNT1} llegó el {DATE2}. {orgclause} Mi móvil es el "
              "{PHONE1}; mi compañera de {ORG} enviará los documentos a {ADDR2}; ahora vivo en {ADDR3}. "
              "{natid} {cardask}\n\nUn saludo,\n"
              "{PERSON1}\n{JOB}, {ORG}\n{ADDRML1}"),
    "nl": dict(
        cardask="Het restant mag van mijn kaart {CARD} worden afgeschreven.",
        tel=("Tel.", "Tel:", "Telefoon:"), re=("Betreft",), regards=("Met vriendelijke groet,", "Hoogachtend,"),
        recipient=("{HONA1} {PERSON1}", "{PERSON1}"), dear=("{HON1} {SUR1},",),
        subject=("Uw lening", "Openstaande factuur", "Onze afspraak", "Opzegging"),
        signature=("{PERSON3}\n{ORG}", "{PERSON3}, {JOB}\n{ORG}"),
        letter="Dank voor uw telefoontje van {DATE2}. {orgclause} Het honorarium van {AMOUNT1} wordt vóór "
               "{DATE3} overgemaakt naar uw rekening {IBANLEAD} {IBAN}. {natid} Met vragen kunt u {HONREF2} "
               "{SUR2} bellen op {PHONE2} of mailen naar {EMAIL2}.",
        orgclause=("Zoals afgesproken met {PERSON4} van {ORG2} is de factuur op {DATE4} verschuldigd.",
                   "{PERSON4} ({ORG2}) heeft de bedragen bevestigd."),
        natid=("Uw {NATIDLEAD} {NATID} is bij ons bekend.", "Vermeld {NATID} bij al uw post.",
               "Wij hebben {NATIDLEAD} {NATID} genoteerd."),
        terms=(("Uitlener", "Lener"), ("Verhuurder", "Huurder"), ("Opdrachtnemer", "Opdrachtgever")),
        contract="LENINGOVEREENKOMST\n\n{ORG}, gevestigd te {ADDR1} (hierna: de \"{TERM1}\"), en {TITLE1} "
                 "{PERSON1}, geboren op {DOB}, {NATIDLEAD} {NATID}, wonende te {ADDR2} (hierna: de \"{TERM2}\"), "
                 "komen op {DATE1} het volgende overeen.\n\n1. De {TERM1} betaalt {AMOUNT1} op rekening "
                 "{IBANLEAD} {IBAN}.\n2. De {TERM2} lost {AMOUNT2} per maand af. De {TERM1} mag de overeenkomst "
                 "overdragen.\n3. Berichten naar {EMAIL1} of {PHONE1}; namens de {TERM1}: {PERSON2}, {JOB}.\n\n"
                 "Namens {ORG}: {PERSON3}\nDe {TERM2}: {PERSON1}",
        invoice="FACTUUR\n\n{ORG}\n{ADDRML1}\n\nKlant:\n{PERSON1}\n{ADDRML2}\n\nDatum: {DATE1}\nAdvieswerk: "
                "{AMOUNT1}\nReiskosten: {AMOUNT2}\n{vat} {VATRATE}: {VAT}\nTotaal: {AMOUNT3}\n\n{card}\n"
                "Of overmaken naar {IBANLEAD} {IBAN}. Vragen: {EMAIL1}, {PHONE1}.\n\n{PERSON3}, {JOB}",
        vat=("BTW",), card=("Betaald met kaart {CARD}.", "Kaartnummer: {CARD}"),
        email="Van: {PERSON1} <{EMAIL1}>\nAan: {PERSON2} <{EMAIL2}>\nDatum: {DATE1}\nOnderwerp: onze afspraak"
              "\n\n{HON2} {SUR2},\n\nde borg van {AMOUNT1} is op {DATE2} ontvangen. {orgclause} Mijn mobiel is "
              "{PHONE1}; mijn collega bij {ORG} stuurt de stukken naar {ADDR2}. {natid} {cardask}\n\nGroet,\n{PERSON1}\n"
              "{JOB}, {ORG}\n{ADDRML1}"),
    "pl": dict(
        cardask="Resztę proszę pobrać z mojej karty {CARD}.",
        tel=("Tel.", "tel.", "Telefon:"), re=("Dotyczy",), regards=("Z poważaniem", "Pozdrawiam serdecznie"),
        recipient=("{HONA1} {PERSON1}", "{PERSON1}"), dear=("{HON1} {SUR1},",),
        subject=("Pana/Pani pożyczka", "Zaległa faktura", "Nasze spotkanie", "Wypowiedzenie umowy"),
        signature=("{PERSON3}\n{ORG}", "{PERSON3}, {JOB}\n{ORG}"),
        letter="Dziękujemy za rozmowę z dnia {DATE2}. {orgclause} Honorarium w wysokości {AMOUNT1} zostanie "
               "przelane na rachunek {IBANLEAD} {IBAN} do {DATE3}. {natid} W razie pytań osoba kontaktowa: "
               "{HONREF2} {SUR2}, tel. {PHONE2}, e-mail {EMAIL2}.",
        orgclause=("Zgodnie z ustaleniami z {PERSON4} z firmy {ORG2} faktura jest płatna do {DATE4}.",
                   "{PERSON4} ({ORG2}) potwierdził(a) kwoty."),
        natid=("Pana/Pani {NATIDLEAD} {NATID} jest w naszej ewidencji.", "Prosimy podawać {NATID} w "
               "korespondencji.", "Odnotowaliśmy {NATIDLEAD} {NATID}."),
        terms=(("Pożyczkodawca", "Pożyczkobiorca"), ("Wynajmujący", "Najemca"), ("Zleceniobiorca", "Zleceniodawca")),
        contract="UMOWA POŻYCZKI\n\nzawarta w dniu {DATE1} pomiędzy {ORG} z siedzibą {ADDR1} (zwaną dalej "
                 "„{TERM1}”), a {TITLE1} {PERSON1}, ur. {DOB}, {NATIDLEAD} {NATID}, zam. {ADDR2} (zwanym dalej "
                 "„{TERM2}”).\n\n§ 1. {TERM1} przekazuje kwotę {AMOUNT1} na rachunek {IBANLEAD} {IBAN}.\n"
                 "§ 2. {TERM2} spłaca {AMOUNT2} miesięcznie. {TERM1} może przenieść umowę.\n"
                 "§ 3. Korespondencja: "
                 "{EMAIL1} lub {PHONE1}; za {TERM1}: {PERSON2}, {JOB}.\n\nW imieniu {ORG}: {PERSON3}\n"
                 "{TERM2}: {PERSON1}",
        invoice="FAKTURA VAT\n\n{ORG}\n{ADDRML1}\n\nNabywca:\n{PERSON1}\n{ADDRML2}\n\nData wystawienia: {DATE1}\n"
                "Usługi doradcze: {AMOUNT1}\nKoszty podróży: {AMOUNT2}\n{vat} {VATRATE}: {VAT}\nRazem do "
                "zapłaty: {AMOUNT3}\n\n{card}\nLub przelew na {IBANLEAD} {IBAN}. Pytania: {EMAIL1}, {PHONE1}.\n\n"
                "{PERSON3}, {JOB}",
        vat=("VAT",), card=("Zapłacono kartą {CARD}.", "Numer karty: {CARD}"),
        email="Od: {PERSON1} <{EMAIL1}>\nDo: {PERSON2} <{EMAIL2}>\nData: {DATE1}\nTemat: nasze spotkanie\n\n"
              "{HON2} {SUR2},\n\nkaucja {AMOUNT1} wpłynęła {DATE2}. {orgclause} Mój telefon komórkowy to "
              "{PHONE1}; koleżanka z {ORG} wyśle dokumenty na adres {ADDR2}. {natid} {cardask}\n\nPozdrawiam\n{PERSON1}\n"
              "{JOB}, {ORG}\n{ADDRML1}"),
}

# Per language and gender: salutation honorific (before a bare surname), honorific of an address line,
# honorific of a reference in a sentence, title before a full name.
HONORIFICS = {
    "en": {"m": (("Mr", "Mr."), ("Mr", "Mr."), ("Mr", "Mr."), ("Mr", "Dr")),
           "f": (("Mrs", "Ms", "Ms."), ("Mrs", "Ms"), ("Mrs", "Ms"), ("Ms", "Mrs", "Dr"))},
    "de": {"m": (("Sehr geehrter Herr",), ("Herrn",), ("Herrn",), ("Herr", "Dr.")),
           "f": (("Sehr geehrte Frau",), ("Frau",), ("Frau",), ("Frau", "Dr."))},
    "fr": {"m": (("Cher Monsieur", "Monsieur"), ("M.", "Monsieur"), ("M.",), ("M.", "Dr")),
           "f": (("Chère Madame", "Madame"), ("Mme", "Madame"), ("Mme",), ("Mme", "Dr"))},
    # Czech and Polish decline surnames after most words; these honorifics take the nominative.
    "cs": {"m": (("Vážený pane",), ("pan",), ("pan",), ("pan", "Ing.")),
           "f": (("Vážená paní",), ("paní",), ("paní",), ("paní", "Ing."))},
    "it": {"m": (("Egregio Sig.", "Gentile Dott."), ("Sig.", "Egr. Sig."), ("il Sig.",), ("il Sig.", "il Dott.")),
           "f": (("Gentile Sig.ra", "Gentile Dott.ssa"), ("Sig.ra", "Gent.ma Sig.ra"), ("la Sig.ra",),
                 ("la Sig.ra", "la Dott.ssa"))},
    "es": {"m": (("Estimado Sr.",), ("Sr.", "D."), ("el Sr.",), ("D.", "Sr.")),
           "f": (("Estimada Sra.",), ("Sra.", "Dña."), ("la Sra.",), ("Dña.", "Sra."))},
    "nl": {"m": (("Geachte heer",), ("De heer", "Dhr."), ("de heer",), ("de heer",)),
           "f": (("Geachte mevrouw",), ("Mevrouw", "Mevr."), ("mevrouw",), ("mevrouw",))},
    "pl": {"m": (("Szanowny Panie",), ("Pan",), ("Pan",), ("Pan",)),
           "f": (("Szanowna Pani",), ("Pani",), ("Pani",), ("Pani",))},
}

JOBS = {
    "en": ("Head of Lending", "Managing Director", "Account Manager", "Senior Associate", "Office Manager"),
    "de": ("Geschäftsführer", "Leiterin Buchhaltung", "Prokurist", "Sachbearbeiterin", "Kundenberater"),
    "fr": ("Directeur général", "Responsable comptable", "Chargée de clientèle", "Gérant"),
    "cs": ("jednatel", "vedoucí účtárny", "obchodní zástupce", "ředitelka"),
    "it": ("Amministratore delegato", "Responsabile amministrativo", "Consulente", "Direttrice"),
    "es": ("Director general", "Responsable de cuentas", "Gestora", "Administrador único"),
    "nl": ("Directeur", "Accountmanager", "Hoofd financiën", "Office manager"),
    "pl": ("Prezes Zarządu", "Główna księgowa", "Kierownik działu", "Doradca klienta"),
}

# Per locale: legal forms (compound ones included), patterns of firms named after people with a legal
# form ({A} {B} {C}: surnames, {LF}: legal form) and of organisations without one ({T}: a town).
LEGAL_FORMS = {
    "en_US": ("LLC", "Inc.", "Corp.", "LLP", "Co."), "en_GB": ("Ltd", "Limited", "LLP", "PLC", "Ltd."),
    "de": ("GmbH", "AG", "KG", "GmbH & Co. KG", "GmbH & Co. KGaA", "UG (haftungsbeschränkt)", "e.K.", "OHG"),
    "fr": ("SA", "SARL", "SAS", "SNC", "EURL"), "cs": ("s.r.o.", "a.s.", "v.o.s.", "k.s.", "spol. s r.o."),
    "it": ("S.p.A.", "S.r.l.", "s.r.l.", "S.n.c.", "S.a.s."), "es": ("S.L.", "S.A.", "S.L.U.", "S.Coop."),
    "nl": ("B.V.", "N.V.", "V.O.F.", "C.V."),
    "pl": ("Sp. z o.o.", "S.A.", "s.c.", "Sp.k.", "Sp. z o.o. Sp.k.", "Sp.j."),
}
NAMED_FIRMS = {
    "en": ("{A} & {B} Consulting {LF}", "{A} Holdings {LF}", "{A} {B} {LF}", "{A} & {B} {LF}"),
    "de": ("{A} {B} {LF}", "{A} & {B} {LF}", "Kanzlei {A} & Partner mbB", "{A} Bau {LF}"),
    "fr": ("{A} {B} {LF}", "{A} & Associés {LF}", "Cabinet {A} {LF}"),
    "cs": ("{A} a {B} {LF}", "{A} {LF}", "Stavby {A} {LF}"),
    "it": ("{A} & {B} {LF}", "{A} {LF}", "Studio {A} {LF}"),
    "es": ("{A} y {B} {LF}", "{A} {LF}", "Construcciones {A} {LF}"),
    "nl": ("{A} & {B} {LF}", "{A} Bouw {LF}", "{A} {LF}"),
    "pl": ("{A} i Wspólnicy {LF}", "{A} {LF}", "{A} i {B} {LF}"),
}
UNFORMED_FIRMS = {
    "en": ("{T} Bank", "{A}, {B} and {C}", "{A} & {B}", "{A} Brothers"),
    "de": ("Bäckerei {A}", "Autohaus {A}", "{A} & {B}", "Kanzlei {A}"),
    "fr": ("{A} et Fils", "Cabinet {A}", "Boulangerie {A}", "{A} & Associés"),
    "cs": ("Pekárna {A}", "Stavby {A}", "Advokátní kancelář {A}"),
    "it": ("{A} e figli", "Studio {A}", "Fratelli {A}"),
    "es": ("Hermanos {A}", "Talleres {A}", "{A} Abogados"),
    "nl": ("Bakkerij {A}", "{A} & Zonen", "Advocatenkantoor {A}"),
    "pl": ("Grupa {A}", "Kancelaria {A}", "Zakład Stolarski {A}"),
}

# Per locale: the words before an IBAN and before a national identifier.
IBAN_LEADS = {
    "en": ("IBAN", "IBAN:", "account no.", "account number"),
    "de": ("IBAN", "Konto", "Kontonummer", "Konto-Nr.", "Kontonummer:", "IBAN:"),
    "fr": ("IBAN", "IBAN :", "n°"), "cs": ("IBAN", "IBAN:", "č."), "it": ("IBAN", "IBAN:", "n."),
    "es": ("IBAN", "IBAN:", "n.º"), "nl": ("IBAN", "IBAN:", "nr."), "pl": ("IBAN", "IBAN:", "nr"),
}
NATID_LEADS = {
    "en_US": ("SSN", "Social Security number", "social security no."),
    "en_GB": ("National Insurance number", "NI number", "NINO"),
    "de_DE": ("Steuer-ID", "Steuer-IdNr.", "Steueridentifikationsnummer"),
    "fr_FR": ("numéro de sécurité sociale", "n° de sécurité sociale", "NIR"),
    "cs_CZ": ("rodné číslo", "r. č.", "RČ"),
    "it_IT": ("codice fiscale", "C.F.", "cod. fisc."),
    "es_ES": ("DNI",), "nl_NL": ("BSN", "burgerservicenummer"), "pl_PL": ("PESEL", "nr PESEL", "numer PESEL"),
}

# brand -> (prefixes, lengths, the brand's own grouping per length)
CARD_BRANDS = {
    "visa": (("4",), {13: (4, 4, 5), 16: (4, 4, 4, 4), 19: (4, 4, 4, 4, 3)}),
    "mastercard": (("51", "52", "53", "54", "55", "2221", "2500", "2720"), {16: (4, 4, 4, 4)}),
    "amex": (("34", "37"), {15: (4, 6, 5)}),
    "diners": (("36", "38", "300", "305"), {14: (4, 6, 4)}),
    "jcb": (("3528", "3540", "3589"), {16: (4, 4, 4, 4)}),
    "maestro": (("5018", "5020", "5038", "6304", "6759"), {16: (4, 4, 4, 4), 19: (4, 4, 4, 4, 3)}),
    "unionpay": (("62",), {16: (4, 4, 4, 4), 19: (6, 13)}),
    "discover": (("6011", "644", "649", "65"), {16: (4, 4, 4, 4)}),
}

VALUE_LABELS = {"ORG": "organization", "ORG2": "organization", "PERSON1": "person", "PERSON2": "person",
                "PERSON3": "person", "PERSON4": "person", "SUR1": "person", "SUR2": "person", "ADDR1": "address",
                "ADDR2": "address", "ADDR3": "address", "ADDRML1": "address", "ADDRML2": "address",
                "EMAIL1": "email address", "EMAIL2": "email address", "PHONE1": "phone number",
                "PHONE2": "phone number", "IBAN": "iban",
                "CARD": "credit card number", "NATID": "national identifier", "DATE1": "date", "DATE2": "date",
                "DATE3": "date", "DATE4": "date", "DOB": "date", "AMOUNT1": "monetary amount",
                "AMOUNT2": "monetary amount", "AMOUNT3": "monetary amount", "VAT": "monetary amount",
                "TERM1": NEGATIVE_LABEL, "TERM2": NEGATIVE_LABEL}
PLACEHOLDER = re.compile(r"\{([A-Za-z0-9]+)\}")


@dataclass
class Document:
    """One document; spans and negatives are (start, end, label, form), code-point offsets, end exclusive."""
    locale: str
    kind: str
    text: str
    spans: list = field(default_factory=list)
    negatives: list = field(default_factory=list)


def _iban_registry():
    """country -> BBAN structure [(count, kind)] from stdnum's copy of the IBAN registry."""
    registry = {}
    with open(os.path.join(os.path.dirname(std_iban.__file__), "iban.dat"), encoding="utf-8") as lines:
        for line in lines:
            m = re.match(r'([A-Z]{2}) .*bban="([^"]+)"', line)
            if m:
                registry[m.group(1)] = [(int(n), k) for n, k in re.findall(r"(\d+)!([nac])", m.group(2))]
    return registry


IBAN_REGISTRY = _iban_registry()
# IBAN length -> countries: a foreign IBAN draws its length first, so that the few countries of a rare
# length (Norway 15, Belgium 16, ...) come up as often as the many of a common one.
IBAN_LENGTHS = {}
for _country, _structure in sorted(IBAN_REGISTRY.items()):
    IBAN_LENGTHS.setdefault(4 + sum(n for n, _ in _structure), []).append(_country)


def make_iban(country, rng):
    """A random IBAN of the country that passes stdnum's checks, national check digits included."""
    alphabet = {"n": "0123456789", "a": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "c": "0123456789"}
    for _ in range(20000):
        bban = "".join(rng.choice(alphabet[k]) for n, k in IBAN_REGISTRY[country] for _ in range(n))
        number = int("".join(str(int(c, 36)) for c in bban + country + "00"))
        iban = f"{country}{98 - number % 97:02}{bban}"
        if std_iban.is_valid(iban):
            return iban
    raise RuntimeError(f"no valid IBAN drawn for {country}")


def make_card(brand, rng):
    """(number, form) of a Luhn-valid card of the brand, in fours, its brand's grouping or compact."""
    prefixes, lengths = CARD_BRANDS[brand]
    length = rng.choice(sorted(lengths))
    body = rng.choice(prefixes)
    body += "".join(rng.choice("0123456789") for _ in range(length - 1 - len(body)))
    number = body + luhn.calc_check_digit(body)
    grouping = rng.choice(("fours", "brand", "compact"))
    if grouping == "fours":
        groups = [number[i:i + 4] for i in range(0, length, 4)]
    elif grouping == "brand":
        groups, pos = [], 0
        for n in lengths[length]:
            groups.append(number[pos:pos + n])
            pos += n
    else:
        groups = [number]
    return " ".join(groups), f"{brand} {length} {grouping}"


def nino(rng):
    """A UK National Insurance number: prefix letters outside the unused ones, suffix A-D."""
    while True:
        first, second = rng.choice("ABCEGHJKLMNOPRSTWXYZ"), rng.choice("ABCEGHJKLMNPRSTWXYZ")
        if first + second not in ("BG", "GB", "KN", "NK", "NT", "TN", "ZZ"):
            break
    digits = f"{rng.randrange(10**6):06}"
    suffix = rng.choice("ABCD")
    if rng.random() < 0.5:
        return f"{first}{second} {digits[:2]} {digits[2:4]} {digits[4:]} {suffix}", "nino spaced"
    return f"{first}{second}{digits}{suffix}", "nino compact"


def national_id(locale, fake, rng):
    """(identifier, form, words before it) of the locale's country, with a valid check."""
    leads = NATID_LEADS[locale]
    while True:
        if locale == "en_US":
            value = f"{rng.randrange(1, 900):03}-{rng.randrange(1, 100):02}-{rng.randrange(1, 10000):04}"
            if ssn.is_valid(value):
                return value, "ssn", rng.choice(leads)
        elif locale == "en_GB":
            return (*nino(rng), rng.choice(leads))
        elif locale == "de_DE":
            value = "".join(rng.choice("0123456789") for _ in range(11))
            if idnr.is_valid(value):
                spaced = rng.random() < 0.5
                return (idnr.format(value) if spaced else value), "steuer-id " + ("spaced" if spaced else
                                                                                   "compact"), rng.choice(leads)
        elif locale == "fr_FR":
            value = fake.ssn()
            if nir.is_valid(value):
                spaced = rng.random() < 0.5
                return (nir.format(value) if spaced else value), "nir " + ("spaced" if spaced else "compact"), \
                    rng.choice(leads)
        elif locale == "cs_CZ":
            day = datetime.date(1954, 1, 1) + datetime.timedelta(days=rng.randrange(365 * 50))
            month = day.month + (50 if rng.random() < 0.5 else 0)
            value = f"{day.year % 100:02}{month:02}{day.day:02}{rng.randrange(1000):03}"
            value += str(int(value) % 11 % 10)
            if rc.is_valid(value):
                slash = rng.random() < 0.7
                return (rc.format(value) if slash else value), "birth number " + ("slash" if slash else
                                                                                   "compact"), rng.choice(leads)
        elif locale == "it_IT":
            value = fake.ssn()
            if codicefiscale.is_valid(value):
                return value, "codice fiscale", rng.choice(leads)
        elif locale == "es_ES":
            if rng.random() < 0.7:
                digits = f"{rng.randrange(10**7, 10**8)}"
                return digits + dni.calc_check_digit(digits), "dni", "DNI"
            body = rng.choice("XYZ") + f"{rng.randrange(10**7):07}"
            return body + nie.calc_check_digit(body), "nie", "NIE"
        elif locale == "nl_NL":
            value = fake.ssn()
            if bsn.is_valid(value):
                dotted = rng.random() < 0.3
                return (bsn.format(value) if dotted else value), "bsn " + ("dotted" if dotted else "compact"), \
                    rng.choice(leads)
        else:  # pl_PL
            value = fake.pesel()
            if pesel.is_valid(value):
                return value, "pesel", rng.choice(leads)


def phone(locale, fake, rng):
    """(number, form): Faker's number of the locale, or one written the way the locale's documents do."""
    if rng.random() < 0.5:
        return fake.phone_number(), f"{locale} faker"
    d = lambda n: "".join(rng.choice("0123456789") for _ in range(n))  # noqa: E731
    forms = {
        "en_US": (f"({rng.randrange(201, 990)}) {d(3)}-{d(4)}", f"+1 {rng.randrange(201, 990)}-{d(3)}-{d(4)}"),
        "en_GB": (f"+44 (0)20 {d(4)} {d(4)}", f"020 {d(4)} {d(4)}", f"07{d(3)} {d(6)}"),
        "de_DE": (f"+49 (0)30 {d(7)}", f"030 {d(8)}", f"0171 {d(7)}", f"+49 89 {d(4)}-{d(3)}"),
        "fr_FR": (f"+33 (0)1 {d(2)} {d(2)} {d(2)} {d(2)}", f"06 {d(2)} {d(2)} {d(2)} {d(2)}",
                  f"+33 6 {d(2)} {d(2)} {d(2)} {d(2)}"),
        "cs_CZ": (f"+420 {rng.choice('67')}{d(2)} {d(3)} {d(3)}", f"{rng.choice('67')}{d(2)} {d(3)} {d(3)}"),
        "it_IT": (f"+39 06 {d(4)} {d(4)}", f"3{d(2)} {d(3)} {d(4)}", f"3{d(9)}"),
        "es_ES": (f"+34 91{d(1)} {d(3)} {d(3)}", f"6{d(2)} {d(2)} {d(2)} {d(2)}"),
        "nl_NL": (f"+31 (0)20 {d(3)} {d(4)}", f"020-{d(7)}", f"06-{d(8)}"),
        "pl_PL": (f"22 {d(3)} {d(2)} {d(2)}", f"+48 22 {d(3)} {d(2)} {d(2)}", f"5{d(2)} {d(3)} {d(3)}"),
    }[locale]
    number = rng.choice(forms)
    return number, f"{locale} {re.sub(r'[0-9]', '9', number)}"


def address(locale, fake, rng, multiline):
    """(address, form) in the locale's layout, on one line or over several."""
    lang = LOCALES[locale][0]
    building = f"{rng.randrange(1, 200)}"
    if locale == "en_US":
        lines = [fake.street_address(), f"{fake.city()}, {fake.state_abbr()} {fake.zipcode()}"]
    elif locale == "en_GB":
        street = f"{building} {fake.street_name()}"
        lines = [street, fake.city(), fake.postcode()] if multiline else [street, f"{fake.city()} {fake.postcode()}"]
    elif lang == "fr":
        lines = [fake.street_address(), f"{fake.postcode()} {fake.city()}"]
    elif lang == "it":
        street, city, province = fake.street_name(), fake.city(), fake.state_abbr()
        if multiline:
            lines = [f"{street} {building}", f"{fake.postcode()} {city} ({province})"]
        elif rng.random() < 0.5:
            lines = [street, building, fake.postcode(), f"{city} ({province})"]
        else:
            lines = [f"{street} {building}", f"{fake.postcode()} {city} {province}"]
    elif lang == "es":
        street = f"{fake.street_name()} {building}"
        if not multiline and rng.random() < 0.3:
            return f"{street}, {fake.city()}", "single-line without postcode"
        lines = [street, f"{fake.postcode()} {fake.city()}"]
    elif lang == "nl":
        postcode = fake.postcode().replace(" ", "")
        postcode = postcode if rng.random() < 0.3 else f"{postcode[:4]} {postcode[4:]}"
        street = f"{fake.street_name()} {building}"
        if not multiline and rng.random() < 0.4:
            lines = [street, postcode, fake.city()]
        else:
            lines = [street, f"{postcode} {fake.city()}"]
    elif lang == "de":
        lines = [f"{fake.street_name()} {building}", f"{fake.postcode()} {fake.city()}"]
    else:  # cs, pl: Faker's street address already carries the number (and the Polish "ul.")
        lines = [fake.street_address(), f"{fake.postcode()} {fake.city()}"]
    lines = [line.strip() for line in lines]
    if multiline:
        return "\n".join(lines), "multi-line"
    return ", ".join(lines), "single-line"


class Person:
    """A drawn person: first name, surname (as written after an honorific), gender and form."""

    def __init__(self, locale, fake, intl, rng):
        self.gender = rng.choice("mf")
        self.form = "full name"
        source = fake
        if rng.random() < 0.12:
            source, self.form = rng.choice(intl), "international"
        first = source.first_name_male() if self.gender == "m" else source.first_name_female()
        last_of = getattr(source, f"last_name_{'male' if self.gender == 'm' else 'female'}", source.last_name)
        last = last_of()
        if locale == "de_DE" and self.form == "full name" and rng.random() < 0.06:
            last = "von " + last
        if last.split()[0].islower():
            self.form = "particle"
        self.full = f"{first} {last}"
        # Without a first name, a Dutch particle is written with a capital ("de heer Van der Berg").
        self.surname = last[0].upper() + last[1:] if locale == "nl_NL" else last


def organization(locale, fake, rng):
    """(name, form): Faker's company, a firm named after people with a legal form, or one without."""
    lang = LOCALES[locale][0]
    r = rng.random()
    if r < 0.4:
        return fake.company(), "faker"
    surname = getattr(fake, "last_name_male", fake.last_name)
    names = {"A": surname(), "B": surname(), "C": surname(), "T": fake.city() if lang == "en" else ""}
    if r < 0.75:
        names["LF"] = rng.choice(LEGAL_FORMS.get(locale, LEGAL_FORMS.get(lang)))
        return rng.choice(NAMED_FIRMS[lang]).format(**names), "named with legal form"
    return rng.choice(UNFORMED_FIRMS[lang]).format(**names), "without legal form"


def values(locale, fake, intl, rng):
    """placeholder -> (text, form) of one document."""
    lang, currency, iban_country, vat_rate = LOCALES[locale]
    phrases = PHRASES[lang]

    def date(start_year, end_year):
        day = datetime.date(start_year, 1, 1) + datetime.timedelta(days=rng.randrange(365 * (end_year - start_year)))
        style = rng.choice(("long", "medium", "numeric"))
        if style == "numeric":
            pattern = {"en_US": "MM/dd/yyyy", "de_DE": "dd.MM.yyyy", "cs_CZ": "d. M. yyyy", "pl_PL": "dd.MM.yyyy",
                       "nl_NL": "dd-MM-yyyy"}.get(locale, "dd/MM/yyyy")
            return format_date(day, pattern, locale=locale), style
        return format_date(day, format=style, locale=locale), style

    def amount():
        text = format_currency(rng.randrange(1000, 5_000_000) / 100, currency, locale=locale)
        if "\xa0" in text or "\u202f" in text:
            if rng.random() < 0.5:  # typed by hand: plain blanks
                return text.replace("\xa0", " ").replace("\u202f", " "), "plain blanks"
            return text, "no-break blanks"
        return text, "babel"

    if iban_country and rng.random() < 0.5:
        country = iban_country
    else:
        country = rng.choice(IBAN_LENGTHS[rng.choice(sorted(IBAN_LENGTHS))])
    iban = make_iban(country, rng)
    grouped = rng.random() < 0.6
    iban_form = f"{country} {len(iban)} {'grouped' if grouped else 'compact'}"
    people = [Person(locale, fake, intl, rng) for _ in range(4)]
    honorifics = HONORIFICS[lang]
    natid, natid_form, natid_lead = national_id(locale, fake, rng)
    term1, term2 = rng.choice(phrases["terms"])
    vals = {
        "ORG": organization(locale, fake, rng), "ORG2": organization(locale, fake, rng),
        "ADDR1": address(locale, fake, rng, False), "ADDR2": address(locale, fake, rng, False),
        "ADDR3": address(locale, fake, rng, False),
        "ADDRML1": address(locale, fake, rng, True), "ADDRML2": address(locale, fake, rng, True),
        "EMAIL1": (fake.email(), "email"), "EMAIL2": (fake.free_email(), "free email"),
        "PHONE1": phone(locale, fake, rng), "PHONE2": phone(locale, fake, rng),
        "IBAN": (std_iban.format(iban) if grouped else iban, iban_form),
        "CARD": make_card(rng.choice(sorted(CARD_BRANDS)), rng), "NATID": (natid, natid_form),
        "NATIDLEAD": (natid_lead, ""), "IBANLEAD": (rng.choice(IBAN_LEADS[lang]), ""),
        "DATE1": date(2023, 2026), "DATE2": date(2023, 2026), "DATE3": date(2023, 2026), "DATE4": date(2023, 2026),
        "DOB": date(1950, 2004), "AMOUNT1": amount(), "AMOUNT2": amount(), "AMOUNT3": amount(), "VAT": amount(),
        "VATRATE": (vat_rate, ""), "TERM1": (term1, "defined term"), "TERM2": (term2, "defined term"),
        "SUBJECT": (rng.choice(phrases["subject"]), ""), "JOB": (rng.choice(JOBS[lang]), ""),
    }
    for n, p in enumerate(people, 1):
        vals[f"PERSON{n}"] = (p.full, p.form)
        vals[f"SUR{n}"] = (p.surname, "honorific + surname")
        hon, hona, honref, title = honorifics[p.gender]
        vals[f"HON{n}"], vals[f"HONA{n}"] = (rng.choice(hon), ""), (rng.choice(hona), "")
        vals[f"HONREF{n}"], vals[f"TITLE{n}"] = (rng.choice(honref), ""), (rng.choice(title), "")
    return vals


def render(template, lang, vals, rng):
    """Document text with its gold spans and negatives; the language's phrases expand first."""
    phrases = PHRASES[lang]

    def expand(m):
        phrase = phrases.get(m.group(1).lower()) if m.group(1).islower() else None
        if phrase is None:
            return m.group(0)
        return rng.choice(phrase) if isinstance(phrase, tuple) else phrase

    while True:
        expanded = PLACEHOLDER.sub(expand, template)
        if expanded == template:
            break
        template = expanded
    out, spans, negatives, pos, length = [], [], [], 0, 0
    for m in PLACEHOLDER.finditer(template):
        out.append(template[pos:m.start()])
        length += m.start() - pos
        value, form = vals[m.group(1)]
        label = VALUE_LABELS.get(m.group(1))
        if label == NEGATIVE_LABEL:
            negatives.append((length, length + len(value), label, form))
        elif label:
            spans.append((length, length + len(value), label, form))
        out.append(value)
        length += len(value)
        pos = m.end()
    out.append(template[pos:])
    return "".join(out), spans, negatives


def documents(count, seed):
    """`count` documents, cycling through the locales and kinds."""
    rng = random.Random(seed)
    fakers, intl = {}, []
    for name in INTERNATIONAL:
        intl.append(Faker(name))
        intl[-1].seed_instance(seed + 100 + len(intl))
    for i in range(count):
        locale = list(LOCALES)[i % len(LOCALES)]
        kind = KINDS[(i // len(LOCALES)) % len(KINDS)]
        if locale not in fakers:
            fakers[locale] = Faker(locale)
            fakers[locale].seed_instance(seed + len(fakers))
        vals = values(locale, fakers[locale], intl, rng)
        lang = LOCALES[locale][0]
        text, spans, negatives = render(LETTER if kind == "letter" else "{" + kind + "}", lang, vals, rng)
        yield Document(locale, kind, text, spans, negatives)
