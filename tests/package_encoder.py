"""Test-side writer of prepared packages.

The module reads binding packages ("ANONPKG2", "ANONPKZ2") but never writes
them, so the tests build them here: the configuration record in the compact
encoding (fields in declaration order, every field written, optional values
behind a tag byte, enums and tagged unions as an index, varint counts), the
artifact bytes as a byte string, then the container header with its BLAKE3
digest. LZ4 blocks and Zstandard frames come from the system libraries
through ctypes; `lz4_literal_block` writes a block of one literal run by hand.
"""

import ctypes
import ctypes.util
import json
import struct

import blake3

SCHEMA_VERSION = 14

# ---------------------------------------------------------------- primitives


def varint(value):
    out = bytearray()
    while value >= 0x80:
        out.append((value & 0x7F) | 0x80)
        value >>= 7
    out.append(value)
    return bytes(out)


def string(text):
    data = text.encode("utf-8")
    return varint(len(data)) + data


def f64(value):
    return struct.pack("<d", value)


# ---------------------------------------------------------------- schema
# A type is "str", "bool", "u32", "f64", ("opt", T), ("list", T),
# ("map", T) (string keys), ("enum", names), ("record", fields) or
# ("union", [(tag, fields)]); fields are (json key, type[, default]).

STR, BOOL, U32, F64 = "str", "bool", "u32", "f64"


def opt(t):
    return ("opt", t)


def lst(t):
    return ("list", t)


def record(*fields):
    return ("record", fields)


STRS = lst(STR)
POLICY = ("enum", ["include", "omit"])

PATTERN = record(("kind", STR), ("pattern", STR), ("distance", opt(U32)), ("case_insensitive", opt(BOOL)),
                 ("whole_words", opt(BOOL)), ("lazy", opt(BOOL)), ("prefilter_any", opt(STRS)),
                 ("prefilter_case_insensitive", opt(BOOL)), ("prefilter_regex", opt(STR)),
                 ("prefilter_window_bytes", opt(U32)), ("prepared_artifact_policy", opt(POLICY)))
OPTIONS = record(*[(k, opt(POLICY if k == "regex_artifact_policy" else BOOL)) for k in (
    "literal_case_insensitive", "literal_whole_words", "regex_whole_words", "regex_overlap_all",
    "regex_artifact_policy", "fuzzy_case_insensitive", "fuzzy_whole_words", "fuzzy_normalize_diacritics")])
SLICE = record(("start", U32), ("end", U32))
SLICES = record(*[(k, opt(SLICE)) for k in (
    "regex", "custom_regex", "legal_forms", "triggers", "deny_list", "street_types", "gazetteer", "countries",
    "hotwords")])
META = record(("label", STR), ("score", F64), ("source_detail", opt(STR)), ("requires_validation", opt(BOOL)),
              ("validator_id", opt(STR)), ("validator_input", opt(STR)), ("min_byte_length", opt(U32)))
FILTERS = record(*[(k, STRS) for k in (
    "stopwords", "allow_list", "person_stopwords", "person_trailing_nouns", "address_trailing_nouns",
    "address_stopwords", "address_jurisdiction_prefixes", "street_types", "address_component_terms",
    "ambiguous_street_type_terms", "first_names", "generic_roles", "page_footer_markers",
    "number_abbrev_prefixes", "sentence_starters", "trailing_address_word_exclusions",
    "document_heading_words", "document_heading_ordinal_markers", "defined_term_cues", "unit_designators",
    "in_name_connectors", "us_state_abbreviations")],
    ("signing_place_guards", lst(record(("prefix_phrases", STRS), ("suffix_phrases", STRS)))),
    ("title_tokens", STRS))
DENY_LIST = record(("labels", lst(STRS)), ("label_table", STRS), ("label_indices", lst(lst(U32))),
                   ("custom_labels", lst(STRS)), ("custom_label_indices", lst(lst(U32))), ("originals", STRS),
                   ("sources", lst(STRS)), ("source_table", STRS), ("source_indices", lst(lst(U32))),
                   ("filters", opt(FILTERS)))
GAZETTEER = record(("labels", STRS), ("is_fuzzy", lst(BOOL)))
COUNTRY = record(("labels", STRS), ("isoCodes", STRS), ("variants", lst(("enum", ["name", "alias", "alpha3", "alpha2"]))))
HOTWORD = record(("rules", lst(record(("hotwords", STRS), ("target_labels", STRS), ("score_adjustment", F64),
                                      ("reclassify_to", opt(STR)), ("proximity_before", U32),
                                      ("proximity_after", U32)))),
                 ("pattern_rule_indices", lst(U32)))
STRATEGY = ("union", [("to-next-comma", (("stop_words", STRS), ("max_length", opt(U32)))),
                      ("to-end-of-line", ()), ("n-words", (("count", U32),)), ("company-id-value", ()),
                      ("address", (("max_chars", opt(U32)),)),
                      ("match-pattern", (("pattern", STR), ("flags", opt(STR))))])
VALIDATION = ("union", [("starts-uppercase", ()), ("min-length", (("min", U32),)), ("max-length", (("max", U32),)),
                        ("no-digits", ()), ("has-digits", ()),
                        ("matches-pattern", (("pattern", STR), ("flags", opt(STR)))),
                        ("valid-id", (("validator", STR),))])
TRIGGER = record(("rules", lst(record(("trigger", STR), ("label", STR), ("strategy", STRATEGY),
                                      ("validations", lst(VALIDATION)), ("include_trigger", BOOL)))),
                 *[(k, STRS) for k in ("address_stop_keywords", "party_position_terms", "post_nominals",
                                       "sentence_terminal_currency_terms", "phone_extension_labels",
                                       "number_markers", "number_labels", "person_field_labels")])
LEGAL_FORM = record(*[(k, STRS) for k in (
    "suffixes", "non_ascii_name_short_suffixes", "detection_only_suffixes", "institutional_heads",
    "normalized_boundary_suffixes", "normalized_in_name_words", "normalized_suffix_words", "role_heads",
    "sentence_verb_indicators", "clause_noun_heads", "connector_prose_heads", "structural_single_cap_prefixes",
    "leading_clause_phrases", "leading_clause_direct_prefixes", "connector_words", "and_connector_words",
    "in_name_prepositions", "company_suffix_words", "comma_gated_direct_prefixes",
    "institutional_complement_heads", "institutional_complement_starters", "institutional_complement_connectors",
    "institutional_generic_words", "institutional_prefix_generic_words")],
    ("lowercase_bridge", record(("policy", ("enum", ["open", "closed"])), ("words", STRS))))
ADDRESS_SEED = record(("boundary_words", STRS), ("br_cep_cue_words", STRS), ("unit_abbreviations", STRS),
                      ("directional_abbreviations", STRS),
                      ("standalone_street", opt(record(("street_type_words", STRS)))))
ZONE = record(("section_heading_patterns", lst(record(("pattern", STR), ("flags", STR)))),
              ("signing_clauses", lst(record(("prefix", STR), ("suffix", STR), ("prepositions", STRS)))))
ADDRESS_CONTEXT = record(*[(k, STRS) for k in (
    "address_prepositions", "temporal_prepositions", "street_abbreviations", "bare_house_stopwords")])
COREFERENCE = record(("definition_patterns", lst(record(("pattern", STR), ("flags", STR)))),
                     *[(k, STRS) for k in ("role_stop_terms", "legal_form_aliases", "organization_suffixes",
                                           "organization_determiners")])
NAME_CORPUS = record(*[(k, STRS) for k in (
    "first_names", "surnames", "title_tokens", "title_abbreviations", "excluded_words", "common_words",
    "non_western_names", "excluded_all_caps", "ja_suffixes", "arabic_connectors", "relation_connectors",
    "hyphenated_prefixes", "cjk_non_person_terms", "cjk_surname_starters", "organization_terms")])
SIGNATURE = record(("labels", STRS), ("person_value_labels", STRS), ("person_list_labels", STRS),
                   ("party_role_name_evidence", STR),
                   *[(k, STRS) for k in ("witness_phrases", "name_particles", "post_nominal_suffixes",
                                         "organization_suffixes", "form_field_labels", "contact_field_labels",
                                         "signature_stamp_phrases", "image_stub_prefixes")])
DATE = record(*[(k, ("map", STRS)) for k in (
    "month_names_by_language", "lowercase_month_ambiguities", "year_words_by_language")])
MONETARY = record(("currencies", record(("codes", STRS), ("symbols", STRS), ("local_names", STRS))),
                  ("amount_words", record(
                      ("written_amount_patterns", lst(record(("keywords", STRS)))),
                      ("number_words", lst(record(("words", STRS), ("joiners", STRS)))),
                      ("magnitude_suffixes", lst(record(*[(k, STRS) for k in (
                          "words", "abbreviations_case_insensitive", "abbreviations_case_sensitive",
                          "abbreviations_attached")]))),
                      ("share_quantity_terms", lst(record(("modifiers", STRS), ("nouns", STRS)))))))

CONFIG = record(
    ("regex_patterns", lst(PATTERN)), ("custom_regex_patterns", lst(PATTERN)), ("literal_patterns", lst(PATTERN)),
    ("regex_options", opt(OPTIONS)), ("custom_regex_options", opt(OPTIONS)), ("literal_options", opt(OPTIONS)),
    ("literal_patterns_from_deny_list_data", BOOL), ("allowed_labels", STRS), ("threshold", F64),
    ("confidence_boost", BOOL), ("slices", SLICES), ("regex_meta", lst(META)), ("custom_regex_meta", lst(META)),
    ("deny_list_data", opt(DENY_LIST)), ("false_positive_filters", opt(FILTERS)),
    ("gazetteer_data", opt(GAZETTEER)), ("country_data", opt(COUNTRY)), ("hotword_data", opt(HOTWORD)),
    ("trigger_data", opt(TRIGGER)), ("legal_form_data", opt(LEGAL_FORM)),
    ("address_seed_data", opt(ADDRESS_SEED)), ("zone_data", opt(ZONE)),
    ("address_context_data", opt(ADDRESS_CONTEXT)), ("coreference_data", opt(COREFERENCE)),
    ("name_corpus_data", opt(NAME_CORPUS)), ("signature_data", opt(SIGNATURE)),
    ("name_corpus_mode", ("enum", ["full", "supplemental"]), "supplemental"),
    ("date_data", opt(DATE)), ("monetary_data", opt(MONETARY)))


def default_of(t):
    """The value the JSON reader puts in place of an absent key."""
    if t == STR:
        return ""
    if t == BOOL:
        return False
    if t in (U32,):
        return 0
    if t == F64:
        return 0.0
    kind = t[0]
    if kind == "opt":
        return None
    if kind == "list":
        return []
    if kind == "map":
        return {}
    if kind == "enum":
        return t[1][0]
    if kind == "record":
        return {}
    raise ValueError(t)


def encode(t, value):
    if t == STR:
        return string(value)
    if t == BOOL:
        return bytes([1 if value else 0])
    if t == U32:
        return varint(value)
    if t == F64:
        return f64(value)
    kind = t[0]
    if kind == "opt":
        return b"\x00" if value is None else b"\x01" + encode(t[1], value)
    if kind == "list":
        return varint(len(value)) + b"".join(encode(t[1], v) for v in value)
    if kind == "map":
        return varint(len(value)) + b"".join(string(k) + encode(t[1], v) for k, v in value.items())
    if kind == "enum":
        return varint(t[1].index(value))
    if kind == "record":
        return encode_fields(t[1], value)
    if kind == "union":
        tags = [tag for tag, _ in t[1]]
        index = tags.index(value["type"])
        return varint(index) + encode_fields(t[1][index][1], value)
    raise ValueError(t)


def encode_fields(fields, value):
    if isinstance(value, list):  # the array form of a record
        value = {field[0]: v for field, v in zip(fields, value)}
    out = bytearray()
    for field in fields:
        key, t = field[0], field[1]
        if key in value:
            out += encode(t, value[key])
        else:
            out += encode(t, field[2] if len(field) > 2 else default_of(t))
    return bytes(out)


def binding_payload(config, artifacts=b""):
    """The binding payload of a configuration (a dict or JSON text)."""
    if isinstance(config, str):
        config = json.loads(config)
    return encode(CONFIG, config) + varint(len(artifacts)) + artifacts


# ---------------------------------------------------------------- compression

_LZ4 = ctypes.CDLL(ctypes.util.find_library("lz4") or "liblz4.so.1")
_ZSTD = ctypes.CDLL(ctypes.util.find_library("zstd") or "libzstd.so.1")
_ZSTD.ZSTD_compressBound.restype = ctypes.c_size_t
_ZSTD.ZSTD_compress.restype = ctypes.c_size_t
_ZSTD.ZSTD_compress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int]


def lz4_block(data):
    capacity = len(data) + len(data) // 255 + 16
    out = ctypes.create_string_buffer(capacity)
    n = _LZ4.LZ4_compress_default(data, out, len(data), capacity)
    assert n > 0
    return out.raw[:n]


def lz4_literal_block(data):
    """One sequence of literals only: a valid block without any match."""
    n = len(data)
    token = min(n, 15) << 4
    out = bytearray([token])
    if n >= 15:
        rest = n - 15
        while rest >= 255:
            out.append(255)
            rest -= 255
        out.append(rest)
    return bytes(out) + data


def zstd_frame(data, level=3):
    capacity = _ZSTD.ZSTD_compressBound(len(data))
    out = ctypes.create_string_buffer(capacity)
    n = _ZSTD.ZSTD_compress(out, capacity, data, len(data), level)
    assert n < capacity
    return out.raw[:n]


# ---------------------------------------------------------------- container


def plain_package(magic, payload, digest=None):
    digest = blake3.blake3(payload).digest() if digest is None else digest
    return magic.encode() + struct.pack("<I", SCHEMA_VERSION) + digest + payload


def compressed_package(magic, stored, declared, codec=1, digest=None):
    digest = blake3.blake3(bytes([codec]) + stored).digest() if digest is None else digest
    return (magic.encode() + struct.pack("<I", SCHEMA_VERSION) + bytes([codec]) + digest
            + struct.pack("<Q", declared) + stored)


def binding_package(config, artifacts=b"", codec=None):
    """A binding package of a configuration: plain, or with codec 1 (LZ4) or 2 (Zstandard)."""
    payload = binding_payload(config, artifacts)
    if codec is None:
        return plain_package("ANONPKG2", payload)
    stored = lz4_block(payload) if codec == 1 else zstd_frame(payload)
    return compressed_package("ANONPKZ2", stored, len(payload), codec)
