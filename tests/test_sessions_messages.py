"""Every refusal of the session methods with its exact text, as one table:
session ids, state validators, run limits, export, restoration, lifecycle,
plans and their batch inputs, operators and argument conversion.

Archive refusals (key length, archive size, header, authentication) are in
test_sessions_archive.py; the too-many-mappings and state-size refusals of a
run, with the check that the state stays unchanged, in test_sessions.py. The
two lock refusals ("Redaction session state lock is unavailable", "Redaction
session plan lock is unavailable") need a holder that aborted abnormally and
cannot be provoked from Python; the session core's own tests cover them."""

import json

import pytest

import velkor_anonymize._native as native
from search_configs import EMAIL, NAME, compact, regex_config

MIB = 1_048_576
BAD_CHARS = "session id must contain only ASCII letters, digits, hyphens, or underscores"
REQUIRED = "A caller-supplied observation time is required for this redaction session"
EMPTY_REQUEST = '{"version":2,"detections":[]}'

_SEARCH = None


def search():
    global _SEARCH
    if _SEARCH is None:
        _SEARCH = native.PreparedSearch(regex_config(EMAIL, NAME))
    return _SEARCH


def envelope(counters=None, mappings=None, **root):
    state = {"schema_version": 1, "session_id": "s", "counters": counters or {},
             "mappings": mappings or []}
    state.update(root)
    return compact(state)


def mapping(placeholder="[X_s_1]", label_key="X", normalized_text="a", original="A"):
    return {"label_key": label_key, "normalized_text": normalized_text,
            "placeholder": placeholder, "original": original}


def built(value):
    """Large inputs are given as functions, so they exist only while their case runs."""
    return value() if callable(value) else value


def restore(text):
    return lambda: search().restore_redaction_session(built(text))


def invalid_state(message):
    return "Invalid redaction session state: " + message


def fresh(session_id="s"):
    return search().create_redaction_session(session_id)


def with_mapping():
    session = fresh("s")
    session.redact_static_entities_json("Anna Berg", None)
    return session


def deleted():
    session = fresh()
    session.delete_json()
    return session


def timed():
    return search().create_redaction_session_with_lifecycle("t", 100, 200)


def caller_request(*detections):
    return compact({"version": 2, "detections": [
        {"start": s, "end": e, "label": label, "score": 0.9, "provider_id": "p",
         "detection_id": f"d{i}"} for i, (s, e, label) in enumerate(detections)]})


def plan(inputs, operators=None, observed=None, session=None):
    return lambda: (session or fresh)().plan_docx_text_batch(built(inputs), operators, observed)


def one_input(text, *detections):
    return compact([{"full_text": text, "request_json": caller_request(*detections)}])


def many_detections_inputs(per_input, inputs):
    detections = ",".join(['[0,1,"a",1,"p","d"]'] * per_input)
    request = '{"version":2,"detections":[' + detections + "]}"
    return compact([["a", request]] * inputs)


def canonical_overflow_inputs():
    """100,000 inputs in the array form, whose text stays within the limit
    while their object form written back does not. Returns the inputs and
    the running total at which the object form first passes the limit."""
    count, limit = 100_000, 67_108_864
    request = json.dumps(EMPTY_REQUEST)[1:-1]  # escaped, without its quotes
    text_length = (limit - 1_000 - 2 - (count - 1)) // count - 7 - len(request)
    item = '["' + "a" * text_length + '","' + request + '"]'
    inputs = "[" + ",".join([item] * count) + "]"
    assert len(inputs) <= limit
    total = 2
    for i in range(count):
        total += (1 if i else 0) + 34 + text_length + len(request)
        if total > limit:
            return inputs, total
    raise AssertionError("the object form stays within the limit")


def restore_output_overflow():
    session = search().restore_redaction_session(
        envelope({"X": 1}, [mapping(original="o" * MIB)]))
    return session.restore_text("[X_s_1]" * 17)


# (case, call, exception type, message); a call is made fresh for each case.
CASES = [
    # ------------------------------------------------------------ session ids
    ("create empty id", lambda: fresh(""), ValueError,
     "Invalid redaction session id: session id must not be empty"),
    ("create 65-byte id", lambda: fresh("a" * 65), ValueError,
     "Invalid redaction session id: session id must not exceed 64 ASCII bytes"),
    ("length before characters", lambda: fresh("a." * 33), ValueError,
     "Invalid redaction session id: session id must not exceed 64 ASCII bytes"),
    ("dot in id", lambda: fresh("a.b"), ValueError, "Invalid redaction session id: " + BAD_CHARS),
    ("space in id", lambda: fresh("a b"), ValueError, "Invalid redaction session id: " + BAD_CHARS),
    ("non-ASCII letter in id", lambda: fresh("é"), ValueError,
     "Invalid redaction session id: " + BAD_CHARS),
    ("lifecycle with empty id",
     lambda: search().create_redaction_session_with_lifecycle("", 1), ValueError,
     "Invalid redaction session id: session id must not be empty"),
    ("expiry equal to creation",
     lambda: search().create_redaction_session_with_lifecycle("s", 10, 10), ValueError,
     invalid_state("session expiry must be later than its creation time")),
    ("expiry before creation",
     lambda: search().create_redaction_session_with_lifecycle("s", 10, 9), ValueError,
     invalid_state("session expiry must be later than its creation time")),
    ("restored id invalid", restore(envelope(session_id="a.b")), ValueError,
     "Invalid redaction session id: " + BAD_CHARS),

    # ------------------------------------------------------------ state JSON
    ("state not JSON", restore(""), ValueError,
     invalid_state("invalid JSON: EOF while parsing a value at line 1 column 0")),
    ("state with an unknown key", restore(envelope(extra=1)), ValueError,
     invalid_state("invalid JSON: unknown field `extra`, expected one of `schema_version`, "
                   "`session_id`, `lifecycle`, `counters`, `mappings` at line 1 column 72")),
    ("state without mappings",
     restore('{"schema_version":1,"session_id":"s","counters":{}}'), ValueError,
     invalid_state("invalid JSON: missing field `mappings` at line 1 column 51")),
    ("negative counter", restore(envelope({"X": -1})), ValueError,
     invalid_state("invalid JSON: invalid value: integer `-1`, expected u32 at line 1 "
                   "column 55")),
    ("state over 16 MiB", restore(lambda: envelope() + " " * (16 * MIB + 1 - len(envelope()))), ValueError,
     invalid_state("session state exceeds the maximum byte length")),
    ("version 0", restore(envelope(schema_version=0)), ValueError,
     "Unsupported redaction session version: 0"),
    ("version 3", restore(envelope(schema_version=3)), ValueError,
     "Unsupported redaction session version: 3"),
    ("version 1 with lifecycle",
     restore(envelope(lifecycle={"created_at_epoch_seconds": 1})), ValueError,
     invalid_state("schema version 1 must not contain lifecycle metadata")),
    ("restored lifecycle expiring at creation",
     restore(envelope(schema_version=2, lifecycle={"created_at_epoch_seconds": 5,
                                                   "expires_at_epoch_seconds": 5})), ValueError,
     invalid_state("session expiry must be later than its creation time")),
    ("counter label with a space", restore(envelope({"A B": 1})), ValueError,
     invalid_state("counter label is not a valid placeholder component")),
    ("counter label with a no-break space", restore(envelope({"A\u00a0B": 1})), ValueError,
     invalid_state("counter label is not a valid placeholder component")),
    ("counter label with a bracket", restore(envelope({"A[": 1})), ValueError,
     invalid_state("counter label is not a valid placeholder component")),
    ("counter label of 129 bytes", restore(envelope({"A" * 129: 1})), ValueError,
     invalid_state("counter label is not a valid placeholder component")),
    ("counter of zero", restore(envelope({"X": 0})), ValueError,
     invalid_state("session counters must be greater than zero")),
    ("mapping label key with a bracket",
     restore(envelope({"X": 1}, [mapping(label_key="X]")])), ValueError,
     invalid_state("label_key is not a valid placeholder component")),
    ("empty normalized text", restore(envelope({"X": 1}, [mapping(normalized_text="")])),
     ValueError, invalid_state("normalized_text is empty or exceeds the maximum byte length")),
    ("normalized text over 1 MiB",
     restore(envelope({"X": 1}, [mapping(normalized_text="n" * (MIB + 1))])), ValueError,
     invalid_state("normalized_text is empty or exceeds the maximum byte length")),
    ("empty original", restore(envelope({"X": 1}, [mapping(original="")])), ValueError,
     invalid_state("original is empty or exceeds the maximum byte length")),
    ("original holding a placeholder of the session",
     restore(envelope({"X": 2}, [mapping(original="see [Y_s_7]")])), ValueError,
     "Input contains a placeholder reserved by this redaction session: [Y_s_7]"),
    ("placeholder of another label", restore(envelope({"X": 1}, [mapping("[Y_s_1]")])),
     ValueError, invalid_state("mapping placeholder does not match its label and session id")),
    ("placeholder of another session", restore(envelope({"X": 1}, [mapping("[X_t_1]")])),
     ValueError, invalid_state("mapping placeholder does not match its label and session id")),
    ("placeholder without number", restore(envelope({"X": 1}, [mapping("[X_s_]")])),
     ValueError, invalid_state("mapping placeholder count must contain only ASCII digits")),
    ("placeholder number with a letter", restore(envelope({"X": 1}, [mapping("[X_s_1a]")])),
     ValueError, invalid_state("mapping placeholder count must contain only ASCII digits")),
    ("placeholder number with a sign", restore(envelope({"X": 1}, [mapping("[X_s_+1]")])),
     ValueError, invalid_state("mapping placeholder count must contain only ASCII digits")),
    ("placeholder number 0", restore(envelope({"X": 1}, [mapping("[X_s_0]")])), ValueError,
     invalid_state("mapping placeholder count must not have a leading zero")),
    ("placeholder number with a leading zero",
     restore(envelope({"X": 1}, [mapping("[X_s_01]")])), ValueError,
     invalid_state("mapping placeholder count must not have a leading zero")),
    ("placeholder number beyond u32",
     restore(envelope({"X": 4294967295}, [mapping("[X_s_4294967296]")])), ValueError,
     invalid_state("mapping placeholder count is not a valid u32")),
    ("duplicate placeholder",
     restore(envelope({"X": 1}, [mapping(), mapping(normalized_text="b")])), ValueError,
     invalid_state("session state contains a duplicate placeholder")),
    ("duplicate entity identity",
     restore(envelope({"X": 2}, [mapping(), mapping("[X_s_2]")])), ValueError,
     invalid_state("session state contains a duplicate entity identity")),
    ("counter below a mapping", restore(envelope({"X": 4}, [mapping("[X_s_5]")])), ValueError,
     invalid_state("session counter is lower than an allocated placeholder")),
    ("mapping without counter", restore(envelope({"Y": 4}, [mapping("[X_s_1]")])), ValueError,
     invalid_state("session counter is lower than an allocated placeholder")),
    ("100,001 mappings",
     restore(lambda: envelope({"X": 100_001}, [mapping(f"[X_s_{i + 1}]", normalized_text=str(i))
                                              for i in range(100_001)])), ValueError,
     invalid_state("session state contains too many mappings")),

    # ------------------------------------------------------------ runs
    ("run on a deleted session",
     lambda: deleted().redact_static_entities_json("x", None), ValueError,
     "Redaction session has been deleted"),
    ("_at run on a deleted session",
     lambda: deleted().redact_static_entities_at("x", 5, None), ValueError,
     "Redaction session has been deleted"),
    ("run without observation time", lambda: timed().redact_static_entities("x", None),
     ValueError, REQUIRED),
    ("run before creation", lambda: timed().redact_static_entities_json_at("x", 99, None),
     ValueError, "Redaction session is not yet active"),
    ("run at expiry", lambda: timed().redact_static_entities_at("x", 200, None), ValueError,
     "Redaction session has expired"),
    ("text over 64 MiB",
     lambda: fresh().redact_static_entities_json("x" * (64 * MIB + 1), None), ValueError,
     "Text contains 67108865 bytes; the maximum is 67108864"),
    ("session placeholder in the text",
     lambda: with_mapping().redact_static_entities_json("[PERSON_s_1] and Anna Berg", None),
     ValueError, "Input contains a placeholder reserved by this redaction session: [PERSON_s_1]"),
    ("counter exhausted",
     lambda: search().restore_redaction_session(envelope({"PERSON": 4294967295}))
     .redact_static_entities_json("Anna Berg", None), ValueError,
     "Redaction session placeholder counter is exhausted for label: PERSON"),
    ("unknown operator", lambda: fresh().redact_static_entities_json(
        "x", '{"operators": {"email": "erase"}}'), ValueError,
     "Unsupported anonymization operator: erase"),
    ("operators error before deletion", lambda: deleted().redact_static_entities_json_at(
        "x", 1, '{"operators": {"email": "erase"}}'), ValueError,
     "Unsupported anonymization operator: erase"),
    ("operators JSON error before the lifecycle",
     lambda: timed().redact_static_entities("x", "{"), ValueError,
     "EOF while parsing an object at line 1 column 1"),

    # ------------------------------------------------------------ export and inspection
    ("plain export of a deleted session", lambda: deleted().to_plaintext_json(), ValueError,
     "Redaction session has been deleted"),
    ("plain export with a lifecycle", lambda: timed().to_plaintext_json(), ValueError, REQUIRED),
    ("export before creation", lambda: timed().to_plaintext_json_at(99), ValueError,
     "Redaction session is not yet active"),
    ("export at expiry", lambda: timed().to_plaintext_json_at(200), ValueError,
     "Redaction session has expired"),
    ("inspection without observation time", lambda: timed().inspect_json(), ValueError,
     REQUIRED),
    ("deleting twice", lambda: deleted().delete_json(), ValueError,
     "Redaction session has been deleted"),

    # ------------------------------------------------------------ restoration
    ("restore on a deleted session", lambda: deleted().restore_text("x"), ValueError,
     "Redaction session has been deleted"),
    ("restore without observation time", lambda: timed().restore_text("x"), ValueError,
     REQUIRED),
    ("restore input over 16 MiB", lambda: fresh().restore_text("x" * (16 * MIB + 1)), ValueError,
     "Could not restore redaction session text: input exceeds the maximum byte length"),
    ("restore output over 16 MiB", restore_output_overflow, ValueError,
     "Could not restore redaction session text: output exceeds the maximum byte length"),
    ("unknown placeholder, no mappings", lambda: fresh().restore_text("a [X_s_1] b"),
     ValueError, "Could not restore redaction session text: text contains an unknown session "
                 "placeholder"),
    ("unknown placeholder", lambda: with_mapping().restore_text("[PERSON_s_2]"), ValueError,
     "Could not restore redaction session text: text contains an unknown session placeholder"),

    # ------------------------------------------------------------ plans: limits
    ("inputs JSON over 64 MiB", plan(lambda: " " * (64 * MIB + 1)), ValueError,
     "Session caller inputs JSON contains 67108865 bytes; the maximum is 67108864"),
    ("100,001 inputs", plan(lambda: "[" + ",".join(['["",""]'] * 100_001) + "]"), ValueError,
     "Session caller inputs contains 100001 items; the maximum is 100000"),
    ("request JSON over 16 MiB", plan(lambda: compact([["", " " * (16 * MIB + 1)]])), ValueError,
     "Caller detection request JSON contains 16777217 bytes; the maximum is 16777216"),
    ("request JSON of 16 MiB is read", plan(lambda: compact([["", " " * (16 * MIB)]])), ValueError,
     "EOF while parsing a value at line 1 column 16777216"),
    ("inputs written back over 64 MiB", "canonical", ValueError, None),
    ("detections of all inputs over the limit", plan(lambda: many_detections_inputs(600_000, 2)),
     ValueError, "Session caller detections contains 1200000 items; the maximum is 1000000"),

    # ------------------------------------------------------------ plans: inputs
    ("inputs not an array", plan("{}"), ValueError,
     "invalid type: map, expected a sequence at line 1 column 0"),
    ("input with a third key",
     plan(compact([{"full_text": "a", "request_json": EMPTY_REQUEST, "x": 1}])), ValueError,
     "unknown field `x`, expected `full_text` or `request_json` at line 1 column 72"),
    ("input without request", plan('[{"full_text":"a"}]'), ValueError,
     "missing field `request_json` at line 1 column 18"),
    ("input with a repeated key",
     plan('[{"full_text":"a","full_text":"b","request_json":""}]'), ValueError,
     "duplicate field `full_text` at line 1 column 29"),
    ("input array too short", plan('[["a"]]'), ValueError,
     "invalid length 1, expected struct PySessionCallerInput with 2 elements at line 1 column 6"),
    ("request as an object", plan('[{"full_text":"a","request_json":{}}]'), ValueError,
     "invalid type: map, expected a string at line 1 column 33"),
    ("trailing characters", plan("[] x"), ValueError, "trailing characters at line 1 column 4"),
    ("request not JSON", plan(compact([["a", "{"]])), ValueError,
     "EOF while parsing an object at line 1 column 1"),
    ("request version 1",
     plan(compact([["a", '{"version":1,"detections":[]}']])), ValueError,
     "Unsupported caller detection contract version: 1"),
    ("offset inside a surrogate pair", plan(one_input("😀 Anna", (1, 7, "person"))), ValueError,
     "Caller detection 0 is invalid: Binding offset is not on a character boundary: 1"),
    ("offset past an ASCII text", plan(one_input("abc", (0, 4, "person"))), ValueError,
     "Caller detection 0 is invalid: Binding offset is not on a character boundary: 4"),
    ("plan inputs read before operators", plan("{}", '{"operators": {"email": "erase"}}'),
     ValueError, "invalid type: map, expected a sequence at line 1 column 0"),
    ("plan operators unknown", plan("[]", '{"operators": {"email": "erase"}}'), ValueError,
     "Unsupported anonymization operator: erase"),

    # ------------------------------------------------------------ plans: runs
    ("plan input on a deleted session", plan(one_input("a"), session=deleted), ValueError,
     "Redaction session has been deleted"),
    ("plan without observation time", plan(one_input("a"), session=timed), ValueError, REQUIRED),
    ("plan before creation", plan(one_input("a"), observed=99, session=timed), ValueError,
     "Redaction session is not yet active"),
    ("plan at expiry", plan(one_input("a"), observed=200, session=timed), ValueError,
     "Redaction session has expired"),
    ("caller label key with a bracket", plan(one_input("a[b here", (0, 3, "x[y"))), ValueError,
     invalid_state("label_key is not a valid placeholder component")),
    ("caller label key of 129 bytes", plan(one_input("abc", (0, 3, "x" * 129))), ValueError,
     invalid_state("label_key is not a valid placeholder component")),
    ("phone value without digits", plan(one_input("abc", (0, 3, "phone"))), ValueError,
     invalid_state("normalized_text is empty or exceeds the maximum byte length")),
    ("original over 1 MiB",
     plan(lambda: one_input("1" + "x" * (MIB - 1) + "1", (0, MIB + 1, "phone"))), ValueError,
     invalid_state("original is empty or exceeds the maximum byte length")),

    # ------------------------------------------------------------ argument conversion
    ("_at form with None", lambda: fresh().redact_static_entities_at("x", None, None),
     TypeError, None),
    ("operators left out", lambda: fresh().redact_static_entities_json("x"), TypeError, None),
    ("negative observation time", lambda: fresh().to_plaintext_json_at(-1), OverflowError,
     "out of range integral type conversion attempted"),
    ("observation time beyond u32", lambda: fresh().inspect_json(4294967296), OverflowError,
     "out of range integral type conversion attempted"),
    ("creation time beyond u32",
     lambda: search().create_redaction_session_with_lifecycle("s", 4294967296), OverflowError,
     "out of range integral type conversion attempted"),
    ("32-byte bytearray key", lambda: fresh().to_encrypted_archive(bytearray(32)), TypeError,
     None),
    ("plan inputs left out", lambda: fresh().plan_docx_text_batch(), TypeError, None),
]


@pytest.mark.parametrize("case, call, exception, message", CASES, ids=[c[0] for c in CASES])
def test_refusal_texts(case, call, exception, message):
    if call == "canonical":
        inputs, total = canonical_overflow_inputs()
        call = plan(inputs)
        message = f"Session caller inputs JSON contains {total} bytes; the maximum is 67108864"
    with pytest.raises(exception) as info:
        call()
    if message is not None:
        assert str(info.value) == message


def test_plan_refusals_after_commit():
    session = fresh()
    first = session.plan_docx_text_batch(one_input("Anna Berg"))
    second = session.plan_docx_text_batch(one_input("Anna Berg"))
    first.commit()
    cases = [(first.commit, "Redaction session plan has already been committed"),
             (second.commit, "Redaction session changed after the plan was created")]
    for call, message in cases:
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == message


def test_limits_are_inclusive():
    # 100,000 inputs and a state of exactly 16 MiB of input are accepted.
    inputs = "[" + ",".join(['["",' + json.dumps(EMPTY_REQUEST) + "]"] * 100_000) + "]"
    assert json.loads(fresh().plan_docx_text_batch(inputs).result_json()) == \
        [{"replacements": [], "entity_count": 0, "caller_entity_count": 0}] * 100_000
    padded = envelope() + " " * (16 * MIB - len(envelope()))
    assert search().restore_redaction_session(padded).to_plaintext_json() == envelope()
    text = "x" * (16 * MIB)
    assert fresh().restore_text(text) == text
    big = search().restore_redaction_session(envelope({"X": 1}, [mapping(original="o" * MIB)]))
    assert len(big.restore_text("[X_s_1]" * 16)) == 16 * MIB
