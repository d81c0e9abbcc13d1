"""The built-in regex rows (rules/data/native-regex-table.json): every row
builds in a PreparedSearch, and finds what its examples say, both as shipped
(the linear-time engine, with the backtracking engine only where the row has
look-around) and forced through the backtracking engine alone (a leading
empty look-ahead keeps the linear-time engine out). Identifier validators are
left out of the metadata here: these tables pin down the pattern shapes; the
validators have their own tests."""

import json
import os

import pytest

import velkor_anonymize._native as native

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE_PATH = os.path.join(ROOT, "rules", "data", "native-regex-table.json")

with open(TABLE_PATH, encoding="utf-8") as f:
    ROWS = json.load(f)

# row -> (positives, negatives). A positive is (text, the match the row must
# report) or a bare text that must be matched whole; a negative is a text in
# which the row finds nothing.
EXAMPLES = {
    0: ([("Ing. Jan Novák", "Ing. Jan Novák"), ("dopis pro JUDr. Petra Svobodová dnes", "JUDr. Petra Svobodová"),
         "Ing. Mgr. Karel van der Berg", "Dr. med. Hans Müller", "Univ.-Prof. Anna Maria Huber, Ph.D.",
         ("RA Max Mustermann, LL.M. hat", "RA Max Mustermann, LL.M."), "Mag. (FH) Eva Gruber"],
        ["Ing. Novák", "ing. Jan Novák", "Dr. smith jones", "Mr. Jan Novák"]),
    1: (["Mr John Smith", "Mrs. Jane Doe", "Monsieur Jean Dupont", "Sir Edward Grey KC", "Señora María del Carmen",
         ("Dear Ms Anna Karenina,", "Ms Anna Karenina")],
        ["Mr smith", "Mrsmith Jones", "the Judge ruled"]),
    2: (["Jane Doe KC", ("Counsel: John Smith, QC for the", "John Smith, QC")],
        ["Smith KC", "John Smith KCB", "john smith QC"]),
    3: (["CZ6508000000192000145399", "DE89 3704 0044 0532 0130 00",
         ("IBAN: GB29NWBK60161331926819.", "GB29NWBK60161331926819"),
         "FR76 3000 6000 0112 3456 7890 189", "IT60 X054 2811 1010 0000 0123 456",
         "MT84 MALT 0110 0001 2345 MTLC AST0 01S", ("DE89 3704 0044 0532 0130 00 2024", "DE89 3704 0044 0532 0130 00"),
         # the short IBANs: Dutch, Norwegian, Belgian (a capitalised word after it stays out)
         "NL91 ABNA 0417 1643 00", "NL91ABNA0417164300", "NO93 8601 1117 947", "NO9386011117947",
         ("BE68 5390 0754 7034 BIC GEBABEBB", "BE68 5390 0754 7034"),
         ("BE68 5390 0754 7034 BANK Brussel", "BE68 5390 0754 7034"),
         ("ES91 2100 0418 4502 0005 1332 CAIXESBB", "ES91 2100 0418 4502 0005 1332"),
         # the two IBANs that end in a currency code
         "SC14 LECN 1953 0333 7811 3694 2937 RNS", "MU17BOMM0101101030300200000MUR"],
        ["CZ65 0800", "cz6508000000192000145399", "NL91 ABNA 0417"]),
    4: (["jan.novak@example.com", ("write to müller@beispiel.de today", "müller@beispiel.de"),
         ("<a.b+tag@mail.co.uk>", "a.b+tag@mail.co.uk")],
        ["jan.novak@", "@example.com", "user@localhost", "jan..novak"]),
    5: (["+420 603 123 456", "+44 20 7946 0958", "0049 (30) 1234567", "+1-202-555-0123", "+33 (0)1 42 68 53 00"],
        ["+4", "420 603 123 456"]),
    6: (["01 23 45 67 89", "030 1234567", "(030) 1234 5678", "0221/123456", "020 7946 0958",
         ("Rufen Sie 0221/123456.", "0221/123456"), ("Tél. 01 23 45 67 89.", "01 23 45 67 89")],
        ["31.12.2020", "12345", "1.5.2020", "0.5 mg", "Boston, MA 02110-1301"]),
    7: ([("Tel. 603 123 456", "603 123 456"), ("Telefon: +420 603 123 456", "+420 603 123 456"),
         ("tel: (030) 1234-5678", "(030) 1234-5678"), ("TEL 224 123 456", "224 123 456"),
         ("tel.: 603 123 456", "603 123 456"), ("Telephone 020 7946 0958", "020 7946 0958"),
         ("Tel.603 123 456", "603 123 456"), ("Telefon:+49 30 1234567.", "+49 30 1234567")],
        ["hotel: 123456", "Telescope 1", "tel: none", "603 123 456", "Tel\n603 123 456", "Tel. x603 123 456"]),
    8: (["(202) 555-0123", "202-555-0123", "1 202 555 0123", ("call 415.555.2671 now", "415.555.2671")],
        ["123-555-0123", "202-155-0123", "2025550123", "252.227-7013", "202-555.0123"]),
    9: (["4111 1111 1111 1111", "5500-0000-0000-0004", "371449635398431", "3714 496353 98431", "6011000990139424",
         "4222222222222", "4111 1111 1111 1111 003", "3530 1113 3330 0000", "3056 930902 5904", "3056 9309 0259 04",
         "6759 6498 2643 8453", "6221 2600 0000 0000 123", "5018 0000 0009", "2221 0000 0000 0009",
         "3426 3577 3987 300", "624786 5883965715273"],
        ["1234 5678 9012 3456", "4111 1111 1111", "5500 0000 0000"]),
    10: (["850101/1234", ("rodné číslo 785604/123,", "785604/123")],
         ["85010/1234", "8501011/1234", "7801011235"]),
    11: (["oddíl C, vložka 12345", "Oddíl B vložka 678", "ODDÍL Dr, VLOŽKA 1"],
         ["oddíl C", "vložka 12345"]),
    12: (["31.12.2020", "1. 2. 2021", "12/31/2020", "1-1-1999"],
         ["32.13.2020", "31.12.20", "2020-12-31"]),
    13: (["2020-12-31", "1999/01/05", "2021.06.30"],
         ["2020-13-01", "2020-12-32", "20-12-31"]),
    14: (["192.168.0.1", "10.0.0.255", ("host 8.8.8.8.", "8.8.8.8")],
         ["256.1.1.1", "1.2.3", "1.2.3.4.5", "Version 1.2.3.4", "verze 2.3.1.4"]),
    15: (["19-2000145399/0800", "123456789/0300", "2000145399/2010"],
         ["12/2020", "1234/5678", "123456/9999"]),
    16: (["603 123 456", ("mobil 777 888 999.", "777 888 999")],
         ["100 000 000", "250 000 000", "603 123 4567", "1 603 123 456"]),
    17: (["110 00", ("Praha 1, 110 00 Praha", "110 00"), ("PSČ 602 00 Brno", "602 00")],
         ["11000", "1100 00", "110 0"]),
    18: (["C.P. 28013", "CP 08001", "código postal: 28001", "Codigo postal 41001"],
         ["C.P. 2801", "código 28001"]),
    19: (["12345678Z", "12345678-Z"], ["1234567Z", "12345678I", "123456789Z"]),
    20: (["X1234567L", "Y-1234567-X", "Z7654321T"], ["W1234567L", "X123456L"]),
    21: (["B12345678", "A-5881850-1", "Q2826000H"], ["I12345678", "B1234567"]),
    22: (["NHS number: 943 476 5919", "NHS 9434765919", "National Health Service number 943 476 5919"],
         ["NHS 94347659", "National Health 943 476 5919"]),
    23: (["passport number: 123456789", "Passport No. AB1234567", "passport C01X00T47"],
         ["passport 12345", "passport number"]),
    24: (["CNI n° 880692310285", "carte nationale d'identité: X4RTBPFW4",
          "French national identity card 123456789012"],
         ["CNI 12345", "carte 880692310285"]),
    25: (["TIC: 12345678L", "tax identification code 99999999Z"], ["TIC 1234567L", "TIC 12345678"]),
    26: (["Cyprus identity card 1234567", "ID card no. 987654", "Cypriot ID card: 12345678"],
         ["ID card 12345", "identity 1234567"]),
    27: (["driving licence: MORGA657054SM9IJ", "Driving License No. SMITH801011J99AB 01"],
         ["driving licence MORGA65705", "licence MORGA657054SM9IJ"]),
    28: (["driver's license D1234567", "Drivers License #: A123-4567-8901", "driving licence 123 456 789"],
         ["driver's license", "driver license ABCDEFG"]),
    29: (["GMC 1234567", "GMC number: 7654321", "NMC PIN 12A3456E", "doctor registration number 1234567"],
         ["GMC 123456", "nurse 12345678"]),
    30: (["0x52908400098527886E0F7030069857D2E4169EE7", "bc1qar0srrr7xfkvy5l643lydnw9re59gtzzwf5mdq",
          ("BTC: 1BoatSLRHtKNngkdXEeobR76b53LETtpyT", "BTC: 1BoatSLRHtKNngkdXEeobR76b53LETtpyT")],
         ["0x1234", "1BoatSLRHtKNngkdXEeobR76b53LETtpyT"]),
    31: (["51 824 753 556"], ["51824753556", "51 824 753 55"]),
    32: (["923 609 016", "812 345 678"], ["123 609 016", "923609016"]),
    33: (["923 609 016 MVA", "923609016MVA"], ["923 609 016", "123 609 016 MVA"]),
    34: (["12-3456789"], ["123-456789", "12-345678"]),
    35: (["123.456.789-09"], ["123456789-09", "123.456.789-0"]),
    36: (["11.222.333/0001-81"], ["11222333000181", "11.222.333/0001-8"]),
    37: (["12.345.678-9 SSP/SP", "12345678X SSP-RJ", "1.234.567-8 - SSP/MG"], ["12.345.678-9", "SSP/SP"]),
    38: (["OAB/SP 123.456", "OAB/RJ nº 12345", "OAB/MG sob o nº 98.765"], ["OAB 123456", "OAB/SP"]),
    39: (["https://example.com/path?q=1", ("see http://x.org/a.", "http://x.org/a"), "www.example.cz",
          ("(https://a.b/c)", "https://a.b/c")],
         ["http", "https://", "wwwexample"]),
    40: (["2001:db8::1", "fe80::1ff:fe23:4567:890a", "2001:0db8:85a3:0000:0000:8a2e:0370:7334", "::ffff:1"],
         ["12:30", "std::string", "1:2:3"]),
    41: (["00:1A:2B:3C:4D:5E", "00-1a-2b-3c-4d-5e", "001a.2b3c.4d5e"],
         ["00:1A:2B:3C:4D", "00:1A-2B:3C:4D:5E"]),
    42: (["example.com", "firma.cz", ("see portal.gov.uk/tax/form.", "portal.gov.uk/tax/form")],
         ["jan@example.com", "file.txt", "example.comx"]),
    43: (["221 Baker Street", "1600 Pennsylvania Ave.", "12B High Road"], ["221 baker street", "Baker Street"]),
    44: (["AB 12 34 56 C", "JG103759A"], ["AB 12 34 56 E", "DA123456A", "AB12345C"]),
    45: (["10:30 am", "9 p.m.", "11.45pm", "12:00:00 AM"], ["13:30 am", "10:30", "I am"]),
    46: (["5 percent", "12.5 Percent", "3,75 Percent"], ["percent", "5 percentage"]),
    47: (["5%", "12,5 %", "99.99%"], ["1234%", "%"]),
    48: (["HU12345678", "HU 12345678"], ["HU1234567", "XHU12345678", "HU123456789"]),
    49: (["RSSMRA85T10A562S", "RSSMRA85T10A56NS"], ["RSSMRA85Z10A562S", "RSSMR85T10A562S"]),
    50: (["850101-1234", "19850101-1234", "8501611234", "201212121212"], ["851301-1234", "850132-1234"]),
    51: (["1850101123456", "2991231123456"], ["0850101123456", "1851301123456"]),
    52: (["1 85 05 78 006 084 36", "185057800608436", "2 90 12 2A 123 456"], ["1 85 05 78 006", "9 85 05 78 006 084"]),
    53: (["CZ12345678", "CZ 1234567890"], ["CZ1234567", "CZ12345678901"]),
    54: (["DE123456789", "DE-123456789"], ["DE12345678", "ADE123456789"]),
    55: (["12345678901", "12 345 678 901"], ["02345678901", "1234567890"]),
    56: (["12/345/67890", "123/4567/89012"], ["1/345/67890", "12/345/678"]),
    57: (["12 150870 M 123", "12150870M123"], ["12 150870 123", "12 321370 M 123"]),
    58: (["PL1234567890", "PL.1234567890"], ["PL123456789", "PL12345678901"]),
    59: (["44051401359", "02270803628"], ["44151401359", "4405140135"]),
    60: (["GB123456789", "GB 123 4567 89"], ["GB12345678", "GB1234567890"]),
    61: (["AB123456C", "AB 12 34 56 C"], ["AB12345C", "AB1234567"]),
    62: (["U13585627", "U 12345678"], ["ATU12345678", "U1234567", "U123456789"]),
    63: (["12-345/6789", "12345/6789"], ["12-345/678", "1-345/6789"]),
    64: (["FN 12 3456789", "FN12ABC1234"], ["FN1234567", "FN 12 345678"]),
    65: (["CHE-123.456.789", "CHE123456789"], ["CHE-123.456.78", "CH123456789"]),
    66: (["51824753556"], ["5182475355", "518247535561"]),
    67: (["004 085 616", "004085616"], ["004 085 61", "0040856161"]),
    68: (["BE0123456789", "BE 0123456789"], ["BE012345678", "BE01234567890"]),
    69: (["85.07.30-033.28", "85073003328"], ["85.07.30-033", "850730033"]),
    70: (["NL123456789B01", "NL 123456789B01"], ["NL123456789B0", "NL123456789B012"]),
    71: (["923609016"], ["123609016", "9236090167"]),
    72: (["NO923609016MVA", "NO 923 609 016 MVA"], ["NO923609016", "NO923609016MV"]),
    73: (["DK12345678"], ["DK1234567", "DK123456789"]),
    74: (["010185-1234", "0101851234"], ["320185-1234", "011385-1234"]),
    75: (["FI12345678"], ["FI1234567", "FI123456789"]),
    76: (["131052-308T", "010101A123N", "010150+1234"], ["131052-308G", "321052-308T"]),
    77: (["1572860-0"], ["157286-0", "1572860-01"]),
    78: (["BG123456789", "BG1234567890"], ["BG12345678", "BG12345678901"]),
    79: (["SK1234567890"], ["SK123456789", "SK12345678901"]),
    80: (["ESX1234567L", "ES B12345678"], ["ES12345678", "ES1234567890"]),
    81: (["28/12345678/40", "281234567840"], ["28/1234567/40", "2812345678401"]),
    82: (["FR40303265045", "FR XX123456789"], ["FR4030326504", "FR403032650451"]),
    83: (["404 833 048", "404833048"], ["404 833 04", "4048330481"]),
    84: (["404 833 048 00022", "40483304800022"], ["404 833 048 0002", "404833048000221"]),
    85: (["IT12345678901"], ["IT1234567890", "IT123456789012"]),
    86: (["IE1234567T", "IE1X23456W"], ["IE1234567", "IE123456789"]),
    87: (["1234567T", "1234567TW", "1234567FA"], ["123456T", "1234567Z"]),
    88: (["PT123456789"], ["PT12345678", "PT1234567890"]),
    89: (["12345678 9 ZZ1", "123456789ZZ1", "12345678-9-AB4"], ["12345678 9 Z1", "1234567 9 ZZ1"]),
    90: (["RO12", "RO1234567890"], ["RO1", "RO12345678901"]),
    91: (["EL123456789"], ["EL12345678", "GR123456789"]),
    92: (["HR12345678901"], ["HR1234567890", "HR123456789012"]),
    93: (["SI12345678"], ["SI1234567", "SI123456789"]),
    94: (["LT123456789", "LT123456789012"], ["LT12345678", "LT1234567890123"]),
    95: (["38501011234", "61201011234"], ["78501011234", "38513011234"]),
    96: (["LV12345678901"], ["LV1234567890", "LV123456789012"]),
    97: (["EE123456789"], ["EE12345678", "EE1234567890"]),
    98: (["37605030299", "49002124277"], ["79002124277", "4900212427"]),
    99: (["CY12345678L"], ["CY1234567L", "CY12345678LX"]),
    100: (["MT12345678"], ["MT1234567", "MT123456789"]),
    101: (["LU12345678"], ["LU1234567", "LU123456789"]),
    102: (["12\u20133456789", "12\u20103456789"], ["12-3456789", "12\u2013345678"]),
    103: (["12345678909", "123456789-09", "123456789/09"], ["1234567890", "123.456.789-09"]),
    104: (["11222333000181", "11222333/0001-81"], ["1122233300018", "11.222.333/0001-81"]),
    105: (["11010519491231002X", "110105194912310021"], ["11010519491231002", "110105194912310021X"]),
    106: (["ECLI:EU:C:2014:317", "ECLI:CZ:NS:2019:21.CDO.1234.2019.1",
           ("See ECLI:EU:C:2014:317.", "ECLI:EU:C:2014:317")], ["ECLI:C:2014:317", "ECLI:EU:C:14:317"]),
    107: (["[2019] UKSC 12", "[2020] EWCA Civ 123", "[2021] EWHC 456 (Ch)"], ["2019 UKSC 12", "[2020] EWCA 123"]),
    108: (["21 Cdo 1234/2019", "5 C 123/2020", "II. ÚS 123/19", "Pl. ÚS 5/01"],
          ["Cdo 1234/2019", "21 cdo 1234/2019"]),
}


def config(row, pattern):
    record = dict(row["pattern"], pattern=pattern)
    return json.dumps({"regex_patterns": [record], "slices": {"regex": {"start": 0, "end": 1}},
                       "regex_meta": [{"label": row["label"], "score": row["score"]}]})


def found(search, text):
    result = json.loads(search.redact_static_entities_json(text, None))
    return [e["text"] for e in result["resolved_entities"]]


# A leading empty look-ahead keeps the linear-time engine from taking the
# pattern: the whole row then runs on the backtracking engine.
ENGINES = {"shipped": lambda p: p, "backtracking": lambda p: "(?=)" + p}


def test_every_row_has_examples():
    assert len(ROWS) == 109
    assert sorted(EXAMPLES) == list(range(109))


@pytest.mark.parametrize("engine", sorted(ENGINES))
@pytest.mark.parametrize("index", range(109))
def test_row_finds_its_examples(index, engine):
    row = ROWS[index]
    search = native.PreparedSearch(config(row, ENGINES[engine](row["pattern"]["pattern"])))
    positives, negatives = EXAMPLES[index]
    for example in positives:
        text, expected = example if isinstance(example, tuple) else (example, example)
        assert found(search, text) == [expected], (index, engine, text)
    for text in negatives:
        assert found(search, text) == [], (index, engine, text)


# row -> an identifier its validator accepts, written as the row must find
# it (the whole text is the match).
VALID_IDENTIFIERS = {
    5: "+420 603 123 456", 8: "(202) 555-0123", 10: "710319/2745", 19: "54362315K", 20: "X2482300W", 21: "J99216582",
    22: "NHS number 943 476 5919", 30: "BTC: 1BoatSLRHtKNngkdXEeobR76b53LETtpyT", 31: "83 914 571 673",
    32: "988 077 917", 33: "995 525 828 MVA", 34: "04-2103594", 35: "390.533.447-05", 36: "16.727.230/0001-97",
    44: "JG103759A", 48: "HU12892312", 49: "RCCMNL83S18D969H", 50: "880320-0016", 51: "1630615123457",
    52: "2 95 10 99 126 111 93", 53: "CZ25123891", 54: "DE136695976", 55: "36 574 261 809", 56: "181/815/08155",
    57: "65 170839 J 003", 58: "PL8567346215", 59: "44051401359", 60: "GB980780684", 61: "AB123456C",
    62: "U13585627", 63: "59-119/9013", 64: "FN00122119M", 65: "CHE-100.155.212", 66: "83914571673", 67: "004 085 616",
    68: "BE0403019261", 69: "85.07.30-033.28", 70: "NL004495445B01", 71: "988077917", 72: "NO995525828MVA",
    73: "DK13585628", 74: "211062-5629", 75: "FI20774740", 76: "131052-308T", 77: "2077474-0", 78: "BG175074752",
    79: "SK2022749619", 80: "ESX2482300W", 81: "28/12345678/40", 82: "FR40303265045", 83: "552 008 443",
    84: "732 829 320 00074", 85: "IT00743110157", 86: "IE6433435F", 87: "6433435F", 88: "PT501964843",
    89: "12345678 9 ZZ1", 90: "RO18547290", 91: "EL094259216", 92: "HR33392005961", 93: "SI50223054",
    94: "LT119511515", 95: "33309240064", 96: "LV40003521600", 97: "EE100931558", 98: "36805280109",
    99: "CY10259033P", 100: "MT11679112", 101: "LU15027442", 102: "04–2103594", 103: "39053344705",
    104: "16727230000197", 105: "360426199101010071",
}


def test_every_validated_row_has_a_valid_identifier():
    validated = {i for i, row in enumerate(ROWS) if "validatorId" in row}
    assert set(VALID_IDENTIFIERS) == validated


@pytest.mark.parametrize("index", sorted(VALID_IDENTIFIERS))
def test_validated_row_keeps_a_valid_identifier(index):
    """With its validator in the metadata, as the assembly writes it, the
    row still reports a valid identifier: the match has the form the
    validator takes (prefixes, separators and keywords included)."""
    row = ROWS[index]
    meta = {"label": row["label"], "score": row["score"], "requires_validation": True,
            "validator_id": row["validatorId"]}
    if "validatorInputKind" in row:
        meta["validator_input"] = row["validatorInputKind"]
    search = native.PreparedSearch(json.dumps({"regex_patterns": [row["pattern"]],
                                               "slices": {"regex": {"start": 0, "end": 1}},
                                               "regex_meta": [meta]}))
    text = VALID_IDENTIFIERS[index]
    assert found(search, text) == [text]


# --- patterns the assembly builds from the rule files ----------------------

REGEX_ONLY = json.dumps({"workspaceId": "w", "labels": [], "threshold": 0.5, "enableRegex": True,
                         "enableTriggerPhrases": False, "enableNameCorpus": False, "enableDenyList": False,
                         "enableGazetteer": False, "enableConfidenceBoost": False, "enableCoreference": False})

# Signing clauses in the order of the assembled patterns: (text, the match).
SIGNING_CLAUSES = [
    ("V Praze dne 1. 2. 2021", "V Praze dne"),
    ("Vo Banskej Bystrici dňa 3. 4. 2021", "Vo Banskej Bystrici dňa"),
    ("Frankfurt am Main, den 5. Mai 2021", "Frankfurt am Main, den"),
    ("Fait à Paris, le 6 juin 2021", "Fait à Paris, le"),
    ("Signed in London on 7 July 2021", "Signed in London"),
    ("W Krakowie, dnia 8 sierpnia 2021", "W Krakowie, dnia"),
    ("Fatto a Roma, il 9 settembre 2021", "Fatto a Roma, il"),
    ("Firmado en Madrid, a 10 de octubre de 2021", "Firmado en Madrid, a"),
]


def assembled_regex_rows():
    config = json.loads(native.assemble_static_search_config_json(REGEX_ONLY, None, None))
    regex = config["slices"]["regex"]
    return config["regex_patterns"][regex["start"]:regex["end"]], config["regex_meta"]


def single(pattern, meta):
    return native.PreparedSearch(json.dumps({"regex_patterns": [pattern], "slices": {"regex": {"start": 0, "end": 1}},
                                             "regex_meta": [{"label": meta["label"], "score": meta["score"]}]}))


def test_assembly_places_the_rows_and_the_patterns_built_from_rule_files():
    patterns, metas = assembled_regex_rows()
    assert len(patterns) == len(metas) == 118
    assert [p["pattern"] for p in patterns[:5] + patterns[6:110]] == [row["pattern"]["pattern"] for row in ROWS]
    assert (metas[5]["label"], metas[5]["score"]) == ("email address", 0.85)
    assert [(m["label"], m["score"]) for m in metas[110:]] == [("address", 0.9)] * 8


def test_written_out_e_mail_address_is_found():
    patterns, metas = assembled_regex_rows()
    search = single(patterns[5], metas[5])
    assert found(search, "Kontakt: jan.novak at firma dot cz, tel.") == ["jan.novak at firma dot cz"]
    assert found(search, "JAN AT MAIL DOT EXAMPLE DOT ORG") == ["JAN AT MAIL DOT EXAMPLE DOT ORG"]
    assert found(search, "look at that dot") == []


@pytest.mark.parametrize("index", range(8))
def test_signing_clause_of_each_language_finds_its_place(index):
    patterns, metas = assembled_regex_rows()
    text, expected = SIGNING_CLAUSES[index]
    assert found(single(patterns[110 + index], metas[110 + index]), text) == [expected]
