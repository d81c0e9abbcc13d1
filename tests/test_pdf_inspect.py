"""PDF inspection: the report, page geometry, revisions, risk counters,
observations and every refusal, on documents made by pikepdf and by hand."""
import io
import json
import zlib

import pikepdf
import pytest

from pdf_builders import CATALOG, PAGE, PAGES, base, pdf, stream, update
from velkor_anonymize import _native


def inspect(data, observations=None):
    return json.loads(_native.inspect_pdf_json(data, observations))


def risks(data):
    return inspect(data)["risks"]


def refusal(data, observations=None):
    with pytest.raises(ValueError) as caught:
        _native.inspect_pdf_json(data, observations)
    return str(caught.value)


def saved(pdf_object, **options):
    out = io.BytesIO()
    pdf_object.save(out, **options)
    return out.getvalue()


def observation(page_index=0, width=612.0, height=792.0, text="", glyphs=(), rendered=True,
                text_layer="complete", ocr="complete", image_count=0):
    return {"pageIndex": page_index, "widthPoints": width, "heightPoints": height, "text": text,
            "glyphs": list(glyphs), "rendered": rendered, "textLayer": text_layer, "ocr": ocr,
            "imageCount": image_count}


def glyph(start, end, bounds=(10.0, 10.0, 20.0, 20.0), source="embedded-text"):
    left, bottom, right, top = bounds
    return {"start": start, "end": end, "bounds": {"left": left, "bottom": bottom, "right": right, "top": top},
            "source": source}


def observe(*items):
    return json.dumps(list(items))


ZERO_RISKS = {
    "acroFormFieldCount": 0, "annotationCount": 0, "documentInfoEntryCount": 0, "embeddedFileCount": 0,
    "externalActionCount": 0, "formXObjectCount": 0, "imageObjectCount": 0, "incrementalRevisionCount": 0,
    "javascriptActionCount": 0, "metadataStreamCount": 0, "optionalContentGroupCount": 0, "signatureCount": 0,
    "trailingNonWhitespaceByteCount": 0, "unsupportedActionCount": 0, "xfaEntryCount": 0,
}


# ---------------------------------------------------------------- the report

def test_minimal_document_exact_report():
    data = base()
    expected = (
        '{"contractVersion":1,"pdfVersion":"1.7","byteLength":%d,"objectCount":3,"pageCount":1,'
        '"encrypted":false,"pages":[{"pageIndex":0,"widthPoints":612.0,"heightPoints":792.0,'
        '"annotationCount":0,"observation":null}],"risks":{"acroFormFieldCount":0,"annotationCount":0,'
        '"documentInfoEntryCount":0,"embeddedFileCount":0,"externalActionCount":0,"formXObjectCount":0,'
        '"imageObjectCount":0,"incrementalRevisionCount":0,"javascriptActionCount":0,"metadataStreamCount":0,'
        '"optionalContentGroupCount":0,"signatureCount":0,"trailingNonWhitespaceByteCount":0,'
        '"unsupportedActionCount":0,"xfaEntryCount":0},"coverage":{"status":"partial",'
        '"gaps":["page-content-not-observed"]}}' % len(data))
    assert _native.inspect_pdf_json(data) == expected
    assert _native.inspect_pdf_json(data, None) == expected
    assert _native.inspect_pdf_json(data, "[]") == expected
    assert _native.inspect_pdf_json(document=data, observations_json=" [ ] ") == expected


def test_observed_page_is_copied_into_the_report_unchanged():
    text = "a\U0001F600b"
    obs = observation(text=text, glyphs=[glyph(0, 1), glyph(1, 3, (1.5, 2.25, 3e-7, 4.0)), glyph(3, 4)])
    obs["glyphs"][1]["bounds"] = {"left": 1.5, "bottom": 2.25, "right": 3.0, "top": 4.0}
    raw = _native.inspect_pdf_json(base(), observe(obs))
    assert ('"observation":{"pageIndex":0,"widthPoints":612.0,"heightPoints":792.0,"text":"a\U0001F600b",'
            '"glyphs":[{"start":0,"end":1,"bounds":{"left":10.0,"bottom":10.0,"right":20.0,"top":20.0},'
            '"source":"embedded-text"},{"start":1,"end":3,"bounds":{"left":1.5,"bottom":2.25,"right":3.0,'
            '"top":4.0},"source":"embedded-text"},') in raw
    report = json.loads(raw)
    assert report["pages"][0]["observation"] == obs
    assert report["coverage"] == {"status": "full", "gaps": []}


@pytest.mark.parametrize("changes, gaps", [
    ({}, []),
    ({"ocr": "partial"}, ["unobserved-visual-content"]),
    ({"text_layer": "absent", "ocr": "not-run"}, ["partial-text-layer", "unobserved-visual-content"]),
    ({"text_layer": "partial"}, ["partial-text-layer"]),
    ({"rendered": False, "ocr": "not-run"}, ["page-not-rendered", "unobserved-visual-content"]),
])
def test_coverage_gaps_of_one_observed_page(changes, gaps):
    report = inspect(base(), observe(observation(**changes)))
    assert report["coverage"] == {"status": "partial" if gaps else "full", "gaps": gaps}


def test_observations_attach_to_their_pages_in_page_order():
    objects = {1: CATALOG, 2: b"<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
               3: PAGE, 4: PAGE, 5: PAGE}
    report = inspect(pdf(objects), observe(observation(2, image_count=7), observation(0)))
    assert [p["observation"] and p["observation"]["pageIndex"] for p in report["pages"]] == [0, None, 2]
    assert report["pages"][2]["observation"]["imageCount"] == 7
    assert report["coverage"]["gaps"] == ["page-content-not-observed"]


def test_zero_page_document_is_fully_covered():
    report = inspect(pdf({1: CATALOG, 2: b"<< /Type /Pages /Kids [] /Count 0 >>"}))
    assert report["pages"] == [] and report["pageCount"] == 0
    assert report["coverage"] == {"status": "full", "gaps": []}


def test_pikepdf_documents_in_every_layout():
    for options in [{}, {"object_stream_mode": pikepdf.ObjectStreamMode.generate},
                    {"compress_streams": True, "qdf": True}, {"linearize": True}]:
        document = pikepdf.new()
        for _ in range(3):
            document.add_blank_page(page_size=(595, 842))
        document.pages[1].contents_add(document.make_stream(b"BT /F1 12 Tf (hello) Tj ET" * 50))
        document.docinfo["/Title"] = "report"
        document.docinfo["/Author"] = "me"
        report = inspect(saved(document, **options))
        assert report["pageCount"] == 3
        assert [(p["widthPoints"], p["heightPoints"]) for p in report["pages"]] == [(595.0, 842.0)] * 3
        assert report["risks"]["documentInfoEntryCount"] >= 2


# ---------------------------------------------------------------- geometry

@pytest.mark.parametrize("pages, page, size", [
    (b"/MediaBox [0 0 612 792]", b"", (612.0, 792.0)),
    (b"", b"/CropBox [10 10 600 800]", (590.0, 782.0)),
    (b"", b"/CropBox [10 10 600 800] /UserUnit 2", (1180.0, 1564.0)),
    (b"", b"/UserUnit 0.5", (306.0, 396.0)),
    (b"/Rotate 90", b"", (792.0, 612.0)),
    (b"/Rotate 90", b"/Rotate 0", (612.0, 792.0)),
    (b"", b"/Rotate -90", (792.0, 612.0)),
    (b"", b"/Rotate 270", (792.0, 612.0)),
    (b"", b"/Rotate 450", (792.0, 612.0)),
    (b"", b"/Rotate 180", (612.0, 792.0)),
    (b"/CropBox [0 0 300 400]", b"", (300.0, 400.0)),
    (b"", b"/MediaBox [0 0 612.3 792.5]", (612.2999877929688, 792.5)),
    (b"", b"/MediaBox [-10.5 -20 100 200]", (110.5, 220.0)),
    (b"", b"/MediaBox 4 0 R", (100.0, 50.0)),
])
def test_effective_page_geometry(pages, page, size):
    objects = {1: CATALOG, 2: PAGES[:-2] + pages + b" >>", 3: PAGE[:-2] + b" >>", 4: b"[0 0 100 50]"}
    if b"/MediaBox" in page or pages.startswith(b"/MediaBox"):
        objects[3] = b"<< /Type /Page /Parent 2 0 R " + page + b" >>"
    else:
        objects[3] = PAGE[:-2] + page + b" >>"
    report = inspect(pdf(objects))
    assert (report["pages"][0]["widthPoints"], report["pages"][0]["heightPoints"]) == size


def test_inherited_geometry_written_as_f32_reals():
    raw = _native.inspect_pdf_json(pdf({1: CATALOG, 2: PAGES[:-2] + b"/MediaBox [0 0 612.3 792] >>",
                                        3: b"<< /Type /Page /Parent 2 0 R >>"}))
    assert '"widthPoints":612.2999877929688,"heightPoints":792.0' in raw


# ---------------------------------------------------------------- page tree and catalog refusals

def invalid(message):
    return "invalid-document: " + message


def limit(message):
    return "document-limit-exceeded: " + message


PAGE_TREE_CASES = [
    ({1: b"<< /Type /Catalog /Pages << /Type /Pages /Kids [] /Count 0 >> >>"},
     invalid("PDF catalog Pages must be an indirect reference")),
    ({1: b"<< /Type /Catalogue /Pages 2 0 R >>"}, invalid("PDF catalog must have type Catalog")),
    ({1: b"<< /Pages 2 0 R >>"}, invalid("PDF catalog must have type Catalog")),
    ({1: b"[1 2]"}, invalid("PDF catalog must be a valid dictionary")),
    ({2: b"<< /Type /Page /MediaBox [0 0 1 1] >>"}, invalid("PDF page-tree root must have type Pages")),
    ({2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 /Parent 1 0 R >>"},
     invalid("PDF page-tree root must not contain a Parent entry")),
    ({2: b"<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>"},
     invalid("PDF page tree must not contain cycles or duplicate nodes")),
    ({2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>", 4: b"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>"},
     invalid("PDF page tree must not contain cycles or duplicate nodes")),
    ({2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>", 4: b"[1]"},
     invalid("PDF page-tree references must resolve to dictionaries")),
    ({3: b"<< /Type /Page /MediaBox [0 0 612 792] >>"}, invalid("PDF non-root page-tree nodes must reference Parent")),
    ({3: b"<< /Type /Page /Parent 1 0 R /MediaBox [0 0 612 792] >>"},
     invalid("PDF page-tree Parent reference is inconsistent")),
    ({3: b"<< /Parent 2 0 R /MediaBox [0 0 612 792] >>"}, invalid("PDF page-tree nodes must declare a valid Type")),
    ({3: b"<< /Type (Page) /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
     invalid("PDF page-tree nodes must declare a valid Type")),
    ({3: b"<< /Type /Leaf /Parent 2 0 R /MediaBox [0 0 612 792] >>"},
     invalid("PDF page-tree nodes must have type Pages or Page")),
    ({3: PAGE[:-2] + b"/Kids [] >>"}, invalid("PDF Page nodes must not contain page-tree Kids or Count entries")),
    ({3: PAGE[:-2] + b"/Count 0 >>"}, invalid("PDF Page nodes must not contain page-tree Kids or Count entries")),
    ({3: b"<< /Type /Page /Parent 2 0 R >>"}, invalid("PDF pages must inherit a MediaBox")),
    ({3: PAGE[:-2] + b"/Rotate 45 >>"}, invalid("PDF page Rotate must be a multiple of 90 degrees")),
    ({3: PAGE[:-2] + b"/Rotate -45 >>"}, invalid("PDF page Rotate must be a multiple of 90 degrees")),
    ({3: PAGE[:-2] + b"/Rotate 90.0 >>"}, invalid("PDF page Rotate must be an integer")),
    ({3: b"<< /Type /Page /Parent 2 0 R /MediaBox [612 792 0 0] >>"},
     invalid("PDF page box must be finite and non-empty")),
    ({3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 0 792] >>"},
     invalid("PDF page box must be finite and non-empty")),
    ({3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612] >>"},
     invalid("PDF page box must contain exactly four numbers")),
    ({3: b"<< /Type /Page /Parent 2 0 R /MediaBox (box) >>"}, invalid("PDF page box must be an array")),
    ({3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 /x] >>"},
     invalid("PDF page box coordinates must be numbers")),
    ({3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 4 0 R] >>", 4: b"792"},
     invalid("PDF page box coordinates must be numbers")),
    ({3: PAGE[:-2] + b"/CropBox [700 800 900 900] >>"},
     invalid("PDF effective CropBox and MediaBox intersection must be non-empty")),
    ({3: PAGE[:-2] + b"/UserUnit 0 >>"}, invalid("PDF page UserUnit must be finite and positive")),
    ({3: PAGE[:-2] + b"/UserUnit -1 >>"}, invalid("PDF page UserUnit must be finite and positive")),
    ({3: PAGE[:-2] + b"/UserUnit /big >>"}, invalid("PDF page box coordinates must be numbers")),
    ({2: b"<< /Type /Pages /Kids [3 0 R] /Count 2 >>"},
     invalid("PDF Pages Count must equal the number of descendant pages")),
    ({2: b"<< /Type /Pages /Kids [3 0 R] /Count 1.0 >>"}, invalid("PDF Pages Count must be an integer")),
    ({2: b"<< /Type /Pages /Kids [3 0 R] >>"}, invalid("PDF Pages Count must be an integer")),
    ({2: b"<< /Type /Pages /Kids [3 0 R] /Count -1 >>"}, invalid("PDF Pages Count must be non-negative and bounded")),
    ({2: b"<< /Type /Pages /Kids [3 0 R] /Count 10001 >>"},
     limit("PDF documents must not contain more than 10000 pages")),
    ({2: b"<< /Type /Pages /Kids 3 0 R /Count 1 >>"}, invalid("PDF Pages Kids must resolve to an array")),
    ({2: b"<< /Type /Pages /Count 1 >>"}, invalid("PDF Pages Kids must resolve to an array")),
    ({2: b"<< /Type /Pages /Kids [<< /Type /Page >>] /Count 1 >>"},
     invalid("PDF Pages Kids entries must be indirect references")),
    ({2: PAGES[:-2] + b"/MediaBox [0 0 0 0] >>"}, invalid("PDF page box must be finite and non-empty")),
    ({3: PAGE[:-2] + b"/Extra 9 0 R >>"}, invalid("PDF indirect references must resolve to loaded objects")),
    ({4: b"[5 0 R]"}, invalid("PDF indirect references must resolve to loaded objects")),
    ({4: b"5 0 R", 5: b"4 0 R"}, invalid("PDF indirect references must resolve to loaded objects")),
]


@pytest.mark.parametrize("changes, message", PAGE_TREE_CASES)
def test_page_tree_and_catalog_refusals(changes, message):
    objects = {1: CATALOG, 2: PAGES, 3: PAGE}
    objects.update(changes)
    assert refusal(pdf(objects)) == message


def test_page_tree_depth_limit():
    def chain(levels):
        objects = {1: CATALOG}
        for i in range(levels):
            number = 2 + i
            parent = b"" if i == 0 else b"/Parent %d 0 R " % (number - 1)
            objects[number] = b"<< /Type /Pages %s/Kids [%d 0 R] /Count 1 >>" % (parent, number + 1)
        leaf = 2 + levels
        objects[leaf] = b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 10 10] >>" % (leaf - 1)
        return pdf(objects)
    assert inspect(chain(128))["pageCount"] == 1
    assert refusal(chain(129)) == limit("PDF page trees must not exceed 128 levels")


def test_trailer_references_must_resolve():
    assert refusal(base(trailer=b"/Info 9 0 R ")) == invalid("PDF indirect references must resolve to loaded objects")


# ---------------------------------------------------------------- revisions and trailing bytes

def test_incremental_update_read_from_latest_revision():
    original = base()
    updated = update(original, {3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 400] >>",
                                4: b"<< /Title (t) >>"}, trailer=b"/Info 4 0 R ")
    report = inspect(updated)
    assert (report["pages"][0]["widthPoints"], report["pages"][0]["heightPoints"]) == (300.0, 400.0)
    assert report["risks"]["incrementalRevisionCount"] == 1
    assert report["risks"]["documentInfoEntryCount"] == 1
    assert report["objectCount"] == 4
    assert report["coverage"]["gaps"] == ["page-content-not-observed", "retained-document-bytes"]
    twice = update(updated, {5: b"null"})
    assert inspect(twice)["risks"]["incrementalRevisionCount"] == 2


def test_pikepdf_incremental_update():
    document = pikepdf.new()
    document.add_blank_page(page_size=(612, 792))
    first = saved(document)
    reopened = pikepdf.open(io.BytesIO(first))
    reopened.pages[0].MediaBox = [0, 0, 200, 100]
    out = io.BytesIO()
    reopened.save(out)  # a full rewrite: one revision
    assert inspect(out.getvalue())["risks"]["incrementalRevisionCount"] == 0
    appended = update(first, {3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 100] >>"})
    report = inspect(appended)
    assert report["risks"]["incrementalRevisionCount"] == 1
    assert report["pages"][0]["widthPoints"] == 200.0


@pytest.mark.parametrize("tail, trailing", [
    (b"", 0), (b"\n\r\t \x0c", 0), (b"\x00", 1), (b"garbage\n", 7), (b"% comment", 8),
])
def test_trailing_bytes_after_the_active_revision(tail, trailing):
    report = inspect(base() + tail)
    assert report["risks"]["trailingNonWhitespaceByteCount"] == trailing
    assert ("retained-document-bytes" in report["coverage"]["gaps"]) == (trailing > 0)


def test_startxref_inside_a_stream_counts_as_a_revision():
    data = base(extra={4: stream(b"", b"startxref\n0\n%%EOF")})
    assert risks(data)["incrementalRevisionCount"] == 1


def test_active_revision_must_end_with_startxref_and_eof():
    data = base()
    cut = data[:data.rindex(b"%%EOF")]
    assert refusal(cut) == invalid("PDF active revision must end with a matching startxref and %%EOF")


# ---------------------------------------------------------------- document information and XFA

def test_document_information_entries():
    assert risks(base(extra={4: b"<< /Title (a) /Author (b) /Producer (c) >>"}, trailer=b"/Info 4 0 R "))[
        "documentInfoEntryCount"] == 3
    assert refusal(base(extra={4: b"7"}, trailer=b"/Info 4 0 R ")) == invalid(
        "PDF trailer Info must resolve to a dictionary")
    document = pikepdf.new()
    document.add_blank_page()
    document.docinfo["/Title"] = "x"
    document.docinfo["/Subject"] = "y"
    assert risks(saved(document))["documentInfoEntryCount"] == 2


XFA_STREAM = stream(b"", b"<xdp/>")


@pytest.mark.parametrize("xfa, outcome", [
    (b"5 0 R", 1),
    (b"[(preamble) 5 0 R (postamble) 6 0 R]", 2),
    (b"[]", 0),
    (b"[(preamble) 5 0 R (x)]", invalid("PDF AcroForm XFA packet arrays must contain name/stream pairs")),
    (b"[/preamble 5 0 R]", invalid("PDF XFA packet names must be strings")),
    (b"[(preamble) 7 0 R]", invalid("PDF XFA packets must resolve to streams")),
    (b"null", invalid("PDF AcroForm XFA must be a stream or packet array")),
    (b"(text)", invalid("PDF AcroForm XFA must be a stream or packet array")),
])
def test_xfa_packets(xfa, outcome):
    data = base(catalog=b"/AcroForm 4 0 R", extra={4: b"<< /Fields [] /XFA " + xfa + b" >>", 5: XFA_STREAM,
                                                   6: XFA_STREAM, 7: b"<< >>"})
    if isinstance(outcome, int):
        assert risks(data)["xfaEntryCount"] == outcome
    else:
        assert refusal(data) == outcome


def test_acroform_must_be_a_dictionary():
    assert refusal(base(catalog=b"/AcroForm [1]")) == invalid("PDF catalog AcroForm must be a dictionary")


# ---------------------------------------------------------------- actions and annotations

JS = b"<< /S /JavaScript /JS (app.alert(1)) >>"


def test_javascript_reached_three_ways_is_counted_once():
    data = base(
        catalog=b"/Names << /JavaScript << /Names [(a) 4 0 R] >> >> /AA << /WC 4 0 R >>",
        page=b"/Annots [5 0 R 6 0 R]",
        extra={4: JS, 5: b"<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 4 0 R >>",
               6: b"<< /Type /Annot /Subtype /Widget /Rect [0 0 1 1] /AA << /E 4 0 R >> >>"})
    counted = risks(data)
    assert counted["javascriptActionCount"] == 1
    assert counted["annotationCount"] == 2


def test_pikepdf_javascript_and_uri_actions():
    document = pikepdf.new()
    document.add_blank_page()
    action = document.make_indirect(pikepdf.Dictionary(S=pikepdf.Name.JavaScript, JS=pikepdf.String("x")))
    document.Root.OpenAction = action
    link = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Link, Rect=[0, 0, 10, 10],
                              A=pikepdf.Dictionary(S=pikepdf.Name.URI, URI=pikepdf.String("https://example.org")))
    document.pages[0].Annots = document.make_indirect(pikepdf.Array([document.make_indirect(link)]))
    report = inspect(saved(document))
    assert report["risks"]["javascriptActionCount"] == 1
    assert report["risks"]["externalActionCount"] == 1
    assert report["pages"][0]["annotationCount"] == 1


@pytest.mark.parametrize("action, counters", [
    (b"<< /S /URI /URI (https://x) >>", {"externalActionCount": 1}),
    (b"<< /S /Launch /F (calc.exe) >>", {"externalActionCount": 1}),
    (b"<< /S /SubmitForm /F (https://x) >>", {"externalActionCount": 1}),
    (b"<< /S /GoToE >>", {}),
    (b"<< /S /GoTo /D [3 0 R /Fit] >>", {}),
    (b"<< /S /Custom >>", {"unsupportedActionCount": 1}),
    (b"<< /S /javascript /JS (x) >>", {"unsupportedActionCount": 1}),
    (b"<< /Type /Action /S /Custom >>", {"unsupportedActionCount": 1}),
    (b"<< /S /URI /URI (a) /Next [<< /S /JavaScript /JS (b) >> << /S /Custom >>] >>",
     {"externalActionCount": 1, "javascriptActionCount": 1, "unsupportedActionCount": 1}),
    (b"<< /S /URI /URI (a) /Next << /S /Launch /F (b) >> >>", {"externalActionCount": 2}),
])
def test_action_classification(action, counters):
    data = base(catalog=b"/OpenAction 4 0 R", extra={4: action})
    expected = dict(ZERO_RISKS)
    expected.update(counters)
    assert risks(data) == expected


def test_direct_action_met_twice_is_counted_once():
    data = base(page=b"/Annots [<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (x) >> >>]")
    assert risks(data)["externalActionCount"] == 1


def test_actions_reached_only_by_the_object_walk():
    data = base(extra={4: b"<< /Type /Action /S /JavaScript /JS (x) >>", 5: b"<< /S /URI /URI (y) >>",
                       6: b"<< /S /D /St 1 >>"})
    counted = risks(data)
    assert (counted["javascriptActionCount"], counted["externalActionCount"], counted["unsupportedActionCount"]) == (1, 1, 0)


@pytest.mark.parametrize("changes, message", [
    ({4: b"<< /S /URI /URI (a) /Next 4 0 R >>"}, "PDF action chains must not contain cycles or duplicate nodes"),
    ({4: b"<< /S /URI /URI (a) /Next [5 0 R 5 0 R] >>", 5: b"<< /S /GoTo /D [3 0 R /Fit] >>"},
     "PDF action chains must not contain cycles or duplicate nodes"),
    ({4: b"<< /JS (x) >>"}, "PDF action dictionaries must declare S"),
    ({4: b"<< /S (JavaScript) >>"}, "PDF action S must resolve to a name"),
    ({4: b"<< /S /Launch /F 7 >>"}, "PDF action F must be a string or file specification"),
    ({4: b"<< /S /URI /URI (a) /Next 5 >>"}, "PDF actions must resolve to dictionaries"),
    ({1: CATALOG[:-2] + b"/OpenAction 7 >>"}, "PDF catalog OpenAction must resolve to an action or destination"),
    ({1: CATALOG[:-2] + b"/AA [1] >>"}, "PDF catalog AA must resolve to an action dictionary"),
    ({3: PAGE[:-2] + b"/AA [4 0 R] >>"}, "PDF page AA must resolve to a dictionary"),
    ({3: PAGE[:-2] + b"/Annots 5 >>"}, "PDF page Annots must resolve to an array"),
    ({3: PAGE[:-2] + b"/Annots [5] >>"}, "PDF annotations must resolve to dictionaries"),
    ({3: PAGE[:-2] + b"/Annots [<< /Subtype /FileAttachment /Rect [0 0 1 1] >>] >>"},
     "PDF FileAttachment annotations must declare FS"),
    ({3: PAGE[:-2] + b"/Annots [<< /Subtype /Text /AA 7 >>] >>"}, "PDF annotation AA must resolve to a dictionary"),
    ({5: b"<< /Type /Action >>"}, "PDF action dictionaries must declare S"),
])
def test_action_refusals(changes, message):
    objects = {1: CATALOG[:-2] + b"/OpenAction 4 0 R >>", 2: PAGES, 3: PAGE, 4: b"<< /S /GoTo /D [3 0 R /Fit] >>"}
    objects.update(changes)
    assert refusal(pdf(objects)) == invalid(message)


@pytest.mark.parametrize("open_action", [b"[3 0 R /Fit]", b"/Chapter", b"(chapter)"])
def test_open_action_destinations_pass_uncounted(open_action):
    assert risks(base(catalog=b"/OpenAction " + open_action)) == ZERO_RISKS


def test_action_chain_depth_limit():
    def chain(length):
        extra = {4 + i: b"<< /S /GoTo /D [3 0 R /Fit] /Next %d 0 R >>" % (5 + i) for i in range(length - 1)}
        extra[3 + length] = b"<< /S /GoTo /D [3 0 R /Fit] >>"
        return base(catalog=b"/OpenAction 4 0 R", extra=extra)
    assert risks(chain(129)) == ZERO_RISKS
    assert refusal(chain(130)) == limit("PDF action chain exceeds the object depth limit")


# ---------------------------------------------------------------- outlines

def outline(root=b"<< /Type /Outlines /First 5 0 R /Last 6 0 R /Count 2 >>", first=None, second=None, extra=None):
    objects = {
        4: root,
        5: first or b"<< /Title (one) /Parent 4 0 R /Next 6 0 R >>",
        6: second or b"<< /Title (two) /Parent 4 0 R /Prev 5 0 R /A << /S /URI /URI (x) >> >>",
    }
    objects.update(extra or {})
    return base(catalog=b"/Outlines 4 0 R", extra=objects)


def test_outline_items_and_their_actions():
    assert risks(outline())["externalActionCount"] == 1
    # An empty outline leaves its orphaned items to the object walk, which
    # still meets their action.
    assert risks(outline(root=b"<< /Count 3 >>")) == dict(ZERO_RISKS, externalActionCount=1)
    nested = outline(second=b"<< /Title (two) /Parent 4 0 R /Prev 5 0 R /First 7 0 R /Last 7 0 R >>",
                     extra={7: b"<< /Title (child) /Parent 6 0 R /A << /S /JavaScript /JS (x) >> >>"})
    assert risks(nested)["javascriptActionCount"] == 1
    document = pikepdf.new()
    document.add_blank_page()
    with document.open_outline() as tree:
        tree.root.append(pikepdf.OutlineItem("Intro", 0))
        tree.root.append(pikepdf.OutlineItem("Body", 0))
    assert inspect(saved(document))["risks"] == ZERO_RISKS


@pytest.mark.parametrize("kwargs, message", [
    ({"root": b"<< /First 5 0 R >>"}, "PDF outline dictionaries must declare First and Last together"),
    ({"root": b"<< /First 5 0 R /Last 6 0 R /Count (2) >>"}, "PDF outline Count must resolve to an integer"),
    ({"root": b"<< /First 5 0 R /Last 5 0 R >>"}, "PDF outline Last reference is inconsistent"),
    ({"root": b"<< /First 5 0 R /Last [6 0 R] >>"}, "PDF outline Last must be an indirect reference"),
    ({"second": b"<< /Title (two) /Parent 4 0 R >>"}, "PDF outline Prev reference is inconsistent"),
    ({"second": b"<< /Title (two) /Parent 4 0 R /Prev 4 0 R >>"}, "PDF outline Prev reference is inconsistent"),
    ({"first": b"<< /Title (one) /Parent 4 0 R /Next 6 0 R /Prev 6 0 R >>"},
     "PDF outline Prev reference is inconsistent"),
    ({"second": b"<< /Title (two) /Parent 4 0 R /Prev 5 0 R /Next 5 0 R >>"},
     "PDF outline trees must not contain cycles or duplicate nodes"),
    ({"second": b"<< /Parent 4 0 R /Prev 5 0 R >>"}, "PDF outline items must declare Title"),
    ({"second": b"<< /Title /two /Parent 4 0 R /Prev 5 0 R >>"}, "PDF outline Title must be a string"),
    ({"second": b"<< /Title (two) /Prev 5 0 R >>"}, "PDF outline items must reference Parent"),
    ({"second": b"<< /Title (two) /Parent 5 0 R /Prev 5 0 R >>"}, "PDF outline Parent reference is inconsistent"),
    ({"second": b"<< /Title (two) /Parent 4 0 R /Prev 5 0 R /First 7 0 R >>", "extra": {7: b"<< >>"}},
     "PDF outline items must declare First and Last together"),
    ({"second": b"<< /Title (two) /Parent 4 0 R /Prev 5 0 R /First 7 0 R /Last 5 0 R >>",
      "extra": {7: b"<< /Title (c) /Parent 6 0 R >>"}}, "PDF outline child Last reference is inconsistent"),
    ({"second": b"<< /Title (two) /Parent 4 0 R /Prev 5 0 R /First 5 0 R /Last 5 0 R >>"},
     "PDF outline trees must not contain cycles or duplicate nodes"),
    ({"first": b"<< /Title (one) /Parent 4 0 R /Next << /Title (x) >> >>"},
     "PDF outline items must be indirect references"),
    ({"first": b"[1]"}, "PDF outline items must resolve to dictionaries"),
])
def test_outline_refusals(kwargs, message):
    assert refusal(outline(**kwargs)) == invalid(message)


def test_outline_root_must_be_indirect():
    assert refusal(base(catalog=b"/Outlines << /Count 0 >>")) == invalid(
        "PDF catalog Outlines must be an indirect reference")
    assert refusal(base(catalog=b"/Outlines 4 0 R", extra={4: b"[1]"})) == invalid(
        "PDF catalog Outlines must resolve to a dictionary")


def test_outline_depth_limit():
    def nested(levels):
        extra = {4: b"<< /First 5 0 R /Last 5 0 R >>"}
        for i in range(levels + 1):
            number = 5 + i
            parent = 4 if i == 0 else number - 1
            children = b"/First %d 0 R /Last %d 0 R" % (number + 1, number + 1) if i < levels else b""
            extra[number] = b"<< /Title (t) /Parent %d 0 R %s >>" % (parent, children)
        return base(catalog=b"/Outlines 4 0 R", extra=extra)
    assert risks(nested(128)) == ZERO_RISKS
    assert refusal(nested(129)) == limit("PDF outline tree exceeds the object depth limit")


# ---------------------------------------------------------------- form fields

def form(fields=b"[5 0 R]", extra=None, acroform=b""):
    objects = {4: b"<< /Fields " + fields + acroform + b" >>",
               5: b"<< /FT /Tx /T (name) /Kids [6 0 R 7 0 R] >>",
               6: b"<< /Parent 5 0 R /T (a) /Subtype /Widget /Rect [0 0 1 1] /A << /S /JavaScript /JS (x) >> >>",
               7: b"<< /Parent 5 0 R /T (b) >>"}
    objects.update(extra or {})
    return base(catalog=b"/AcroForm 4 0 R", extra=objects)


def test_form_field_tree():
    counted = risks(form())
    assert counted["acroFormFieldCount"] == 1
    assert counted["javascriptActionCount"] == 1
    assert risks(form(fields=b"[]", extra={5: b"null", 6: b"null", 7: b"null"}))["acroFormFieldCount"] == 0
    action_not_widget = form(extra={6: b"<< /Parent 5 0 R /T (a) /A << /S /JavaScript /JS (x) >> >>"})
    assert risks(action_not_widget)["javascriptActionCount"] == 1
    signed = form(extra={7: b"<< /Parent 5 0 R /T (b) /FT /Sig /V << /Type /Sig >> >>"})
    assert (risks(signed)["signatureCount"], risks(signed)["acroFormFieldCount"]) == (2, 2)


def test_pikepdf_form_fields():
    document = pikepdf.new()
    document.add_blank_page()
    widget = document.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, FT=pikepdf.Name.Tx, T=pikepdf.String("f"),
        Rect=[0, 0, 10, 10], P=document.pages[0].obj))
    document.pages[0].Annots = pikepdf.Array([widget])
    document.Root.AcroForm = pikepdf.Dictionary(Fields=pikepdf.Array([widget]))
    counted = risks(saved(document))
    assert (counted["acroFormFieldCount"], counted["annotationCount"]) == (1, 1)


@pytest.mark.parametrize("kwargs, message", [
    ({"fields": b"[5 0 R 5 0 R]"}, "PDF AcroForm field trees must not contain cycles or duplicate nodes"),
    ({"extra": {7: b"<< /Parent 5 0 R /T (b) /Kids [5 0 R] >>"}},
     "PDF AcroForm field trees must not contain cycles or duplicate nodes"),
    ({"extra": {5: b"<< /FT /Tx /Parent 4 0 R /Kids [6 0 R 7 0 R] >>"}}, "PDF root form fields must not declare Parent"),
    ({"extra": {7: b"<< /T (b) >>"}}, "PDF child form fields must reference their Parent"),
    ({"extra": {7: b"<< /T (b) /Parent 4 0 R >>"}}, "PDF form-field Parent reference is inconsistent"),
    ({"extra": {5: b"<< /T (name) /Kids [6 0 R 7 0 R] >>"}}, "PDF terminal form fields must declare or inherit FT"),
    ({"extra": {5: b"<< /FT (Tx) /Kids [6 0 R 7 0 R] >>"}}, "PDF form-field FT must resolve to a name"),
    ({"extra": {7: b"<< /Parent 5 0 R /Kids [] >>"}}, "PDF form-field Kids must not be an empty array"),
    ({"extra": {7: b"<< /Parent 5 0 R /Kids 3 >>"}}, "PDF form-field Kids must resolve to an array"),
    ({"fields": b"[<< /FT /Tx >>]"}, "PDF AcroForm field entries must be indirect references"),
    ({"fields": b"[8 0 R]", "extra": {8: b"[1]"}}, "PDF AcroForm field entries must resolve to dictionaries"),
    ({"fields": b"7"}, "PDF AcroForm Fields must resolve to an array"),
    ({"acroform": b" /AA 9"}, "PDF AcroForm AA must resolve to a dictionary"),
    ({"extra": {7: b"<< /Parent 5 0 R /AA [1] >>"}}, "PDF form-field AA must resolve to a dictionary"),
])
def test_form_field_refusals(kwargs, message):
    assert refusal(form(**kwargs)) == invalid(message)


def test_acroform_without_fields():
    assert refusal(base(catalog=b"/AcroForm << /DA (x) >>")) == invalid("PDF catalog AcroForm must declare Fields")


# ---------------------------------------------------------------- attachments

EMBEDDED = stream(b"/Type /EmbeddedFile", b"payload")


def test_pikepdf_attachments():
    document = pikepdf.new()
    document.add_blank_page()
    document.attachments["a.txt"] = b"first"
    document.attachments["b.txt"] = b"second"
    assert risks(saved(document))["embeddedFileCount"] == 2
    assert risks(saved(document, object_stream_mode=pikepdf.ObjectStreamMode.generate))["embeddedFileCount"] == 2


@pytest.mark.parametrize("extra, page, count", [
    # One stream behind two file specifications, and found again by the sweep.
    ({4: b"<< /Type /Filespec /F (a) /EF << /F 6 0 R >> >>", 5: b"<< /Type /Filespec /UF (b) /EF << /UF 6 0 R >> >>",
      6: EMBEDDED}, b"", 1),
    # An embedded file nobody references.
    ({4: EMBEDDED}, b"", 1),
    # An indirect name-only file specification reached from two annotations.
    ({4: b"<< /Type /Filespec /F (a.txt) >>"},
     b"/Annots [<< /Subtype /FileAttachment /FS 4 0 R >> << /Subtype /FileAttachment /FS 4 0 R >>]", 1),
    # The same, written directly: the annotation step and the object walk each count it.
    ({}, b"/Annots [<< /Subtype /FileAttachment /FS << /Type /Filespec /F (a.txt) >> >>]", 2),
    # A payload stream without Type, and a related-files pair.
    ({4: b"<< /F (a) /EF << /F 5 0 R >> /RF << /F 6 0 R >> >>", 5: stream(b"", b"x"), 6: b"[(part) 7 0 R]",
      7: EMBEDDED}, b"", 2),
    # A launch action naming a file specification.
    ({4: b"<< /S /Launch /F << /F (a.exe) >> >>"}, b"", 1),
    ({4: b"<< /AF [5 0 R] >>", 5: b"<< /Type /Filespec /F (a) >>"}, b"", 1),
])
def test_embedded_file_count(extra, page, count):
    assert risks(base(page=page, extra=extra))["embeddedFileCount"] == count


@pytest.mark.parametrize("spec, extra, message", [
    (b"<< /F (a) /EF << >> >>", {}, "PDF attachment EF must contain at least one payload"),
    (b"<< /Type /Filespec >>", {}, "PDF file specifications must declare a file name or EF payload"),
    (b"<< /F (a) /RF << /F 5 0 R >> >>", {5: b"[(p) 6 0 R]", 6: EMBEDDED},
     "PDF attachment RF requires a corresponding EF dictionary"),
    (b"<< /F (a) /EF << /Data 5 0 R >> >>", {5: EMBEDDED}, "PDF attachment EF keys must be file-name keys"),
    (b"<< /F (a) /EF << /F [1] >> >>", {}, "PDF attachment payloads must be indirect streams"),
    (b"<< /F (a) /EF << /F 5 0 R >> >>", {5: b"<< >>"}, "PDF attachment payloads must resolve to streams"),
    (b"<< /F (a) /EF << /F 5 0 R >> >>", {5: stream(b"/Type /XObject", b"x")},
     "PDF attachment stream Type must be EmbeddedFile when present"),
    (b"<< /F (a) /EF << /F 5 0 R >> /RF << /UF 6 0 R >> >>", {5: EMBEDDED, 6: b"[(p) 5 0 R]"},
     "PDF attachment RF keys must also be present in EF"),
    (b"<< /F (a) /EF << /F 5 0 R >> /RF << /F 6 0 R >> >>", {5: EMBEDDED, 6: b"[(p) 5 0 R (q)]"},
     "PDF related-file arrays must contain name/payload pairs"),
    (b"<< /F (a) /EF << /F 5 0 R >> /RF << /F 6 0 R >> >>", {5: EMBEDDED, 6: b"[/p 5 0 R]"},
     "PDF related-file names must be strings"),
    (b"<< /F (a) /EF << /F 5 0 R >> /RF << /F 6 0 R >> >>", {5: EMBEDDED, 6: b"(p)"},
     "PDF attachment RF values must be related-file arrays"),
    (b"<< /F (a) /EF << /F 5 0 R >> /RF [1] >>", {5: EMBEDDED}, "PDF attachment RF must resolve to a dictionary"),
    (b"<< /F (a) /EF [5 0 R] >>", {5: EMBEDDED}, "PDF attachment EF must resolve to a dictionary"),
    (b"<< /Type /File /F (a) >>", {}, "PDF attachment Type must be Filespec when present"),
    (b"<< /Type (Filespec) /F (a) >>", {}, "PDF attachment Type must be Filespec when present"),
    (b"<< /F /a >>", {}, "PDF attachment file names must be strings"),
    (b"7", {}, "PDF attachments must be file specifications"),
])
def test_attachment_refusals(spec, extra, message):
    data = base(page=b"/Annots [<< /Subtype /FileAttachment /FS 4 0 R >>]", extra={4: spec, **extra})
    assert refusal(data) == invalid(message)


def test_af_must_be_an_array():
    assert refusal(base(page=b"/AF 7")) == invalid("PDF object AF must resolve to an array of file specifications")


# ---------------------------------------------------------------- name trees, metadata, optional content

@pytest.mark.parametrize("names, extra, outcome", [
    (b"<< /EmbeddedFiles << /Names [] >> >>", {}, None),
    (b"<< /EmbeddedFiles << /Kids [4 0 R] >> >>", {4: b"<< /Names [(a) << /F (a) /EF << /F 5 0 R >> >>] >>",
                                                      5: EMBEDDED}, None),
    (b"<< /EmbeddedFiles << /Names [] /Kids [] >> >>", {},
     "PDF name-tree nodes must contain exactly one of Names or Kids"),
    (b"<< /EmbeddedFiles << /Limits [(a) (b)] >> >>", {},
     "PDF name-tree nodes must contain exactly one of Names or Kids"),
    (b"<< /EmbeddedFiles << /Kids [4 0 R 4 0 R] >> >>", {4: b"<< /Names [] >>"},
     "PDF name trees must not contain cycles or duplicate nodes"),
    (b"<< /EmbeddedFiles << /Kids [4 0 R] >> >>", {4: b"<< /Kids [4 0 R] >>"},
     "PDF name trees must not contain cycles or duplicate nodes"),
    (b"<< /JavaScript << /Names [(a)] >> >>", {}, "PDF name-tree Names must contain key/value pairs"),
    (b"<< /JavaScript << /Names (a) >> >>", {}, "PDF name-tree Names must be an array"),
    (b"<< /JavaScript << /Names [/a << /S /JavaScript >>] >> >>", {}, "PDF name-tree keys must be strings"),
    (b"<< /JavaScript << /Names [(a) 5] >> >>", {}, "PDF name-tree values must be dictionaries"),
    (b"<< /JavaScript << /Kids 4 0 R >> >>", {4: b"<< >>"}, "PDF name-tree Kids must be an array"),
    (b"<< /JavaScript << /Kids [<< /Names [] >>] >> >>", {}, "PDF name-tree Kids must be indirect references"),
    (b"<< /JavaScript << /Kids [4 0 R] >> >>", {4: b"[]"}, "PDF name-tree Kids must resolve to dictionaries"),
    (b"<< /JavaScript [1] >>", {}, "PDF catalog name trees must resolve to dictionaries"),
    (b"null", {}, "PDF catalog Names must resolve to a dictionary"),
])
def test_name_trees(names, extra, outcome):
    data = base(catalog=b"/Names " + names, extra=extra)
    if outcome is None:
        assert inspect(data)["pageCount"] == 1
    else:
        assert refusal(data) == invalid(outcome)


METADATA = stream(b"/Type /Metadata /Subtype /XML", b"<x:xmpmeta/>")


def test_metadata_streams_and_optional_content():
    counted = risks(base(catalog=b"/Metadata 4 0 R /OCProperties << /OCGs [5 0 R] /D << >> >>", page=b"/Metadata 6 0 R",
                         extra={4: METADATA, 5: b"<< /Type /OCG /Name (a) >>", 6: METADATA,
                                7: b"<< /Type /OCG /Name (unlisted) >>"}))
    assert (counted["metadataStreamCount"], counted["optionalContentGroupCount"]) == (2, 2)


@pytest.mark.parametrize("catalog, extra, message", [
    (b"/Metadata 4 0 R", {4: stream(b"/Subtype /XML", b"x")}, "PDF catalog Metadata stream must have type Metadata"),
    (b"/Metadata 4 0 R", {4: b"<< /Type /Metadata >>"}, "PDF catalog Metadata must resolve to a stream"),
    (b"/OCProperties [1]", {}, "PDF OCProperties must resolve to a dictionary"),
    (b"/OCProperties << /OCGs 4 0 R >>", {4: b"<< >>"}, "PDF OCProperties OCGs must resolve to an array"),
    (b"/OCProperties << /OCGs [4 0 R] >>", {4: b"<< /Name (a) >>"}, "PDF optional content groups must have type OCG"),
    (b"/OCProperties << /OCGs [4] >>", {}, "PDF optional content groups must be dictionaries"),
])
def test_catalog_refusals(catalog, extra, message):
    assert refusal(base(catalog=catalog, extra=extra)) == invalid(message)


def test_object_walk_counters():
    image = stream(b"/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                   b"\x00")
    form_xobject = stream(b"/Type /XObject /Subtype /Form /BBox [0 0 1 1]", b"")
    counted = risks(base(extra={4: image, 5: form_xobject, 6: b"<< /FT /Btn >>", 7: b"<< /Type /Sig /FT /Sig >>"}))
    assert (counted["imageObjectCount"], counted["formXObjectCount"], counted["acroFormFieldCount"],
            counted["signatureCount"]) == (1, 1, 2, 1)


def test_object_node_limit():
    # Catalog 3 values, Pages 4, the array object 1 + its elements.
    def document(elements):
        array = b"[" + b"0 " * elements + b"]"
        return pdf({1: CATALOG, 2: b"<< /Type /Pages /Kids [] /Count 0 >>", 3: array})
    assert inspect(document(999_992))["pageCount"] == 0
    assert refusal(document(999_993)) == limit("PDF documents must not contain more than 1000000 object nodes")
    # A file of 30 million tiny values is refused while it is read, before
    # they become objects.
    assert refusal(document(30_000_000)) == limit("PDF documents must not contain more than 1000000 object nodes")


# ---------------------------------------------------------------- encryption

@pytest.mark.parametrize("encryption", [
    pikepdf.Encryption(owner="owner", user="", R=2, aes=False, metadata=False),
    pikepdf.Encryption(owner="owner", user="", R=3, aes=False, metadata=False),
    pikepdf.Encryption(owner="owner", user="", R=4, aes=False, metadata=False),
    pikepdf.Encryption(owner="owner", user="", R=4, aes=True),
    pikepdf.Encryption(owner="owner", user="", R=4, aes=True, metadata=False),
    pikepdf.Encryption(owner="owner", user="", R=6),
])
def test_encrypted_documents(encryption):
    document = pikepdf.new()
    document.add_blank_page(page_size=(400, 500))
    document.pages[0].contents_add(document.make_stream(b"BT /F1 12 Tf (secret text) Tj ET\n" * 40))
    document.docinfo["/Title"] = "secret"
    document.attachments["a.txt"] = b"attached" * 100
    link = pikepdf.Dictionary(Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Link, Rect=[0, 0, 10, 10],
                              A=pikepdf.Dictionary(S=pikepdf.Name.URI, URI=pikepdf.String("https://example.org")))
    document.pages[0].Annots = pikepdf.Array([document.make_indirect(link)])
    plain = inspect(saved(document))
    for layout in [{}, {"object_stream_mode": pikepdf.ObjectStreamMode.generate}]:
        report = inspect(saved(document, encryption=encryption, **layout))
        assert report["encrypted"] is True
        assert report["coverage"]["gaps"] == ["encrypted-document", "page-content-not-observed"]
        assert report["pages"] == plain["pages"]
        assert report["risks"] == plain["risks"]


def test_encrypted_signature_contents_are_read_as_stored():
    document = pikepdf.new()
    document.add_blank_page()
    signature = document.make_indirect(pikepdf.Dictionary(
        Type=pikepdf.Name.Sig, Filter=pikepdf.Name("/Adobe.PPKLite"), ByteRange=[0, 1, 2, 3],
        Contents=pikepdf.String(bytes(range(256)) * 4)))
    field = document.make_indirect(pikepdf.Dictionary(FT=pikepdf.Name.Sig, T=pikepdf.String("s"), V=signature))
    document.Root.AcroForm = pikepdf.Dictionary(Fields=[field], SigFlags=3)
    for revision in (4, 6):
        data = saved(document, encryption=pikepdf.Encryption(owner="o", user="", R=revision))
        counted = risks(data)
        assert (counted["signatureCount"], counted["acroFormFieldCount"]) == (2, 1)


def test_encrypted_document_needing_a_user_password_is_refused():
    document = pikepdf.new()
    document.add_blank_page()
    data = saved(document, encryption=pikepdf.Encryption(owner="owner", user="user", R=6))
    assert refusal(data).startswith(invalid("PDF document is invalid or exceeds decompression limits: "))


# ---------------------------------------------------------------- observations

OBSERVATION_CASES = [
    ([observation(), observation()], "invalid-observation: PDF page observations exceed the document page count"),
    ([observation(page_index=1)], "invalid-observation: PDF observations must identify each existing page at most once"),
    ([observation(width=0.0)], "invalid-observation: PDF observed page width must be finite and positive"),
    ([observation(height=-1.0)], "invalid-observation: PDF observed page height must be finite and positive"),
    ([observation(width=612.26)],
     "invalid-observation: PDF observed page dimensions must match effective page geometry within 0.25 points"),
    ([observation(text="ab", glyphs=[glyph(0, 1), glyph(0, 2)])],
     "invalid-observation: PDF glyph spans must be non-empty, ordered, and non-overlapping"),
    ([observation(text="ab", glyphs=[glyph(1, 1)])],
     "invalid-observation: PDF glyph spans must be non-empty, ordered, and non-overlapping"),
    ([observation(text="a\U0001F600b", glyphs=[glyph(0, 1), glyph(1, 2)], text_layer="partial")],
     "invalid-observation: PDF glyph spans must use valid UTF-16 code-unit boundaries"),
    ([observation(text="ab", glyphs=[glyph(0, 3)], text_layer="partial")],
     "invalid-observation: PDF glyph spans must use valid UTF-16 code-unit boundaries"),
    ([observation(text="ab", glyphs=[glyph(0, 2, (5.0, 5.0, 5.0, 9.0))])],
     "invalid-observation: PDF glyph bounds must be finite, non-empty, and inside the page"),
    ([observation(text="ab", glyphs=[glyph(0, 2, (5.0, 5.0, 612.5, 9.0))])],
     "invalid-observation: PDF glyph bounds must be finite, non-empty, and inside the page"),
    ([observation(text="ab", glyphs=[glyph(0, 2, (-1.0, 5.0, 6.0, 9.0))])],
     "invalid-observation: PDF glyph bounds must be finite, non-empty, and inside the page"),
    ([observation(text="ab", glyphs=[glyph(0, 2)], text_layer="absent")],
     "invalid-observation: PDF embedded-text glyphs require an observed text layer"),
    ([observation(text="ab", glyphs=[glyph(0, 2, source="ocr")], text_layer="absent", ocr="not-run")],
     "invalid-observation: PDF OCR glyphs require OCR to have run"),
    ([observation(text="ab", glyphs=[glyph(0, 1)])],
     "invalid-observation: PDF complete text layers require embedded-text glyph spans to cover all observed text exactly"),
    ([observation(text="ab", glyphs=[glyph(0, 1), glyph(1, 2, source="ocr")])],
     "invalid-observation: PDF complete text layers require embedded-text glyph spans to cover all observed text exactly"),
    ([observation(text="a")],
     "invalid-observation: PDF complete text layers require embedded-text glyph spans to cover all observed text exactly"),
    ([observation(rendered=False, ocr="partial", text_layer="partial")],
     "invalid-observation: PDF OCR coverage requires a rendered page"),
]


@pytest.mark.parametrize("observations, message", OBSERVATION_CASES)
def test_observation_refusals(observations, message):
    assert refusal(base(), json.dumps(observations)) == message


@pytest.mark.parametrize("obs", [
    observation(width=612.25, height=791.75),
    observation(text="ab", glyphs=[glyph(0, 1), glyph(1, 2)]),
    observation(text="", glyphs=[]),
    observation(text="some text", glyphs=[], text_layer="partial"),
    observation(text="a\U0001F600b", glyphs=[glyph(1, 3)], text_layer="partial"),
    observation(text="ab", glyphs=[glyph(0, 2, (0.0, 0.0, 612.0, 792.0), source="ocr")], text_layer="absent"),
])
def test_observations_accepted(obs):
    assert inspect(base(), observe(obs))["pages"][0]["observation"] == obs


def test_first_failing_observation_in_page_order_is_reported():
    objects = {1: CATALOG, 2: b"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", 3: PAGE, 4: PAGE}
    bad_text_layer = observation(1, text="x")
    bad_width = observation(0, width=1.0)
    assert refusal(pdf(objects), observe(bad_text_layer, bad_width)) == (
        "invalid-observation: PDF observed page dimensions must match effective page geometry within 0.25 points")


def test_observation_errors_come_before_document_errors():
    broken_info = base(extra={4: b"7"}, trailer=b"/Info 4 0 R ")
    assert refusal(broken_info, observe(observation(width=1.0))).startswith("invalid-observation:")
    assert refusal(broken_info).startswith("invalid-document: PDF trailer Info")
    # The observations JSON is read before the document is looked at.
    assert refusal(b"not a pdf", "{}").startswith("invalid-observation: PDF observations are invalid: ")
    assert refusal(b"x" * (64 * 1024 * 1024 + 1), "[").startswith("invalid-observation:")


@pytest.mark.parametrize("text", ["", "{}", "[1]", "[] x", '[{"pageIndex": 0}]', "nul"])
def test_invalid_observations_json(text):
    message = refusal(base(), text)
    assert message.startswith("invalid-observation: PDF observations are invalid: ")
    assert " at line " in message and " column " in message


def test_observation_unknown_key_is_refused():
    obs = observation()
    obs["extra"] = 1
    assert refusal(base(), observe(obs)).startswith("invalid-observation: PDF observations are invalid: unknown field `extra`")


def test_observation_text_limits():
    long_page = {1: CATALOG, 2: PAGES[:-2] + b" >>", 3: PAGE}
    limit_text = "a" * 16_777_216
    assert inspect(pdf(long_page), observe(observation(text=limit_text, text_layer="partial")))["pageCount"] == 1
    assert refusal(pdf(long_page), observe(observation(text=limit_text + "a", text_layer="partial"))) == (
        "observation-limit-exceeded: PDF observed page text must not exceed 16777216 UTF-8 bytes")


def test_observations_json_size_limit():
    padded = "[" + " " * (64 * 1024 * 1024 - 2) + "]"
    assert inspect(base(), padded)["pageCount"] == 1
    assert refusal(base(), padded + " ") == (
        "observation-limit-exceeded: PDF observations JSON must not exceed 67108864 bytes")


# ---------------------------------------------------------------- limits and malformed input

def test_document_size_limit():
    data = base()
    padded = data + b" " * (64 * 1024 * 1024 - len(data))
    assert inspect(padded)["byteLength"] == 64 * 1024 * 1024
    assert refusal(padded + b" ") == limit("PDF documents must not exceed 67108864 bytes")


def test_decompression_bomb_is_refused():
    bomb = zlib.compress(b"\x00" * (40 * 1024 * 1024), 9)
    data = base(extra={4: stream(b"/Filter /FlateDecode", bomb)})
    message = refusal(data)
    assert message.startswith(invalid("PDF document is invalid or exceeds decompression limits: "))
    # The budget is cumulative: two streams of 20 MiB each exceed it together.
    half = zlib.compress(b"\x00" * (20 * 1024 * 1024), 9)
    pair = base(extra={4: stream(b"/Filter /FlateDecode", half), 5: stream(b"/Filter /FlateDecode", half)})
    assert refusal(pair).startswith(invalid("PDF document is invalid or exceeds decompression limits: "))
    assert inspect(base(extra={4: stream(b"/Filter /FlateDecode", half)}))["objectCount"] == 4


def test_object_count_limit():
    def document(count):
        objects = {1: CATALOG, 2: b"<< /Type /Pages /Kids [] /Count 0 >>"}
        objects.update({n: b"null" for n in range(3, count + 1)})
        return pdf(objects)
    assert inspect(document(200_000))["objectCount"] == 200_000
    assert refusal(document(200_001)) == limit("PDF documents must not contain more than 200000 objects")


def test_nesting_limit():
    def nested(depth):
        return base(extra={4: b"[" * depth + b"]" * depth})
    assert inspect(nested(129))["objectCount"] == 4   # the innermost empty array sits at depth 128
    assert refusal(nested(130)) == limit("PDF objects must not be nested deeper than 128 levels")
    assert inspect(base(extra={4: b"[" * 128 + b"1" + b"]" * 128}))["objectCount"] == 4
    inner = base(extra={4: b"[" * 129 + b"1" + b"]" * 129})
    assert refusal(inner) == limit("PDF objects must not be nested deeper than 128 levels")
    dictionaries = base(extra={4: b"<< /a " * 129 + b"1" + b" >>" * 129})
    assert refusal(dictionaries) == limit("PDF objects must not be nested deeper than 128 levels")
    flood = base(extra={4: b"[" * (60 * 1024 * 1024)})
    assert refusal(flood) == limit("PDF objects must not be nested deeper than 128 levels")


@pytest.mark.parametrize("data", [
    b"", b"%PDF-1.7\n", b"hello world", b"%PDF-1.7\nstartxref\n99999\n%%EOF",
    base().replace(b"xref\n0 4", b"xref\n0 9"),
    base().replace(b"/Type /Pages", b"/Type /Pages /Type /Pages"),
    base().replace(b"endobj", b"endobk", 1),
])
def test_malformed_documents_are_invalid(data):
    assert refusal(data).startswith(invalid("PDF document is invalid or exceeds decompression limits: "))


def test_argument_types():
    with pytest.raises(TypeError):
        _native.inspect_pdf_json("text")
    with pytest.raises(TypeError):
        _native.inspect_pdf_json(base(), 1)
    class Sub(bytes):
        pass
    assert inspect(Sub(base()))["pageCount"] == 1


def test_long_reference_chains_are_followed_once():
    # Objects 4 .. n-1 each hold only a reference to the next; every one of
    # them is also referenced from an array, so a reader that walked each
    # chain from its start would do quadratic work.
    length = 150_000
    objects = {4 + i: b"%d 0 R" % (5 + i) for i in range(length)}
    objects[4 + length] = b"<< /Type /Action /S /URI /URI (x) >>"
    objects[3] = PAGE[:-2] + b"/Chain [" + b" ".join(b"%d 0 R" % (4 + i) for i in range(0, length, 7)) + b"] >>"
    objects.update({1: CATALOG, 2: PAGES})
    assert risks(pdf(objects))["externalActionCount"] == 1
    objects[4 + length] = b"4 0 R"
    assert refusal(pdf(objects)) == invalid("PDF indirect references must resolve to loaded objects")
