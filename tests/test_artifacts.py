"""Prepared artifacts: prepare_static_search_artifacts_bytes, the load of a
PreparedSearch from a configuration and its artifacts, the container byte
form with its reader errors, the checks that tie artifacts to the
configuration they are loaded with, and the lazy regex warm-up."""

import hashlib
import json
import struct

import pytest

import velkor_anonymize._native as native
from search_configs import CONTACT_CONFIG, regex_config

PSA = "Static data field 'prepared_search_artifacts' is invalid: {}"
SIA = "Static data field 'search_index_artifacts' is invalid: {}"
REC = "text-search search failed: Prepared artifact is invalid: {}"
SEARCH = "text-search search failed: {}"

LEGAL_FORM_DATA = {"suffixes": ["GmbH", "AG"], "detection_only_suffixes": [], "institutional_heads": ["University"],
                   "institutional_complement_heads": [], "institutional_complement_starters": [],
                   "institutional_complement_connectors": [], "institutional_generic_words": [],
                   "institutional_prefix_generic_words": []}
TRIGGER_RULE = {"trigger": "Director:", "label": "person", "strategy": {"type": "to-end-of-line"},
                "validations": [], "include_trigger": False}


def u32(v):
    return struct.pack("<I", v)


def record(literals=(), regexes=(), version=7, magic=b"TXSRCH01"):
    """literals: (fingerprint, flags, identity, bytes) tuples; regexes: byte strings."""
    out = magic + u32(version) + u32(len(literals))
    for fingerprint, flags, identity, data in literals:
        out += struct.pack("<QBB", fingerprint, flags, identity) + u32(len(data)) + data
    out += u32(len(regexes))
    for data in regexes:
        out += u32(len(data)) + data
    return out


def section(*records, count=None, version=1, magic=b"ANONIDX1"):
    out = magic + u32(version) + u32(len(records) if count is None else count)
    for r in records:
        out += u32(len(r)) + r
    return out


def container(*sections, version=1, magic=b"ANONPSR1"):
    out = magic + u32(version)
    for s in sections:
        out += u32(len(s)) + s
    return out


EMPTY_SECTION = section()
EMPTY_ARTIFACTS = container(*[EMPTY_SECTION] * 5)


def literal_config(words, **options):
    return json.dumps({"literal_patterns": [{"kind": "literal", "pattern": w} for w in words],
                       "literal_options": options or None})


def families_config(**literal_options):
    """Every family non-empty: triggers, legal forms, a lazy regex with a
    prefilter, a custom regex, literals split by options and a fuzzy pattern."""
    return json.dumps({
        "regex_patterns": [
            {"kind": "regex", "pattern": r"\+\d{2} \d{3} \d{3} \d{4}"},
            {"kind": "regex", "pattern": r"(?i)acme\w*", "lazy": True, "prefilter_any": ["acme"],
             "prefilter_case_insensitive": True},
            {"kind": "regex", "pattern": r"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}"},
            {"kind": "literal", "pattern": "GmbH"}, {"kind": "literal", "pattern": "AG"},
            {"kind": "literal-with-options", "pattern": "director:", "case_insensitive": True}],
        "custom_regex_patterns": [{"kind": "regex", "pattern": r"\b[A-Z]{2}\d{6}\b"}],
        "literal_patterns": [
            {"kind": "literal", "pattern": "Zoë Ångström"}, {"kind": "literal", "pattern": "山田太郎"},
            {"kind": "literal-with-options", "pattern": "anna berg", "case_insensitive": True,
             "whole_words": True},
            {"kind": "fuzzy", "pattern": "Müller", "distance": 1}],
        "literal_options": dict(literal_whole_words=True, **literal_options),
        "slices": {"regex": {"start": 0, "end": 3}, "legal_forms": {"start": 3, "end": 5},
                   "triggers": {"start": 5, "end": 6}, "custom_regex": {"start": 0, "end": 1},
                   "deny_list": {"start": 0, "end": 0}},
        "regex_meta": [{"label": "phone", "score": 0.9}, {"label": "organization", "score": 0.8},
                       {"label": "email", "score": 0.9}],
        "custom_regex_meta": [{"label": "passport", "score": 0.9, "source_detail": "custom-regex"}],
        "trigger_data": {"rules": [TRIGGER_RULE]},
        "legal_form_data": LEGAL_FORM_DATA,
    })


def large_config(words=120_000):
    """A configuration of the size a service meets: a dictionary split into
    parts of 100,000 words, a hundred regex rows (light, heavy, lazy, with
    prefilters, one whose prefilter needles are all empty), and every family."""
    rows = []
    for i in range(40):
        rows.append({"kind": "regex", "pattern": rf"\bK{i:02d}-\d{{4,6}}\b"})
    for i in range(30):
        rows.append({"kind": "regex", "pattern": rf"(?:ref|nr|no)\.? ?{i}[A-Z]{{2}}\d{{3}}"})
    for i in range(20):
        rows.append({"kind": "regex", "pattern": rf"(?i)case{i} [a-zà-ÿ]+", "lazy": True,
                     "prefilter_any": [f"case{i}"], "prefilter_case_insensitive": True})
    rows.append({"kind": "regex", "pattern": r"[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}",
                 "prefilter_any": ["@"]})
    rows.append({"kind": "regex", "pattern": r"\+\d{2}(?: \d{2,4}){2,4}", "prefilter_any": [""]})
    rows.append({"kind": "regex", "pattern": r"(?:one|two|three|four|five|six|seven|eight|nine|ten) (?:"
                 + "|".join(f"w{k}" for k in range(60)) + ")"})
    rows.append({"kind": "regex", "pattern": r"[a-z]*q[a-z]{9}z"})
    n = len(rows)
    words_list = [f"w{i:06d}x" for i in range(words)] + ["Zoë Ångström", "山田太郎", "Anna Berg"]
    config = json.loads(families_config())
    config["regex_patterns"] = rows + config["regex_patterns"][3:]
    config["slices"] = {"regex": {"start": 0, "end": n}, "legal_forms": {"start": n, "end": n + 2},
                        "triggers": {"start": n + 2, "end": n + 3}, "custom_regex": {"start": 0, "end": 1}}
    config["regex_meta"] = [{"label": f"row{i}", "score": 0.9} for i in range(n)]
    config["literal_patterns"] = ([{"kind": "literal", "pattern": w} for w in words_list])
    config["literal_options"] = {"literal_whole_words": True}
    config["custom_regex_patterns"] += [{"kind": "fuzzy", "pattern": "Ångström", "distance": 1},
                                        {"kind": "literal-with-options", "pattern": "zoë",
                                         "case_insensitive": True}]
    config["slices"]["custom_regex"] = {"start": 0, "end": 3}
    config["custom_regex_meta"] = config["custom_regex_meta"] * 3
    return json.dumps(config, ensure_ascii=False)


CORPUS = (
    "Director: Anna Berg of Acme Holdings GmbH, +49 151 234 5678, anna.berg@example.com.\n"
    "Zoë Ångström (Ångstrom) met 山田太郎 at ACME AG; passport AB123456, ref 7XY123, K07-12345.\n"
    "Herr Müller und Frau Muller — «Mülller» — case3 élan, case17 Über, one w42, w000123x w119999x.\n"
    "Москва договор №5, 서울 계약, Αθήνα σύμβαση; 𝒜lice +33 1 23 45 67 89, zoë ZOË abcqdefghijkz.\n"
) * 3


def both(config_json):
    """The search built from the configuration and the one loaded from its artifacts."""
    artifacts = native.prepare_static_search_artifacts_bytes(config_json)
    return native.PreparedSearch(config_json), native.PreparedSearch.from_config_json_and_artifact_bytes(
        config_json, artifacts)


def load_error(config_json, artifacts):
    with pytest.raises(ValueError) as info:
        native.PreparedSearch.from_config_json_and_artifact_bytes(config_json, artifacts)
    return str(info.value)


# ---------------------------------------------------------------- round trip

@pytest.mark.parametrize("config_json", [
    pytest.param(CONTACT_CONFIG, id="contacts"),
    pytest.param(families_config(), id="every family"),
    pytest.param(families_config(literal_case_insensitive=True, fuzzy_normalize_diacritics=True,
                                 fuzzy_case_insensitive=True), id="folded"),
    pytest.param(json.dumps({**json.loads(families_config()), "regex_options": {"regex_overlap_all": True},
                             "custom_regex_options": {"regex_artifact_policy": "omit"}}), id="overlap, omit"),
    pytest.param(large_config(), id="large"),
    pytest.param("{}", id="empty"),
])
def test_artifacts_give_the_same_results_as_building(config_json):
    built, loaded = both(config_json)
    for text in (CORPUS, CORPUS[:97], ""):
        assert loaded.redact_static_entities_json(text, None) == built.redact_static_entities_json(text, None)
    # Nothing was found by accident: the corpus hits most families.
    if config_json != "{}":
        assert json.loads(built.redact_static_entities_json(CORPUS, None))["resolved_entities"]


def test_assembled_configuration_round_trips():
    assembly = pytest.importorskip("assembly_fixtures")
    config_json = assembly.assemble_json(pipeline_config=assembly.pipeline(
        enableRegex=True, enableTriggerPhrases=True, enableDenyList=True, enableGazetteer=True))
    built, loaded = both(config_json)
    assert loaded.redact_static_entities_json(CORPUS, None) == built.redact_static_entities_json(CORPUS, None)


def test_artifact_load_events():
    config_json = families_config()
    artifacts = native.prepare_static_search_artifacts_bytes(config_json)
    loaded = native.PreparedSearch.from_config_json_and_artifact_bytes(config_json, artifacts)
    events = json.loads(loaded.prepare_diagnostics_json())["events"]
    assert events[0]["stage"] == "prepare.artifacts.decode"
    assert events[0]["input_bytes"] == len(artifacts)
    assert events[-1]["stage"] == "prepare.total"
    # Every non-empty engine list took its slot: the slot events carry the
    # artifacts they restored.
    slots = [e for e in events if e["scope"] == "slot" and e["stage"].startswith("prepare.")
             and e["stage"] != "prepare.anchored" and "engine" in e]
    assert slots and all("artifact_count" in e for e in slots)
    assert sum(e["artifact_count"] for e in slots) > 0


def test_artifacts_are_bytes_starting_with_the_magic():
    artifacts = native.prepare_static_search_artifacts_bytes(CONTACT_CONFIG)
    assert type(artifacts) is bytes and artifacts[:8] == b"ANONPSR1"
    assert native.prepare_static_search_artifacts_bytes(CONTACT_CONFIG) == artifacts


# ---------------------------------------------------------------- golden bytes

def test_empty_configuration_writes_five_empty_sections():
    artifacts = native.prepare_static_search_artifacts_bytes("{}")
    assert len(artifacts) == 112
    assert artifacts == EMPTY_ARTIFACTS


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def literal_fingerprint(patterns, normalize, whole_word, unicode_word_chars):
    data = bytes([1, normalize, whole_word, unicode_word_chars]) + struct.pack("<Q", len(patterns))
    for p in patterns:
        raw = p.encode()
        data += struct.pack("<Q", len(raw)) + raw
    return fnv1a64(data)


def test_fingerprint_twin_agrees_with_the_documented_values():
    assert literal_fingerprint([], 0, 0, 0) == 0x5f242d39c2422be4
    assert literal_fingerprint(["abc"], 1, 1, 1) == 0xb2a9d0c5584af525


# The automaton of the word "ab" (its 256-state double array is the
# builder's own placement, pinned here by its digest).
GOLDEN_AUTOMATON_LENGTH = 3097
GOLDEN_AUTOMATON_SHA256 = "fb9df4a6106cd6f4ea5ac8a7c483a1eb6bbad25891590bcd5dfd4e42b191fa00"


def test_small_configuration_bytes_are_stable():
    artifacts = native.prepare_static_search_artifacts_bytes(literal_config(["ab"], literal_whole_words=True))
    header = (b"VLKRHO\x00\x00" + u32(1) + u32(1)       # magic, version, one pattern
              + bytes([0, 0b010, 0, 0])                  # standard kind; whole_word; reserved
              + u32(GOLDEN_AUTOMATON_LENGTH) + u32(0))   # main length, no overlap automaton
    automaton = artifacts[len(artifacts) - 4 - GOLDEN_AUTOMATON_LENGTH:-4]
    # flags: whole_word | unicode_word_chars; identity 1
    literal = record([(literal_fingerprint(["ab"], 0, 1, 1), 0b110, 1, header + automaton)])
    assert artifacts == container(*[EMPTY_SECTION] * 4, section(literal))
    assert hashlib.sha256(automaton).hexdigest() == GOLDEN_AUTOMATON_SHA256


# ---------------------------------------------------------------- reader errors

def _flip(data, at, value):
    return data[:at] + bytes([value]) + data[at + 1:]


ONE_RECORD = record()
RECORD_ERRORS = [
    (b"", PSA.format("truncated data")),
    (b"ANONPSR", PSA.format("truncated data")),
    (b"ANONPSR1", PSA.format("truncated data")),
    (b"ANONPSR1\x01\x00\x00", PSA.format("truncated data")),
    (b"ANONPSR2" + u32(1), PSA.format("unexpected header")),
    (container(*[EMPTY_SECTION] * 5, version=2), PSA.format("unsupported version")),
    (container(*[EMPTY_SECTION] * 4), PSA.format("truncated data")),
    (EMPTY_ARTIFACTS + b"\x00", PSA.format("trailing data")),
    (b"ANONPSR1" + u32(1) + u32(100) + EMPTY_SECTION, PSA.format("truncated data")),
    (container(EMPTY_SECTION + b"\x00", *[EMPTY_SECTION] * 4), SIA.format("trailing data")),
    (container(section(magic=b"ANONIDX2"), *[EMPTY_SECTION] * 4), SIA.format("unexpected header")),
    (container(section(version=0), *[EMPTY_SECTION] * 4), SIA.format("unsupported version")),
    (container(b"ANONIDX1" + u32(1), *[EMPTY_SECTION] * 4), SIA.format("truncated data")),
    (container(section(ONE_RECORD, count=2), *[EMPTY_SECTION] * 4), SIA.format("truncated data")),
    (container(section(count=0xFFFFFFFF), *[EMPTY_SECTION] * 4), SIA.format("truncated data")),
    (container(section(b"TXSRCH0"), *[EMPTY_SECTION] * 4), REC.format("truncated data")),
    (container(section(record(magic=b"TXSRCH02")), *[EMPTY_SECTION] * 4), REC.format("unexpected header")),
    (container(section(record(version=6)), *[EMPTY_SECTION] * 4), REC.format("unsupported version")),
    (container(section(b"TXSRCH01" + u32(7) + u32(0)), *[EMPTY_SECTION] * 4), REC.format("truncated data")),
    (container(section(ONE_RECORD + b"\x00"), *[EMPTY_SECTION] * 4), REC.format("trailing data")),
    (container(section(b"TXSRCH01" + u32(7) + u32(2) + b"\x00" * 27), *[EMPTY_SECTION] * 4),
     REC.format("artifact count exceeds payload length")),
    (container(section(b"TXSRCH01" + u32(7) + u32(0xFFFFFFFF) + b"\x00" * 40), *[EMPTY_SECTION] * 4),
     REC.format("artifact count exceeds payload length")),
    (container(section(record([(0, 8, 1, b"")])), *[EMPTY_SECTION] * 4),
     REC.format("unsupported literal option flags")),
    (container(section(record([(0, 7, 2, b"")])), *[EMPTY_SECTION] * 4),
     REC.format("unsupported identity artifact flag")),
    (container(section(record()[:-4] + u32(1) + u32(5) + b"abc"), *[EMPTY_SECTION] * 4),
     REC.format("truncated data")),
    (container(section(record()[:-4] + u32(3) + b"\x00" * 8), *[EMPTY_SECTION] * 4),
     REC.format("regex artifact count exceeds payload length")),
    (container(section(record()[:-4] + u32(0xFFFFFFFF)), *[EMPTY_SECTION] * 4),
     REC.format("regex artifact count exceeds payload length")),
    (container(section(record([(0, 0, 0, b"")])[:-2]), *[EMPTY_SECTION] * 4), REC.format("truncated data")),
    # Accepted by the container reader, refused by the literal artifact reader.
    (container(section(record([(0, 7, 1, b"")])), *[EMPTY_SECTION] * 4),
     SEARCH.format("Failed to build literal engine: Invalid prepared automaton: missing magic")),
]


@pytest.mark.parametrize("artifacts, message", RECORD_ERRORS)
def test_reader_errors(artifacts, message):
    assert load_error("{}", artifacts) == message


def test_every_truncation_of_real_artifacts_is_refused():
    config_json = families_config()
    artifacts = native.prepare_static_search_artifacts_bytes(config_json)
    # A sample of cuts, and every cut in the last record.
    cuts = set(range(0, len(artifacts), max(1, len(artifacts) // 300))) | set(range(len(artifacts) - 48, len(artifacts)))
    for cut in sorted(cuts):
        with pytest.raises(ValueError):
            native.PreparedSearch.from_config_json_and_artifact_bytes(config_json, artifacts[:cut])


def test_an_empty_record_restores_an_empty_family():
    search = native.PreparedSearch.from_config_json_and_artifact_bytes(
        "{}", container(section(ONE_RECORD), *[EMPTY_SECTION] * 4))
    assert json.loads(search.redact_static_entities_json("text", None))["resolved_entities"] == []


def test_configuration_errors_come_before_artifact_errors():
    assert load_error("{", b"") == "EOF while parsing an object at line 1 column 1"


def test_artifact_bytes_must_be_bytes():
    with pytest.raises(TypeError):
        native.PreparedSearch.from_config_json_and_artifact_bytes("{}", bytearray(EMPTY_ARTIFACTS))


# ---------------------------------------------------------------- artifacts against the configuration

WORDS = ["alpha", "beta"]


MISMATCHES = [
    (literal_config(["alpha", "gamma"]),
     SEARCH.format("Prepared Aho artifact 0 does not match the requested literal patterns and options")),
    (literal_config(["beta", "alpha"]),
     SEARCH.format("Prepared Aho artifact 0 does not match the requested literal patterns and options")),
    (literal_config(WORDS, literal_case_insensitive=True),
     SEARCH.format("Prepared Aho artifact 0 does not match the requested literal patterns and options")),
    (literal_config(["alpha", "beta", "gamma"]), SEARCH.format("Prepared Aho artifact 0 has 2 patterns, expected 3")),
    (json.dumps({"literal_patterns": [{"kind": "literal-with-options", "pattern": w} for w in WORDS]}),
     SEARCH.format("Prepared Aho artifact 0 was not built as an identity literal artifact")),
    (json.dumps({"literal_patterns": [{"kind": "literal", "pattern": "alpha"},
                                      {"kind": "literal", "pattern": "beta"},
                                      {"kind": "fuzzy", "pattern": "gamma"}]}),
     SEARCH.format("Missing prepared text-search artifact at slot 1")),
    (json.dumps({"literal_patterns": [{"kind": "fuzzy", "pattern": "gamma"}]}),
     SEARCH.format("Expected 0 prepared Aho artifacts, got 1")),
]


@pytest.mark.parametrize("config_json, message", MISMATCHES)
def test_artifacts_of_another_configuration_are_refused(config_json, message):
    artifacts = native.prepare_static_search_artifacts_bytes(literal_config(WORDS))
    assert load_error(config_json, artifacts) == message


REGEX_CONFIG = regex_config(("x", r"ab+c"), ("y", r"\d{3}-\d{4}"))
REGEX_MISMATCH = SEARCH.format("Failed to build regex engine: Prepared regex artifact mismatch")


@pytest.mark.parametrize("config_json", [
    pytest.param(regex_config(("x", r"ab+d"), ("y", r"\d{3}-\d{4}")), id="other pattern"),
    pytest.param(regex_config(("x", r"ab+c")), id="fewer patterns"),
    pytest.param(json.dumps({**json.loads(REGEX_CONFIG), "regex_options": {"regex_overlap_all": True}}),
                 id="one engine per pattern"),
])
def test_regex_artifacts_of_another_configuration_are_refused(config_json):
    artifacts = native.prepare_static_search_artifacts_bytes(REGEX_CONFIG)
    assert load_error(config_json, artifacts) == REGEX_MISMATCH


def test_a_damaged_regex_container_is_refused():
    artifacts = native.prepare_static_search_artifacts_bytes(REGEX_CONFIG)
    at = artifacts.index(b"vk-rx01") + 20
    assert load_error(REGEX_CONFIG, _flip(artifacts, at, artifacts[at] ^ 0xFF)) == REGEX_MISMATCH


# One literal list built as two engines: plain words, and one folded word.
TWO_ENGINES = json.dumps({"literal_patterns": [{"kind": "literal-with-options", "pattern": "alpha"},
                                               {"kind": "literal-with-options", "pattern": "beta",
                                                "case_insensitive": True}]})


@pytest.mark.parametrize("built, loaded, message", [
    (literal_config(["alpha"]), TWO_ENGINES,
     SEARCH.format("Prepared Aho artifact 0 was not built as an identity literal artifact")),
    (json.dumps({"literal_patterns": [{"kind": "literal-with-options", "pattern": "alpha"}]}), TWO_ENGINES,
     SEARCH.format("Missing prepared Aho artifact at index 1")),
    (TWO_ENGINES, json.dumps({"literal_patterns": [{"kind": "literal-with-options", "pattern": "alpha"}]}),
     SEARCH.format("Expected 1 prepared Aho artifacts, got 2")),
])
def test_literal_entry_counts_must_match(built, loaded, message):
    assert load_error(loaded, native.prepare_static_search_artifacts_bytes(built)) == message


def test_unused_slots_are_refused():
    artifacts = native.prepare_static_search_artifacts_bytes(json.dumps(
        {"literal_patterns": [{"kind": "literal", "pattern": "alpha"}, {"kind": "fuzzy", "pattern": "gamma"}]}))
    assert load_error(literal_config(["alpha"]), artifacts) == SEARCH.format(
        "Expected 1 prepared text-search artifacts, got 2")


def test_missing_family_artifacts_are_refused():
    assert load_error(literal_config(WORDS), EMPTY_ARTIFACTS) == SEARCH.format(
        "Missing prepared text-search artifact at slot 0")


@pytest.mark.parametrize("bit", [0, 1, 2])
def test_an_artifact_whose_own_options_differ_is_refused(bit):
    # The entry's recorded options and fingerprint still match; only the
    # automaton's own flags byte says it folds case, tests whole words or
    # uses ASCII word characters. Using it would silently change results.
    artifacts = native.prepare_static_search_artifacts_bytes(literal_config(WORDS))
    at = artifacts.index(b"VLKRHO\x00\x00") + 17
    tampered = _flip(artifacts, at, artifacts[at] ^ (1 << bit))
    message = load_error(literal_config(WORDS), tampered)
    assert message in (SEARCH.format("Prepared Aho artifact 0 was built with different literal options"),
                       SEARCH.format("Failed to build literal engine: Invalid prepared automaton: "
                                     "non-standard automaton is missing overlap bytes"),
                       SEARCH.format("Failed to build literal engine: Invalid prepared automaton: "
                                     "standard automaton includes overlap bytes"))
    if bit != 1:
        assert message == SEARCH.format("Prepared Aho artifact 0 was built with different literal options")


def test_a_family_without_patterns_restores_its_literals_from_artifacts():
    words = [f"w{i:06d}" for i in range(100_040)]
    artifacts = native.prepare_static_search_artifacts_bytes(literal_config(words, literal_whole_words=True))
    search = native.PreparedSearch.from_config_json_and_artifact_bytes(
        json.dumps({"literal_options": {"literal_whole_words": True}}), artifacts)
    events = json.loads(search.prepare_diagnostics_json())["events"]
    family = [e for e in events if e["stage"] == "prepare.literal"]
    assert family[0]["count"] == 100_040
    assert family[1]["artifact_count"] == 2 and family[1]["pattern_count"] == 100_040
    # The second part's patterns are numbered from 100,000 on.
    text = f"{words[5]} and {words[100_020]}"
    out = json.loads(search.redact_static_entities_diagnostics_json(text, None))
    found = [(e["pattern"], e["start"], e["end"]) for e in out["diagnostics"]["events"]
             if e["stage"] == "search.literal" and e["kind"] == "search-match"]
    assert found == [(5, 0, 7), (100_020, 12, 19)]
    # With whole words off only the first entry fits, and it was built with
    # other options.
    assert load_error("{}", artifacts) == SEARCH.format(
        "Prepared Aho artifact 0 was built with different literal options")


def test_a_restored_family_is_one_slot():
    artifacts = native.prepare_static_search_artifacts_bytes(json.dumps(
        {"literal_patterns": [{"kind": "literal", "pattern": "alpha"}, {"kind": "fuzzy", "pattern": "gamma"}]}))
    assert load_error("{}", artifacts) == SEARCH.format("Expected 1 prepared text-search artifacts, got 2")


def test_invalid_configuration_fails_before_artifacts_are_built():
    config_json = regex_config(("x", "a"), ("y", "b"))
    broken = json.loads(config_json)
    broken["slices"]["regex"]["end"] = 5
    with pytest.raises(ValueError) as info:
        native.prepare_static_search_artifacts_bytes(json.dumps(broken))
    assert str(info.value) == "Static data field 'slices.regex' is invalid: slice end 5 exceeds pattern count 2"


# ---------------------------------------------------------------- warm-up

WARM_STAGES = ["warm.regex", "warm.custom-regex", "warm.legal-form-search", "warm.trigger-search",
               "warm.literal", "warm.total"]


def test_warm_up_events_count_every_family():
    search = native.PreparedSearch(families_config())
    assert search.warm_lazy_regex() is None
    events = json.loads(search.warm_lazy_regex_diagnostics_json())["events"]
    assert [e["stage"] for e in events] == WARM_STAGES
    assert [e["count"] for e in events] == [3, 1, 3, 1, 4, 12]
    assert all(e["phase"] == "warm" and e["kind"] == "stage-summary" for e in events)
    assert [e["count"] for e in json.loads(search.warm_lazy_regex_diagnostics_json())["events"]] == \
        [3, 1, 3, 1, 4, 12]


def test_warm_up_of_loaded_artifacts_keeps_results():
    config_json = large_config(words=2000)
    built, loaded = both(config_json)
    expected = built.redact_static_entities_json(CORPUS, None)
    loaded.warm_lazy_regex()
    assert loaded.redact_static_entities_json(CORPUS, None) == expected
    events = json.loads(loaded.warm_lazy_regex_diagnostics_json())["events"]
    assert events[0]["count"] == len(json.loads(config_json)["regex_meta"])


def test_warm_up_events_are_not_in_the_preparation_events():
    search = native.PreparedSearch(CONTACT_CONFIG)
    before = search.prepare_diagnostics_json()
    search.warm_lazy_regex_diagnostics_json()
    assert search.prepare_diagnostics_json() == before
    assert not any(e["stage"].startswith("warm.") for e in json.loads(before)["events"])


def test_a_lazy_pattern_that_does_not_compile_fails_the_warm_up():
    config_json = json.dumps({
        "regex_patterns": [{"kind": "regex", "pattern": "ab+c"}, {"kind": "regex", "pattern": "(", "lazy": True}],
        "slices": {"regex": {"start": 0, "end": 2}}, "regex_meta": [{"label": "x", "score": 1}] * 2})
    search = native.PreparedSearch(config_json)  # lazy: nothing compiled yet
    message = SEARCH.format("Failed to build regex engine: Failed to compile pattern 0: unclosed group")
    for call in (search.warm_lazy_regex, search.warm_lazy_regex_diagnostics_json,
                 lambda: search.redact_static_entities_json("abbc", None),
                 lambda: native.prepare_static_search_artifacts_bytes(config_json)):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == message


def test_literal_slices_of_a_configuration_without_literal_texts_index_the_restored_patterns():
    full = {"literal_patterns": [{"kind": "literal", "pattern": w} for w in ("Springfield", "Shelbyville")],
            "literal_options": {"literal_whole_words": True}, "slices": {"gazetteer": {"start": 0, "end": 2}},
            "gazetteer_data": {"labels": ["city", "town"], "is_fuzzy": [False, False]}}
    bare = json.dumps({**full, "literal_patterns": []})
    artifacts = native.prepare_static_search_artifacts_bytes(json.dumps(full))
    text = "From Springfield, then Shelbyville."
    loaded = native.PreparedSearch.from_config_json_and_artifact_bytes(bare, artifacts)
    expected = native.PreparedSearch(json.dumps(full)).redact_static_entities_json(text, None)
    assert loaded.redact_static_entities_json(text, None) == expected
    assert {e["label"] for e in json.loads(expected)["resolved_entities"]} == {"city", "town"}
    # Without artifacts the slice points past an empty pattern list.
    with pytest.raises(ValueError) as info:
        native.PreparedSearch(bare)
    assert str(info.value) == "Static data field 'slices.gazetteer' is invalid: slice end 2 exceeds pattern count 0"


def empty_literal_artifact(pattern_count):
    """A whole-word literal artifact without automata that claims `pattern_count` patterns."""
    return (b"VLKRHO\x00\x00" + u32(1) + u32(pattern_count) + bytes([0, 0b010, 0, 0]) + u32(0) + u32(0))


def test_restored_parts_are_checked_entry_by_entry():
    # The third part would start at pattern 2 * (2^32 - 1): its first index
    # is refused before the fourth entry, whose bytes are no artifact at all,
    # is looked at.
    entries = [(0, 0b110, 1, empty_literal_artifact(0xFFFFFFFF)), (0, 0b110, 1, empty_literal_artifact(0xFFFFFFFF)),
               (0, 0b110, 1, empty_literal_artifact(1)), (0, 0b110, 1, b"")]
    artifacts = container(*[EMPTY_SECTION] * 4, section(record(entries)))
    config_json = json.dumps({"literal_options": {"literal_whole_words": True}})
    assert load_error(config_json, artifacts) == SEARCH.format("Pattern index exceeds u32 range: 8589934590")
    # With the first index in range, the fourth entry's defect is reported.
    entries[:2] = [(0, 0b110, 1, empty_literal_artifact(1))] * 2
    assert load_error(config_json, container(*[EMPTY_SECTION] * 4, section(record(entries)))) == SEARCH.format(
        "Failed to build literal engine: Invalid prepared automaton: missing magic")
