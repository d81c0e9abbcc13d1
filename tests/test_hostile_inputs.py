"""Hostile inputs at the module boundary: documents with a byte changed or cut
at every position, redaction maps that grow without bound, arguments of the
wrong shape, and arbitrary values at every callable. Whatever comes in, a call
returns its result (for JSON results: valid JSON text) or raises one of the
documented exceptions, never the module's panic exception.

VK_HOSTILE_LARGE=1 (set by `make fuzz`) runs the document cases over larger
files as well."""

import io
import json
import os
import pathlib
import zipfile

import pytest
from hypothesis import given, settings
from hypothesis import strategies as st

import surface_model
import velkor_anonymize._native as native
from pdf_builders import CATALOG, PAGE, PAGES, base, pdf, stream
from surface_model import FREE_CALLABLES, METHODS_BY_CLASS, VALUES, check_call
from sweeps import examples

ROOT = pathlib.Path(__file__).resolve().parent.parent
LARGE = os.environ.get("VK_HOSTILE_LARGE") == "1"


def changed_copies(data, masks=(0x01, 0x80, 0xFF)):
    """Every single-byte change of `data` by the masks, then every truncation."""
    for position in range(len(data)):
        for mask in masks:
            out = bytearray(data)
            out[position] ^= mask
            yield bytes(out)
    for length in range(len(data)):
        yield data[:length]


def documented(call):
    """The call's result, or None when it raised the documented ValueError;
    anything else (the panic exception included) fails the test."""
    try:
        return call()
    except ValueError as exc:
        assert not isinstance(exc, UnicodeError), repr(exc)
        return None


def json_result(text):
    assert isinstance(text, str)
    return json.loads(text)


# ---------------------------------------------------------------- PDF

SMALL_PDF = base(
    page=b" /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R /Annots [6 0 R]",
    extra={
        4: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helv\xc3\xa9tica >>",
        5: stream(b"", b"BT /F1 12 Tf 72 720 Td (Caf\xe9) Tj ET"),
        6: b"<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (http://x) >> >>",
        7: b"<< /Title (R\xe9sum\xe9) /Author <FEFF00E9> >>",
    },
    trailer=b"/Info 7 0 R ",
)


def observations_for(report):
    return json.dumps([
        {"pageIndex": page["pageIndex"], "widthPoints": page["widthPoints"],
         "heightPoints": page["heightPoints"], "text": "ab", "glyphs": [
             {"start": 0, "end": 1, "bounds": {"left": 1, "bottom": 1, "right": 2, "top": 2},
              "source": "embedded-text"}],
         "rendered": True, "textLayer": "complete", "ocr": "complete", "imageCount": 0}
        for page in report["pages"]
    ])


def check_pdf(document):
    report = documented(lambda: native.inspect_pdf_json(document))
    if report is None:
        return False
    report = json_result(report)
    # A report's pages take observations; the checks that compare them with
    # the document run on whatever the change left.
    observed = documented(lambda: native.inspect_pdf_json(document, observations_for(report)))
    if observed is not None:
        assert json_result(observed)["pageCount"] == report["pageCount"]
    return True


def test_small_pdf_loads():
    report = json_result(native.inspect_pdf_json(SMALL_PDF))
    assert report["pdfVersion"] == "1.7" and report["pageCount"] == 1
    assert check_pdf(SMALL_PDF)


@pytest.mark.parametrize("version", [b"1.\xce", b"1.7%\xe2\xe3\xcf\xd3", b"\xff", b"1.7\xc3"])
def test_pdf_version_that_is_not_utf8_is_an_invalid_document(version):
    document = pdf({1: CATALOG, 2: PAGES, 3: PAGE}, version=version)
    with pytest.raises(ValueError) as info:
        native.inspect_pdf_json(document)
    assert str(info.value) == ("invalid-document: PDF document is invalid or exceeds decompression limits: "
                               "PDF version in the header is not valid UTF-8")


def test_pdf_version_with_other_characters_is_reported_as_text():
    document = pdf({1: CATALOG, 2: PAGES, 3: PAGE}, version=b"1.7\xc3\xa9\x01")
    assert json_result(native.inspect_pdf_json(document))["pdfVersion"] == "1.7\u00e9\x01"


@pytest.mark.parametrize(
    "objects, quoted",
    [
        ({4: b"<< /K\xce 1 /K\xce 2 >>"}, "duplicate dictionary key /K#CE in dictionary"),
        ({4: b"<< /A#23#20b 1 /A#23#20b 2 >>"}, "duplicate dictionary key /A#23#20b in dictionary"),
    ],
)
def test_names_in_reader_messages_are_written_as_pdf_names(objects, quoted):
    with pytest.raises(ValueError) as info:
        native.inspect_pdf_json(base(extra=objects))
    assert quoted in str(info.value)
    assert "\ufffd" not in str(info.value)


def test_every_changed_small_pdf_gives_a_report_or_a_value_error():
    loaded = sum(check_pdf(document) for document in changed_copies(SMALL_PDF))
    assert loaded > 0


@pytest.mark.skipif(not LARGE, reason="larger files run under make fuzz (VK_HOSTILE_LARGE=1)")
@pytest.mark.parametrize("name", sorted(p.name for p in (ROOT / "pdf/fuzz/seeds/pdf_reader_fuzz").glob("*.pdf")))
def test_every_changed_seed_pdf_gives_a_report_or_a_value_error(name):
    document = (ROOT / "pdf/fuzz/seeds/pdf_reader_fuzz" / name).read_bytes()
    for changed in changed_copies(document):
        check_pdf(changed)


# ---------------------------------------------------------------- DOCX

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'
R = 'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
MAIN_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def docx_entries(paragraphs=1):
    body = "".join(
        f'<w:p><w:pPr><w:pStyle w:val="T\u00e9"/></w:pPr><w:r><w:t xml:space="preserve">Ann Lee {i} </w:t></w:r>'
        f'<w:hyperlink r:id="rId2"><w:r><w:t>caf\u00e9</w:t></w:r></w:hyperlink><w:r><w:tab/><w:t>&amp;x</w:t></w:r></w:p>'
        for i in range(paragraphs))
    return [
        ("[Content_Types].xml",
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         f'<Override PartName="/word/document.xml" ContentType="{MAIN_TYPE}"/></Types>'),
        ("_rels/.rels",
         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         f'<Relationship Id="rId1" Type="{REL}/officeDocument" Target="word/document.xml"/></Relationships>'),
        ("word/_rels/document.xml.rels",
         '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
         f'<Relationship Id="rId2" Type="{REL}/hyperlink" Target="http://x/\u00e9" TargetMode="External"/>'
         '</Relationships>'),
        ("word/document.xml", f"<w:document {W} {R}><w:body>{body}</w:body></w:document>"),
    ]


def stored_zip(entries):
    """Stored entries, so a change inside one reaches the XML reader."""
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_STORED) as archive:
        for name, content in entries:
            archive.writestr(name, content)
    return out.getvalue()


def check_docx(document):
    extraction = documented(lambda: native.extract_docx_text_json(document))
    documented(lambda: json_result(native.plan_docx_restoration_json(document, "s1")))
    if extraction is None:
        return False
    blocks = json_result(extraction)["blocks"]
    # A rewrite of each block's first character: the plan checks against a
    # fresh extraction run on whatever the change left.
    plan = json.dumps([[b["location"], b["text"], [[0, min(1, len(b["text"])), "X"]]] for b in blocks])
    rewritten = documented(lambda: native.rewrite_docx_text_native(document, plan))
    if rewritten is not None:
        json_result(native.extract_docx_text_json(rewritten[0]))
    return True


def content_changes(entries):
    """Every entry's content with one byte changed, zipped again (with the
    right checksums), plus every change of the zipped bytes themselves."""
    for index, (name, content) in enumerate(entries):
        for changed in changed_copies(content.encode(), masks=(0x01, 0x80)):
            copy = list(entries)
            copy[index] = (name, changed)
            yield stored_zip(copy)
    yield from changed_copies(stored_zip(entries))


def test_small_docx_extracts():
    document = stored_zip(docx_entries())
    assert [b["text"] for b in json_result(native.extract_docx_text_json(document))["blocks"]] == [
        "Ann Lee 0 caf\u00e9\t&x"]
    assert check_docx(document)


def test_every_changed_small_docx_gives_a_result_or_a_value_error():
    extracted = sum(check_docx(document) for document in content_changes(docx_entries()))
    assert extracted > 0


@pytest.mark.skipif(not LARGE, reason="larger files run under make fuzz (VK_HOSTILE_LARGE=1)")
def test_every_changed_larger_docx_gives_a_result_or_a_value_error():
    for document in content_changes(docx_entries(paragraphs=12)):
        check_docx(document)


# ---------------------------------------------------------------- deanonymise

LIMIT = 67108864


@pytest.mark.parametrize(
    "text, mapping",
    [
        # Every entry roughly doubles the text: 474 million characters after 16.
        ("abcdefghij", [("", "\u00e9\u00e9"), ("\u00e9", "x")] * 20),
        ("a", [("a", "a" * 1000)] * 3),
        ("", [("", "x" * (LIMIT + 1))]),
        ("y" * 1000, [("y", "z" * 70000)]),
    ],
)
def test_deanonymise_stops_at_the_text_limit(text, mapping):
    with pytest.raises(MemoryError) as info:
        native.deanonymise(text, mapping)
    assert str(info.value) == f"deanonymised text would exceed {LIMIT} bytes"


def test_deanonymise_result_of_exactly_the_limit_is_returned():
    assert len(native.deanonymise("", [("", "x" * LIMIT)])) == LIMIT
    with pytest.raises(MemoryError):
        native.deanonymise("x" * (LIMIT + 1), [])


# ---------------------------------------------------------------- argument shapes


@pytest.mark.parametrize(
    "call, message",
    [
        (lambda: native.deanonymise("text", "ab"), "'str' object is not a sequence of 2-tuples"),
        (lambda: native.rewrite_pdf_raster_from_detections_json(b"", "{}", "ab"),
         "'str' object is not a sequence of bytes"),
    ],
)
def test_str_for_a_sequence_says_what_was_expected(call, message):
    with pytest.raises(TypeError) as info:
        call()
    assert str(info.value) == message
    assert "Vec" not in str(info.value)


def resolve(c):
    return surface_model.resolve(c, native)


FREE_WITH_PARAMETERS = [c for c in FREE_CALLABLES if c.params]

# Values of every argument kind, well-formed and not: texts that are almost
# JSON, bytes that are almost packages and documents, pair and bytes lists.
json_texts = st.one_of(
    st.text(max_size=40),
    st.sampled_from(["{}", "[]", "null", '{"version":2,"detections":[]}', '{"operators":{}}', "[[]]"]),
)
byte_values = st.one_of(
    st.binary(max_size=64),
    st.sampled_from([SMALL_PDF, stored_zip(docx_entries()), b"ANONCPK2", b"ANONCPZ2\x0e\x00\x00\x00", b"%PDF-1.7"]),
)
arguments = st.one_of(
    st.sampled_from(VALUES), json_texts, byte_values, st.integers(min_value=-(2**65), max_value=2**65),
    st.lists(st.tuples(st.text(max_size=4), st.text(max_size=4)), max_size=3),
    st.lists(st.binary(max_size=8), max_size=3), st.none(),
)


u32_values = st.integers(min_value=0, max_value=2**32 - 1)
# Values every argument of a kind converts from. Callbacks are any object and
# are called as they are (a callback's own exception may come back unchanged):
# a callable that does nothing.
WELL_FORMED = {
    "text": json_texts,
    "text?": st.none() | json_texts,
    "bytes": byte_values,
    "u32": u32_values,
    "u32?": st.none() | u32_values,
    "callable": st.just(lambda *a: None),
    "pairs": st.lists(st.tuples(st.text(max_size=4), st.text(max_size=4)), max_size=3),
    "bytes_list": st.lists(st.binary(max_size=8), max_size=3),
}


def draw_arguments(data, c):
    # Half the calls get arguments that all convert, so the body runs on
    # them; the others draw each argument from every kind of value.
    if data.draw(st.booleans(), label="well-formed"):
        return [data.draw(WELL_FORMED[p.kind], label=p.name) for p in c.params]
    return [data.draw(WELL_FORMED[p.kind] if p.kind == "callable" else arguments, label=p.name)
            for p in c.params]


@pytest.mark.parametrize("c", FREE_WITH_PARAMETERS, ids=lambda c: c.full_name)
@settings(max_examples=examples(40), deadline=None)
@given(data=st.data())
def test_every_callable_raises_only_documented_exceptions(c, data):
    check_call(c, resolve(c), draw_arguments(data, c))


INSTANCE_METHODS = [c for c in METHODS_BY_CLASS["PreparedSearch"] + METHODS_BY_CLASS["PreparedRedactionSession"]
                    if c.kind == "method" and c.params]


@pytest.mark.parametrize("c", INSTANCE_METHODS, ids=lambda c: c.full_name)
@settings(max_examples=examples(25), deadline=None)
@given(data=st.data())
def test_every_method_raises_only_documented_exceptions(c, data):
    # A search of the empty configuration and a session of it: every method
    # runs its body on them once the arguments convert.
    search = native.PreparedSearch("{}")
    instance = search if c.owner == "PreparedSearch" else search.create_redaction_session("s1")
    check_call(c, getattr(instance, c.name), draw_arguments(data, c))
