"""DOCX rewrite in place and restoration planning: round trips through a
fresh extraction, the untouched bytes around the edited text elements, every
plan check in its order, the re-zipped archive, and the placeholder scan."""
import io
import json
import re
import zipfile

import docx
import pytest

from velkor_anonymize import _native
from search_configs import EMAIL, NAME, regex_config
from test_docx_extract import extract, package, python_docx_bytes

SESSION_CONFIG = regex_config(EMAIL, NAME)


def rewrite(data, plan):
    return _native.rewrite_docx_text_native(data, plan if isinstance(plan, str) else json.dumps(plan))


def entry(block, *replacements):
    """A rewrite of an extracted block: replacements as (start, end, text)."""
    return {"location": block["location"], "expectedText": block["text"],
            "replacements": [{"start": s, "end": e, "replacement": r} for s, e, r in replacements]}


def utf16(text):
    return len(text.encode("utf-16-le")) // 2


def apply_utf16(text, replacements):
    """The block text after the replacements, computed on UTF-16 units."""
    units = text.encode("utf-16-le")
    for start, end, new in sorted(replacements, reverse=True):
        units = units[:2 * start] + new.encode("utf-16-le") + units[2 * end:]
    return units.decode("utf-16-le")


def parts(data):
    with zipfile.ZipFile(io.BytesIO(data)) as zf:
        return {info.filename: zf.read(info) for info in zf.infolist()}


TEXT_ELEMENT = re.compile(rb"(<w:(?:t|delText)\b[^>]*?)(?: xml:space=\"[a-z]*\")?(>)(.*?)(</w:(?:t|delText)>)", re.S)


def without_text_contents(xml):
    """The part XML with every text element's content and xml:space dropped."""
    return TEXT_ELEMENT.sub(rb"\1\2\4", xml)


def paragraph(inner):
    return f"<w:p>{inner}</w:p>"


def one_block(body):
    data = package(body)
    return data, extract(data)["blocks"][0]


def rewrite_error(data, plan):
    with pytest.raises(ValueError) as info:
        rewrite(data, plan)
    return str(info.value)


# ---------------------------------------------------------------- round trips


def rich_document():
    def build(d):
        d.sections[0].header.paragraphs[0].text = "Header for Anna Berg"
        d.add_paragraph("Dear Anna Berg, write to anna@example.com.")
        p = d.add_paragraph("Zoë ")
        p.add_run("Ång").bold = True
        p.add_run("ström met 𝒜lice and Anna Berg.")
        table = d.add_table(rows=1, cols=2)
        table.cell(0, 0).text = "Anna Berg"
        table.cell(0, 1).text = "nobody here"
        d.add_paragraph(" leading and trailing blanks stay ")
    return python_docx_bytes(build)


def test_session_plan_round_trip_keeps_every_other_byte():
    data = rich_document()
    blocks = extract(data)["blocks"]
    session = _native.PreparedSearch(SESSION_CONFIG).create_redaction_session("case_7")
    request = json.dumps({"version": 2, "detections": []})
    plan = session.plan_docx_text_batch(json.dumps([{"full_text": b["text"], "request_json": request} for b in blocks]))
    results = json.loads(plan.result_json())
    rewrites, expected = [], []
    for block, result in zip(blocks, results):
        spans = [(r["start"], r["end"], r["replacement"]) for r in result["replacements"]]
        expected.append(apply_utf16(block["text"], spans))
        if spans:
            rewrites.append(entry(block, *spans))
    assert len(rewrites) == 4

    out, block_count, replacement_count = rewrite(data, rewrites)
    assert (block_count, replacement_count) == (4, 7)
    again = extract(out)
    assert [b["text"] for b in again["blocks"]] == expected
    assert expected[0] == "Dear [PERSON_case%5F7_1], write to [EMAIL_case%5F7_1]."
    # The cross-run name went into the first run; the later runs lost the covered text.
    assert expected[1] == "[PERSON_case%5F7_2] met [PERSON_case%5F7_3] and [PERSON_case%5F7_1]."
    assert docx.Document(io.BytesIO(out)).paragraphs[1].runs[1].text == ""

    before, after = parts(data), parts(out)
    assert list(before) == list(after)
    for name in before:
        if name in ("word/document.xml", "word/header1.xml"):
            assert before[name] != after[name]
            assert without_text_contents(before[name]) == without_text_contents(after[name])
        else:
            assert before[name] == after[name], name
    opened = docx.Document(io.BytesIO(out))
    assert opened.tables[0].cell(0, 0).text == "[PERSON_case%5F7_1]"

    # Restoration planning finds the session's placeholders again.
    plan_json = _native.plan_docx_restoration_json(out, "case_7")
    restoration = json.loads(plan_json)
    assert restoration["extraction"] == again
    assert restoration["candidateCount"] == 7
    found = [(b["expectedText"], c["candidate"]) for b in restoration["blocks"] for c in b["candidates"]]
    assert ("[PERSON_case%5F7_1]" in dict(found).values())
    assert len(found) == 7
    for b in restoration["blocks"]:
        for c in b["candidates"]:
            units = b["expectedText"].encode("utf-16-le")[2 * c["start"]:2 * c["end"]]
            assert units.decode("utf-16-le") == c["candidate"]
    # The candidates turn straight into a restoring rewrite plan.
    restore = [{"location": b["location"], "expectedText": b["expectedText"],
                "replacements": [{"start": c["start"], "end": c["end"], "replacement": "X"} for c in b["candidates"]]}
               for b in restoration["blocks"]]
    restored, _, count = rewrite(out, restore)
    assert count == 7
    assert extract(restored)["blocks"][0]["text"] == "Dear X, write to X."


@pytest.mark.parametrize("new", [
    "[PERSON_1]", "a < b & c \"q\" 'a'", "line\nfeed", "tab\there", "carriage\rreturn", "\r\n both \r",
    "𝄞 supplementary", "", " lead", "trail\t", "\u00a0nbsp\u3000",
])
def test_extraction_of_the_rewritten_document_gives_the_requested_text(new):
    data, block = one_block(paragraph("<w:r><w:t>before</w:t></w:r><w:r><w:t xml:space=\"preserve\"> Name </w:t></w:r>"))
    out, _, _ = rewrite(data, [entry(block, (6, 12, new))])
    assert extract(out)["blocks"][0]["text"] == "before" + new


@pytest.mark.parametrize("old, new, written", [
    ("<w:t>Anna</w:t>", "[PERSON_1]", "<w:t>[PERSON_1]</w:t>"),
    ("<w:t>Anna</w:t>", " lead", "<w:t xml:space=\"preserve\"> lead</w:t>"),
    ("<w:t>Anna</w:t>", "trail\u3000", "<w:t xml:space=\"preserve\">trail\u3000</w:t>"),
    ("<w:t xml:space=\"preserve\">Anna</w:t>", " x ", "<w:t xml:space=\"preserve\"> x </w:t>"),
    ("<w:t xml:space=\"default\">Anna</w:t>", " x", "<w:t xml:space=\"preserve\"> x</w:t>"),
    ("<w:t xml:space='preserve'>Anna</w:t>", "plain", "<w:t xml:space='preserve'>plain</w:t>"),
    ("<w:t >Anna</w:t >", "a < b & c \"q\"", "<w:t >a &lt; b &amp; c \"q\"</w:t >"),
    ("<w:t w:x=\"a>b\">Anna</w:t>", "B", "<w:t w:x=\"a>b\">B</w:t>"),
    ("<w:t>An&#110;a</w:t>", "Anne", "<w:t>Anne</w:t>"),
    ("<w:t>Anna</w:t>", "", "<w:t></w:t>"),
    ("<w:t>Anna</w:t>", "a\rb", "<w:t>a&#13;b</w:t>"),
])
def test_element_content_and_xml_space_as_written(old, new, written):
    data, block = one_block(paragraph(f"<w:r>{old}</w:r>"))
    out, _, _ = rewrite(data, [entry(block, (0, 4, new))])
    before = parts(data)["word/document.xml"].decode()
    after = parts(out)["word/document.xml"].decode()
    assert after == before.replace(old, written)


# ---------------------------------------------------------------- distribution over text elements


@pytest.mark.parametrize("runs, span, node_texts", [
    # inside one element
    (["Hello World"], (6, 11, "Earth"), ["Hello Earth"]),
    # across two elements: all the new text goes into the first
    (["Hello ", "World"], (3, 8, "p"), ["Help", "rld"]),
    # across three: the middle one is emptied and kept
    (["ab", "cd", "ef"], (1, 5, "X"), ["aX", "", "f"]),
    # the same text again changes nothing
    (["ab", "cd"], (2, 4, "cd"), ["ab", "cd"]),
    # a whole element removed
    (["ab", "cd"], (2, 4, ""), ["ab", ""]),
])
def test_replacements_shared_out_over_text_elements(runs, span, node_texts):
    body = paragraph("".join(f"<w:r><w:t>{r}</w:t></w:r>" for r in runs))
    data, block = one_block(body)
    out, _, _ = rewrite(data, [entry(block, span)])
    xml = parts(out)["word/document.xml"].decode()
    assert re.findall(r"<w:t>(.*?)</w:t>", xml) == node_texts
    if node_texts == runs:
        assert parts(out)["word/document.xml"] == parts(data)["word/document.xml"]


def test_two_replacements_in_one_element_and_descending_order():
    data, block = one_block(paragraph("<w:r><w:t>Anna and Berg</w:t></w:r>"))
    out, blocks, count = rewrite(data, [entry(block, (9, 13, "[B]"), (0, 4, "[A]"))])
    assert (blocks, count) == (1, 2)
    assert extract(out)["blocks"][0]["text"] == "[A] and [B]"


UNSUPPORTED = "unsupported-replacement: DOCX replacements must stay within contiguous non-revision text segments"


@pytest.mark.parametrize("body, span, error", [
    ("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>", (1, 2, "x"), UNSUPPORTED),
    ("<w:r><w:t>a</w:t><w:tab/><w:t>b</w:t></w:r>", (0, 3, "x"), UNSUPPORTED),
    # A span may run over a break with text before it (see test_docx_layouts), never without.
    ("<w:r><w:br/><w:t>b</w:t></w:r>", (0, 2, "x"), UNSUPPORTED),
    ("<w:r><w:t>a</w:t><w:tab/><w:t>bc</w:t></w:r>", (2, 3, "x"), None),
    ("<w:ins w:id=\"1\"><w:r><w:t>new</w:t></w:r></w:ins>", (0, 1, "x"), UNSUPPORTED),
    ("<w:r><w:t>a</w:t></w:r><w:del w:id=\"1\"><w:r><w:delText>old</w:delText></w:r></w:del>", (0, 2, "x"),
     UNSUPPORTED),
    ("<w:moveTo w:id=\"1\"><w:r><w:t>m</w:t></w:r></w:moveTo>", (0, 1, "x"), UNSUPPORTED),
    ("<w:moveFrom w:id=\"1\"><w:r><w:t>m</w:t></w:r></w:moveFrom>", (0, 1, "x"), UNSUPPORTED),
    ("<w:hyperlink w:anchor=\"a\"><w:r><w:t>link</w:t></w:r></w:hyperlink><w:r><w:t>s</w:t></w:r>", (2, 5, "x"),
     None),
])
def test_tabs_breaks_and_revisions_refuse_replacements(body, span, error):
    data, block = one_block(paragraph(body))
    if error is None:
        out, _, _ = rewrite(data, [entry(block, span)])
        assert extract(out)["blocks"][0]["text"] == apply_utf16(block["text"], [span])
    else:
        assert rewrite_error(data, [entry(block, span)]) == error


# ---------------------------------------------------------------- plan checks in order


def two_blocks():
    data = package(paragraph("<w:r><w:t>a𝄞b</w:t></w:r>") + paragraph("<w:r><w:t>Second</w:t></w:r>"))
    return data, extract(data)["blocks"]


def stale(block):
    changed = dict(block)
    changed["location"] = dict(block["location"], blockIndex=7)
    return changed


SPAN = ("invalid-replacement: DOCX replacement spans must be nonempty bounded integer ranges at "
        "UTF-16 boundaries")
CHARS = "invalid-replacement: DOCX replacement text must contain only valid XML characters"
OVERLAP = "invalid-replacement: DOCX replacement spans must not overlap"
STALE = "stale-extraction: DOCX block location or expected text no longer matches"
ONCE = "invalid-replacement: Each DOCX block may appear in a rewrite plan only once"
EMPTY = "invalid-replacement: DOCX block rewrite plans must contain at least one replacement"


@pytest.mark.parametrize("make, error", [
    (lambda b: [entry(b[0], (0, 1, "x")), entry(b[0], (0, 1, "y"))], ONCE),
    # the repeat is caught before its text is compared
    (lambda b: [entry(b[0], (0, 1, "x")), dict(entry(b[0], (0, 1, "y")), expectedText="other")], ONCE),
    (lambda b: [entry(stale(b[0]), (0, 1, "x"))], STALE),
    # checks run rewrite by rewrite: the unknown block first
    (lambda b: [entry(stale(b[0]), (0, 1, "x")), entry(b[1], (0, 2, "x"), (1, 3, "y"))], STALE),
    (lambda b: [dict(entry(b[0], (0, 1, "x")), expectedText="a𝄞c")], STALE),
    (lambda b: [dict(entry(b[1], (0, 1, "x")), expectedText="Second ")], STALE),
    (lambda b: [entry(b[0])], EMPTY),
    (lambda b: [entry(b[0], (1, 1, "x"))], SPAN),
    (lambda b: [entry(b[0], (2, 1, "x"))], SPAN),
    (lambda b: [entry(b[0], (1, 2, "x"))], SPAN),
    (lambda b: [entry(b[0], (2, 4, "x"))], SPAN),
    (lambda b: [entry(b[0], (3, 5, "x"))], SPAN),
    (lambda b: [entry(b[0], (0, 2**64 - 1, "x"))], SPAN),
    (lambda b: [entry(b[0], (0, 1, "\x00"))], CHARS),
    (lambda b: [entry(b[0], (0, 1, "\x0b"))], CHARS),
    (lambda b: [entry(b[0], (0, 1, "\ufffe"))], CHARS),
    (lambda b: [entry(b[0], (0, 1, "a"), (0, 1, "b"))], OVERLAP),
    (lambda b: [entry(b[1], (1, 3, "a"), (0, 2, "b"))], OVERLAP),
    # span before characters, characters before overlap
    (lambda b: [entry(b[0], (0, 1, "\x00"), (1, 2, "b"))], CHARS),
    (lambda b: [entry(b[1], (0, 2, "a"), (1, 3, "\x00"))], CHARS),
])
def test_plan_checks_and_their_texts(make, error):
    data, blocks = two_blocks()
    assert rewrite_error(data, make(blocks)) == error


def test_expected_text_in_another_normalisation_is_stale():
    data, block = one_block(paragraph("<w:r><w:t>Caf\u00e9</w:t></w:r>"))
    assert rewrite_error(data, [dict(entry(block, (0, 1, "x")), expectedText="Cafe\u0301")]) == STALE


@pytest.mark.parametrize("span, text", [
    ((1, 3, "X"), "aXb"),
    ((3, 4, "\t\n\r"), "a𝄞\t\n\r"),
    ((0, 4, "&"), "&"),
])
def test_spans_at_boundaries_pass(span, text):
    data, blocks = two_blocks()
    out, _, _ = rewrite(data, [entry(blocks[0], span)])
    assert extract(out)["blocks"][0]["text"] == text


def test_counts_are_plan_entries_and_replacements():
    data = package(paragraph("<w:r><w:t>abcdef</w:t></w:r>") * 2)
    blocks = extract(data)["blocks"]
    plan = [entry(b, (0, 1, "1"), (2, 3, "2"), (4, 5, "3")) for b in blocks]
    _, blocks_done, replacements = rewrite(data, plan)
    assert (blocks_done, replacements) == (2, 6)


def test_plan_json_errors_and_array_forms():
    data, blocks = two_blocks()
    message = rewrite_error(data, "{}")
    assert message.startswith("invalid-replacement: DOCX rewrite plan is invalid: ")
    assert message.endswith(" at line 1 column 1") or " at line 1 column " in message
    assert rewrite_error(data, "[] x").startswith("invalid-replacement: DOCX rewrite plan is invalid: ")
    # unknown keys are skipped, a repeated one is refused
    skipped = dict(entry(blocks[1], (0, 6, "First")), note={"any": [1]})
    assert rewrite(data, [skipped])[1:] == (1, 1)
    location = json.dumps(blocks[1]["location"])
    repeated = f'[{{"location":{location},"location":{location},"expectedText":"Second","replacements":[]}}]'
    assert rewrite_error(data, repeated).startswith(
        "invalid-replacement: DOCX rewrite plan is invalid: duplicate field `location`")
    # each rewrite as an array of its three values, replacements too
    plan = json.dumps([[blocks[1]["location"], "Second", [[0, 6, "First"]]]])
    out, _, _ = rewrite(data, plan)
    assert extract(out)["blocks"][1]["text"] == "First"


def test_replacement_count_limit():
    data, blocks = two_blocks()
    many = [[0, 1, ""]] * 1_000_000
    plan = [[blocks[0]["location"], blocks[0]["text"], many]]
    # the count passes at exactly the limit; the spans then overlap
    assert rewrite_error(data, plan) == OVERLAP
    plan.append([blocks[1]["location"], blocks[1]["text"], [[0, 1, ""]]])
    plan[0][2] = [[0, 1, ""]]
    plan.insert(1, [blocks[1]["location"], "x", many])
    # the count is checked after the block is found: this one is stale
    assert rewrite_error(data, plan) == STALE
    plan = [[blocks[0]["location"], blocks[0]["text"], [[0, 1, ""]]],
            [blocks[1]["location"], blocks[1]["text"], many]]
    assert rewrite_error(data, plan) == \
        "rewrite-limit-exceeded: DOCX rewrites must not contain more than 1000000 replacements"


PART_BUDGET = ("rewrite-limit-exceeded: DOCX rewrite replacement text for a single part must not exceed "
               "16777216 aggregate escaped UTF-8 bytes")
PROJECTED = "rewrite-limit-exceeded: Rewritten DOCX parts must not exceed 16777216 projected bytes"
NODES = "rewrite-limit-exceeded: DOCX rewritten text nodes for a single part must not exceed 16777216 escaped UTF-8 bytes"


@pytest.mark.parametrize("span, new, error", [
    # 16777215 escaped bytes pass the budget and the node size; the part cannot hold them
    ((0, 4), "&" * 3_355_443, PROJECTED),
    ((0, 4), "&" * 3_355_444, PART_BUDGET),
    ((0, 4), "<" * 4_194_305, PART_BUDGET),
    ((0, 4), ">" * 4_194_304, PROJECTED),
    ((0, 4), "\r" * 3_355_444, PART_BUDGET),
    ((0, 4), "a" * 16_777_217, PART_BUDGET),
    # exactly at the budget; the node keeps "𝄞b" and passes the limit by 5
    ((0, 1), "a" * 16_777_216, NODES),
    ((0, 4), "a" * 16_777_216, PROJECTED),
])
def test_replacement_byte_budgets(span, new, error):
    data, blocks = two_blocks()
    assert rewrite_error(data, [entry(blocks[0], (span[0], span[1], new))]) == error


def test_part_budget_adds_up_over_rewrites_of_one_part():
    data = package(paragraph("<w:r><w:t>ab</w:t></w:r>") * 2)
    blocks = extract(data)["blocks"]
    plan = [entry(blocks[0], (0, 1, "a" * 8_388_608)), entry(blocks[1], (0, 1, "a" * 8_388_609))]
    assert rewrite_error(data, plan) == PART_BUDGET


SIGNED = "unsupported-replacement: Digitally signed DOCX packages must be re-signed before rewriting"


@pytest.mark.parametrize("name", ["_xmlsignatures/sig1.xml", "_XMLSIGNATURES/sig1.xml", "_XmlSignatures/origin.sigs"])
def test_signed_packages_are_refused_after_the_plan_validated(name):
    data = package(paragraph("<w:r><w:t>Anna</w:t></w:r>"), extra=[(name, "<s/>")])
    block = extract(data)["blocks"][0]
    assert rewrite_error(data, [entry(block, (0, 1, "x"))]) == SIGNED
    assert rewrite_error(data, [entry(block, (0, 9, "x"))]) == SPAN
    assert rewrite_error(data, [entry(stale(block), (0, 1, "x"))]) == STALE
    assert rewrite(data, "[]") == (data, 0, 0)


def test_signature_folder_must_be_a_prefix():
    data = package(paragraph("<w:r><w:t>Anna</w:t></w:r>"), extra=[("word/_xmlsignatures/s.xml", "<s/>")])
    block = extract(data)["blocks"][0]
    rewrite(data, [entry(block, (0, 1, "x"))])


def test_empty_plan_returns_the_input_and_package_errors_keep_their_codes():
    data, _ = two_blocks()
    out = rewrite(data, " [ ] ")
    assert out == (data, 0, 0) and type(out[0]) is bytes
    assert rewrite_error(b"not a zip", "[]") == "invalid-archive: Input is not a valid bounded DOCX ZIP archive"
    assert rewrite_error(b"x" * 67_108_865, "[]") == \
        "archive-limit-exceeded: DOCX archives must not exceed 67108864 bytes"
    unsafe = package(extra=[("../evil.xml", "<x/>")])
    assert rewrite_error(unsafe, "[]") == "unsafe-entry-path: DOCX archive contains an unsafe entry path"
    # the plan is read first
    assert rewrite_error(b"not a zip", "nope").startswith("invalid-replacement: DOCX rewrite plan is invalid: ")


def test_rezipped_archive_keeps_entries_in_order_with_fixed_dates():
    data = package(paragraph("<w:r><w:t>Anna</w:t></w:r>"), extra=[("media/", b""), ("media/a.bin", b"\x00\x01")])
    block = extract(data)["blocks"][0]
    out, _, _ = rewrite(data, [entry(block, (0, 4, "[P]"))])
    with zipfile.ZipFile(io.BytesIO(data)) as before, zipfile.ZipFile(io.BytesIO(out)) as after:
        assert [i.filename for i in before.infolist()] == [i.filename for i in after.infolist()]
        assert after.testzip() is None
        assert after.comment == b""
        for info in after.infolist():
            assert info.date_time == (1980, 1, 1, 0, 0, 0)
            assert info.extra == b"" and info.comment == b""
            assert info.is_dir() == info.filename.endswith("/")
            if not info.is_dir():
                assert info.compress_type == zipfile.ZIP_DEFLATED
        assert after.read("media/a.bin") == b"\x00\x01"


def test_part_named_without_changes_is_rezipped_unchanged():
    data, block = one_block(paragraph("<w:r><w:t>Anna</w:t></w:r>"))
    out, blocks_done, count = rewrite(data, [entry(block, (0, 4, "Anna"))])
    assert (blocks_done, count) == (1, 1)
    assert parts(out) == parts(data)
    assert out != data


# ---------------------------------------------------------------- restoration planning


def restoration(text_xml, session_id):
    data = package(text_xml)
    return data, json.loads(_native.plan_docx_restoration_json(data, session_id))


def restoration_error(body, session_id):
    with pytest.raises(ValueError) as info:
        _native.plan_docx_restoration_json(package(body), session_id)
    return str(info.value)


def p(text):
    return paragraph(f"<w:r><w:t xml:space=\"preserve\">{text}</w:t></w:r>")


def test_restoration_plan_exact_json():
    data, plan = restoration(p("Hi [PERSON_s1_1]"), "s1")
    extraction = _native.extract_docx_text_json(data)
    block = extract(data)["blocks"][0]
    location = json.dumps(block["location"], separators=(",", ":"))
    assert _native.plan_docx_restoration_json(data, "s1") == (
        '{"extraction":' + extraction + ',"blocks":[{"location":' + location +
        ',"expectedText":"Hi [PERSON_s1_1]","candidates":[{"start":3,"end":16,"candidate":"[PERSON_s1_1]"}]}],'
        '"candidateCount":1}')


@pytest.mark.parametrize("texts, session_id, candidates, count", [
    (["no brackets here"], "s1", [], 0),
    (["[a] [b]"], "s1", [], 2),
    (["[PERSON_s2_1]"], "s1", [], 1),
    (["] [PERSON_s1_1] ]"], "s1", [[(2, 15, "[PERSON_s1_1]")]], 1),
    (["𝄞[PERSON_s1_1]"], "s1", [[(2, 15, "[PERSON_s1_1]")]], 1),
    (["[X_a%5Fb_1] [X_a_b_1]"], "a_b", [[(0, 11, "[X_a%5Fb_1]")]], 2),
    (["[LEGAL_NAME_case%5F7_12] [_case%5F7_3] [PERSON_case%5F7_3_x] [PERSON_case%5F7_]"], "case_7",
     [[(0, 24, "[LEGAL_NAME_case%5F7_12]"), (61, 79, "[PERSON_case%5F7_]")]], 4),
    (["[A [PERSON_f_1]"], "f", [[(3, 15, "[PERSON_f_1]")]], 1),
    (["[A_f_1]", "none", "x [B_f_2] [C_f_3]"], "f", [[(0, 7, "[A_f_1]")], [(2, 9, "[B_f_2]"), (10, 17, "[C_f_3]")]], 3),
    (["[PERSON_s2_4"], "s1", [], 0),
    (["[X__1]"], "", [[(0, 6, "[X__1]")]], 1),
])
def test_restoration_candidates_and_counts(texts, session_id, candidates, count):
    _, plan = restoration("".join(p(t) for t in texts), session_id)
    assert plan["candidateCount"] == count
    got = [[(c["start"], c["end"], c["candidate"]) for c in b["candidates"]] for b in plan["blocks"]]
    assert got == candidates
    assert all(b["expectedText"] in texts for b in plan["blocks"])


def test_placeholder_length_limit():
    label = "L" * (512 - len("[_s1_1]"))
    _, plan = restoration(p(f"[{label}_s1_1]"), "s1")
    assert plan["blocks"][0]["candidates"][0]["end"] == 512
    assert restoration_error(p(f"[{label}X_s1_1]"), "s1") == \
        "invalid-placeholder: DOCX session placeholder exceeds the maximum length"
    # a long pair that does not match is ignored
    _, plan = restoration(p(f"[{label}X_s2_1]"), "s1")
    assert plan["blocks"] == [] and plan["candidateCount"] == 1


INCOMPLETE = "invalid-placeholder: DOCX text contains an incomplete placeholder for the expected session"


@pytest.mark.parametrize("body, session_id, error", [
    (p("ends in [PERSON_s1_4"), "s1", INCOMPLETE),
    (p("[PERSON_s1_4 [x]"), "s1", INCOMPLETE),
    # a placeholder split over two blocks
    (p("[PERSON_s1") + p("_4]"), "s1", None),
    (p("[PERSON_s1_") + p("4]"), "s1", INCOMPLETE),
    (p("[]" * 1_000_001), "s1",
     "restoration-limit-exceeded: DOCX restoration must not inspect more than 1000000 placeholder candidates"),
    (p("[]" * 500_000) + p("[]" * 500_000), "s1", None),
])
def test_restoration_refusals(body, session_id, error):
    if error is None:
        json.loads(_native.plan_docx_restoration_json(package(body), session_id))
    else:
        assert restoration_error(body, session_id) == error


def test_restoration_package_errors():
    def message(data):
        with pytest.raises(ValueError) as info:
            _native.plan_docx_restoration_json(data, "s1")
        return str(info.value)

    assert message(b"not a zip") == "unsupported-document: Input is not a valid bounded DOCX ZIP archive"
    assert message(package(extra=[("../evil.xml", "<x/>")])) == \
        "unsupported-document: DOCX archive contains an unsafe entry path"
    assert message(b"x" * 67_108_865) == \
        "restoration-limit-exceeded: DOCX archives must not exceed 67108864 bytes"
    assert message(package("<w:p><w:r><w:t>a</w:r></w:p>")).startswith("unsupported-document: ")
