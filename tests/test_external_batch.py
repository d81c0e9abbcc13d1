"""External detection batches: the limits text and conversion into caller-detection requests."""
import hashlib
import json

import pytest

from velkor_anonymize import _native

DOC = "Ann 😀 Berg"  # the emoji is 4 UTF-8 bytes, 2 UTF-16 units, 1 code point


def batch(text=DOC, unit="utf8-byte", detections=(), label_map=None, **over):
    value = {
        "version": 1,
        "document": {"sha256": hashlib.sha256(text.encode()).hexdigest()},
        "offsetUnit": unit,
        "provider": {"id": "acme", "name": "Acme NER", "version": "1.0"},
        "labelMap": label_map if label_map is not None else [{"providerLabel": "PER", "entityLabel": "person"}],
        "detections": list(detections),
    }
    value.update(over)
    return json.dumps(value)


def test_limits_json_is_exact():
    assert _native.external_detection_limits_json() == (
        '{"batchMaxBytes":16777216,"documentMaxBytes":67108864,"maxDetections":100000,'
        '"maxLabelMappings":4096,"maxMetadataBytes":256,"providerIdMaxBytes":128}'
    )


@pytest.mark.parametrize(
    "unit,start,end",
    [("utf8-byte", 9, 13), ("utf16-code-unit", 7, 11), ("unicode-code-point", 6, 10)],
)
def test_every_offset_unit_converts_to_code_points(unit, start, end):
    det = {"id": "d1", "start": start, "end": end, "label": "PER", "score": 0.75}
    out = json.loads(_native.convert_external_detection_batch(DOC.encode(), batch(unit=unit, detections=[det])))
    assert out == {
        "version": 2,
        "detections": [
            {"start": 6, "end": 10, "label": "person", "score": 0.75, "provider_id": "acme", "detection_id": "d1"}
        ],
    }
    assert DOC[6:10] == "Berg"


PREFIX = "External detection batch is invalid: "


@pytest.mark.parametrize(
    "document,batch_json,message",
    [
        (b"\xff", batch(), "document is not valid UTF-8"),
        (DOC.encode(), "{", "JSON contract: EOF while parsing an object at line 1 column 1"),
        (DOC.encode(), batch(version=2), "unsupported version 2; expected 1"),
        (DOC.encode(), batch(document={"sha256": "AB" * 32}), "document.sha256 must be 64 lowercase hexadecimal characters"),
        (DOC.encode(), batch(document={"sha256": "ab" * 32}), "document.sha256 does not match input bytes"),
        (
            DOC.encode(),
            batch(detections=[{"id": "d1", "start": 1, "end": 2, "label": "ORG", "score": 0.5}]),
            "detections[0].label has no labelMap entry",
        ),
        (
            DOC.encode(),
            batch(detections=[{"id": "d1", "start": 5, "end": 6, "label": "PER", "score": 0.5}]),
            "offset is not on a valid text boundary",
        ),
        (
            DOC.encode(),
            batch(detections=[{"id": "d1", "start": 2, "end": 2, "label": "PER", "score": 0.5}]),
            "detections[0] span start must be less than end",
        ),
    ],
)
def test_invalid_batches_are_rejected_with_their_message(document, batch_json, message):
    with pytest.raises(ValueError) as info:
        _native.convert_external_detection_batch(document, batch_json)
    assert info.value.args == (PREFIX + message,)


def test_limits_are_checked_before_the_work():
    many = [{"providerLabel": f"L{i}", "entityLabel": "x"} for i in range(4097)]
    with pytest.raises(ValueError, match="labelMap exceeds entry limit"):
        _native.convert_external_detection_batch(DOC.encode(), batch(label_map=many))
    dets = [["d", 0, 1, "PER", 0.5]] * 100001
    with pytest.raises(ValueError, match="detections exceeds entry limit"):
        _native.convert_external_detection_batch(DOC.encode(), batch(detections=dets))


def test_oversized_inputs_fail_before_reading():
    with pytest.raises(ValueError, match="document exceeds byte limit"):
        _native.convert_external_detection_batch(b" " * (67108864 + 1), "{}")
    with pytest.raises(ValueError, match="batch exceeds byte limit"):
        _native.convert_external_detection_batch(b"", " " * (16777216 + 1))
