#!/usr/bin/env python3
"""DOCX extraction benchmark: extract_docx_text_json against python-docx's
paragraph text extraction of the same file.

The document is deterministic and about 200 pages long: prose paragraphs in
English and in accented and CJK words with personal data mixed in, runs split
by bold and italic formatting, tabs and line breaks, a table every five pages,
a header and a footer. It is written by python-docx.

The peer is what a Python user would write with python-docx: open the
document and collect the text of every body paragraph, every table cell
paragraph and the header and footer paragraphs. The module's call does more
(segments, locations, contexts, coverage, the JSON text); it is timed alone
and together with json.loads of its result. Before timing, the paragraph
texts of both are compared; the run fails when they differ.

Each engine runs in a fresh process so that its peak memory (max RSS) is its
own. Printed: median seconds of the rounds, spread (min-max), MB/s of the
DOCX file and of its uncompressed XML, peak RSS, and the speed ratios.

    .venv/bin/python bench/docx/run.py [--pages 200] [--rounds N]
"""
import argparse
import io
import json
import os
import random
import resource
import statistics
import sys
import tempfile
import zipfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import run_worker, timed_rounds  # noqa: E402

WORDS = ("the of and to in a is that for it as was with be by on not he this are or his from at which but "
         "have an they you were her she there been one all we their has would when if so no will more out "
         "contract agreement party payment address account invoice period notice").split()
MULTI = ("zażółć gęślą jaźń Müller straße façade naïve København Ærø 東京 大阪 株式会社 "
         "Dvořák Łódź Gdańsk Ελλάδα Киев").split()
NAMES = ["Jan Kowalski", "Anna Nowak", "Émile Zola", "Søren Kierkegaard", "山田 太郎", "María José"]


def sentence(rng, multilingual):
    pool = MULTI if multilingual else WORDS
    words = [rng.choice(pool) for _ in range(rng.randint(8, 18))]
    if rng.random() < 0.3:
        words.insert(rng.randint(0, len(words)), rng.choice(NAMES))
    if rng.random() < 0.1:
        words.append(f"IBAN PL61 1090 1014 0000 0712 1981 {rng.randint(1000, 9999)}")
    return " ".join(words).capitalize() + "."


def build_document(pages, seed=7):
    import docx  # noqa: PLC0415

    rng = random.Random(seed)
    d = docx.Document()
    section = d.sections[0]
    section.header.paragraphs[0].text = "Confidential – prepared for Jan Kowalski"
    section.footer.paragraphs[0].text = "Page footer\tversion 2"
    for page in range(pages):
        d.add_heading(f"Section {page + 1}", level=2)
        for _ in range(9):
            p = d.add_paragraph()
            for k in range(rng.randint(2, 5)):
                run = p.add_run(sentence(rng, rng.random() < 0.25) + " ")
                run.bold = k % 3 == 1
                run.italic = k % 4 == 2
            if rng.random() < 0.2:
                p.add_run("\tTab stop")
            if rng.random() < 0.1:
                p.add_run().add_break()
                p.add_run("after the break")
        if page % 5 == 4:
            table = d.add_table(rows=4, cols=3)
            for row in table.rows:
                for cell in row.cells:
                    cell.text = rng.choice(NAMES) + " " + str(rng.randint(10000, 99999))
    out = io.BytesIO()
    d.save(out)
    return out.getvalue()


def peer_texts(data):
    import docx  # noqa: PLC0415

    d = docx.Document(io.BytesIO(data))
    texts = [p.text for p in d.paragraphs]
    for table in d.tables:
        for row in table.rows:
            for cell in row.cells:
                texts.extend(p.text for p in cell.paragraphs)
    for section in d.sections:
        texts.extend(p.text for p in section.header.paragraphs)
        texts.extend(p.text for p in section.footer.paragraphs)
    return texts


def native_json(data):
    from velkor_anonymize import _native  # noqa: PLC0415

    return _native.extract_docx_text_json(data)


def native_texts(data):
    return [b["text"] for b in json.loads(native_json(data))["blocks"]]


ENGINES = {
    "native": native_json,
    "native+loads": lambda data: json.loads(native_json(data)),
    "python-docx": peer_texts,
}


def worker(engine, path, rounds):
    data = open(path, "rb").read()
    fn = ENGINES[engine]
    fn(data)  # warm: imports, first-use allocations
    times = timed_rounds(lambda: fn(data), rounds)
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024
    print(json.dumps({"times": times, "peak": peak}))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pages", type=int, default=200)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--worker", nargs=3, help=argparse.SUPPRESS)
    args, _ = parser.parse_known_args()
    if args.worker:
        worker(args.worker[0], args.worker[1], int(args.worker[2]))
        return 0

    data = build_document(args.pages)
    xml_bytes = sum(i.file_size for i in zipfile.ZipFile(io.BytesIO(data)).infolist() if i.filename.endswith(".xml"))
    ours, theirs = sorted(native_texts(data)), sorted(peer_texts(data))
    if ours != theirs:
        print("paragraph texts differ between the module and python-docx", file=sys.stderr)
        return 1
    print(f"document: {args.pages} pages, {len(data) / 1e6:.2f} MB DOCX, {xml_bytes / 1e6:.2f} MB XML, "
          f"{len(ours)} paragraphs (texts agree)")
    with tempfile.NamedTemporaryFile(suffix=".docx", delete=False) as f:
        f.write(data)
        path = f.name
    results = {}
    try:
        for engine in ENGINES:
            results[engine] = run_worker(__file__, engine, path, args.rounds)
    finally:
        os.unlink(path)
    print(f"{'engine':<14}{'median s':>10}{'spread s':>20}{'DOCX MB/s':>11}{'XML MB/s':>10}{'peak MiB':>10}")
    for engine, r in results.items():
        med = statistics.median(r["times"])
        print(f"{engine:<14}{med:>10.4f}{min(r['times']):>10.4f}-{max(r['times']):<9.4f}"
              f"{len(data) / 1e6 / med:>11.1f}{xml_bytes / 1e6 / med:>10.1f}{r['peak'] / 2**20:>10.1f}")
    peer = statistics.median(results["python-docx"]["times"])
    for engine in ("native", "native+loads"):
        print(f"python-docx / {engine}: {peer / statistics.median(results[engine]['times']):.1f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
