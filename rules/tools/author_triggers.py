"""Writes the trigger-phrase rule files triggers.<language>.json and
triggers.global.json: label phrases that introduce a value (an identifier, an
address, a date of birth) and how the value after them is taken."""

from ruledata_common import write

NBSP = "\u00a0"
COLON = ["add-colon", "add-trailing-space"]
ADDRESS = {"type": "address", "maxChars": 120}
EOL = {"type": "to-end-of-line"}
COMPANY_ID = {"type": "company-id-value"}
# A written date at the start of the value: 12. 3. 1985, 12 March 1985, 01/02/1980, 1980-02-01,
# 12 de marzo de 1985, March 12, 1985, 1985. március 12. Never crosses a line end.
_SP = r"[^\S\n]"
BIRTH_DATE = {"type": "match-pattern", "pattern": (
    r"\d{1,2}\.?" + _SP + r"?(?:\d{1,2}\.?|\p{L}+\.?)" + _SP + r"?\d{4}"
    r"|\d{1,2}[/.-]\d{1,2}[/.-]\d{2,4}|\d{4}-\d{2}-\d{2}"
    r"|\d{1,2}" + _SP + r"de" + _SP + r"\p{L}+" + _SP + r"de" + _SP + r"\d{4}"
    r"|\p{L}+" + _SP + r"\d{1,2},?" + _SP + r"\d{4}"
    r"|\d{4}\." + _SP + r"?\p{L}+" + _SP + r"\d{1,2}\.?")}
# A phone number at the start of the value: an optional "+", an optional area
# code in brackets, then digit groups joined by one blank, ".", "-", "/" or a
# bracketed group. It ends at the last digit, so a "|", an e-mail address or
# the next line after the number stays out; a full stop after it is not taken.
PHONE = {"type": "match-pattern", "pattern": (
    r"\+?" + _SP + r"?(?:\(\d{1,4}\)" + _SP + r"?)?\d+"
    r"(?:(?:" + _SP + r"|[.\-/]|" + _SP + r"?\(\d{1,4}\)" + _SP + r"?)\d+){0,6}")}
# An IBAN at the start of the value: country, check digits, then groups of
# four with an optional blank and a short last group, up to 34 characters; a
# full stop or a word after it stays out.
IBAN = {"type": "match-pattern", "pattern": (
    r"[A-Z]{2}\d{2}(?:" + _SP + r"?[\dA-Z]{4}){2,7}(?:" + _SP + r"?[\dA-Z]{1,3})?(?!\w)")}
# An account value that is only the head of an IBAN ("Konto DE89 3704 ...":
# the value word is "DE89") or a compact IBAN is refused, so that the IBAN row
# takes the IBAN whole, as an IBAN, and the account word never cuts it in two
# (a trigger finding outranks a regex one). The check runs on one word with the
# linear-time engine, so it is written as the shapes that are not an IBAN:
# a first or second character that is no capital, a third or fourth that is
# no digit, fewer than four characters, or more after a run of capitals and
# digits than one closing punctuation mark.
NOT_IBAN = [{"type": "matches-pattern", "pattern": (
    r"^(?:[^A-Z]|.[^A-Z]|..\D|...\D|.{0,3}$|.{4}[\dA-Z]*(?:[^\dA-Z.,;:]|[.,;:].))")}]
# A tax, social security or personal number at the start of the value, taken
# by its shape instead of by one word, so that a number written in groups
# ("12 345 678 901", "123 456 789", "QQ 12 34 56 C") is taken whole: an
# optional country prefix, capitals, digits and the separators ". - /", blanks
# only before a digit, an optional single final letter; it never ends inside
# a number, so "VAT 23 100,00" gives only "23", which the length check drops.
NUMBER = {"type": "match-pattern", "pattern": (
    r"(?:[A-Z]{2}" + _SP + r"?)?[\dA-Z]?\d(?:[\dA-Z.\-/]|" + _SP + r"(?=\d))*[\dA-Z](?:" + _SP
    + r"[A-Z](?!\w))?(?![,.]?\d)(?!\w)")}
NUMBER_CHECKS = [{"type": "has-digits"}, {"type": "min-length", "min": 8}]
PHONE_CHECKS = [{"type": "min-length", "min": 6}]
# A French social security number (NIR) at the start of the value: sex, year,
# month, department (2A and 2B for Corsica), commune, order number and the
# optional two-digit key, compact or in the usual blank-separated groups. A
# fixed word count would run past a compact number into the next words
# ("..., demeurant 12, rue ...").
NIR = {"type": "match-pattern", "pattern": (
    r"[1-478]" + _SP + r"?\d{2}" + _SP + r"?(?:0[1-9]|1[0-2]|[2-9]\d)" + _SP + r"?(?:\d{2}|2[AB])" + _SP
    + r"?\d{3}" + _SP + r"?\d{3}(?:" + _SP + r"?\d{2})?(?!\w)")}
PARCEL = [{"type": "matches-pattern", "pattern": r"^\d{1,6}(?:/\d{1,5})?$"}]
DIGITS = [{"type": "has-digits"}]
NAME_CHECKS = [{"type": "starts-uppercase"}, {"type": "no-digits"}, {"type": "min-length", "min": 3}]


def words(n):
    return {"type": "n-words", "count": n}


def group(gid, label, phrases, strategy, validations=None, extensions=COLON, include=None):
    g = {"id": gid, "triggers": phrases, "label": label, "strategy": strategy}
    if validations:
        g["validations"] = validations
    if extensions:
        g["extensions"] = extensions
    if include is not None:
        g["includeTrigger"] = include
    return g


# Address labels are taken only in their label form ("adresa:"), never as a bare word of prose.
ADDRESS_LABELS = {
    "cs": ["adresa", "sídlo", "trvalé bydliště", "bydliště"],
    "sk": ["adresa", "sídlo", "bydlisko"],
    "de": ["Anschrift", "Adresse", "Sitz", "Wohnort"],
    "en": ["address", "registered address", "home address", "mailing address"],
    "pt-br": ["endereço", "sede"],
    "es": ["domicilio", "dirección"],
    "hu": ["lakcím", "székhely", "cím"],
    "it": ["indirizzo", "sede legale", "residenza"],
    "pl": ["adres", "adres zamieszkania", "siedziba"],
    "ro": ["adresa", "domiciliu", "sediu"],
    "sv": ["adress", "postadress", "säte"],
}


def address_label_group(lang):
    return group(f"{lang}-address-label", "address", colon_forms(ADDRESS_LABELS[lang]), ADDRESS, extensions=None)


def colon_forms(words_):
    out = []
    for w in words_:
        out += [f"{w} :", f"{w}:", f"{w}{NBSP}:"]
    return out


TRIGGERS = {
    "cs": [
        group("cs-ico", "registration number", ["IČO", "IČ", "identifikační číslo", "identifikační číslo osoby"],
              COMPANY_ID, DIGITS),
        group("cs-dic", "tax identification number", ["DIČ", "daňové identifikační číslo"], words(1), DIGITS),
        group("cs-rc", "birth number", ["rodné číslo", "r.č.", "RČ", "r. č."], words(1), DIGITS),
        group("cs-birth", "date of birth", ["datum narození", "narozen", "narozena", "nar.", "narozen dne",
                                            "narozena dne"], BIRTH_DATE, DIGITS),
        group("cs-address-psc", "address", ["PSČ"], words(2), extensions=["add-colon", "add-trailing-space"]),
        group("cs-address", "address", ["bytem", "trvale bytem", "se sídlem", "trvalý pobyt",
                                         "místo podnikání", "doručovací adresa"], ADDRESS),
        group("cs-account", "bank account number", ["číslo účtu", "č. ú.", "č.ú.", "bankovní účet"], words(1),
              DIGITS),
        group("cs-iban", "iban", ["IBAN"], IBAN, DIGITS),
        group("cs-op", "identity card number", ["číslo OP", "číslo občanského průkazu", "OP č."], words(1),
              DIGITS),
        group("cs-passport", "passport number", ["číslo pasu", "cestovní pas č."], words(1), DIGITS),
        group("cs-phone", "phone number", ["tel", "tel.", "telefon", "mobil", "tel. č."], PHONE, PHONE_CHECKS),
        group("cs-parcel", "land parcel", ["parc. č.", "parcela č.", "pozemek parc. č.", "p. č."], words(1), PARCEL),
        group("cs-case", "case number", ["č. j.", "čj.", "spisová značka", "sp. zn."], EOL, DIGITS),
        group("cs-person", "person", ["jméno a příjmení", "zastoupená", "zastoupen", "jednatel", "jednající"],
              {"type": "to-next-comma", "stopWords": ["a", "nebo", "jako"]}, NAME_CHECKS),
    ],
    "sk": [
        group("sk-ico", "registration number", ["IČO", "identifikačné číslo"], COMPANY_ID, DIGITS),
        group("sk-dic", "tax identification number", ["DIČ", "IČ DPH"], words(1), DIGITS),
        group("sk-rc", "birth number", ["rodné číslo", "r.č.", "RČ"], words(1), DIGITS),
        group("sk-birth", "date of birth", ["dátum narodenia", "narodený", "narodená", "nar."], BIRTH_DATE, DIGITS),
        group("sk-address-psc", "address", ["PSČ"], words(2)),
        group("sk-address", "address", ["bytom", "trvale bytom", "so sídlom", "trvalý pobyt"],
              ADDRESS),
        group("sk-account", "bank account number", ["číslo účtu", "č. ú.", "bankový účet"], words(1), DIGITS),
        group("sk-iban", "iban", ["IBAN"], IBAN, DIGITS),
        group("sk-op", "identity card number", ["číslo OP", "číslo občianskeho preukazu"], words(1), DIGITS),
        group("sk-phone", "phone number", ["tel", "tel.", "telefón", "mobil"], PHONE, PHONE_CHECKS),
        group("sk-parcel", "land parcel", ["parc. č.", "parcela č.", "p. č."], words(1), PARCEL),
        group("sk-case", "case number", ["č. k.", "sp. zn.", "spisová značka"], EOL, DIGITS),
        group("sk-person", "person", ["meno a priezvisko", "zastúpený", "zastúpená", "konateľ"],
              {"type": "to-next-comma", "stopWords": ["a", "alebo", "ako"]}, NAME_CHECKS),
    ],
    "de": [
        group("de-hrb", "registration number", ["HRB", "HRA", "Handelsregisternummer", "Registernummer"],
              COMPANY_ID, DIGITS),
        group("de-steuer", "tax identification number", ["Steuernummer", "Steuer-Nr.", "St.-Nr.",
                                                         "Steueridentifikationsnummer", "Steuer-ID",
                                                         "USt-IdNr.", "USt-ID"], words(1), DIGITS),
        group("de-birth", "date of birth", ["geboren am", "geb.", "Geburtsdatum", "geboren"], BIRTH_DATE, DIGITS),
        group("de-address", "address", ["wohnhaft in", "wohnhaft", "mit Sitz in"],
              ADDRESS),
        group("de-iban", "iban", ["IBAN"], IBAN, DIGITS),
        group("de-account", "bank account number", ["Kontonummer", "Konto-Nr.", "Konto"], words(1), DIGITS),
        group("de-id", "identity card number", ["Personalausweisnummer", "Ausweisnummer", "Personalausweis-Nr."],
              words(1), DIGITS),
        group("de-passport", "passport number", ["Reisepassnummer", "Pass-Nr."], words(1), DIGITS),
        group("de-sv", "social security number", ["Sozialversicherungsnummer", "SV-Nummer",
                                                   "Rentenversicherungsnummer"], words(1), DIGITS),
        group("de-phone", "phone number", ["Tel.", "Telefon", "Mobil", "Handy", "Fax", "Telefonnummer", "Mobilnummer",
                                           "Handynummer", "erreichbar unter"], PHONE, PHONE_CHECKS),
        group("de-parcel", "land parcel", ["Flurstück", "Flurstück Nr.", "Flst."], words(1), PARCEL),
        group("de-case", "case number", ["Aktenzeichen", "Az.", "Geschäftszeichen"], EOL, DIGITS),
        group("de-person", "person", ["vertreten durch", "Geschäftsführer", "Inhaber"],
              {"type": "to-next-comma", "stopWords": ["und", "oder", "als"]}, NAME_CHECKS),
    ],
    "en": [
        group("en-jurisdiction", "address", ["State of", "Commonwealth of", "District of", "Territory of"],
              {"type": "to-next-comma", "maxLength": 30,
               "stopWords": ["or", "and", "in", "sitting", "shall", "that", "which", "without", "for", "to"]},
              [{"type": "starts-uppercase"}], ["normalize-spaces"], True),
        group("en-company-number", "registration number", ["company number", "company no.", "company no",
                                                            "registration number", "registered number"],
              COMPANY_ID, DIGITS),
        group("en-tax", "tax identification number", ["EIN", "TIN", "tax ID", "tax identification number",
                                                      "VAT number", "VAT no.", "UTR"], words(1), DIGITS),
        group("en-ssn", "social security number", ["SSN", "social security number", "social security no.",
                                                   "National Insurance number", "NI number"], words(1), DIGITS),
        group("en-birth", "date of birth", ["date of birth", "DOB", "D.O.B.", "born on", "born"], BIRTH_DATE,
              DIGITS),
        group("en-address", "address", ["residing at", "resident at", "registered office at",
                                        "with its registered office at", "located at", "principal office at"],
              ADDRESS),
        group("en-account", "bank account number", ["account number", "account no.", "acct no.", "sort code"],
              words(1), DIGITS),
        group("en-iban", "iban", ["IBAN"], IBAN, DIGITS),
        group("en-passport", "passport number", ["passport number", "passport no.", "passport no"], words(1),
              DIGITS),
        group("en-id", "identity card number", ["ID card number", "identity card no.", "driver's license number",
                                                "driving licence number"], words(1), DIGITS),
        group("en-phone", "phone number", ["phone", "tel", "tel.", "telephone", "mobile", "cell", "fax",
                                           "phone number", "mobile is", "mobile number", "phone number is"], PHONE,
              PHONE_CHECKS),
        group("en-case", "case number", ["case no.", "case number", "docket no.", "claim no."], EOL, DIGITS),
        group("en-person", "person", ["attention", "attn", "attn.", "represented by", "signed by"],
              {"type": "to-next-comma", "stopWords": ["and", "or", "as", "on"]}, NAME_CHECKS),
    ],
    "pt-br": [
        group("br-cnpj", "registration number", ["CNPJ", "CNPJ/MF", "CNPJ nº", "inscrita no CNPJ",
                                                 "inscrita no CNPJ sob o nº"], COMPANY_ID,
              DIGITS + [{"type": "valid-id", "validator": "br.cnpj"}]),
        group("br-cpf", "tax identification number", ["CPF", "CPF/MF", "CPF nº", "inscrito no CPF",
                                                      "inscrito no CPF sob o nº"], words(1),
              DIGITS + [{"type": "valid-id", "validator": "br.cpf"}]),
        group("br-rg", "identity card number", ["RG", "RG nº", "carteira de identidade", "cédula de identidade"],
              words(1), DIGITS),
        group("br-birth", "date of birth", ["data de nascimento", "nascido em", "nascida em"], BIRTH_DATE, DIGITS),
        group("br-address", "address", ["residente e domiciliado", "residente e domiciliada", "residente em",
                                        "com sede em", "com sede na", "domiciliado em"], ADDRESS),
        group("br-cep", "address", ["CEP"], words(1), DIGITS),
        group("br-account", "bank account number", ["conta corrente", "conta nº", "agência"], words(1), DIGITS),
        group("br-phone", "phone number", ["tel", "tel.", "telefone", "celular"], PHONE, PHONE_CHECKS),
        group("br-pis", "social security number", ["PIS", "PIS/PASEP", "NIT"], words(1), DIGITS),
        group("br-case", "case number", ["processo nº", "processo n.", "autos nº"], EOL, DIGITS),
        group("br-person", "person", ["representada por", "neste ato representada por"],
              {"type": "to-next-comma", "stopWords": ["e", "ou"]}, NAME_CHECKS),
    ],
    "es": [
        group("es-nif", "tax identification number", ["NIF", "CIF", "N.I.F.", "C.I.F.", "RFC", "CUIT", "RUT"],
              words(1), DIGITS),
        group("es-dni", "national identification number", ["DNI", "D.N.I.", "NIE", "N.I.E.", "CURP"], words(1),
              DIGITS),
        group("es-birth", "date of birth", ["fecha de nacimiento", "nacido el", "nacida el"], BIRTH_DATE, DIGITS),
        group("es-address", "address", ["con domicilio en", "domiciliado en", "domiciliada en", "con sede en"],
              ADDRESS),
        group("es-iban", "iban", ["IBAN"], IBAN, DIGITS),
        group("es-account", "bank account number", ["número de cuenta", "cuenta bancaria", "CLABE"], words(1),
              DIGITS),
        group("es-passport", "passport number", ["pasaporte", "pasaporte n.º", "número de pasaporte"], words(1),
              DIGITS),
        group("es-ss", "social security number", ["número de la Seguridad Social", "NSS", "NUSS"], words(1),
              DIGITS),
        group("es-phone", "phone number", ["tel", "tel.", "teléfono", "móvil", "celular", "número de teléfono",
                                           "móvil es el", "teléfono es el"], PHONE, PHONE_CHECKS),
        group("es-person", "person", ["representada por", "en nombre de"],
              {"type": "to-next-comma", "stopWords": ["y", "o", "como"]}, NAME_CHECKS),
    ],
    "fr": [
        group("fr-siren", "registration number", ["SIREN", "SIRET", "RCS", "immatriculée au RCS"], COMPANY_ID,
              DIGITS),
        group("fr-tva", "tax identification number", ["TVA intracommunautaire", "numéro de TVA", "N° TVA",
                                                      "numéro fiscal"], words(1), DIGITS),
        group("fr-nir", "social security number", ["numéro de sécurité sociale", "NIR", "n° de sécurité sociale"],
              NIR, DIGITS),
        group("fr-birth", "date of birth", ["né le", "née le", "date de naissance"], BIRTH_DATE, DIGITS),
        group("fr-address-headings", "address", colon_forms(["adresse", "domicile", "siège social"]), ADDRESS,
              extensions=None),
        group("fr-address", "address", ["demeurant", "demeurant à", "domicilié à", "domiciliée à",
                                        "dont le siège social est situé", "ayant son siège social"], ADDRESS),
        group("fr-postal", "address", colon_forms(["code postal", "CP"]), words(1), DIGITS, extensions=None),
        group("fr-iban", "iban", ["IBAN"], IBAN, DIGITS),
        # a letter head writes "Tél. 01 88 97 92 79" without a colon as often as with one
        group("fr-phone", "phone number",
              ["tél", "tél.", "téléphone"] + colon_forms(["tél", "tél.", "téléphone", "portable", "mobile"]),
              PHONE, PHONE_CHECKS, extensions=None),
        group("fr-passport", "passport number", ["passeport n°", "numéro de passeport"], words(1), DIGITS),
        group("fr-id", "identity card number", ["carte d'identité n°", "CNI"], words(1), DIGITS),
        group("fr-person", "person", ["représentée par", "en la personne de"],
              {"type": "to-next-comma", "stopWords": ["et", "ou", "en"]}, NAME_CHECKS),
    ],
    "hu": [
        group("hu-cegjegyzek", "registration number", ["cégjegyzékszám", "Cg."], COMPANY_ID, DIGITS),
        group("hu-adoszam", "tax identification number", ["adószám", "adóazonosító jel"], words(1), DIGITS),
        group("hu-taj", "social security number", ["TAJ szám", "TAJ"], words(3), DIGITS),
        group("hu-birth", "date of birth", ["született", "szül.", "születési idő"], BIRTH_DATE, DIGITS),
        group("hu-address", "address", ["lakik"], ADDRESS),
        group("hu-account", "bank account number", ["bankszámlaszám", "számlaszám"], words(1), DIGITS),
        group("hu-phone", "phone number", ["tel", "tel.", "telefon"], PHONE, PHONE_CHECKS),
        group("hu-id", "identity card number", ["személyi igazolvány szám", "szig. szám"], words(1), DIGITS),
        group("hu-person", "person", ["képviseli", "anyja neve"],
              {"type": "to-next-comma", "stopWords": ["és", "vagy"]}, NAME_CHECKS),
    ],
    "it": [
        group("it-cf", "tax identification number", ["codice fiscale", "C.F.", "cod. fisc.", "partita IVA",
                                                     "P.IVA", "P. IVA"], words(1)),
        group("it-rea", "registration number", ["REA", "numero REA"], COMPANY_ID, DIGITS),
        group("it-birth", "date of birth", ["nato il", "nata il", "data di nascita"], BIRTH_DATE, DIGITS),
        group("it-address", "address", ["residente in", "con sede in", "domiciliato in", "domiciliata in"], ADDRESS),
        group("it-iban", "iban", ["IBAN"], IBAN, DIGITS),
        group("it-phone", "phone number", ["tel", "tel.", "telefono", "cellulare", "cell.", "numero di telefono",
                                           "cellulare è", "telefono è"], PHONE, PHONE_CHECKS),
        group("it-id", "identity card number", ["carta d'identità n.", "documento n."], words(1), DIGITS),
        group("it-person", "person", ["rappresentata da", "in persona di"],
              {"type": "to-next-comma", "stopWords": ["e", "o"]}, NAME_CHECKS),
    ],
    "pl": [
        group("pl-krs", "registration number", ["KRS", "REGON", "nr KRS"], COMPANY_ID, DIGITS),
        group("pl-nip", "tax identification number", ["NIP", "nr NIP"], words(1), DIGITS),
        group("pl-pesel", "national identification number", ["PESEL", "nr PESEL"], words(1), DIGITS),
        group("pl-birth", "date of birth", ["data urodzenia", "urodzony", "urodzona", "ur."], BIRTH_DATE, DIGITS),
        group("pl-address", "address", ["zamieszkały", "zamieszkała", "z siedzibą w", "zamieszkały w",
                                        "zamieszkała w"], ADDRESS),
        group("pl-account", "bank account number", ["nr rachunku", "numer rachunku", "rachunek bankowy", "nr konta",
                                                   "numer konta", "nr konta bankowego", "numer konta bankowego"],
              words(1), DIGITS),
        group("pl-iban", "iban", ["IBAN"], IBAN, DIGITS),
        group("pl-id", "identity card number", ["dowód osobisty", "nr dowodu osobistego", "seria i numer"],
              words(2), DIGITS),
        group("pl-passport", "passport number", ["paszport", "nr paszportu"], words(1), DIGITS),
        group("pl-phone", "phone number", ["tel", "tel.", "telefon", "tel. kom."], PHONE, PHONE_CHECKS),
        group("pl-parcel", "land parcel", ["działka nr", "działka ewidencyjna nr", "dz. nr"], words(1), PARCEL),
        group("pl-case", "case number", ["sygn. akt", "sygnatura akt"], EOL, DIGITS),
        group("pl-person", "person", ["reprezentowana przez", "w imieniu której działa"],
              {"type": "to-next-comma", "stopWords": ["i", "oraz", "lub"]}, NAME_CHECKS),
    ],
    "ro": [
        group("ro-cui", "registration number", ["CUI", "CIF", "nr. de ordine în registrul comerțului", "J"],
              COMPANY_ID, DIGITS),
        group("ro-cnp", "national identification number", ["CNP", "cod numeric personal"], words(1), DIGITS),
        group("ro-birth", "date of birth", ["născut la", "născută la", "data nașterii"], BIRTH_DATE, DIGITS),
        group("ro-address", "address", ["domiciliat în", "domiciliată în", "cu sediul în"], ADDRESS),
        group("ro-iban", "iban", ["IBAN", "cont IBAN"], IBAN, DIGITS),
        group("ro-id", "identity card number", ["CI seria", "carte de identitate seria", "B.I."], words(2), DIGITS),
        group("ro-phone", "phone number", ["tel", "tel.", "telefon"], PHONE, PHONE_CHECKS),
        group("ro-person", "person", ["reprezentată de", "reprezentat de"],
              {"type": "to-next-comma", "stopWords": ["și", "sau"]}, NAME_CHECKS),
    ],
    "sv": [
        group("sv-orgnr", "registration number", ["org.nr", "org. nr", "organisationsnummer"], COMPANY_ID,
              DIGITS),
        group("sv-pnr", "national identification number", ["personnummer", "pers.nr"], words(1), DIGITS),
        group("sv-birth", "date of birth", ["född", "födelsedatum"], BIRTH_DATE, DIGITS),
        group("sv-address", "address", ["bosatt på", "med säte i"], ADDRESS),
        group("sv-account", "bank account number", ["kontonummer", "bankgiro", "plusgiro"], words(1), DIGITS),
        group("sv-iban", "iban", ["IBAN"], IBAN, DIGITS),
        group("sv-phone", "phone number", ["tel", "tel.", "telefon", "mobil"], PHONE, PHONE_CHECKS),
        group("sv-person", "person", ["företrädd av", "genom"],
              {"type": "to-next-comma", "stopWords": ["och", "eller"]}, NAME_CHECKS),
    ],
    "global": [
        group("swift-bic", "bank account number", ["SWIFT code", "BIC code", "SWIFT", "BIC"], words(1),
              [{"type": "matches-pattern", "pattern": r"^[A-Z]{6}[A-Z0-9]{2}(?:[A-Z0-9]{3})?$"}], ["add-colon"]),
        group("us-aba-routing", "bank account number", ["ABA", "ABA routing number", "routing number", "RTN",
                                                        "routing no.", "ABA no."], words(1),
              DIGITS + [{"type": "valid-id", "validator": "us.rtn"}], ["add-colon"]),
        group("global-iban", "iban", ["IBAN", "IBAN No.", "IBAN number", "IBAN code"], IBAN, DIGITS,
              ["add-colon"]),
        group("global-vat", "tax identification number", ["VAT ID", "VAT Reg. No.", "EU VAT", "VAT"], words(1),
              DIGITS, ["add-colon"]),
        # The Dutch citizen service number (nine digits, sometimes as 1234.56.789); Dutch has no
        # trigger file of its own, and the eleven-test keeps other nine-digit numbers out.
        group("nl-bsn", "national identification number", ["BSN", "BSN-nummer", "burgerservicenummer"],
              {"type": "match-pattern", "pattern": r"\d{4}\.?\d{2}\.?\d{3}(?!\w)"},
              DIGITS + [{"type": "valid-id", "validator": "nl.bsn"}], ["add-colon"]),
    ],
}


# Name fields of forms ("Jméno:", "Name:"): the rest of the line, when it reads like a name.
NAME_LABELS = {
    "cs": ["jméno", "příjmení", "jméno a příjmení", "Jméno", "Příjmení", "Jméno a příjmení"],
    "sk": ["meno", "priezvisko", "meno a priezvisko", "Meno", "Priezvisko", "Meno a priezvisko"],
    "de": ["Name", "Vorname", "Nachname", "Familienname", "Vor- und Nachname"],
    "en": ["Name", "Full name", "Full Name", "Printed name", "Print name"],
    "pt-br": ["Nome", "Nome completo", "nome completo"],
    "es": ["Nombre", "Apellidos", "Nombre y apellidos", "Nombre completo"],
    "fr": ["Nom", "Prénom", "Nom et prénom", "Nom de famille"],
    "hu": ["Név", "Születési név", "Anyja neve"],
    "it": ["Nome", "Cognome", "Nome e cognome"],
    "pl": ["Imię", "Nazwisko", "Imię i nazwisko"],
    "ro": ["Nume", "Prenume", "Nume și prenume"],
    "sv": ["Namn", "Förnamn", "Efternamn"],
}
NAME_FIELD_CHECKS = NAME_CHECKS + [{"type": "max-length", "max": 30}]

# Further identifier groups per language.
MORE = {
    "cs": [
        group("cs-registry-insert", "registration number", ["vložka", "vl.", "oddíl C, vložka", "oddíl B, vložka"],
              words(1), DIGITS),
        group("cs-land-register", "land parcel", ["list vlastnictví", "LV č.", "na LV"], words(1), DIGITS),
        group("cs-insured", "birth number", ["číslo pojištěnce", "č. pojištěnce"], words(1), DIGITS),
        group("cs-id-document", "identity card number", ["číslo dokladu", "č. dokladu", "číslo průkazu"], words(1),
              DIGITS),
        group("cs-account-long", "bank account number", ["číslo bankovního účtu", "bankovní spojení"], words(1),
              DIGITS),
    ],
    "sk": [
        group("sk-registry-insert", "registration number", ["vložka", "vložka č.", "oddiel Sro, vložka"], words(1),
              DIGITS),
        group("sk-land-register", "land parcel", ["list vlastníctva", "LV č."], words(1), DIGITS),
        group("sk-passport", "passport number", ["číslo pasu", "cestovný pas č."], words(1), DIGITS),
        group("sk-insured", "birth number", ["číslo poistenca"], words(1), DIGITS),
    ],
    "de": [
        group("de-hrb-court", "registration number", ["eingetragen im Handelsregister unter", "HRB-Nr."], words(2),
              DIGITS),
        group("de-land-register", "land parcel", ["Grundbuch von", "Grundbuchblatt", "Blatt"], words(1), PARCEL),
    ],
    "en": [
        group("en-ein", "tax identification number", ["Employer Identification Number", "Federal Tax ID",
                                                      "TIN number"], words(1), DIGITS),
        group("en-nhs", "national identification number", ["NHS number", "NHS no."], words(3), DIGITS),
        group("en-land", "land parcel", ["Parcel ID", "Parcel No.", "APN", "Title number"], words(1), DIGITS),
    ],
    "pt-br": [
        group("br-oab", "registration number", ["OAB", "OAB/SP", "OAB/RJ", "inscrito na OAB"], words(1), DIGITS),
        group("br-ie", "tax identification number", ["Inscrição Estadual", "Inscrição Municipal", "I.E."],
              words(1), DIGITS),
        group("br-matricula", "land parcel", ["matrícula nº", "matrícula n.", "matrícula"], words(1), DIGITS),
        group("br-passport", "passport number", ["passaporte", "passaporte nº"], words(1), DIGITS),
    ],
    "es": [
        group("es-registry", "registration number", ["Registro Mercantil", "hoja", "inscripción"], words(2),
              DIGITS),
        group("es-cadastre", "land parcel", ["referencia catastral", "finca registral"], words(1), DIGITS),
    ],
    "fr": [
        group("fr-cadastre", "land parcel", ["parcelle cadastrée", "section cadastrale", "cadastrée section"],
              words(2), DIGITS),
        group("fr-case", "case number", ["RG n°", "numéro RG", "affaire n°"], EOL, DIGITS),
    ],
    "hu": [
        group("hu-helyrajzi", "land parcel", ["helyrajzi szám", "hrsz.", "hrsz"], words(1), PARCEL),
        group("hu-passport", "passport number", ["útlevélszám", "útlevél száma"], words(1), DIGITS),
    ],
    "it": [
        group("it-catasto", "land parcel", ["foglio", "particella", "mappale"], words(1), DIGITS),
        group("it-passport", "passport number", ["passaporto n.", "numero di passaporto"], words(1), DIGITS),
    ],
    "pl": [
        group("pl-kw", "land parcel", ["księga wieczysta", "KW nr", "nr KW"], words(1), DIGITS),
    ],
    "ro": [
        group("ro-cf", "land parcel", ["carte funciară", "CF nr.", "nr. cadastral"], words(1), DIGITS),
        group("ro-passport", "passport number", ["pașaport nr.", "numărul pașaportului"], words(1), DIGITS),
    ],
    "sv": [
        group("sv-fastighet", "land parcel", ["fastighetsbeteckning"], words(2), DIGITS),
        group("sv-passport", "passport number", ["passnummer"], words(1), DIGITS),
    ],
}

for _lang in ADDRESS_LABELS:
    TRIGGERS[_lang].append(address_label_group(_lang))
for _lang in NAME_LABELS:
    TRIGGERS[_lang].append(group(f"{_lang}-name-label", "person", colon_forms(NAME_LABELS[_lang]), EOL,
                                 NAME_FIELD_CHECKS, extensions=None))
    TRIGGERS[_lang].extend(MORE[_lang])


# Identifier groups whose value is taken by its shape (NUMBER) instead of one word.
NUMBER_GROUPS = {"global-vat", "en-tax", "en-ein", "de-steuer", "fr-tva", "pl-nip", "cs-dic", "sk-dic", "hu-adoszam",
                 "en-ssn", "pl-pesel", "ro-cnp", "sv-pnr"}
# Polish account numbers (NRB): two check digits and six groups of four,
# taken whole; any other value is one word, as for the other account groups.
PL_ACCOUNT = {"type": "match-pattern", "pattern": r"\d{2}(?:" + _SP + r"?\d{4}){6}(?!\w)|\S+"}

for _lang, _groups in TRIGGERS.items():
    for _g in _groups:
        if _g["id"] in NUMBER_GROUPS:
            _g["strategy"] = NUMBER
            _g["validations"] = NUMBER_CHECKS
        elif _g["label"] == "bank account number" and _g["strategy"] == words(1) and _lang != "global":
            _g["validations"] = _g.get("validations", []) + NOT_IBAN
            if _g["id"] == "pl-account":
                _g["strategy"] = PL_ACCOUNT


# A salutation or honorific before a name ("Sehr geehrter Herr Krüger", "Sr. Pablo Ruiz"): the name words
# that follow it, capitalised, with the particles of surnames between them. An honorific alone says
# nothing about a name that is in no list, so the value must look like a name on its own.
_PARTICLE = r"(?:van|von|de|der|den|du|da|di|del|della|dos|das|le|la|ter|ten|zu|y|'t|’t|Ó|Ní|Nic|Uí|Mac)"
_NAME_WORD = r"\p{Lu}(?:\p{Ll}|['’]\p{Lu})[\p{L}'’]*(?:-\p{Lu}\p{Ll}[\p{L}'’]*)?"
_NAMED = "(?:" + _PARTICLE + _SP + "+)*" + _NAME_WORD


def honorific_name(words):
    """The value after an honorific: one name word and up to `words` more."""
    return {"type": "match-pattern",
            "pattern": _NAMED + "(?:" + _SP + "+" + _NAMED + "){0,%d}(?![\\w'’-])" % words}


# German capitalises every noun, so a name after "Herr" takes one word more at most ("Herr Müller Ihnen").
HONORIFIC_WORDS = {"de": 1}
HONORIFICS = {
    "cs": ["pan", "pane", "paní", "pana", "panu", "panem", "paním", "slečna"],
    "sk": ["pán", "pani", "pána", "pánovi", "pánom", "slečna"],
    "de": ["Herr", "Herrn", "Frau"],
    "en": ["Mr", "Mr.", "Mrs", "Mrs.", "Ms", "Ms.", "Miss", "Mx"],
    "pt-br": ["Sr.", "Sra.", "Srta.", "Senhor", "Senhora", "Dona"],
    "es": ["Sr.", "Sra.", "Srta.", "Don", "Doña", "Dña.", "señor", "señora"],
    "fr": ["Monsieur", "Madame", "Mademoiselle", "Mme", "Mme.", "Mlle", "Mlle."],
    "it": ["Sig.", "Sig.ra", "Sig.na", "Signor", "Signora", "Dott.", "Dott.ssa", "Avv.", "Ing."],
    "pl": ["Pan", "Panie", "Pani", "Pana", "Panem", "Panią", "Panu"],
    "ro": ["domnul", "doamna", "dl.", "dna."],
    "sv": [],
    # Dutch has no trigger file of its own; its honorifics are read with every language.
    "global": ["de heer", "heer", "mevrouw", "dhr.", "mevr.", "meneer", "juffrouw"],
}
for _lang, _words in HONORIFICS.items():
    if _words:
        TRIGGERS[_lang].append(group(f"{_lang}-honorific-person", "person", _words,
                                     honorific_name(HONORIFIC_WORDS.get(_lang, 2)), NAME_CHECKS,
                                     extensions=None))


# A trade or a firm's kind before the owner's name ("Bäckerei Preiß", "Talleres González", "Kancelaria
# Nowak"): the name words after it, the trade word included in the organisation.
FIRM_PREFIXES = {
    "cs": ["Pekárna", "Stavby", "Advokátní kancelář", "Autoservis", "Truhlářství", "Řeznictví"],
    "sk": ["Pekáreň", "Advokátska kancelária", "Autoservis"],
    "de": ["Bäckerei", "Autohaus", "Kanzlei", "Metzgerei", "Schreinerei", "Tischlerei", "Praxis", "Apotheke"],
    "en": [],
    "pt-br": ["Padaria", "Escritório", "Oficina"],
    "es": ["Talleres", "Hermanos", "Construcciones", "Panadería", "Despacho", "Bufete", "Farmacia"],
    "fr": ["Cabinet", "Boulangerie", "Garage", "Pharmacie", "Étude", "Établissements", "Ets"],
    "hu": [],
    "it": ["Studio", "Fratelli", "Panificio", "Officina", "Farmacia", "Ditta"],
    "pl": ["Grupa", "Kancelaria", "Zakład Stolarski", "Zakład", "Piekarnia", "Apteka"],
    "ro": [],
    "sv": [],
    "global": ["Bakkerij", "Advocatenkantoor", "Garagebedrijf", "Apotheek"],
}
for _lang, _words in FIRM_PREFIXES.items():
    if _words:
        TRIGGERS[_lang].append(group(f"{_lang}-firm-prefix-organization", "organization", _words,
                                     honorific_name(0 if _lang == "de" else 1), NAME_CHECKS, extensions=None,
                                     include=True))


# A firm signed or acted for ("Signed for Porter, Clark and Jones by", "Namens Steenbeek & Janssen:"): two to
# four capitalised names after the phrase joined by commas, "and" or "&", or one double-barrelled name
# ("Goodwin-Khan"). A person acted for ("on behalf of John Smith") has no joiner and is left to the names.
_JOINED = "(?:," + _SP + "+|" + _SP + "+(?:and|&|en|und|et|e|y|i)" + _SP + "+)"
PARTY_NAME = {"type": "match-pattern",
              "pattern": "(?:" + _NAMED + "(?:" + _JOINED + _NAMED + "){1,3}|\\p{Lu}\\p{Ll}+-\\p{Lu}\\p{Ll}+)"
                         "(?![\\w'’-])"}
ACTING_FOR = {
    "en": ["signed for", "for and on behalf of", "on behalf of"],
    "de": ["im Namen von", "im Namen der"],
    "fr": ["pour le compte de", "au nom de"],
    "it": ["per conto di", "a nome di"],
    "pl": ["w imieniu"],
    "global": ["namens", "ondertekend namens"],
}
for _lang, _words in ACTING_FOR.items():
    TRIGGERS[_lang].append(group(f"{_lang}-acting-for-firm", "organization", _words, PARTY_NAME,
                                 NAME_CHECKS, extensions=None))


# A contract's party named as a firm of three or four partners ("made between Elliott, Anderson and Jones,
# whose registered office"): single capitalised names, the first ones set off by commas and the last joined by
# "and" or "&", followed by what describes a party (its office, its registration, its defined term in
# brackets), so that "between Paris, London and Berlin" stays a list of places. Two names ("between John
# Smith and Acme") stay with the names and the legal forms.
PARTNERS_NAME = {"type": "match-pattern",
                 "pattern": _NAMED + "(?:," + _SP + "+" + _NAMED + "){1,2},?" + _SP + "+(?:and|&)" + _SP + "+"
                            + _NAMED + "(?=" + _SP + "*(?:,(?:" + _SP + "+(?:whose|having|registered|incorporated|"
                            "a company|a firm|a partnership)\\b)|\\())"}
TRIGGERS["en"].append(group("en-party-partners-firm", "organization", ["between"], PARTNERS_NAME, NAME_CHECKS,
                            extensions=None))


if __name__ == "__main__":
    for lang, groups in TRIGGERS.items():
        write(f"triggers.{lang}.json", groups)
