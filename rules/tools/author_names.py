"""Writes the person-name rule files from Faker's locale name lists (MIT
licence; drawn from published name statistics, not from personal records),
the common English words from SCOWL (the Debian package "scowl", sizes 10 and
20), plus hand-written lists where Faker has no Latin-script list (Korean and
Filipino names).

Run with an authoring venv that has Faker, after extracting the scowl package
(apt-get download scowl && dpkg-deb -x scowl_*.deb DIR):
    python rules/tools/author_names.py DIR/usr/share/dict/scowl
Without the scowl folder the common English words are read back from
common-words-en.json, which is then left as it is.
"""

import importlib
import os
import sys
import unicodedata

from ruledata_common import unique, write

# Locales of the languages the rule data covers.
WESTERN_LOCALES = ["cs_CZ", "sk_SK", "de_DE", "de_AT", "en_US", "en_GB", "es_ES", "es_MX", "fr_FR", "it_IT",
                   "pl_PL", "pt_BR", "hu_HU", "ro_RO", "sv_SE", "nl_NL",
                   # neighbouring locales of the same languages: Irish, Indian and New Zealand English,
                   # Flemish, Swiss German, European Portuguese, Argentinian and Colombian Spanish
                   "en_IE", "en_IN", "en_NZ", "nl_BE", "de_CH", "pt_PT", "es_AR", "es_CO",
                   # names that European documents carry from outside Europe: Irish-language and Nigerian
                   # (Yoruba, Igbo, Hausa) names
                   "ga_IE", "en_NG", "yo_NG", "ig_NG", "ha_NG"]
# Of a weighted list (name -> frequency) the most frequent names count as
# ranked: a ranked name stays even when it is also a common English word
# (Brown, Miller); any other name is taken only when it is not one.
TOP_WEIGHTED = 80
SCOWL_LISTS = ["english-words.10", "english-words.20", "american-words.10", "american-words.20",
               "british-words.10", "british-words.20"]


def provider(locale):
    return importlib.import_module(f"faker.providers.person.{locale}").Provider


def names_of(locale, attribute):
    value = getattr(provider(locale), attribute, ())
    if isinstance(value, dict):
        value = value.keys()
    return [v for v in value if isinstance(v, str)]


def latin_name(word):
    """A single capitalised Latin-script word (letters, apostrophe or hyphen inside)."""
    if not word or not word[0].isupper():
        return False
    for ch in word:
        if ch in "-'’":
            continue
        if not ch.isalpha() or not unicodedata.name(ch, "").startswith("LATIN"):
            return False
    return len(word) >= 2


# Given names that are far more often ordinary words in documents; kept out of
# the first-name list so that they never start a person span on their own.
COMMON_WORD_NAMES = {"Will", "May", "June", "April", "August", "Mark", "Grace", "Hope", "Joy", "Faith", "Rose",
                     "Bill", "Sunny", "Summer", "Autumn", "Dawn", "Iris", "Lily", "Ruby", "Pearl", "Crystal",
                     "Ivy", "Holly", "Amber", "Jade", "Page", "Chase", "Hunter", "Price", "Rich", "Ray", "Art",
                     "Sky", "Star", "Miles", "Frank", "Guy", "Max", "Don", "Jack", "Bob", "Pat", "Sue", "Gay",
                     "Royal", "Major", "Prince", "Duke", "King", "Earl", "Baron", "Angel", "Marina", "Justice",
                     "Liberty", "Destiny", "Harmony", "Trinity", "Genesis", "Unique", "Precious", "Charity",
                     "Patience", "Prudence", "Constance", "Mercy", "Felicity", "Honor", "Major", "Reason"}


def common_english_words(scowl_dir):
    words = set()
    for name in SCOWL_LISTS:
        with open(os.path.join(scowl_dir, name), encoding="utf-8") as f:
            words |= {w.strip() for w in f}
    return sorted(w for w in words if w.isalpha() and w.islower() and w.isascii())


def selected_names(attribute, common):
    ranked, plain = set(), set()
    for loc in WESTERN_LOCALES:
        p = provider(loc)
        raw = getattr(p, attribute, ())
        if len(raw) < 10:
            # some locales list family names only by gender (Polish -ski/-ska)
            raw = tuple(getattr(p, attribute + "_male", ())) + tuple(getattr(p, attribute + "_female", ())) + \
                tuple(getattr(p, "male_" + attribute, ()))
        if isinstance(raw, dict):
            order = sorted(raw.items(), key=lambda kv: -kv[1])
            ranked |= {n for n, _ in order[:TOP_WEIGHTED] if latin_name(n)}
            raw = [n for n, _ in order]
        plain |= {n for n in raw if isinstance(n, str) and latin_name(n)}
    return ranked | {n for n in plain if n.lower() not in common}


# The most frequent Polish family names that do not change with gender (Faker
# lists them unranked among thousands), and the female forms of -ski names.
POLISH_UNISEX = ["Nowak", "Wójcik", "Kowalczyk", "Woźniak", "Mazur", "Krawczyk", "Kaczmarek", "Zając", "Król",
                 "Wieczorek", "Wróbel", "Stępień", "Dudek", "Adamczyk", "Pawlak", "Sikora", "Walczak", "Baran",
                 "Michalak", "Szewczyk", "Ostrowski", "Pietrzak", "Marciniak", "Jasiński", "Zalewski", "Jakubowski"]


def polish_female_forms():
    out = []
    for name in provider("pl_PL").male_last_names:
        for male, female in (("ski", "ska"), ("cki", "cka"), ("dzki", "dzka")):
            if name.endswith(male):
                out.append(name[: -len(male)] + female)
                break
    return out


# Frequent names that the locale lists leave out: Irish given names with their accents, common Indian
# given names, and German, Dutch and Irish family names of the national top-100 lists.
EXTRA_FIRST = ["Siobhán", "Siobhan", "Aoife", "Niamh", "Caoimhe", "Róisín", "Roisin", "Sinéad", "Sinead",
               "Aisling", "Clodagh", "Orla", "Saoirse", "Gráinne", "Éabha", "Máire", "Seán", "Pádraig",
               "Padraig", "Ciarán", "Ciaran", "Eoin", "Oisín", "Oisin", "Cian", "Darragh", "Tadhg", "Colm",
               "Ananya", "Aditi", "Anjali", "Deepika", "Divya", "Kavya", "Lakshmi", "Meera", "Neha", "Pooja",
               "Shreya", "Sneha", "Arjun", "Rohan", "Rahul", "Vikram", "Sanjay", "Suresh", "Ramesh", "Rajesh",
               "Karthik", "Vivek", "Anil", "Sunil", "Jolien", "Lotte", "Sanne", "Femke", "Joost", "Bram",
               "Thijs", "Wouter", "Jeroen", "Maarten"]
EXTRA_LAST = ["Krüger", "Krueger", "Brandt", "Albrecht", "Kaiser", "Lehmann", "Köhler", "Koehler", "Hartmann",
              "Schröder", "Schroeder", "Zimmermann", "Braun", "Hofmann", "Schmitz", "Lange", "Werner", "Krause",
              "Meier", "Schulz", "Jung", "Hahn", "Vogel", "Friedrich", "Keller", "Günther", "Frank", "Berger",
              "Winkler", "Roth", "Beck", "Lorenz", "Baumann", "Franke", "Albers", "Ludwig", "Böhm", "Winter",
              "Kraus", "Schumacher", "Krämer", "Vogt", "Stein", "Jäger", "Otto", "Sommer", "Groß",
              "Seidel", "Heinrich", "Brandtner", "Haas", "Schreiber", "Graf", "Dietrich", "Ziegler", "Kuhn",
              "Kühn", "Pohl", "Engel", "Horn", "Busch", "Bergmann", "Voigt", "Sauer", "Arnold",
              "Wolff", "Pfeiffer", "Iyer", "Raman", "Nair", "Menon", "Pillai", "Reddy", "Rao", "Sharma",
              "Gupta", "Patel", "Singh", "Kumar", "Verma", "Joshi", "Mehta", "Shah", "Desai", "Chatterjee",
              "Banerjee", "Mukherjee", "Byrne", "Ó Briain", "O'Brien", "O'Sullivan", "O'Connor", "O'Neill",
              "Ryan", "McCarthy", "Gallagher", "Kavanagh", "Fitzgerald",
              "Jansen", "Visser", "Smit", "Meijer", "Bos", "Mulder", "Dekker", "Brouwer", "Dijkstra", "Kok"]


def western_names(common):
    # articles and prepositions that some locale lists hold as names ("El", "Le") open a defined term
    # ("El Proveedor", "Le Prêteur") or a place far more often than a name
    short_words = {w.capitalize() for w in EUROPEAN_SHORT_WORDS}
    first = sorted((selected_names("first_names", common) | set(EXTRA_FIRST)) - COMMON_WORD_NAMES - short_words)
    last = selected_names("last_names", common) | set(POLISH_UNISEX) | set(polish_female_forms()) | \
        {n for n in EXTRA_LAST if " " not in n}
    last = sorted(n for n in last if n.lower() not in NAME_EXCLUSIONS and n not in short_words)
    write("names-first.json", {"_comment": "Given names of European and American locales (Faker person lists).",
                               "names": first})
    write("names-surnames.json", {"_comment": "Family names of European and American locales (Faker person lists).",
                                  "names": last})
    write("names-exclusions.json", {
        "_comment": "Words that are names in some list and ordinary words in documents; never a name alone.",
        "words": sorted(NAME_EXCLUSIONS)})


NAME_EXCLUSIONS = {w.lower() for w in COMMON_WORD_NAMES} | {
            "agreement", "annex", "article", "bank", "best", "city", "court", "date", "dear", "english", "first",
            "green", "hall", "house", "judge", "law", "long", "love", "page", "park", "party", "rule", "section",
            "service", "states", "street", "united", "white", "young", "black", "bush", "church", "cook",
            "day", "field", "ford", "gold", "hill", "lane", "little", "marsh", "mason", "moss", "north", "pay",
            "post", "rice", "ridge", "sharp", "short", "stone", "storm", "strong", "wall", "ward", "well", "west",
            "wood", "worth", "applicant", "appendix", "article", "attorney", "chapter", "clause", "company",
            "contract", "exhibit", "schedule", "seller", "buyer", "tenant", "landlord", "notary", "witness"}


KOREAN_GIVEN = ["Minjun", "Seojun", "Dohyun", "Jiho", "Jihun", "Junseo", "Hajun", "Eunwoo", "Siwoo", "Jiwoo",
                "Seoyeon", "Seoyun", "Jiwon", "Haeun", "Minseo", "Jiu", "Yuna", "Chaewon", "Subin", "Jimin",
                "Minji", "Soyeon", "Hyejin", "Eunji", "Jieun", "Yejin", "Sungmin", "Jaehyun", "Hyunwoo",
                "Donghyun", "Youngho", "Sangwoo", "Taeyang", "Junho", "Kyungsoo", "Jungkook", "Seungmin"]
KOREAN_FAMILY = ["Kim", "Lee", "Park", "Choi", "Jung", "Jeong", "Kang", "Cho", "Jo", "Yoon", "Yun", "Jang",
                 "Lim", "Im", "Han", "Oh", "Seo", "Shin", "Kwon", "Hwang", "Ahn", "Song", "Jeon", "Hong", "Yoo",
                 "Ko", "Moon", "Yang", "Son", "Bae", "Baek", "Heo", "Nam", "Noh", "Ha", "Kwak", "Sung", "Cha"]
FILIPINO = ["Jose", "Juan", "Maria", "Ana", "Rosario", "Teresita", "Rodrigo", "Ferdinand", "Corazon", "Imelda",
            "Marites", "Maricel", "Rowena", "Jocelyn", "Lourdes", "Rogelio", "Ernesto", "Danilo", "Reynaldo",
            "Bayani", "Dalisay", "Ligaya", "Mayumi", "Tala", "Amihan", "Datu", "Lakan", "Santos", "Reyes",
            "Cruz", "Bautista", "Ocampo", "Garcia", "Mendoza", "Torres", "Tomas", "Andres", "Villanueva",
            "Ramos", "Aquino", "Castillo", "Flores", "Gonzales", "Dela Cruz", "Macapagal", "Magsaysay",
            "Dimaculangan", "Manalo", "Pacquiao", "Lacson", "Panganiban", "Dimaano", "Soriano", "Tolentino"]


def every_name(locale, *kinds):
    out = []
    for kind in kinds:
        for suffix in ("", "_male", "_female", "_unisex"):
            out += names_of(locale, kind + suffix)
    return out


def ascii_folded(name):
    """Vietnamese names as English-language documents write them (Nguyễn -> Nguyen)."""
    name = name.replace("Đ", "D").replace("đ", "d")
    return "".join(ch for ch in unicodedata.normalize("NFD", name) if not unicodedata.combining(ch))


# Short words of the European languages that a romanised name list also holds ("The", "Le" and "Van" of
# Vietnamese, "De" and "Das" of Indian names, "Na" and "Pan" of Chinese): in a European document they are
# the word far more often than the name, and a name of the non-Western lists needs no second word to count.
EUROPEAN_SHORT_WORDS = set("""a al an da das de del der des di do du e el en et ha he het i il in la le les lo
    los na o od on pan po se su te the to tu u van von y za""".split())
# Family names so frequent that they stay although they are English words too.
NW_KEEP = {"Park", "Moon", "Song"}


def nw_lists(common):
    def latin(values):
        return sorted({v for v in values if latin_name(v.replace(" ", ""))})

    vietnamese = every_name("vi_VN", "first_names", "last_names", "middle_names")

    lists = {
        "ar": latin(names_of("en_PK", "first_names") + names_of("en_PK", "last_names")),
        "fil": sorted(set(FILIPINO)),
        "id": latin(names_of("id_ID", "first_names") + names_of("id_ID", "last_names")),
        "in": latin(names_of("en_IN", "first_names") + names_of("en_IN", "last_names")),
        "ja-latn": latin(names_of("ja_JP", "first_romanized_names") + names_of("ja_JP", "last_romanized_names")),
        "ko": sorted(set(KOREAN_GIVEN + KOREAN_FAMILY)),
        "th": latin(names_of("en_TH", "first_names") + names_of("en_TH", "last_names")),
        "vi": latin([n for n in vietnamese if n not in ("John", "Jane")] +
                    [ascii_folded(n) for n in vietnamese if n not in ("John", "Jane")]),
        "zh-latn": latin(names_of("zh_CN", "first_romanized_names") + names_of("zh_CN", "last_romanized_names")),
    }
    for tag, names in lists.items():
        names = [n for n in names if n.lower() not in common or n in NW_KEEP]
        write(f"names-nw-{tag}.json", {"_comment": f"Latin-script person names ({tag}).", "names": names})
    write("names-nw-excluded-allcaps.json", {
        "_comment": "All-capital tokens that are not names in documents: acronyms, month and weekday abbreviations, "
                    "short words and non-Western name list entries that read as acronyms.",
        "words": sorted(set(EXCLUDED_ALL_CAPS))})


# Upper-case tokens that a non-Western name list could take for a name.
EXCLUDED_ALL_CAPS = [
    "API", "ADD", "AN", "AS", "BAN", "BE", "CAN", "CEO", "DO", "GO", "HA", "HE", "HO", "IN", "IS", "IT", "LE", "LI",
    "MA", "ME", "NA", "NO", "OF", "OK", "ON", "OR", "SO", "TO", "UP", "US", "WE", "VAT", "SIM", "PIN", "RAM", "SAN",
    "SUN", "TAN", "TIN", "VAN", "WAN", "HAN", "LAM", "DAN", "KIM", "LEE", "PARK", "MIN", "LONG", "HOANG", "SONG",
    # month and weekday abbreviations of dates and timetables
    "JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "SEPT", "OCT", "NOV", "DEC", "MON", "TUE", "WED",
    "THU", "FRI", "SAT",
    # acronyms and headings of business documents
    "ALL", "ANY", "ASAP", "ATM", "CFO", "COO", "CTO", "DATE", "DRAFT", "END", "ETA", "EUR", "FAQ", "FEE",
    "GBP", "HR", "ID", "INV", "NET", "NEW", "NOTE", "PAGE", "PDF", "QTY", "REF", "TAX", "TOTAL", "URL", "USD", "VIP",
]

def common_words(common):
    write("common-words-en.json", {"_comment": "Common English words (SCOWL sizes 10 and 20, lower-case words).",
                                   "words": common})


def written_common_words():
    import json
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "common-words-en.json"),
              encoding="utf-8") as f:
        return json.load(f)["words"]


if __name__ == "__main__":
    common = common_english_words(sys.argv[1]) if len(sys.argv) > 1 else written_common_words()
    western_names(set(common))
    nw_lists(set(common) | EUROPEAN_SHORT_WORDS)
    common_words(common)
