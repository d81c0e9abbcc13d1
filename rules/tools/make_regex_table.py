"""Writes rules/data/native-regex-table.json, the built-in regex rows.

    python rules/tools/make_regex_table.py

Each row is written here once, in table order, with its label, score,
validator and search options; the long alternations (titles before a name,
name particles, post-nominal degrees) are built from the word lists below so
that they stay readable and sorted longest first. The output is committed;
the build only embeds it.
"""

import json
import os
import re

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "native-regex-table.json")

HS = r"[^\S\n]"  # horizontal white space

# Name particles between the words of a personal name, longest first.
PARTICLES = ["van der", "van den", "de la", "della", "von", "van", "dos", "ibn", "ben", "bin", "del", "zum", "zur",
             "ten", "ter", "da", "de", "di", "al", "el", "le", "la", "zu", "af", "av"]
PARTICLE_ALT = "(?:" + "|".join(PARTICLES) + ")"

# Academic and professional titles written before a name (the prefilter
# phrases of the title row, in their own order).
TITLES = [
    "Ing.", "Mgr.", "MgA.", "Bc.", "BcA.", "JUDr.", "MUDr.", "MVDr.", "MDDr.", "PhDr.", "RNDr.", "PaedDr.", "ThDr.",
    "ThLic.", "ICDr.", "RSDr.", "PharmDr.", "artD.", "akad.", "doc.", "prof.", "ao. Univ.-Prof.", "o. Univ.-Prof.",
    "Univ.-Prof.", "Hon.-Prof.", "em. Prof.", "Dr. med. dent.", "Dr. med. vet.", "Dr. med.", "Dr. rer. nat.",
    "Dr. rer. soc.", "Dr. rer. pol.", "Dr. sc. tech.", "Dr. sc. nat.", "Dr. sc. hum.", "Dr. iur.", "Dr. jur.",
    "Dr. theol.", "Dr. oec.", "Dr. techn.", "Dr. h. c.", "Dr. phil.", "Dr.-Ing.", "Dr. Ing.", "Dr.",
    "Dipl.-Wirt.-Ing.", "Dipl.-Betriebsw.", "Dipl.-Inform.", "Dipl.-Volksw.", "Dipl.-Psych.", "Dipl.-Phys.",
    "Dipl.-Chem.", "Dipl.-Biol.", "Dipl.-Math.", "Dipl.-Päd.", "Dipl.-Soz.", "Dipl.-Kfm.", "Dipl.-Jur.",
    "Dipl. Ing.", "Dipl.-Ing.", "Mag. rer. soc. oec.", "Mag. rer. nat.", "Mag. phil.", "Mag. iur.", "Mag. arch.",
    "Mag. pharm.", "Mag. (FH)", "Mag.", "Bakk. rer. nat.", "Bakk. techn.", "Bakk. phil.", "Bakk.", "Lic. phil.",
    "Lic. iur.", "Lic. oec.", "Lic. theol.", "Lic.", "Priv.-Doz.", "PD", "RA",
]
assert len(TITLES) == 80

# Degrees written after a name, longest first.
POST_NOMINALS = ["D.Phil.", "Ph.D.", "LL.M.", "LL.B.", "M.Sc.", "B.Sc.", "DrSc.", "CSc.", "DiS.", "Dr.h.c.", "M.A.",
                 "B.A.", "MBA", "MPA", "MPH", "PhD", "DPhil", "MSc", "BSc", "Esq.", "KC", "QC"]

# Forms of address before a name (the prefilter phrases of the address row).
FORMS_OF_ADDRESS = ["Avv.", "Dame", "Doamna", "Domnul", "Don", "Doña", "Dott.", "Judge", "Justice", "Lady", "Lord",
                    "M.", "Madame", "Mademoiselle", "Maître", "Me", "Messrs", "Miss", "Mlle", "Mme", "Monsieur",
                    "Mr", "Mrs", "Ms", "Pr", "Pr.", "President", "Señor", "Señora", "Sig.", "Sig.ra", "Signor",
                    "Signora", "Signorina", "Sir", "Sr.", "Sra."]
assert len(FORMS_OF_ADDRESS) == 37

DRIVER_LICENCE_PHRASES = ["driver license", "driver licence", "drivers license", "drivers licence",
                          "driver's license", "driver's licence", "driver\u2019s license", "driver\u2019s licence",
                          "driving license", "driving licence"]


def regex_literal(phrase):
    """A phrase as regex text: metacharacters escaped, each blank run as \\s*."""
    out = []
    for part in re.split(r"( +)", phrase):
        if part.startswith(" "):
            out.append(r"\s*")
        else:
            out.append(re.sub(r"([.\\+*?()\[\]{}|^$-])", r"\\\1", part))
    return "".join(out)


def longest_first(words):
    return sorted(words, key=lambda w: (-len(w), w))


def title_row_pattern():
    title = "(?:" + "|".join(regex_literal(t) for t in longest_first(TITLES)) + ")"
    post = "(?:" + "|".join(regex_literal(p) for p in longest_first(POST_NOMINALS)) + ")"
    word = r"\p{Lu}\p{Ll}+"
    return (r"\b" + title + f"(?:{HS}+" + title + ")*" + f"{HS}+" + word +
            f"(?:{HS}{{1,4}}(?:{PARTICLE_ALT}{HS}+)?{word}){{1,3}}" + f"(?:,?{HS}*{post})*")


def keyword_number(keywords, number, number_words=r"(?i:number|no\.?|n°|nº|#)"):
    """A keyword phrase, an optional "number"/"no." word, an optional colon and the number."""
    return rf"\b(?:{keywords})(?:{HS}+{number_words})?{HS}{{0,4}}:?{HS}{{0,4}}{number}"


def phone_after_keyword():
    """A phone number right after "tel", "telefon" or "telephone" (any case)
    and a period, a colon or a blank. The look-behind takes one branch per
    spelling because each branch must have a fixed length.

    "tel" passes the prefilter of nearly every document, so the row is
    written to keep the keyword test off most numbers: the one-character
    look-behind and the look-ahead on the number's first character (both
    implied by the keyword branches and the number) let the search try the
    21 branches only after a period, a colon or a blank and before a "+",
    a "(" or a digit that starts a word; the keyword branches then run in a
    window around each such number instead of over the whole text."""
    branches = []
    for word in ("tel", "telefon", "telephone"):
        for mark in (r"\.", ":", r"\.:", ""):
            for blank in ("", HS):
                if mark or blank:
                    branches.append(rf"\b(?i:{word}){mark}{blank}")
    number = (r"(?:\+|\(\d{1,4}\)[^\S\n]?|\b)\d{1,4}(?:(?:[^\S\n]|[.\-/])?(?:\(\d{1,4}\)|\d{1,4})){1,6}\b")
    return r"(?<=[.:\s])(?<=" + "|".join(branches) + r")(?=[+(\d])" + number


def prefix_row(prefix, body):
    return r"(?<!\w)" + prefix + r"[\s\-./]?" + body + r"(?!\w)"


# Shared pieces.
DAY = r"(?:0?[1-9]|[12]\d|3[01])"
MONTH = r"(?:0?[1-9]|1[0-2])"
DAY2 = r"(?:0[1-9]|[12]\d|3[01])"
MONTH2 = r"(?:0[1-9]|1[0-2])"
OCTET = r"(?:25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)"
H16 = r"[0-9A-Fa-f]{1,4}"
DNI_LETTER = "[TRWAGMYFPDXBNJZSQVHLCKE]"
URL_CHAR = r"[^\s<>\"'`{}|\\^\[\]]"
URL_END = r"[^\s<>\"'`{}|\\^\[\]().,;:!?]"
URL_FIRST = r"[^\s<>\"'`{}|\\^\[\]().,;:!?/]"  # after a bare "http:", anything but "/"
TLDS = ["com", "org", "net", "edu", "gov", "int", "info", "biz", "io", "eu", "at", "au", "be", "bg", "br", "ca", "ch",
        "cy", "cz", "de", "dk", "ee", "es", "fi", "fr", "gr", "hr", "hu", "ie", "it", "jp", "lt", "lu", "lv", "mt",
        "nl", "no", "nz", "pl", "pt", "ro", "se", "si", "sk", "uk", "us"]
STREET_WORDS = ["Street", "Avenue", "Road", "Boulevard", "Lane", "Drive", "Court", "Place", "Way", "Terrace", "Close",
                "Crescent", "Square", "Highway", "Parkway"]
STREET_ABBREVIATIONS = ["St", "Ave", "Rd", "Blvd", "Ln", "Dr", "Ct", "Pl", "Hwy", "Pkwy"]
# Further English street suffixes (the USPS Publication 28 suffix names and the
# British ones such as "Mews" and "Rise"), taken only after a house number or a
# flat number, so that "Hyde Park" in prose stays clear.
STREET_SUFFIXES_MORE = [
    "Alley", "Arcade", "Bend", "Bluffs?", "Bottom", "Branch", "Bridge", "Brooks?", "Burgs?", "Bypass", "Camp",
    "Canyon", "Cape", "Causeway", "Cent(?:er|re)s?", "Circles?", "Circus", "Cliffs?", "Club", "Commons?", "Corners?", "Course", "Courts",
    "Coves?", "Creek", "Crest", "Crossing", "Crossroads?", "Curve", "Dale", "Dam", "Divide", "Drives", "Estates?", "Expressway", "Extensions?",
    "Falls?", "Ferry", "Fields?", "Flats", "Fords?", "Forest", "Forges?", "Forks?", "Fort", "Freeway", "Gardens?",
    "Gate", "Gateway", "Glens?", "Greens?", "Groves?", "Harbou?rs?", "Haven", "Heights", "Hills?", "Hollow",
    "Inlet", "Islands?", "Isle", "Junctions?", "Keys?", "Knolls?", "Lakes?", "Land", "Landing", "Lights?", "Locks?",
    "Loaf", "Lodge", "Loop", "Mall", "Manors?", "Meadows?", "Mews", "Mills?", "Mission", "Motorway", "Mount", "Mountains?",
    "Neck", "Orchard", "Oval", "Overpass", "Parks?", "Parkways", "Pass", "Passage", "Path", "Pike", "Pines?", "Plains?", "Plaza",
    "Points?", "Ports?", "Prairie", "Radial", "Ramp", "Ranch", "Rapids?", "Rest", "Ridges?", "Rise", "River", "Roads", "Route",
    "Row", "Run", "Shoals?", "Shores?", "Skyway", "Springs?", "Spurs?", "Squares", "Station", "Stravenue",
    "Stream", "Streets", "Summit", "Throughway", "Trace", "Track", "Trafficway", "Trail", "Tunnel", "Turnpike",
    "Underpass", "Unions?", "Vale", "Valleys?", "Viaduct", "Views?", "Villages?", "Ville", "Vista", "Walks?",
    "Wall", "Ways", "Wells?", "Wharf", "Wynd", "Yard",
]
# German street-type endings, written joined to the name ("Hauptstraße",
# "Kochweg") or after a hyphen ("Oskar-Maria-Graf-Ring"); matched in any case.
DE_STREET_ENDINGS = ["straße", "strasse", "str.", "gasse", "platz", "weg", "allee", "ring", "damm", "ufer", "steig",
                     "stieg", "pfad", "chaussee", "markt", "graben", "kamp", "wall", "anger", "zeile", "promenade",
                     "brücke", "hof", "berg", "tor", "garten", "park", "höhe", "grund", "feld", "winkel", "bogen"]
# Dutch street-type endings, joined to the name ("Kerkstraat", "Prinsengracht").
NL_STREET_ENDINGS = ["straat", "laan", "weg", "plein", "gracht", "kade", "singel", "dijk", "dreef", "steeg", "pad",
                     "hof", "park", "markt", "wal", "baan", "plantsoen", "haven", "veld", "ring", "burgwal", "kanaal",
                     "erf", "hoek", "poort", "brink", "dam", "straatweg", "boulevard", "promenade", "wijk", "oord",
                     "berg", "bos", "tuin", "zijde", "vaart", "dreef", "allee", "hoven"]
# French street types, written after the house number ("12, rue de la Paix").
FR_STREET_TYPES = ["rue", "avenue", "av.", "boulevard", "bd", "chemin", "allée", "impasse", "place", "route", "quai",
                   "cours", "passage", "square", "sentier", "voie", "esplanade", "promenade", "faubourg", "rond-point",
                   "villa", "hameau", "lieu-dit", "résidence", "cité", "montée", "parvis", "ruelle", "sente", "venelle",
                   "clos", "traverse", "mail"]
# Italian street types (the common "denominazioni urbanistiche generiche").
IT_STREET_TYPES = ["Via", "Viale", "V.le", "Piazza", "P.zza", "Piazzale", "Corso", "C.so", "Largo", "Vicolo", "Vico",
                   "Strada", "Contrada", "Borgo", "Località", "Lungomare", "Lungotevere", "Lungolago", "Salita",
                   "Traversa", "Circonvallazione", "Galleria", "Rotonda", "Calle", "Campo", "Fondamenta", "Frazione",
                   "Piazzetta", "Passaggio", "Vialetto", "Rampa", "Discesa"]
# Spanish street types (the "tipos de vía" of the Spanish street registers).
ES_STREET_TYPES = ["Calle", "C/", "C.", "Avenida", "Avda.", "Av.", "Paseo", "Plaza", "Pza.", "Camino", "Carretera", "Ctra.",
                   "Ronda", "Travesía", "Glorieta", "Callejón", "Cañada", "Rambla", "Vía", "Via", "Vial", "Cuesta",
                   "Pasaje", "Pasadizo", "Urbanización", "Alameda", "Acceso", "Bajada", "Bulevar", "Carrera",
                   "Polígono", "Plazuela", "Senda", "Calleja", "Costanilla", "Muelle", "Partida", "Barrio", "Parque",
                   "Sector", "Subida", "Transversal", "Prolongación"]


def alternation(words):
    """Words as a regex alternation, longest first, regex characters escaped."""
    return "(?:" + "|".join(re.escape(w) if "?" not in w and "(" not in w else w
                            for w in sorted(words, key=len, reverse=True)) + ")"


def street_address():
    """Row 43: a street address in the shapes of the languages with the most
    postal traffic in the corpus of letters and contracts this module serves.

    - English, number first: "221 Baker Street", "Flat 4, Miller Close",
      "87 Elm Manors, W8 3GY Kingsbridge" (a British postcode and town may
      follow);
    - French, number first: "12, rue de la Paix, 75002 Paris", or without
      a number when the postal code and town follow;
    - German and Dutch, street first, joined street type: "Kochweg 4-5,
      65200 Wittenberg", "Kerkstraat 57, 4157 RF Utrecht";
    - Italian and Spanish, street type first: "Via Roma, 5, 00100 Roma",
      "Calle de Alcalá 12, 28014 Madrid";
    - Polish, street type first: "ul. Długa 327, 31-821 Nysa";
    - Czech and Slovak, street first: "U Nádraží 18, 170 00 Praha 7";
    - a British postcode with the town after it, on a line of its own.
    The street-first shapes need the postal code and the town, which keeps
    ordinary capitalised words followed by a number out. The locality may
    stand on the next line of a letter's address block ("95 Moss Island\n
    Derekfurt\nN88 5TN", "Pasadizo Abel Baños 86\n06435 Córdoba"), so
    the line break before it is part of the address."""
    hs = HS
    word = r"\p{Lu}[\p{L}'’\-]*"                      # a capitalised word, hyphens and apostrophes inside
    town_particle = r"(?:am|an|im|in|bei|ob|la|le|les|de|di|del|della|sur|sous|en|aan|den|der|op|upon|on)"
    # a town's word ends the word: the country code of an IBAN after the town
    # ("10115 Berlin DE89 3704 ...") is no town word
    # (every word but the last is followed by a blank, so one look-ahead after
    # the last word says it for all of them; it is written on the word class
    # the row's \b already uses, since the backtracking engine's compiled
    # form of the row is close to its size limit and a class of its own
    # would pass it)
    town = rf"{word}(?:{hs}+(?:{town_particle}{hs}+){{0,2}}{word}){{0,2}}(?!\w)"
    house = r"\d{1,5}[A-Za-z]?(?:" + hs + r"?[\-/]" + hs + r"?\d{1,5}[A-Za-z]?)?"
    uk_postcode = rf"(?:[A-Z]{{1,2}}\d[A-Z\d]?{hs}\d[ABD-HJLNP-UW-Z]{{2}})"
    # between a street and its locality: a comma, blanks, or one line break of an address block
    sep = rf"(?:{hs}*,{hs}*(?:\n{hs}*)?|{hs}*\n{hs}*|{hs}+)"
    # the locality of an English address: "Cambridge CB1 2NX", "Derekfurt\nN88 5TN", "CB1 2NX Cambridge",
    # "West Melissafort, PA 29198" (a town, the two capitals of a state and a ZIP code)
    en_locality = (rf"(?:{town}(?:{sep}{uk_postcode}|,?{hs}+[A-Z]{{2}}{hs}+\d{{5}}(?:-\d{{4}})?)"
                   rf"|{uk_postcode}(?:{hs}+{town})?)(?![\w-])")
    en_unit = rf"(?:,?{hs}+(?:Suite|Ste\.|Apt\.?|Unit|Flat|Floor){hs}+\d{{1,5}}[A-Za-z]?)?"
    nl_postcode = rf"(?:[1-9]\d{{3}}{hs}?[A-Z]{{2}})"
    # English
    en_street_word = ("(?:" + "|".join(STREET_WORDS + STREET_SUFFIXES_MORE) + r")\b|(?:"
                      + "|".join(STREET_ABBREVIATIONS) + r")\.")
    flat = rf"(?:Flat|Apartment|Apt\.|Studio|Unit|Suite){hs}+\d{{1,4}}[A-Za-z]?,?{hs}+"
    # a year ("in 2019 Hyde Park") is not taken for a house number
    en = (rf"(?:{flat}(?:\d{{1,5}}[A-Za-z]?{hs}+)?|\b(?!(?:19|20)\d\d{hs})\d{{1,5}}[A-Za-z]?{hs}+)"
          rf"(?:\p{{Lu}}\p{{Ll}}+{hs}+){{1,3}}"
          rf"(?:{en_street_word}){en_unit}(?:{sep}{en_locality})?"
          # a street without a type word ("88 Cheapside, London EC2V 6EE") only with a postcode after it
          rf"|\b(?!(?:19|20)\d\d{hs})\d{{1,5}}[A-Za-z]?{hs}+(?:\p{{Lu}}\p{{Ll}}+{hs}+){{0,2}}\p{{Lu}}\p{{Ll}}+,{hs}*"
          rf"{town}{hs}+{uk_postcode}(?![\w-])")
    # German and Dutch
    # an adjective may stand before the street ("Berliner Straße", "Alte Gasse"); a label
    # such as "Sitz" or "Anschrift" may not
    joined = (rf"\b(?:\p{{Lu}}\p{{Ll}}*(?:er|e|es|en){hs}+(?:\p{{Lu}}[\p{{L}}\-]*)?|"
              rf"\p{{Lu}}[\p{{L}}\-]*)")
    de = (rf"{joined}(?i:{alternation(DE_STREET_ENDINGS)[3:-1]}){hs}*{house}{sep}\d{{5}}{hs}+{town}")
    nl_lead = rf"(?:{word}{hs}+(?:(?:van|de|der|den|het|ten|ter|op|aan){hs}+){{0,2}}){{0,2}}"
    nl = (rf"\b{nl_lead}\p{{Lu}}[\p{{L}}'’\-]*{alternation(NL_STREET_ENDINGS)}{hs}+\d{{1,5}}"
          rf"(?:{hs}?-?{hs}?[A-Za-z0-9]{{1,4}})?{sep}{nl_postcode}(?:,?{hs}+{town})?")
    # French
    fr_name = (rf"(?:(?:de{hs}+la|de{hs}+l['’]|du|des|de|d['’]|la|le|les|l['’]){hs}*)?{word}"
               rf"(?:{hs}+(?:(?:de|du|des|la|le|les|et|sur|d['’]|l['’]){hs}*)?{word}){{0,3}}")
    fr_type = rf"(?i:{alternation(FR_STREET_TYPES)[3:-1]}){hs}+{fr_name}"
    fr = (rf"\b\d{{1,4}}(?:{hs}?(?:bis|ter|[A-D]))?,?{hs}+{fr_type}(?:{sep}\d{{5}}{hs}+{town})?"
          rf"|\b{fr_type},?{hs}+\d{{5}}{hs}+{town}")
    # Italian and Spanish
    es_name = (rf"(?:(?:de{hs}+la|de{hs}+los|de{hs}+las|del|de|dei|della|delle|degli|di){hs}+)?{word}"
               rf"(?:{hs}+(?:(?:de|del|de{hs}+la|dei|della|delle|degli|di|y|e){hs}+)?{word}){{0,3}}")
    unit = (rf"(?:{hs}+(?:Apt\.|Apto\.|Piso|Puerta|Esc\.|Appartamento|App\.|Piano|Interno|Int\.|Scala)"
            rf"{hs}?\d{{1,4}}[A-Za-z]?)*")
    # an Italian town may carry its province in brackets ("Imola (BO)")
    it_town = rf"{town}(?:{hs}*\([A-Z]{{2}}\))?"
    # the postal code may be left out, the town then following a comma ("Calle Pablo Serrano 12, Málaga")
    it_es = (rf"\b{alternation(IT_STREET_TYPES + ES_STREET_TYPES)}{hs}+{es_name},?{hs}*(?:n\.?{hs}*)?{house}{unit}"
             rf"(?:(?:{hs}*[\-–]{hs}*|{sep})\d{{5}},?{hs}+|,{hs}+){it_town}")
    # Polish, street type first and the postal code of two and three digits ("ul. Długa 327, 31-821 Nysa",
    # "plac Żwirki i Wigury 5", "ulica Konstytucji 3 Maja 44/30"); Czech and Slovak, street name first with a
    # one-letter preposition before it when it has one, and the postal code of three and two digits
    # ("U Nádraží 18, 170 00 Praha 7", "V Hájkách 91\n705 26 Tanvald"). Both share the locality.
    pl_name = rf"{word}(?:{hs}+(?:i{hs}+|\d{{1,2}}{hs}+)?{word}){{0,3}}"
    pl_street = rf"(?:ul\.|ulica|al\.|aleja|aleje|pl\.|plac|os\.|osiedle|rondo|skwer){hs}+{pl_name}"
    cs_word = r"\p{Lu}\p{Ll}[\p{L}'’\-]*"
    cs_street = rf"(?:(?:[UVKZSO]|Na|Nad|Pod|Za|Před|Při|Pri){hs}+)?{cs_word}(?:{hs}+{cs_word}){{0,2}}"
    pl = (rf"\b(?:{pl_street}|{cs_street}){hs}+{house}{sep}(?:\d{{2}}-\d{{3}}|\d{{3}}{hs}\d{{2}}){hs}+{town}"
          rf"(?:{hs}+\d{{1,2}}\b)?")
    # a British postcode line on its own ("SW1A 1AA London"): the outward code, a blank and the
    # inward code of a digit and two letters from the twenty that inward codes use
    uk_line = rf"\b{uk_postcode}\b(?:{hs}+{town})?"
    return "(?:" + "|".join((en, de, nl, fr, it_es, pl, uk_line)) + ")"



def ipv6():
    h = H16
    forms = [
        rf"(?:{h}:){{7}}{h}",
        rf"(?:{h}:){{1,6}}:{h}",
        rf"(?:{h}:){{1,5}}(?::{h}){{1,2}}",
        rf"(?:{h}:){{1,4}}(?::{h}){{1,3}}",
        rf"(?:{h}:){{1,3}}(?::{h}){{1,4}}",
        rf"(?:{h}:){{1,2}}(?::{h}){{1,5}}",
        rf"{h}:(?::{h}){{1,6}}",
        rf"::(?:{h}:){{0,5}}{h}",
        rf"(?:{h}:){{1,7}}:",
    ]
    return r"(?<![\w:.])(?:" + "|".join(forms) + r")(?![\w:])"


PREFIX_FAMILY = {
    48: ("tax identification number", "HU", "hu.vat", r"\d{8}"),
    53: ("tax identification number", "CZ", "cz.dic", r"\d{8,10}"),
    54: ("tax identification number", "DE", "de.vat", r"\d{9}"),
    58: ("tax identification number", "PL", "pl.nip", r"\d{10}"),
    60: ("tax identification number", "GB", "gb.vat", r"\d{3}[\s\-./]?\d{4}[\s\-./]?\d{2}"),
    61: ("social security number", "AB", "gb.nino", r"\d{2}[\s\-./]?\d{2}[\s\-./]?\d{2}[\s\-./]?[A-Z]{1}"),
    # An Austrian UID is "ATU" and eight digits; nine characters after the
    # "U" would never be a valid one.
    62: ("tax identification number", "U", "at.uid", r"[A-Z0-9]{8}"),
    64: ("registration number", "FN", "at.businessid", r"[A-Z0-9]{2}[\s\-./]?[A-Z0-9]{7}"),
    65: ("registration number", "CHE", "ch.uid", r"[A-Z0-9]{3}[\s\-./]?[A-Z0-9]{3}[\s\-./]?[A-Z0-9]{3}"),
    68: ("tax identification number", "BE", "be.vat", r"\d{10}"),
    70: ("tax identification number", "NL", "nl.vat", r"[A-Z0-9]{12}"),
    72: ("tax identification number", "NO", "no.mva", r"\d{3}[\s\-./]?\d{3}[\s\-./]?\d{3}[\s\-./]?[A-Z]{3}"),
    73: ("tax identification number", "DK", "dk.vat", r"\d{8}"),
    75: ("tax identification number", "FI", "fi.vat", r"\d{8}"),
    78: ("tax identification number", "BG", "bg.vat", r"\d{9,10}"),
    79: ("tax identification number", "SK", "sk.dic", r"\d{10}"),
    80: ("tax identification number", "ES", "es.vat", r"[A-Z0-9]{9}"),
    82: ("tax identification number", "FR", "fr.tva", r"[A-Z0-9]{11}"),
    85: ("tax identification number", "IT", "it.iva", r"\d{11}"),
    86: ("tax identification number", "IE", "ie.vat", r"[A-Z0-9]{8}"),
    88: ("tax identification number", "PT", "pt.vat", r"\d{9}"),
    90: ("tax identification number", "RO", "ro.vat", r"\d{2,10}"),
    91: ("tax identification number", "EL", "gr.vat", r"\d{9}"),
    92: ("tax identification number", "HR", "hr.vat", r"\d{11}"),
    93: ("tax identification number", "SI", "si.vat", r"\d{8}"),
    94: ("tax identification number", "LT", "lt.vat", r"\d{9,12}"),
    96: ("tax identification number", "LV", "lv.vat", r"\d{11}"),
    97: ("tax identification number", "EE", "ee.vat", r"\d{9}"),
    99: ("tax identification number", "CY", "cy.vat", r"[A-Z0-9]{9}"),
    100: ("tax identification number", "MT", "mt.vat", r"\d{8}"),
    101: ("tax identification number", "LU", "lu.vat", r"\d{8}"),
}


def opts(any_=None, ci=None, window=False, omit=False, lazy=True):
    """Search options of a row: lazy, prefilter phrases and their case, the
    prefilter window of 160 bytes, and leaving the row out of prepared artifacts."""
    o = {}
    if lazy:
        o["lazy"] = True
    if any_ is not None:
        o["prefilter_any"] = list(any_)
    if ci is not None:
        o["prefilter_case_insensitive"] = ci
    if window:
        o["prefilter_window_bytes"] = 160
    if omit:
        o["prepared_artifact_policy"] = "omit"
    return o


CI, CS = True, False

# (label, score, pattern, validatorId, validatorInputKind, minByteLength, options)
ROWS = [
    # 0: academic and professional titles before a name
    ("person", 0.95, title_row_pattern(), None, None, None, opts(TITLES, CS)),
    # 1: forms of address before a name
    ("person", 0.95,
     r"(?:(?:Messrs|Sig\.ra|Dott\.|Avv\.|Mlle|Sig\.|Sra\.|Mme|Mrs|\bPr\.|Sr\.|\bM\.|\bMe|Mr|Ms|\bPr)\.?|"
     r"(?:Mademoiselle|President|Signorina|Monsieur|Justice|Signora|Doamna|Domnul|Madame|Maître|\bSeñora|Signor|"
     r"Judge|\bSeñor|Dame|\bDoña|Lady|Lord|Miss|\bDon|Sir))[^\S\n]+\p{Lu}\p{Ll}+(?:(?:[^\S\n]|-){1,2}(?:(?:"
     r"van der|van den|de la|della|von|van|dos|ibn|ben|bin|del|zum|zur|ten|ter|da|de|di|al|el|le|la|zu|af|av)"
     r"[^\S\n]+)?(?:\p{Lu}\p{Ll}+|\p{Lu}\.)){0,3}(?:[^\S\n]+(?:QC|KC|SC|LJ|AG))?",
     None, None, None, opts(FORMS_OF_ADDRESS, CS)),
    # 2: a name followed by the King's or Queen's Counsel
    ("person", 0.95,
     r"\p{Lu}\p{Ll}+(?:(?:[^\S\n]|-){1,2}(?:(?:van der|van den|de la|della|von|van|dos|ibn|ben|bin|del|zum|zur|"
     r"ten|ter|da|de|di|al|el|le|la|zu|af|av)[^\S\n]+)?\p{Lu}\p{Ll}+){1,3},?[^\S\n]+(?:KC|QC)\b",
     None, None, None, opts(["KC", "QC"], CS)),
    # 3: every IBAN length of the IBAN registry, 15 (Norway) to 34
    # characters, grouped in fours or compact: two groups of four after the
    # check digits, then a last group of three (Norway), or one to five more
    # groups of four and a short last group (1 to 4 characters). The last
    # group of four and a short last group after a blank hold a digit, so
    # that a word or a BIC written in capitals after the IBAN ("... 7034
    # BIC", "... 7034 BANK", "... 7034 GKCCBEBB") stays out; the two IBANs that
    # end in letters, Seychelles and Mauritius (a currency code), are
    # written out before the general form. The printed row
    # needed four groups of four and so never took a Belgian, Danish, Dutch,
    # Finnish or Norwegian IBAN; the short tail of a long IBAN written in
    # groups (French, Italian) is taken as before.
    ("iban", 1,
     r"\b(?:SC\d{2}(?:\s?[\dA-Z]{4}){6}\s?[A-Z]{3}|MU\d{2}(?:\s?[\dA-Z]{4}){6}\s?[A-Z]{2}|"
     r"[A-Z]{2}\d{2}(?:\s?[\dA-Z]{4}){2}(?:\s?[\dA-Z]{3}\b|(?:\s?[\dA-Z]{4}){0,4}"
     r"\s?(?:\d[\dA-Z]{3}|[A-Z]\d[\dA-Z]{2}|[A-Z]{2}\d[\dA-Z]|[A-Z]{3}\d)"
     r"(?:\s(?:\d[\dA-Z]{0,3}|[A-Z]\d[\dA-Z]{0,2}|[A-Z]{2}\d[\dA-Z]?|[A-Z]{3}\d)|[\dA-Z]{1,4})?))\b",
     None, None, None, {}),
    # 4
    ("email address", 1,
     r"(?<![\p{L}\p{N}\p{M}_!#$%&'*+/=?^`{|}~.@\-])(?:[\p{L}\p{N}_!#$%&'*+/=?^`{|}~-][\p{L}\p{N}\p{M}_!#$%&'*+/=?^`"
     r"{|}~-]*(?:\.[\p{L}\p{N}_!#$%&'*+/=?^`{|}~-][\p{L}\p{N}\p{M}_!#$%&'*+/=?^`{|}~-]*)*)@[\p{L}\p{N}](?:[\p{L}"
     r"\p{N}\p{M}-]{0,61}[\p{L}\p{N}\p{M}])?(?:\.[\p{L}\p{N}](?:[\p{L}\p{N}\p{M}-]{0,61}[\p{L}\p{N}\p{M}])?)+"
     r"(?![\p{L}\p{N}\p{M}_@-])",
     None, None, None, opts(["@"], CS)),
    # 5: international numbers, "+" or "00" first; up to six groups after
    # the country code, so that a French number written with its trunk
    # prefix ("+33 (0)1 42 68 53 00") is taken whole (the printed row stopped
    # after five and left the last pair readable)
    ("phone number", 1,
     r"(?:\+|\b00)(?:[^\S\n]|[.\-])?[1-9]\d{0,2}(?:(?:[^\S\n]|[.\-])?(?:\(\d{1,4}\)|\d{1,4})){2,6}\b",
     "phone.international", None, 7, {}),
    # 6: national numbers with a trunk 0: French pairs, an area code in
    # brackets (followed by a blank or a hyphen, as in "(05575) 78907" or
    # "(013)-7332776"), an area code and subscriber groups, or the ten or
    # eleven digits of a European national number written without blanks
    # ("0388399363", "01632960455"; a second 0 marks a padded reference
    # number instead)
    ("phone number", 0.85,
     r"(?<![\w+/.\-])(?!\d{5}-\d{4}\b)(?:0[1-9](?:[ .]\d{2}){4}|0[1-9]\d{8,9}|"
     r"\(0\d{1,4}\)(?:[^\S\n]|-)?(?:\d{3,4}(?:[^\S\n]|-)?\d{3,4}|\d{5,8})|"
     r"0\d{2,4}(?:[^\S\n]|[/\-])\d{3,4}(?:(?:[^\S\n]|-)?\d{2,4}){0,2})(?![\w/\-]|[.,]\d|[^\S\n]\d)",
     None, None, 7, {}),
    # 7: a number after "Tel." or "Telefon"; the word stays outside the match
    ("phone number", 0.95, phone_after_keyword(), None, None, 7, opts(["tel", "telefon"], CI)),
    # 8: North American numbering plan, one kind of separator throughout
    # ("(202) 555-0123", "202-555-0123", "415.555.2671", "1 202 555 0123")
    ("phone number", 0.9,
     r"(?<![\w+(\-.])(?:1[\-. ]?)?(?:\([2-9]\d{2}\)[^\S\n]?[2-9]\d{2}[\-. ]\d{4}|[2-9]\d{2}-[2-9]\d{2}-\d{4}|"
     r"[2-9]\d{2}\.[2-9]\d{2}\.\d{4}|[2-9]\d{2} [2-9]\d{2} \d{4})(?![\w\-]|\.\d)",
     "phone.nanp", None, 7, {}),
    # 9: payment cards of every major brand, in groups of four (with a
    # short last group) or compact: Visa (4; 13, 16 or 19 digits);
    # Mastercard (51-55, 2221-2720), Discover (6011, 644-649, 65), UnionPay
    # (62), JCB (3528-3589) and Diners Club (300-305, 3095, 36, 38, 39) with
    # 14 or 16 to 19 digits; Maestro (5018, 5020, 5038, 5893, 6304, 6759,
    # 6761-6763) with 12 to 19; American Express (34, 37) as 4-6-5 or in
    # fours, Diners Club as 4-6-4 and 19-digit UnionPay as 6-13
    ("credit card number", 1,
     r"\b(?:4\d{3}(?:[ \-]?\d{4}){2}(?:[ \-]?\d|[ \-]?\d{4}(?:[ \-]?\d{3})?)|"
     r"(?:5[1-5]\d{2}|2(?:2[2-9]\d|[3-6]\d{2}|7[01]\d|720)|6(?:011|4[4-9]\d|5\d{2}|2\d{2})|35(?:2[89]|[3-8]\d)|"
     r"3(?:0[0-5]\d|095|[689]\d{2}))(?:[ \-]?\d{4}){2}(?:[ \-]?\d{2}|[ \-]?\d{4}(?:[ \-]?\d{1,3})?)|"
     r"(?:50(?:18|20|38)|5893|6304|6759|676[1-3])(?:[ \-]?\d{4}){2,3}(?:[ \-]?\d{1,3})?|"
     r"3[47]\d{2}(?:[ \-]?\d{6}[ \-]?\d{5}|(?:[ \-]?\d{4}){2}[ \-]?\d{3})|3(?:0[0-5]|[689]\d)\d[ \-]?\d{6}[ \-]?\d{4}|"
     r"62\d{4}[ \-]\d{13})\b",
     None, None, None, {}),
    # 10
    ("birth number", 1, r"\b\d{6}/\d{3,4}\b", "cz.rc", None, None, {}),
    # 11: Czech commercial register file mark ("oddíl C, vložka 12345")
    ("registration number", 0.95,
     r"(?i:oddíl)[^\S\n]+[A-Za-z]{1,3}(?:[^\S\n]*,[^\S\n]*|[^\S\n]+)(?i:vložka)[^\S\n]+\d{1,6}\b",
     None, None, None, opts(["oddíl", "vložka"], CI)),
    # 12: numeric dates, day or month first ("31.12.2020", "1. 2. 2021", "12/31/2020")
    ("date", 1,
     rf"\b(?:{DAY}[./\-]{DAY}[./\-](?:1[89]|20)\d{{2}}|{DAY}\.[^\S\n]{MONTH}\.[^\S\n](?:1[89]|20)\d{{2}})\b",
     None, None, None, {}),
    # 13: year first ("2020-12-31", "2020/12/31")
    ("date", 1, rf"\b(?:1[89]|20)\d{{2}}[\-/.]{MONTH2}[\-/.]{DAY2}\b",
     None, None, None, {}),
    # 14: IPv4; a dotted quad right after a version word is a version number
    ("ip address", 1, rf"(?<!\d\.)(?<![Vv]ersion )(?<![Vv]erze )(?<![Vv]ersione )(?<![Vv]ersión )\b"
     rf"(?:{OCTET}\.){{3}}{OCTET}\b(?!\.\d)", None, None, None, {}),
    # 15: Czech bank account ("19-2000145399/0800", "123456789/0300")
    ("bank account number", 0.95, r"\b(?:\d{1,6}-)?\d{5,10}/[0-8]\d{3}\b", None, None, None, {}),
    # 16: Czech and Slovak nine-digit numbers in groups of three
    ("phone number", 0.9,
     r"(?<![\d,.]|\d[^\S\n])[2-9]\d{2}[^\S\n](?!000)\d{3}[^\S\n](?!000)\d{3}(?![^\S\n]?\d|[,.]\d)",
     None, None, 7, {}),
    # 17
    ("address", 0.7, r"\b\d{3}[^\S\n]\d{2}\b", None, None, None, {}),
    # 18
    ("address", 0.7, r"\b(?:C\.?P\.?|[Cc][óo]digo[^\S\n]+postal)[^\S\n]{0,3}:?[^\S\n]{0,3}\d{5}\b",
     None, None, None, opts(["C.P", "CP", "código postal", "codigo postal"], CI, window=True, omit=True)),
    # 19: Spanish DNI
    ("national identification number", 0.9, rf"\b\d{{8}}-?{DNI_LETTER}\b", "es.dni", None, None, {}),
    # 20: Spanish NIE
    ("national identification number", 0.95, rf"\b[XYZ]-?\d{{7}}-?{DNI_LETTER}\b", "es.nie", None, None, {}),
    # 21: Spanish CIF
    ("registration number", 0.95, r"\b[ABCDEFGHJNPQRSUVW]-?\d{7}-?[0-9A-J]\b", "es.cif", None, None, {}),
    # 22
    ("national identification number", 0.95,
     r"\b(?:(?i:NHS)(?:[^\S\n]+(?:(?i:number)|(?i:no\.?)|#))?|(?i:National)[^\S\n]+(?i:Health)[^\S\n]+"
     r"(?i:Service)[^\S\n]+(?:(?i:number)|(?i:no\.?)|#))[^\S\n]{0,4}:?[^\S\n]{0,4}\d{3}[^\S\n]?\d{3}[^\S\n]?\d{4}\b",
     "gb.nhs", "digits-only", None,
     opts(["NHS", "National Health Service"], CI, window=True, omit=True)),
    # 23: passport number after "passport"
    ("passport number", 0.96,
     keyword_number(r"(?i:passport)", r"(?:[A-Z]{1,2}\d{6,8}|\d{8,9}|[CFGHJK][0-9CFGHJKLMNPRTVWXYZ]{8})\b"),
     None, None, None, opts(["passport"], CI, window=True, omit=True)),
    # 24: French national identity card (12 digits, or 9 characters since 2021)
    ("identity card number", 0.96,
     keyword_number(r"CNI|(?i:carte)[^\S\n]+(?i:nationale)(?:[^\S\n]+(?i:d['’]identit[ée]))?|"
                    r"(?i:French)[^\S\n]+(?i:national)[^\S\n]+(?i:identity)[^\S\n]+(?i:card)",
                    r"(?:\d{12}|[A-Z0-9]{9})\b"),
     None, None, None, opts(["CNI", "carte nationale", "French national identity card"], CI, window=True, omit=True)),
    # 25: Cyprus tax identification code (8 digits and a letter)
    ("tax identification number", 0.96,
     keyword_number(r"TIC|(?i:tax)[^\S\n]+(?i:identification)[^\S\n]+(?i:code)", r"\d{8}[A-Z]\b"),
     None, None, None, opts(["TIC", "tax identification code"], CI, window=True, omit=True)),
    # 26: Cyprus identity card
    ("identity card number", 0.96,
     keyword_number(r"(?:(?i:Cyprus|Cypriot)[^\S\n]+)?(?i:identity|ID)[^\S\n]+(?i:card)", r"\d{6,10}\b"),
     None, None, None, opts(["Cyprus", "Cypriot", "identity card", "ID card"], CI, window=True, omit=True)),
    # 27: UK driving licence number
    ("identity card number", 0.96,
     keyword_number(r"(?i:driving)[^\S\n]+(?i:licen[cs]e)",
                    r"[A-Z9]{5}\d{6}[A-Z9]{2}\d[A-Z]{2}(?:[^\S\n]?\d{2})?\b"),
     None, None, None, opts(["driving licence", "driving license"], CI, window=True, omit=True)),
    # 28: US driver licence numbers (letters and digits, at least one digit)
    ("identity card number", 0.8,
     keyword_number(r"(?i:driver(?:['’]?s)?|driving)[^\S\n]+(?i:licen[cs]e)",
                    r"[A-Z]{0,3}\d[A-Z0-9]{0,3}(?:[\- ]?[A-Z0-9]{2,4}){1,4}\b|[A-Z]{0,3}\d[A-Z0-9]{4,14}\b"),
     None, None, None, opts(DRIVER_LICENCE_PHRASES, CI, window=True, omit=True)),
    # 29: UK medical and nursing registration (GMC 7 digits, NMC PIN "12A3456E")
    ("registration number", 0.85,
     keyword_number(r"(?:GMC|NMC|(?i:medical|physician|doctor|surgeon|nursing|nurse))"
                    r"(?:[^\S\n]+(?i:registration|reference|licen[cs]e|PIN))?",
                    r"(?:\d{7}|\d{2}[A-Z]\d{4}[A-Z])\b"),
     None, None, None,
     opts(["GMC", "NMC", "medical", "physician", "doctor", "surgeon", "nursing", "nurse"], CI, window=True, omit=True)),
    # 30
    ("crypto", 0.85,
     r"\b(?:0x[0-9A-Fa-f]{40}|bc1[ac-hj-np-z02-9]{11,71}|BC1[AC-HJ-NP-Z02-9]{11,71})\b|\b(?:(?i:BTC|Bitcoin|"
     r"crypto|wallet|address)[^\S\n]{0,4}:?[^\S\n]{1,8}){1,4}[13][a-km-zA-HJ-NP-Z1-9]{25,34}\b",
     "crypto.wallet", "crypto-wallet-candidate", None,
     opts(["0x", "bc1", "BTC", "Bitcoin", "crypto", "wallet", "address"], CI)),
    # 31: Australian business number in its printed groups ("51 824 753 556")
    ("tax identification number", 0.95, r"\b\d{2}[^\S\n]\d{3}[^\S\n]\d{3}[^\S\n]\d{3}\b", "au.abn", None, None, {}),
    # 32: Norwegian organisation number in groups ("923 609 016")
    ("registration number", 0.9, r"\b[89]\d{2}[^\S\n]\d{3}[^\S\n]\d{3}\b", "no.orgnr", None, None, {}),
    # 33: Norwegian VAT number written with the MVA suffix
    ("tax identification number", 0.95, r"\b[89]\d{2}[^\S\n]?\d{3}[^\S\n]?\d{3}[^\S\n]?MVA\b", "no.mva", None, None,
     opts(["MVA"], CS)),
    # 34: US employer identification number
    ("tax identification number", 0.95, r"\b\d{2}-\d{7}\b", "us.ein", None, None, {}),
    # 35: Brazilian CPF, punctuated
    ("tax identification number", 0.95, r"\b\d{3}\.\d{3}\.\d{3}-\d{2}\b", "br.cpf", None, None, {}),
    # 36: Brazilian CNPJ, punctuated
    ("tax identification number", 0.95, r"\b\d{2}\.\d{3}\.\d{3}/\d{4}-\d{2}\b", "br.cnpj", None, None, {}),
    # 37: Brazilian identity card (RG) followed by its issuer "SSP/UF"
    ("national identification number", 0.95,
     r"\b\d{1,2}\.?\d{3}\.?\d{3}-?[\dXx][^\S\n]*-?[^\S\n]*SSP[/\-]?[A-Z]{2}\b",
     None, None, None, opts(["SSP"], CS, omit=True)),
    # 38: Brazilian bar registration ("OAB/SP 123.456")
    ("registration number", 0.95,
     r"\bOAB/[A-Z]{2}(?:[^\S\n]+(?:n[º°o]\.?|sob[^\S\n]+o[^\S\n]+n[º°o]\.?))?[^\S\n]*\d{1,3}\.?\d{3}(?:-?[A-Z])?\b",
     None, None, None, opts(["OAB/"], CS, omit=True)),
    # 39: URLs with a scheme or "www."
    ("url", 1, rf"(?:\bhttps?://|\bwww\.){URL_CHAR}*{URL_END}|\bhttps?:{URL_FIRST}(?:{URL_CHAR}*{URL_END})?",
     None, None, None,
     opts(["http://", "https://", "http:", "https:", "www."], CS)),
    # 40: IPv6
    ("ip address", 1, ipv6(), None, None, None, {}),
    # 41: MAC addresses ("00:1A:2B:3C:4D:5E", "00-1A-...", "001a.2b3c.4d5e")
    ("mac address", 1,
     r"\b(?:[0-9A-Fa-f]{2}(?::[0-9A-Fa-f]{2}){5}|[0-9A-Fa-f]{2}(?:-[0-9A-Fa-f]{2}){5}|"
     r"[0-9A-Fa-f]{4}\.[0-9A-Fa-f]{4}\.[0-9A-Fa-f]{4})\b",
     None, None, None, {}),
    # 42: bare host names under a common top-level domain, with an optional path
    ("url", 0.9,
     r"(?<![\w@.\-/])(?:[A-Za-z0-9](?:[A-Za-z0-9\-]{0,61}[A-Za-z0-9])?\.)+(?:" + "|".join(TLDS) + r")(?![\w@\-])"
     rf"(?:/{URL_CHAR}*{URL_END})?",
     None, None, None, {}),
    # 43: street addresses with their house number (and postal code and town where the language writes them)
    ("address", 0.9, street_address(), None, None, None, {}),
    # 44: UK national insurance number
    ("social security number", 0.95,
     r"\b[A-CEGHJ-PR-TW-Z][A-CEGHJ-NPR-TW-Z][^\S\n]?\d{2}[^\S\n]?\d{2}[^\S\n]?\d{2}[^\S\n]?[A-D]\b",
     "gb.nino", None, None, {}),
    # 45: clock times with am or pm
    ("date", 0.9, r"\b(?:1[0-2]|0?[1-9])(?:[:.][0-5]\d){0,2}[^\S\n]?(?i:[ap]\.m\.?|[ap]m)(?![\p{L}\p{N}])",
     None, None, None, opts(["am", "pm", "a.m", "p.m"], CI)),
    # 46: percentages written out
    ("monetary amount", 0.85, r"\b\d+(?:[.,]\d+)?[^\S\n]?(?i:percent)\b", None, None, None,
     opts(["percent"], CI, window=True)),
    # 47: percentages with the sign
    ("monetary amount", 0.85, r"(?<![\w.,])\d{1,3}(?:[.,]\d{1,4})?[^\S\n]?%", None, None, None, opts(["%"], CS)),
    None,  # 48, prefix family
    # 49: Italian codice fiscale (letters may stand for digits)
    ("national identification number", 0.95,
     r"\b[A-Z]{6}[\dLMNPQRSTUV]{2}[A-EHLMPR-T][\dLMNPQRSTUV]{2}[A-Z][\dLMNPQRSTUV]{3}[A-Z]\b",
     "it.codiceFiscale", None, None, {}),
    # 50: Swedish personnummer and coordination numbers
    ("national identification number", 0.9,
     r"\b(?:(?:19|20)\d{2}|\d{2})(?:0[1-9]|1[0-2])(?:0[1-9]|[12]\d|3[01]|6[1-9]|[78]\d|9[01])[\-+]?\d{4}\b",
     "se.personnummer", None, None, {}),
    # 51: Romanian CNP
    ("national identification number", 0.95, rf"\b[1-9]\d{{2}}{MONTH2}{DAY2}\d{{6}}\b", "ro.cnp", None, None, {}),
    # 52: French NIR (social security number), optional two-digit key
    ("social security number", 0.9,
     r"\b[1-478][^\S\n]?\d{2}[^\S\n]?(?:0[1-9]|1[0-2]|[2-9]\d)[^\S\n]?(?:\d{2}|2[AB])[^\S\n]?\d{3}[^\S\n]?\d{3}"
     r"(?:[^\S\n]?\d{2})?\b",
     "fr.nir", None, None, {}),
    None,  # 53
    None,  # 54
    # 55: German tax identification number (Steuer-IdNr)
    ("tax identification number", 0.9, r"\b[1-9]\d(?:[^\S\n]?\d{3}){3}\b", "de.idnr", None, None, {}),
    # 56: German tax number (Steuernummer) in its slashed forms
    ("tax identification number", 0.9, r"\b\d{2,3}/\d{3,4}/\d{4,5}\b", "de.stnr", None, None, {}),
    # 57: German pension insurance number
    ("social security number", 0.9,
     rf"\b\d{{2}}[^\S\n]?{DAY2}{MONTH2}\d{{2}}[^\S\n]?[A-Z][^\S\n]?\d{{3}}\b", "de.svnr", None, None, {}),
    None,  # 58
    # 59: Polish PESEL
    ("national identification number", 0.9, rf"\b\d{{2}}(?:[02468][1-9]|[13579][012]){DAY2}\d{{5}}\b",
     "pl.pesel", None, None, {}),
    None,  # 60
    None,  # 61
    None,  # 62
    # 63: Austrian tax number ("12-345/6789")
    ("tax identification number", 0.9, r"\b\d{2}[\-\s]?\d{3}/\d{4}\b", "at.tin", None, None, {}),
    None,  # 64
    None,  # 65
    # 66: Australian business number, unspaced
    ("tax identification number", 0.9, r"\b\d{11}\b", "au.abn", None, None, {}),
    # 67: Australian company number ("004 085 616")
    ("registration number", 0.9, r"\b\d{3}[^\S\n]?\d{3}[^\S\n]?\d{3}\b", "au.acn", None, None, {}),
    None,  # 68
    # 69: Belgian national number ("85.07.30-033.28")
    ("national identification number", 0.9, r"\b\d{2}\.?\d{2}\.?\d{2}[\-.\s]?\d{3}[.\s]?\d{2}\b", "be.nn", None, None,
     {}),
    None,  # 70
    # 71: Norwegian organisation number, unspaced
    ("registration number", 0.9, r"\b[89]\d{8}\b", "no.orgnr", None, None, {}),
    None,  # 72
    None,  # 73
    # 74: Danish CPR
    ("national identification number", 0.9, rf"\b{DAY2}{MONTH2}\d{{2}}-?\d{{4}}\b", "dk.cpr", None, None, {}),
    None,  # 75
    # 76: Finnish personal identity code
    ("national identification number", 0.95, rf"\b{DAY2}{MONTH2}\d{{2}}[\-+A-FU-Y]\d{{3}}[0-9A-FHJ-NPR-Y]\b",
     "fi.hetu", None, None, {}),
    # 77: Finnish business id
    ("registration number", 0.9, r"\b\d{7}-\d\b", "fi.ytunnus", None, None, {}),
    None,  # 78
    None,  # 79
    None,  # 80
    # 81: Spanish social security number ("28/12345678/40")
    ("social security number", 0.9, r"\b\d{2}(?:[/\-]|[^\S\n])?\d{8}(?:[/\-]|[^\S\n])?\d{2}\b", "es.nss", None, None,
     {}),
    None,  # 82
    # 83: French SIREN
    ("registration number", 0.9, r"\b\d{3}[^\S\n]?\d{3}[^\S\n]?\d{3}\b", "fr.siren", None, None, {}),
    # 84: French SIRET
    ("registration number", 0.9, r"\b\d{3}[^\S\n]?\d{3}[^\S\n]?\d{3}[^\S\n]?\d{5}\b", "fr.siret", None, None, {}),
    None,  # 85
    None,  # 86
    # 87: Irish PPS number
    ("national identification number", 0.9, r"\b\d{7}[A-W][A-IW]?\b", "ie.pps", None, None, {}),
    None,  # 88
    # 89: Portuguese citizen card number ("12345678 9 ZZ1")
    ("national identification number", 0.9, r"\b\d{8}(?:[^\S\n]|-)?\d(?:[^\S\n]|-)?[A-Z]{2}\d\b", "pt.cc", None,
     None, {}),
    None,  # 90
    None,  # 91
    None,  # 92
    None,  # 93
    None,  # 94
    # 95: Lithuanian personal code
    ("national identification number", 0.9, rf"\b[1-6]\d{{2}}{MONTH2}{DAY2}\d{{4}}\b", "lt.asmens", None, None, {}),
    None,  # 96
    None,  # 97
    # 98: Estonian personal code
    ("national identification number", 0.9, rf"\b[1-6]\d{{2}}{MONTH2}{DAY2}\d{{4}}\b", "ee.ik", None, None, {}),
    None,  # 99
    None,  # 100
    None,  # 101
    # 102: US employer identification number written with a typographic dash
    ("tax identification number", 0.9, r"(?<![\w\-‐–])\d{2}[‐‑–]\d{7}(?![\w\-‐–])", "us.ein", None, None,
     {}),
    # 103: Brazilian CPF, unpunctuated or partly punctuated
    ("tax identification number", 0.95, r"(?<![\w./\-])\d{9}[\-/]?\d{2}(?![\w./\-])", "br.cpf", None, None, {}),
    # 104: Brazilian CNPJ, unpunctuated or partly punctuated
    ("tax identification number", 0.95, r"(?<![\w./\-])\d{8}/?\d{4}-?\d{2}(?![\w./\-])", "br.cnpj", None, None, {}),
    # 105
    ("national identification number", 0.95, r"(?<![A-Za-z0-9_])\d{17}[\dXx](?![A-Za-z0-9_])", "cn.ric", None, None,
     opts(omit=True)),
    # 106
    ("case number", 0.95, r"\bECLI:[A-Z]{2}:[A-Za-z0-9.]+:\d{4}:[A-Za-z0-9._]+\b", None, None, None,
     opts(["ECLI:"], CS)),
    # 107: UK neutral citations ("[2019] UKSC 12", "[2020] EWHC 456 (Ch)")
    ("case number", 0.95,
     r"\[\d{4}\][^\S\n]+(?:UKSC|UKPC|EWCA[^\S\n]+(?:Civ|Crim)|EWHC|UKUT|UKFTT|EWFC|EWCOP)[^\S\n]+\d{1,5}"
     r"(?:[^\S\n]+\((?:Ch|QB|KB|Fam|Admin|Comm|Pat|TCC|IAC|AAC|LC|TC|GRC|Admlty|IPEC|Costs|SCCO)\))?",
     None, None, None, opts(["UKSC", "UKPC", "EWCA", "EWHC", "UKUT", "UKFTT", "EWFC", "EWCOP"], CS)),
    # 108: Czech and Slovak court file marks ("21 Cdo 1234/2019", "II. ÚS 123/19")
    ("case number", 0.95,
     r"\b(?:\d{1,3}[^\S\n]+\p{Lu}[\p{Ll}\p{Lu}]{0,3}[^\S\n]+\d{1,6}/\d{2,4}|(?:I{1,3}|IV|Pl)\.[^\S\n]*ÚS[^\S\n]+"
     r"\d{1,5}/\d{2,4})\b",
     None, None, None, {}),
]


def build_rows():
    assert len(ROWS) == 109
    rows = []
    for index, row in enumerate(ROWS):
        if index in PREFIX_FAMILY:
            assert row is None, index
            label, prefix, validator, body = PREFIX_FAMILY[index]
            row = (label, 0.95, prefix_row(prefix, body), validator, None, None, opts([prefix], CS, omit=True))
        assert row is not None, index
        label, score, pattern, validator, input_kind, min_bytes, options = row
        record = {"pattern": {"kind": "regex", "pattern": pattern, **options}, "label": label, "score": score}
        if validator is not None:
            record["validatorId"] = validator
        if input_kind is not None:
            record["validatorInputKind"] = input_kind
        if min_bytes is not None:
            record["minByteLength"] = min_bytes
        rows.append(record)
    return rows


def main():
    rows = build_rows()
    text = "[\n" + ",\n".join(json.dumps(r, ensure_ascii=False) for r in rows) + "\n]\n"
    with open(OUT, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
