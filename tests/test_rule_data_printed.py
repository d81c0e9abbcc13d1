"""The word lists of rules/data whose content is fixed word for word: each is
compared with the lists as the rule data defines them, transcribed below, so
that an edit of one of these files cannot change a result unnoticed.

One table, file and key path -> expected content. A language-keyed file is
compared whole (its "_" comment keys left out), key order included; a list is
compared in order. A departure from the defined content is made here and in
the data together, and is listed in rules/data/SOURCES.md."""

import json
import os

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "rules", "data")

ALL = object()  # the whole file, comment keys left out


def hotword(words, labels, adjustment, reclassify=None, before=60, after=60):
    rule = {"hotwords": words, "targetLabels": labels, "scoreAdjustment": adjustment}
    if reclassify:
        rule["reclassifyTo"] = reclassify
    return rule | {"proximityBefore": before, "proximityAfter": after}


def magnitude(lang, case_insensitive, case_sensitive=("K", "M"), attached=("k", "m"), words=None):
    """A magnitude-suffix entry; only the English words are defined word for word (None: any words)."""
    return {"lang": lang, "words": words, "abbreviationsCaseInsensitive": case_insensitive,
            "abbreviationsCaseSensitive": list(case_sensitive), "abbreviationsAttached": list(attached)}


# The English role words that end a connector's reach, in generic-roles.json order.
ENGLISH_CONNECTOR_HEADS = [
    "bonus", "borrower", "buyer", "client", "committee", "company", "companies", "contractor", "customer", "employee",
    "employer", "fax", "guarantor", "landlord", "lender", "licensee", "licensor", "parties", "party", "seller",
    "supplier", "tenant", "vendor"]


PRINTED = [
    # Word sets of the assembly.
    ("defined-term-heads.json", ALL,
     {"en": ["association", "award", "awards", "description", "period", "reform"]}),
    ("address-trailing-nouns.json", ALL, {"en": ["day"]}),
    ("address-jurisdiction-prefixes.json", ALL,
     {"en": ["commonwealth of", "district of", "state of", "territory of"]}),
    ("organization-unit-heads.json", ALL,
     {"cs": ["agentura", "inspekce", "kancelář", "odbor", "oddělení", "sekretariát", "správa", "úřad"]}),
    ("unit-designators.json", ALL,
     {"en": ["suite", "ste", "apt", "apartment", "unit", "floor", "fl", "bldg", "building", "room", "rm", "no"]}),
    ("in-name-connectors.json", ALL,
     {"en": ["of", "and"], "fr": ["de", "des", "du", "le", "la"], "it": ["da"], "de": ["von", "und"],
      "nl": ["van"], "symbol": ["&"]}),
    ("document-structure-headings.json", ("en",), ["appendix", "annex", "exhibit", "schedule", "attachment", "table"]),
    ("deny-list-common-word-exemptions.json", ("words",), ["citizens"]),
    ("ambiguous-country-surfaces.json", ("words",), ["indie", "island", "man", "norfolk"]),
    ("conjunctions.json", ("coordinating",), {"en": ["and", "but", "nor", "or"]}),
    ("false-positive-shapes.json", ALL, {
        "addressComponentTerms": {"cs": ["sídliště", "č.", "č.ev.", "č.p."]},
        "ambiguousStreetTypeTerms": {"fr": ["cours"]},
        "numberAbbrevPrefixes": {"cs": ["č.", "čís."], "de": ["nr."], "en": ["n.", "no."]},
        "documentHeadingOrdinalMarkers": {"cs": ["č", "č."], "de": ["nr", "nr."], "en": ["n", "n.", "no", "no."],
                                          "global": ["#"]},
    }),
    # Legal-form words.
    ("legal-form-rule-words.json", ALL, {
        "connectorWords": ["a", "and", "und", "et", "e", "y", "i", "&"],
        "connectorWordLanguages": {"und": ["&"], "en": ["and"], "cs": ["a"], "de": ["und"], "es": ["y"],
                                   "fr": ["et"], "it": ["e"], "pl": ["i"], "pt-br": ["e"], "sk": ["a"]},
        "partyConnectorWords": {"en": ["and"], "cs": ["a"], "de": ["und"], "es": ["y"], "fr": ["et"],
                                "it": ["e"], "pl": ["i"], "pt-br": ["e"], "sk": ["a"]},
        "inNamePrepositions": ["of", "the"],
        "companySuffixWords": None,  # 19 words, checked below
        "commaGatedDirectPrefixes": ["among", "amongst", "between"],
    }),
    ("legal-form-leading-clauses.json", ("cs", "phrases"), ["je s"]),
    ("legal-form-leading-clauses.json", ("cs", "directPrefixes"), ["mezi", "s"]),
    ("legal-form-leading-clauses.json", ("de", "phrases"), ["ist mit"]),
    ("legal-form-leading-clauses.json", ("de", "directPrefixes"), ["mit", "zwischen"]),
    ("legal-form-leading-clauses.json", ("de", "partyLabelArticles"), ["der", "die", "das"]),
    ("legal-form-leading-clauses.json", ("en", "phrases"),
     ["by and among", "by and between", "is between", "is with"]),
    ("legal-form-leading-clauses.json", ("en", "directPrefixes"), ["by", "among", "amongst", "between"]),
    ("legal-form-leading-clauses.json", ("en", "partyLabelArticles"), ["the"]),
    ("connector-prose-heads.json", ("en",), ENGLISH_CONNECTOR_HEADS),
    ("legal-form-lowercase-bridge.json", ("en", "words"),
     ["of", "the", "and", "for", "&", "de", "del", "della", "delle", "dei", "degli", "di", "da", "du", "des", "la",
      "le", "les", "el", "los", "las", "y", "e", "et", "von", "van", "der", "den", "die", "das", "dem", "zur", "zum",
      "für", "und", "op", "aan", "het"]),
    ("sentence-verb-indicators.json", ("en",),
     ["is", "are", "was", "were", "owns", "grants", "sells", "sold", "buys", "bought", "has", "holds", "agrees",
      "pays", "paid", "owes", "signs", "signed", "leases", "rents", "entered", "made", "executed", "retained",
      "hired", "engaged", "appointed", "reporting", "named", "sued"]),
    ("clause-noun-heads.json", ("en",),
     ["agreement", "agreements", "contract", "contracts", "license", "licence", "lease", "memorandum", "notice",
      "exhibit", "schedule", "addendum", "amendment", "appendix", "attachment"]),
    ("institutional-organization-heads.json", ("en", "heads"),
     ["Agency", "Association", "Authority", "Board", "Chambers", "Commission", "Committee", "Council", "Court",
      "Department", "Directorate", "Foundation", "Hospital", "Institute", "Ministry", "Office", "Registry",
      "Society", "Solicitors", "Tribunal", "University"]),
    ("institutional-organization-heads.json", ("en", "complementHeads"),
     ["Agency", "Association", "Authority", "Board", "Commission", "Committee", "Council", "Court", "Department",
      "Directorate", "Foundation", "Hospital", "Institute", "Ministry", "Office", "Registry", "Society", "Tribunal",
      "University"]),
    ("institutional-organization-complement-starters.json", ALL, {"en": ["for", "of"]}),
    ("institutional-organization-complement-connectors.json", ALL, {"en": ["and", "for", "of", "the", "to"]}),
    ("institutional-organization-generic-name-words.json", ALL, {"en": [
        "a", "administrative", "advisory", "an", "audit", "chairman", "compensation", "director", "directors",
        "employee", "employment", "executive", "general", "governing", "head", "human", "legal", "management",
        "manager", "managers", "member", "members", "ministers", "nominating", "nomination", "our", "period",
        "pursuant", "remuneration", "resources", "subject", "such", "supervisory", "that", "these", "those", "this",
        "trustee", "trustees", "whereas"]}),
    ("institutional-organization-prefix-generic-name-words.json", ALL,
     {"en": ["company", "finance", "financial", "st", "trade"]}),
    # Money and dates.
    ("currencies.json", ("symbols",),
     ["$", "£", "¥", "৳", "₡", "₦", "₩", "₪", "₫", "€", "₭", "₮", "₱", "₲", "₴", "₵", "₸", "₹", "₺", "₼", "₽", "₾"]),
    ("currencies.json", ("localNames",),
     ["Kč", "korun", "koruny", "korun českých", "haléřů", "haléře", "Euro", "Cent", "euros", "centimes", "dollar",
      "dollars", "cents", "zł", "złotych", "złote", "groszy", "grosz", "Ft", "forint", "forintot", "fillér", "lei",
      "leu", "bani", "kr", "kronor", "öre", "krone", "kroner", "øre", "Fr.", "Franken", "Rappen", "лв"]),
    ("amount-words.json", ("patterns",), [
        {"lang": "cs", "keywords": ["slovy", "slovně"]}, {"lang": "sk", "keywords": ["slovom", "slovami"]},
        {"lang": "de", "keywords": ["in Worten", "in Buchstaben"]}, {"lang": "en", "keywords": ["in words", "in letters"]},
        {"lang": "fr", "keywords": ["en lettres", "en toutes lettres"]}, {"lang": "pl", "keywords": ["słownie"]},
        {"lang": "it", "keywords": ["in lettere"]}, {"lang": "es", "keywords": ["en letras"]}]),
    ("amount-words.json", ("numberWords",), [{"lang": "en", "words": [
        "a", "zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine", "ten", "eleven",
        "twelve", "thirteen", "fourteen", "fifteen", "sixteen", "seventeen", "eighteen", "nineteen", "twenty",
        "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"], "joiners": ["and"]}]),
    ("amount-words.json", ("magnitudeSuffixes",), [
        magnitude("cs", ["mld", "mld."]), magnitude("de", ["mio", "mio.", "mrd", "mrd."]),
        magnitude("en", ["bn", "bln", "tn", "trn"], ["K", "M", "MM", "B"], ["k", "m", "mm"], words=[
            "hundred", "hundreds", "thousand", "thousands", "million", "millions", "billion", "billions", "trillion",
            "trillions", "quadrillion", "quadrillions"]),
        magnitude("es", ["mln", "mln."]), magnitude("fr", ["mio", "mio.", "md", "md.", "mrd", "mrd."]),
        magnitude("it", ["mln", "mln.", "mld", "mld."]), magnitude("pl", ["mln", "mln.", "mld", "mld."]),
        magnitude("pt-br", []), magnitude("sk", ["mld", "mld."])]),
    ("amount-words.json", ("shareQuantityTerms", 2), {"lang": "en", "modifiers": [
        "ordinary", "common", "preferred", "registered", "treasury", "voting", "non-voting", "restricted", "class",
        "series"], "nouns": ["share", "shares", "stock", "stocks", "security", "securities", "unit", "units"]}),
    ("year-words.json", ("cs",), ["rok", "roku", "roce", "rokem", "roků"]),
    ("year-words.json", ("sv",), ["år", "året"]),
    ("year-words.json", ("pt",), ["ano"]),
    ("date-months.json", ("en",),
     ["april", "august", "december", "february", "january", "july", "june", "march", "may", "november", "october",
      "september"]),
    # Footers, guards, signatures.
    ("signing-clauses.json", ("patterns",), [
        {"lang": "cs", "prefix": "(?:V|Ve)\\s+", "suffix": "\\s*,?\\s*dne", "prepositions": ["nad", "pod", "u", "ve", "na"],
         "prefilterPhrases": ["dne"], "guardPrefixPhrases": ["v", "ve"], "guardSuffixPhrases": ["dne"]},
        {"lang": "sk", "prefix": "(?:V|Vo)\\s+", "suffix": "\\s*,?\\s*dňa", "prepositions": ["nad", "pod", "pri"],
         "prefilterPhrases": ["dňa"], "guardPrefixPhrases": ["v", "vo"], "guardSuffixPhrases": ["dňa"]},
        {"lang": "de", "prefix": "", "suffix": "\\s*,\\s*den", "prepositions": ["am", "an", "im"],
         "prefilterPhrases": ["den"], "guardPrefixPhrases": [""], "guardSuffixPhrases": ["den"]},
        {"lang": "fr", "prefix": "(?:Fait\\s+)?[Àà]\\s+", "suffix": "\\s*,?\\s*le", "prepositions": [],
         "prefilterPhrases": ["À ", "à "], "guardPrefixPhrases": ["à", "fait à"], "guardSuffixPhrases": ["le"]},
        {"lang": "en", "prefix": "(?:Signed|Executed)\\s+in\\s+", "suffix": "", "prepositions": [],
         "prefilterPhrases": ["Signed in", "Executed in"], "guardPrefixPhrases": ["signed in", "executed in"],
         "guardSuffixPhrases": [""]},
        {"lang": "pl", "prefix": "(?:W|We)\\s+", "suffix": "\\s*,?\\s*dnia", "prepositions": ["nad", "pod", "przy"],
         "prefilterPhrases": ["dnia"], "guardPrefixPhrases": ["w", "we"], "guardSuffixPhrases": ["dnia"]},
        {"lang": "it", "prefix": "(?:Fatto\\s+)?[Aa]\\s+", "suffix": "\\s*,?\\s*(?:il|lì)", "prepositions": [],
         "prefilterPhrases": ["A ", "a "], "guardPrefixPhrases": ["a", "fatto a"], "guardSuffixPhrases": ["il", "lì"]},
        {"lang": "es", "prefix": "(?:Firmado\\s+)?[Ee]n\\s+", "suffix": "\\s*,?\\s*(?:a|el)", "prepositions": ["de", "del"],
         "prefilterPhrases": ["En ", "en "], "guardPrefixPhrases": ["en", "firmado en"], "guardSuffixPhrases": ["a", "el"]},
    ]),
    ("section-headings.json", ("patterns",), [
        {"re": "^\\s*(?:I\\.|1\\.)\\s", "flags": ""}, {"re": "^\\s*(?:Článek|Čl\\.)\\s*\\d", "flags": "iu"},
        {"re": "^\\s*(?:Article|Art\\.)\\s*\\d", "flags": "iu"}, {"re": "^\\s*§\\s*\\d", "flags": ""},
        {"re": "^\\s*(?:Abschnitt|Kapitel)\\s*\\d", "flags": "iu"}, {"re": "^\\s*(?:Chapitre|Section)\\s*\\d", "flags": "iu"},
        {"re": "^\\s*(?:Annexe|Préambule|Titre)\\s*\\d", "flags": "iu"},
        {"re": "^\\s*(?:Capitolo|Sezione|Articolo)\\s*\\d", "flags": "iu"},
        {"re": "^\\s*Sezione\\s+[IVX]+\\b", "flags": "iu"},
        {"re": "^\\s*(?:AMMINISTRAZIONE\\s+AGGIUDICATRICE|ALTRE\\s+INFORMAZIONI|OGGETTO|PROCEDURA)\\b", "flags": "iu"},
        {"re": "^\\s*(?:Artículo|Sección)\\s*\\d", "flags": "iu"},
        {"re": "^\\s*(?:Článok|Čl\\.|Oddiel|Odsek|Príloha)\\s*\\d", "flags": "iu"},
        {"re": "^\\s*(?:Rozdział|Artykuł|Paragraf|Załącznik)\\s*\\d", "flags": "iu"},
    ]),
    ("trigger-support.json", ALL, {
        "phoneExtensionLabels": {"en": ["extension", "ext", "x"]},
        "numberMarkers": {"und": ["nº", "n°", "№"], "en": ["no", "n."], "pl": ["nr", "nr.", "numer"]},
        "numberLabels": {"und": ["nº", "n°", "№"], "en": ["no", "no.", "n.", "n"], "pl": ["nr", "nr.", "numer"]},
    }),
    ("signature-detection.json", ("labels",), {"en": ["by", "name"]}),
    ("signature-detection.json", ("personValueLabels",), {
        "cs": ["jméno", "příjmení"], "de": ["name"], "en": ["name"], "es": ["nombre"], "fr": ["nom"], "it": ["nome"],
        "nl": ["naam"], "pl": ["imię", "nazwisko"], "pt": ["nome"], "sk": ["meno", "priezvisko"]}),
    ("signature-detection.json", ("personListLabels",), {
        "cs": ["k rukám"], "de": ["zu händen von", "zu händen"], "en": ["attention"], "es": ["a la atención de"],
        "fr": ["l'attention de"], "hu": ["figyelmébe"], "it": ["all'attenzione di"], "pl": ["do rąk własnych"],
        "pt-br": ["atenção de"], "ro": ["atenția"], "sk": ["k rukám"]}),
    ("signature-detection.json", ("witnessPhrases",), {"en": ["in witness whereof"]}),
    ("signature-detection.json", ("signatureStampPhrases",), {
        "en": ["digitally signed by", "digitally signed"],
        "cs": ["digitálně podepsal", "digitálně podepsala", "podepsáno"],
        "de": ["digital signiert von", "digital unterschrieben von"], "es": ["firmado digitalmente por"],
        "fr": ["signé numériquement par"], "it": ["firmato digitalmente da"], "nl": ["digitaal ondertekend door"],
        "pl": ["podpisano cyfrowo przez"], "pt": ["assinado digitalmente por"], "sk": ["digitálne podpísal"]}),
    ("signature-detection.json", ("nameParticles",), {
        "und": ["d'", "d\u2019"], "ar": ["al", "ben", "bin"], "de": ["der", "den", "von", "zu", "zum", "zur"],
        "es": ["de", "del", "la", "y"], "fr": ["de", "du", "le", "la"], "it": ["di", "della"],
        "nl": ["van", "ten", "ter"], "pt": ["de", "da", "das", "do", "dos"], "sv": ["af", "av"]}),
    ("signature-detection.json", ("postNominalSuffixes",), {"en": [
        "jr", "sr", "ii", "iii", "iv", "v", "esq", "esquire", "md", "phd", "jd", "llm", "mba", "cpa", "pe", "rn", "dds",
        "dvm", "do", "cfa", "cfp"]}),
    ("signature-detection.json", ("imageStubPrefixes",), {"und": ["[img", "[image", "[logo", "(logo"]}),
    ("page-footer-markers.json", ("en",), {"pageWords": ["page", "pages"], "countWords": ["of", "total"]}),
    ("page-footer-markers.json", ("fr", "countWords"), ["sur", "total"]),
    ("page-footer-markers.json", ("hu",), {"pageWords": ["oldal"], "countWords": ["/", "összesen"]}),
    ("names-title-tokens.json", ("tokens",), [
        "bc", "dame", "doc", "dr", "frau", "herr", "ing", "judge", "judr", "justice", "lady", "lord", "maître", "mgr",
        "miss", "mlle", "mme", "mr", "mrs", "ms", "mudr", "mvdr", "paeddr", "phdr", "prof", "rndr", "sir", "thdr"]),
    ("hotword-rules.json", ("rules",), [
        hotword(["rodné číslo", "r.č.", "birth number", "Geburtsnummer"], ["birth number"], 0.25),
        hotword(["narozen", "narozena", "nar.", "dat.nar.", "geboren", "born", "née"], ["date"], 0.15,
                reclassify="date of birth"),
        hotword(["IČO", "IČ", "identifikační číslo", "reg. č.", "Handelsregister", "company number"],
                ["registration number"], 0.2),
        hotword(["DIČ", "daňové identifikační číslo", "tax ID", "Steuernummer", "VAT"],
                ["tax identification number"], 0.2),
        hotword(["tel.", "telefon", "phone", "mobil", "fax", "Telefon", "Handy"], ["phone number"], 0.15),
        hotword(["č.ú.", "číslo účtu", "bank account", "IBAN", "bankovní spojení"], ["bank account number", "iban"],
                0.15),
        hotword(["e-mail", "email", "E-Mail", "pec"], ["email address"], 0.1),
        hotword(["adresa", "sídlo", "sídlem", "bytem", "Adresse", "address", "indirizzo", "sede legale", "sede"],
                ["address"], 0.15, before=80, after=150),
        hotword(["jednatel", "ředitel", "předseda", "prokurista", "Geschäftsführer", "director"], ["person"], 0.1,
                before=200, after=30),
        hotword(["článek", "článku", "paragraf", "section", "article", "bod", "odstavec"], ["date", "address"], -0.3,
                before=30, after=10),
    ]),
    ("email-obfuscation-tokens.json", ALL, {"en": {"atTokens": ["at"], "dotTokens": ["dot"]}}),
    ("coreference-org-determiners.json", ALL, {
        "cs": ["společnost(?:i|í|em|u)?", "spolecnost(?:i|em|u)?"], "de": ["die\\s+(?:gesellschaft|firma)"],
        "en": ["the\\s+(?:company|corporation|firm)"], "es": ["el\\s+(?:empresa|sociedad)", "la\\s+(?:empresa|sociedad)"],
        "fr": ["la\\s+société"]}),
    # Name-corpus data.
    ("name-corpus-cjk.json", ALL, {
        "zh": {"nonPersonTerms": ["中国", "中國", "中文", "人民", "公司", "香港", "台湾", "臺灣"], "surnameStarters": [
            "王", "李", "张", "張", "刘", "劉", "陈", "陳", "杨", "楊", "黄", "黃", "赵", "趙", "吴", "吳", "周", "徐", "孙",
            "孫", "马", "馬", "朱", "胡", "郭", "何", "高", "林", "罗", "羅", "郑", "鄭", "梁", "谢", "謝", "宋", "唐", "许",
            "許", "韩", "韓", "冯", "馮", "邓", "鄧", "曹", "田"]},
        "ja": {"nonPersonTerms": ["日本"], "surnameStarters": ["山", "佐", "鈴", "渡", "伊", "中", "小", "吉"]},
        "ko": {"nonPersonTerms": ["韩国", "韓國"],
               "surnameStarters": ["金", "朴", "박", "김", "이", "최", "정", "강", "조", "윤", "장", "임", "한"]}}),
    ("name-corpus-particles.json", ALL, {
        "ar": {"connectors": ["bin", "bint", "ibn", "al", "el"], "hyphenatedPrefixes": ["al", "el"]},
        "in": {"relationConnectors": ["s/o", "d/o", "w/o", "r/o"]},
        "ja-latn": {"suffixes": ["san", "sama", "sensei"]}}),
    # Languages and scopes.
    ("manifest.json", ("languages",), {
        "cs": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "de": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "en": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "pt-br": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "es": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "fr": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "hu": {"triggers": True, "coreference": False},
        "it": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "pl": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "ro": {"triggers": True, "coreference": False},
        "sk": {"triggers": True, "coreference": True, "legalRoleHeads": True},
        "sv": {"triggers": True, "coreference": False}}),
    ("language-scopes.json", ("languages",), {
        "cs": {"nameCorpusLanguages": ["cs", "sk"], "denyListCountries": ["CZ", "SK"]},
        "de": {"nameCorpusLanguages": ["de"], "denyListCountries": ["DE", "AT", "CH"]},
        "en": {"nameCorpusLanguages": ["en"], "denyListCountries": ["US", "GB", "CA", "AU", "IE"]},
        "es": {"nameCorpusLanguages": ["es"], "denyListCountries": [
            "ES", "MX", "AR", "CL", "CO", "PE", "EC", "VE", "UY", "PY", "BO", "CR", "PA", "DO", "GT", "HN", "SV", "NI",
            "CU"]},
        "fr": {"nameCorpusLanguages": ["fr"], "denyListCountries": ["FR", "BE", "CH", "CA", "LU", "MC"]},
        "hu": {"nameCorpusLanguages": ["hu"], "denyListCountries": ["HU"]},
        "it": {"nameCorpusLanguages": ["it"], "denyListCountries": ["IT", "CH"]},
        "lv": {"nameCorpusLanguages": [], "denyListCountries": ["LV"]},
        "pl": {"nameCorpusLanguages": ["pl"], "denyListCountries": ["PL"]},
        "pt-br": {"nameCorpusLanguages": ["pt-br"], "denyListCountries": ["BR"]},
        "ro": {"nameCorpusLanguages": ["ro"], "denyListCountries": ["RO", "MD"]},
        "sk": {"nameCorpusLanguages": ["sk", "cs"], "denyListCountries": ["SK", "CZ"]},
        "sv": {"nameCorpusLanguages": ["sv"], "denyListCountries": ["SE", "FI"]}}),
    ("address-state-abbreviations.json", ("US",), [
        "AK", "AL", "AR", "AS", "AZ", "CA", "CO", "CT", "DC", "DE", "FL", "GA", "GU", "HI", "IA", "ID", "IL", "IN",
        "KS", "KY", "LA", "MA", "MD", "ME", "MI", "MN", "MO", "MP", "MS", "MT", "NC", "ND", "NE", "NH", "NJ", "NM",
        "NV", "NY", "OH", "OK", "OR", "PA", "PR", "RI", "SC", "SD", "TN", "TX", "UT", "VA", "VI", "VT", "WA", "WI",
        "WV", "WY"]),
]


def load(name):
    with open(os.path.join(DATA, name), encoding="utf-8") as f:
        return json.load(f)


def without_comments(value):
    if isinstance(value, dict):
        return {k: without_comments(v) for k, v in value.items() if not k.startswith("_")}
    return value


def masked(actual, expected):
    """actual with every part that expected leaves open (None: content checked by shape elsewhere) set to None."""
    if expected is None:
        return None
    if isinstance(actual, dict) and isinstance(expected, dict):
        return {k: masked(v, expected.get(k, v)) for k, v in actual.items()}
    if isinstance(actual, list) and isinstance(expected, list) and len(actual) == len(expected):
        return [masked(a, e) for a, e in zip(actual, expected)]
    return actual


def ordered(value):
    """The value with every object turned into its list of pairs, so that key order counts."""
    if isinstance(value, dict):
        return [(k, ordered(v)) for k, v in value.items()]
    if isinstance(value, list):
        return [ordered(v) for v in value]
    return value


def at(document, path):
    if path is ALL:
        return without_comments(document)
    for key in path:
        document = document[key]
    return without_comments(document)


@pytest.mark.parametrize("name,path,expected", PRINTED,
                         ids=[f"{n}:{'*' if p is ALL else '.'.join(map(str, p))}" for n, p, _ in PRINTED])
def test_list_is_shipped_as_defined(name, path, expected):
    assert ordered(masked(at(load(name), path), expected)) == ordered(expected)


def test_company_suffix_words_open_and_close_as_defined():
    words = load("legal-form-rule-words.json")["companySuffixWords"]
    assert len(words) == len(set(words)) == 19
    assert words[:4] == ["Company", "Co", "Bank", "Brothers"] and words[-1] == "Institute"


def test_legal_form_leading_clauses_give_phrases_only_to_cs_de_en():
    clauses = without_comments(load("legal-form-leading-clauses.json"))
    assert list(clauses) == ["cs", "de", "en", "es", "fr", "it", "pl", "pt-br", "sk"]
    for language, entry in clauses.items():
        has = {"phrases" in entry, "directPrefixes" in entry}
        assert has == ({True} if language in ("cs", "de", "en") else {False}), language


def test_lowercase_bridge_is_closed_for_every_language():
    # A departure (SOURCES.md): one "open" language opened the whole bridge, and a firm's name then ran back over
    # the clause before it ("As agreed with Laura Bennett from Carter Holdings LLC").
    bridge = without_comments(load("legal-form-lowercase-bridge.json"))
    assert list(bridge) == ["cs", "de", "en", "pt-br", "es", "fr", "hu", "it", "pl", "ro", "sk", "sv"]
    for language, entry in bridge.items():
        assert entry["policy"] == "closed" and "&" in entry["words"], language


@pytest.mark.parametrize("name,languages", [
    ("date-months.json", ["cs", "da", "de", "en", "es", "et", "fr", "hr", "hu", "id", "it", "lt", "lv", "nb", "nl",
                          "nn", "pl", "pt", "ro", "sk", "sv", "tr"]),
    ("date-month-lowercase-ambiguities.json", ["da", "de", "en", "es", "et", "fr", "hr", "hu", "id", "it", "nb",
                                               "nl", "nn", "pl", "pt", "ro", "sk", "sv", "tr"]),
    ("year-words.json", ["cs", "sk", "de", "en", "fr", "es", "it", "pt", "pl", "sv", "nl", "hu", "ro"]),
    ("page-footer-markers.json", ["cs", "de", "en", "pt-br", "es", "fr", "hu", "it", "lv", "pl", "ro", "sk", "sv"]),
    ("address-stop-keywords.json", ["cs", "de", "en", "pl", "fr", "sk", "pt-br", "es", "it"]),
])
def test_language_keys_are_the_defined_ones_in_file_order(name, languages):
    assert list(without_comments(load(name))) == languages


def test_page_footer_markers_pair_as_defined():
    markers = set()
    for entry in without_comments(load("page-footer-markers.json")).values():
        for page in entry["pageWords"]:
            markers.add(page.lower())
            markers.update(f"{page.lower()} {count.lower()}" for count in entry["countWords"])
    assert len(markers) == 80
    assert {"seite", "seite gesamt", "seite insgesamt", "seite von", "seiten", "seiten gesamt", "seiten insgesamt",
            "seiten von", "oldal /", "oldal összesen", "page of", "page total", "page sur"} <= markers
    key = lambda s: s.encode("utf-16-be")
    assert min(markers, key=key) == "lapa" and max(markers, key=key) == "strán z"


def near(count, stated):
    """A list sized by its content, not word for word: within a tenth of its stated size."""
    return abs(count - stated) <= stated // 10


def test_generic_roles_open_and_close_as_defined():
    roles = load("generic-roles.json")["roles"]
    assert near(len(roles), 232)
    assert roles[:5] == ["acreedor", "acreedora", "adjudicatario", "adjudicataria", "arbeitgeber"]
    assert roles[-5:] == ["salarié", "salariée", "société", "vendeur", "vendeuse"]
    assert {"bonus", "cena", "fax", "donneur d'ordre", "cedente", "cliente", "garante", "mandante",
            "parte"} <= set(roles)


def test_every_generic_role_is_a_connector_head_of_the_defined_counts():
    heads = without_comments(load("connector-prose-heads.json"))
    assert {k: len(v) for k, v in heads.items()} == {
        "en": 23, "cs": 20, "de": 12, "es": 45, "fr": 40, "it": 42, "pl": 38, "pt-br": 22, "sk": 20}
    roles = load("generic-roles.json")["roles"]
    assert {w for v in heads.values() for w in v} == set(roles)
    # The English heads come out of the generic roles in the defined order.
    assert [r for r in roles if r in ENGLISH_CONNECTOR_HEADS] == ENGLISH_CONNECTOR_HEADS


def test_german_page_footer_markers_are_the_defined_eight():
    entry = load("page-footer-markers.json")["de"]
    markers = [p.lower() + suffix for p in entry["pageWords"] for suffix in [""] + [" " + c for c in entry["countWords"]]]
    assert sorted(markers) == ["seite", "seite gesamt", "seite insgesamt", "seite von", "seiten", "seiten gesamt",
                               "seiten insgesamt", "seiten von"]


def test_address_stop_keywords_have_the_defined_counts():
    keywords = without_comments(load("address-stop-keywords.json"))
    assert [len(v) for v in keywords.values()] == [15, 8, 6, 11, 20, 19, 24, 0, 10]
    merged = list(dict.fromkeys(w.lower() for v in keywords.values() for w in v))
    assert len(merged) == 90
    by_length = sorted(merged, key=lambda w: -len(w.encode("utf-16-le")))
    assert by_length[:6] == ["steueridentifikationsnummer", "inscrição municipal", "inscrição estadual",
                             "rachunek bankowy", "bankové spojenie", "registro imprese"]
    assert by_length[-3:] == ["ič", "cp", "rg"]


def test_currency_codes_are_currencies_a_document_pays_in():
    codes = load("currencies.json")["codes"]
    assert near(len(codes), 155) and codes == sorted(set(codes)) and codes[0] == "AED" and codes[-1] == "ZWL"
    assert {"HRK", "SLE", "VES", "MRU", "STN", "ANG", "ZWL"} <= set(codes)
    # No fund code, precious metal, special drawing right or testing code.
    assert not {"BOV", "CHE", "CLF", "MXV", "USN", "XAU", "XAG", "XDR", "XTS", "XXX"} & set(codes)


def test_structural_prefixes_hold_55_words_of_nine_languages():
    prefixes = without_comments(load("structural-single-cap-prefixes.json"))
    assert list(prefixes) == ["en", "cs", "sk", "de", "es", "fr", "it", "pl", "pt-br"]
    words = {w.lower() for v in prefixes.values() for w in v}
    assert len(words) == 55 and {"article", "section", "článek", "absatz"} <= words


def test_document_headings_have_the_defined_shape():
    headings = without_comments(load("document-structure-headings.json"))
    assert list(headings) == ["cs", "sk", "pl", "de", "en", "fr", "it", "es", "pt-br", "ro", "hu"]
    assert all(4 <= len(v) <= 6 for v in headings.values())
    assert sum("exhibit" in v for v in headings.values()) == 10 and headings["de"].count("anlage") == 2


def test_all_caps_exclusions_are_upper_case_tokens_once():
    words = load("names-nw-excluded-allcaps.json")["words"]
    assert near(len(words), 100) and len(set(words)) == len(words) and all(w == w.upper() for w in words)
    assert {"ADD", "API", "AUG"} <= set(words)
