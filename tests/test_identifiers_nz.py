"""The additional identifiers "ng.nin" to "za.idnr" seen from detection: a
regex rule `\\S+` bound to one validator keeps exactly the candidates that
validator accepts, written with or without their separators."""

import json

import pytest

import velkor_anonymize._native as native

# validator id: (valid candidates, invalid candidates); candidates hold no
# white space, since the rule matches runs of non-space characters.
CANDIDATES = {
    "ng.nin": (["13478900989", "134-7890-0989"], ["1347890098", "1347890098O"]),
    "ni.ruc": (["6071904680001F", "607-190468-0001F", "J0310000000001"],
               ["6071904680001G", "j0310000000001", "6070004680001F"]),
    "nl.bsn": (["111222333", "1112.22.333"], ["111222334", "000000000", "1234567890"]),
    "nl.kvk": (["12345678"], ["1234567", "1234567A"]),
    "no.fodselsnummer": (["15108695088", "55018612398"], ["15108695098", "01014560013"]),
    "nz.ird": (["49091850", "NZ49-091-850", "136410132"], ["49091851", "150000000", "010000050"]),
    "pa.ruc": (["1-184-921-DV49", "2588017-1-831938-DV20", "1-184-921DV:49"],
               ["1-184-921-DV48", "1-184-921-dv49", "1-184-921-5-DV49"]),
    "pe.ruc": (["20131312955", "20.131.312-955"], ["30131312955", "20131312956"]),
    "ph.philid": (["1234-5678-9012"], ["12345678901", "1234-5678-901A"]),
    "pk.cnic": (["35201-1234567-1"], ["85201-1234567-1", "35201-1234567-0"]),
    "pl.regon": (["123456785", "12345678512347"], ["123456786", "12345678512348"]),
    "rs.pib": (["101134702"], ["101134703"]),
    "ru.inn": (["7707083893", "526317984689"], ["7707083894", "77070838931"]),
    "se.orgnr": (["123456-7897"], ["123456-7898"]),
    "se.vat": (["SE556188840401", "se5561-8884-0401"], ["SE556188840402", "SE556188840501"]),
    "sg.uen": (["00192200M", "197401143C", "S16FC0121D"], ["s16fc0121d", "A16FC0121D", "S16ZZ0121D"]),
    "si.emso": (["0101006500006"], ["0101006490000", "0101006500007"]),
    "sk.ico": (["25123891"], ["25123892"]),
    "sk.rc": (["710319/2745", "530101123"], ["710319/2746", "540101123"]),
    "th.tin": (["1101700230708", "3100600445015"], ["9101700230708", "1101700230709"]),
    "tr.tckimlik": (["17291716060", "172-917-160/60"], ["07291716060", "17291716061"]),
    "tr.vkn": (["4540536920"], ["4540536921"]),
    "tw.ubn": (["00501503", "04595257"], ["00501504"]),
    "ua.edrpou": (["14360570", "32000001"], ["14360571"]),
    "us.itin": (["912-90-3456"], ["912-89-3456", "812-90-3456"]),
    "us.ssn": (["536-90-4399", "536904399"], ["078-05-1120", "666-90-4399", "536-00-4399"]),
    "uy.rut": (["010100010013", "UY01-010001-001-3"], ["230100010013", "010100010023"]),
    "ve.rif": (["V-30987654-3", "J309876546"], ["X309876543", "V309876544"]),
    "vn.mst": (["0100233488", "0314409058-002"], ["1000000000", "0314409058-000"]),
    "za.idnr": (["7503305044089", "8001015009087"], ["7503305044088", "7503305044287"]),
}


def found_texts(validator_id, text):
    search = native.PreparedSearch(json.dumps({
        "regex_patterns": [{"kind": "regex", "pattern": r"\S+"}],
        "slices": {"regex": {"start": 0, "end": 1}},
        "regex_meta": [{"label": "identifier", "score": 0.9, "validator_id": validator_id}],
    }))
    result = json.loads(search.redact_static_entities_json(text, None))
    return [entity["text"] for entity in result["resolved_entities"]]


@pytest.mark.parametrize("validator_id", sorted(CANDIDATES))
def test_a_validator_keeps_exactly_the_valid_candidates(validator_id):
    valid, invalid = CANDIDATES[validator_id]
    # Interleaved, so that a refused candidate between two accepted ones
    # cannot hide in a merged span.
    words = []
    for index in range(max(len(valid), len(invalid))):
        words.extend(valid[index:index + 1])
        words.extend(invalid[index:index + 1])
    assert found_texts(validator_id, " ; ".join(words)) == valid


def test_every_family_id_is_a_known_validator():
    # A rule naming an id outside the registry is refused when the search is
    # built; every id here is accepted.
    for validator_id in CANDIDATES:
        found_texts(validator_id, "")
    assert len(CANDIDATES) == 30
