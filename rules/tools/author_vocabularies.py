"""Writes the small hand-authored vocabularies of the rule data: address words,
role heads, filter lists, legal-form clause words, signature labels, language
scopes. Every list is ordinary vocabulary of the language named by its key."""

from ruledata_common import unique, write

C = "_comment"

MANIFEST_LANGUAGES = ["cs", "de", "en", "pt-br", "es", "fr", "hu", "it", "pl", "ro", "sk", "sv"]

# Party role heads of contracts, per language (lower case as the reader wants them).
ROLE_HEADS = {
    "cs": ["prodávající", "kupující", "pronajímatel", "nájemce", "nájemník", "pachtýř", "propachtovatel",
           "zhotovitel", "objednatel", "objednavatel", "dodavatel", "odběratel", "zaměstnavatel", "zaměstnanec",
           "věřitel", "dlužník", "ručitel", "zástavní věřitel", "zástavce", "půjčitel", "vypůjčitel", "zapůjčitel",
           "vydlužitel", "příkazce", "příkazník", "mandant", "mandatář", "poskytovatel", "příjemce", "nabyvatel",
           "převodce", "postupitel", "postupník", "dárce", "obdarovaný", "pojistitel", "pojištěný", "pojistník",
           "zprostředkovatel", "komisionář", "komitent", "uschovatel", "schovatel", "smluvní strana",
           "smluvní strany", "investor", "správce", "zmocnitel", "zmocněnec", "vlastník", "budoucí kupující",
           "budoucí prodávající", "licenční poskytovatel", "licenční nabyvatel"],
    "sk": ["predávajúci", "kupujúci", "prenajímateľ", "nájomca", "zhotoviteľ", "objednávateľ", "dodávateľ",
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
           "developer", "partner", "member", "guarantors", "lenders", "borrowers", "sellers", "buyers"],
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
    "pl": ["sprzedający", "sprzedawca", "kupujący", "nabywca", "wynajmujący", "najemca", "wydzierżawiający",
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
    cities = sorted({c for _, cs in languages.values() for c in cs} | {"NL", "PT", "NZ", "LI", "DK", "NO", "PR",
                                                                         "PL", "UY", "BO", "SI", "SK", "HR", "GR",
                                                                         "EE", "LT", "IS", "MT", "CY", "BG", "RS",
                                                                         "SG"})
    write("language-scopes.json", {
        C: "Per content language: the name-corpus languages and the deny-list countries that apply.",
        "allLanguageCityCountries": cities[:51],
        "languages": {k: {"nameCorpusLanguages": v[0], "denyListCountries": v[1]} for k, v in languages.items()},
    })


def address_files():
    write("address-boundaries.json", {
        C: "Words that end an address span when they follow it.",
        "cs": ["tel", "tel.", "telefon", "mobil", "e-mail", "email", "IČO", "IČ", "DIČ", "zastoupen", "zastoupená",
               "zapsaná", "zapsán", "bankovní spojení", "číslo účtu", "datum narození", "narozen", "narozena",
               "rodné číslo", "jednající", "dále jen"],
        "sk": ["tel", "tel.", "telefón", "e-mail", "IČO", "DIČ", "IČ DPH", "zastúpený", "zapísaná", "bankové spojenie",
               "číslo účtu", "dátum narodenia", "rodné číslo", "konajúci", "ďalej len"],
        "de": ["Tel", "Tel.", "Telefon", "Fax", "E-Mail", "Mobil", "vertreten durch", "eingetragen", "Registergericht",
               "Handelsregister", "USt-IdNr", "Steuernummer", "IBAN", "geboren", "geb."],
        "en": ["phone", "tel", "tel.", "telephone", "fax", "email", "e-mail", "mobile", "represented by",
               "registered", "company number", "registration number", "VAT", "tax ID", "born", "date of birth",
               "hereinafter", "acting"],
        "es": ["tel", "tel.", "teléfono", "correo", "correo electrónico", "representada por", "inscrita", "NIF",
               "CIF", "DNI", "nacido", "nacida", "en adelante"],
        "fr": ["tél", "tél.", "téléphone", "courriel", "e-mail", "représentée par", "immatriculée", "SIREN",
               "SIRET", "RCS", "né", "née", "ci-après"],
        "hu": ["tel", "tel.", "telefon", "e-mail", "képviseli", "cégjegyzékszám", "adószám", "született",
               "a továbbiakban"],
        "it": ["tel", "tel.", "telefono", "e-mail", "rappresentata da", "iscritta", "P.IVA", "partita IVA",
               "codice fiscale", "nato", "nata", "di seguito"],
        "pl": ["tel", "tel.", "telefon", "e-mail", "reprezentowana przez", "wpisana", "NIP", "REGON", "KRS",
               "PESEL", "urodzony", "urodzona", "zwany dalej", "zwana dalej"],
        "pt-br": ["tel", "tel.", "telefone", "e-mail", "representada por", "inscrita", "CNPJ", "CPF", "RG",
                  "nascido", "nascida", "doravante"],
        "ro": ["tel", "tel.", "telefon", "e-mail", "reprezentată de", "înregistrată", "CUI", "CIF", "CNP",
               "născut", "născută", "denumit în continuare"],
        "sv": ["tel", "tel.", "telefon", "e-post", "företrädd av", "org.nr", "organisationsnummer",
               "personnummer", "född", "nedan kallad"],
        "universal": ["www", "http", "https", "@"],
    })
    write("address-stop-keywords.json", {
        C: "Identifier and contact labels that stop an address span.",
        "cs": ["IČO", "IČ", "DIČ", "číslo účtu", "bankovní spojení", "spisová značka", "datová schránka"],
        "sk": ["IČO", "DIČ", "IČ DPH", "číslo účtu", "bankové spojenie"],
        "de": ["steuernummer", "USt-IdNr.", "HRB", "HRA", "Amtsgericht", "IBAN", "BIC", "Bankverbindung"],
        "en": ["iban", "swift", "bic", "account number", "sort code", "company no", "VAT no", "EIN"],
        "es": ["NIF", "CIF", "IBAN", "cuenta bancaria"],
        "fr": ["SIREN", "SIRET", "TVA", "IBAN", "RCS"],
        "hu": ["adószám", "cégjegyzékszám", "bankszámlaszám"],
        "it": ["P.IVA", "codice fiscale", "IBAN", "REA"],
        "pl": ["iban", "NIP", "REGON", "KRS", "nr rachunku"],
        "pt-br": ["CNPJ", "CPF", "CEP", "banco", "agência", "conta corrente"],
        "ro": ["CUI", "CIF", "Reg. Com.", "IBAN", "cont bancar"],
        "sv": ["org.nr", "bankgiro", "plusgiro", "IBAN"],
    })
    write("address-street-types.json", {
        C: "Street-type words per language, as written in addresses.",
        "cs": ["ulice", "ul.", "náměstí", "nám.", "nábřeží", "nábř.", "třída", "tř.", "sídliště", "sídl.", "alej"],
        "de": ["Straße", "Strasse", "Str.", "Allee", "Weg", "Platz", "Gasse"],
        "en": ["Street", "St.", "Avenue", "Ave.", "Ave", "Road", "Rd.", "Boulevard", "Blvd.", "Lane", "Ln.", "Drive",
               "Dr.", "Court", "Ct.", "Place", "Square", "Terrace", "Way"],
        "es": ["calle", "c/", "avenida", "avda.", "av.", "plaza", "pza.", "paseo", "pº", "camino", "carretera",
               "ctra.", "ronda", "travesía", "glorieta", "bulevar", "callejón"],
        "fr": ["rue", "avenue", "av.", "boulevard", "bd", "bd.", "place", "pl.", "allée", "chemin", "ch.", "impasse",
               "imp.", "quai", "route", "rte", "cours", "passage", "square", "faubourg", "fbg", "rond-point", "voie"],
        "hu": ["utca", "u.", "út", "tér", "körút", "krt.", "sor", "köz", "sétány", "fasor", "rakpart"],
        "it": ["via", "v.", "viale", "v.le", "piazza", "p.za", "piazzale", "corso", "c.so", "largo", "vicolo",
               "strada", "str.", "lungomare", "lungotevere", "contrada", "località", "loc.", "borgo", "salita",
               "traversa"],
        "nl": ["straat", "laan", "weg", "plein", "gracht", "kade"],
        "pl": ["ulica", "ul.", "aleja", "al.", "aleje", "plac", "pl.", "osiedle", "os.", "rondo", "skwer",
               "bulwar", "droga", "trakt", "wybrzeże", "park", "zaułek"],
        "pt": ["rua", "avenida", "av.", "praça", "travessa"],
        "pt-br": ["rua", "r.", "avenida", "av.", "praça", "travessa", "alameda", "al.", "rodovia", "estrada"],
        "ro": ["strada", "str.", "bulevardul", "bd.", "calea", "piața", "aleea", "șoseaua", "șos.", "intrarea",
               "splaiul"],
        "sk": ["ulica", "ul.", "námestie", "nám.", "nábrežie", "nábr.", "trieda", "tr.", "sídlisko", "alej", "cesta"],
        "sv": ["gatan", "vägen", "gata", "väg", "torget"],
    })
    write("address-exit-followers.json", {
        C: "After a coordinating conjunction these words end an address.",
        "afterCoordinatingConjunction": {
            "cs": ["zastoupená", "zastoupený", "jednající", "IČO", "se sídlem", "bytem"],
            "de": ["vertreten", "mit Sitz", "wohnhaft"],
            "en": ["at", "via", "represented", "with its registered office", "residing"],
            "es": ["representada", "con domicilio"],
            "fr": ["représentée", "domicilié", "domiciliée"],
            "pl": ["reprezentowana", "z siedzibą", "zamieszkały"],
            "pt-br": ["representada", "com sede", "residente"],
        }})
    write("address-trailing-nouns.json", {
        C: "Nouns that, right after an address, belong to the sentence and not to the address.",
        "cs": ["den", "dne", "rok", "roku", "měsíc", "článek", "odstavec", "smlouva", "smlouvy"],
        "de": ["Tag", "Jahr", "Monat", "Vertrag", "Absatz"],
        "en": ["day", "days", "year", "years", "month", "months", "agreement", "section", "clause"],
        "es": ["día", "días", "año", "mes", "contrato", "cláusula"],
        "fr": ["jour", "jours", "année", "mois", "contrat", "article"],
        "it": ["giorno", "anno", "mese", "contratto", "articolo"],
        "pl": ["dzień", "rok", "miesiąc", "umowa", "umowy"],
        "pt-br": ["dia", "ano", "mês", "contrato", "cláusula"],
    })
    write("address-stopwords.json", {
        C: "Words that never start an address.",
        "words": ["floor", "room", "page", "section", "article", "clause", "annex", "exhibit", "schedule", "item",
                  "line", "paragraph", "part", "chapter", "table", "figure", "version", "step", "phase"],
    })
    write("address-jurisdiction-prefixes.json", {
        C: "Phrases that open a jurisdiction name rather than an address.",
        "en": ["State of", "Commonwealth of", "District of", "Province of", "County of", "Republic of",
               "Kingdom of", "laws of", "courts of"],
        "de": ["Land", "Freistaat", "Kanton"],
        "es": ["Estado de", "Provincia de", "Comunidad de", "República de"],
        "fr": ["État de", "Province de", "République de"],
        "pt-br": ["Estado de", "Estado do", "Estado da", "Comarca de", "República Federativa do"],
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
        C: "Prepositions inside place names (address) and before dates (temporal).",
        "address": {
            "cs": ["nad", "pod", "u", "na", "v", "ve"], "de": ["am", "an der", "im", "bei", "auf der", "Am", "An der"],
            "en": ["on", "upon", "under"], "es": ["de", "del", "de la"], "fr": ["sur", "en", "lès", "de"],
            "it": ["di", "del", "della", "sul"], "pl": ["nad", "pod", "przy"], "pt-br": ["de", "do", "da", "dos"],
            "sk": ["nad", "pod", "pri", "na"],
        },
        "temporal": {
            "cs": ["od", "do", "ke dni", "dne"], "de": ["ab", "bis", "vom", "am"], "en": ["from", "to", "until", "on",
                                                                                       "as of"],
            "es": ["desde", "hasta", "el"], "fr": ["du", "au", "le", "à compter du"], "it": ["dal", "al", "il"],
            "pl": ["od", "do", "dnia"], "pt-br": ["de", "até", "a partir de"], "sk": ["od", "do", "dňa"],
        },
    })
    write("address-context.json", {
        C: "Words that, before a bare house number, show it is not an address.",
        "bareHouseStopwords": {
            "cs": ["Příloha", "příloha", "článek", "Článek", "odstavec", "bod", "strana", "Kč", "let", "rok"],
            "de": ["Anlage", "Artikel", "Absatz", "Seite", "Ziffer", "Nr", "EUR", "Jahre"],
            "en": ["Section", "section", "Annex", "Article", "article", "Clause", "clause", "Page", "page", "Item",
                   "Schedule", "Exhibit", "USD", "EUR", "years"],
            "es": ["Artículo", "artículo", "Anexo", "Cláusula", "página"],
            "fr": ["Article", "article", "Annexe", "page", "alinéa"],
            "it": ["Articolo", "articolo", "Allegato", "pagina"],
            "pl": ["Artykuł", "artykuł", "Załącznik", "strona", "ust."],
            "pt-br": ["Artigo", "artigo", "Anexo", "Cláusula", "página"],
        }})


def filter_files():
    write("conjunctions.json", {C: "Coordinating conjunctions.", "coordinating": {
        "cs": ["a", "nebo", "i"], "de": ["und", "oder"], "en": ["and", "or"], "es": ["y", "o", "e"],
        "fr": ["et", "ou"], "hu": ["és", "vagy"], "it": ["e", "ed", "o"], "pl": ["i", "oraz", "lub"],
        "pt-br": ["e", "ou"], "ro": ["și", "sau"], "sk": ["a", "alebo"], "sv": ["och", "eller"]}})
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
        C: "Words that never belong to a person's name (greetings, salutations, honorific openers).",
        "words": ["Dear", "Hello", "Hi", "Regards", "Sincerely", "Yours", "Thanks", "Thank", "Best", "Kind",
                  "Mr", "Mrs", "Ms", "Dr", "Sir", "Madam"],
        "cs": ["Vážený", "Vážená", "Vážení", "Dobrý", "Ahoj", "S pozdravem", "Děkuji", "pan", "paní"],
        "de": ["Sehr", "geehrte", "geehrter", "Liebe", "Lieber", "Hallo", "Grüße", "Herr", "Frau"],
        "es": ["Estimado", "Estimada", "Hola", "Saludos", "Atentamente", "Señor", "Señora"],
        "fr": ["Cher", "Chère", "Bonjour", "Madame", "Monsieur", "Cordialement"],
        "it": ["Gentile", "Egregio", "Caro", "Cara", "Saluti", "Signor", "Signora"],
        "pl": ["Szanowny", "Szanowna", "Szanowni", "Pan", "Pani", "Pozdrawiam"],
        "pt-br": ["Prezado", "Prezada", "Caro", "Cara", "Olá", "Atenciosamente", "Senhor", "Senhora"],
        "sk": ["Vážený", "Vážená", "S pozdravom", "pán", "pani"],
    })
    write("defined-term-heads.json", {
        C: "Nouns that, after a capitalised phrase, make it a defined term rather than a person.",
        "cs": ["smlouva", "dohoda", "příloha", "zákon", "vyhláška", "podmínky"],
        "de": ["Vertrag", "Vereinbarung", "Anlage", "Gesetz", "Bedingungen", "Ordnung"],
        "en": ["Agreement", "Act", "Policy", "Terms", "Conditions", "Period", "Date", "Services", "Products",
               "Territory", "Rules", "Regulation", "Plan", "Program", "Fund", "Account", "Notice"],
        "es": ["Contrato", "Acuerdo", "Anexo", "Ley", "Condiciones"],
        "fr": ["Contrat", "Accord", "Annexe", "Loi", "Conditions"],
        "it": ["Contratto", "Accordo", "Allegato", "Legge", "Condizioni"],
        "pl": ["Umowa", "Porozumienie", "Załącznik", "Ustawa", "Warunki"],
        "pt-br": ["Contrato", "Acordo", "Anexo", "Lei", "Condições"],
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
    owned = [(lang, ROLE_HEADS[lang][:count]) for lang, count in CONNECTOR_HEAD_COUNTS.items()]
    generic = unique(w for _, words in owned for w in words)
    write("generic-roles.json", {C: "Party roles of contracts in several languages, lower case.", "roles": generic})
    write("connector-prose-heads.json", dict([(C, "Role words, by owning language, that count as prose at a "
                                                  "connector boundary.")] + owned))
    write("page-footer-markers.json", {
        C: "Words of page footers: page words and count words ('Page 1 of 3').",
        "cs": {"pageWords": ["strana", "stránka", "str."], "countWords": ["z", "ze", "/"]},
        "de": {"pageWords": ["Seite", "Seiten", "S."], "countWords": ["von", "/"]},
        "en": {"pageWords": ["page", "p.", "pg."], "countWords": ["of", "/"]},
        "es": {"pageWords": ["página", "pág."], "countWords": ["de", "/"]},
        "fr": {"pageWords": ["page", "p."], "countWords": ["sur", "/"]},
        "hu": {"pageWords": ["oldal"], "countWords": ["/"]},
        "it": {"pageWords": ["pagina", "pag."], "countWords": ["di", "/"]},
        "pl": {"pageWords": ["strona", "str."], "countWords": ["z", "/"]},
        "pt-br": {"pageWords": ["página", "pág."], "countWords": ["de", "/"]},
        "ro": {"pageWords": ["pagina", "pag."], "countWords": ["din", "/"]},
        "sk": {"pageWords": ["strana", "str."], "countWords": ["z", "/"]},
        "sv": {"pageWords": ["sida"], "countWords": ["av", "/"]},
    })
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
        C: "Heads of organisational units.",
        "cs": ["odbor", "oddělení", "úřad", "Úřad", "sekce", "útvar", "pobočka", "závod"],
        "de": ["Abteilung", "Referat", "Amt", "Niederlassung", "Bereich"],
        "en": ["department", "division", "office", "branch", "unit", "directorate"],
        "es": ["departamento", "dirección", "oficina", "sucursal"],
        "fr": ["département", "direction", "service", "agence", "bureau"],
        "pl": ["wydział", "departament", "oddział", "biuro"],
    })
    write("document-structure-headings.json", {
        C: "Words of document headings.",
        "cs": ["Článek", "článek", "Příloha", "příloha", "Oddíl", "Kapitola", "Preambule", "Odstavec"],
        "de": ["Anlage", "Artikel", "Abschnitt", "Kapitel", "Präambel", "Anhang"],
        "en": ["Annex", "Appendix", "Article", "Exhibit", "Schedule", "Section", "Chapter", "Recitals", "Preamble",
               "Clause", "Part"],
        "es": ["Anexo", "Artículo", "Cláusula", "Capítulo", "Sección"],
        "fr": ["Annexe", "Article", "Chapitre", "Section", "Préambule"],
        "it": ["Allegato", "Articolo", "Capitolo", "Sezione", "Premesse"],
        "pl": ["Załącznik", "Artykuł", "Rozdział", "Paragraf"],
        "pt-br": ["Anexo", "Artigo", "Cláusula", "Capítulo", "Seção"],
    })
    write("unit-designators.json", {
        C: "Designators of units inside a building.",
        "en": ["suite", "apt", "apartment", "unit", "floor", "room", "building", "flat"],
        "cs": ["byt", "patro", "podlaží", "budova"], "de": ["Wohnung", "Etage", "Stock", "Gebäude"],
        "es": ["piso", "puerta", "planta"], "fr": ["appartement", "étage", "bâtiment"],
        "pt-br": ["apartamento", "sala", "andar", "bloco"],
    })
    write("in-name-connectors.json", {
        C: "Connectors inside organisation names.",
        "cs": ["a"], "de": ["und", "für"], "en": ["of", "and", "for", "the"], "es": ["y", "de", "del"],
        "fr": ["et", "de", "des"], "it": ["e", "di"], "pl": ["i"], "pt-br": ["e", "de", "do", "da"],
        "symbol": ["&", "+"],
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
        C: "Common words never taken as deny-list names.",
        "words": ["citizens", "bank", "union", "national", "general", "city", "state", "university", "council",
                  "court", "group", "company", "partners", "services", "international", "community"]})
    write("date-month-lowercase-ambiguities.json", {
        C: "Month names that are also ordinary lower-case words.",
        "cs": ["led", "dub", "lis", "srp", "pro", "květen"], "da": ["maj", "marts"], "de": ["mai", "mär"],
        "en": ["may", "march", "mar", "jan", "june", "august"], "es": ["mar", "mayo"],
        "et": ["mai"], "fi": ["kesä", "heinä", "elo", "syys", "loka"], "fr": ["mars", "mai", "août"],
        "hr": ["svibanj", "lipanj", "srpanj"], "hu": ["május", "március"], "it": ["mar", "maggio"], "lt": ["gegužė"],
        "nl": ["mei", "maart"], "no": ["mai"], "pl": ["maj", "lipiec", "lipca", "sierpień", "lis"],
        "pt": ["maio", "março"], "ro": ["mai", "martie"], "sk": ["máj"], "sv": ["maj", "juli"],
    })


def legal_form_vocabulary():
    write("legal-form-leading-clauses.json", {
        C: "Clause text in front of a party name that a legal-form span must not keep.",
        "cs": {"phrases": ["je s"], "directPrefixes": ["mezi", "s"],
               "partyLabelArticleOmission": "Czech has no articles."},
        "de": {"phrases": ["ist mit"], "directPrefixes": ["mit", "zwischen"], "partyLabelArticles": ["der", "die", "das"]},
        "en": {"phrases": ["by and among", "by and between", "is between", "is with"],
               "directPrefixes": ["by", "among", "amongst", "between"], "partyLabelArticles": ["the"]},
        "es": {"phrases": ["de una parte", "de otra parte", "la sociedad", "la empresa", "la mercantil",
                           "la entidad"],
               "directPrefixes": ["entre", "con"], "partyLabelRolePhrases": SPANISH_PARTY_LABELS},
        "fr": {"partyLabelArticleOmission": "Elided articles (l') do not combine by a space."},
        "it": {"partyLabelArticleOmission": "Elided articles (l') do not combine by a space."},
        "pl": {"partyLabelArticleOmission": "Polish has no articles."},
        "pt-br": {"partyLabelArticleOmission": "Not yet covered."},
        "sk": {"partyLabelArticleOmission": "Slovak has no articles."},
    })
    write("legal-form-rule-words.json", {
        C: "Connector and preposition words of company names.",
        "connectorWords": ["&", "and", "und", "a", "et", "y", "e", "i", "és", "och", "și", "+"],
        "connectorWordLanguages": {"und": ["&", "+"], "en": ["and"], "de": ["und"], "cs": ["a"], "sk": ["a"],
                                   "fr": ["et"], "es": ["y"], "it": ["e"], "pt-br": ["e"], "pl": ["i"],
                                   "hu": ["és"], "sv": ["och"], "ro": ["și"]},
        "partyConnectorWords": {"en": ["and"], "cs": ["a"], "sk": ["a"], "de": ["und"], "fr": ["et"], "es": ["y"],
                                "it": ["e"], "pt-br": ["e"], "pl": ["i", "oraz"]},
        "inNamePrepositions": ["of", "the", "for", "de", "del", "der", "für", "di", "da", "do", "du"],
        "companySuffixWords": ["Company", "Bank", "Group", "Holding", "Holdings", "Partners", "Trust", "Fund",
                               "Capital", "Insurance", "Industries", "Technologies", "Systems", "Solutions"],
        "commaGatedDirectPrefixes": ["between", "among", "mezi", "zwischen", "entre"],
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
    write("structural-single-cap-prefixes.json", {
        C: "Structural words before a single capital letter (Article A, Příloha B).",
        "cs": ["článek", "čl.", "příloha", "bod", "odstavec", "písmeno"],
        "de": ["Artikel", "Anlage", "Abschnitt", "Punkt"],
        "en": ["Article", "Section", "Annex", "Appendix", "Exhibit", "Schedule", "Part", "Clause", "Item", "Plan"],
        "es": ["Artículo", "Anexo", "Cláusula"], "fr": ["Article", "Annexe", "Section"],
        "it": ["Articolo", "Allegato"], "pl": ["Artykuł", "Załącznik"], "pt-br": ["Artigo", "Anexo", "Cláusula"],
    })
    write("institutional-organization-heads.json", {
        C: "Heads of institutional names (ministries, courts, universities).",
        "cs": {"heads": ["Ministerstvo", "Úřad", "Soud", "Krajský soud", "Okresní soud", "Nejvyšší soud",
                         "Univerzita", "Vysoká škola", "Magistrát", "Městský úřad", "Obecní úřad", "Krajský úřad",
                         "Finanční úřad", "Katastrální úřad", "Česká národní banka", "Policie"],
               "complementHeads": ["Ministerstvo", "Úřad", "Univerzita"]},
        "de": {"heads": ["Ministerium", "Bundesministerium", "Amtsgericht", "Landgericht", "Oberlandesgericht",
                         "Bundesgerichtshof", "Universität", "Hochschule", "Finanzamt", "Landratsamt", "Stadtverwaltung",
                         "Bundesamt", "Landesamt"],
               "complementHeads": ["Ministerium", "Bundesministerium", "Universität", "Bundesamt"]},
        "en": {"heads": ["Ministry", "Department", "Court", "Supreme Court", "High Court", "District Court",
                         "University", "College", "Agency", "Authority", "Commission", "Council", "Office",
                         "Bureau", "Institute", "Board"],
               "complementHeads": ["Ministry", "Department", "University", "Office", "Commission", "Board",
                                   "Institute", "Bureau", "Agency"]},
        "es": {"heads": ["Ministerio", "Tribunal", "Juzgado", "Universidad", "Agencia", "Ayuntamiento",
                         "Consejería", "Secretaría"],
               "complementHeads": ["Ministerio", "Universidad", "Agencia", "Secretaría"]},
        "fr": {"heads": ["Ministère", "Tribunal", "Cour", "Université", "Agence", "Préfecture", "Mairie"],
               "complementHeads": ["Ministère", "Université", "Agence"]},
        "it": {"heads": ["Ministero", "Tribunale", "Corte", "Università", "Agenzia", "Comune", "Regione"],
               "complementHeads": ["Ministero", "Università", "Agenzia"]},
        "pl": {"heads": ["Ministerstwo", "Sąd", "Sąd Rejonowy", "Sąd Okręgowy", "Uniwersytet", "Urząd",
                         "Urząd Skarbowy", "Agencja"],
               "complementHeads": ["Ministerstwo", "Uniwersytet", "Urząd"]},
        "pt-br": {"heads": ["Ministério", "Tribunal", "Supremo Tribunal", "Universidade", "Agência", "Prefeitura",
                            "Secretaria", "Receita Federal"],
                  "complementHeads": ["Ministério", "Universidade", "Secretaria", "Agência"]},
        "sk": {"heads": ["Ministerstvo", "Úrad", "Súd", "Okresný súd", "Krajský súd", "Najvyšší súd", "Univerzita",
                         "Daňový úrad", "Mestský úrad", "Obecný úrad"],
               "complementHeads": ["Ministerstvo", "Úrad", "Univerzita"]},
    })
    write("institutional-organization-complement-starters.json", {
        C: "Words that start the complement of an institutional head (Ministry of ...).",
        "cs": ["pro", "v", "ve"], "de": ["für", "der", "des"], "en": ["for", "of", "on"], "es": ["de", "del", "para"],
        "fr": ["de", "du", "des", "pour"], "it": ["di", "del", "della", "per"], "pl": ["w", "we", "dla"],
        "pt-br": ["de", "do", "da", "para"], "sk": ["pre", "v", "vo"],
    })
    write("institutional-organization-complement-connectors.json", {
        C: "Words that join the words of an institutional complement.",
        "cs": ["a"], "de": ["und", "für", "der", "des"], "en": ["and", "of", "the", "for"],
        "es": ["y", "de", "del", "la", "las", "los"], "fr": ["et", "de", "du", "des", "la", "le", "les"],
        "it": ["e", "di", "del", "della", "dei"], "pl": ["i"], "pt-br": ["e", "de", "do", "da", "dos", "das"],
        "sk": ["a"],
    })
    write("institutional-organization-generic-name-words.json", {
        C: "Generic words that alone do not name an institution.",
        "cs": ["obecný", "hlavní", "národní"], "de": ["allgemein", "zentral"],
        "en": ["general", "the", "national", "central", "federal", "state", "public"],
        "es": ["general", "nacional", "central"], "fr": ["général", "national", "central"],
    })
    write("institutional-organization-prefix-generic-name-words.json", {
        C: "Subject words that, before an institutional head, name it generically (Finance Ministry).",
        "cs": ["finanční", "katastrální", "živnostenský"], "de": ["finanz", "justiz"],
        "en": ["finance", "justice", "health", "education", "defence", "defense", "interior", "foreign",
               "transport", "labour", "labor", "environment", "agriculture", "tax"],
    })
    bridge = {C: "Whether lowercase words may sit between a capitalised name and its legal form."}
    for lang in MANIFEST_LANGUAGES:
        bridge[lang] = {"policy": "open"}
    bridge["en"] = {"policy": "closed", "words": [
        "of", "the", "and", "for", "&", "de", "del", "della", "delle", "dei", "degli", "di", "da", "du", "des", "la",
        "le", "les", "el", "los", "las", "y", "e", "et", "von", "van", "der", "den", "die", "das", "dem", "zur",
        "zum", "für", "und", "op", "aan", "het"]}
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
        C: "Phone extension labels and number markers and labels of identifier triggers.",
        "phoneExtensionLabels": {"en": ["extension", "ext", "x"], "cs": ["linka", "klapka"],
                                 "de": ["Durchwahl", "DW"], "es": ["extensión", "ext"], "fr": ["poste"],
                                 "it": ["interno", "int."], "pl": ["wewn."], "pt-br": ["ramal"], "sk": ["klapka"]},
        "numberMarkers": {"und": ["nº", "n°", "№"], "en": ["no", "n."], "pl": ["nr", "nr.", "numer"],
                          "cs": ["č.", "čís."], "de": ["Nr.", "Nr"], "es": ["núm.", "n.º"], "fr": ["n°", "no"],
                          "it": ["n.", "nr."], "pt-br": ["nº", "n."], "sk": ["č."]},
        "numberLabels": {"und": ["nº"], "en": ["no", "no.", "number"], "pl": ["nr", "nr.", "numer"],
                         "cs": ["číslo", "č."], "de": ["Nummer", "Nr."], "es": ["número", "núm."],
                         "fr": ["numéro", "n°"], "it": ["numero", "n."], "pt-br": ["número", "nº"],
                         "sk": ["číslo", "č."]},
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
