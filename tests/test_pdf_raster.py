"""Raster rewrite: a PDF rebuilt from the caller's rendered pages as an
image-only PDF with the detected regions filled, re-read with pikepdf; every
contract check in its order, the detection mapping and its refusals."""
import hashlib
import io
import json
import math
import re
import zlib

import pikepdf
import pytest

from pdf_builders import pdf, stream
from velkor_anonymize import _native

PROVIDER = {"providerId": "scanner-7", "rendererName": "render", "rendererVersion": "1.2",
            "ocrName": "ocr", "ocrVersion": "5.0", "ocrLanguage": "eng"}
LIMITATION = ("Structure and pixel rewrite verification does not prove OCR or detector recall and does not "
              "certify that the output is PII-free.")
HIDDEN = b"HIDDEN-ACCOUNT-4711"

# A 612 x 792 point page rendered at a quarter of a pixel per point.
WIDTH_PT, HEIGHT_PT = 612.0, 792.0
WIDTH_PX, HEIGHT_PX = 153, 198

PAGE_TEXTS = ["Call Alice Smith now", "IBAN DE44 and Bob"]


def sha(data):
    return hashlib.sha256(data).hexdigest()


def source_document(page_count=2):
    """Pages whose content streams hold text, one page's in invisible render
    mode: none of it may reach the output."""
    kids = b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(page_count))
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [" + kids + b"] /Count %d >>" % page_count,
               99: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
    for i in range(page_count):
        objects[3 + 2 * i] = (b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R "
                              b"/Resources << /Font << /F1 99 0 R >> >> >>" % (4 + 2 * i))
        text = HIDDEN if i == 0 else b"Visible page %d" % i
        objects[4 + 2 * i] = stream(b"", b"BT /F1 12 Tf 3 Tr 100 700 Td (" + text + b") Tj ET")
    return pdf(objects)


def glyph_box(index, line=0):
    """The box of character `index` on text line `line`: 6 points wide, 12 high."""
    left = 100.0 + 6.0 * index
    bottom = 700.0 - 20.0 * line
    return (left, bottom, left + 6.0, bottom + 12.0)


def glyph(start, end, box, source="embedded-text"):
    left, bottom, right, top = box
    return {"start": start, "end": end, "bounds": {"left": left, "bottom": bottom, "right": right, "top": top},
            "source": source}


def observation(index, text, glyphs=None, **changes):
    """A fully observed page with one glyph per character (white space too)."""
    if glyphs is None:
        glyphs = [glyph(k, k + 1, glyph_box(k)) for k in range(len(text))]
    record = {"pageIndex": index, "widthPoints": WIDTH_PT, "heightPoints": HEIGHT_PT, "text": text,
              "glyphs": glyphs, "rendered": True, "textLayer": "complete", "ocr": "complete", "imageCount": 0}
    record.update(changes)
    return record


def pixels(index, width=WIDTH_PX, height=HEIGHT_PX):
    """A picture in which no two neighbouring pixels are equal."""
    out = bytearray(width * height * 3)
    for y in range(height):
        for x in range(width):
            at = (y * width + x) * 3
            out[at:at + 3] = bytes(((x * 7 + index) % 256, (y * 5) % 256, (x + y * 3 + 100 * index) % 256))
    return bytes(out)


def page_entry(obs, buffer, detections=(), width=WIDTH_PX, height=HEIGHT_PX):
    return {"observation": obs, "widthPixels": width, "heightPixels": height, "pixelSha256": sha(buffer),
            "detections": [{"start": s, "end": e} for s, e in detections]}


def request(document, pages, fill=(0, 0, 0), provider=None, version=1):
    return json.dumps({"contractVersion": version, "sourceSha256": sha(document),
                       "provider": provider or PROVIDER, "fillRgb": list(fill), "pages": pages})


class Job:
    """A valid rewrite of the two-page document: Alice Smith on page 0, the
    IBAN fragment and Bob on page 1."""

    def __init__(self):
        self.document = source_document()
        self.buffers = [pixels(0), pixels(1)]
        self.detections = [[(5, 16)], [(5, 9), (14, 17)]]
        self.pages = [page_entry(observation(i, PAGE_TEXTS[i]), self.buffers[i], self.detections[i])
                      for i in range(2)]
        self.fill = (255, 0, 16)

    def request(self, **kwargs):
        return request(self.document, self.pages, fill=kwargs.pop("fill", self.fill), **kwargs)

    def run(self, **kwargs):
        return _native.rewrite_pdf_raster_from_detections_json(self.document, self.request(**kwargs), self.buffers)


def refusal(document, request_json, buffers):
    with pytest.raises(ValueError) as caught:
        _native.rewrite_pdf_raster_from_detections_json(document, request_json, buffers)
    return str(caught.value)


# ---------------------------------------------------------------- the expected picture, computed apart

def pixel_region(box, width_px=WIDTH_PX, height_px=HEIGHT_PX, width_pt=WIDTH_PT, height_pt=HEIGHT_PT):
    """One pixel beyond the glyph box on every side, clipped to the picture,
    rows counted from the top."""
    left_pt, bottom_pt, right_pt, top_pt = box
    left = math.floor(left_pt / width_pt * width_px)
    right = math.ceil(right_pt / width_pt * width_px) + 1
    top = math.floor((height_pt - top_pt) / height_pt * height_px)
    bottom = math.ceil((height_pt - bottom_pt) / height_pt * height_px) + 1
    return (max(left - 1, 0), max(top - 1, 0), min(right, width_px), min(bottom, height_px))


def regions_of(obs, detections):
    regions = set()
    for start, end in detections:
        for g in obs["glyphs"]:
            if g["start"] < end and g["end"] > start:
                b = g["bounds"]
                regions.add(pixel_region((b["left"], b["bottom"], b["right"], b["top"])))
    return regions


def filled(buffer, regions, fill, width=WIDTH_PX):
    out = bytearray(buffer)
    for left, top, right, bottom in regions:
        for y in range(top, bottom):
            for x in range(left, right):
                out[(y * width + x) * 3:(y * width + x) * 3 + 3] = bytes(fill)
    return bytes(out)


# ---------------------------------------------------------------- a full rewrite

def test_two_page_rewrite_is_image_only_with_exactly_the_mapped_regions_filled():
    job = Job()
    output, report = job.run()
    assert isinstance(output, bytes) and isinstance(report, str)

    regions = [regions_of(job.pages[i]["observation"], job.detections[i]) for i in range(2)]
    # Alice Smith: 11 glyphs (the blank too: it has a box); IBAN-fragment and Bob: 4 + 3.
    assert [len(r) for r in regions] == [11, 7]
    expected_pictures = [filled(job.buffers[i], regions[i], job.fill) for i in range(2)]

    # Exactly 3N + 3 objects: catalog, page tree, three per page, the
    # cross-reference stream.
    assert len(re.findall(rb"(?m)^\d+ 0 obj$", output)) == 9
    with pikepdf.open(io.BytesIO(output)) as doc:
        assert len(doc.objects) == 9
        assert doc.check_pdf_syntax() == []
        assert len(doc.pages) == 2
        assert doc.pdf_version == "1.7"
        assert doc.trailer.Root.objgen == (2, 0)
        assert doc.Root.Pages.objgen == (1, 0)
        assert len(doc.docinfo.keys()) == 0
        for i, page in enumerate(doc.pages):
            assert page.objgen == (5 + 3 * i, 0)
            assert [float(v) for v in page.MediaBox] == [0, 0, 612, 792]
            assert list(page.Resources.keys()) == ["/XObject"]
            image = page.Resources.XObject.Im0
            assert image.objgen == (3 + 3 * i, 0)
            assert (int(image.Width), int(image.Height), str(image.ColorSpace), int(image.BitsPerComponent),
                    str(image.Filter)) == (WIDTH_PX, HEIGHT_PX, "/DeviceRGB", 8, "/FlateDecode")
            assert image.read_bytes() == expected_pictures[i]
            assert page.Contents.objgen == (4 + 3 * i, 0)
            assert page.Contents.read_raw_bytes() == b"q\n612 0 0 792 0 0 cm\n/Im0 Do\nQ"
            operators = [str(op) for _, op in pikepdf.parse_content_stream(page)]
            assert operators == ["q", "cm", "Do", "Q"]

    # No text operator, font or source content anywhere, compressed or not.
    assert HIDDEN not in output and b"Font" not in output and b"Helvetica" not in output
    for body in re.findall(rb"stream\n(.*?)\nendstream", output, re.S):
        try:
            body = zlib.decompress(body)
        except zlib.error:
            pass
        assert HIDDEN not in body and b"BT" not in body.split()

    assert report == (
        '{"contractVersion":1,"pageCount":2,"sourceSha256":"%s","outputSha256":"%s","provider":'
        '{"providerId":"scanner-7","rendererName":"render","rendererVersion":"1.2","ocrName":"ocr",'
        '"ocrVersion":"5.0","ocrLanguage":"eng"},"detectionCount":3,"mappedRegionCount":18,'
        '"structurePixelRewriteVerified":true,"providerAssertedCoverage":"complete-rendering-and-ocr-observation",'
        '"piiCleanGuaranteed":false,"limitation":"%s"}' % (sha(job.document), sha(output), LIMITATION))


def test_fill_touches_only_region_pixels_and_reaches_one_pixel_beyond_each_glyph():
    job = Job()
    output, _ = job.run()
    with pikepdf.open(io.BytesIO(output)) as doc:
        picture = doc.pages[0].Resources.XObject.Im0.read_bytes()
    before = job.buffers[0]
    changed = {((i // 3) % WIDTH_PX, (i // 3) // WIDTH_PX) for i in range(len(before)) if picture[i] != before[i]}
    # Glyphs 5..16 of line 0: x from 130 to 196 points, y from 700 to 712.
    # At 0.25 pixel per point: columns 32..49 and rows 20..23, widened by one
    # pixel on every side.
    xs = sorted({x for x, _ in changed})
    ys = sorted({y for _, y in changed})
    assert (xs[0], xs[-1], ys[0], ys[-1]) == (31, 49, 19, 23)
    assert all(picture[(y * WIDTH_PX + x) * 3:(y * WIDTH_PX + x) * 3 + 3] == b"\xff\x00\x10"
               for x in range(31, 50) for y in range(19, 24))


def test_rewrite_is_deterministic_and_the_report_hashes_the_output():
    first = Job().run()
    second = Job().run()
    assert first == second
    assert json.loads(first[1])["outputSha256"] == sha(first[0])


def test_page_without_detections_keeps_its_pixels_and_a_black_fill_is_exact():
    job = Job()
    job.pages[1]["detections"] = []
    output, report = job.run(fill=(0, 0, 0))
    with pikepdf.open(io.BytesIO(output)) as doc:
        assert doc.pages[1].Resources.XObject.Im0.read_bytes() == job.buffers[1]
        regions = regions_of(job.pages[0]["observation"], job.detections[0])
        assert doc.pages[0].Resources.XObject.Im0.read_bytes() == filled(job.buffers[0], regions, (0, 0, 0))
    assert json.loads(report)["detectionCount"] == 1


def test_document_without_pages_gives_three_objects():
    document = pdf({1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [] /Count 0 >>"})
    output, report = _native.rewrite_pdf_raster_from_detections_json(document, request(document, []), [])
    assert len(re.findall(rb"(?m)^\d+ 0 obj$", output)) == 3
    with pikepdf.open(io.BytesIO(output)) as doc:
        assert len(doc.objects) == 3
        assert len(doc.pages) == 0 and int(doc.Root.Pages.Count) == 0
    parsed = json.loads(report)
    assert (parsed["pageCount"], parsed["detectionCount"], parsed["mappedRegionCount"]) == (0, 0, 0)


def test_fractional_page_size_is_written_as_the_shortest_float():
    document = pdf({1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                    3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595.2756 841.8898] >>"})
    buffer = pixels(0, 595, 842)
    obs = observation(0, "", glyphs=[], widthPoints=595.2756, heightPoints=841.8898)
    output, _ = _native.rewrite_pdf_raster_from_detections_json(
        document, request(document, [page_entry(obs, buffer, width=595, height=842)]), [buffer])
    assert b"595.2756 0 0 841.8898 0 0 cm" in output
    assert b"/MediaBox [0 0 595.2756 841.8898]" in output


def test_two_detections_over_one_glyph_make_one_region():
    job = Job()
    text = "ab"
    obs = observation(0, text, glyphs=[glyph(0, 2, glyph_box(0))])
    job.pages[0] = page_entry(obs, job.buffers[0], [(0, 1), (1, 2)])
    report = json.loads(job.run()[1])
    assert (report["detectionCount"], report["mappedRegionCount"]) == (4, 8)


# ---------------------------------------------------------------- arguments

@pytest.mark.parametrize("value", ["page", (b for b in [b""]), [bytearray(b"x")], [b"", "x"], 7])
def test_page_pixels_must_be_a_sequence_of_bytes(value):
    job = Job()
    with pytest.raises(TypeError) as caught:
        _native.rewrite_pdf_raster_from_detections_json(job.document, job.request(), value)
    assert "page_pixels" in str(caught.value) + "".join(getattr(caught.value, "__notes__", []))


def test_page_pixels_accepts_a_tuple_and_bytes_subclasses():
    class Pixels(bytes):
        pass

    job = Job()
    output, _ = _native.rewrite_pdf_raster_from_detections_json(
        job.document, job.request(), tuple(Pixels(b) for b in job.buffers))
    assert output.startswith(b"%PDF-1.7\n")


# ---------------------------------------------------------------- contract checks, in their order

def mutated(mutate):
    job = Job()
    parsed = json.loads(job.request())
    mutate(parsed)
    return job, json.dumps(parsed)


def test_request_size_limit_counts_utf8_bytes():
    job = Job()
    padded = job.request() + " " * (67_108_864 - len(job.request()))
    assert len(padded.encode()) == 67_108_864
    assert _native.rewrite_pdf_raster_from_detections_json(job.document, padded, job.buffers)[0]
    # One byte more fails before the JSON is read, even when the JSON is bad.
    assert refusal(job.document, "x" * 67_108_865, job.buffers) == \
        "limit-exceeded: PDF raster request JSON exceeds its byte limit"
    assert refusal(job.document, "é" * 33_554_433, job.buffers) == \
        "limit-exceeded: PDF raster request JSON exceeds its byte limit"


@pytest.mark.parametrize("text, message", [
    ("", "EOF while parsing a value at line 1 column 0"),
    ('{"contractVersion":256}', "invalid value: integer `256`, expected u8 at line 1 column 22"),
    ('{"contractVersion":1}', "missing field `sourceSha256` at line 1 column 21"),
    ("[1]", "invalid length 1, expected"),
])
def test_json_failures_carry_the_reader_text(text, message):
    job = Job()
    got = refusal(job.document, text, job.buffers)
    assert got.startswith("invalid-contract: PDF raster contract is invalid: " + message)


def test_unknown_and_duplicate_keys_are_refused():
    job = Job()
    body = job.request()
    assert "unknown field `extra`" in refusal(job.document, body[:-1] + ',"extra":1}', job.buffers)
    assert "duplicate field `fillRgb`" in refusal(job.document, body[:-1] + ',"fillRgb":[0,0,0]}', job.buffers)


def test_array_form_of_the_request_reads_the_same():
    job = Job()
    parsed = json.loads(job.request())
    as_array = json.dumps([parsed[k] for k in ["contractVersion", "sourceSha256", "provider", "fillRgb", "pages"]])
    assert _native.rewrite_pdf_raster_from_detections_json(job.document, as_array, job.buffers) == job.run()


def test_contract_version_then_source_digest():
    job, text = mutated(lambda r: r.update(contractVersion=2, sourceSha256="0" * 64))
    assert refusal(job.document, text, job.buffers) == "invalid-contract: unsupported PDF raster contract version"
    job, text = mutated(lambda r: r.update(sourceSha256=r["sourceSha256"].upper()))
    assert refusal(job.document, text, job.buffers) == "invalid-contract: PDF raster source digest does not match"


LABELS = [("providerId", "provider id"), ("rendererName", "renderer name"), ("rendererVersion", "renderer version"),
          ("ocrName", "OCR name"), ("ocrVersion", "OCR version"), ("ocrLanguage", "OCR language")]


@pytest.mark.parametrize("key, label", LABELS)
@pytest.mark.parametrize("value, kind", [
    (" scanner", "trim"), ("scanner ", "trim"), ("", "trim"), ("x" * 257, "trim"), ("é" * 129, "trim"),
    ("\u3000x", "trim"), ("x\u0085", "trim"), ("a\tb", "control"), ("a\u0085b", "control"), ("a\x7fb", "control"),
    ("a\u009fb", "control"),
])
def test_provider_strings_are_trimmed_and_free_of_controls(key, label, value, kind):
    job, text = mutated(lambda r: r["provider"].update({key: value}))
    expected = (f"invalid-contract: PDF raster {label} must be trimmed and contain 1..=256 UTF-8 bytes"
                if kind == "trim" else f"invalid-contract: PDF raster {label} must not contain control characters")
    assert refusal(job.document, text, job.buffers) == expected


def test_provider_strings_are_checked_in_order_each_fully_before_the_next():
    job, text = mutated(lambda r: r["provider"].update(providerId="a\tb", rendererName=" x"))
    assert refusal(job.document, text, job.buffers).endswith("provider id must not contain control characters")
    job, text = mutated(lambda r: r["provider"].update(rendererVersion="x\x01", ocrName=""))
    assert refusal(job.document, text, job.buffers).endswith("renderer version must not contain control characters")


@pytest.mark.parametrize("language, accepted", [
    ("eng", True), ("pt_BR", True), ("zh-Hans", True), ("tessdata.best", True), ("x" * 256, True),
    ("eng+deu", False), ("eng deu", False), ("日本", False), ("eng/deu", False),
])
def test_ocr_language_names_one_pack(language, accepted):
    job = Job()
    provider = dict(PROVIDER, ocrLanguage=language, rendererName="x" * 256)
    if accepted:
        report = json.loads(_native.rewrite_pdf_raster_from_detections_json(
            job.document, job.request(provider=provider), job.buffers)[1])
        assert report["provider"]["ocrLanguage"] == language
    else:
        assert refusal(job.document, job.request(provider=provider), job.buffers) == \
            "invalid-contract: PDF raster OCR language must name one explicit language pack"


def test_unreadable_source_is_rejected_with_the_loader_message():
    document = b"%PDF-1.7\nnot a pdf"
    got = refusal(document, request(document, []), [])
    assert got.startswith("source-rejected: PDF document is invalid or exceeds decompression limits: ")


def test_encrypted_source_is_rejected():
    document = pikepdf.new()
    document.add_blank_page(page_size=(612, 792))
    out = io.BytesIO()
    document.save(out, encryption=pikepdf.Encryption(owner="owner", user="", R=4))
    data = out.getvalue()
    buffer = pixels(0)
    text = request(data, [page_entry(observation(0, "", glyphs=[]), buffer)])
    assert refusal(data, text, [buffer]) == \
        "source-rejected: encrypted PDFs are not supported by raster anonymization"


def test_every_source_page_exactly_once():
    job = Job()
    assert refusal(job.document, request(job.document, job.pages[:1]), job.buffers[:1]) == \
        "invalid-contract: PDF raster contract must contain every source page exactly once"
    three = source_document(3)
    assert refusal(three, request(three, job.pages), job.buffers) == \
        "invalid-contract: PDF raster contract must contain every source page exactly once"


ORDER = "invalid-contract: PDF raster observations must be in source order with complete rendering and OCR"
DIMENSIONS = "invalid-contract: PDF raster page dimensions are invalid"
SCALE = "invalid-contract: PDF raster page pixels must use the same horizontal and vertical scale"


@pytest.mark.parametrize("mutate, message", [
    (lambda p: p.reverse(), ORDER),
    (lambda p: p[1]["observation"].update(ocr="partial"), ORDER),
    (lambda p: p[1]["observation"].update(rendered=False), ORDER),
    (lambda p: p[0]["observation"].update(pageIndex=1), ORDER),
    (lambda p: p[1].update(widthPixels=0), DIMENSIONS),
    (lambda p: p[1].update(heightPixels=0), DIMENSIONS),
    (lambda p: p[1]["observation"].update(widthPoints=0.0), DIMENSIONS),
    (lambda p: p[1]["observation"].update(heightPoints=-1.0), DIMENSIONS),
    (lambda p: p[1].update(heightPixels=199), SCALE),
])
def test_page_entry_checks(mutate, message):
    job = Job()
    mutate(job.pages)
    assert refusal(job.document, job.request(), job.buffers) == message


def test_scale_tolerance_is_a_thousandth_of_the_larger_scale():
    job = Job()
    for height, passes in [(1584, True), (1585, True), (1586, False)]:
        job.pages[0].update(widthPixels=1224, heightPixels=height)
        got = refusal(job.document, job.request(), [])
        # Passing the scale check leads on to the pixel buffer count.
        assert got == ("invalid-contract: PDF raster pixel buffers must match the page contract" if passes else SCALE)


def test_text_layer_is_not_restricted_by_the_contract():
    job = Job()
    obs = job.pages[1]["observation"]
    obs.update(textLayer="partial", glyphs=[glyph(k, k + 1, glyph_box(k), "ocr") for k in range(len(obs["text"]))])
    assert job.run()[0]


def test_detection_count_of_one_page_is_checked_with_the_page_entries():
    job = Job()
    job.pages[1]["detections"] = [{"start": 0, "end": 1}] * 1_000_001
    job.pages[0]["observation"]["ocr"] = "partial"  # an earlier page fails first
    assert refusal(job.document, job.request(), job.buffers) == ORDER
    job.pages[0]["observation"]["ocr"] = "complete"
    assert refusal(job.document, job.request(), []) == \
        "limit-exceeded: PDF raster page contains too many detections or glyphs"


def test_detection_total_over_all_pages():
    job = Job()
    # Bad digests stop the rewrite right after the aggregate check.
    for page in job.pages:
        page["pixelSha256"] = "0" * 64
    job.pages[0]["detections"] = [{"start": 0, "end": 1}] * 500_000
    job.pages[1]["detections"] = [{"start": 0, "end": 1}] * 500_000
    assert refusal(job.document, job.request(), job.buffers) == \
        "invalid-contract: PDF raster page digest does not match"
    job.pages[1]["detections"].append({"start": 0, "end": 1})
    assert refusal(job.document, job.request(), job.buffers) == \
        "limit-exceeded: PDF raster pixels or detections exceed their aggregate limit"


def test_second_load_checks_observations_against_the_document():
    job = Job()
    job.pages[1]["observation"]["widthPoints"] = 612.26
    job.pages[1]["widthPixels"] = 153
    assert refusal(job.document, job.request(), []) == \
        "invalid-contract: PDF observed page dimensions must match effective page geometry within 0.25 points"
    job = Job()
    job.pages[0]["observation"]["glyphs"].pop()
    assert refusal(job.document, job.request(), []) == (
        "invalid-contract: PDF complete text layers require embedded-text glyph spans to cover all observed "
        "text exactly")
    job = Job()
    job.pages[0]["observation"]["widthPoints"] = 612.25
    job.pages[0]["pixelSha256"] = "0" * 64
    assert refusal(job.document, job.request(), job.buffers) == \
        "invalid-contract: PDF raster page digest does not match"


def test_pixel_buffers_count_and_lengths():
    job = Job()
    for buffers in [[], job.buffers[:1], job.buffers + [b""]]:
        assert refusal(job.document, job.request(), buffers) == \
            "invalid-contract: PDF raster pixel buffers must match the page contract"
    bad_length = "limit-exceeded: PDF raster page pixels exceed limits or have an invalid RGB8 length"
    assert refusal(job.document, job.request(), [job.buffers[0], job.buffers[1][:-1]]) == bad_length
    assert refusal(job.document, job.request(), [job.buffers[0] + b"\0", job.buffers[1]]) == bad_length


def test_page_digest_is_checked_page_by_page():
    job = Job()
    job.pages[1]["pixelSha256"] = job.pages[1]["pixelSha256"].upper()
    assert refusal(job.document, job.request(), job.buffers) == \
        "invalid-contract: PDF raster page digest does not match"
    # Page 0 is mapped before page 1's digest is looked at.
    job.pages[0]["detections"] = [{"start": 0, "end": 0}]
    assert refusal(job.document, job.request(), job.buffers) == "invalid-contract: PDF raster detection span is empty"


# ---------------------------------------------------------------- detection mapping

SPLITS = "invalid-contract: PDF raster detection splits a UTF-16 character"
EMPTY = "invalid-contract: PDF raster detection span is empty"
ORDERED = "invalid-contract: PDF raster detections must be ordered and non-overlapping"
UNMAPPED = "invalid-contract: PDF raster detection is not fully mapped to observed glyph geometry"


def map_one_page(text, glyphs, detections, text_layer="partial"):
    document = source_document(1)
    buffer = pixels(0)
    obs = observation(0, text, glyphs=glyphs, textLayer=text_layer)
    return _native.rewrite_pdf_raster_from_detections_json(
        document, request(document, [page_entry(obs, buffer, detections)]), [buffer])


@pytest.mark.parametrize("text, glyph_spans, detections, message", [
    ("a b", [(0, 1), (2, 3)], [(0, 3)], None),
    ("a b", [(0, 1), (2, 3)], [(1, 2)], UNMAPPED),
    ("ab", [(0, 1)], [(0, 2)], UNMAPPED),
    ("ab", [(0, 1)], [(0, 1)], None),
    ("abc", [(0, 1), (1, 2), (2, 3)], [(0, 1), (1, 3)], None),
    ("abc", [(0, 1), (1, 2), (2, 3)], [(0, 2), (1, 3)], ORDERED),
    ("abc", [(0, 1), (1, 2), (2, 3)], [(1, 3), (0, 1)], ORDERED),
    ("a\U0001F600b", [(0, 1), (1, 3), (3, 4)], [(1, 2)], SPLITS),
    ("a\U0001F600b", [(0, 1), (1, 3), (3, 4)], [(1, 3)], None),
    ("a\U0001F600b", [(0, 1), (1, 3), (3, 4)], [(3, 5)], SPLITS),
    ("a\U0001F600b", [(0, 1), (1, 3), (3, 4)], [(2, 2)], SPLITS),
    ("abc", [(0, 1), (1, 2), (2, 3)], [(2, 2)], EMPTY),
    ("abc", [(0, 1), (1, 2), (2, 3)], [(2, 1)], EMPTY),
    ("ab", [(0, 2)], [(0, 1), (1, 2)], None),
    ("a\u3000b", [(0, 1), (2, 3)], [(0, 3)], None),
    ("   ", [], [(0, 3)], UNMAPPED),
])
def test_detection_mapping_rules(text, glyph_spans, detections, message):
    glyphs = [glyph(s, e, glyph_box(s)) for s, e in glyph_spans]
    if message is None:
        assert map_one_page(text, glyphs, detections)[0]
    else:
        with pytest.raises(ValueError) as caught:
            map_one_page(text, glyphs, detections)
        assert str(caught.value) == message


def test_glyph_at_the_page_corner_is_clipped_at_the_picture_edge():
    document = source_document(1)
    buffer = pixels(0, 1224, 1584)
    obs = observation(0, "ab", glyphs=[glyph(0, 1, (0.0, 0.0, 10.0, 12.0)), glyph(1, 2, (100.0, 700.0, 110.0, 712.0))],
                      textLayer="partial")
    entry = page_entry(obs, buffer, [(0, 2)], width=1224, height=1584)
    output, report = _native.rewrite_pdf_raster_from_detections_json(document, request(document, [entry]), [buffer])
    assert json.loads(report)["mappedRegionCount"] == 2
    # The second glyph maps to columns 199..220 and rows 159..184, the first
    # to columns 0..20 and rows 1559..1583 (clipped, not 1585).
    assert pixel_region((100.0, 700.0, 110.0, 712.0), 1224, 1584) == (199, 159, 221, 185)
    assert pixel_region((0.0, 0.0, 10.0, 12.0), 1224, 1584) == (0, 1559, 21, 1584)
    with pikepdf.open(io.BytesIO(output)) as doc:
        picture = doc.pages[0].Resources.XObject.Im0.read_bytes()
    expected = filled(buffer, {(199, 159, 221, 185), (0, 1559, 21, 1584)}, (0, 0, 0), width=1224)
    assert picture == expected


# ---------------------------------------------------------------- the order of all checks together

def _set(path, value):
    def change(request_object, buffers):
        target = request_object
        for key in path[:-1]:
            target = target[key]
        target[path[-1]] = value
    return change


def _buffers(change):
    def apply(request_object, buffers):
        buffers[:] = change(buffers)
    return apply


def _pop_glyph(request_object, buffers):
    request_object["pages"][0]["observation"]["glyphs"].pop()


CHECKS_IN_ORDER = [
    (_set(["contractVersion"], 2), "invalid-contract: unsupported PDF raster contract version"),
    (_set(["sourceSha256"], "0" * 64), "invalid-contract: PDF raster source digest does not match"),
    (_set(["provider", "providerId"], " x"),
     "invalid-contract: PDF raster provider id must be trimmed and contain 1..=256 UTF-8 bytes"),
    (_set(["provider", "ocrVersion"], "\x1b"), "invalid-contract: PDF raster OCR version must not contain control characters"),
    (_set(["provider", "ocrLanguage"], "a+b"),
     "invalid-contract: PDF raster OCR language must name one explicit language pack"),
    (_set(["pages", 1, "observation", "ocr"], "partial"), ORDER),
    (_set(["pages", 1, "widthPixels"], 0), DIMENSIONS),
    (_set(["pages", 1, "heightPixels"], 199), SCALE),
    (_pop_glyph, "invalid-contract: PDF complete text layers require embedded-text glyph spans to cover all "
                 "observed text exactly"),
    (_buffers(lambda b: b[:1]), "invalid-contract: PDF raster pixel buffers must match the page contract"),
    (_buffers(lambda b: [b[0], b[1][:-3]]),
     "limit-exceeded: PDF raster page pixels exceed limits or have an invalid RGB8 length"),
    (_set(["pages", 0, "detections"], [{"start": 3, "end": 3}]), EMPTY),
    (_set(["pages", 1, "pixelSha256"], "0" * 64), "invalid-contract: PDF raster page digest does not match"),
]


@pytest.mark.parametrize("first", range(len(CHECKS_IN_ORDER)))
def test_each_check_fires_before_every_later_one(first):
    job = Job()
    request_object = json.loads(job.request())
    buffers = list(job.buffers)
    for change, _ in reversed(CHECKS_IN_ORDER[first:]):
        change(request_object, buffers)
    assert refusal(job.document, json.dumps(request_object), buffers) == CHECKS_IN_ORDER[first][1]
