"""Writes the rule files drawn from CLDR (through babel) and ISO codes (Debian
iso-codes): date-months.json, countries.json, ambiguous-country-surfaces.json
and currencies.json.

Run with an authoring venv that has babel:  python rules/tools/author_cldr.py
"""

import json
import unicodedata

from babel import Locale

from ruledata_common import unique, write

ISO_3166 = "/usr/share/iso-codes/json/iso_3166-1.json"
ISO_4217 = "/usr/share/iso-codes/json/iso_4217.json"

# Month-name languages in code order; Portuguese is keyed "pt", Norwegian has its
# two written standards (nb, nn).
MONTH_LANGUAGES = ["cs", "da", "de", "en", "es", "et", "fr", "hr", "hu", "id", "it", "lt", "lv", "nb", "nl", "nn",
                   "pl", "pt", "ro", "sk", "sv", "tr"]
CLDR_LOCALE = {"pt": "pt", "pt-BR": "pt_BR"}

# English is the month list the deny-list checks read: the twelve full names,
# in alphabetical order.
ENGLISH_MONTHS = ["april", "august", "december", "february", "january", "july", "june", "march", "may",
                  "november", "october", "september"]


def month_words(tag):
    """Full names (format and stand-alone forms, which differ in case-inflecting
    languages), then the abbreviations, each undotted and dotted, as documents
    write both ("apr", "apr.")."""
    if tag == "en":
        return ENGLISH_MONTHS
    loc = Locale.parse(CLDR_LOCALE.get(tag, tag))
    words = []
    for context in ("format", "stand-alone"):
        for m in range(1, 13):
            words.append(loc.months[context]["wide"][m].lower())
    for context in ("format", "stand-alone"):
        for m in range(1, 13):
            short = loc.months[context]["abbreviated"][m].lower()
            bare = short.rstrip(".")
            if bare in words:
                continue
            words += [bare, bare + "."]
    # Documents typed without diacritics write "rijna", "wrzesnia", "fevrier".
    words += [without_diacritics(w) for w in words]
    # The month map keeps words of three letters or more (a trailing dot aside),
    # and a numeral is no month word.
    return unique(w for w in words if len(w.rstrip(".")) >= 3 and not w.rstrip(".").isdigit())


def without_diacritics(word):
    word = word.replace("ł", "l").replace("ø", "o").replace("æ", "ae").replace("ı", "i")
    return "".join(c for c in unicodedata.normalize("NFD", word) if not unicodedata.combining(c))


def date_months():
    out = {"_comment": "Month names and abbreviations per language, lower case, from CLDR "
                       "(format and stand-alone wide names, abbreviations undotted and dotted, each also "
                       "without diacritics); English holds the twelve full names."}
    for tag in MONTH_LANGUAGES:
        out[tag] = month_words(tag)
    write("date-months.json", out)


COUNTRY_LANGUAGES = ["cs", "de", "en", "es", "fr", "hu", "it", "nl", "pl", "pt-BR", "ro", "sk", "sv", "da", "fi",
                     "no", "ru", "uk", "zh", "ja", "ar"]

ALIASES = {
    "AE": ["UAE", "U.A.E."],
    "CD": ["DRC", "DR Congo", "Congo-Kinshasa"],
    "CG": ["Congo-Brazzaville"],
    "CI": ["Ivory Coast"],
    "CV": ["Cape Verde"],
    "CZ": ["Czech Republic"],
    "GB": ["UK", "U.K.", "Britain", "Great Britain"],
    "HK": ["Hong Kong SAR"],
    "IR": ["Persia"],
    "KP": ["North Korea"],
    "KR": ["South Korea"],
    "LA": ["Laos"],
    "MK": ["Macedonia"],
    "MM": ["Burma"],
    "MO": ["Macau"],
    "NL": ["Holland", "The Netherlands"],
    "RU": ["Russian Federation"],
    "SY": ["Syrian Arab Republic"],
    "TL": ["East Timor"],
    "TR": ["Turkey"],
    "US": ["USA", "U.S.", "U.S.A.", "United States of America"],
    "VA": ["Vatican", "Holy See"],
    "VE": ["Bolivarian Republic of Venezuela"],
    "VN": ["Viet Nam"],
}


def countries():
    iso = json.load(open(ISO_3166, encoding="utf-8"))["3166-1"]
    iso = sorted(iso, key=lambda c: c["alpha_2"])
    alpha2 = [c["alpha_2"] for c in iso]
    names = {}
    for tag in COUNTRY_LANGUAGES:
        loc = Locale.parse(CLDR_LOCALE.get(tag, tag))
        per = {}
        for c in iso:
            name = loc.territories.get(c["alpha_2"])
            per[c["alpha_2"]] = name if name else c["name"]
        names[tag] = per
    write("countries.json", {
        "_comment": "ISO 3166-1 codes (iso-codes) and country names per language (CLDR territory names); "
                    "aliases are common English short forms.",
        "codes": {"alpha2": alpha2, "alpha3": [c["alpha_3"] for c in iso]},
        "names": names,
        "aliases": ALIASES,
    })
    write("ambiguous-country-surfaces.json", {
        "_comment": "Country surface forms that are also common words; never matched alone.",
        "words": ["indie", "island", "man", "norfolk"],
    })


# Local names, abbreviations and sub-unit names of the currencies the documents
# use, in the order the monetary data lists them.
CURRENCY_LOCAL_NAMES = [
    "Kč", "korun", "koruny", "korun českých", "haléřů", "haléře", "Euro", "Cent", "euros", "centimes", "dollar",
    "dollars", "cents", "zł", "złotych", "złote", "groszy", "grosz", "Ft", "forint", "forintot", "fillér", "lei",
    "leu", "bani", "kr", "kronor", "öre", "krone", "kroner", "øre", "Fr.", "Franken", "Rappen", "лв",
]

# The one-character currency signs, in code-point order.
CURRENCY_SYMBOLS = ["$", "£", "¥", "৳", "₡", "₦", "₩", "₪", "₫", "€", "₭", "₮", "₱", "₲", "₴", "₵", "₸", "₹", "₺", "₼",
                    "₽", "₾"]

# ISO 4217 codes that name no currency a document pays in: fund codes, precious
# metals, bond-market units, the special drawing right and the testing codes.
NON_CURRENCY_CODES = {"BOV", "CHE", "CHW", "CLF", "COU", "MXV", "USN", "UYI", "UYW", "XSU", "XUA", "XAG", "XAU", "XPD",
                      "XPT", "XBA", "XBB", "XBC", "XBD", "XDR", "XTS", "XXX"}


def currencies():
    iso = json.load(open(ISO_4217, encoding="utf-8"))["4217"]
    codes = sorted(c["alpha_3"] for c in iso if c["alpha_3"] not in NON_CURRENCY_CODES)
    write("currencies.json", {
        "_comment": "ISO 4217 codes of circulating and recently withdrawn currencies (iso-codes; funds, metals, "
                    "bond units, XDR and testing codes left out) and the one-character currency signs.",
        "codes": codes,
        "symbols": CURRENCY_SYMBOLS,
        "_localNamesComment": "Local names, abbreviations and sub-unit names. The abbreviations Kč, zł, Ft, лв "
                              "and Fr. are matched as written, the written-out names without regard to case.",
        "localNames": CURRENCY_LOCAL_NAMES,
    })


if __name__ == "__main__":
    date_months()
    countries()
    currencies()
