"""Prepared packages from Python: core packages written by the module and
binding packages written by the test-side encoder load untrusted, trusted
and without cache, and redact exactly like their configuration; every
malformed package gets its message; a flipped byte never passes unnoticed."""

import json
import struct

import blake3
import pytest

import velkor_anonymize._native as native
from package_encoder import (binding_package, binding_payload, compressed_package, lz4_block, lz4_literal_block,
                             plain_package, varint, zstd_frame)
from search_configs import EMAIL, NAME, PHONE
from test_context_detectors import DATE_DATA, MONETARY_DATA, legal_forms, rule
from test_dictionary_detectors import FILTERS

PREFIX = "Prepared search package is invalid: "
LOADERS = {
    "untrusted": native.PreparedSearch.from_prepared_package_bytes,
    "trusted": native.PreparedSearch.from_trusted_prepared_package_bytes,
    "without cache": native.PreparedSearch.from_trusted_prepared_package_bytes_without_cache,
}

# ---------------------------------------------------------------- configurations

SYLLABLES = ["ka", "lo", "mi", "ner", "sto", "val", "bri", "dun", "esk", "far", "gol", "hen", "ix", "jor",
             "kle", "mar", "nov", "orr", "pel", "quin", "ros", "sel", "tam", "ul", "vex", "wen"]


def generated_words(count):
    """`count` distinct capitalised words of three syllables."""
    words = []
    n = len(SYLLABLES)
    for i in range(count):
        a, b, c = i % n, (i // n) % n, (i // (n * n)) % n
        words.append((SYLLABLES[a] + SYLLABLES[b] + SYLLABLES[c]).capitalize() + ("" if i < n ** 3 else str(i)))
    return words


def large_config(deny_words=12000):
    """Regex rows, trigger rules, a large deny list, gazetteer and country
    literals, dates, money and the legal-form section."""
    regex_rows = [EMAIL, PHONE, NAME, ("iban", r"\bDE\d{2}(?: ?\d{4}){4} ?\d{2}\b"),
                  ("reference", r"\bREF-\d{3,8}\b"), ("monetary amount", r"\b\d+ EUR\b")]
    triggers = [rule("Name:", "person", {"type": "to-next-comma"}),
                rule("Firma:", "organization", {"type": "to-end-of-line"})]
    regex = [{"kind": "regex", "pattern": p} for _, p in regex_rows]
    regex += [{"kind": "regex", "pattern": t["trigger"]} for t in triggers]
    for t in triggers:
        t.pop("pattern")
    words = generated_words(deny_words)
    entries = [{"text": w, "labels": ["person"] if i % 3 else ["organization"], "sources": ["deny-list"]}
               for i, w in enumerate(words)]
    gazetteer = [("Springfield", "location", False), ("Rivendell", "location", True), ("Gotham", "location", False)]
    countries = [("Freedonia", "country"), ("Sylvania", "country")]
    literal = [{"kind": "fuzzy", "pattern": g[0], "distance": 1} if g[2] else {"kind": "literal", "pattern": g[0]}
               for g in gazetteer] + [{"kind": "literal", "pattern": c[0]} for c in countries]
    n, g = len(entries), len(gazetteer)
    return {
        "regex_patterns": regex,
        "regex_meta": [{"label": label, "score": 0.9} for label, _ in regex_rows],
        "literal_patterns_from_deny_list_data": True,
        "literal_patterns": literal,
        "literal_options": {"literal_case_insensitive": True},
        "slices": {"regex": [0, len(regex_rows)], "triggers": [len(regex_rows), len(regex)],
                   "deny_list": [0, n], "gazetteer": [n, n + g], "countries": [n + g, n + g + len(countries)]},
        "deny_list_data": {"originals": words, "labels": [e["labels"] for e in entries],
                           "custom_labels": [[] for _ in entries], "sources": [e["sources"] for e in entries],
                           "filters": FILTERS},
        "gazetteer_data": {"labels": [x[1] for x in gazetteer], "is_fuzzy": [x[2] for x in gazetteer]},
        "country_data": {"labels": [c[1] for c in countries], "isoCodes": ["FD", "SY"],
                         "variants": ["name", "alias"]},
        "trigger_data": {"rules": triggers, "post_nominals": ["Jr."]},
        "false_positive_filters": FILTERS,
        "legal_form_data": legal_forms(["GmbH", "AG"]),
        "date_data": DATE_DATA,
        "monetary_data": MONETARY_DATA,
    }


def corpus(words):
    lines = [
        "Name: Anna Berg, Käuferin, schrieb am 5. März 2020 an anna.berg@example.org.",
        "Firma: Acme Holding GmbH",
        f"{words[17]} und {words[4242]} trafen {words[-1].upper()} in Springfield und Rivendel.",
        "Zoë Ångström überwies 500 EUR (REF-20931) von DE44 5001 0517 5407 3249 31.",
        "山田太郎 rief +49 170 555 0101 an; Freedonia und Sylvania antworteten.",
        f"Der Vertrag nennt {words[1000].lower()} sowie 𝒜lice, am 12 May 2021.",
    ]
    return "\n".join(lines * 3)


@pytest.fixture(scope="module")
def large():
    config = large_config()
    text = corpus(config["deny_list_data"]["originals"])
    config_json = json.dumps(config)
    expected = native.PreparedSearch(config_json).redact_static_entities_json(text, None)
    assert json.loads(expected)["redaction"]["entity_count"] > 20
    return config_json, text, expected


def artifacts_of(core_package):
    """The artifact bytes of a plain core package: the payload after the configuration."""
    payload = core_package[44:]
    (n,) = struct.unpack_from("<Q", payload)
    return payload[8 + n:]


# ---------------------------------------------------------------- round trips


def stages(search):
    return [e["stage"] for e in json.loads(search.prepare_diagnostics_json())["events"]][:6]


def test_core_packages_redact_like_their_configuration(large):
    config_json, text, expected = large
    plain = native.prepare_static_search_package_bytes(config_json)
    packed = native.prepare_static_search_compressed_package_bytes(config_json)
    assert plain[:8] == b"ANONCPK2" and packed[:8] == b"ANONCPZ2"
    assert artifacts_of(plain)[:8] == b"ANONPSR1"
    assert len(packed) < len(plain)
    for package in (plain, packed):
        for name, load in LOADERS.items():
            assert load(package).redact_static_entities_json(text, None) == expected, name
    # The module's digests are BLAKE3 as the blake3 package computes it.
    assert plain[12:44] == blake3.blake3(plain[44:]).digest()
    assert packed[13:45] == blake3.blake3(packed[12:13] + packed[53:]).digest()
    (declared,) = struct.unpack_from("<Q", packed, 45)
    assert declared == len(plain) - 44
    # Writing is deterministic.
    assert native.prepare_static_search_package_bytes(config_json) == plain


def test_binding_packages_redact_like_their_configuration(large):
    config_json, text, expected = large
    artifacts = artifacts_of(native.prepare_static_search_package_bytes(config_json))
    for codec in (None, 1, 2):
        package = binding_package(config_json, artifacts, codec)
        for name, load in LOADERS.items():
            assert load(package).redact_static_entities_json(text, None) == expected, (codec, name)


@pytest.mark.parametrize("kind, loader, expected", [
    ("core", "untrusted", ["prepare.package.decode", "prepare.package.verify", "prepare.package.config-decode",
                           "prepare.artifacts.decode"]),
    ("core", "trusted", ["prepare.package.decode", "prepare.package.config-decode", "prepare.artifacts.decode"]),
    ("compressed core", "untrusted", ["prepare.package.decode", "prepare.package.verify",
                                      "prepare.package.decompress", "prepare.package.config-decode",
                                      "prepare.artifacts.decode"]),
    ("compressed core", "without cache", ["prepare.package.decode", "prepare.package.decompress",
                                          "prepare.package.config-decode", "prepare.artifacts.decode"]),
    ("binding", "untrusted", ["prepare.package.decode", "prepare.artifacts.decode"]),
    ("compressed binding", "trusted", ["prepare.package.decode", "prepare.artifacts.decode"]),
])
def test_preparation_events_of_each_path(kind, loader, expected):
    config_json = json.dumps({"regex_patterns": [{"kind": "regex", "pattern": EMAIL[1]}],
                              "slices": {"regex": [0, 1]}, "regex_meta": [{"label": "email", "score": 0.9}]})
    plain = native.prepare_static_search_package_bytes(config_json)
    package = {
        "core": plain,
        "compressed core": native.prepare_static_search_compressed_package_bytes(config_json),
        "binding": binding_package(config_json, artifacts_of(plain)),
        "compressed binding": binding_package(config_json, artifacts_of(plain), codec=1),
    }[kind]
    events = json.loads(LOADERS[loader](package).prepare_diagnostics_json())["events"]
    assert [e["stage"] for e in events[:len(expected)]] == expected
    assert events[len(expected)]["stage"] not in expected
    assert events[0]["input_bytes"] == len(package)
    artifacts = next(e for e in events if e["stage"] == "prepare.artifacts.decode")
    assert artifacts["input_bytes"] == len(artifacts_of(plain))
    if "prepare.package.config-decode" in expected:
        config = next(e for e in events if e["stage"] == "prepare.package.config-decode")
        assert config["input_bytes"] == struct.unpack_from("<Q", plain, 44)[0]


def section_configs():
    """(name, config_json, text) over every section kind the other tests use."""
    import test_address_detectors as address
    import test_name_corpus as names
    import test_score_passes as passes
    import test_signature_legal_form as signature
    context = {"address_prepositions": ["in", "at"], "temporal_prepositions": ["on"],
               "street_abbreviations": ["st."], "bare_house_stopwords": ["page"]}
    scored = {"regex_patterns": [{"kind": "regex", "pattern": NAME[1]}, {"kind": "regex", "pattern": "Acme Holdings Inc\\."}],
              "slices": {"regex": [0, 2]},
              "regex_meta": [{"label": "person", "score": 0.7}, {"label": "organization", "score": 0.9}],
              **passes.ZONES, **passes.COREFERENCE,
              **passes.hotword_config(0.2, relabel="patient")}
    return [
        ("address", address.address_config(boundary_words=("Boston",), context=context),
         "He lives at 12 Main Street, Suite 5, Boston NY 10001; CEP 01310-100 Rua Augusta 5 on page 4."),
        ("name corpus", names.config(), "Dr Anna Schmidt met John Smith and Pierre Dupont."),
        ("supplemental name corpus", names.config(mode="supplemental"), "Dr Anna Schmidt met John Smith and Pierre Dupont."),
        ("names led by a digit",
         json.dumps({"name_corpus_data": names.DIGIT_LED_NAMES, "name_corpus_mode": "supplemental"}),
         "We met Dr. 9TANAKA today, and Dr. 0WEI."),
        ("signature", signature.signature_config(evidence=("smith",)),
         "In witness whereof\nBy: John Smith\nName: Anna Berg, Buyer"),
        ("legal form", signature.legal_form_config(), "Contract between Acme Sons Ltd. and Beta GmbH."),
        ("zones, hotwords, coreference", json.dumps(scored),
         "Article 1\nHe was born Anna Berg, here. Acme Holdings Inc. (the \"Seller\") pays. The company Acme Holdings pays."),
        ("anchored", json.dumps({"date_data": DATE_DATA, "monetary_data": MONETARY_DATA}),
         "Am 5. März 2020 zahlte er 500 EUR, fünfhundert Euro in Worten."),
    ]


@pytest.mark.parametrize("name, config_json, text", section_configs(), ids=[c[0] for c in section_configs()])
def test_every_section_survives_both_package_kinds(name, config_json, text):
    expected = native.PreparedSearch(config_json).redact_static_entities_json(text, None)
    plain = native.prepare_static_search_package_bytes(config_json)
    packages = [plain, native.prepare_static_search_compressed_package_bytes(config_json)]
    packages += [binding_package(config_json, artifacts_of(plain), codec) for codec in (None, 1, 2)]
    for package in packages:
        for loader in LOADERS.values():
            assert loader(package).redact_static_entities_json(text, None) == expected


def test_blake3_of_many_lengths_agrees_with_the_blake3_package():
    """Binding packages whose payload lengths cross the chunk and tree
    boundaries load only when the module's digest equals blake3's."""
    config = {"regex_patterns": [{"kind": "regex", "pattern": "x"}], "slices": {"regex": [0, 1]},
              "regex_meta": [{"label": "x", "score": 0.5}]}
    artifacts = artifacts_of(native.prepare_static_search_package_bytes(json.dumps(config)))
    base = len(binding_payload(config, artifacts))
    for target in (1024, 1025, 2048, 3072, 4097, 8193, 16385, 65537, 200000):
        pad = max(0, target - base - 8)
        padded = dict(config, allowed_labels=["x" * pad])
        package = binding_package(padded, artifacts)
        native.PreparedSearch.from_prepared_package_bytes(package)
        broken = package[:12] + bytes([package[12] ^ 1]) + package[13:]
        with pytest.raises(ValueError, match="digest mismatch"):
            native.PreparedSearch.from_prepared_package_bytes(broken)


# ---------------------------------------------------------------- malformed packages


def error_of(load, package):
    with pytest.raises(ValueError) as info:
        load(package)
    return str(info.value)


SMALL = json.dumps({"regex_patterns": [{"kind": "regex", "pattern": "abc"}], "slices": {"regex": [0, 1]},
                    "regex_meta": [{"label": "x", "score": 0.5}]})


@pytest.fixture(scope="module")
def small():
    plain = native.prepare_static_search_package_bytes(SMALL)
    return plain, artifacts_of(plain)


def core_with_payload(payload, compressed=False):
    if compressed:
        return compressed_package("ANONCPZ2", lz4_literal_block(payload), len(payload))
    return plain_package("ANONCPK2", payload)


def header(magic, version=14):
    return magic.encode() + struct.pack("<I", version)


ZERO32 = bytes(32)
HEADER_CASES = [
    (b"", "truncated header"),
    (b"ANONCPK", "truncated header"),
    (b"ANONCPK2", "truncated version"),
    (b"ANONPKG2", "truncated version"),
    (b"anoncpk2", "unexpected header"),
    (b"ANONCPK3", "unexpected header"),
    (b"XXXXXXXXXXXXXXXXXXXXXXXX", "unexpected header"),
    (b"ANONCPK2\x0e\x00\x00", "truncated version"),
    (header("ANONCPK2", 13), "unsupported schema version"),
    (header("ANONPKZ2", 15), "unsupported schema version"),
    (header("ANONCPK2") + bytes(31), "truncated digest"),
    (header("ANONPKG2") + bytes(31), "truncated digest"),
    (header("ANONCPZ2"), "truncated compression codec"),
    (header("ANONPKZ2") + b"\x00", "unsupported compression codec"),
    (header("ANONCPZ2") + b"\x03", "unsupported compression codec"),
    (header("ANONCPZ2") + b"\x01", "truncated digest"),
    (header("ANONCPZ2") + b"\x02" + bytes(31), "truncated digest"),
    (header("ANONCPZ2") + b"\x01" + ZERO32, "truncated length"),
    (header("ANONPKZ2") + b"\x01" + ZERO32 + bytes(7), "truncated length"),
]


@pytest.mark.parametrize("package, message", HEADER_CASES)
@pytest.mark.parametrize("loader", list(LOADERS))
def test_header_errors(package, message, loader):
    assert error_of(LOADERS[loader], package) == PREFIX + message


def config_bytes(package):
    """The encoded configuration of a plain core package."""
    (n,) = struct.unpack_from("<Q", package, 44)
    return package[52:52 + n]


def payload_cases(small_package, artifacts):
    config = config_bytes(small_package)
    n = len(config)
    return [
        ("plain core, payload shorter than the length", core_with_payload(bytes(7)), "truncated config length"),
        ("empty LZ4 output", compressed_package("ANONCPZ2", b"\x00", 0), "truncated config length"),
        ("length overflows", core_with_payload(struct.pack("<Q", 2 ** 64 - 8)), "config length overflow"),
        ("length one short of overflow", core_with_payload(struct.pack("<Q", 2 ** 64 - 9)), "truncated config"),
        ("configuration cut", core_with_payload(struct.pack("<Q", n) + config[:-1]), "truncated config"),
        ("configuration with a spare byte",
         core_with_payload(struct.pack("<Q", n + 1) + config + b"\x00" + artifacts), "trailing config data"),
        ("configuration needing more than its length",
         core_with_payload(struct.pack("<Q", n - 1) + config + artifacts),
         "Hit the end of buffer, expected more data"),
        ("compressed, configuration needing more than its length",
         core_with_payload(struct.pack("<Q", n - 1) + config + artifacts, compressed=True),
         "Hit the end of buffer, expected more data"),
        ("pattern kind 5", core_with_payload(struct.pack("<Q", n) + config[:1] + b"\x05" + config[2:] + artifacts),
         "Deserialization failed: the value is not valid for its type"),
        ("pattern text not UTF-8",
         core_with_payload(struct.pack("<Q", n) + config[:3] + b"\xc3\x28c" + config[6:] + artifacts),
         "Tried to parse invalid utf-8"),
        ("bool byte 2", core_with_payload(struct.pack("<Q", n) + config[:8] + b"\x02" + config[9:] + artifacts),
         "Found a bool that wasn't 0 or 1"),
    ]


def test_core_payload_errors(small):
    plain, artifacts = small
    config = config_bytes(plain)
    assert config[:6] == b"\x01\x02\x03abc"  # one plain regex "abc"
    for name, package, message in payload_cases(plain, artifacts):
        for loader in LOADERS.values():
            assert error_of(loader, package) == PREFIX + message, name


def binding_with_payload(payload, codec=None):
    if codec is None:
        return plain_package("ANONPKG2", payload)
    stored = lz4_block(payload) if codec == 1 else zstd_frame(payload)
    return compressed_package("ANONPKZ2", stored, len(payload), codec)


SHORTEST = binding_payload({"name_corpus_mode": "full"})


def test_the_shortest_binding_payload():
    assert len(SHORTEST) == 45
    assert SHORTEST == (bytes(3) + bytes(3) + b"\x00\x00" + bytes(8) + b"\x00" + bytes(9) + b"\x00\x00"
                        + bytes(13) + b"\x00" + b"\x00\x00" + b"\x00")


BINDING_CASES = [
    ("one byte appended", SHORTEST + b"\x00", "trailing payload data"),
    ("last byte removed", SHORTEST[:-1], "Hit the end of buffer, expected more data"),
    ("empty payload", b"", "Hit the end of buffer, expected more data"),
    ("artifact count past the data", SHORTEST[:-1] + varint(2 ** 40), "Hit the end of buffer, expected more data"),
    ("option tag 2", bytes(3) + b"\x02" + SHORTEST[4:],
     "Found an optional value whose tag wasn't 0 or 1"),
    ("bool 2", SHORTEST[:16] + b"\x02" + SHORTEST[17:], "Found a bool that wasn't 0 or 1"),
    ("name corpus mode 2", SHORTEST[:41] + b"\x02" + SHORTEST[42:],
     "Deserialization failed: the value is not valid for its type"),
    ("list count varint too long", b"\xff\xff\xff\xff\xff\xff\xff\xff\xff\x02" + SHORTEST[1:],
     "Varint did not terminate within the size of its integer"),
]


@pytest.mark.parametrize("name, payload, message", BINDING_CASES, ids=[c[0] for c in BINDING_CASES])
@pytest.mark.parametrize("codec", [None, 1, 2])
def test_binding_payload_errors(name, payload, message, codec):
    package = binding_with_payload(payload, codec)
    for loader in LOADERS.values():
        assert error_of(loader, package) == PREFIX + message


def encoded_enum_config(**section):
    return binding_payload(dict(section, name_corpus_mode="full"))


@pytest.mark.parametrize("section, find, replace", [
    ({"country_data": {"labels": ["c"], "isoCodes": ["C"], "variants": ["alpha2"]}}, b"\x01\x03\x00", b"\x01\x04\x00"),
    ({"legal_form_data": {"lowercase_bridge": {"policy": "closed", "words": []}}}, b"\x01\x00\x00", b"\x02\x00\x00"),
])
def test_binding_enum_indexes_past_the_last_variant(section, find, replace):
    payload = encoded_enum_config(**section)
    assert payload.count(find) >= 1
    broken = payload[::-1].replace(find[::-1], replace[::-1], 1)[::-1]
    assert error_of(LOADERS["untrusted"], binding_with_payload(broken)) == (
        PREFIX + "Deserialization failed: the value is not valid for its type")


def test_trigger_strategy_and_validation_indexes():
    rule_json = {"trigger": "T", "label": "x", "strategy": {"type": "to-end-of-line"},
                 "validations": [{"type": "no-digits"}], "include_trigger": False}
    payload = encoded_enum_config(trigger_data={"rules": [rule_json]})
    tail = b"\x01T\x01x\x01\x01\x03\x00"  # trigger, label, strategy 1, one validation 3, include false
    assert tail in payload
    for broken_tail in (b"\x01T\x01x\x06\x01\x03\x00", b"\x01T\x01x\x01\x01\x07\x00"):
        broken = payload.replace(tail, broken_tail)
        assert error_of(LOADERS["trusted"], binding_with_payload(broken)) == (
            PREFIX + "Deserialization failed: the value is not valid for its type")


def test_binding_values_are_judged_by_the_conversion(small):
    _, artifacts = small
    config = {"literal_patterns": [{"kind": "fuzzy", "pattern": "Anna", "distance": 300}]}
    assert error_of(LOADERS["untrusted"], binding_package(config, artifacts)) == "Fuzzy distance exceeds u8 range: 300"
    config = {"regex_patterns": [{"kind": "glob", "pattern": "a*"}]}
    assert error_of(LOADERS["untrusted"], binding_package(config, artifacts)) == "Unsupported search pattern kind: glob"


# ---------------------------------------------------------------- verification and decompression


def test_digest_is_skipped_only_for_trusted_core_packages(small):
    plain, artifacts = small
    flipped = plain[:20] + bytes([plain[20] ^ 0xFF]) + plain[21:]  # a digest byte
    assert error_of(LOADERS["untrusted"], flipped) == PREFIX + "digest mismatch"
    LOADERS["trusted"](flipped)
    LOADERS["without cache"](flipped)
    binding = binding_package(SMALL, artifacts)
    binding = binding[:20] + bytes([binding[20] ^ 0xFF]) + binding[21:]
    for loader in LOADERS.values():
        assert error_of(loader, binding) == PREFIX + "digest mismatch"


def test_the_digest_covers_neither_magic_nor_declared_length(small):
    plain, _ = small
    packed = native.prepare_static_search_compressed_package_bytes(SMALL)
    longer = packed[:45] + struct.pack("<Q", struct.unpack_from("<Q", packed, 45)[0] + 100) + packed[53:]
    LOADERS["untrusted"](longer)
    shorter = packed[:45] + struct.pack("<Q", struct.unpack_from("<Q", packed, 45)[0] - 1) + packed[53:]
    assert "provided output is too small for the decompressed data" in error_of(LOADERS["untrusted"], shorter)


def test_payload_limit_comes_before_the_digest():
    limit = 268435456
    stored = b"\x00"
    bad_digest = bytes(32)
    for magic in ("ANONCPZ2", "ANONPKZ2"):
        over = compressed_package(magic, stored, limit + 1, digest=bad_digest)
        for loader in LOADERS.values():
            assert error_of(loader, over) == PREFIX + "uncompressed payload length exceeds limit"


LZ4_CASES = [
    ("empty block", b"", 10, "expected another byte, found none"),
    ("literal past the input", b"\x40ab", 10, "literal is out of bounds of the input"),
    ("literal past the output", b"\x30abc", 2,
     "provided output is too small for the decompressed data, actual 2, expected 3"),
    ("length extension cut", b"\xf0\xff", 1000, "expected another byte, found none"),
    ("match offset cut", b"\x10a\x01", 10, "expected another byte, found none"),
    ("match offset 0", b"\x10a\x00\x00\x00", 10, "0 is not a valid match offset"),
    ("match offset past the output", b"\x10a\x02\x00\x00", 10,
     "the offset to copy is not contained in the decompressed buffer"),
    ("block ends after a match", b"\x10a\x01\x00", 10, "expected another byte, found none"),
    ("match past the output", b"\x10a\x01\x00\x00", 4,
     "provided output is too small for the decompressed data, actual 4, expected 5"),
]


@pytest.mark.parametrize("name, block, declared, message", LZ4_CASES, ids=[c[0] for c in LZ4_CASES])
def test_lz4_block_errors(name, block, declared, message):
    for magic in ("ANONCPZ2", "ANONPKZ2"):
        package = compressed_package(magic, block, declared)
        for loader in LOADERS.values():
            assert error_of(loader, package) == PREFIX + message


def test_zstd_frames(small):
    plain, artifacts = small
    payload = plain[44:]
    frame = zstd_frame(payload)
    package = compressed_package("ANONCPZ2", frame, len(payload), codec=2)
    for loader in LOADERS.values():
        loader(package)
    binding = binding_with_payload(binding_payload(SMALL, artifacts), codec=2)
    LOADERS["untrusted"](binding)
    too_small = compressed_package("ANONCPZ2", frame, len(payload) - 1, codec=2)
    assert error_of(LOADERS["untrusted"], too_small) == PREFIX + "Destination buffer is too small"
    junk = compressed_package("ANONCPZ2", b"\x07" * 20, 100, codec=2)
    assert error_of(LOADERS["trusted"], junk) == PREFIX + "Unknown frame descriptor"
    bad_digest = compressed_package("ANONCPZ2", b"\x07" * 20, 100, codec=2, digest=bytes(32))
    assert error_of(LOADERS["untrusted"], bad_digest) == PREFIX + "digest mismatch"


def test_a_shorter_lz4_block_is_accepted_and_then_judged():
    # The declared length is generous; the block produces a payload of 7 bytes.
    package = compressed_package("ANONCPZ2", lz4_literal_block(bytes(7)), 1000)
    assert error_of(LOADERS["untrusted"], package) == PREFIX + "truncated config length"


# ---------------------------------------------------------------- every byte flipped


def flip_positions(size):
    return list(range(min(size, 120))) + list(range(120, size, max(1, size // 900)))


@pytest.mark.parametrize("kind", ["core", "compressed core", "binding", "compressed binding"])
def test_any_flipped_byte_fails_or_changes_nothing(kind, small):
    plain, artifacts = small
    text = "abc and xabcx"
    package = {
        "core": plain,
        "compressed core": native.prepare_static_search_compressed_package_bytes(SMALL),
        "binding": binding_package(SMALL, artifacts),
        "compressed binding": binding_package(SMALL, artifacts, codec=1),
    }[kind]
    expected = native.PreparedSearch(SMALL).redact_static_entities_json(text, None)
    for at in flip_positions(len(package)):
        broken = package[:at] + bytes([package[at] ^ 0x5A]) + package[at + 1:]
        try:
            search = LOADERS["untrusted"](broken)
        except ValueError:
            continue
        # Only the bytes outside the digest (magic, declared length) can pass.
        assert search.redact_static_entities_json(text, None) == expected, at
        # Trusted loads skip the digest: they may load or fail, never crash.
        try:
            LOADERS["trusted"](broken)
        except ValueError:
            pass
    for at in flip_positions(len(package)):
        broken = package[:at] + bytes([package[at] ^ 0x01]) + package[at + 1:]
        try:
            LOADERS["trusted"](broken)
        except ValueError:
            pass
