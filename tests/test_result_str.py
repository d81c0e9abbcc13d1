"""The JSON result of a large text is handed to Python as a str built piece
by piece: it must hold the same characters as the result objects report, and
be a str in its canonical form whatever its widest character is and wherever
that character stands (a str stored wider than its characters need compares
unequal to an equal one stored canonically)."""
import json

import pytest

import velkor_anonymize._native as native
from search_configs import CONTACT_CONFIG

# About 34 bytes of text and 150 bytes of JSON a sentence: 4,000 sentences
# make a result of many pieces.
SENTENCE = "Write to anna{}@example.com now. "
COUNT = 4000


@pytest.fixture(scope="module")
def search():
    return native.PreparedSearch(CONTACT_CONFIG)


def sentences(first=0, count=COUNT):
    return "".join(SENTENCE.format(i) for i in range(first, first + count))


WIDEST = {"ascii": "~", "latin-1": "\u00ff", "bmp": "\u20ac", "astral": "\U0001F600"}
PLACES = {
    "first": lambda c: c + sentences(),
    "middle": lambda c: sentences(0, COUNT // 2) + c + sentences(COUNT // 2, COUNT // 2),
    "last": lambda c: sentences() + c,
    # Only in one entity's text, near the end of the entity list.
    "entity": lambda c: sentences(0, COUNT - 3) + f"Write to ann{c}a@example.com now. " + sentences(COUNT - 3, 3),
}


@pytest.mark.parametrize("place", sorted(PLACES))
@pytest.mark.parametrize("width", sorted(WIDEST))
def test_large_json_result_is_canonical_and_matches_the_objects(search, width, place):
    char = WIDEST[width]
    text = PLACES[place](char)
    out = search.redact_static_entities_json(text, None)
    assert len(out.encode()) > 4 * 262_144
    assert max(map(ord, out)) == ord(char)
    canonical = out.encode().decode()
    assert out == canonical and hash(out) == hash(canonical)
    parsed = json.loads(out)
    as_object = search.redact_static_entities(text, None)
    assert parsed["redaction"]["redacted_text"] == as_object.redaction.redacted_text
    assert [(e["label"], e["text"]) for e in parsed["resolved_entities"]] == \
        [(e.label, e.text) for e in as_object.resolved_entities]
    assert len(parsed["resolved_entities"]) >= COUNT


@pytest.mark.parametrize("text", ["", "x", "\u00ff", "\U0001F600", "mail anna@example.com \u20ac"])
def test_small_json_result_is_canonical(search, text):
    out = search.redact_static_entities_json(text, None)
    assert out == out.encode().decode()
    redacted = search.redact_static_entities(text, None).redaction.redacted_text
    assert json.loads(out)["redaction"]["redacted_text"] == redacted
