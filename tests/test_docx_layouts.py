"""DOCX layouts that word processors write and a redaction must not leave
readable: text boxes stored twice in mc:AlternateContent (the displayed
DrawingML choice and the extracted VML fallback), address blocks written
with soft line breaks, and the run layout LibreOffice writes. Each goes
extract -> default detection in a session -> rewrite -> restoration."""
import io
import json
import re
import zipfile

import docx
import pytest

from velkor_anonymize import _native
from default_search import default_search
from test_docx_extract import PR_NS, R_NS, WML, extract, package, python_docx_bytes, wml
from test_docx_rewrite import rewrite, rewrite_error

NO_DETECTIONS = json.dumps({"version": 2, "detections": []})
UNSUPPORTED = "unsupported-replacement: DOCX replacements must stay within contiguous non-revision text segments"
BRANCHES_DIFFER = ("unsupported-replacement: DOCX alternate content branches differ and cannot be rewritten "
                   "consistently")

WPS = "http://schemas.microsoft.com/office/word/2010/wordprocessingShape"
WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
V = "urn:schemas-microsoft-com:vml"

CLIENT = "Client: Daniel Whitaker, born 17/08/1979"


@pytest.fixture(scope="module")
def search():
    return default_search()


def redact(search, data, session_id="s1", operators=None):
    """The whole road with the default detection: returns the session and the
    rewritten document."""
    session = search.create_redaction_session(session_id)
    blocks = extract(data)["blocks"]
    plan = session.plan_docx_text_batch(
        json.dumps([{"full_text": b["text"], "request_json": NO_DETECTIONS} for b in blocks]),
        operators and json.dumps({"operators": operators}))
    rewrites = [{"location": b["location"], "expectedText": b["text"], "replacements": r["replacements"]}
                for b, r in zip(blocks, json.loads(plan.result_json())) if r["replacements"]]
    out, _, _ = rewrite(data, rewrites)
    plan.commit()
    return session, out


def restore(session, data):
    restoration = json.loads(_native.plan_docx_restoration_json(data, session.session_id()))
    plan = [{"location": b["location"], "expectedText": b["expectedText"],
             "replacements": [{"start": c["start"], "end": c["end"],
                               "replacement": session.restore_text(c["candidate"])} for c in b["candidates"]]}
            for b in restoration["blocks"]]
    out, _, _ = rewrite(data, plan)
    return out


def document_xml(data):
    with zipfile.ZipFile(io.BytesIO(data)) as zf:
        return zf.read("word/document.xml").decode()


def visible_text(xml):
    """Every w:t of the part, the way a word processor reads them: joined."""
    return "".join(re.findall(r"<w:t(?:\s[^>]*)?>([^<]*)</w:t>", xml))


def runs(text, split_at=()):
    """`text` as runs cut at the given offsets."""
    cuts = [0, *split_at, len(text)]
    return "".join(f'<w:r><w:t xml:space="preserve">{text[a:b]}</w:t></w:r>' for a, b in zip(cuts, cuts[1:]))


def text_box(choice_runs, fallback_runs, requires="wps"):
    """A paragraph holding a text box the way Word and LibreOffice store it:
    a DrawingML shape in mc:Choice and the same text as VML in mc:Fallback."""
    choice = (f'<mc:Choice Requires="{requires}"><w:drawing><wp:anchor><a:graphic><a:graphicData>'
              f'<wps:wsp><wps:txbx><w:txbxContent>{choice_runs}</w:txbxContent></wps:txbx></wps:wsp>'
              '</a:graphicData></a:graphic></wp:anchor></w:drawing></mc:Choice>')
    fallback = (f'<mc:Fallback><w:pict><v:rect><v:textbox><w:txbxContent>{fallback_runs}</w:txbxContent>'
                '</v:textbox></v:rect></w:pict></mc:Fallback>')
    return (f'<w:p><w:r><mc:AlternateContent xmlns:wps="{WPS}" xmlns:wp="{WP}" xmlns:a="{A}" xmlns:v="{V}">'
            f'{choice}{fallback}</mc:AlternateContent></w:r></w:p>')


def paragraphs(*texts_or_runs):
    return "".join(f"<w:p>{r}</w:p>" for r in texts_or_runs)


# ---------------------------------------------------------------- text boxes


@pytest.mark.parametrize("choice_cuts, fallback_cuts", [
    ((), ()),                      # both branches one run
    ((8, 15, 31), (20,)),          # cut differently in each branch
])
def test_text_box_is_redacted_in_both_branches_and_restored(search, choice_cuts, fallback_cuts):
    body = paragraphs(runs("Dear Sir,")) + text_box(
        paragraphs(runs(CLIENT, choice_cuts), runs("Second line")),
        paragraphs(runs(CLIENT, fallback_cuts), runs("Second line")))
    data = package(body)
    before = extract(data)
    assert before["coverage"]["unsupportedAlternateContentCount"] == 1
    assert [b["text"] for b in before["blocks"]] == ["Dear Sir,", "", CLIENT, "Second line"]

    session, out = redact(search, data)
    xml = document_xml(out)
    for value in ("Daniel", "Whitaker", "1979", "17/08"):
        assert value not in xml
    choice, fallback = re.search(r"<mc:Choice.*?</mc:Choice>", xml).group(), re.search(
        r"<mc:Fallback.*?</mc:Fallback>", xml).group()
    assert visible_text(choice) == visible_text(fallback)
    assert "[PERSON_s1_1]" in visible_text(choice)
    # The extraction keeps its shape: same blocks, same counters.
    after = extract(out)
    assert after["coverage"] == before["coverage"]
    assert [b["location"] for b in after["blocks"]] == [b["location"] for b in before["blocks"]]
    docx.Document(io.BytesIO(out))

    restored = restore(session, out)
    assert [b["text"] for b in extract(restored)["blocks"]] == [b["text"] for b in before["blocks"]]
    xml = document_xml(restored)
    assert visible_text(re.search(r"<mc:Choice.*?</mc:Choice>", xml).group()) == CLIENT + "Second line"


def in_run(paragraph):
    """The runs of a one-paragraph fixture, to put several into one paragraph."""
    return paragraph[len("<w:p>"):-len("</w:p>")]


def with_parts(body, *parts):
    """`body` in the main document and (kind, root, xml) parts related to it."""
    rels = "".join(f'<Relationship Id="rId{i}" Type="{R_NS}/{kind}" Target="{kind}{i}.xml"/>'
                   for i, (kind, _, _) in enumerate(parts))
    return package(body, parts=[(f"word/{kind}{i}.xml", f"{WML}{kind}+xml", wml(root, xml))
                                for i, (kind, root, xml) in enumerate(parts)],
                   extra=[("word/_rels/document.xml.rels", f'<Relationships xmlns="{PR_NS}">{rels}</Relationships>')])


def branch_texts(data):
    """Visible text of every mc:Choice and mc:Fallback of every part, in order."""
    with zipfile.ZipFile(io.BytesIO(data)) as zf:
        parts = [zf.read(n).decode() for n in zf.namelist() if n.endswith(".xml")]
    return [visible_text(b) for xml in parts
            for b in re.findall(r"<mc:Choice.*?</mc:Choice>|<mc:Fallback.*?</mc:Fallback>", xml, re.S)]


BERG = "Anna Berg lives in Dresden"


@pytest.mark.parametrize("data", [
    # Two text boxes in one paragraph, each cut into runs differently in its two copies.
    package("<w:p>" + runs("Lead ") + in_run(text_box(paragraphs(runs(CLIENT, (3, 20))), paragraphs(runs(CLIENT))))
            + in_run(text_box(paragraphs(runs(BERG)), paragraphs(runs(BERG, (5,))))) + "</w:p>"),
    # A text box in a table cell.
    package("<w:tbl><w:tr><w:tc>" + text_box(paragraphs(runs(CLIENT)), paragraphs(runs(CLIENT, (9,))))
            + "</w:tc></w:tr></w:tbl>"),
    # Text boxes in a header, a footer and a footnote.
    with_parts(paragraphs(runs("Body")),
               ("header", "hdr", text_box(paragraphs(runs(CLIENT, (5,))), paragraphs(runs(CLIENT)))),
               ("footer", "ftr", text_box(paragraphs(runs(CLIENT)), paragraphs(runs(CLIENT, (12,))))),
               ("footnotes", "footnotes",
                f'<w:footnote w:id="1">{text_box(paragraphs(runs(BERG)), paragraphs(runs(BERG)))}</w:footnote>')),
], ids=["two-in-one-paragraph", "table-cell", "header-footer-footnote"])
def test_text_boxes_wherever_they_stand_are_redacted_in_every_part_and_restored(search, data):
    session, out = redact(search, data)
    with zipfile.ZipFile(io.BytesIO(out)) as zf:
        for name in zf.namelist():
            for value in ("Daniel", "Whitaker", "1979", "Anna Berg"):
                assert value not in zf.read(name).decode(), (name, value)
    texts = branch_texts(out)
    assert texts[0::2] == texts[1::2]  # each displayed copy reads as its fallback
    assert branch_texts(restore(session, out)) == branch_texts(data)


def test_a_fallback_chosen_after_an_unsupported_choice_and_a_supported_choice_mirror_alike(search):
    # Requires="w" is understood: the choice is extracted and the fallback is the copy.
    data = package(text_box(paragraphs(runs(CLIENT)), paragraphs(runs(CLIENT, (10,))), requires="w"))
    session, out = redact(search, data)
    xml = document_xml(out)
    assert "Whitaker" not in xml and xml.count("[PERSON_s1_1]") == 2
    assert "Whitaker" in document_xml(restore(session, out))


@pytest.mark.parametrize("choice, touched, error", [
    # The displayed copy says something else: no paragraph to match.
    (paragraphs(runs("Client: D. Whitaker")), True, BRANCHES_DIFFER),
    (paragraphs(runs(CLIENT), runs("extra")), True, BRANCHES_DIFFER),
    # Text outside any paragraph of the branch cannot be matched either.
    ('<w:r><w:t>Whitaker</w:t></w:r>', True, BRANCHES_DIFFER),
    # The copy's text is a tracked insertion: refused as in the extracted copy.
    (paragraphs(f'<w:ins w:id="1">{runs(CLIENT)}</w:ins>'), True, UNSUPPORTED),
    # A branch without text keeps nothing.
    (paragraphs(runs("")), True, None),
    ("", True, None),
    # A rewrite elsewhere never looks at the text box.
    (paragraphs(runs("Client: D. Whitaker")), False, None),
])
def test_branches_that_cannot_be_matched_refuse_a_rewrite_of_their_copy(choice, touched, error):
    data = package(paragraphs(runs("Other paragraph")) + text_box(choice, paragraphs(runs(CLIENT))))
    blocks = extract(data)["blocks"]
    block = next(b for b in blocks if b["text"] == (CLIENT if touched else "Other paragraph"))
    plan = [{"location": block["location"], "expectedText": block["text"],
             "replacements": [{"start": 0, "end": 5, "replacement": "X"}]}]
    if error:
        assert rewrite_error(data, plan) == error
    else:
        out, _, _ = rewrite(data, plan)
        assert [b["text"] for b in extract(out)["blocks"]] == [
            "X" + b["text"][5:] if b is block else b["text"] for b in blocks]


def test_text_straight_in_the_branches_of_a_run_is_refused_unless_the_other_branch_is_empty():
    def inline(choice):
        return package(f'<w:p><w:r><w:t>Name: </w:t></w:r><w:r><mc:AlternateContent xmlns:wps="{WPS}">'
                       f'<mc:Choice Requires="wps">{choice}</mc:Choice>'
                       '<mc:Fallback><w:t>Whitaker</w:t></mc:Fallback></mc:AlternateContent></w:r></w:p>')

    def plan(data, start, end):
        block = extract(data)["blocks"][0]
        assert block["text"] == "Name: Whitaker"
        return [{"location": block["location"], "expectedText": block["text"],
                 "replacements": [{"start": start, "end": end, "replacement": "[X]"}]}]

    shown = inline("<w:t>Whitaker</w:t>")
    assert rewrite_error(shown, plan(shown, 6, 14)) == BRANCHES_DIFFER
    out, _, _ = rewrite(shown, plan(shown, 0, 4))  # text outside the element is free
    assert extract(out)["blocks"][0]["text"] == "[X]: Whitaker"
    symbol = inline('<w:sym w:font="Wingdings" w:char="F04A"/>')
    out, _, _ = rewrite(symbol, plan(symbol, 6, 14))
    assert extract(out)["blocks"][0]["text"] == "Name: [X]"


# ---------------------------------------------------------------- soft line breaks

ADDRESS = "Schillerstraße 41\n01067 Dresden"


def word_address(before="", after=""):
    return (f'<w:p><w:r><w:t xml:space="preserve">{before}Schillerstraße 41</w:t><w:br/>'
            f'<w:t xml:space="preserve">01067 Dresden{after}</w:t></w:r></w:p>')


def libreoffice_address(before="", after=""):
    """LibreOffice writes every piece as a run of its own, each with its own
    properties, and the break in a run with nothing else."""
    props = '<w:rPr><w:rFonts w:ascii="Liberation Serif"/><w:sz w:val="24"/></w:rPr>'
    return (f'<w:p><w:pPr><w:pStyle w:val="Normal"/></w:pPr>'
            f'<w:r>{props}<w:t xml:space="preserve">{before}Schillerstraße </w:t></w:r>'
            f'<w:r>{props}<w:t>41</w:t></w:r><w:r>{props}<w:br/></w:r>'
            f'<w:r>{props}<w:t xml:space="preserve">01067 Dresden{after}</w:t></w:r></w:p>')


def python_docx_address():
    def build(d):
        d.add_paragraph("Anna Berg")
        d.add_paragraph().add_run(ADDRESS)  # python-docx writes the line feed as w:br
    return python_docx_bytes(build)


@pytest.mark.parametrize("data", [
    package(word_address()),
    package(libreoffice_address()),
    package(paragraphs(runs("Ms Anna Berg")) + libreoffice_address() + paragraphs(runs("Germany"))),
    python_docx_address(),
], ids=["word", "libreoffice", "libreoffice-letter", "python-docx"])
def test_address_over_a_soft_line_break_is_redacted_and_restored(search, data):
    before = extract(data)
    address = next(b for b in before["blocks"] if "Dresden" in b["text"])
    assert address["text"] == ADDRESS
    session, out = redact(search, data)
    xml = document_xml(out)
    for value in ("Schillerstraße", "Dresden", "01067"):
        assert value not in xml
    texts = [b["text"] for b in extract(out)["blocks"]]
    # One placeholder for the whole address; the break stays where it was.
    assert re.fullmatch(r"\[ADDRESS[A-Z_]*_s1_\d+\]\n", texts[before["blocks"].index(address)])
    docx.Document(io.BytesIO(out))

    restored = restore(session, out)
    assert [b["text"] for b in extract(restored)["blocks"]] == [b["text"] for b in before["blocks"]]
    assert docx.Document(io.BytesIO(restored)).paragraphs[before["blocks"].index(address)].text == ADDRESS


def mask(count):
    return {"type": "mask", "masking_character": "*", "characters_to_mask": count, "direction": "start"}


@pytest.mark.parametrize("operator, expected", [
    # Every character masked: the break stays, its own mask character joins the line before.
    (mask(100), "*" * 18 + "\n" + "*" * 13),
    (mask(5), "*****lerstraße 41\n01067 Dresden"),
    ("redact", "[REDACTED]\n"),
])
def test_mask_and_redact_operators_over_a_soft_line_break(search, operator, expected):
    data = package(word_address() + text_box(word_address(), libreoffice_address()))
    _, out = redact(search, data, operators={"address": operator})
    assert [b["text"] for b in extract(out)["blocks"]] == [expected, "", expected]
    choice = re.search(r"<mc:Choice.*?</mc:Choice>", document_xml(out)).group()
    assert visible_text(choice) == expected.replace("\n", "")


@pytest.mark.parametrize("body, span, result", [
    # Text, break, text: the replacement goes into the first text, the break stays.
    ("<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>", (0, 3, "x"), "x\n"),
    ("<w:r><w:t>ab</w:t><w:br/><w:t>cd</w:t></w:r>", (1, 4, "x"), "ax\nd"),
    ("<w:r><w:t>a</w:t><w:br/><w:br/><w:t>b</w:t></w:r>", (0, 4, "x"), "x\n\n"),
    ("<w:r><w:t>a</w:t><w:cr/><w:t>b</w:t></w:r>", (0, 3, "x"), "x\n"),
    ("<w:r><w:t>ab</w:t><w:br/></w:r>", (1, 3, "x"), "ax\n"),
    # A span that begins at a break puts its replacement at the end of the text
    # before it; a mask writes one replacement per character, line feeds included.
    ("<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>", (1, 3, "x"), "ax\n"),
    ("<w:r><w:t>a</w:t><w:br/><w:t>b</w:t></w:r>", (1, 2, "*"), "a*\nb"),
    ("<w:r><w:t>ab</w:t><w:br/><w:br/><w:t>c</w:t></w:r>",
     [(0, 1, "1"), (1, 2, "2"), (2, 3, "3"), (3, 4, "4"), (4, 5, "5")], "1234\n\n5"),
    ("<w:r><w:t>a</w:t></w:r><w:r><w:br/></w:r><w:r><w:t>b</w:t></w:r>", [(1, 2, "*"), (2, 3, "*")], "a*\n*"),
    # ... but only with text before it to take the replacement.
    ("<w:r><w:br/><w:t>b</w:t></w:r>", (0, 2, "x"), UNSUPPORTED),
    ("<w:r><w:br/><w:t>b</w:t></w:r>", (0, 1, "x"), UNSUPPORTED),
    ("<w:r><w:t>a</w:t><w:tab/><w:br/></w:r>", (2, 3, "x"), UNSUPPORTED),
    # Tabs and revisions stay refused.
    ("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>", (0, 3, "x"), UNSUPPORTED),
    ("<w:r><w:t>a</w:t></w:r><w:ins w:id=\"1\"><w:r><w:br/></w:r></w:ins><w:r><w:t>b</w:t></w:r>", (0, 3, "x"),
     UNSUPPORTED),
    # The way back: lines after the first take the places of the breaks after the span.
    ("<w:r><w:t>x</w:t><w:br/></w:r>", (0, 1, "a\nb"), "a\nb"),
    ("<w:r><w:t>x</w:t><w:br/></w:r><w:r><w:t>, Germany</w:t></w:r>", (0, 1, "a\nb"), "a\nb, Germany"),
    ("<w:r><w:t>x</w:t><w:br/><w:br/></w:r>", (0, 1, "a\n\nc"), "a\n\nc"),
    ("<w:r><w:t>x</w:t><w:br/></w:r>", (0, 1, "a\n"), "a\n"),
    ("<w:r><w:t>x &amp;</w:t><w:br/></w:r>", (0, 3, "a<\n&b"), "a<\n&b"),
    # Too few breaks after the span: the line feeds are written as they are.
    ("<w:r><w:t>x</w:t><w:br/></w:r>", (0, 1, "a\nb\nc"), "a\nb\nc\n"),
    ("<w:r><w:t>x</w:t></w:r>", (0, 1, "a\nb"), "a\nb"),
    # ... and so they are when text of the element follows the span.
    ("<w:r><w:t>xyz</w:t><w:br/></w:r>", (0, 1, "a\nb"), "a\nbyz\n"),
    # A break that is no child of its run cannot be followed by a new text element.
    ("<w:r><w:t>x</w:t><w:smartTag><w:br/></w:smartTag></w:r>", (0, 1, "a\nb"),
     "unsupported-replacement: DOCX line breaks outside a run cannot receive replacement lines"),
])
def test_replacements_over_and_before_line_breaks(body, span, result):
    data = package(f"<w:p>{body}</w:p>")
    block = extract(data)["blocks"][0]
    spans = span if isinstance(span, list) else [span]
    plan = [{"location": block["location"], "expectedText": block["text"],
             "replacements": [{"start": a, "end": b, "replacement": text} for a, b, text in spans]}]
    if result.startswith("unsupported-replacement"):
        assert rewrite_error(data, plan) == result
        return
    out, _, _ = rewrite(data, plan)
    assert extract(out)["blocks"][0]["text"] == result
    docx.Document(io.BytesIO(out))


def test_new_line_elements_take_the_prefix_of_their_break():
    data = package()
    xml = ('<?xml version="1.0"?><d:document xmlns:d="http://schemas.openxmlformats.org/wordprocessingml/2006/main">'
           '<d:body><d:p><d:r><d:t>x</d:t><d:br/></d:r></d:p></d:body></d:document>')
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as src, zipfile.ZipFile(out, "w") as dst:
        for info in src.infolist():
            dst.writestr(info, xml if info.filename == "word/document.xml" else src.read(info))
    data = out.getvalue()
    block = extract(data)["blocks"][0]
    rewritten, _, _ = rewrite(data, [{"location": block["location"], "expectedText": block["text"],
                                      "replacements": [{"start": 0, "end": 1, "replacement": "a\nb"}]}])
    assert '<d:br/><d:t xml:space="preserve">b</d:t>' in document_xml(rewritten)
    assert extract(rewritten)["blocks"][0]["text"] == "a\nb"
