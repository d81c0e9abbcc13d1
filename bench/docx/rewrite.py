#!/usr/bin/env python3
"""DOCX rewrite benchmark: rewrite_docx_text_native with 10,000 replacements
on the 200-page document of run.py, against python-docx doing the same edits.

The plan replaces words of the document's text, spread over body paragraphs,
table cells and the header, each span inside one text element (so that a
run-level peer can make the same change), with placeholders of varying
length, some starting or ending with a blank (xml:space is then needed) and
some holding "&" or "<".

The peer is what a Python user would write with python-docx: open the
document, set the text of each changed w:t element (found by its element
path, children lists cached once per parent), save. Its new element texts
are computed before timing; the module's call does everything itself:
reads the plan JSON, extracts the document, validates, splices and
re-zips. The extraction alone (extract_docx_text_json) is timed too, since
the rewrite extracts the document again by design.

Before timing, both outputs are extracted again and their block texts must
equal the texts the plan asked for. Each engine runs in a fresh process for
its own peak memory. Printed: median seconds, spread, MB/s of the DOCX file
and of its uncompressed XML, peak RSS and the ratio to the peer.

    .venv/bin/python bench/docx/rewrite.py [--pages 200] [--replacements 10000] [--rounds N]
"""
import argparse
import io
import json
import os
import random
import re
import resource
import statistics
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from run import build_document  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import run_worker, timed_rounds  # noqa: E402

W_NS = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
WORD = re.compile(r"\w+")
PLACEHOLDERS = ["[PERSON_b%5Fx_{}]", " [ADDRESS_{}] ", "[ID_{}] & co", "<{}>", "[X{}]", "[EMAIL_{}] "]


def utf16(text):
    return len(text.encode("utf-16-le")) // 2


def make_plan(data, count, seed=11):
    """Rewrites of the extracted blocks, and the per-element new texts."""
    from velkor_anonymize import _native  # noqa: PLC0415

    blocks = json.loads(_native.extract_docx_text_json(data))["blocks"]
    candidates = []  # (block index, segment, start, end) in UTF-16 units
    for bi, block in enumerate(blocks):
        text = block["text"]
        units = text.encode("utf-16-le")
        for segment in block["segments"]:
            if segment["source"] != "text" or segment["contexts"]:
                continue
            piece = units[2 * segment["start"]:2 * segment["end"]].decode("utf-16-le")
            for m in WORD.finditer(piece):
                start = segment["start"] + utf16(piece[:m.start()])
                candidates.append((bi, segment, start, start + utf16(m.group())))
    rng = random.Random(seed)
    chosen = sorted(rng.sample(candidates, min(count, len(candidates))), key=lambda c: (c[0], c[2]))
    by_block = {}
    for n, (bi, segment, start, end) in enumerate(chosen):
        by_block.setdefault(bi, []).append((segment, start, end, PLACEHOLDERS[n % len(PLACEHOLDERS)].format(n)))
    plan, expected, node_texts = [], [b["text"] for b in blocks], {}
    for bi, edits in by_block.items():
        block = blocks[bi]
        units = block["text"].encode("utf-16-le")
        plan.append({"location": block["location"], "expectedText": block["text"],
                     "replacements": [{"start": s, "end": e, "replacement": r} for _, s, e, r in edits]})
        for _, s, e, r in reversed(edits):
            units = units[:2 * s] + r.encode("utf-16-le") + units[2 * e:]
        expected[bi] = units.decode("utf-16-le")
        # New text of every changed element, for the peer.
        original = block["text"].encode("utf-16-le")
        for segment in {id(seg): seg for seg, *_ in edits}.values():
            node = original[2 * segment["start"]:2 * segment["end"]]
            for seg, s, e, r in reversed(edits):
                if seg is segment:
                    a, b = s - segment["start"], e - segment["start"]
                    node = node[:2 * a] + r.encode("utf-16-le") + node[2 * b:]
            key = (block["location"]["part"]["path"], tuple(segment["xmlPath"]))
            node_texts[key] = node.decode("utf-16-le")
    return plan, expected, node_texts


def native_rewrite(data, plan_json, _node_texts):
    from velkor_anonymize import _native  # noqa: PLC0415

    return _native.rewrite_docx_text_native(data, plan_json)[0]


def native_extract(data, _plan_json, _node_texts):
    from velkor_anonymize import _native  # noqa: PLC0415

    return _native.extract_docx_text_json(data)


def peer_rewrite(data, _plan_json, node_texts):
    import docx  # noqa: PLC0415

    d = docx.Document(io.BytesIO(data))
    roots = {"word/document.xml": d.element}
    for rel in d.part.rels.values():
        if not rel.is_external and rel.target_part.partname.endswith(".xml") and hasattr(rel.target_part, "element"):
            roots[rel.target_part.partname.lstrip("/")] = rel.target_part.element
    children = {}

    def element_children(el):
        kids = children.get(el)
        if kids is None:
            kids = children[el] = [c for c in el if isinstance(c.tag, str)]
        return kids

    for (part, path), text in node_texts.items():
        el = roots[part]
        for index in path[1:]:
            el = element_children(el)[index]
        el.text = text
        if text[:1].isspace() or text[-1:].isspace():
            el.set("{http://www.w3.org/XML/1998/namespace}space", "preserve")
    out = io.BytesIO()
    d.save(out)
    return out.getvalue()


ENGINES = {"native": native_rewrite, "native extract only": native_extract, "python-docx": peer_rewrite}


def texts_of(data):
    from velkor_anonymize import _native  # noqa: PLC0415

    return [b["text"] for b in json.loads(_native.extract_docx_text_json(data))["blocks"]]


def worker(engine, path, rounds):
    with open(path) as f:
        job = json.load(f)
    data = bytes.fromhex(job["data"])
    node_texts = {(p, tuple(x)): t for p, x, t in job["node_texts"]}
    fn = ENGINES[engine]
    fn(data, job["plan"], node_texts)  # warm
    times = timed_rounds(lambda: fn(data, job["plan"], node_texts), rounds)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(json.dumps({"times": times, "peak": peak}))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--replacements", type=int, default=10_000)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--worker", nargs=3, help=argparse.SUPPRESS)
    args, _ = parser.parse_known_args()
    if args.worker:
        worker(args.worker[0], args.worker[1], int(args.worker[2]))
        return 0

    data = build_document(args.pages)
    xml_bytes = sum(i.file_size for i in zipfile.ZipFile(io.BytesIO(data)).infolist() if i.filename.endswith(".xml"))
    plan, expected, node_texts = make_plan(data, args.replacements)
    plan_json = json.dumps(plan)
    replacement_count = sum(len(r["replacements"]) for r in plan)
    ours = native_rewrite(data, plan_json, node_texts)
    theirs = peer_rewrite(data, plan_json, node_texts)
    for name, out in (("module", ours), ("python-docx", theirs)):
        if texts_of(out) != expected:
            print(f"{name} output does not extract to the planned texts", file=sys.stderr)
            return 1
    print(f"document: {args.pages} pages, {len(data) / 1e6:.2f} MB DOCX, {xml_bytes / 1e6:.2f} MB XML; "
          f"plan: {len(plan)} blocks, {replacement_count} replacements, {len(plan_json) / 1e6:.2f} MB JSON, "
          f"{len(node_texts)} elements changed (both outputs extract to the planned texts)")
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
        json.dump({"data": data.hex(), "plan": plan_json,
                   "node_texts": [[p, list(x), t] for (p, x), t in node_texts.items()]}, f)
        path = f.name
    results = {}
    try:
        for engine in ENGINES:
            results[engine] = run_worker(__file__, engine, path, args.rounds)
    finally:
        os.unlink(path)
    print(f"{'engine':<21}{'median s':>10}{'spread s':>20}{'DOCX MB/s':>11}{'XML MB/s':>10}{'peak MiB':>10}")
    for engine, r in results.items():
        med = statistics.median(r["times"])
        print(f"{engine:<21}{med:>10.4f}{min(r['times']):>10.4f}-{max(r['times']):<9.4f}"
              f"{len(data) / 1e6 / med:>11.1f}{xml_bytes / 1e6 / med:>10.1f}{r['peak'] / 2**20:>10.1f}")
    peer = statistics.median(results["python-docx"]["times"])
    native = statistics.median(results["native"]["times"])
    extract = statistics.median(results["native extract only"]["times"])
    print(f"python-docx / native: {peer / native:.1f}x; extraction is {100 * extract / native:.0f}% of the rewrite")
    return 0


if __name__ == "__main__":
    sys.exit(main())
