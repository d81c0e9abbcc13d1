"""Writes the rule files drawn from CLDR (through babel) and ISO codes (Debian
iso-codes): date-months.json, countries.json, ambiguous-country-surfaces.json
and currencies.json.

Run with an authoring venv that has babel:  python rules/tools/author_cldr.py
"""

import json

from babel import Locale
from babel.numbers import get_currency_symbol

from ruledata_common import unique, write

ISO_3166 = "/usr/share/iso-codes/json/iso_3166-1.json"
ISO_4217 = "/usr/share/iso-codes/json/iso_4217.json"

# Month-name languages in code order; Portuguese is keyed "pt".
MONTH_LANGUAGES = ["cs", "da", "de", "en", "es", "et", "fi", "fr", "hr", "hu", "it", "lt", "lv", "nl", "no",
                   "pl", "pt", "ro", "sk", "sl", "sv", "tr"]
CLDR_LOCALE = {"no": "nb", "pt": "pt", "pt-BR": "pt_BR"}


def month_words(tag):
    loc = Locale.parse(CLDR_LOCALE.get(tag, tag))
    words = []
    for context in ("format", "stand-alone"):
        for width in ("wide", "abbreviated"):
            for m in range(1, 13):
                words.append(loc.months[context][width][m].lower())
    # "maj" as written and "maj." as abbreviated are both document spellings; keep
    # names of at least three letters (the reader drops shorter ones anyway).
    return unique(w for w in words if len(w.rstrip(".")) >= 3)


def date_months():
    out = {"_comment": "Month names and abbreviations per language, lower case, from CLDR "
                       "(format and stand-alone, wide and abbreviated)."}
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


# Local names and words for amounts in the languages the documents use.
CURRENCY_LOCAL_NAMES = [
    "Kč", "korun", "koruna", "koruny", "korunách", "Sk", "eur", "euro", "eura", "euros", "Euro", "Euro-Cent",
    "dolar", "dolarů", "dollar", "dollars", "dólar", "dólares", "dollaro", "dollari", "pound", "pounds", "sterling",
    "libra", "libras", "livre", "livres", "Pfund", "franc", "francs", "Franken", "franco", "franchi", "zł", "złoty",
    "złotych", "zlotý", "Ft", "forint", "forintot", "lei", "leu", "kr", "kronor", "kronur", "kroner", "R$", "real",
    "reais", "peso", "pesos", "yen", "yuan", "rubl", "rubles", "rupee", "rupees", "centavos", "cents", "centimes",
    "haléřů", "groszy", "bani",
]


def currencies():
    iso = json.load(open(ISO_4217, encoding="utf-8"))["4217"]
    en = Locale.parse("en")
    codes = sorted(c["alpha_3"] for c in iso
                   if c.get("numeric") and c["alpha_3"] not in {"XXX", "XTS"}
                   and not c["alpha_3"].startswith(("XB", "XD", "XS", "XU", "XA", "XP", "XF", "XO", "XR"))
                   and c["alpha_3"] in en.currencies)
    symbols = []
    for code in codes:
        symbol = get_currency_symbol(code, locale="en")
        if symbol != code and not symbol.isascii() or symbol in {"$", "£"}:
            symbols.append(symbol)
    symbols = unique(["€", "$", "£", "¥", "₹", "₽", "₩", "₺", "₪", "₴", "₫", "฿", "₱", "₦", "₡", "₲", "₸", "₼",
                      "₾", "R$", "US$", "A$", "C$", "CHF", "zł", "Kč"] + symbols)
    write("currencies.json", {
        "_comment": "ISO 4217 active codes (iso-codes, excluding funds, metals and testing codes), "
                    "currency symbols (CLDR) and local currency words.",
        "codes": codes,
        "symbols": symbols,
        "localNames": unique(CURRENCY_LOCAL_NAMES),
    })


if __name__ == "__main__":
    date_months()
    countries()
    currencies()
