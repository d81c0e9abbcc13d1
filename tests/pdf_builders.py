"""Hand-made PDFs for the inspection tests: numbered object bodies laid out
with a correct cross-reference table, and incremental updates on top."""
import re

CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
PAGES = b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
PAGE = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>"


def stream(dictionary_body, data):
    return b"<< " + dictionary_body + b" /Length %d >>\nstream\n" % len(data) + data + b"\nendstream"


def pdf(objects, trailer=b"", version=b"1.7", root=1, tail=b""):
    """A one-revision file: `objects` maps object numbers to their bodies."""
    out = bytearray(b"%PDF-" + version + b"\n%\xe2\xe3\xcf\xd3\n")
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    size = max(objects) + 1
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        out += b"%010d 00000 n \n" % offsets[number] if number in offsets else b"0000000000 00001 f \n"
    out += b"trailer\n<< /Size %d /Root %d 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (size, root, trailer, xref)
    return bytes(out) + tail


def base(catalog=b"", pages=b"", page=b"", extra=None, trailer=b""):
    """Catalog 1, Pages 2, one Page 3 (612 x 792) with extra entries spliced
    into each dictionary, plus further objects."""
    objects = {
        1: CATALOG[:-2] + catalog + b" >>",
        2: PAGES[:-2] + pages + b" >>",
        3: PAGE[:-2] + page + b" >>",
    }
    objects.update(extra or {})
    return pdf(objects, trailer=trailer)


def update(document, objects, trailer=b""):
    """Appends an incremental update that replaces or adds `objects`."""
    previous = int(re.findall(rb"startxref\s+(\d+)", document)[-1])
    size = int(re.findall(rb"/Size (\d+)", document)[-1])
    out = bytearray(document)
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
    size = max(size, max(objects) + 1)
    xref = len(out)
    out += b"xref\n"
    for number in sorted(offsets):
        out += b"%d 1\n%010d 00000 n \n" % (number, offsets[number])
    out += b"trailer\n<< /Size %d /Root 1 0 R /Prev %d %s>>\nstartxref\n%d\n%%%%EOF\n" % (size, previous, trailer, xref)
    return bytes(out)
