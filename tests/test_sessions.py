"""Redaction sessions from Python: one placeholder per entity across
documents, restoration, the state JSON, inspection and deletion, DOCX batch
plans with their commit, threads sharing a session, and failed calls that
leave the session as it was."""

import json
import threading

import pytest

import velkor_anonymize._native as native
from search_configs import EMAIL, NAME, compact, regex_config, utf16_slice
from thread_runs import run_together

IBAN = ("iban", r"DE\d{2}(?: ?\d{4}){4} ?\d{2}")
CONFIG = regex_config(EMAIL, NAME, IBAN)
LIFECYCLE_REQUIRED = "A caller-supplied observation time is required for this redaction session"


@pytest.fixture(scope="module")
def search():
    return native.PreparedSearch(CONFIG)


@pytest.fixture
def session(search):
    return search.create_redaction_session("case_7")


def redact(session, text, operators=None):
    return json.loads(session.redact_static_entities_json(text, operators))["redaction"]


def pairs(redaction):
    return [(e["placeholder"], e["original"]) for e in redaction["redaction_map"]]


def caller_request(*detections):
    """detections: (start, end, label) in UTF-16 code units."""
    return json.dumps({"version": 2, "detections": [
        {"start": s, "end": e, "label": label, "score": 0.7, "provider_id": "model",
         "detection_id": f"d{i}"} for i, (s, e, label) in enumerate(detections)]})


def batch(*inputs):
    """inputs: (full_text, request_json) pairs."""
    return json.dumps([{"full_text": t, "request_json": r} for t, r in inputs])


NO_DETECTIONS = caller_request()


# ---------------------------------------------------------------- stable placeholders

def test_same_entity_in_two_documents_gets_one_placeholder(session):
    first = redact(session, "Anna Berg wrote to anna@example.com.")
    second = redact(session, "Reply to anna@example.com, signed Anna Berg and Zoë Ångström.")
    assert first["redacted_text"] == "[PERSON_case%5F7_1] wrote to [EMAIL_case%5F7_1]."
    assert second["redacted_text"] == \
        "Reply to [EMAIL_case%5F7_1], signed [PERSON_case%5F7_1] and [PERSON_case%5F7_2]."
    assert session.mapping_count() == 3


@pytest.mark.parametrize("first, second", [
    ("Anna.Berg@Example.COM", "anna.berg@example.com"),
    ("DE89 3704 0044 0532 0130 00", "DE89370400440532013000"),
    ("DE89370400440532013000", "DE89 3704 0044 0532 0130 00"),
])
def test_equal_values_written_differently_share_a_placeholder(session, first, second):
    one = redact(session, f"value: {first}")
    two = redact(session, f"again: {second}!")
    (placeholder, original), = pairs(one)
    assert original == first
    assert two["redacted_text"] == f"again: {placeholder}!"
    # The session restores every placeholder to the text recorded first.
    assert pairs(two) == [(placeholder, first)]
    assert session.mapping_count() == 1
    assert session.restore_text(two["redacted_text"]) == f"again: {first}!"


@pytest.mark.parametrize("label_one, first, label_two, second", [
    ("phone", "+44 20 7946 0958", "phone", "0044 (20) 7946-0958"),
    ("Email Address", " Ada@Example.org", "email  address", "ada@example.org "),
    ("iban", "gb82-west-1234-5698-7654-32", "IBAN", "GB82 WEST 1234 5698 7654 32"),
    ("credit card number", "%B4111111111111111^DOE/JOHN^", "credit card number",
     "4111 1111 1111 1111"),
    ("person", "Ada   LOVELACE", "Person", "ada lovelace"),
])
def test_caller_values_written_differently_share_a_placeholder(session, label_one, first,
                                                               label_two, second):
    plan = session.plan_docx_text_batch(batch(
        (first, caller_request((0, len(first), label_one))),
        (second, caller_request((0, len(second), label_two)))))
    one, two = (r["replacements"] for r in json.loads(plan.result_json()))
    assert len(one) == len(two) == 1
    assert one[0]["replacement"] == two[0]["replacement"]
    plan.commit()
    assert session.mapping_count() == 1


@pytest.mark.parametrize("session_id, fragment", [
    ("a" * 64, "a" * 64), ("a-b_C9", "a-b%5FC9"), ("0", "0"), ("x_y_z", "x%5Fy%5Fz")])
def test_valid_session_ids_and_their_placeholders(search, session_id, fragment):
    session = search.create_redaction_session(session_id)
    assert session.session_id() == session_id
    assert redact(session, "Anna Berg")["redacted_text"] == f"[PERSON_{fragment}_1]"
    assert session.restore_text(f"[PERSON_{fragment}_1]") == "Anna Berg"


def test_deanonymise_and_restore_text_give_the_originals_back(session):
    texts = ["Anna Berg <anna@example.com> pays DE89 3704 0044 0532 0130 00.",
             "Zoë Ångström, 𝒜lice and 山田太郎 copy anna@example.com.",
             "Nothing to redact here [PERSON_1] [NAME_other_1]."]
    redacted = []
    for text in texts:
        result = session.redact_static_entities(text, None)
        entries = [(e.placeholder, e.original) for e in result.redaction.redaction_map]
        assert native.deanonymise(result.redaction.redacted_text, entries) == text
        redacted.append(result.redaction.redacted_text)
    for text, out in zip(texts, redacted):
        assert session.restore_text(out) == text
    joined = "\n".join(redacted)
    assert session.restore_text(joined) == "\n".join(texts)


def test_object_and_json_forms_give_their_own_offsets(session):
    text = "😀 𝒜lice writes to 𝒜lice@example.com"
    as_json = json.loads(session.redact_static_entities_json(text, None))
    as_object = session.redact_static_entities(text, None)
    for e in as_json["resolved_entities"]:
        assert utf16_slice(text, e["start"], e["end"]) == e["text"]
    for e in as_object.resolved_entities:
        assert text[e.start:e.end] == e.text
    assert as_object.resolved_entities[0].start == 2
    assert as_json["resolved_entities"][0]["start"] == 3
    assert as_object.redaction.redacted_text == as_json["redaction"]["redacted_text"]


def test_redacting_again_adds_nothing(session):
    text = "Anna Berg, anna@example.com"
    first = session.redact_static_entities_json(text, None)
    state = session.to_plaintext_json()
    assert session.redact_static_entities_json(text, None) == first
    assert session.to_plaintext_json() == state


@pytest.mark.parametrize("observed", [0, 1, 4294967295])
def test_at_forms_on_a_session_without_lifecycle(search, observed):
    text = "Anna Berg, anna@example.com"
    plain = search.create_redaction_session("a")
    timed = search.create_redaction_session("a")
    assert timed.redact_static_entities_json_at(text, observed, None) == \
        plain.redact_static_entities_json(text, None)
    assert timed.redact_static_entities_at(text, observed, None).redaction.redacted_text == \
        plain.redact_static_entities(text, None).redaction.redacted_text
    assert timed.restore_text("x", observed) == "x"


def test_only_replaced_entities_reach_the_session(session):
    operators = json.dumps({"operators": {"email": "redact", "person": "keep"}})
    out = redact(session, "Anna Berg <anna@example.com>", operators)
    assert out["redacted_text"] == "Anna Berg <[REDACTED]>"
    assert out["redaction_map"] == []
    assert sorted(e["placeholder"] for e in out["operator_map"]) == ["[EMAIL_1]", "[PERSON_1]"]
    assert session.mapping_count() == 0
    # A replaced value reaches the session even after it was kept once.
    assert redact(session, "Anna Berg")["redacted_text"] == "[PERSON_case%5F7_1]"


def test_session_redacts_with_the_search_it_was_made_from(search):
    state = search.create_redaction_session("s").to_plaintext_json()
    emails_only = native.PreparedSearch(regex_config(EMAIL))
    restored = emails_only.restore_redaction_session(state)
    assert redact(restored, "Anna Berg <anna@example.com>")["redacted_text"] == \
        "Anna Berg <[EMAIL_s_1]>"


# ---------------------------------------------------------------- restoration

@pytest.mark.parametrize("text, restored", [
    ("Hi [NAME_s%5F1_1], [NAME_s%5F1_1]!", "Hi Ada, Ada!"),
    ("[[NAME_s%5F1_1]", "[Ada"),
    ("[EMAIL_ADDRESS_s%5F1_3] and [NAME_s%5F1_1]", "ada@example.com and Ada"),
    ("[PERSON_1] [NAME_other_1] [NAME_s%5F1_01] [NAME s%5F1_1]",
     "[PERSON_1] [NAME_other_1] [NAME_s%5F1_01] [NAME s%5F1_1]"),
    ("no brackets at all", "no brackets at all"),
    ("", ""),
])
def test_restore_text(search, text, restored):
    state = json.dumps({
        "schema_version": 1, "session_id": "s_1", "counters": {"EMAIL_ADDRESS": 3, "NAME": 1},
        "mappings": [
            {"label_key": "NAME", "normalized_text": "ada", "placeholder": "[NAME_s%5F1_1]",
             "original": "Ada"},
            {"label_key": "EMAIL_ADDRESS", "normalized_text": "ada@example.com",
             "placeholder": "[EMAIL_ADDRESS_s%5F1_3]", "original": "ada@example.com"}]})
    assert search.restore_redaction_session(state).restore_text(text) == restored


# ---------------------------------------------------------------- state JSON, inspection, deletion

def test_state_json_of_fresh_sessions(search):
    assert search.create_redaction_session("s1").to_plaintext_json() == \
        '{"schema_version":1,"session_id":"s1","counters":{},"mappings":[]}'
    timed = search.create_redaction_session_with_lifecycle("s1", 10)
    assert timed.to_plaintext_json_at(10) == ('{"schema_version":2,"session_id":"s1","lifecycle":'
                                              '{"created_at_epoch_seconds":10},"counters":{},'
                                              '"mappings":[]}')
    expiring = search.create_redaction_session_with_lifecycle("s1", 10, 20)
    assert json.loads(expiring.to_plaintext_json_at(15))["lifecycle"] == \
        {"created_at_epoch_seconds": 10, "expires_at_epoch_seconds": 20}


def test_export_restore_export_is_identical(search, session):
    redact(session, "Anna Berg <anna@example.com>, DE89 3704 0044 0532 0130 00, 𝒜lice")
    exported = session.to_plaintext_json()
    restored = search.restore_redaction_session(exported)
    assert restored.to_plaintext_json() == exported
    for t in (0, 4294967295):
        assert session.to_plaintext_json_at(t) == exported
    # Restored copies are independent of each other.
    other = search.restore_redaction_session(exported)
    redact(restored, "new@example.com")
    assert other.to_plaintext_json() == exported
    assert restored.mapping_count() == other.mapping_count() + 1


def test_restore_accepts_other_spellings_and_writes_the_canonical_form(search):
    canonical = ('{"schema_version":1,"session_id":"s","counters":{"X":1},"mappings":'
                 '[{"label_key":"X","normalized_text":"a","placeholder":"[X_s_1]","original":"A"}]}')
    for text in (
        ' { "mappings" : [ ["X", "a", "[X_s_1]", "A"] ], "counters": {"X": 1},'
        ' "session_id": "s", "schema_version": 1, "lifecycle": null } ',
        '[1, "s", null, {"X": 1}, [{"original": "A", "placeholder": "[X_s_1]", '
        '"normalized_text": "a", "label_key": "X"}]]',
        '{"schema_version":2,"session_id":"s","counters":{"X":1},"mappings":'
        '[["X","a","[X_s_1]","A"]]}',
    ):
        assert search.restore_redaction_session(text).to_plaintext_json() == canonical


def test_inspect_json(search):
    fresh = search.create_redaction_session("s1")
    expected = ('{"created_at_epoch_seconds":null,"expires_at_epoch_seconds":null,'
                '"mapping_count":0,"session_id":"s1","status":"active"}')
    assert fresh.inspect_json() == fresh.inspect_json(0) == expected
    timed = search.create_redaction_session_with_lifecycle("t", 1000, 2000)
    for observed, status in [(0, "not_yet_active"), (999, "not_yet_active"), (1000, "active"),
                             (1999, "active"), (2000, "expired"), (4294967295, "expired")]:
        report = json.loads(timed.inspect_json(observed))
        assert report == {"created_at_epoch_seconds": 1000, "expires_at_epoch_seconds": 2000,
                          "mapping_count": 0, "session_id": "t", "status": status}
    open_ended = search.create_redaction_session_with_lifecycle("t", 1000)
    assert json.loads(open_ended.inspect_json(4294967295))["status"] == "active"
    assert json.loads(open_ended.inspect_json(4294967295))["expires_at_epoch_seconds"] is None


def test_delete_json(search, session):
    redact(session, "Anna Berg <anna@example.com> DE89370400440532013000")
    assert session.delete_json() == '{"deleted_mapping_count":3,"session_id":"case_7"}'
    assert session.mapping_count() == 0
    assert session.session_id() == "case_7"
    assert json.loads(session.inspect_json())["status"] == "deleted"
    with pytest.raises(ValueError, match="^Redaction session has been deleted$"):
        session.delete_json()
    timed = search.create_redaction_session_with_lifecycle("t", 1000, 2000)
    assert timed.delete_json() == '{"deleted_mapping_count":0,"session_id":"t"}'
    assert timed.inspect_json() == ('{"created_at_epoch_seconds":1000,"expires_at_epoch_seconds":'
                                    '2000,"mapping_count":0,"session_id":"t","status":"deleted"}')


def test_lifecycle_of_runs(search):
    timed = search.create_redaction_session_with_lifecycle("t", 100, 200)
    for call in (lambda: timed.redact_static_entities_json("x", None),
                 lambda: timed.redact_static_entities("x", None),
                 lambda: timed.restore_text("x"), timed.to_plaintext_json):
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == LIFECYCLE_REQUIRED
    for observed, message in [(99, "Redaction session is not yet active"),
                              (200, "Redaction session has expired")]:
        for call in (lambda: timed.redact_static_entities_json_at("x", observed, None),
                     lambda: timed.redact_static_entities_at("x", observed, None),
                     lambda: timed.restore_text("x", observed),
                     lambda: timed.to_plaintext_json_at(observed)):
            with pytest.raises(ValueError) as info:
                call()
            assert str(info.value) == message
    assert json.loads(timed.redact_static_entities_json_at("Anna Berg", 150, None))[
        "redaction"]["redacted_text"] == "[PERSON_t_1]"
    assert timed.restore_text("[PERSON_t_1]", 199) == "Anna Berg"


# ---------------------------------------------------------------- DOCX batch plans

def test_uncommitted_plan_changes_nothing_and_commit_installs_it(session):
    redact(session, "Anna Berg")
    before = session.to_plaintext_json()
    plan = session.plan_docx_text_batch(batch(
        ("Zoë Ångström and Anna Berg", NO_DETECTIONS),
        ("Copy to Zoë Ångström <zoe@example.com>", NO_DETECTIONS)))
    results = json.loads(plan.result_json())
    assert results == [
        {"replacements": [{"start": 0, "end": 12, "replacement": "[PERSON_case%5F7_2]"},
                          {"start": 17, "end": 26, "replacement": "[PERSON_case%5F7_1]"}],
         "entity_count": 2, "caller_entity_count": 0},
        {"replacements": [{"start": 8, "end": 20, "replacement": "[PERSON_case%5F7_2]"},
                          {"start": 22, "end": 37, "replacement": "[EMAIL_case%5F7_1]"}],
         "entity_count": 2, "caller_entity_count": 0}]
    assert session.to_plaintext_json() == before
    assert session.mapping_count() == 1
    del plan  # never committed
    assert session.to_plaintext_json() == before

    plan = session.plan_docx_text_batch(batch(("Zoë Ångström", NO_DETECTIONS)))
    plan.commit()
    assert session.mapping_count() == 2
    assert redact(session, "Zoë Ångström")["redacted_text"] == "[PERSON_case%5F7_2]"
    assert json.loads(plan.result_json())[0]["replacements"][0]["replacement"] == \
        "[PERSON_case%5F7_2]"


def test_plan_made_before_another_run_refuses_to_commit(session):
    plan = session.plan_docx_text_batch(batch(("Anna Berg", NO_DETECTIONS)))
    result = plan.result_json()
    redact(session, "Zoë Ångström")
    state = session.to_plaintext_json()
    for _ in range(2):  # a failed commit leaves plan and session unchanged
        with pytest.raises(ValueError) as info:
            plan.commit()
        assert str(info.value) == "Redaction session changed after the plan was created"
        assert session.to_plaintext_json() == state
        assert plan.result_json() == result


def test_a_run_that_adds_nothing_keeps_the_plan_valid(session):
    redact(session, "Anna Berg")
    plan = session.plan_docx_text_batch(batch(("anna@example.com", NO_DETECTIONS)))
    redact(session, "Anna Berg again, no e-mail")
    plan.commit()
    assert session.mapping_count() == 2


def test_two_plans_from_one_state(session):
    first = session.plan_docx_text_batch(batch(("Anna Berg", NO_DETECTIONS)))
    second = session.plan_docx_text_batch(batch(("anna@example.com", NO_DETECTIONS)))
    empty = session.plan_docx_text_batch("[]")
    first.commit()
    with pytest.raises(ValueError, match="^Redaction session changed after the plan was created$"):
        second.commit()
    with pytest.raises(ValueError, match="^Redaction session plan has already been committed$"):
        first.commit()
    # An empty plan compares against the state it was made from as well.
    with pytest.raises(ValueError, match="^Redaction session changed after the plan was created$"):
        empty.commit()
    session.plan_docx_text_batch("[]").commit()
    assert session.mapping_count() == 1


def test_deletion_between_plan_and_commit(session):
    plan = session.plan_docx_text_batch(batch(("Anna Berg", NO_DETECTIONS)))
    session.delete_json()
    with pytest.raises(ValueError, match="^Redaction session changed after the plan was created$"):
        plan.commit()
    assert json.loads(session.inspect_json())["status"] == "deleted"


def test_empty_batch_skips_the_lifecycle(search):
    session = search.create_redaction_session_with_lifecycle("t", 100, 200)
    session.delete_json()
    plan = session.plan_docx_text_batch("[]")
    assert plan.result_json() == "[]"
    plan.commit()
    with pytest.raises(ValueError, match="^Redaction session has been deleted$"):
        session.plan_docx_text_batch(batch(("x", NO_DETECTIONS)), None, 150)


def test_plan_with_caller_detections_in_utf16_units(session):
    text = "😀 Ada Lovelace and 𝒜lice"
    plan = session.plan_docx_text_batch(batch(
        (text, caller_request((3, 15, "person"))),
        ("Ada Lovelace wrote", caller_request((0, 12, "person"), (13, 18, "verb")))))
    first, second = json.loads(plan.result_json())
    assert first["caller_entity_count"] == 1 and first["entity_count"] == 2
    spans = [(r["start"], r["end"], r["replacement"]) for r in first["replacements"]]
    assert spans == [(3, 15, "[PERSON_case%5F7_1]"), (20, 26, "[PERSON_case%5F7_2]")]
    assert utf16_slice(text, 20, 26) == "𝒜lice"
    assert second["caller_entity_count"] == 2
    assert [(r["start"], r["end"], r["replacement"]) for r in second["replacements"]] == \
        [(0, 12, "[PERSON_case%5F7_1]"), (13, 18, "[VERB_case%5F7_1]")]
    plan.commit()
    assert session.restore_text("[PERSON_case%5F7_1] [VERB_case%5F7_1]") == "Ada Lovelace wrote"


def test_plan_outlives_its_session_object(search):
    session = search.create_redaction_session("kept")
    plan = session.plan_docx_text_batch(batch(("Anna Berg", NO_DETECTIONS)))
    state = session.to_plaintext_json()
    restored = search.restore_redaction_session(state)
    del session
    plan.commit()  # the plan keeps the state alive
    assert restored.mapping_count() == 0


# ---------------------------------------------------------------- threads

def test_threads_running_one_session_never_corrupt_it(search):
    session = search.create_redaction_session("shared")
    threads_count, rounds = 8, 25
    outputs = [[] for _ in range(threads_count)]

    def work(index):
        for j in range(rounds):
            text = f"From user{index}x{j}@example.com to shared@example.com, cc Anna Berg"
            result = json.loads(session.redact_static_entities_json(text, None))
            outputs[index].append((text, result["redaction"]))

    assert not run_together(threads_count, work)
    assert session.mapping_count() == threads_count * rounds + 2
    state = json.loads(session.to_plaintext_json())
    numbers = sorted(int(m["placeholder"].rsplit("_", 1)[1][:-1])
                     for m in state["mappings"] if m["label_key"] == "EMAIL")
    assert numbers == list(range(1, threads_count * rounds + 2))
    shared = {p for out in outputs for _, r in out for p, o in pairs(r)
              if o == "shared@example.com"}
    assert len(shared) == 1
    for out in outputs:
        for text, redaction in out:
            assert session.restore_text(redaction["redacted_text"]) == text
    # The state passes every check of a restore.
    assert search.restore_redaction_session(session.to_plaintext_json()).mapping_count() == \
        threads_count * rounds + 2


def test_threads_committing_plans_install_whole_batches(search):
    session = search.create_redaction_session("plans")
    barrier = threading.Barrier(6)
    outcomes = []

    def work(index):
        barrier.wait()
        for j in range(10):
            texts = [(f"a{index}x{j}x{k}@example.com", NO_DETECTIONS) for k in range(3)]
            plan = session.plan_docx_text_batch(batch(*texts))
            try:
                plan.commit()
                outcomes.append(("committed", [t for t, _ in texts]))
            except ValueError as exc:
                outcomes.append((str(exc), []))
            if j % 3 == 0:
                session.redact_static_entities_json(f"run{index}x{j}@example.com", None)

    workers = [threading.Thread(target=work, args=(i,)) for i in range(6)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    committed = [texts for outcome, texts in outcomes if outcome == "committed"]
    assert all(o in ("committed", "Redaction session changed after the plan was created")
               for o, _ in outcomes)
    runs = 6 * 4
    assert session.mapping_count() == 3 * len(committed) + runs
    originals = {m["original"] for m in json.loads(session.to_plaintext_json())["mappings"]}
    for texts in committed:
        assert set(texts) <= originals


# ---------------------------------------------------------------- failed calls

def full_state(filler_total):
    """A session JSON whose canonical form is close to the 16 MiB limit."""
    mappings, size, i = [], filler_total, 0
    while size > 0:
        length = min(size, 1_048_576)
        mappings.append({"label_key": "X", "normalized_text": f"n{i}", "placeholder": f"[X_big_{i + 1}]",
                         "original": "a" * length})
        size -= length
        i += 1
    return {"schema_version": 1, "session_id": "big", "counters": {"X": i}, "mappings": mappings}


@pytest.fixture(scope="module")
def nearly_full_session_json(search):
    state = full_state(16_000_000)
    written = len(search.restore_redaction_session(compact(state)).to_plaintext_json())
    # Grow the last original until the state is 40 bytes below the limit.
    state["mappings"][-1]["original"] += "a" * (16_777_216 - 40 - written)
    text = compact(state)
    assert len(search.restore_redaction_session(text).to_plaintext_json()) == 16_777_216 - 40
    return text


def many_mappings_json(count):
    return json.dumps({"schema_version": 1, "session_id": "many", "counters": {"EMAIL": count},
                       "mappings": [{"label_key": "EMAIL", "normalized_text": f"u{i}@x.org",
                                     "placeholder": f"[EMAIL_many_{i + 1}]",
                                     "original": f"u{i}@x.org"} for i in range(count)]})


FAILING_CALLS = [
    ("reserved placeholder in the text", "case_7",
     lambda s: s.redact_static_entities_json("see [EMAIL_case%5F7_1] and new@example.com", None),
     "Input contains a placeholder reserved by this redaction session: [EMAIL_case%5F7_1]"),
    ("reserved placeholder in the redact string", "case_7",
     lambda s: s.redact_static_entities(
         "mail new@example.com", '{"operators": {"email": "redact"}, '
                                 '"redact_string": "[X_case%5F7_9]"}'),
     "Input contains a placeholder reserved by this redaction session: [X_case%5F7_9]"),
    ("bad operators", "case_7",
     lambda s: s.redact_static_entities_json_at("new@example.com", 5, '{"operators": 1}'),
     None),
    ("text over the limit", "case_7",
     lambda s: s.redact_static_entities_at("new@example.com" + " " * 67_108_850, 1, None),
     "Text contains 67108865 bytes; the maximum is 67108864"),
    ("counter exhausted", "exhausted",
     lambda s: s.redact_static_entities_json("Anna Berg, new@example.com", None),
     "Redaction session placeholder counter is exhausted for label: EMAIL"),
    ("unknown placeholder to restore", "case_7",
     lambda s: s.restore_text("[EMAIL_case%5F7_99]"),
     "Could not restore redaction session text: text contains an unknown session placeholder"),
    ("plan with a bad second input", "case_7",
     lambda s: s.plan_docx_text_batch(batch(("Zoë Ångström", NO_DETECTIONS),
                                            ("Anna", caller_request((0, 5, "person"))))),
     "Caller detection 0 is invalid: Binding offset is not on a character boundary: 5"),
    ("plan whose second input holds a reserved placeholder", "case_7",
     lambda s: s.plan_docx_text_batch(batch(("Zoë Ångström", NO_DETECTIONS),
                                            ("[PERSON_case%5F7_3]", NO_DETECTIONS))),
     "Input contains a placeholder reserved by this redaction session: [PERSON_case%5F7_3]"),
]


@pytest.mark.parametrize("name, kind, call, message", FAILING_CALLS,
                         ids=[c[0] for c in FAILING_CALLS])
def test_a_failed_call_leaves_the_session_as_it_was(search, name, kind, call, message):
    if kind == "exhausted":
        session = search.restore_redaction_session(
            '{"schema_version":1,"session_id":"x","counters":{"EMAIL":4294967295},"mappings":[]}')
    else:
        session = search.create_redaction_session(kind)
        redact(session, "Anna Berg <anna@example.com>")
    before = session.to_plaintext_json()
    with pytest.raises(ValueError) as info:
        call(session)
    if message is not None:
        assert str(info.value) == message
    assert session.to_plaintext_json() == before
    # And the session still works.
    assert "[PERSON_" in redact(session, "Anna Berg")["redacted_text"]


def test_too_many_mappings_leaves_the_session_as_it_was(search):
    session = search.restore_redaction_session(many_mappings_json(100_000))
    before = session.to_plaintext_json()
    with pytest.raises(ValueError) as info:
        session.redact_static_entities_json("u5@x.org, new@example.com, Anna Berg", None)
    assert str(info.value) == "Invalid redaction session state: session contains too many mappings"
    assert session.to_plaintext_json() == before
    # Values already mapped are still replaced.
    assert redact(session, "u5@x.org")["redacted_text"] == "[EMAIL_many_6]"


def test_state_size_limit_leaves_the_session_as_it_was(search, nearly_full_session_json):
    session = search.restore_redaction_session(nearly_full_session_json)
    before = session.to_plaintext_json()
    with pytest.raises(ValueError) as info:
        session.redact_static_entities_json("Anna Berg", None)
    assert str(info.value) == \
        "Invalid redaction session state: session state exceeds the maximum serialized byte length"
    assert session.to_plaintext_json() == before
    assert session.mapping_count() == json.loads(before)["counters"]["X"]
