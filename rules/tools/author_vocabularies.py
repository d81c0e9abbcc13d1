"""Writes the small hand-authored vocabularies of the rule data: address words,
role heads, filter lists, legal-form clause words, signature labels, language
scopes. Every list is ordinary vocabulary of the language named by its key."""

from ruledata_common import unique, write

C = "_comment"

MANIFEST_LANGUAGES = ["cs", "de", "en", "pt-br", "es", "fr", "hu", "it", "pl", "ro", "sk", "sv"]

# Party role heads of contracts, per language (lower case as the reader wants them).
ROLE_HEADS = {
    "cs": ["prodávající", "prodávajícího", "prodávajícímu", "prodávajícím", "kupující", "kupujícího",
           "kupujícímu", "kupujícím", "pronajímatele", "pronajímateli", "pronajímatelem", "nájemci",
           "nájemcem", "zhotovitele", "zhotoviteli", "zhotovitelem", "objednatele", "objednateli", "objednatelem",
           "pronajímatel", "nájemce", "nájemník", "pachtýř", "propachtovatel",
           "zhotovitel", "objednatel", "objednavatel", "dodavatel", "odběratel", "zaměstnavatel", "zaměstnanec",
           "věřitel", "dlužník", "ručitel", "zástavní věřitel", "zástavce", "půjčitel", "vypůjčitel", "zapůjčitel",
           "vydlužitel", "příkazce", "příkazník", "mandant", "mandatář", "poskytovatel", "příjemce", "nabyvatel",
           "převodce", "postupitel", "postupník", "dárce", "obdarovaný", "pojistitel", "pojištěný", "pojistník",
           "zprostředkovatel", "komisionář", "komitent", "uschovatel", "schovatel", "smluvní strana",
           "smluvní strany", "investor", "správce", "zmocnitel", "zmocněnec", "vlastník", "budoucí kupující",
           "budoucí prodávající", "licenční poskytovatel", "licenční nabyvatel"],
    "sk": ["predávajúci", "predávajúceho", "predávajúcemu", "predávajúcim", "kupujúci", "kupujúceho",
           "kupujúcemu", "kupujúcim", "prenajímateľa", "prenajímateľovi", "nájomcu", "nájomcovi",
           "zhotoviteľa", "zhotoviteľovi", "objednávateľa", "objednávateľovi", "prenajímateľ", "nájomca", "zhotoviteľ",
           "objednávateľ", "dodávateľ",
           "odberateľ", "zamestnávateľ", "zamestnanec", "veriteľ", "dlžník", "ručiteľ", "záložný veriteľ",
           "záložca", "požičiavateľ", "vypožičiavateľ", "mandant", "mandatár", "poskytovateľ", "prijímateľ",
           "nadobúdateľ", "prevodca", "postupca", "postupník", "darca", "obdarovaný", "poisťovateľ", "poistený",
           "poistník", "sprostredkovateľ", "komisionár", "komitent", "zmluvná strana", "zmluvné strany",
           "splnomocniteľ", "splnomocnenec", "investor", "správca", "vlastník"],
    "de": ["käufer", "verkäufer", "käuferin", "verkäuferin", "vermieter", "vermieterin", "mieter", "mieterin",
           "verpächter", "pächter", "auftraggeber", "auftraggeberin", "auftragnehmer", "auftragnehmerin",
           "arbeitgeber", "arbeitgeberin", "arbeitnehmer", "arbeitnehmerin", "darlehensgeber", "darlehensnehmer",
           "gläubiger", "gläubigerin", "schuldner", "schuldnerin", "bürge", "lizenzgeber", "lizenznehmer",
           "lieferant", "lieferantin", "besteller", "bestellerin", "unternehmer", "zedent", "zessionar",
           "schenker", "beschenkter", "versicherer", "versicherungsnehmer", "vertragspartei", "vertragsparteien",
           "partei", "parteien", "gesellschafter", "gesellschafterin", "treuhänder", "bevollmächtigter",
           "vollmachtgeber", "dienstleister", "kunde", "kundin", "eigentümer", "erwerber", "veräußerer"],
    "en": ["buyer", "seller", "purchaser", "vendor", "lessor", "lessee", "landlord", "tenant", "licensor",
           "licensee", "lender", "borrower", "creditor", "debtor", "guarantor", "pledgor", "pledgee", "mortgagor",
           "mortgagee", "employer", "employee", "contractor", "subcontractor", "client", "customer", "supplier",
           "provider", "service provider", "consultant", "assignor", "assignee", "transferor", "transferee",
           "grantor", "grantee", "trustee", "beneficiary", "principal", "agent", "distributor", "manufacturer",
           "franchisor", "franchisee", "insurer", "insured", "policyholder", "donor", "recipient", "shareholder",
           "investor", "company", "party", "parties", "disclosing party", "receiving party", "owner", "operator",
           "developer", "partner", "member", "guarantors", "lenders", "borrowers", "sellers", "buyers", "director",
           "managing director", "secretary", "chairman", "president", "officer", "authorised signatory",
           "authorized signatory"],
    "es": ["vendedor", "vendedora", "vendedores", "vendedoras", "comprador", "compradora", "compradores",
           "compradoras", "arrendador", "arrendadora", "arrendatario", "arrendataria", "prestamista",
           "prestatario", "prestataria", "acreedor", "acreedora", "deudor", "deudora", "fiador", "fiadora",
           "garante", "empleador", "empleadora", "trabajador", "trabajadora", "contratista", "contratante",
           "cliente", "proveedor", "proveedora", "licenciante", "licenciatario", "licenciataria", "cedente",
           "cesionario", "cesionaria", "mandante", "mandatario", "mandataria", "donante", "donatario",
           "donataria", "asegurador", "aseguradora", "asegurado", "asegurada", "tomador", "tomadora",
           "arrendante", "locador", "locadora", "locatario", "locataria", "parte", "partes", "socio", "socia",
           "propietario", "propietaria", "adjudicatario", "adjudicataria", "licitador", "licitadora",
           "prestador", "prestadora", "distribuidor", "distribuidora", "franquiciador", "franquiciado"],
    "fr": ["vendeur", "vendeuse", "acheteur", "acheteuse", "acquéreur", "bailleur", "bailleresse", "preneur",
           "preneuse", "locataire", "prêteur", "prêteuse", "emprunteur", "emprunteuse", "créancier", "créancière",
           "débiteur", "débitrice", "caution", "garant", "employeur", "salarié", "salariée", "prestataire",
           "client", "cliente", "fournisseur", "donneur d'ordre", "concédant", "licencié", "cédant", "cessionnaire",
           "mandant", "mandataire", "donateur", "donataire", "assureur", "assuré", "assurée", "souscripteur",
           "partie", "parties", "associé", "associée", "propriétaire", "entrepreneur", "maître d'ouvrage",
           "distributeur", "franchiseur", "franchisé"],
    "it": ["venditore", "venditrice", "acquirente", "compratore", "locatore", "locatrice", "conduttore",
           "conduttrice", "mutuante", "mutuatario", "creditore", "creditrice", "debitore", "debitrice", "garante",
           "fideiussore", "datore di lavoro", "lavoratore", "lavoratrice", "appaltatore", "committente",
           "cliente", "fornitore", "fornitrice", "licenziante", "licenziatario", "cedente", "cessionario",
           "mandante", "mandatario", "donante", "donatario", "assicuratore", "assicurato", "contraente", "parte",
           "parti", "socio", "proprietario", "prestatore", "distributore", "affiliante", "affiliato"],
    "pl": ["sprzedający", "sprzedającego", "sprzedającemu", "sprzedającym", "sprzedawcy", "kupującego",
           "kupującemu", "kupującym", "wynajmującego", "wynajmującemu", "najemcy", "najemcą", "zleceniodawcy",
           "zleceniobiorcy", "zamawiającego", "zamawiającemu", "wykonawcy", "wykonawcą", "pracodawcy",
           "pracownika", "sprzedawca", "kupujący", "nabywca", "wynajmujący", "najemca", "wydzierżawiający",
           "dzierżawca", "zleceniodawca", "zleceniobiorca", "zamawiający", "wykonawca", "pracodawca",
           "pracownik", "pożyczkodawca", "pożyczkobiorca", "kredytodawca", "kredytobiorca", "wierzyciel",
           "dłużnik", "poręczyciel", "gwarant", "zastawca", "zastawnik", "dostawca", "odbiorca", "licencjodawca",
           "licencjobiorca", "cedent", "cesjonariusz", "darczyńca", "obdarowany", "ubezpieczyciel",
           "ubezpieczony", "ubezpieczający", "strona", "strony", "wspólnik", "właściciel", "usługodawca",
           "usługobiorca", "przyjmujący zamówienie", "dystrybutor", "franczyzodawca", "franczyzobiorca"],
    "pt-br": ["vendedor", "vendedora", "comprador", "compradora", "locador", "locadora", "locatário",
              "locatária", "arrendador", "arrendatário", "mutuante", "mutuário", "credor", "credora", "devedor",
              "devedora", "fiador", "fiadora", "avalista", "empregador", "empregado", "contratante", "contratada",
              "contratado", "cliente", "fornecedor", "fornecedora", "licenciante", "licenciado", "cedente",
              "cessionário", "cessionária", "mandante", "mandatário", "doador", "donatário", "segurador",
              "segurado", "outorgante", "outorgado", "outorgada", "parte", "partes", "sócio", "sócia",
              "proprietário", "promitente vendedor", "promitente comprador", "prestador", "tomador",
              "franqueador", "franqueado", "distribuidor", "interveniente", "anuente"],
}

CONNECTOR_HEAD_COUNTS = {"en": 23, "cs": 20, "de": 12, "es": 45, "fr": 40, "it": 42, "pl": 38, "pt-br": 22,
                         "sk": 20}
# The English connector heads, in the order the generic roles list them.
ENGLISH_CONNECTOR_HEADS = ["bonus", "borrower", "buyer", "client", "committee", "company", "companies", "contractor",
                           "customer", "employee", "employer", "fax", "guarantor", "landlord", "lender", "licensee",
                           "licensor", "parties", "party", "seller", "supplier", "tenant", "vendor"]
# Generic roles beyond the first role heads of each language, owned by the
# language whose connector heads they join (and counted among them).
CONNECTOR_HEAD_EXTRAS = {"cs": ["cena"], "de": ["arbeitgeber"], "es": ["adjudicatario", "adjudicataria"],
                         "fr": ["société"]}

SPANISH_PARTY_LABELS = [
    "el vendedor", "la vendedora", "los vendedores", "las vendedoras", "el comprador", "la compradora",
    "los compradores", "las compradoras", "el arrendador", "la arrendadora", "el arrendatario", "la arrendataria",
    "el prestamista", "la prestamista", "el prestatario", "la prestataria", "el acreedor", "la acreedora",
    "el deudor", "la deudora", "el fiador", "la fiadora", "el garante", "la garante", "el empleador",
    "la empleadora", "el trabajador", "la trabajadora", "el contratista", "la contratista", "el contratante",
    "la contratante", "el cliente", "el proveedor", "la proveedora", "el licenciante", "el licenciatario",
    "la licenciataria", "el cedente", "el cesionario", "la cesionaria", "el mandante", "el mandatario",
    "la parte", "las partes", "el licitador", "la licitadora",
]


def role_heads():
    for lang, words in ROLE_HEADS.items():
        write(f"legal-role-heads.{lang}.json", {C: f"Contract party role words ({lang}), lower case.",
                                                 "words": unique(words)})


def language_scopes():
    es_countries = ["ES", "MX", "AR", "CL", "CO", "PE", "EC", "VE", "UY", "PY", "BO", "CR", "PA", "DO", "GT",
                    "HN", "SV", "NI", "CU"]
    languages = {
        "cs": (["cs", "sk"], ["CZ", "SK"]), "de": (["de"], ["DE", "AT", "CH"]),
        "en": (["en"], ["US", "GB", "CA", "AU", "IE"]), "es": (["es"], es_countries),
        "fr": (["fr"], ["FR", "BE", "CH", "CA", "LU", "MC"]), "hu": (["hu"], ["HU"]), "it": (["it"], ["IT", "CH"]),
        "lv": ([], ["LV"]), "pl": (["pl"], ["PL"]), "pt-br": (["pt-br"], ["BR"]), "ro": (["ro"], ["RO", "MD"]),
        "sk": (["sk", "cs"], ["SK", "CZ"]), "sv": (["sv"], ["SE", "FI"]),
    }
    # Countries whose city names count in any language: every scoped country and
    # the neighbours whose cities appear in their documents.
    cities = sorted({c for _, cs in languages.values() for c in cs} |
                    {"NL", "PT", "DK", "NO", "SI", "HR", "LT", "EE", "LI"})
    write("language-scopes.json", {
        C: "Per content language: the name-corpus languages and the deny-list countries that apply.",
        "allLanguageCityCountries": cities,
        "languages": {k: {"nameCorpusLanguages": v[0], "denyListCountries": v[1]} for k, v in languages.items()},
    })


# Street suffixes of the United States Postal Service (Publication 28, the common ones) that the short
# English list above leaves out: "29131 Matthews Haven", "190 Gemma Forges", "7330 Bell Square".
USPS_SUFFIXES = [
    "Bridge", "Brook", "Brooks", "Bypass", "Canyon", "Cape", "Causeway", "Center", "Centers", "Cliff", "Cliffs",
    "Common", "Corner", "Corners", "Course", "Courts", "Cove", "Coves", "Creek", "Crest", "Crossing", "Curve",
    "Dale", "Drives", "Estate", "Estates", "Expressway", "Extension", "Falls", "Ferry", "Fields", "Flat", "Flats",
    "Ford", "Forest", "Forge", "Forges", "Fork", "Forks", "Freeway", "Garden", "Gateway", "Glen", "Glens",
    "Green", "Greens", "Groves", "Harbor", "Harbour", "Haven", "Heights", "Hill", "Hills", "Hollow", "Inlet",
    "Island", "Islands", "Isle", "Junction", "Knoll", "Knolls", "Lake", "Lakes", "Landing", "Loop", "Manor",
    "Manors", "Meadow", "Meadows", "Mill", "Mills", "Motorway", "Mount", "Mountain", "Neck", "Orchard", "Oval",
    "Overpass", "Parks", "Parkways", "Pass", "Passage", "Path", "Pike", "Pines", "Plain", "Plains", "Plaza",
    "Point", "Points", "Prairie", "Ranch", "Rapids", "Ridge", "Ridges", "River", "Roads", "Route", "Shoal",
    "Shoals", "Shore", "Shores", "Skyway", "Spring", "Springs", "Spur", "Squares", "Stravenue", "Stream",
    "Streets", "Summit", "Throughway", "Trace", "Track", "Trafficway", "Tunnel", "Turnpike", "Underpass",
    "Valley", "Valleys", "Viaduct", "View", "Views", "Village", "Villages", "Ville", "Vista", "Walks", "Ways",
    "Wells"]


def address_files():
    write("address-boundaries.json", {
        C: "Words that end an address span when they follow it: contact, identifier and representation labels.",
        "cs": ["tel", "tel.", "telefon", "mobil", "e-mail", "IČO", "IČ", "DIČ", "zastoupen", "zastoupená",
               "zastoupený", "zapsaná", "zapsaný", "zapsán", "bankovní spojení", "číslo účtu", "datum narození",
               "narozen", "narozena", "rodné číslo", "jednající", "jednatel", "dále jen", "spisová značka",
               "sp. zn.", "datová schránka", "ID datové schránky"],
        "de": ["Tel", "Tel.", "Telefon", "Mobil", "vertreten durch", "eingetragen", "Registergericht",
               "Handelsregister", "USt-IdNr", "Steuernummer", "geboren", "geb.", "Geschäftsführer"],
        "en": ["tel", "tel.", "telephone", "mobile", "represented by", "registered", "company number",
               "registration number", "VAT", "tax ID", "born", "date of birth", "hereinafter", "acting", "between",
               "until", "during", "before", "after", "within"],
        "es": ["tel.", "teléfono", "correo electrónico", "representada por", "inscrita", "NIF", "CIF", "DNI",
               "nacido", "nacida", "en adelante"],
        "fr": ["tél", "tél.", "téléphone", "courriel", "représentée par", "immatriculée", "SIREN", "SIRET", "RCS",
               "né", "née", "ci-après"],
        "hu": ["tel.", "telefon", "képviseli", "cégjegyzékszám", "adószám", "született", "a továbbiakban"],
        "it": ["tel.", "telefono", "rappresentata da", "iscritta", "P.IVA", "partita IVA", "codice fiscale", "nato",
               "nata", "di seguito"],
        "pl": ["tel.", "telefon", "reprezentowana przez", "wpisana", "NIP", "REGON", "KRS", "PESEL", "urodzony",
               "urodzona", "zwany dalej", "zwana dalej"],
        "pt-br": ["CNPJ", "CPF", "RG", "OAB", "inscrita", "inscrito", "Inscrição Estadual", "Inscrição Municipal",
                  "neste ato representada", "neste ato representado", "doravante denominada",
                  "doravante denominado", "registrada", "registrado", "portador", "portadora"],
        "ro": ["tel.", "telefon", "reprezentată de", "înregistrată", "CUI", "CIF", "CNP", "născut", "născută",
               "denumit în continuare"],
        "sk": ["tel.", "telefón", "IČO", "DIČ", "IČ DPH", "zastúpený", "zapísaná", "bankové spojenie",
               "číslo účtu", "dátum narodenia", "rodné číslo", "konajúci", "ďalej len"],
        "universal": ["e-mail", "email", "fax", "phone", "www", "http", "https", "url", "web"],
    })
    # Counted per language as the trigger data expects them; "iban" under four
    # languages, 90 distinct keywords in all.
    write("address-stop-keywords.json", {
        C: "Field labels, lower case, that end an address value: bank, tax, registry, contact and representation.",
        "cs": ["ičo", "ič", "dič", "číslo účtu", "č. účtu", "spisová značka", "sp. zn.", "datová schránka", "zapsaná",
               "zastoupená", "zastoupený", "jednající", "iban", "tel.", "e-mail"],
        "de": ["steuernummer", "steueridentifikationsnummer", "ust-idnr.", "handelsregister", "registergericht",
               "iban", "bankverbindung", "vertreten durch"],
        "en": ["iban", "swift", "account number", "sort code", "company number", "vat number"],
        "pl": ["nip", "regon", "krs", "pesel", "nr rachunku", "rachunek bankowy", "numer rachunku", "reprezentowana",
               "sąd rejonowy", "tel.", "e-mail"],
        "fr": ["siren", "siret", "rcs", "numéro de tva", "n° tva", "rib", "bic", "swift", "code ape", "naf",
               "capital social", "représentée par", "immatriculée", "téléphone", "tél.", "tel.", "courriel", "e-mail",
               "fax", "cp"],
        "sk": ["ičo", "dič", "ič dph", "číslo účtu", "č. účtu", "bankové spojenie", "iban", "zapísaná", "oddiel",
               "vložka", "zastúpená", "zastúpený", "konajúci", "tel.", "e-mail", "sp. zn.", "swift", "fax", "ič"],
        "pt-br": ["cnpj", "cnpj/mf", "cpf", "cpf/mf", "rg", "inscrição estadual", "inscrição municipal", "nire",
                  "oab", "banco", "agência", "conta corrente", "pix", "chave pix", "telefone", "tel.", "e-mail",
                  "representada", "portador", "portadora", "cep", "cp", "fax", "pis"],
        "es": [],
        "it": ["partita iva", "p.iva", "c.f. e p.iva", "codice fiscale", "c.f.", "rea", "registro imprese", "pec",
               "cciaa", "e-mail"],
    })
    write("address-street-types.json", {
        C: "Street-type words per language, as written in addresses; a word with a period is an abbreviation.",
        "cs": ["alej", "nábřeží", "nábř.", "náměstí", "nám.", "sídliště", "silnice", "třída", "tř.", "ulice", "ul."],
        "de": ["Allee", "Gasse", "Platz", "Ring", "Straße", "Strasse", "Weg", "Str.", "Damm", "Ufer", "Chaussee",
               "Pfad"],
        "en": ["Avenue", "Ave.", "Boulevard", "Blvd.", "Circle", "Court", "Crescent", "Drive", "Highway", "Lane",
               "Parkway", "Place", "Road", "Rd.", "Square", "Street", "St.", "Terrace", "Way", "Gardens",
               "Grove", "Mews", "Row", "Walk", "Parade", "Wharf", "Rise", "Ave", "Rd", "St", "Ln", "Ln.",
               "Ct.", "Pl.", "Sq.", "Pkwy", "Hwy", "Trail", "Via"] + USPS_SUFFIXES,
        "es": ["Avenida", "Av.", "Avda.", "Bulevar", "Calle", "Callejón", "Camino", "Carrera", "Cra.", "Carretera",
               "Ctra.", "Glorieta", "Paseo", "Plaza", "Pza.", "Ronda", "Travesía", "C/", "Pasaje", "Rambla", "Vía",
               "Urbanización", "Cuesta", "Camí", "Vial", "Cañada", "Acceso", "Pasadizo", "Alameda"],
        "fr": ["allée", "avenue", "av.", "boulevard", "bd.", "chemin", "cours", "esplanade", "faubourg", "impasse",
               "passage", "place", "pl.", "promenade", "quai", "rond-point", "route", "rte.", "rue", "sentier",
               "square", "villa", "voie", "chaussée", "cité", "hameau", "mail", "résidence", "ruelle", "sente",
               "parvis"],
        "hu": ["fasor", "köz", "körút", "krt.", "rakpart", "sétány", "sor", "tér", "út", "utca", "u."],
        "it": ["borgo", "circonvallazione", "contrada", "corso", "galleria", "largo", "località", "lungomare",
               "lungotevere", "piazza", "piazzale", "rotonda", "salita", "strada", "traversa", "via", "viale",
               "v.le", "vico", "vicolo", "v.lo", "stretto", "canale", "incrocio"],
        "nl": ["gracht", "kade", "laan", "plein", "straat", "weg", "singel", "dijk", "steeg", "hof", "dreef",
               "pad", "wal", "baan", "boulevard", "ring"],
        "pl": ["aleja", "al.", "aleje", "bulwar", "droga", "osiedle", "os.", "park", "plac", "pl.", "rondo", "skwer",
               "trakt", "ulica", "ul.", "wybrzeże", "zaułek"],
        "pt": ["avenida", "largo", "praça", "rua", "travessa"],
        "pt-br": ["alameda", "av.", "avenida", "estrada", "largo", "praça", "praca", "rodovia", "rua", "travessa"],
        "ro": ["aleea", "bulevardul", "bd.", "calea", "drumul", "intrarea", "piața", "splaiul", "strada", "str.",
               "șoseaua"],
        "sk": ["cesta", "nábrežie", "nábr.", "námestie", "nám.", "námest.", "sídlisko", "trieda", "tr.", "ulica",
               "ul."],
        "sv": ["gata", "gatan", "torget", "väg", "vägen"],
    })
    write("address-exit-followers.json", {
        C: "After a coordinating conjunction these words end an address.",
        "afterCoordinatingConjunction": {
            "en": ["at", "by", "contact", "e-mail", "email", "fax", "for", "from", "in", "mobile", "of", "on", "per",
                   "phone", "represented", "tel", "tel.", "telephone", "the", "through", "to", "via"]}})
    write("address-trailing-nouns.json", {
        C: "Nouns that, right after an address, belong to the sentence and not to the address.",
        "en": ["day"],
    })
    write("address-stopwords.json", {
        C: "Words that never start an address.",
        "words": ["floor", "room", "page", "section", "article", "clause", "annex", "exhibit", "schedule", "item",
                  "line", "paragraph", "part", "chapter", "table", "figure", "version", "step", "phase"],
    })
    write("address-jurisdiction-prefixes.json", {
        C: "Phrases that open a jurisdiction name rather than an address.",
        "en": ["commonwealth of", "district of", "state of", "territory of"],
    })
    write("address-unit-abbreviations.json", {
        C: "Abbreviations of units inside an address.",
        "und": ["no.", "nº", "n°", "#"],
        "cs": ["č.", "č.p.", "č.ev.", "č. p.", "byt", "patro"],
        "de": ["whg.", "Nr.", "OG", "EG", "Stock"],
        "en": ["apt.", "apt", "ste.", "ste", "unit", "fl.", "rm.", "bldg.", "dept.", "po box", "p.o. box"],
        "es": ["piso", "pta.", "puerta", "esc.", "dcha.", "izq.", "bajo", "apto."],
        "fr": ["bât.", "apt.", "étage", "esc.", "bp", "cedex"],
        "it": ["int.", "sc.", "piano", "scala"],
        "pl": ["m.", "lok.", "nr", "kl."],
        "pt-br": ["apto.", "ap.", "sala", "bloco", "cj.", "conj.", "andar", "lote", "qd."],
    })
    write("address-directional-abbreviations.json", {
        C: "Compass abbreviations of street addresses.",
        "en": ["N", "S", "E", "W", "NE", "NW", "SE", "SW", "N.", "S.", "E.", "W."],
    })
    write("address-prepositions.json", {
        C: "Prepositions inside street and place names (address) and before dates (temporal).",
        "address": {
            "cs": ["nad", "pod", "u", "na", "v", "ve", "za", "do", "od", "při", "před", "mezi"],
            "sk": ["nad", "pod", "pri", "na", "v", "vo", "za", "do", "od", "pred"],
            "de": ["am", "an", "im", "in", "bei", "auf", "zum", "zur", "unter"],
            "en": ["upon", "on", "in", "by", "at", "near"],
            "fr": ["sur", "sous", "en", "lès", "les", "de", "du"],
            "pl": ["nad", "pod", "przy", "na", "w", "za", "do", "od"],
            "it": ["di", "del", "della", "sul", "al"],
            "es": ["de", "del", "la", "las"],
            "hu": ["alatt", "mellett", "felett"],
            "ro": ["de", "din", "la", "pe"],
            "sv": ["vid", "på", "i"],
        },
        "temporal": {
            C: "Prepositions that open a date or a period; an address guard.",
            "cs": ["od", "do", "dne", "ke", "k", "po", "před", "během", "ode", "až"],
            "sk": ["od", "do", "dňa", "k", "po", "počas"],
            "de": ["ab", "bis", "seit", "vom", "am"],
            "en": ["from", "to", "on", "at", "since", "until", "by"],
            "fr": ["du", "au", "depuis", "dès", "jusqu'au"],
            "pl": ["od", "do", "dnia", "po", "przed"],
            "it": ["dal", "al", "entro", "fino"],
            "es": ["desde", "hasta", "el", "del"],
            "hu": ["tól", "ig"],
            "ro": ["de la", "până la", "din"],
            "sv": ["från", "till", "den"],
        },
    })
    write("address-context.json", {
        C: "Words before a number near address-like text that denote structure, payments, dates or references "
           "rather than a street and house number.",
        "bareHouseStopwords": {
            "cs": ["Příloha", "Smlouva", "Článek", "Dodatek", "Odstavec", "Bod", "Kapitola", "Oddíl", "Strana",
                   "Položka", "Faktura", "Objednávka", "Číslo", "Částka", "Splátka", "Lhůta", "Rok", "Měsíc", "Den",
                   "Zákon", "Vyhláška", "Sbírka", "Paragraf", "Variabilní", "Konstantní", "Specifický"],
            "en": ["Section", "Sections", "Article", "Articles", "Schedule", "Schedules", "Exhibit", "Exhibits",
                   "Annex", "Annexes", "Appendix", "Appendices", "Clause", "Clauses", "Chapter", "Chapters",
                   "Paragraph", "Paragraphs", "Subsection", "Subsections", "Form", "Forms", "Page", "Pages", "Item",
                   "Items", "Note", "Notes", "Rule", "Rules", "Attachment", "Attachments", "Volume", "Volumes",
                   "Book", "Part", "Parts"],
        }})


def filter_files():
    write("conjunctions.json", {C: "Coordinating conjunctions.", "coordinating": {"en": ["and", "but", "nor", "or"]}})
    write("stopwords.json", unique([
        "the", "a", "an", "and", "or", "of", "to", "in", "on", "at", "by", "for", "with", "from", "as", "is", "are",
        "was", "were", "be", "been", "this", "that", "these", "those", "it", "its", "he", "she", "they", "we",
        "you", "his", "her", "their", "our", "your", "not", "no", "yes", "all", "any", "each", "such", "other",
        "shall", "will", "may", "must", "can", "should", "would", "which", "who", "whom", "whose", "where", "when",
        "if", "then", "than", "but", "also", "only", "into", "upon", "under", "over", "between", "per", "via",
        "der", "die", "das", "und", "oder", "mit", "von", "für", "auf", "ist", "ein", "eine", "le", "la", "les",
        "et", "ou", "de", "du", "des", "un", "une", "el", "los", "las", "y", "en", "con", "por", "para", "il", "lo",
        "gli", "di", "da", "che", "a", "v", "ve", "na", "se", "je", "z", "do", "od", "po", "pro", "i", "w", "oraz",
        "nebo", "ani", "že", "jako", "o", "e", "é", "um", "uma", "os", "as", "com", "sem", "och", "att", "och"]))
    write("allow-list.json", {C: "Words never redacted.", "words": [
        "ACME", "GDPR", "EU", "EUR", "USD", "VAT", "IBAN", "BIC", "SWIFT", "ISO", "PDF", "URL", "CEO", "CFO",
        "COO", "CTO", "HR", "IT", "N/A", "OK", "Inc", "LLC", "Ltd", "GmbH", "Annex", "Exhibit", "Schedule"]})
    write("person-stopwords.json", {
        C: "Words that never belong to a person's name (greetings, salutations, honorific openers, the nouns "
           "that close a firm's name).",
        "words": ["Dear", "Hello", "Hi", "Regards", "Sincerely", "Yours", "Thanks", "Thank", "Best", "Kind",
                  "Mr", "Mrs", "Ms", "Dr", "Sir", "Madam", "Brothers", "Group", "Holdings", "Partners",
                  "Associates", "Bank", "Consulting", "Solutions", "Services"],
        "cs": ["Vážený", "Vážená", "Vážení", "Dobrý", "Ahoj", "S pozdravem", "Děkuji", "pan", "paní"],
        "de": ["Sehr", "geehrte", "geehrter", "Liebe", "Lieber", "Hallo", "Grüße", "Herr", "Frau", "Söhne",
               "Gruppe"],
        "es": ["Estimado", "Estimada", "Hola", "Saludos", "Atentamente", "Señor", "Señora", "Hermanos",
               "Abogados", "Asociados"],
        "fr": ["Cher", "Chère", "Bonjour", "Madame", "Monsieur", "Cordialement", "Fils", "Frères", "Associés"],
        "it": ["Gentile", "Egregio", "Caro", "Cara", "Saluti", "Signor", "Signora", "Figli", "Fratelli"],
        "pl": ["Szanowny", "Szanowna", "Szanowni", "Pan", "Pani", "Pozdrawiam"],
        "pt-br": ["Prezado", "Prezada", "Caro", "Cara", "Olá", "Atenciosamente", "Senhor", "Senhora"],
        "sk": ["Vážený", "Vážená", "S pozdravom", "pán", "pani"],
    })
    write("defined-term-heads.json", {
        C: "Nouns that, closing a capitalised phrase, make it a defined term or the name of a thing rather than a "
           "person (\"the Emma Watson Award\").",
        "en": ["association", "award", "awards", "description", "period", "reform"],
    })
    write("false-positive-shapes.json", {
        C: "Word groups of shapes that look like personal data and are not.",
        "addressComponentTerms": {"cs": ["sídliště", "č.", "č.ev.", "č.p."]},
        "ambiguousStreetTypeTerms": {"fr": ["cours"]},
        "numberAbbrevPrefixes": {"cs": ["č.", "čís."], "de": ["nr."], "en": ["n.", "no."]},
        "documentHeadingOrdinalMarkers": {"cs": ["č", "č."], "de": ["nr", "nr."], "en": ["n", "n.", "no", "no."],
                                          "global": ["#"]},
    })
    # The role words of each language that count as prose at a connector
    # boundary; every such word is also a generic role, and the generic roles
    # are exactly the words some language owns.
    owned = [("en", ENGLISH_CONNECTOR_HEADS)] + [
        (lang, ROLE_HEADS[lang][:count - len(CONNECTOR_HEAD_EXTRAS.get(lang, []))] + CONNECTOR_HEAD_EXTRAS.get(lang, []))
        for lang, count in CONNECTOR_HEAD_COUNTS.items() if lang != "en"]
    assert all(len(words) == CONNECTOR_HEAD_COUNTS[lang] for lang, words in owned)
    owned_words = unique(w for _, words in owned for w in words)
    # Listed first and last as the generic roles are read; "bonus", "cena" and
    # "fax" stand in a party block where a role would.
    first = ["acreedor", "acreedora", "adjudicatario", "adjudicataria", "arbeitgeber"]
    last = ["salarié", "salariée", "société", "vendeur", "vendeuse"]
    generic = first + [w for w in owned_words if w not in first + last] + last
    write("generic-roles.json", {
        C: "Party roles of contracts in several languages, lower case, and the words that stand in their place in "
           "a party block (\"bonus\", \"cena\", \"fax\").",
        "roles": generic})
    write("connector-prose-heads.json", dict([(C, "Role words, by owning language, that count as prose at a "
                                                  "connector boundary.")] + owned))
    # 80 markers in all: "lapa" first and "strán z" last in code-unit order.
    footer = [("cs", ["strana", "stran"], ["z", "ze", "celkem"]),
              ("de", ["Seite", "Seiten"], ["von", "gesamt", "insgesamt"]),
              ("en", ["page", "pages"], ["of", "total"]),
              ("pt-br", ["página", "páginas", "pág."], ["de", "total"]),
              ("es", ["página", "páginas", "pág."], ["de", "total"]),
              ("fr", ["page", "pages"], ["sur", "total"]), ("hu", ["oldal"], ["/", "összesen"]),
              ("it", ["pagina", "pagine"], ["di", "su", "totale"]), ("lv", ["lapa", "lapas", "lappuse"], ["no", "kopā"]),
              ("pl", ["strona", "stron"], ["z", "/", "razem", "łącznie"]), ("ro", ["pagina", "pagini"], ["din", "total"]),
              ("sk", ["strana", "strán"], ["z", "spolu", "celkom"]), ("sv", ["sida", "sidor"], ["av", "totalt"])]
    write("page-footer-markers.json", dict(
        [(C, "Page footers ('Page 1 of 3'): the words for page and the words that follow a page number.")] +
        [(lang, {"pageWords": pages, "countWords": counts}) for lang, pages, counts in footer]))
    write("clause-noun-heads.json", {
        C: "Contract nouns between a verb and a party name, lower case.",
        "en": ["agreement", "agreements", "contract", "contracts", "license", "licence", "lease", "memorandum",
               "notice", "exhibit", "schedule", "addendum", "amendment", "appendix", "attachment"],
        "cs": ["smlouva", "smlouvy", "smlouvu", "smlouvou", "smlouvě", "dohoda", "dohody", "dohodu", "dohodou",
               "dodatek", "dodatku", "příloha", "přílohy", "přílohu", "licence", "objednávka", "objednávky",
               "plná moc", "plné moci", "ujednání"],
        "de": ["vertrag", "vereinbarung", "anlage", "nachtrag", "lizenz", "vollmacht", "bestellung"],
        "es": ["contrato", "contratos", "acuerdo", "acuerdos", "convenio", "anexo", "adenda", "licencia", "poder",
               "escritura", "memorando", "apéndice", "enmienda", "pedido", "arrendamiento", "préstamo"],
    })
    write("organization-unit-heads.json", {
        C: "Heads of organisational units of an authority.",
        "cs": ["agentura", "inspekce", "kancelář", "odbor", "oddělení", "sekretariát", "správa", "úřad"],
    })
    # The English "exhibit" heads an annex in ten languages' contracts; the
    # German array names "anlage" twice.
    write("document-structure-headings.json", {
        C: "Words of document headings.",
        "cs": ["článek", "příloha", "oddíl", "kapitola", "exhibit"],
        "sk": ["článok", "príloha", "oddiel", "exhibit"],
        "pl": ["artykuł", "załącznik", "rozdział", "paragraf", "exhibit"],
        "de": ["anlage", "artikel", "abschnitt", "anhang", "anlage", "exhibit"],
        "en": ["appendix", "annex", "exhibit", "schedule", "attachment", "table"],
        "fr": ["article", "annexe", "chapitre", "section", "exhibit"],
        "it": ["articolo", "allegato", "capitolo", "sezione", "exhibit"],
        "es": ["artículo", "anexo", "cláusula", "capítulo", "exhibit"],
        "pt-br": ["artigo", "anexo", "cláusula", "capítulo", "exhibit"],
        "ro": ["articol", "anexa", "anexă", "capitol", "exhibit"],
        "hu": ["cikk", "melléklet", "fejezet", "pont"],
    })
    write("unit-designators.json", {
        C: "Designators of units inside a building.",
        "en": ["suite", "ste", "apt", "apartment", "unit", "floor", "fl", "bldg", "building", "room", "rm", "no"],
    })
    write("in-name-connectors.json", {
        C: "Connectors inside organisation names.",
        "en": ["of", "and"], "fr": ["de", "des", "du", "le", "la"], "it": ["da"], "de": ["von", "und"], "nl": ["van"],
        "symbol": ["&"],
    })
    write("deny-list-filters.json", {
        "en": {"definedTermCues": ["mean", "means", "shall mean", "shall have the meaning", "refers to",
                                    "has the meaning", "hereinafter", "hereinafter referred to as", "defined as",
                                    "as defined", "is defined"],
               "sentenceStarters": ["the", "this", "these", "those", "that", "a", "an", "any", "each", "every",
                                    "all", "no", "in", "on", "at", "by", "for", "if", "when", "where", "whereas",
                                    "upon", "under", "subject", "notwithstanding", "pursuant", "provided", "as",
                                    "such"]}})
    write("deny-list-common-word-exemptions.json", {
        C: "Common words that a deny-list entry may still be (the common-word veto spares them).",
        "words": ["citizens"]})
    # Every word is one of the language's month words in date-months.json.
    write("date-month-lowercase-ambiguities.json", {
        C: "Month words that are also ordinary lower-case words of the language (a verb, a noun, a word typed "
           "without its diacritics).",
        "da": ["maj", "marts"], "de": ["mai", "mär"], "en": ["may", "march", "august"], "es": ["mar", "mayo", "ago"],
        "et": ["mai"], "fr": ["mars", "mai", "août", "sept"],
        "hr": ["svi", "lip", "srp", "kol", "lis", "pro", "tra", "studeni", "kolovoz", "svibanj", "lipanj", "srpanj"],
        "hu": ["máj", "maj", "május", "március"], "id": ["mei"], "it": ["mar", "mag", "ago", "giu", "set", "maggio"],
        "nb": ["mars", "mai"], "nl": ["mei", "maart"], "nn": ["mars", "mai"],
        "pl": ["maj", "lipiec", "lipca", "sierpień", "lis", "sie", "lut", "luty"],
        "pt": ["maio", "março", "marco", "mar", "set", "dez"], "ro": ["mai", "martie", "mar"], "sk": ["máj"],
        "sv": ["maj", "juli", "mars"], "tr": ["ocak", "ekim", "aralık", "aralik", "ara", "kas", "haz"],
    })

# Nouns that end a firm's name the way a legal form does, though the firm has none ("Martin et Fils",
# "Rossi e figli", "Ruiz Abogados", "Jansen & Zonen"); the English heads are the printed ones.
FIRM_HEADS = {
    "de": ["Partner", "Söhne", "Gruppe"],
    "fr": ["Fils", "Frères", "Associés"],
    "it": ["figli", "Figli", "Fratelli"],
    "es": ["Abogados", "Hermanos", "Asociados"],
    "nl": ["Zonen", "Zn.", "Partners"],
    "pl": ["Wspólnicy", "Synowie"],
    "cs": ["synové", "Synové"],
}


def legal_form_vocabulary():
    write("legal-form-leading-clauses.json", {
        C: "Clause text in front of a party name that a legal-form span must not keep.",
        "cs": {"phrases": ["je s"], "directPrefixes": ["mezi", "s"],
               "partyLabelArticleOmission": "Czech has no articles."},
        "de": {"phrases": ["ist mit"], "directPrefixes": ["mit", "zwischen"],
               "partyLabelArticles": ["der", "die", "das"]},
        "en": {"phrases": ["by and among", "by and between", "is between", "is with"],
               "directPrefixes": ["by", "among", "amongst", "between"], "partyLabelArticles": ["the"]},
        "es": {"partyLabelRolePhrases": SPANISH_PARTY_LABELS},
        "fr": {"partyLabelArticleOmission": "Elided articles (l') do not combine by a space."},
        "it": {"partyLabelArticleOmission": "Elided articles (l') do not combine by a space."},
        "pl": {"partyLabelArticleOmission": "Polish has no articles."},
        "pt-br": {"partyLabelArticleOmission": "Not yet covered."},
        "sk": {"partyLabelArticleOmission": "Slovak has no articles."},
    })
    # The file has no comment key: every key is a field of its record.
    write("legal-form-rule-words.json", {
        "connectorWords": ["a", "and", "und", "et", "e", "y", "i", "&"],
        "connectorWordLanguages": {"und": ["&"], "en": ["and"], "cs": ["a"], "de": ["und"], "es": ["y"],
                                   "fr": ["et"], "it": ["e"], "pl": ["i"], "pt-br": ["e"], "sk": ["a"]},
        "partyConnectorWords": {"en": ["and"], "cs": ["a"], "de": ["und"], "es": ["y"], "fr": ["et"], "it": ["e"],
                                "pl": ["i"], "pt-br": ["e"], "sk": ["a"]},
        "inNamePrepositions": ["of", "the"],
        "companySuffixWords": ["Company", "Co", "Bank", "Brothers", "Group", "Holding", "Holdings", "Partners",
                               "Associates", "Enterprises", "Trust", "Fund", "Capital", "Insurance", "Industries",
                               "Technologies", "Systems", "Solutions", "Institute"],
        "commaGatedDirectPrefixes": ["among", "amongst", "between"],
    })
    write("sentence-verb-indicators.json", {
        C: "Verb forms that mark sentence context in front of a company name, lower case.",
        "cs": ["je", "jsou", "byl", "byla", "bylo", "vlastní", "prodává", "prodal", "kupuje", "koupil", "má",
               "drží", "souhlasí", "platí", "zaplatil", "dluží", "podepisuje", "podepsal", "pronajímá", "uzavřel",
               "uzavřela", "jmenoval", "zastupuje", "nabyl", "není"],
        "en": ["is", "are", "was", "were", "owns", "grants", "sells", "sold", "buys", "bought", "has", "holds",
               "agrees", "pays", "paid", "owes", "signs", "signed", "leases", "rents", "entered", "made", "executed",
               "retained", "hired", "engaged", "appointed", "reporting", "named", "sued"],
        "de": ["ist", "sind", "war", "hat", "besitzt", "verkauft", "kauft", "zahlt", "schuldet", "unterzeichnet",
               "vermietet", "haben", "bestätigen", "bestätigt", "schließen", "schließt", "vereinbaren",
               "vereinbart", "verpflichtet", "beauftragt", "liefert"],
        "fr": ["est", "sont", "était", "a", "possède", "vend", "vendu", "achète", "acheté", "détient", "accepte",
               "paie", "payé", "doit", "signe", "signé", "loue", "conclu", "nommé", "s'engage", "s’engage",
               "représente", "cède", "cédé", "acquiert", "consent", "déclare", "verse", "garantit", "emploie"],
        "sk": ["je", "sú", "bol", "bola", "bolo", "vlastní", "predáva", "predal", "kupuje", "kúpil", "má", "drží",
               "súhlasí", "platí", "zaplatil", "dlhuje", "podpisuje", "podpísal", "prenajíma", "uzavrel",
               "uzavrela", "menoval", "zastupuje", "nadobudol", "nie je", "nie sú", "poskytuje", "dodáva",
               "prevádza", "vyhlasuje", "zaväzuje"],
        "es": ["es", "son", "era", "fue", "tiene", "posee", "vende", "vendió", "compra", "compró", "paga", "pagó",
               "debe", "firma", "firmó", "arrienda", "alquila", "celebró", "celebra", "otorga", "otorgó", "cede",
               "cedió", "adquiere", "adquirió", "declara", "garantiza", "acepta", "aceptó", "contrata", "contrató",
               "nombró", "representa", "suscribe", "suscribió", "presta", "prestó", "se obliga"],
        "it": ["è", "sono", "era", "ha", "possiede", "vende", "venduto", "acquista", "paga", "deve", "firma",
               "firmato", "concede", "cede", "dichiara"],
        "pl": ["jest", "są", "był", "była", "ma", "posiada", "sprzedaje", "sprzedał", "kupuje", "kupił", "płaci",
               "zapłacił", "podpisał", "wynajmuje", "zawarł", "zawarła", "nie jest", "oświadcza", "udziela",
               "zobowiązuje"],
    })
    # 55 distinct words once lower-cased.
    write("structural-single-cap-prefixes.json", {
        C: "Structural words before a single capital letter (Article A, Příloha B).",
        "en": ["Article", "Section", "Annex", "Appendix", "Exhibit", "Schedule", "Part", "Clause", "Item", "Plan",
               "Chapter", "Paragraph"],
        "cs": ["článek", "čl.", "příloha", "bod", "odstavec", "písmeno", "oddíl", "kapitola", "část"],
        "sk": ["článok", "čl.", "príloha", "bod", "odsek", "písmeno", "oddiel", "časť"],
        "de": ["Artikel", "Anlage", "Abschnitt", "Punkt", "Absatz", "Kapitel", "Anhang"],
        "es": ["Artículo", "Anexo", "Cláusula", "Capítulo", "Sección", "Apartado"],
        "fr": ["Article", "Annexe", "Section", "Chapitre", "Paragraphe", "Titre"],
        "it": ["Articolo", "Allegato", "Capitolo", "Sezione", "Paragrafo"],
        "pl": ["Artykuł", "Załącznik", "Rozdział", "Paragraf", "Punkt"],
        "pt-br": ["Artigo", "Anexo", "Cláusula", "Capítulo", "Seção", "Parágrafo"],
    })
    en_heads = ["Agency", "Association", "Authority", "Board", "Chambers", "Commission", "Committee", "Council",
                "Court", "Department", "Directorate", "Foundation", "Hospital", "Institute", "Ministry", "Office",
                "Registry", "Society", "Solicitors", "Tribunal", "University"]
    write("institutional-organization-heads.json", {
        C: "Heads of institutional names; complement heads take an of/for complement (Ministry of ...).",
        "en": {"heads": en_heads,
               "complementHeads": [h for h in en_heads if h not in ("Chambers", "Solicitors")]},
        **{lang: {"heads": heads, "complementHeads": []} for lang, heads in FIRM_HEADS.items()}})
    write("institutional-organization-complement-starters.json", {
        C: "Words that begin the complement of an institutional head.", "en": ["for", "of"]})
    write("institutional-organization-complement-connectors.json", {
        C: "Words that may stand inside an institutional complement.", "en": ["and", "for", "of", "the", "to"]})
    write("institutional-organization-generic-name-words.json", {
        C: "Words that do not make an institutional name specific.",
        "en": ["a", "administrative", "advisory", "an", "audit", "chairman", "compensation", "director", "directors",
               "employee", "employment", "executive", "general", "governing", "head", "human", "legal",
               "management", "manager", "managers", "member", "members", "ministers", "nominating", "nomination",
               "our", "period", "pursuant", "remuneration", "resources", "subject", "such", "supervisory", "that",
               "these", "those", "this", "trustee", "trustees", "whereas"]})
    write("institutional-organization-prefix-generic-name-words.json", {
        C: "Words generic before a head but specific inside an of/for complement.",
        "en": ["company", "finance", "financial", "st", "trade"]})
    bridge = {C: "Whether lowercase words may sit between a capitalised name and its legal form."}
    # Every language names the few lowercase words its firm names hold. An open policy in one language opens
    # the bridge for all of them, and the walk then crosses whole clauses ("As agreed with Laura Bennett from
    # Carter Holdings LLC"). The English words are the printed ones.
    closed = {
        "cs": ["a", "pro", "v", "ve", "na", "s", "se", "&"],
        "de": ["der", "die", "das", "des", "dem", "den", "für", "und", "zur", "zum", "am", "im", "&"],
        "en": ["of", "the", "and", "for", "&", "de", "del", "della", "delle", "dei", "degli", "di", "da", "du", "des",
               "la", "le", "les", "el", "los", "las", "y", "e", "et", "von", "van", "der", "den", "die", "das", "dem",
               "zur", "zum", "für", "und", "op", "aan", "het"],
        "pt-br": ["de", "da", "do", "das", "dos", "e", "&"],
        "es": ["de", "del", "la", "las", "los", "el", "y", "e", "&"],
        "fr": ["de", "du", "des", "la", "le", "les", "et", "&", "l'", "d'"],
        "hu": ["és", "&"],
        "it": ["di", "del", "della", "delle", "dei", "degli", "e", "&"],
        "pl": ["i", "w", "&"],
        "ro": ["și", "si", "&"],
        "sk": ["a", "pre", "v", "vo", "na", "s", "so", "&"],
        "sv": ["och", "&"],
    }
    for lang in MANIFEST_LANGUAGES:
        bridge[lang] = {"policy": "closed", "words": closed[lang]}
    write("legal-form-lowercase-bridge.json", bridge)


def signature_and_triggers():
    write("signature-detection.json", {
        C: "Terms of signature-block detection by concept and language.",
        "labels": {"en": ["by", "name"]},
        "personValueLabels": {"cs": ["jméno", "příjmení"], "de": ["name"], "en": ["name"], "es": ["nombre"],
                              "fr": ["nom"], "it": ["nome"], "nl": ["naam"], "pl": ["imię", "nazwisko"],
                              "pt": ["nome"], "sk": ["meno", "priezvisko"]},
        "personValueLabelOmissions": {"hu": "name labels precede family names; not a reliable cue",
                                      "ro": "not yet covered", "sv": "not yet covered"},
        "personListLabels": {"cs": ["k rukám"], "de": ["zu händen von", "zu händen"], "en": ["attention"],
                             "es": ["a la atención de"], "fr": ["l'attention de"], "hu": ["figyelmébe"],
                             "it": ["all'attenzione di"], "pl": ["do rąk własnych"], "pt-br": ["atenção de"],
                             "ro": ["atenția"], "sk": ["k rukám"]},
        "personListLabelOmissions": {"sv": "not yet covered"},
        "witnessPhrases": {"en": ["in witness whereof"]},
        "formFieldLabels": {
            "en": ["name", "title", "position", "date", "signature", "signed", "address", "company",
                   "tax identification number", "registration number", "by", "its", "place", "printed name"],
            "cs": ["jméno", "funkce", "datum", "podpis", "adresa", "ičo", "dič", "místo", "razítko", "titul"],
            "de": ["name", "titel", "position", "funktion", "datum", "unterschrift", "adresse", "ort", "firma",
                   "steuer-nr.", "ust-idnr", "handelsregister", "stempel"],
            "es": ["nombre", "cargo", "fecha", "firma"], "fr": ["nom", "fonction", "date", "signature"],
            "it": ["nome", "carica", "data", "firma"], "nl": ["naam", "functie", "datum", "handtekening"],
            "pl": ["imię", "nazwisko", "stanowisko", "data", "podpis"],
            "pt": ["nome", "cargo", "data", "assinatura"],
            "sk": ["meno", "funkcia", "dátum", "podpis", "adresa", "ičo", "dič", "miesto"]},
        "contactFieldLabels": {
            "cs": ["e-mail", "email", "tel", "tel.", "telefon", "telefonní číslo"],
            "de": ["e-mail", "email", "tel", "tel.", "telefon"],
            "en": ["e-mail", "email", "tel", "tel.", "phone"],
            "es": ["e-mail", "email", "correo", "correo electrónico", "tel.", "teléfono"],
            "fr": ["e-mail", "email", "courriel", "tél", "tél.", "téléphone"],
            "hu": ["e-mail", "email", "tel", "tel.", "telefon"],
            "it": ["e-mail", "email", "tel", "tel.", "telefono"],
            "pl": ["e-mail", "email", "tel", "tel.", "telefon"],
            "pt-br": ["e-mail", "email", "tel", "tel.", "telefone"],
            "ro": ["e-mail", "email", "tel", "tel.", "telefon"],
            "sk": ["e-mail", "email", "tel", "tel.", "telefón"],
            "sv": ["e-post", "epost", "e-mail", "email", "tel", "tel.", "telefon"]},
        "signatureStampPhrases": {
            "en": ["digitally signed by", "digitally signed"],
            "cs": ["digitálně podepsal", "digitálně podepsala", "podepsáno"],
            "de": ["digital signiert von", "digital unterschrieben von"], "es": ["firmado digitalmente por"],
            "fr": ["signé numériquement par"], "it": ["firmato digitalmente da"], "nl": ["digitaal ondertekend door"],
            "pl": ["podpisano cyfrowo przez"], "pt": ["assinado digitalmente por"], "sk": ["digitálne podpísal"]},
        "nameParticles": {"und": ["d'", "d’"], "ar": ["al", "ben", "bin"],
                          "de": ["der", "den", "von", "zu", "zum", "zur"], "es": ["de", "del", "la", "y"],
                          "fr": ["de", "du", "le", "la"], "it": ["di", "della"], "nl": ["van", "ten", "ter"],
                          "pt": ["de", "da", "das", "do", "dos"], "sv": ["af", "av"]},
        "postNominalSuffixes": {"en": ["jr", "sr", "ii", "iii", "iv", "v", "esq", "esquire", "md", "phd", "jd", "llm",
                                       "mba", "cpa", "pe", "rn", "dds", "dvm", "do", "cfa", "cfp"]},
        "organizationSuffixes": {
            "pt-br": ["ltda", "ltda.", "s/a", "s.a.", "eireli"],
            "cs": ["s.r.o.", "spol. s r.o.", "a.s.", "s. r. o.", "a. s.", "v.o.s.", "k.s.", "s.p.", "s. p."],
            "de": ["gmbh", "ag", "kg", "ohg", "e.v."], "en": ["inc.", "inc", "llc", "ltd", "ltd.", "limited", "corp.",
                                                             "corporation", "plc", "llp", "lp", "co.", "n.a."],
            "es": ["s.a.", "s.l.", "s.l.u."], "fr": ["sa", "sas", "sarl", "s.a.", "eurl"], "it": ["s.p.a.", "s.r.l."],
            "nl": ["b.v.", "n.v.", "bv", "nv"], "en-us": ["inc.", "llc"], "en-au": ["pty ltd.", "pty ltd"]},
        "imageStubPrefixes": {"und": ["[img", "[image", "[logo", "(logo"]},
    })
    write("trigger-support.json", {
        C: "Phone extension labels and the number markers and labels of identifier triggers; und holds the "
           "script and symbol forms of no language.",
        "phoneExtensionLabels": {"en": ["extension", "ext", "x"]},
        "numberMarkers": {"und": ["n\u00ba", "n\u00b0", "\u2116"], "en": ["no", "n."], "pl": ["nr", "nr.", "numer"]},
        "numberLabels": {"und": ["n\u00ba", "n\u00b0", "\u2116"], "en": ["no", "no.", "n.", "n"],
                         "pl": ["nr", "nr.", "numer"]},
    })
    write("char-groups.json", {
        C: "Character groups of text classes (documentation; no reader).",
        "apostrophes": ["'", "’", "ʼ"], "quotesOpen": ["\"", "“", "„", "«", "‚"],
        "quotesClose": ["\"", "”", "“", "»", "‘"], "dashes": ["-", "–", "—", "‐"]})
    write("honorifics.json", {
        C: "Honorifics before names (documentation; no reader).",
        "en": ["Mr", "Mrs", "Ms", "Miss", "Dr", "Prof", "Sir", "Dame"], "cs": ["pan", "paní", "slečna"],
        "de": ["Herr", "Frau"], "es": ["Sr.", "Sra.", "Srta.", "Don", "Doña"], "fr": ["M.", "Mme", "Mlle"],
        "it": ["Sig.", "Sig.ra"], "pl": ["Pan", "Pani"], "pt-br": ["Sr.", "Sra."]})


if __name__ == "__main__":
    role_heads()
    language_scopes()
    address_files()
    filter_files()
    legal_form_vocabulary()
    signature_and_triggers()
