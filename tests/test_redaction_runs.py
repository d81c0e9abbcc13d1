"""Redaction runs of a prepared search: the JSON, object and caller-detection
forms, their offsets, placeholders, operators, limits, the module one-shot
form and results of a MiB and more."""

import json
import os
import pathlib
import subprocess
import sys

import pytest
from hypothesis import given, settings, strategies as st

import velkor_anonymize._native as native
from search_configs import CONTACT_CONFIG, EMAIL, NAME, PHONE, regex_config, request, utf16_slice
from sweeps import examples

MAX_TEXT = 67_108_864
EMPTY_REQUEST = '{"version": 2, "detections": []}'


@pytest.fixture(scope="module")
def search():
    return native.PreparedSearch(CONTACT_CONFIG)


def entity_tuples(entities):
    return [(e["label"], e["text"], e["source"]) for e in entities]


TEXTS = {
    "ascii": "Write to anna@example.com or call +44 020 555 0100, says Anna Berg.",
    "accented": "Zoë Ångström (zoë.a@exämple.org ↔ zoe@example.org) wrote to Anna Berg.",
    "cjk": "山田太郎さんのメールは yamada@example.jp です。電話 +81 090 123 4567。",
    "astral": "😀 𝒜lice 😀 mail 𝒜@x.io? no: alice@example.com, 🎉 Anna Berg 🎉",
}


@pytest.mark.parametrize("name", sorted(TEXTS))
def test_every_form_reports_the_same_entities_in_its_own_unit(search, name):
    text = TEXTS[name]
    as_json = json.loads(search.redact_static_entities_json(text, None))
    as_object = search.redact_static_entities(text, None)
    with_callers = json.loads(
        search.redact_static_entities_with_caller_detections_json(text, EMPTY_REQUEST))
    callers_object = search.redact_static_entities_with_caller_detections(text, EMPTY_REQUEST)

    entities = as_json["resolved_entities"]
    assert entities, "the sample text holds entities"
    for e in entities:  # UTF-16 code units
        assert utf16_slice(text, e["start"], e["end"]) == e["text"]
    for e in as_object.resolved_entities:  # code points
        assert text[e.start:e.end] == e.text
    for e in with_callers["resolved_entities"]:  # code points as well
        assert text[e["start"]:e["end"]] == e["text"]

    objects = [(e.label, e.text, e.source) for e in as_object.resolved_entities]
    assert entity_tuples(entities) == objects == entity_tuples(with_callers["resolved_entities"])
    assert [(e.start, e.end) for e in as_object.resolved_entities] == \
        [(e["start"], e["end"]) for e in with_callers["resolved_entities"]] == \
        [(e.start, e.end) for e in callers_object.resolved_entities]
    assert as_json["redaction"] == with_callers["redaction"]
    assert as_object.redaction.redacted_text == as_json["redaction"]["redacted_text"]
    if name == "ascii":  # in ASCII all three units are byte offsets
        assert [(e["start"], e["end"]) for e in entities] == \
            [(e.start, e.end) for e in as_object.resolved_entities]


def test_one_astral_character_before_an_entity_shifts_utf16_by_one(search):
    text = "😀 Anna Berg"
    as_json = json.loads(search.redact_static_entities_json(text, None))["resolved_entities"]
    as_object = search.redact_static_entities(text, None).resolved_entities
    assert [(e["start"], e["end"]) for e in as_json] == [(3, 12)]
    assert [(e.start, e.end) for e in as_object] == [(2, 11)]


@pytest.mark.parametrize("wide", ["é", "€", "😀"])
def test_utf16_offsets_of_entities_near_and_far_apart(search, wide):
    # Each entity's offsets are counted on from the one before it or looked
    # up afresh, by how far apart they lie: wide characters between them at
    # every gap from none to farther than any count on.
    gaps = range(0, 80, 3)
    text = "".join(wide * gap + f" anna{gap}@example.com " for gap in gaps)
    entities = json.loads(search.redact_static_entities_json(text, None))["resolved_entities"]
    assert [e["text"] for e in entities] == [f"anna{gap}@example.com" for gap in gaps]
    for e in entities:
        assert utf16_slice(text, e["start"], e["end"]) == e["text"]


@pytest.mark.parametrize("local", range(1, 9))
@pytest.mark.parametrize("wide", ["é", "€", "😀"])
def test_utf16_offsets_of_short_steps_just_past_wide_characters(search, wide, local):
    # Entities of every length modulo eight bytes, each right after wide
    # characters (none to several): the bytes of a short step are counted
    # in a word that also holds the wide characters before it, which must
    # not count, and a step at the start of the text has no word before it.
    for count in range(10):
        first = "a" * local + "@x.io"
        text = f"{wide * count} {first} ; {wide * count} bb@x.io"
        entities = json.loads(search.redact_static_entities_json(text, None))["resolved_entities"]
        assert [e["text"] for e in entities] == [first, "bb@x.io"], text
        for e in entities:
            assert utf16_slice(text, e["start"], e["end"]) == e["text"], text


def test_redacted_text_restores_through_the_redaction_map(search):
    for text in TEXTS.values():
        result = search.redact_static_entities(text, None)
        redaction = result.redaction
        assert redaction.redacted_text != text
        pairs = [(e.placeholder, e.original) for e in redaction.redaction_map]
        assert native.deanonymise(redaction.redacted_text, pairs) == text
        for entity in result.resolved_entities:
            assert entity.text not in redaction.redacted_text


def test_placeholders_skip_tokens_already_in_the_text(search):
    text = "[EMAIL_1] and [PERSON_1] stay; anna@example.com and Anna Berg go."
    redaction = json.loads(search.redact_static_entities_json(text, None))["redaction"]
    assert redaction["redacted_text"].startswith("[EMAIL_1] and [PERSON_1] stay; ")
    placeholders = [entry["placeholder"] for entry in redaction["redaction_map"]]
    assert "[EMAIL_1]" not in placeholders and "[PERSON_1]" not in placeholders
    assert len(placeholders) == 2
    pairs = [(e["placeholder"], e["original"]) for e in redaction["redaction_map"]]
    assert native.deanonymise(redaction["redacted_text"], pairs) == text


def test_same_value_shares_one_placeholder(search):
    text = "anna@example.com, then anna@example.com again; bob@example.com."
    redaction = search.redact_static_entities(text, None).redaction
    assert redaction.entity_count == 3
    assert len(redaction.redaction_map) == 2
    first = redaction.redaction_map[0].placeholder
    assert redaction.redacted_text.count(first) == 2


def test_static_result_json_shape(search):
    out = json.loads(search.redact_static_entities_json("mail anna@example.com", None))
    assert list(out) == ["resolved_entities", "redaction"]
    entity = out["resolved_entities"][0]
    assert list(entity) == ["start", "end", "label", "text", "score", "source", "source_detail"]
    assert entity["source_detail"] is None and entity["source"] == "regex"
    assert list(out["redaction"]) == ["redacted_text", "redaction_map", "operator_map",
                                      "entity_count"]
    assert out["redaction"]["operator_map"] == [
        {"placeholder": out["redaction"]["redaction_map"][0]["placeholder"], "operator": "replace"}]


def test_empty_text_and_default_operators(search):
    empty = json.loads(search.redact_static_entities_json("", None))
    assert empty == {"resolved_entities": [], "redaction": {
        "redacted_text": "", "redaction_map": [], "operator_map": [], "entity_count": 0}}
    text = TEXTS["ascii"]
    assert search.redact_static_entities_json(text, None) == \
        search.redact_static_entities_json(text, "{}")


OPERATOR_CASES = [
    ('{"operators": {"email": "redact"}}', "[REDACTED]", "redact"),
    ('{"operators": {"email": "redact"}, "redact_string": "<x>"}', "<x>", "redact"),
    ('{"operators": {"email": "keep"}}', "anna@example.com", "keep"),
    ('{"operators": {"email": {"type": "mask", "masking_character": "*", '
     '"characters_to_mask": 4, "direction": "start"}}}', "****@example.com", "mask"),
]


@pytest.mark.parametrize("operators, replaced_by, operator", OPERATOR_CASES)
def test_operators_shape_the_redaction(search, operators, replaced_by, operator):
    redaction = search.redact_static_entities("mail anna@example.com", operators).redaction
    assert redaction.redacted_text == "mail " + replaced_by
    assert all(e.operator == operator for e in redaction.operator_map)
    assert redaction.redaction_map == []  # only replaced entities are mapped


@pytest.mark.parametrize("operators, message", [
    ("{", "EOF while parsing an object at line 1 column 1"),
    ('{"operators": {"email": "erase"}}', "Unsupported anonymization operator: erase"),
    ('{"operators": {"email": {"type": "mask", "masking_character": "", '
     '"characters_to_mask": 1, "direction": "start"}}}',
     "Invalid operator config for 'email': Invalid mask operator configuration: "
     "masking_character must contain exactly one grapheme cluster"),
])
def test_operator_errors_come_before_the_text_limit(search, operators, message):
    too_long = "a" * (MAX_TEXT + 1)
    for call in (search.redact_static_entities_json, search.redact_static_entities):
        with pytest.raises(ValueError) as info:
            call(too_long, operators)
        assert str(info.value) == message


def test_text_limit_is_counted_in_bytes():
    search = native.PreparedSearch("{}")
    exact = "a" * MAX_TEXT
    assert json.loads(search.redact_static_entities_json(exact, None))["redaction"][
        "entity_count"] == 0
    too_long = "é" * (MAX_TEXT // 2) + "a"  # 33,554,432 characters, 67,108,865 bytes
    calls = [
        lambda: search.redact_static_entities_json(too_long, None),
        lambda: search.redact_static_entities(too_long, None),
        lambda: search.redact_static_entities_diagnostics_json(too_long, None),
        lambda: search.redact_static_entities_result_stream_json(too_long, print, None),
        lambda: native.redact_static_entities_json("{}", too_long, None),
    ]
    for call in calls:
        with pytest.raises(ValueError) as info:
            call()
        assert str(info.value) == "Text contains 67108865 bytes; the maximum is 67108864"
    with pytest.raises(ValueError) as info:
        search.redact_static_entities_with_caller_detections(too_long, EMPTY_REQUEST)
    assert str(info.value) == ("Caller detection text contains 67108865 bytes; "
                               "the maximum is 67108864")


def test_a_full_size_text_with_entities_runs(search):
    line = "Contact anna@example.com or Anna Berg about the invoice, please. "
    text = (line * (MAX_TEXT // len(line) + 1))[:MAX_TEXT]
    result = json.loads(search.redact_static_entities_summary_diagnostics_json(text, None))
    assert result["result"]["redaction"]["entity_count"] >= 2 * (MAX_TEXT // len(line))


def test_module_function_prepares_and_runs_once():
    text = TEXTS["cjk"]
    assert native.redact_static_entities_json(CONTACT_CONFIG, text, None) == \
        native.PreparedSearch(CONTACT_CONFIG).redact_static_entities_json(text, None)


def test_module_function_reports_the_configuration_error_first():
    with pytest.raises(ValueError) as info:
        native.redact_static_entities_json('{"bogus": 1}', "text", "{")
    assert str(info.value).startswith("unknown field `bogus`, expected one of `regex_patterns`")


def test_result_objects_are_fresh_copies(search):
    result = search.redact_static_entities(TEXTS["ascii"], None)
    first, second = result.redaction, result.redaction
    assert first is not second and first.redacted_text == second.redacted_text
    entities = result.resolved_entities
    assert entities is not result.resolved_entities
    assert entities[0] is not result.resolved_entities[0]
    entities.clear()
    assert result.resolved_entities
    entity = result.resolved_entities[0]
    assert entity.provider_id is None and entity.detection_id is None
    assert entity.source_detail is None and isinstance(entity.score, float)
    with pytest.raises(AttributeError):
        entity.label = "other"


def test_threshold_and_allowed_labels_filter_entities():
    config = regex_config(EMAIL + (0.4,), NAME + (0.9,), threshold=0.5)
    kept = native.PreparedSearch(config).redact_static_entities("anna@example.com Anna Berg", None)
    assert [e.label for e in kept.resolved_entities] == ["person"]
    config = regex_config(EMAIL, NAME, allowed_labels=["email"])
    kept = native.PreparedSearch(config).redact_static_entities("anna@example.com Anna Berg", None)
    assert [e.label for e in kept.resolved_entities] == ["email"]


def test_warm_up(search):
    assert search.warm_lazy_regex() is None
    assert search.warm_lazy_regex() is None
    events = json.loads(search.warm_lazy_regex_diagnostics_json())["events"]
    stages = [e["stage"] for e in events]
    assert stages[-1] == "warm.total"
    assert not any(stage.startswith("prepare.") for stage in stages)


VALID_OPERATORS = [None, "{}", '{"operators": {"email": "keep"}}']
TEXT_STRATEGY = st.text(st.characters(blacklist_categories=["Cs"]), max_size=80) | st.sampled_from(
    list(TEXTS.values()))


@settings(max_examples=examples(150), deadline=None)
@given(text=TEXT_STRATEGY,
       operators=st.sampled_from([None, "{}", "[]", "null", '{"operators": {"email": "keep"}}',
                                  '{"redact_string": 5}', "x"]),
       request_json=st.one_of(st.just(EMPTY_REQUEST), st.text(max_size=40),
                              st.builds(lambda s, e: request((s, e, "person")),
                                        st.integers(0, 90), st.integers(0, 90))))
def test_no_input_fails_other_than_with_value_error(search, text, operators, request_json):
    # A ValueError is the only refusal, and only of input that is not valid:
    # valid operators (and, where a call takes one, the empty request) succeed.
    valid_operators = operators in VALID_OPERATORS
    for takes_request, call in (
        (False, lambda: search.redact_static_entities_json(text, operators)),
        (False, lambda: search.redact_static_entities(text, operators)),
        (True, lambda: search.redact_static_entities_with_caller_detections(text, request_json,
                                                                            operators)),
        (True, lambda: search.redact_static_entities_with_caller_detections_diagnostics_json(
            text, request_json, operators)),
    ):
        try:
            call()
        except ValueError as exc:
            assert not (valid_operators and (not takes_request or request_json == EMPTY_REQUEST)), exc


def test_lone_surrogate_text_is_an_encoding_error(search):
    with pytest.raises(UnicodeEncodeError) as info:
        search.redact_static_entities_json("a\ud800b", None)
    assert info.value.__notes__ == ["while processing 'full_text'"]


class LyingStr(str):
    def isascii(self):
        return not super().isascii()


# The text of the JSON form is read as UTF-8 in place when it is ASCII and
# from a copy the call drops once the entities are written otherwise: every
# kind of text, a str subclass that answers isascii() wrongly among them,
# gives the result of the form that reads the str's own UTF-8.
@pytest.mark.parametrize("text", [
    "Anna Berg wrote to anna@example.com.",
    "Zoë Ångström wrote to anna@example.com 😀 € 5.",
    "😀 Anna Berg, anna@example.com",
    LyingStr("Anna Berg wrote to anna@example.com."),
    LyingStr("Zoë Ångström wrote to anna@example.com 😀."),
    "",
])
def test_json_form_reads_every_kind_of_text_alike(search, text):
    out = search.redact_static_entities_json(text, None)
    envelope = search.redact_static_entities_summary_diagnostics_json(str(text), None)
    assert envelope.startswith('{"result":' + out + ',"diagnostics":')
    assert native.redact_static_entities_json(CONTACT_CONFIG, text, None) == out


# ---------------------------------------------------------------- large results

# Results of a MiB and more come back as the same str (equal, same hash, same
# length, same UTF-8) whatever their widest character and wherever that
# character stands.
LARGE = 1 << 20


@pytest.mark.parametrize("wide, where", [
    ("", "nowhere"), ("é", "start"), ("é", "end"), ("€", "middle"), ("€", "end"),
    ("😀", "start"), ("😀", "end"), ("é€😀", "spread"),
])
def test_large_results_are_the_decoded_str(wide, where):
    body = "plain text, " * (LARGE // 12 + 1)
    if where == "start":
        text = wide + body
    elif where == "end":
        text = body + wide
    elif where == "middle":
        text = body[: len(body) // 2] + wide + body[len(body) // 2:]
    elif where == "spread":
        text = body.replace("plain", wide * 2)
    else:
        text = body
    out = native.deanonymise(text, [])
    assert len(text.encode()) >= LARGE
    assert out == text and hash(out) == hash(text) and len(out) == len(text)
    assert out.encode() == text.encode()
    assert max(out) == max(text) and out[-1] == text[-1] and out[:3] == text[:3]


def test_a_large_redaction_result_reads_back(search):
    text = "Zoë Ångström wrote to anna@example.com 😀 und € 5. " * (LARGE // 40)
    out = search.redact_static_entities_json(text, None)
    assert len(out.encode()) >= LARGE
    result = json.loads(out)
    assert result["redaction"]["redacted_text"].count("😀") == LARGE // 40


# The JSON result of a large text is handed over in pieces as it is written;
# it is the same str, byte for byte, as the result the diagnostics form writes
# whole, and as the streaming form's, wherever the text's widest character
# first stands (each wider character than the str so far holds makes it wider).
@pytest.mark.parametrize("wide, where", [
    ("", "nowhere"), ("é", "start"), ("😀", "end"), ("€", "middle"), ("é€😀", "rising"),
])
def test_a_large_json_result_is_the_whole_result(search, wide, where):
    line = "Write to anna@example.com or call +44 020 555 0100, says Anna Berg.\n"
    lines = [line] * 4000
    if where == "start":
        lines[0] = wide + line
    elif where == "end":
        lines[-1] = line + wide
    elif where == "middle":
        lines[len(lines) // 2] = wide + " " + line
    elif where == "rising":
        for i, ch in enumerate(wide):
            lines[(i + 1) * len(lines) // 4] = f"Anna{ch} {line}"
    text = "".join(lines)
    out = search.redact_static_entities_json(text, None)
    assert len(out.encode()) > 4 * 64 * 1024
    envelope = search.redact_static_entities_summary_diagnostics_json(text, None)
    assert envelope.startswith('{"result":' + out + ',"diagnostics":')
    assert search.redact_static_entities_result_stream_json(text, lambda event: None, None) == out
    assert max(out) == max(text + "}")
    assert json.loads(out)["redaction"]["entity_count"] >= len(lines)


# A result handed over in pieces that begin with a byte-order mark (U+FEFF):
# each is a character of the str, none is taken for the order of the bytes
# after it.
def test_byte_order_marks_at_the_starts_of_pieces(search):
    text = "\ufeff" * 70000 + " anna@example.com \ufeff" + "\ufeff" * 70000
    out = search.redact_static_entities_json(text, None)
    envelope = search.redact_static_entities_summary_diagnostics_json(text, None)
    assert envelope.startswith('{"result":' + out + ',"diagnostics":')
    assert json.loads(out)["redaction"]["redacted_text"].count("\ufeff") == 140001


# One value written whole (an entity's text, its map entry) far longer than
# the pieces the result is handed over in, past ASCII: its piece is not held
# twice more as UTF-16 units beside the str. A fresh interpreter reports the
# peak growth of the call; the value's units alone would add two bytes per
# byte of the text.
ONE_LONG_VALUE = r"""
import json, sys
sys.path.insert(0, sys.argv[1])
import velkor_anonymize._native as native
from search_configs import regex_config
search = native.PreparedSearch(regex_config(("note", r"<<[^>]*>>")))
body = "Zo\u00eb \u00c5ngstr\u00f6m wrote \u20ac 5 " * (8 * 1024 * 1024 // 26)
text = "\u00e9 <<" + body + ">> end"
search.redact_static_entities_json("\u00e9 <<" + body[:1000] + ">>", None)
def status(key):
    return int(open("/proc/self/status").read().split(key + ":")[1].split()[0]) * 1024
before = status("VmRSS")
open("/proc/self/clear_refs", "w").write("5")  # the peak starts again from here
out = search.redact_static_entities_json(text, None)
grown = status("VmHWM") - before
result = json.loads(out)
assert result["resolved_entities"][0]["text"] == "<<" + body + ">>"
assert result["redaction"]["redaction_map"][0]["original"] == "<<" + body + ">>"
print(grown / len(text.encode()))
"""


@pytest.mark.skipif(not pathlib.Path("/proc/self/clear_refs").exists(), reason="needs Linux's clear_refs")
@pytest.mark.skipif(bool(os.environ.get("VK_SANITIZED")), reason="the sanitizers' own memory hides the peak")
def test_one_long_value_past_ascii_is_not_held_as_units(tmp_path):
    here = str(pathlib.Path(__file__).parent)
    out = subprocess.run([sys.executable, "-c", ONE_LONG_VALUE, here], capture_output=True, text=True,
                         check=True, cwd=str(tmp_path)).stdout
    assert float(out) < 7.7  # about 6.9 bytes per byte; 8.6 with the units held


# Many entities in a text past ASCII, whose result str takes two bytes a
# character: the call's UTF-8 copy of the text, the entity records and the
# redacted text each die while the str grows over them, the parts already
# written handed back as the writing passes them. A fresh interpreter reports
# the peak growth of the call; held whole until freed, they add about 0.7
# bytes per byte of the text.
MANY_ENTITIES = r"""
import json, sys
sys.path.insert(0, sys.argv[1])
import velkor_anonymize._native as native
from search_configs import regex_config
search = native.PreparedSearch(regex_config(("email", r"[a-z]+@example\.com")))
sentence = "Mail anna@example.com." + " Zo\u00eb paid \u20ac 5 to \u00c5ngstr\u00f6m." * 8 + "\n"
text = sentence * (8 * 1024 * 1024 // len(sentence.encode()))
search.redact_static_entities_json(sentence * 3000, None)
def status(key):
    return int(open("/proc/self/status").read().split(key + ":")[1].split()[0]) * 1024
before = status("VmRSS")
open("/proc/self/clear_refs", "w").write("5")  # the peak starts again from here
out = search.redact_static_entities_json(text, None)
grown = status("VmHWM") - before
result = json.loads(out)
assert len(result["resolved_entities"]) == text.count("\n")
assert result["redaction"]["redacted_text"] == text.replace("anna@example.com", "[EMAIL_1]")
print(grown / len(text.encode()))
"""


@pytest.mark.skipif(not pathlib.Path("/proc/self/clear_refs").exists(), reason="needs Linux's clear_refs")
@pytest.mark.skipif(bool(os.environ.get("VK_SANITIZED")), reason="the sanitizers' own memory hides the peak")
def test_written_parts_of_a_result_are_not_held_beside_the_str(tmp_path):
    here = str(pathlib.Path(__file__).parent)
    out = subprocess.run([sys.executable, "-c", MANY_ENTITIES, here], capture_output=True, text=True,
                         check=True, cwd=str(tmp_path)).stdout
    assert float(out) < 3.2  # about 2.85 bytes per byte; 3.5 with the parts held whole


# The large result str reserves address space far beyond its size for a
# moment; where that is refused (a limit on the address space, strict
# overcommit), the call still gives the whole result instead of a MemoryError.
ADDRESS_LIMITED = """
import resource, sys
import velkor_anonymize._native as native
sys.path.insert(0, sys.argv[1])
from search_configs import CONTACT_CONFIG
search = native.PreparedSearch(CONTACT_CONFIG)
text = "Write to anna@example.com or call +44 020 555 0100, says Anna Berg. \U0001F600\\n" * 2000
search.redact_static_entities_json(text, None)
with open("/proc/self/status") as status:
    size = next(int(line.split()[1]) * 1024 for line in status if line.startswith("VmSize"))
# Room for the call and its result several times over, not for the reserve.
resource.setrlimit(resource.RLIMIT_AS, (size + (64 << 20), size + (64 << 20)))
sys.stdout.buffer.write(search.redact_static_entities_json(text, None).encode())
"""


@pytest.mark.skipif(not sys.platform.startswith("linux"), reason="address-space limit and /proc are Linux's")
def test_a_large_json_result_under_an_address_space_limit(search, tmp_path):
    # Run outside the source tree, whose package folder has no compiled module.
    child = subprocess.run([sys.executable, "-c", ADDRESS_LIMITED, str(pathlib.Path(__file__).parent)],
                           capture_output=True, timeout=600, check=False, cwd=tmp_path)
    assert child.returncode == 0, child.stderr.decode(errors="replace")[-2000:]
    text = "Write to anna@example.com or call +44 020 555 0100, says Anna Berg. \U0001F600\n" * 2000
    assert child.stdout.decode() == search.redact_static_entities_json(text, None)


def json_and_record(search, text, operators):
    """The JSON result, parsed once checked to be the result the diagnostics
    form writes from whole records, and the object form's result."""
    out = search.redact_static_entities_json(text, operators)
    envelope = search.redact_static_entities_summary_diagnostics_json(text, operators)
    assert envelope.startswith('{"result":' + out + ',"diagnostics":')
    return json.loads(out), search.redact_static_entities(text, operators)


# Many findings of several labels under each kind of operator, with
# non-ASCII text around them: the JSON result (written from compact records
# of the findings) is the result the diagnostics form writes from whole
# records, and holds the entities and redacted text of the object form.
@pytest.mark.parametrize("operators", [
    None,
    '{"operators": {"email": "redact"}, "redact_string": "<é>"}',
    '{"operators": {"email": "keep", "phone": {"type": "mask", "masking_character": "•", '
    '"characters_to_mask": 3, "direction": "end"}}}',
])
def test_a_result_of_many_findings_is_the_whole_result(search, operators):
    lines = [f"Zoë {i}: write to anna{i % 50}@example.com or call +44 020 555 {i % 10000:04d}, "
             f"says Anna Berg €.\n" for i in range(3000)]
    result, record = json_and_record(search, "".join(lines), operators)
    assert [(e["label"], e["text"], e["score"]) for e in result["resolved_entities"]] == \
        [(e.label, e.text, e.score) for e in record.resolved_entities]
    assert result["redaction"]["redacted_text"] == record.redaction.redacted_text
    assert len(result["resolved_entities"]) >= 2 * len(lines)


# Maps of thousands of entries, each operator kind among them, whose
# originals need escapes (quotes, backslashes, control characters) and are
# not ASCII: the JSON result, written in pieces, holds the maps the
# diagnostics form writes from whole records and the object form returns.
QUOTED = ("quoted", r'K[^K\n]{1,40}Z')
MAP_OPERATORS = ('{"operators": {"email": "keep", "person": "redact", "phone": {"type": "mask", '
                 '"masking_character": "*", "characters_to_mask": 4, "direction": "start"}}}')


def test_large_maps_of_every_operator_are_the_whole_result():
    search = native.PreparedSearch(regex_config(EMAIL, PHONE, NAME, QUOTED))
    lines = [f'{i}: K"Zo\\ë\t{i}\x01 😀 \\"Z anna{i}@example.com +44 020 555 {i % 10000:04d} '
             f'Anna Berg\n' for i in range(4000)]
    result, whole = json_and_record(search, "".join(lines), MAP_OPERATORS)
    redaction, record = result["redaction"], whole.redaction
    assert [(e["placeholder"], e["original"]) for e in redaction["redaction_map"]] == \
        [(e.placeholder, e.original) for e in record.redaction_map]
    assert [(e["placeholder"], e["operator"]) for e in redaction["operator_map"]] == \
        [(e.placeholder, e.operator) for e in record.operator_map]
    assert {e["operator"] for e in redaction["operator_map"]} == {"replace", "keep", "redact", "mask"}
    assert len(redaction["redaction_map"]) >= len(lines)
    assert any('\\"' in e["original"] and "\x01" in e["original"] for e in redaction["redaction_map"])



# A large text's JSON result, written in pieces while the call's own copy
# of the text (a text that is not ASCII) and the redacted text are let go:
# every entity's text and the whole redacted text come out as the
# diagnostics form writes them, with characters of every width, escapes
# across pieces and replacements longer than a piece.
LONG_REDACTION = '{"operators": {"email": "redact"}, "redact_string": "<\\"é\\\\' + "x" * 70000 + '>"}'


@pytest.mark.parametrize("wide, operators, every", [
    ("", None, 1),
    ("é", None, 1),
    ("😀", None, 1),
    ('€"\\\t\x01', None, 1),
    ("ß", LONG_REDACTION, 997),
])
def test_a_large_result_written_in_pieces(search, wide, operators, every):
    count = examples(40000)
    lines = [f"{wide} {i}: Anna Berg wrote " + (f"to anna{i % 97}@example.com{wide}\n" if i % every == 0
                                                 else f"nothing {wide}.\n") for i in range(count)]
    text = "".join(lines)
    assert len(text.encode()) > (1 << 20) * count // 40000
    out = search.redact_static_entities_json(text, operators)
    envelope = search.redact_static_entities_summary_diagnostics_json(text, operators)
    assert envelope.startswith('{"result":' + out + ',"diagnostics":')
    result = json.loads(out)
    assert len(result["resolved_entities"]) >= count // every
    # The text's UTF-16 form made once: an entity's slice of it is its text.
    units = text.encode("utf-16-le")
    for e in result["resolved_entities"]:
        assert units[2 * e["start"]:2 * e["end"]].decode("utf-16-le") == e["text"]
    if operators is None:
        pairs = [(p["placeholder"], p["original"]) for p in result["redaction"]["redaction_map"]]
        assert native.deanonymise(result["redaction"]["redacted_text"], pairs) == text
    else:
        assert result["redaction"]["redacted_text"].count("x" * 70000) == count // every + 1
