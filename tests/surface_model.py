"""The module's callables as the interface defines them: owner, name, kind and
parameters (name, argument kind, defaults to None), and the documentation body
after the signature block.

Argument kinds: text, text? (text or None), bytes, u32, u32? (u32 or None),
callable, pairs (sequence of (str, str)), bytes_list (sequence of bytes).
"""

import collections.abc
import operator
from dataclasses import dataclass


@dataclass(frozen=True)
class Param:
    name: str
    kind: str
    default_none: bool = False


@dataclass(frozen=True)
class Callable:
    owner: str  # "" for module functions
    name: str
    kind: str  # "function", "static", "method", "constructor"
    params: tuple
    body: str = ""

    @property
    def signature_line(self):
        names = ["$self"] if self.kind == "method" else []
        names += [p.name + ("=None" if p.default_none else "") for p in self.params]
        return "(" + ", ".join(names) + ")"

    @property
    def doc(self):
        shown = "PreparedSearch" if self.kind == "constructor" else self.name
        return shown + self.signature_line + "\n--\n\n" + self.body

    @property
    def full_name(self):
        return (self.owner + "." if self.owner else "") + self.name + "()"


def P(name, kind, default_none=False):
    return Param(name, kind, default_none)


def F(name, *params, body=""):
    return Callable("", name, "function", tuple(params), body)


def S(name, *params):
    return Callable("PreparedSearch", name, "static", tuple(params))


def M(owner, name, *params):
    return Callable(owner, name, "method", tuple(params))


PS = "PreparedSearch"
SESSION = "PreparedRedactionSession"
PLAN = "PreparedSessionRedactionPlan"

MODULE_FUNCTIONS = [
    F("convert_external_detection_batch", P("document", "bytes"), P("batch_json", "text")),
    F("external_detection_limits_json"),
    F("redact_static_entities_json", P("config_json", "text"), P("full_text", "text"),
      P("operators_json", "text?")),
    F("redact_static_entities_result_stream_json", P("config_json", "text"), P("full_text", "text"),
      P("on_event", "callable"), P("operators_json", "text?")),
    F("prepare_static_search_artifacts_bytes", P("config_json", "text")),
    F("prepare_static_search_package_bytes", P("config_json", "text")),
    F("prepare_static_search_compressed_package_bytes", P("config_json", "text")),
    F("assemble_static_search_config_json", P("pipeline_config_json", "text"),
      P("dictionaries_json", "text?"), P("gazetteer_json", "text?"),
      body="Assembles a prepared static-search config from a pipeline config plus\n"
      "out-of-band dictionaries / gazetteer JSON, returning the assembled config as\nJSON."),
    F("assemble_static_search_package_bytes", P("pipeline_config_json", "text"),
      P("dictionaries_json", "text?"), P("gazetteer_json", "text?"),
      body="Assembles the config and chains it through the prepare/package path,\n"
      "returning ready-to-load core package bytes."),
    F("assemble_static_search_compressed_package_bytes", P("pipeline_config_json", "text"),
      P("dictionaries_json", "text?"), P("gazetteer_json", "text?"),
      body="Compressed counterpart of [`assemble_static_search_package_bytes`]."),
    F("redact_static_entities_diagnostics_json", P("config_json", "text"), P("full_text", "text"),
      P("operators_json", "text?")),
    F("redact_static_entities_summary_diagnostics_json", P("config_json", "text"),
      P("full_text", "text"), P("operators_json", "text?")),
    F("normalize_for_search", P("text", "text")),
    F("deanonymise", P("redacted_text", "text"), P("redaction_map", "pairs"),
      body="Restores original values by replacing placeholders in redacted text."),
    F("native_package_version"),
    F("extract_docx_text_json", P("document", "bytes")),
    F("inspect_pdf_json", P("document", "bytes"), P("observations_json", "text?", True)),
    F("rewrite_pdf_raster_from_detections_json", P("document", "bytes"), P("request_json", "text"),
      P("page_pixels", "bytes_list")),
    F("rewrite_docx_text_native", P("document", "bytes"), P("rewrites_json", "text")),
    F("plan_docx_restoration_json", P("document", "bytes"), P("session_id", "text")),
]

CONSTRUCTOR = Callable(PS, "__new__", "constructor", (P("config_json", "text"),))

PREPARED_SEARCH_METHODS = [
    S("from_config_json_and_artifact_bytes", P("config_json", "text"), P("artifact_bytes", "bytes")),
    S("from_prepared_package_bytes", P("package_bytes", "bytes")),
    S("from_trusted_prepared_package_bytes", P("package_bytes", "bytes")),
    S("from_trusted_prepared_package_bytes_without_cache", P("package_bytes", "bytes")),
    M(PS, "prepare_diagnostics_json"),
    M(PS, "warm_lazy_regex"),
    M(PS, "warm_lazy_regex_diagnostics_json"),
    M(PS, "create_redaction_session", P("session_id", "text")),
    M(PS, "create_redaction_session_with_lifecycle", P("session_id", "text"),
      P("created_at_epoch_seconds", "u32"), P("expires_at_epoch_seconds", "u32?", True)),
    M(PS, "restore_redaction_session", P("plaintext_json", "text")),
    M(PS, "restore_encrypted_redaction_session", P("archive", "bytes"), P("key", "bytes"),
      P("expected_session_id", "text"), P("observed_at_epoch_seconds", "u32?", True)),
    M(PS, "redact_static_entities", P("full_text", "text"), P("operators_json", "text?")),
    M(PS, "redact_static_entities_json", P("full_text", "text"), P("operators_json", "text?")),
    M(PS, "redact_static_entities_with_caller_detections", P("full_text", "text"),
      P("request_json", "text"), P("operators_json", "text?", True)),
    M(PS, "redact_static_entities_with_caller_detections_json", P("full_text", "text"),
      P("request_json", "text"), P("operators_json", "text?", True)),
    M(PS, "redact_static_entities_with_caller_detections_diagnostics_json", P("full_text", "text"),
      P("request_json", "text"), P("operators_json", "text?", True)),
    M(PS, "redact_static_entities_result_stream_json", P("full_text", "text"),
      P("on_event", "callable"), P("operators_json", "text?")),
    M(PS, "redact_static_entities_diagnostics_json", P("full_text", "text"),
      P("operators_json", "text?")),
    M(PS, "redact_static_entities_summary_diagnostics_json", P("full_text", "text"),
      P("operators_json", "text?")),
    M(PS, "redact_static_entities_diagnostics_stream_json", P("full_text", "text"),
      P("on_batch", "callable"), P("operators_json", "text?")),
]

SESSION_METHODS = [
    M(SESSION, "session_id"),
    M(SESSION, "mapping_count"),
    M(SESSION, "restore_text", P("full_text", "text"), P("observed_at_epoch_seconds", "u32?", True)),
    M(SESSION, "to_plaintext_json"),
    M(SESSION, "to_plaintext_json_at", P("observed_at_epoch_seconds", "u32")),
    M(SESSION, "to_encrypted_archive", P("key", "bytes")),
    M(SESSION, "to_encrypted_archive_at", P("key", "bytes"), P("observed_at_epoch_seconds", "u32")),
    M(SESSION, "inspect_json", P("observed_at_epoch_seconds", "u32?", True)),
    M(SESSION, "delete_json"),
    M(SESSION, "plan_docx_text_batch", P("inputs_json", "text"), P("operators_json", "text?", True),
      P("observed_at_epoch_seconds", "u32?", True)),
    M(SESSION, "redact_static_entities", P("full_text", "text"), P("operators_json", "text?")),
    M(SESSION, "redact_static_entities_json", P("full_text", "text"), P("operators_json", "text?")),
    M(SESSION, "redact_static_entities_at", P("full_text", "text"),
      P("observed_at_epoch_seconds", "u32"), P("operators_json", "text?")),
    M(SESSION, "redact_static_entities_json_at", P("full_text", "text"),
      P("observed_at_epoch_seconds", "u32"), P("operators_json", "text?")),
]

PLAN_METHODS = [
    M(PLAN, "result_json"),
    M(PLAN, "commit"),
]

METHODS_BY_CLASS = {
    PS: PREPARED_SEARCH_METHODS,
    SESSION: SESSION_METHODS,
    PLAN: PLAN_METHODS,
}

ALL_CALLABLES = MODULE_FUNCTIONS + [CONSTRUCTOR] + PREPARED_SEARCH_METHODS + SESSION_METHODS + PLAN_METHODS
# Callables that need no instance: reachable without a prepared search.
FREE_CALLABLES = MODULE_FUNCTIONS + [CONSTRUCTOR] + [c for c in PREPARED_SEARCH_METHODS if c.kind == "static"]


# ---------------------------------------------------------------- a model of the conversions


def resolve(c, module):
    """The object that `c` names in `module` (the native module)."""
    if c.kind == "function":
        return getattr(module, c.name)
    if c.kind == "constructor":
        return module.PreparedSearch
    return getattr(getattr(module, c.owner), c.name)


def not_instance(value, expected):
    if value is None:
        return TypeError, f"'None' is not an instance of '{expected}'"
    return TypeError, f"'{type(value).__qualname__}' object is not an instance of '{expected}'"


def u32_rule(value):
    try:
        number = operator.index(value)
    except TypeError:
        return TypeError, None
    if number < -(2**63) or number >= 2**63:
        return OverflowError, None
    if number < 0 or number > 0xFFFFFFFF:
        return OverflowError, "out of range integral type conversion attempted"
    return None


def text_rule(value):
    if not isinstance(value, str):
        return not_instance(value, "str")
    try:
        value.encode("utf-8")
    except UnicodeEncodeError:
        return UnicodeEncodeError, None
    return None


def bytes_rule(value):
    return None if isinstance(value, bytes) else not_instance(value, "bytes")


def sequence_rule(value, item_rule, expected):
    if isinstance(value, str):
        return TypeError, f"'str' object is not {expected}"
    if not isinstance(value, (list, tuple, collections.abc.Sequence)):
        return not_instance(value, "Sequence")
    for item in value:
        failure = item_rule(item)
        if failure:
            return failure
    return None


def pair_rule(item):
    if not isinstance(item, tuple):
        return not_instance(item, "tuple")
    if len(item) != 2:
        return ValueError, f"expected tuple of length 2, but got tuple of length {len(item)}"
    return text_rule(item[0]) or text_rule(item[1])


RULES = {
    "text": text_rule,
    "text?": lambda v: None if v is None else text_rule(v),
    "bytes": bytes_rule,
    "u32": u32_rule,
    "u32?": lambda v: None if v is None else u32_rule(v),
    "callable": lambda v: None,
    "pairs": lambda v: sequence_rule(v, pair_rule, "a sequence of 2-tuples"),
    "bytes_list": lambda v: sequence_rule(v, bytes_rule, "a sequence of bytes"),
}

VALID = {
    "text": "",
    "text?": None,
    "bytes": b"",
    "u32": 0,
    "u32?": None,
    "callable": lambda *a: None,
    "pairs": [],
    "bytes_list": [],
}


class Indexable:
    def __getitem__(self, i):
        raise IndexError


VALUES = [
    "", "x", "{}", "\ud800", "a\udfffb", b"", b"x", b"{}", None, 0, 1, -1, 2**32, 2**64, 1.5,
    True, 2**32 - 1, 2**63, -(2**63) - 1, bytearray(b"x"), memoryview(b"x"), [], (), [("a", "b")], [("a", "b", "c")], [["a", "b"]],
    [b"x"], [b"x", "y"], [bytearray(b"x")], [("a", None)], {"a": "b"}, {("a", "b")},
    Indexable(), object(), type, str,
]


def outcome_allowed(exc):
    # Every argument converted: the body ran and refused the values.
    return isinstance(exc, ValueError) and not isinstance(exc, UnicodeError)


def check_call(c, function, args, call_when_valid=True):
    """Calls `function` (the callable `c`) with `args` and checks the outcome
    against the conversion rules. With call_when_valid false, arguments that
    all convert are not passed to the body."""
    expected = None
    failing = None
    for param, value in zip(c.params, args):
        expected = RULES[param.kind](value)
        if expected:
            failing = param.name
            break
    if expected is None and not call_when_valid:
        return
    try:
        function(*args)
    except BaseException as exc:  # noqa: BLE001 - the type is what is checked
        if expected is None:
            assert outcome_allowed(exc), repr(exc)
            return
        error, message = expected
        assert type(exc) is error, (repr(exc), expected)
        if message is not None:
            assert str(exc) == message
        assert getattr(exc, "__notes__", None) == [f"while processing '{failing}'"]
        return
    assert expected is None, f"accepted {args!r}, expected {expected}"
