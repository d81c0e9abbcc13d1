"""DOCX extraction: blocks, segments, locations, contexts, coverage and every
refusal, on documents made by python-docx and by hand."""
import io
import json
import struct
import subprocess
import sys
import zipfile
import zlib

import docx
import pytest

from velkor_anonymize import _native
from search_configs import compact

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006"
CT_NS = "http://schemas.openxmlformats.org/package/2006/content-types"
PR_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
WML = "application/vnd.openxmlformats-officedocument.wordprocessingml."
MAIN_CT = WML + "document.main+xml"
RELS_CT = "application/vnd.openxmlformats-package.relationships+xml"
OFFICE_DOCUMENT = R_NS + "/officeDocument"
MAIN = {"type": "main-document", "path": "word/document.xml"}


def extract(data):
    return json.loads(_native.extract_docx_text_json(data))


def python_docx_bytes(build):
    document = docx.Document()
    build(document)
    out = io.BytesIO()
    document.save(out)
    return out.getvalue()


def content_types(overrides):
    items = "".join(f'<Override PartName="{name}" ContentType="{ct}"/>' for name, ct in overrides)
    return f'<?xml version="1.0" encoding="UTF-8"?><Types xmlns="{CT_NS}"><Default Extension="xml" ContentType="application/xml"/>{items}</Types>'


def relationships(items):
    return f'<Relationships xmlns="{PR_NS}">{items}</Relationships>'


MAIN_REL = f'<Relationship Id="rId1" Type="{OFFICE_DOCUMENT}" Target="word/document.xml"/>'


def wml(root, inner):
    return f'<w:{root} xmlns:w="{W_NS}" xmlns:r="{R_NS}" xmlns:mc="{MC_NS}">{inner}</w:{root}>'


def package(body="<w:p/>", parts=(), overrides=None, rels=MAIN_REL, extra=(), order=None):
    """A DOCX made with zipfile: [Content_Types].xml, _rels/.rels,
    word/document.xml with `body`, then (name, content type, xml) text parts
    and (name, bytes) extra entries."""
    if overrides is None:
        overrides = [("/word/document.xml", MAIN_CT)] + [("/" + name, ct) for name, ct, _ in parts]
    entries = [
        ("[Content_Types].xml", content_types(overrides)),
        ("_rels/.rels", relationships(rels)),
        ("word/document.xml", wml("document", f"<w:body>{body}</w:body>")),
    ]
    entries += [(name, xml) for name, _, xml in parts]
    entries += list(extra)
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as zf:
        for name, data in entries:
            zf.writestr(zipfile.ZipInfo(name), data)
    return out.getvalue()


def raw_zip(entries):
    """A ZIP written by hand: (name, data, declared size or None, deflate)."""
    out = bytearray()
    central = bytearray()
    for name, data, declared, deflate in entries:
        payload = zlib.compress(data, 9)[2:-4] if deflate else data
        size = len(data) if declared is None else declared
        crc = zlib.crc32(data)
        method = 8 if deflate else 0
        name_bytes = name.encode()
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0x800, method, 0, 0x21, crc, len(payload), size,
                           len(name_bytes), 0) + name_bytes + payload
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0x800, method, 0, 0x21, crc, len(payload),
                               size, len(name_bytes), 0, 0, 0, 0, 0, offset) + name_bytes
    count = len(entries)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, len(central), len(out), 0)
    return bytes(out + central + end)


def block(text, segments, index, xml_path, kind="paragraph", part=MAIN, **paths):
    location = {"type": kind, "part": part, "blockIndex": index, "xmlPath": xml_path}
    location.update(paths)
    return {"text": text, "location": location, "segments": segments}


def seg(start, end, source, xml_path, contexts=()):
    return {"start": start, "end": end, "source": source, "contexts": list(contexts), "xmlPath": xml_path}


COUNTERS_ZERO = {
    "hyperlinkTextSegmentCount": 0,
    "revisionTextSegmentCount": 0,
    "unsupportedAlternateContentCount": 0,
    "unsupportedSymbolCount": 0,
    "unsupportedFieldInstructionCount": 0,
}


# ---------------------------------------------------------------- python-docx documents


def test_python_docx_paragraphs_runs_tabs_breaks_and_tables_exact_json():
    def build(d):
        d.add_paragraph("Hello World")
        p = d.add_paragraph("Tab\there")
        run = p.add_run("X")
        run.add_break()
        d.add_paragraph()
        table = d.add_table(rows=1, cols=2)
        table.cell(0, 0).text = "A1"
        table.cell(0, 1).text = "B\U0001D11E"

    out = _native.extract_docx_text_json(python_docx_bytes(build))
    value = json.loads(out)
    assert compact(value) == out  # compact, keys as written
    cell = dict(kind="table-cell-paragraph", tablePath=[0, 0, 3], rowPath=[0, 0, 3, 2])
    assert value["contractVersion"] == 1
    assert value["blocks"] == [
        block("Hello World", [seg(0, 11, "text", [0, 0, 0, 0, 0])], 0, [0, 0, 0]),
        block("Tab\thereX\n", [
            seg(0, 3, "text", [0, 0, 1, 0, 0]),
            seg(3, 4, "tab", [0, 0, 1, 0, 1]),
            seg(4, 8, "text", [0, 0, 1, 0, 2]),
            seg(8, 9, "text", [0, 0, 1, 1, 0]),
            seg(9, 10, "break", [0, 0, 1, 1, 1]),
        ], 1, [0, 0, 1]),
        block("", [], 2, [0, 0, 2]),
        block("A1", [seg(0, 2, "text", [0, 0, 3, 2, 0, 1, 0, 0])], 3, [0, 0, 3, 2, 0, 1],
              cellPath=[0, 0, 3, 2, 0], **cell),
        block("B\U0001D11E", [seg(0, 3, "text", [0, 0, 3, 2, 1, 1, 0, 0])], 4, [0, 0, 3, 2, 1, 1],
              cellPath=[0, 0, 3, 2, 1], **cell),
    ]
    assert value["coverage"]["parts"][0] == {"status": "extracted", "part": MAIN, "blockCount": 5}
    assert {k: v for k, v in value["coverage"].items() if k != "parts"} == COUNTERS_ZERO


def test_python_docx_headers_footers_and_coverage_list():
    def build(d):
        d.add_paragraph("Body")
        d.sections[0].header.paragraphs[0].text = "Header text"
        d.sections[0].footer.paragraphs[0].text = "Footer text"

    value = extract(python_docx_bytes(build))
    texts = [(b["location"]["part"]["type"], b["text"]) for b in value["blocks"]]
    assert ("header", "Header text") in texts and ("footer", "Footer text") in texts
    assert texts[0] == ("main-document", "Body")
    header = next(b for b in value["blocks"] if b["location"]["part"]["type"] == "header")
    path = header["location"]["part"]["path"]
    assert header == block("Header text", [seg(0, 11, "text", [0, 0, 1, 0])], 0, [0, 0],
                           part={"type": "header", "path": path})
    parts = value["coverage"]["parts"]
    extracted = [p for p in parts if p["status"] == "extracted"]
    assert [p["part"]["type"] for p in extracted][0] == "main-document"
    assert {p["part"]["type"] for p in extracted} == {"main-document", "header", "footer"}
    # Everything else of the default template is listed once, after the
    # extracted parts, with the content type and the reason.
    rest = {p["path"]: (p["contentType"], p["reason"]) for p in parts if p["status"] == "unsupported"}
    assert rest["word/styles.xml"] == (WML + "styles+xml", "WordprocessingML part type is not extracted")
    assert rest["docProps/core.xml"] == ("application/vnd.openxmlformats-package.core-properties+xml",
                                         "Document metadata parts are not extracted or redacted")
    assert rest["word/theme/theme1.xml"][1] == "Package part type is not extracted or redacted"
    assert rest["customXml/item1.xml"] == ("application/xml", "Custom XML parts are not extracted or redacted")
    assert rest["docProps/thumbnail.jpeg"] == ("application/octet-stream",
                                               "Document metadata parts are not extracted or redacted")
    assert not any(path.endswith(".rels") for path in rest)
    assert len(rest) + len(extracted) == len(parts)


# ---------------------------------------------------------------- hand-made documents


def test_footnotes_comments_and_part_order():
    notes = wml("footnotes", '<w:footnote w:id="1"><w:p><w:r><w:t>Note</w:t></w:r></w:p></w:footnote>')
    comments = wml("comments", '<w:comment w:id="0"><w:p><w:r><w:t>Remark</w:t></w:r></w:p></w:comment>')
    data = package(
        "<w:p><w:r><w:t>Main</w:t></w:r></w:p>",
        parts=[("word/footnotes.xml", WML + "footnotes+xml", notes), ("word/comments.xml", WML + "comments+xml", comments)],
        overrides=[("/word/footnotes.xml", WML + "footnotes+xml"), ("/word/document.xml", MAIN_CT),
                   ("/word/comments.xml", WML + "comments+xml")],
    )
    value = extract(data)
    assert [b["text"] for b in value["blocks"]] == ["Note", "Main", "Remark"]
    notes_part = {"type": "footnotes", "path": "word/footnotes.xml"}
    assert value["blocks"][0] == block("Note", [seg(0, 4, "text", [0, 0, 0, 0, 0])], 0, [0, 0, 0], part=notes_part)
    assert value["coverage"]["parts"] == [
        {"status": "extracted", "part": notes_part, "blockCount": 1},
        {"status": "extracted", "part": MAIN, "blockCount": 1},
        {"status": "extracted", "part": {"type": "comments", "path": "word/comments.xml"}, "blockCount": 1},
    ]


def test_text_box_paragraph_follows_its_enclosing_paragraph():
    body = ('<w:p><w:r><w:t>Before</w:t><w:pict><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p>'
            '</w:txbxContent></w:pict><w:t>After</w:t></w:r></w:p>')
    value = extract(package(body))
    assert value["blocks"] == [
        block("BeforeAfter", [seg(0, 6, "text", [0, 0, 0, 0, 0]), seg(6, 11, "text", [0, 0, 0, 0, 2])], 0, [0, 0, 0]),
        block("Boxed", [seg(0, 5, "text", [0, 0, 0, 0, 1, 0, 0, 0, 0])], 1, [0, 0, 0, 0, 1, 0, 0],
              kind="text-box-paragraph", textBoxPath=[0, 0, 0, 0, 1, 0]),
    ]


def test_revisions_hyperlinks_and_their_counters():
    body = ('<w:p><w:r><w:t xml:space="preserve">Keep </w:t></w:r>'
            '<w:del w:id="1"><w:r><w:delText>old</w:delText></w:r></w:del>'
            '<w:ins w:id="2"><w:hyperlink r:id="rId7"><w:r><w:t>new</w:t></w:r></w:hyperlink></w:ins>'
            '<w:moveFrom><w:r><w:t>a</w:t></w:r></w:moveFrom><w:moveTo><w:r><w:t>b</w:t></w:r></w:moveTo>'
            '<w:hyperlink w:anchor="_Top" anchor="x"><w:r><w:tab/></w:r></w:hyperlink></w:p>')
    value = extract(package(body))
    link = {"type": "hyperlink", "relationshipId": "rId7", "anchor": None}
    assert value["blocks"][0]["text"] == "Keep oldnewab\t"
    assert [s["contexts"] for s in value["blocks"][0]["segments"]] == [
        [],
        [{"type": "revision", "revision": "deletion"}],
        [{"type": "revision", "revision": "insertion"}, link],
        [{"type": "revision", "revision": "move-from"}],
        [{"type": "revision", "revision": "move-to"}],
        [{"type": "hyperlink", "relationshipId": None, "anchor": "_Top"}],
    ]
    coverage = value["coverage"]
    assert coverage["hyperlinkTextSegmentCount"] == 2
    assert coverage["revisionTextSegmentCount"] == 4


def test_fields_symbols_and_alternate_content():
    body = ('<w:p><w:fldSimple w:instr="PAGE"><w:r><w:t>1</w:t></w:r></w:fldSimple>'
            '<w:r><w:fldChar w:fldCharType="begin"/><w:instrText> DATE </w:instrText><w:fldChar w:fldCharType="end"/></w:r>'
            '<w:r><w:sym w:font="Wingdings" w:char="F04A"/></w:r>'
            '<w:r><mc:AlternateContent xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape">'
            '<mc:Choice Requires="wps"><w:sym w:char="F000"/><w:t>choice</w:t></mc:Choice>'
            '<mc:Fallback><w:t>fallback</w:t></mc:Fallback></mc:AlternateContent></w:r>'
            '<w:r><mc:AlternateContent><mc:Choice Requires="w"><w:t>known</w:t></mc:Choice>'
            '<mc:Fallback><w:t>unused</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>')
    value = extract(package(body))
    assert value["blocks"][0]["text"] == "1fallbackknown"
    assert value["blocks"][0]["segments"][1]["xmlPath"] == [0, 0, 0, 3, 0, 1, 0]
    counters = {k: v for k, v in value["coverage"].items() if k != "parts"}
    assert counters == dict(COUNTERS_ZERO, unsupportedAlternateContentCount=2, unsupportedSymbolCount=2,
                            unsupportedFieldInstructionCount=2)


def test_characters_above_the_basic_plane_count_two_units():
    value = extract(package('<w:p><w:r><w:t>\U0001F600a</w:t><w:t>&#x1D11E;&amp;\r\nb</w:t></w:r></w:p>'))
    b = value["blocks"][0]
    assert b["text"] == "\U0001F600a\U0001D11E&\nb"
    assert [(s["start"], s["end"]) for s in b["segments"]] == [(0, 3), (3, 8)]


def test_relationship_audit_entries():
    rels = relationships(
        '<Relationship Id="rId1" Type="t" Target="mailto:jan@example.com" TargetMode="External"/>'
        '<Relationship Id="rId2" Type="t" Target="https://example.com/"/>'
        '<Relationship Id="rId3" Type="t" Target="media/missing.png"/>'
        '<Relationship Id="rId4" Type="t" Target="styles.xml"/>')
    data = package(extra=[("word/_rels/document.xml.rels", rels), ("word/styles.xml", "<x/>")])
    audit = [p for p in extract(data)["coverage"]["parts"] if p["status"] == "unsupported" and p["contentType"] == RELS_CT]
    assert [p["reason"] for p in audit] == [
        'Relationship "rId1" target uses a PII-bearing external scheme (mailto/tel) that anonymization does not redact',
        'Relationship "rId2" target is external and is not examined or redacted by anonymization',
        'Relationship "rId3" target does not resolve to a package part and is not examined or redacted by anonymization',
    ]
    assert {p["path"] for p in audit} == {"word/_rels/document.xml.rels"}


# ---------------------------------------------------------------- refusals


def deep_body(levels):
    return "<w:x>" * levels + "</w:x>" * levels


@pytest.mark.parametrize("data,message", [
    (b"", "Input is not a valid bounded DOCX ZIP archive"),
    (b"%PDF-1.7\n", "Input is not a valid bounded DOCX ZIP archive"),
    (raw_zip([("../evil.xml", b"x", None, False)]), "DOCX archive contains an unsafe entry path"),
    (raw_zip([("/abs.xml", b"x", None, False)]), "DOCX archive contains an unsafe entry path"),
    (raw_zip([("big.bin", b"\0" * 16_777_217, None, True)]), "DOCX entries must not exceed 16777216 bytes"),
    (package(overrides=[]), "DOCX archive must contain exactly one main document"),
    (package(rels=""), "DOCX archive must contain exactly one main-document relationship"),
    (package(overrides=[("/word/document.xml", MAIN_CT), ("/word/header1.xml", WML + "header+xml")]),
     "DOCX archive is missing declared part: word/header1.xml"),
    (package(rels=MAIN_REL.replace('Target=', 'TargetMode="External" Target=')),
     "DOCX main-document relationship must be internal"),
    (package(rels=MAIN_REL.replace("word/document.xml", "https://x/word/document.xml")),
     "DOCX main-document relationship has an unsafe target"),
    (package(rels=MAIN_REL.replace("word/document.xml", "word/other.xml")),
     "DOCX main-document relationship and content type do not agree"),
    (package(overrides=[("/word/document.xml", MAIN_CT), ("word/document.xml", MAIN_CT)]),
     "DOCX content-type overrides must have unique safe paths"),
    (package(extra=[("word/_rels/document.xml.rels", b"<Relationships>\xff</Relationships>")]),
     "DOCX XML part is not valid UTF-8: word/_rels/document.xml.rels"),
    (package(extra=[("word/_rels/document.xml.rels", "<!DOCTYPE x><Relationships/>")]),
     "DOCX XML must not contain a document type declaration"),
    (package("<w:p><w:r><w:t>open</w:r></w:p>"), "DOCX part is not valid XML: word/document.xml"),
    (package("<w:p><w:r><w:t>&nbsp;</w:t></w:r></w:p>"), "DOCX part is not valid XML: word/document.xml"),
    (package("<w:r><w:t>loose</w:t></w:r>"), "DOCX text is outside a paragraph"),
    (package(deep_body(255)), "DOCX XML must not exceed 256 nested elements"),
])
def test_error_messages(data, message):
    with pytest.raises(ValueError) as caught:
        _native.extract_docx_text_json(data)
    assert caught.value.args == (message,)


def test_missing_structural_parts():
    only_document = io.BytesIO()
    with zipfile.ZipFile(only_document, "w") as zf:
        zf.writestr("word/document.xml", wml("document", "<w:body/>"))
    with pytest.raises(ValueError, match=r"^DOCX archive is missing \[Content_Types\]\.xml$"):
        _native.extract_docx_text_json(only_document.getvalue())
    with zipfile.ZipFile(only_document, "a") as zf:
        zf.writestr("[Content_Types].xml", content_types([("/word/document.xml", MAIN_CT)]))
    with pytest.raises(ValueError, match=r"^DOCX archive is missing _rels/\.rels$"):
        _native.extract_docx_text_json(only_document.getvalue())


def test_nesting_at_the_limit_is_read():
    assert extract(package(deep_body(254)))["blocks"] == []


def test_document_argument_must_be_bytes():
    with pytest.raises(TypeError):
        _native.extract_docx_text_json("not bytes")

    class Subclass(bytes):
        pass

    assert extract(Subclass(package()))["coverage"]["parts"][0]["blockCount"] == 1


def test_document_over_64_mib():
    with pytest.raises(ValueError) as caught:
        _native.extract_docx_text_json(b"\0" * (67_108_864 + 1))
    assert caught.value.args == ("DOCX archives must not exceed 67108864 bytes",)


# Hostile packages run in a fresh interpreter, which reports its peak
# resident size: each must be refused with its message without the memory a
# naive reader would spend.
HOSTILE = r"""
import resource, sys
from velkor_anonymize import _native
data = open(sys.argv[1], "rb").read()
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
try:
    _native.extract_docx_text_json(data)
    print("accepted")
except ValueError as e:
    print(e.args[0])
print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)
"""


def run_hostile(tmp_path, data):
    path = tmp_path / "hostile.docx"
    path.write_bytes(data)
    out = subprocess.run([sys.executable, "-c", HOSTILE, str(path)], capture_output=True, text=True,
                         check=True, env=None, cwd=str(tmp_path)).stdout.splitlines()
    return out[0], int(out[1]) * 1024  # ru_maxrss is in KiB on Linux


def test_zip_bomb_is_stopped_at_the_entry_limit(tmp_path):
    # A 17 KiB entry whose header declares 1 KiB but which inflates to 17 MiB.
    bomb = raw_zip([("word/document.xml", b"\1" * (17 << 20), 1024, True)])
    assert len(bomb) < 20 << 10
    message, grown = run_hostile(tmp_path, bomb)
    assert message == "DOCX entries must not exceed 16777216 bytes"
    assert grown < 64 << 20


def test_honest_bomb_header_is_refused_before_inflating(tmp_path):
    small = raw_zip([("a.bin", b"\1" * 16_900_000, None, True)])
    assert len(small) < 20 << 10
    message, grown = run_hostile(tmp_path, small)
    assert message == "DOCX entries must not exceed 16777216 bytes"
    assert grown < 16 << 20


def test_five_thousand_tiny_entries(tmp_path):
    data = raw_zip([(f"e{i}.xml", b"", None, False) for i in range(5000)])
    message, grown = run_hostile(tmp_path, data)
    assert message == "DOCX archives must contain at most 4096 entries"
    assert grown < 32 << 20


def test_part_nested_one_hundred_thousand_deep(tmp_path):
    message, grown = run_hostile(tmp_path, package(deep_body(100_000)))
    assert message == "DOCX XML must not exceed 256 nested elements"
    assert grown < 32 << 20


def test_long_hyperlink_anchor_over_many_runs_is_refused():
    # Every segment carries a copy of its hyperlink's attributes; the copies
    # are bounded so that a small part cannot expand into gigabytes.
    anchor = "a" * (1 << 20)
    body = f'<w:p><w:hyperlink w:anchor="{anchor}"><w:r>{"<w:tab/>" * 200}</w:r></w:hyperlink></w:p>'
    with pytest.raises(ValueError) as caught:
        _native.extract_docx_text_json(package(body))
    assert caught.value.args == (
        "DOCX archives must not require more than 134217728 bytes of copied inline-context text",)


def test_sizes_that_headers_only_claim_cost_no_memory(tmp_path):
    # 4,096 empty entries each declaring 16 MiB: within every limit, since
    # only real sizes add up, and read without touching the claimed space.
    data = raw_zip([(f"e{i}.bin", b"", 16 << 20, True) for i in range(4096)])
    message, grown = run_hostile(tmp_path, data)
    assert message == "DOCX archive is missing [Content_Types].xml"
    assert grown < 64 << 20


class _Unseekable(io.RawIOBase):
    """A write-only stream, so that zipfile writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


@pytest.mark.parametrize("style", ["zip64", "data-descriptor", "stored"])
def test_archives_written_in_other_zip_styles(style):
    entries = zipfile.ZipFile(io.BytesIO(package("<w:p><w:r><w:t>Same</w:t></w:r></w:p>")))
    if style == "data-descriptor":
        sink = _Unseekable()
        with zipfile.ZipFile(sink, "w", zipfile.ZIP_DEFLATED) as zf:
            for info in entries.infolist():
                with zf.open(info.filename, "w") as f:
                    f.write(entries.read(info))
        data = bytes(sink.data)
    else:
        out = io.BytesIO()
        method = zipfile.ZIP_STORED if style == "stored" else zipfile.ZIP_DEFLATED
        with zipfile.ZipFile(out, "w", method) as zf:
            for info in entries.infolist():
                with zf.open(info.filename, "w", force_zip64=style == "zip64") as f:
                    f.write(entries.read(info))
        data = out.getvalue()
    assert [b["text"] for b in extract(data)["blocks"]] == ["Same"]
