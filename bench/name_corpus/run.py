#!/usr/bin/env python3
"""Name-corpus benchmark: person names found from 50,000 first names and
100,000 surnames in 16 MiB of prose.

The corpus is deterministic English-like prose with names mixed in: titled
chains ("Dr. Kalora Venbrik"), given name and surname pairs, lone given
names, surnames with an initial, all-caps name lines, non-Western names with
connectors and suffixes, and CJK names, in two flavours: "sparse" (about one
name per four sentences) and "dense" (two per sentence).

Native: one PreparedSearch whose configuration holds only the name corpus in
mode "full", so the name-corpus detector is the only detector at work.
Timed end to end: redact_static_entities_json over the whole text (search,
detection, resolution, redaction and the JSON result). The summary
diagnostics of one more run give the name-corpus stages' share of the run.

Peer: the same detector written plainly in Python (word split, token
classification, chains and their score table, CJK runs, dedupe), the job a
user would otherwise script. Before timing, its names (text, start, end,
score) are compared with the native detector's detected entities; the run
fails when they differ. The peer's time is compared with the native
detector's own time ("entity.name-corpus") and with the whole native run.

Each engine runs in a fresh process so that its peak memory (max RSS) is its
own. Printed: median seconds of the rounds, spread (min-max), MB/s, peak RSS,
the name count, ratios, and the time of each name-corpus stage.

    .venv/bin/python bench/name_corpus/run.py [--size 16] [--rounds 5]
"""
import argparse
import json
import os
import random
import resource
import statistics
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from common import run_worker, timed_rounds  # noqa: E402

MIB = 1024 * 1024
FIRST_COUNT = 50_000
SURNAME_COUNT = 100_000

WORDS = ("the of and to in a is that for it as was with be by on not he this are or his from "
         "at which but have an they you were her she there been one all we their has would "
         "when if so no will more out up into do any your what some could them other than "
         "then its only new also after first two how our work because over such even most "
         "contract payment invoice account agreement party parties notice schedule service "
         "delivery period term clause obligation liability report meeting project office").split()
CAPITALIZED = ["Monday", "London", "Board", "Section", "Annex", "Company", "Court", "Paris"]
SYLLABLES = ("ka lo ra ven brik sa mi to len dor ha el ri an ma be gu fi no ste va ju ko "
             "pe li zo tar mun del fa ro si ne wa qu ber gan hol ost ric").split()
NON_WESTERN = ["Rajesh", "Kumar", "Nguyen", "Wei", "Tanaka", "Ahmed", "Hassan", "Priya", "Omar", "Chen"]
CJK_NAMES = ["王小明", "李华", "张伟", "王芳", "李娜娜"]
CJK_WORDS = ["会议", "合同", "东京", "报告书", "支付"]


def make_names(rng, count, taken):
    names = []
    while len(names) < count:
        n = "".join(rng.choice(SYLLABLES) for _ in range(rng.randint(2, 4))).capitalize()
        if n not in taken:
            taken.add(n)
            names.append(n)
    return names


def make_lists():
    rng = random.Random(19)
    taken = set(w.capitalize() for w in WORDS) | set(CAPITALIZED)
    first = make_names(rng, FIRST_COUNT, taken)
    surnames = make_names(rng, SURNAME_COUNT, taken)
    return {
        "first_names": first,
        "surnames": surnames,
        "title_tokens": ["Dr", "Mr", "Mrs", "Ms", "Prof", "Herr", "Frau"],
        "title_abbreviations": ["dr", "mr", "mrs", "ms", "prof"],
        "excluded_words": ["the", "and"],
        "common_words": ["will", "grace"],
        "non_western_names": NON_WESTERN,
        "excluded_all_caps": ["USA", "CEO", "LLC"],
        "ja_suffixes": ["san", "sama"],
        "arabic_connectors": ["bin", "al", "van", "de"],
        "relation_connectors": ["s/o", "d/o"],
        "hyphenated_prefixes": ["al"],
        "cjk_non_person_terms": ["王国"],
        "cjk_surname_starters": ["王", "李", "张"],
        "organization_terms": ["bank", "gmbh", "ltd"],
    }


def make_name(rng, lists):
    first = rng.choice(lists["first_names"])
    last = rng.choice(lists["surnames"])
    kind = rng.randrange(8)
    if kind == 0:
        return f"{rng.choice(['Dr.', 'Mr.', 'Mrs.', 'Prof.', 'Herr'])} {first} {last}"
    if kind == 1:
        return f"{first} {last}"
    if kind == 2:
        return first
    if kind == 3:
        return f"{last} {rng.choice('ABCDEFGHJK')}."
    if kind == 4:
        return f"{rng.choice(NON_WESTERN)} {rng.choice(['bin', 's/o', 'al'])} {rng.choice(NON_WESTERN)}"
    if kind == 5:
        return f"{rng.choice(NON_WESTERN)}-san"
    if kind == 6:
        return rng.choice(CJK_NAMES)
    return f"{first} van {last}"


def make_corpus(size_bytes, flavour, lists, seed=20251214):
    rng = random.Random(seed)
    density = 2.0 if flavour == "dense" else 0.25
    parts, size = [], 0
    while size < size_bytes:
        if rng.random() < 0.03:  # an all-caps name line
            text = f"\n{rng.choice(lists['first_names']).upper()} {rng.choice(lists['surnames']).upper()}\n"
        else:
            sentence = [rng.choice(WORDS) for _ in range(rng.randint(8, 18))]
            sentence[0] = sentence[0].capitalize()
            for at in rng.sample(range(1, len(sentence)), 2):
                sentence[at] = rng.choice(CAPITALIZED + CJK_WORDS)
            count = int(density) + (rng.random() < density - int(density))
            for at in sorted(rng.sample(range(1, len(sentence)), count), reverse=True):
                sentence.insert(at, make_name(rng, lists))
            text = " ".join(sentence) + ". "
        parts.append(text)
        size += len(text.encode("utf-8"))
    corpus = "".join(parts).encode("utf-8")[:size_bytes]
    return corpus.decode("utf-8", errors="ignore")


def config_json(lists):
    return json.dumps({"name_corpus_data": lists, "name_corpus_mode": "full"})


# ---------------------------------------------------------------- the peer


def is_word_char(c):
    return c == "'" or c.isalnum()


def is_cjk(c):
    o = ord(c)
    return (0x3400 <= o <= 0x4DBF or 0x4E00 <= o <= 0x9FFF or 0xF900 <= o <= 0xFAFF
            or 0x20000 <= o <= 0x2A6DF or 0x2A700 <= o <= 0x2EBEF or 0x30000 <= o <= 0x3134F)


def is_upper_letter(c):
    return ("A" <= c <= "Z") or (ord(c) >= 0xC0 and c.isupper())


def all_caps(word):
    letters = [c for c in word if c.isalpha()]
    return bool(letters) and all(c.isupper() for c in letters)


def sentence_start(text, pos):
    i = pos - 1
    while i >= 0 and text[i].isspace():
        i -= 1
    return i < 0 or text[i] in ".!?"


class PeerDetector:
    """The name-corpus detector in plain Python, mode "full"."""

    def __init__(self, lists):
        self.first = set(lists["first_names"])
        self.surnames = set(lists["surnames"])
        self.titles = {t.lower() for t in lists["title_tokens"]}
        self.abbrevs = {t.lower() for t in lists["title_abbreviations"]}
        self.excluded = {t.lower() for t in lists["excluded_words"]}
        self.common = {t.lower() for t in lists["common_words"]}
        self.non_western = set(lists["non_western_names"])
        self.excluded_caps = set(lists["excluded_all_caps"])
        self.suffixes = {t.lower() for t in lists["ja_suffixes"]}
        self.connectors = {t.lower() for t in lists["arabic_connectors"]}
        self.relations = {t.lower() for t in lists["relation_connectors"]}
        self.heads = {r.split("/")[0] for r in self.relations if "/" in r and r.split("/")[0]}
        self.cjk_terms = set(lists["cjk_non_person_terms"])
        self.starters = {t[0] for t in lists["cjk_surname_starters"] if t}
        self.orgs = {t.lower() for t in lists["organization_terms"]}

    def nw(self, w):
        if w in self.non_western:
            return True
        t, up = [], True
        for c in w:
            t.append(c.upper() if up else c.lower())
            up = c == "'"
        return "".join(t) in self.non_western

    def org(self, text):
        return any(w.lower() in self.orgs for _, _, w in split_words(text))

    def line_shape(self, text, pos, cache):
        if cache and cache[0] <= pos < cache[1]:
            return cache[2], cache[3]
        start = text.rfind("\n", 0, pos) + 1
        end = text.find("\n", pos)
        end = len(text) if end < 0 else end
        line = text[start:end]
        letters = [c for c in line if c.isalpha()]
        upper = sum(1 for c in letters if c.isupper())
        mostly = len(letters) >= 3 and upper / len(letters) >= 0.9
        words = len(split_words(line))
        short = 1 <= words <= 6 and not any("0" <= c <= "9" for c in line)
        cache[:] = [start, end, mostly, short]
        return mostly, short

    def classify(self, text, words):
        tokens, cache, i = [], [], 0
        while i < len(words):
            s, e, w = words[i]
            lw = w.lower()
            nxt = words[i + 1] if i + 1 < len(words) else None
            if (self.heads and lw in self.heads and nxt and nxt[0] == e + 1 and text[e] == "/"
                    and nxt[2] in ("o", "O") and text[s:nxt[1]].lower() in self.relations):
                tokens.append((s, nxt[1], "C", False, False))
                i += 2
                continue
            i += 1
            if lw in self.titles:
                tokens.append((s, e, "T", False, lw in self.abbrevs))
            elif lw in self.suffixes:
                tokens.append((s, e, "X", False, False))
            elif lw in self.connectors:
                tokens.append((s, e, "C", False, False))
            elif len(w) == 1 and is_upper_letter(w):
                tokens.append((s, e, "I", False, False))
            elif lw in self.excluded or len(w) < 2:
                tokens.append((s, e, "O", False, False))
            elif len(w) == 2 and not self.nw(w) and not (all_caps(w) and w not in self.excluded_caps):
                tokens.append((s, e, "O", False, False))
            elif len(w) >= 3 and all_caps(w):
                kind, nw = "O", False
                if w not in self.excluded_caps:
                    c = w[0].upper() + w[1:].lower()
                    nwc = self.nw(c)
                    if nwc and c not in self.first:
                        kind, nw = "G", True
                    else:
                        mostly, short = self.line_shape(text, s, cache)
                        if mostly and short:
                            if c in self.first:
                                kind, nw = "G", nwc
                            elif c in self.surnames:
                                kind, nw = "S", nwc
                tokens.append((s, e, kind, nw, False))
            elif not is_upper_letter(w[0]):
                tokens.append((s, e, "O", False, False))
            elif w in self.first:
                tokens.append((s, e, "G", self.nw(w), False))
            elif w in self.surnames:
                tokens.append((s, e, "S", self.nw(w), False))
            elif self.nw(w):
                tokens.append((s, e, "G", True, False))
            else:
                tokens.append((s, e, "U", False, False))
        return tokens

    def joins(self, text, p, q):
        if p[1] > q[0]:
            return False
        gap = text[p[1]:q[0]]
        if gap and all(c.isspace() and c != "\n" for c in gap) and len(gap) >= 5:
            return False
        if any(c in "\n!?;:" for c in gap):
            return False
        if "." in gap:
            ptext = text[p[0]:p[1]]
            one_upper = len(ptext) == 1 and is_upper_letter(ptext)
            rest = gap[1:]
            short_period = (gap[0] == "." and 1 <= len(rest) <= 2
                            and all(c.isspace() and c != "\n" for c in rest))
            if not ((p[2] == "T" and p[4]) or p[2] == "I" or (one_upper and short_period)):
                return False
        if q[2] == "O":
            return False
        if q[2] == "X" and gap != "-" and not all(c.isspace() for c in gap):
            return False
        return True

    def score(self, text, chain):
        kinds = [t[2] for t in chain]
        n = len(chain)
        names = sum(k in "GS" for k in kinds)
        caps = kinds.count("U")
        nw = sum(t[3] for t in chain)
        common = bool(self.common) and all(text[t[0]:t[1]].lower() in self.common for t in chain)
        title, given, initial = "T" in kinds, "G" in kinds, "I" in kinds
        first_start = sentence_start(text, chain[0][0])

        def single():
            return 0.5 if n == 1 and nw == 1 and not first_start else None

        if nw == 0:
            if names and title:
                return 0.95
            if names >= 2:
                return 0.9
            if names and (caps or initial):
                return 0.7
            if not given and n == 1 and kinds[0] in "ST":
                return None
            if not given:
                return 0.5 if names else None
            if n == 1 and first_start:
                return None
            if n == 1 and all_caps(text[chain[0][0]:chain[0][1]]) and chain[0][1] - chain[0][0] >= 3:
                return None
            return 0.5
        if title:
            return 0.95
        if "X" in kinds or "C" in kinds or names >= 2 or nw >= 2:
            return 0.9
        if caps == 0 and not initial:
            return single()
        if common:
            return single()
        return 0.9

    def chains(self, text, tokens):
        out, used = [], [False] * len(tokens)
        for i, t in enumerate(tokens):
            if used[i] or t[2] in "XUO":
                continue
            last = i
            for j in range(i + 1, len(tokens)):
                if j - i >= 5 or not self.joins(text, tokens[last], tokens[j]):
                    break
                last = j
            chain = tokens[i:last + 1]
            s = self.score(text, chain)
            if s is None:
                continue
            start, end = chain[0][0], chain[-1][1]
            if self.org(text[start:end]):
                continue
            out.append((start, end, s))
            for k in range(i, last + 1):
                used[k] = True
        return out

    def cjk(self, text):
        runs, start, count, ideographs = [], 0, 0, 0
        for i, c in enumerate(text + "\0"):
            if i < len(text) and is_cjk(c):
                ideographs += 1
                if count == 0:
                    start = i
                count += 1
            else:
                if 2 <= count <= 4:
                    runs.append((start, i))
                count = 0
        if len(text) >= 100 and ideographs >= max(1, -(-15 * len(text) // 100)):
            return []
        return [(s, e, 0.95) for s, e in runs
                if text[s:e] not in self.cjk_terms and text[s] in self.starters and not self.org(text[s:e])]

    def detect(self, text):
        found = self.cjk(text) + self.chains(text, self.classify(text, split_words(text)))
        found.sort(key=lambda f: (f[0], -f[1]))
        kept = []
        for f in found:
            if not kept or f[0] >= kept[-1][1]:
                kept.append(f)
        return kept


def split_words(text):
    words, i, n = [], 0, len(text)
    while i < n:
        while i < n and not is_word_char(text[i]):
            i += 1
        start = i
        while i < n and is_word_char(text[i]):
            i += 1
        if i > start:
            words.append((start, i, text[start:i]))
    return words


# ---------------------------------------------------------------- workers


def utf16_to_index(text):
    """Maps UTF-16 offsets to code-point indexes for the texts used here."""
    table, units = {}, 0
    for i, c in enumerate(text):
        table[units] = i
        units += 2 if ord(c) > 0xFFFF else 1
    table[units] = len(text)
    return table


def native_names(native, cfg, text):
    events = []
    native.redact_static_entities_result_stream_json(cfg, text, events.append, None)
    entities = json.loads(events[0])["entities"]
    to_index = utf16_to_index(text) if any(ord(c) > 0xFFFF for c in text) else None
    out = []
    for e in entities:
        s, t = e["start"], e["end"]
        if to_index is not None:
            s, t = to_index[s], to_index[t]
        out.append((s, t, e["score"]))
    return out


def worker(engine, size_mib, flavour, rounds):
    lists = make_lists()
    text = make_corpus(size_mib * MIB, flavour, lists)
    result = {}
    if engine == "native":
        import velkor_anonymize._native as native
        cfg = config_json(lists)
        search = native.PreparedSearch(cfg)
        result["names"] = native_names(native, cfg, text)
        run = lambda: search.redact_static_entities_json(text, None)  # noqa: E731
        run()
        summary = json.loads(search.redact_static_entities_summary_diagnostics_json(text, None))
        result["stages"] = {e["stage"]: e.get("elapsed_us", 0) for e in summary["diagnostics"]["events"]
                            if e["phase"] in ("search", "detect", "resolve", "redact")}
    else:
        peer = PeerDetector(lists)
        result["names"] = peer.detect(text)
        run = lambda: peer.detect(text)  # noqa: E731
    result["times"] = timed_rounds(run, rounds)
    result["peak_kib"] = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(json.dumps(result))


def measure(engine, size_mib, flavour, rounds):
    return run_worker(__file__, engine, size_mib, flavour, rounds)


STAGES = ["entity.name-corpus.cjk", "entity.name-corpus.segment", "entity.name-corpus.seed",
          "entity.name-corpus.classify", "entity.name-corpus.chains", "entity.name-corpus.dedupe",
          "entity.name-corpus.filter"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--size", type=int, default=16, help="corpus size in MiB")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--peer-rounds", type=int, default=1)
    parser.add_argument("--worker", nargs=4, help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.worker:
        engine, size, flavour, rounds = args.worker
        worker(engine, int(size), flavour, int(rounds))
        return 0

    size = args.size
    print(f"{FIRST_COUNT} first names, {SURNAME_COUNT} surnames, {size} MiB of prose")
    print(f"{'corpus':16} {'engine':8} {'median s':>9} {'spread s':>17} {'MB/s':>8} {'peak RSS':>9} {'names':>8}")
    failed = False
    for flavour in ("sparse", "dense"):
        native = measure("native", size, flavour, args.rounds)
        peer = measure("peer", size, flavour, args.peer_rounds)
        name = f"{size} MiB {flavour}"
        for engine, r in (("native", native), ("peer", peer)):
            median = statistics.median(r["times"])
            print(f"{name:16} {engine:8} {median:9.4f} {min(r['times']):8.4f}-{max(r['times']):<8.4f} "
                  f"{size * MIB / 1e6 / median:8.1f} {r['peak_kib'] / 1024:7.0f}MB {len(r['names']):8}")
        same = [tuple(n) for n in native["names"]] == [tuple(n) for n in peer["names"]]
        stages = native["stages"]
        detector_s = stages.get("entity.name-corpus", 0) / 1e6
        run_us = stages.get("redact.total", 0)  # measured from the start of the run
        stage_us = {k: stages.get(k, 0) for k in STAGES}
        share = sum(stage_us.values()) / max(1, run_us)
        peer_median = statistics.median(peer["times"])
        print(f"{'':16} names {'agree' if same else 'DIFFER'}; the name-corpus stages take "
              f"{share * 100:.0f}% of the run ({sum(stage_us.values()) / 1e3:.1f} of {run_us / 1e3:.1f} ms)")
        print(f"{'':16} native detector {detector_s:.3f} s is {peer_median / max(detector_s, 1e-9):.0f}x the peer; "
              f"the whole native run is {peer_median / statistics.median(native['times']):.1f}x the peer")
        print(f"{'':16} stages ms: " + ", ".join(f"{k.rsplit('.', 1)[1]} {v / 1e3:.1f}" for k, v in stage_us.items()))
        failed |= not same
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
