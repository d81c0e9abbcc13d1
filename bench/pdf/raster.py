#!/usr/bin/env python3
"""PDF raster rewrite benchmark: rewrite_pdf_raster_from_detections_json
against the same rewrite written by hand with pikepdf and zlib.
Compressing each picture with zlib at level 9 takes most of the time of both.

The input is deterministic: a 20-page US Letter document (612 x 792 points)
whose pages carry text content streams, rendered at 150 dpi to 1275 x 1650
RGB8 pictures (6.3 MB each): a white page with dark word blocks where the
observed glyphs are. Every page has 30 observed lines of about 60 characters,
one glyph box per character (a complete text layer), and 20 detections of a
word or two each.

The peer is what a Python user would write for the same output: check each
page buffer's digest, paint each detection's glyph boxes (one pixel beyond on
every side) into a copy of the buffer, compress it with zlib at level 9, add
an image-only page with pikepdf, save without recompressing, then re-open the
file and decode every image once to compare it with its filled picture. The
module does more: it loads and walks the source document twice (contract and
observation checks), checks every page program and every object of the output
against an allowlist, and writes the report. Before timing, the decoded
images of both outputs are compared; the run fails when any differs.

Each engine runs in a fresh process so that its peak memory (VmHWM) is its
own; the inputs (126 MB of pixels) are part of every process, so the peak is
also printed above them. Printed: median seconds per page, spread, peak RSS
and the speed ratio against the peer.

    .venv/bin/python bench/pdf/raster.py [--pages 20] [--dpi 150] [--rounds 3]
"""
import argparse
import hashlib
import io
import json
import math
import os
import random
import statistics
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import run_worker, timed_rounds, vm_hwm  # noqa: E402

WIDTH_PT, HEIGHT_PT = 612.0, 792.0
LINES, COLUMNS = 30, 60
FILL = (0, 0, 0)
PROGRAM = b"q\n612 0 0 792 0 0 cm\n/Im0 Do\nQ"


def char_box(line, column):
    left = 72.0 + 7.2 * column
    bottom = 720.0 - 20.0 * line
    return (left, bottom, left + 6.0, bottom + 10.0)


def page_text(rng):
    lines = []
    for _ in range(LINES):
        words, length = [], 0
        while length < COLUMNS - 12:
            word = "".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10)))
            words.append(word)
            length += len(word) + 1
        lines.append(" ".join(words)[:COLUMNS])
    return lines


def build_source(pages):
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>",
               2: b"<< /Type /Pages /Kids [%s] /Count %d >>"
               % (b" ".join(b"%d 0 R" % (3 + 2 * i) for i in range(pages)), pages)}
    for i in range(pages):
        objects[3 + 2 * i] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R >>" % (4 + 2 * i)
        body = b"BT /F1 10 Tf 72 720 Td (Confidential page %d) Tj ET" % i
        objects[4 + 2 * i] = b"<< /Length %d >>\nstream\n" % len(body) + body + b"\nendstream"
    out = bytearray(b"%PDF-1.7\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for number in sorted(objects):
        out += b"%010d 00000 n \n" % offsets[number]
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return bytes(out)


def pixel_box(box, width_px, height_px):
    left_pt, bottom_pt, right_pt, top_pt = box
    left = math.floor(left_pt / WIDTH_PT * width_px)
    right = math.ceil(right_pt / WIDTH_PT * width_px) + 1
    top = math.floor((HEIGHT_PT - top_pt) / HEIGHT_PT * height_px)
    bottom = math.ceil((HEIGHT_PT - bottom_pt) / HEIGHT_PT * height_px) + 1
    return (max(left - 1, 0), max(top - 1, 0), min(right, width_px), min(bottom, height_px))


def paint(buffer, width, region, rgb):
    left, top, right, bottom = region
    row = bytes(rgb) * (right - left)
    for y in range(top, bottom):
        at = (y * width + left) * 3
        buffer[at:at + len(row)] = row


def build_inputs(pages, dpi, seed=5):
    rng = random.Random(seed)
    width_px, height_px = round(WIDTH_PT * dpi / 72), round(HEIGHT_PT * dpi / 72)
    document = build_source(pages)
    entries, buffers = [], []
    for i in range(pages):
        lines = page_text(rng)
        text = "\n".join(lines)
        picture = bytearray(b"\xff" * (width_px * height_px * 3))
        glyphs, offset = [], 0
        for line_index, line in enumerate(lines):
            for column, ch in enumerate(line):
                left, bottom, right, top = char_box(line_index, column)
                glyphs.append({"start": offset, "end": offset + 1, "source": "embedded-text",
                               "bounds": {"left": left, "bottom": bottom, "right": right, "top": top}})
                if ch != " ":
                    x0, y0, x1, y1 = pixel_box((left + 1, bottom + 1, right - 1, top - 1), width_px, height_px)
                    paint(picture, width_px, (x0 + 1, y0 + 1, x1 - 1, y1 - 1), (40, 40, 40))
                offset += 1
            if line_index + 1 < len(lines):
                glyphs.append({"start": offset, "end": offset + 1, "source": "embedded-text",
                               "bounds": {"left": 500.0, "bottom": 720.0 - 20.0 * line_index, "right": 506.0,
                                          "top": 730.0 - 20.0 * line_index}})
                offset += 1
        detections = []
        for line_index in sorted(rng.sample(range(LINES), 20)):
            start = sum(len(line) + 1 for line in lines[:line_index])
            detections.append({"start": start, "end": start + min(len(lines[line_index]), rng.randint(4, 14))})
        buffer = bytes(picture)
        buffers.append(buffer)
        entries.append({
            "observation": {"pageIndex": i, "widthPoints": WIDTH_PT, "heightPoints": HEIGHT_PT, "text": text,
                            "glyphs": glyphs, "rendered": True, "textLayer": "complete", "ocr": "complete",
                            "imageCount": 0},
            "widthPixels": width_px, "heightPixels": height_px,
            "pixelSha256": hashlib.sha256(buffer).hexdigest(), "detections": detections})
    request = json.dumps({
        "contractVersion": 1, "sourceSha256": hashlib.sha256(document).hexdigest(),
        "provider": {"providerId": "bench", "rendererName": "synthetic", "rendererVersion": "1",
                     "ocrName": "none", "ocrVersion": "1", "ocrLanguage": "eng"},
        "fillRgb": list(FILL), "pages": entries})
    return document, request, buffers


def peer_rewrite(document, request, buffers):
    import pikepdf  # noqa: PLC0415

    contract = json.loads(request)
    out = pikepdf.new()
    digests = []
    for entry, buffer in zip(contract["pages"], buffers):
        if hashlib.sha256(buffer).hexdigest() != entry["pixelSha256"]:
            raise ValueError("page digest does not match")
        width, height = entry["widthPixels"], entry["heightPixels"]
        glyphs = entry["observation"]["glyphs"]
        regions = set()
        for d in entry["detections"]:
            for g in glyphs:
                if g["start"] < d["end"] and g["end"] > d["start"]:
                    b = g["bounds"]
                    regions.add(pixel_box((b["left"], b["bottom"], b["right"], b["top"]), width, height))
        filled = bytearray(buffer)
        for region in regions:
            paint(filled, width, region, contract["fillRgb"])
        digests.append(hashlib.sha256(filled).hexdigest())
        image = pikepdf.Stream(out, zlib.compress(bytes(filled), 9))
        del filled
        image.stream_dict = pikepdf.Dictionary(
            Type=pikepdf.Name.XObject, Subtype=pikepdf.Name.Image, Width=width, Height=height,
            ColorSpace=pikepdf.Name.DeviceRGB, BitsPerComponent=8, Filter=pikepdf.Name.FlateDecode)
        page = pikepdf.Dictionary(
            Type=pikepdf.Name.Page, MediaBox=[0, 0, WIDTH_PT, HEIGHT_PT],
            Resources=pikepdf.Dictionary(XObject=pikepdf.Dictionary(Im0=out.make_indirect(image))),
            Contents=out.make_stream(PROGRAM))
        out.pages.append(pikepdf.Page(page))
    saved = io.BytesIO()
    out.save(saved, stream_decode_level=pikepdf.StreamDecodeLevel.none, compress_streams=False)
    data = saved.getvalue()
    with pikepdf.open(io.BytesIO(data)) as reread:
        for page, digest in zip(reread.pages, digests):
            if hashlib.sha256(page.Resources.XObject.Im0.read_bytes()).hexdigest() != digest:
                raise ValueError("image differs")
    return data


def native_rewrite(document, request, buffers):
    from velkor_anonymize import _native  # noqa: PLC0415
    return _native.rewrite_pdf_raster_from_detections_json(document, request, buffers)


ENGINES = {"native": native_rewrite, "pikepdf+zlib": peer_rewrite}


def image_digests(data):
    import pikepdf  # noqa: PLC0415
    with pikepdf.open(io.BytesIO(data)) as d:
        return [hashlib.sha256(p.Resources.XObject.Im0.read_bytes()).hexdigest() for p in d.pages]


def load(folder):
    with open(os.path.join(folder, "document.pdf"), "rb") as f:
        document = f.read()
    with open(os.path.join(folder, "request.json"), encoding="utf-8") as f:
        request = f.read()
    sizes = json.loads(open(os.path.join(folder, "sizes.json")).read())
    buffers = []
    with open(os.path.join(folder, "pixels.bin"), "rb") as f:
        for size in sizes:
            buffers.append(f.read(size))
    return document, request, buffers


def worker(engine, folder, rounds):
    document, request, buffers = load(folder)
    base = vm_hwm()
    fn = ENGINES[engine]
    times = timed_rounds(lambda: fn(document, request, buffers), rounds)
    print(json.dumps({"times": times, "peak": vm_hwm(), "inputs": base}))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=20)
    parser.add_argument("--dpi", type=int, default=150)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--worker", nargs=3, help=argparse.SUPPRESS)
    args, _ = parser.parse_known_args()
    if args.worker:
        worker(args.worker[0], args.worker[1], int(args.worker[2]))
        return 0
    document, request, buffers = build_inputs(args.pages, args.dpi)
    (ours, report), theirs = native_rewrite(document, request, buffers), peer_rewrite(document, request, buffers)
    if image_digests(ours) != image_digests(theirs):
        print("the module and the peer filled different pictures", file=sys.stderr)
        return 1
    contract = json.loads(request)
    regions = json.loads(report)["mappedRegionCount"]
    print(f"{args.pages} pages at {args.dpi} dpi ({contract['pages'][0]['widthPixels']} x "
          f"{contract['pages'][0]['heightPixels']} RGB8, {sum(map(len, buffers)) / 1e6:.0f} MB of pixels), "
          f"{regions} mapped regions; output {len(ours) / 1e6:.2f} MB (peer {len(theirs) / 1e6:.2f} MB); "
          f"filled pictures agree")
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "document.pdf"), "wb") as f:
            f.write(document)
        with open(os.path.join(folder, "request.json"), "w", encoding="utf-8") as f:
            f.write(request)
        with open(os.path.join(folder, "pixels.bin"), "wb") as f:
            for b in buffers:
                f.write(b)
        with open(os.path.join(folder, "sizes.json"), "w") as f:
            f.write(json.dumps([len(b) for b in buffers]))
        del buffers
        results = {}
        for engine in ENGINES:
            results[engine] = run_worker(__file__, engine, folder, args.rounds)
    base = statistics.median(results["pikepdf+zlib"]["times"])
    for engine, r in results.items():
        median = statistics.median(r["times"])
        print(f"  {engine:13s} {median / args.pages * 1000:7.1f} ms/page (median {median:.2f} s, spread "
              f"{min(r['times']):.2f}-{max(r['times']):.2f} s)  peak RSS {r['peak'] / 1e6:6.0f} MB "
              f"(+{(r['peak'] - r['inputs']) / 1e6:.0f} MB above the inputs)  x{base / median:5.2f} vs peer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
