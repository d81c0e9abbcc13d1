#!/usr/bin/env python3
"""PDF inspection benchmark: inspect_pdf_json against pikepdf opening the
same file and walking every page and every annotation.

The document is deterministic, 500 pages made by pikepdf: each page has a
compressed content stream of a few hundred text operators, a MediaBox, every
third page a CropBox or a Rotate, two link annotations with URI actions, and
every tenth page a widget annotation of a form field with a JavaScript
action; the document has an outline of one item per page, a document
information dictionary and two attachments. It is saved twice: with a plain
cross-reference table and with object streams (cross-reference stream).

The peer is what a Python user would write with pikepdf to learn the same:
open the document, and for every page read its size and walk its annotations
and their actions, counting URI and JavaScript actions. The module's call
does more (the whole object walk, every check, the JSON text) and inflates
every compressed stream once while loading, to hold the document to its
cumulative decompression limit, where pikepdf leaves streams compressed
until asked; it is timed alone and with json.loads of its result. Before timing, the page count, the
page sizes and the annotation and action counts of both are compared; the
run fails when they differ.

Each engine runs in a fresh process so that its peak memory (max RSS) is its
own. Printed: median seconds of the rounds, spread (min-max), peak RSS, and
the speed ratio against the peer.

    .venv/bin/python bench/pdf/run.py [--pages 500] [--rounds N]
"""
import argparse
import io
import json
import os
import random
import statistics
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import run_worker, timed_rounds, vm_hwm  # noqa: E402


def build_document(pages, object_streams, seed=11):
    import pikepdf  # noqa: PLC0415

    rng = random.Random(seed)
    d = pikepdf.new()
    fields = []
    for i in range(pages):
        d.add_blank_page(page_size=(612, 792))
        page = d.pages[i]
        ops = b"".join(b"BT /F1 %d Tf %d %d Td (Line %d of page %d with some words) Tj ET\n"
                       % (rng.randint(8, 14), rng.randint(20, 500), rng.randint(20, 700), k, i)
                       for k in range(rng.randint(150, 300)))
        page.obj.Contents = d.make_stream(ops)
        if i % 3 == 1:
            page.obj.CropBox = [10, 10, 600, 780]
        elif i % 3 == 2:
            page.obj.Rotate = 90
        annots = []
        for k in range(2):
            link = pikepdf.Dictionary(
                Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Link, Rect=[10 + k, 10, 50, 30],
                A=pikepdf.Dictionary(S=pikepdf.Name.URI, URI=pikepdf.String(f"https://example.org/{i}/{k}")))
            annots.append(d.make_indirect(link))
        if i % 10 == 0:
            widget = d.make_indirect(pikepdf.Dictionary(
                Type=pikepdf.Name.Annot, Subtype=pikepdf.Name.Widget, FT=pikepdf.Name.Tx,
                T=pikepdf.String(f"field{i}"), Rect=[100, 100, 200, 120], P=page.obj,
                A=pikepdf.Dictionary(S=pikepdf.Name.JavaScript, JS=pikepdf.String("app.alert(1)"))))
            annots.append(widget)
            fields.append(widget)
        page.obj.Annots = pikepdf.Array(annots)
    d.Root.AcroForm = pikepdf.Dictionary(Fields=pikepdf.Array(fields))
    with d.open_outline() as tree:
        for i in range(pages):
            tree.root.append(pikepdf.OutlineItem(f"Page {i + 1}", i))
    d.docinfo["/Title"] = "Benchmark"
    d.docinfo["/Author"] = "Jan Kowalski"
    d.attachments["notes.txt"] = b"notes " * 1000
    d.attachments["data.csv"] = b"a,b,c\n" * 1000
    out = io.BytesIO()
    if object_streams:
        d.save(out, object_stream_mode=pikepdf.ObjectStreamMode.generate)
    else:
        d.save(out)
    return out.getvalue()


def peer_walk(data):
    import pikepdf  # noqa: PLC0415

    sizes, annotations, uri, javascript = [], 0, 0, 0
    with pikepdf.open(io.BytesIO(data)) as d:
        for page in d.pages:
            box = page.cropbox if "/CropBox" in page.obj else page.mediabox
            width, height = float(box[2]) - float(box[0]), float(box[3]) - float(box[1])
            if int(page.obj.get("/Rotate", 0)) % 180 == 90:
                width, height = height, width
            sizes.append((width, height))
            for annot in page.obj.get("/Annots", []):
                annotations += 1
                action = annot.get("/A")
                if action is not None:
                    kind = action.get("/S")
                    uri += kind == pikepdf.Name.URI
                    javascript += kind == pikepdf.Name.JavaScript
    return {"sizes": sizes, "annotations": annotations, "uri": uri, "javascript": javascript}


def native_json(data):
    from velkor_anonymize import _native  # noqa: PLC0415

    return _native.inspect_pdf_json(data)


def native_summary(data):
    report = json.loads(native_json(data))
    return {"sizes": [(p["widthPoints"], p["heightPoints"]) for p in report["pages"]],
            "annotations": report["risks"]["annotationCount"], "uri": report["risks"]["externalActionCount"],
            "javascript": report["risks"]["javascriptActionCount"]}


ENGINES = {
    "native": native_json,
    "native+loads": lambda data: json.loads(native_json(data)),
    "pikepdf": peer_walk,
}


def worker(engine, path, rounds):
    data = open(path, "rb").read()
    fn = ENGINES[engine]
    fn(data)  # warm: imports, first-use allocations
    times = timed_rounds(lambda: fn(data), rounds)
    print(json.dumps({"times": times, "peak": vm_hwm()}))


def measure(path, rounds):
    return {engine: run_worker(__file__, engine, path, rounds) for engine in ENGINES}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=500)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--worker", nargs=3, help=argparse.SUPPRESS)
    args, _ = parser.parse_known_args()
    if args.worker:
        worker(args.worker[0], args.worker[1], int(args.worker[2]))
        return 0

    for layout, object_streams in (("table", False), ("object streams", True)):
        data = build_document(args.pages, object_streams)
        ours, theirs = native_summary(data), peer_walk(data)
        if ours != theirs:
            print(f"{layout}: the module and pikepdf disagree", file=sys.stderr)
            for key in ours:
                if ours[key] != theirs[key]:
                    print(f"  {key}: {str(ours[key])[:200]} != {str(theirs[key])[:200]}", file=sys.stderr)
            return 1
        print(f"document ({layout}): {args.pages} pages, {len(data) / 1e6:.2f} MB, "
              f"{ours['annotations']} annotations, {ours['uri']} URI and {ours['javascript']} JavaScript actions "
              f"(answers agree)")
        with tempfile.NamedTemporaryFile(suffix=".pdf", delete=False) as f:
            f.write(data)
            path = f.name
        results = measure(path, args.rounds)
        base = statistics.median(results["pikepdf"]["times"])
        for engine, r in results.items():
            median = statistics.median(r["times"])
            print(f"  {engine:13s} median {median * 1000:8.2f} ms  spread {min(r['times']) * 1000:.2f}-"
                  f"{max(r['times']) * 1000:.2f} ms  peak RSS {r['peak'] / 1e6:7.1f} MB  "
                  f"x{base / median:5.2f} vs pikepdf")
    return 0


if __name__ == "__main__":
    sys.exit(main())
