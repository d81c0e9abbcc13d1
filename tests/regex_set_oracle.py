"""The regex-set side of the regex differential tests: random small pattern
sets, random texts, and an oracle that finds a set's matches with Python's
`regex` module, one pattern at a time, under the set's selection rules.

The selection rules, written out:
- A set finds its matches in sources: the plain set (patterns whose checks
  are word edges only), the conditioned set (look-around context, \\B edges)
  and one source per backtracking fallback (look-around inside a pattern),
  in that order. vk_backtrack_probe names the source of every pattern.
- Within a source the search is leftmost-first in pattern order: from the
  current position, the first start where some pattern of the source
  matches; at that start the first such pattern in caller order, with the
  end that pattern alone gives there. The next search starts at that end.
- With two or more sources (counting the plain set, the conditioned set and
  at most two fallbacks), the matches of all sources are ordered by start,
  longer first at one start (source order breaks ties), and a match that
  starts before the end of the one kept before it is dropped.
- A \\b or \\B holds where exactly one (for \\b) or neither or both (for \\B)
  of the characters beside it is a Unicode word character, wherever it
  stands in a pattern; with whole words every pattern is read as
  \\b(?:pattern)\\b, a \\b or \\B written at the very start or end of it left
  out.
- An empty match that starts where the match before it ended is no match:
  the search goes on from the next character, the later patterns at that
  start untried (some generated cores match the empty string, EMPTY_CORES,
  always between edges or beside a look-around).

The alphabet keeps to characters on which the two sides agree about word
characters, digits, letters and case (no combining marks). Some texts hold
Thai, kana, CJK or Hangul letters, whose word edges come from word
segmentation: a boundary at both ends of every word segment
(Python's `regex` \\b under WORD) that holds a letter or digit, and at both
text ends. Others (other_text_case "two-rules") hold characters that are
word characters to one of the set's rule (Alphabetic or Numeric, and "_")
and \\w only: "\u00b2" is a number but no \\w, a combining mark is \\w
but no letter; there a boundary lies where exactly one neighbour is a word
character by the set's rule. On such texts the oracle writes every \\b and \\B of a pattern
as a look-behind that lists those offsets (rule_edges), whichever engine
runs it; "(?<!\\w)" and "(?!\\w)" keep testing the character beside them.
"""

import random

import regex as regex_pkg

FLAGS = ["", "", "", "(?i)"]
LEADING_CONTEXT = ["(?<=: )", "(?<=ab)", "(?<!ab)", "(?<=a|b )", "(?<=\\d)", "(?<![A-Z])",
                   "(?<=no\\. )", "(?<=[:.] )", "(?<!\\w)", "(?<=ID: )", "(?<=Name: )", "(?<= )", "(?<=x)", "(?<=1)",
                   "(?<!a)"]
EDGES = ["", "", "\\b", "\\B"]
CORES = ["[\\w.]+", "\\d[\\d.]*", "[\\p{L} .'-]+", "\\p{Lu}\\p{Ll}+", "\\w+", "[A-Z0-9-]+", "a[a.]+", "\\d", "[2]",
         "[ab]+", "\\p{L}+", "[\\w-]+", "x", "é\\w*", "(?:ab|a)", "\\d{2}", "\\b\\w+", "\\w+\\b", "[\\w.]+\\b\\.?",
         "a(?=b)\\w", "\\w(?<=[ab])\\w*", "(?:\\p{Lu}|\\d)[\\w.]*", "[^ ]+", ".{2}", "\\S+\\b", "\\w+?",
         "(?:a|ab|ab:)", "\\d\\.??\\d?", "[^ ]+?", "\\d\\B[a1]*", "\\w\\b[.:]\\B"]
TRAILING_CONTEXT = ["(?=\\.)", "(?!x)", "(?= )", "(?!\\d)", "(?=[.,])", "(?=\\. |\\.\\Z)", "(?!\\w)",
                    "(?=ab|:)", "(?![^^.])", "(?=\\p{Lu})", "(?!.)", "(?=é)", "(?![b-d])", "(?!é)",
                    "(?!\\p{P})", "(?=\\P{L})", "(?![\\p{P}\\s])", "(?=!!)", "(?=\\. )", "(?=: )",
                    # Bodies tested where the core may end: groups, classes in
                    # a sequence, folded letters, negative sequences, and
                    # bodies without a bound on their length.
                    "(?!(?-u:\\w))", "(?=[.!] )", "(?!!!)", "(?![,.]?\\d)", "(?!\\.\\d|-)",
                    "(?=[.!]+\\Z)", "(?!\\w*!)", "(?=.*\\d)", "(?=(?:a|1)+\\.)", "(?!\\b)", "(?=\\W\\b)",
                    # Tested at the core's end one offset at a time:
                    # look-around inside the body, two or more in a row, a
                    # look-behind, a \Z that more of the body follows.
                    "(?=\\.(?!x)|!!)", "(?=!)(?!x)", "(?=[.!])(?!\\.\\d)", "(?<=a)", "(?<![.])(?!\\w)",
                    "(?=(?:\\.\\Z)\\n)", "(?=\\w(?<=b))", "(?!a(?=b))", "(?= )(?<!a)(?!\\s\\d)",
                    "(?=[.!])(?!.*x)",
                    # Bodies without a bound on their reach that end in
                    # look-arounds of their own.
                    "(?=[a1]*\\.(?!x))", "(?!\\w*(?=!))", "(?=\\w*[.!](?<!a\\.)(?!\\d))", "(?=.*(?=: ))"]
FRAGMENTS = ["user: john.doe.", "ID: AB-12-", "ID:AB-12-", "no. 12.5.", "Name: Jan de Vries.", "Édouard", "Über",
             "a2", "ab ", "xab ab", "john.doe.", "É.", "2. ", "ß-", ": ", "12", "aa.", "Ab", "ab:"]
ALPHABET = ["a", "b", "x", "A", "B", "Z", "é", "É", "Ü", "ß", "1", "2", " ", ".", ":", "-", "'", ",", "_", "\n"]


def python_text(pattern):
    """The dialect's texts here are Python's, except `$` without (?m) (the
    dialect's holds at the text end only, Python's before a final "\\n"
    too), \\Z (the dialect's holds at the text end and before a final
    "\\n", Python's at the text end only) and "(?-u:", which `regex` reads
    as Unicode."""
    text = regex_pkg.sub(r"(?<!\\)((?:\\\\)*)\\Z", r"\1(?=\\n?\\Z)", pattern)
    if not regex_pkg.search(r"\(\?[a-z]*m", text):  # no flag group that sets m
        text = _dollar_as_text_end(text)
    return text.replace("(?-u:", "(?a:")


def _dollar_as_text_end(pattern):
    """`pattern` with each `$` outside a bracket class written \\Z."""
    out, i, in_class = [], 0, False
    while i < len(pattern):
        c = pattern[i]
        if c == "\\":
            out.append(pattern[i:i + 2])
            i += 2
            continue
        if in_class:
            in_class = c != "]" or pattern[i - 1] == "["
        elif c == "[":
            in_class = True
        elif c == "$":
            c = "\\Z"
        out.append(c)
        i += 1
    return "".join(out)


# Look-around nested inside a core: in an alternation, a repetition or a
# flag group, and inside another look-around's body.
INNER_BODIES = ["a", "\\d", "x", "ab", "[ab]", "\\w", "1a", " ", "b|1", "\\b"]
INNER_CORES = ["(?:{la}\\d|y)[a1]*", "(?i:{la}\\d)[a1]*", "(?i){la}\\d[a1]*", "\\w{la}\\w*", "(?:\\d{la})+[a.]*",
               "[ab1]+(?:{la}|!)", "(?:a|{la}1)[a1]+", "\\d[a1]*{la}", "(?:x|{la})\\w+", "(?i:[ab]{la})+"]


def random_lookaround(rng, depth=0):
    body = rng.choice(INNER_BODIES)
    if depth < 2 and rng.random() < 0.35:
        inner = random_lookaround(rng, depth + 1)
        body = f"(?:{body}){inner}" if rng.random() < 0.5 else f"{inner}(?:{body})"
    return rng.choice(["(?=", "(?!", "(?<=", "(?<!"]) + body + ")"


# Atomic groups, whose first way through is kept: nested, in an
# alternation, repeated, beside look-around, case-folded, and lazy inside.
ATOMIC_CORES = ["(?>\\d+)[a1]*", "(?>\\d)[a1]*", "(?>a|ab)[\\w.]*", "(?>ab|a)\\w*", "(?>[\\w.]+)\\b",
                "(?>\\w+?)\\w", "(?>(?>a+)|\\d)[a1.]*", "(?>\\p{L}+)x?", "(?>\\d[\\d.]*)(?<=\\d)",
                "(?i:(?>[a-z]+)é?)", "(?>(?=\\d)\\w+|[.:])+", "(?:(?>\\w)\\.)+", "(?>[^ ]+)(?<=\\.)",
                "(?>\\w+)(?=[.!])", "(?>[ab]+|\\d)+x?", "(?>a(?=b)|\\w)+", "(?>(?i:é)|\\p{Lu})+",
                "(?i:(?>[\\w.]+)\\.)", "(?>(?<=a)1|\\d)[a1]*", "(?>\\d(?>[a1]+)?)!", "(?>\\d\\b|\\w)[a1]*",
                # Look-ahead bodies with an atomic group.
                "\\d[a1]*(?=(?>[a1]*)1|!)", "\\w+(?!(?>\\w*)x)", "[\\w.]+(?=(?>\\.+)\\Z)",
                # Inside a look-behind (of one length there).
                "(?<=(?>ab|a1))\\d[a1]*", "(?<!(?>[:.]) )\\w+", "(?<=(?>a|1))(?>\\d)[a1]*",
                # Unbounded loops whose body may match empty, where an
                # iteration that reads nothing ends the loop: beside a
                # group, inside one, around one, nested, in a look-ahead.
                "(?>\\d)(?:[a1]|b?)*", "(?>\\w)(?:a??|1)*", "(?>(?:|a)*)\\d", "(?>\\d(?:\\.?\\d*)*)",
                "\\d(?:(?>[ab]?)1?)+", "\\d[a1]*(?=(?>(?:a|1?)*)!)", "(?>\\w+?)(?:\\.??[a1]*)*"]


# Cores that may match the empty string: a match refused at its edges
# leaves its start to the later patterns, and one that holds where the
# source's last match ended drops that start. Each stands between edges
# (or beside a look-around), so that it matches empty only at some offsets.
EMPTY_CORES = ["\\d*", "[A-Z]?", "x*", "\\w*?", "(?:ab)?", "[\\d\u00bd]*", "\\p{L}*", "a??", "(?:\\.|\\d)*"]
EMPTY_EDGES = ["\\b", "\\b", "\\B"]


def random_pattern(rng, atomic=False):
    if atomic:
        core = rng.choice(ATOMIC_CORES)
    elif rng.random() < 0.1:
        edge = rng.choice(EMPTY_EDGES)
        core = rng.choice(EMPTY_CORES)
        core = edge + core if rng.random() < 0.5 else core + edge
    else:
        core = rng.choice(INNER_CORES).format(la=random_lookaround(rng)) if rng.random() < 0.15 else rng.choice(CORES)
    lead = [rng.choice(LEADING_CONTEXT) if rng.random() < 0.4 else "", rng.choice(EDGES)]
    rng.shuffle(lead)
    trail = [rng.choice(EDGES), rng.choice(TRAILING_CONTEXT) if rng.random() < 0.3 else ""]
    if rng.random() < 0.2:
        trail.reverse()
    return rng.choice(FLAGS) + "".join(lead) + core + "".join(trail)


LONG_RUNS = ["a." * 40, "1" * 70, "john.doe." * 9, "ab-" * 25, "É" * 40, "a1" * 40, "1a" * 40 + "!!",
             "1a" * 40 + ".", "a1" * 40 + "!x",
             # Matches longer than the window a backtracking check reads
             # around its candidate.
             "b" + "a" * 300 + " ", "Ab" + "1a" * 150 + ". ", "a" * 280 + "b" + "a" * 20 + "!"]
SEGMENTED = [" \u4e2d ", " \u0e01 ", ". \u30ab,", " \ud55c.", ": \u6587 "]
# Runs whose segments end elsewhere than the word characters do.
SEGMENTED_RUNS = ["\u4e2d\u6587_", "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22", "\u30ab\u30bf\u30ab\u30ca1",
                  "\ud55c\uad6d\uc5b4 ab", "12\u4e2d", "a\u0e01"]


def random_text(rng):
    parts = []
    for _ in range(rng.randint(1, 4)):
        if rng.random() < 0.05:
            # Candidates longer than the short rescans reach.
            parts.append(rng.choice(LONG_RUNS))
        elif rng.random() < 0.5:
            parts.append(rng.choice(FRAGMENTS))
        else:
            parts.append("".join(rng.choice(ALPHABET) for _ in range(rng.randint(1, 6))))
    if rng.random() < 0.15:
        # Segmented text.
        parts.insert(rng.randint(0, len(parts)), rng.choice(SEGMENTED))
        if rng.random() < 0.5:
            parts.insert(rng.randint(0, len(parts)), rng.choice(SEGMENTED_RUNS))
    return "".join(parts)


def segment_edges(text):
    """The text's word edges (character offsets) when they come from word
    segmentation, else None."""
    if not regex_pkg.search("[\\u0e00-\\u0eff\\u1000-\\u109f\\u1780-\\u17ff\\u3040-\\u30ff\\u3400-\\u9fff"
                            "\\uac00-\\ud7af\\U00020000-\\U0002fa1f]", text):
        return None
    cuts = [m.start() for m in regex_pkg.finditer(r"(?w)\b", text)]
    edges = {0, len(text)}
    for a, b in zip(cuts, cuts[1:]):
        if any(ch.isalnum() for ch in text[a:b]):
            edges |= {a, b}
    return edges


RULE_WORD = regex_pkg.compile(r"[_\p{Alphabetic}\p{Numeric_Type=Decimal}\p{Numeric_Type=Digit}"
                              r"\p{Numeric_Type=Numeric}]")
WORD = regex_pkg.compile(r"\w")


def rule_edges(text):
    """The text's word edges (character offsets) by the set's rule where the
    \\b of Python's `regex` may put some elsewhere (segment_edges, or the
    neighbour test by the set's word characters on text with a character
    the two read differently), else None."""
    edges = segment_edges(text)
    if edges is not None:
        return edges
    word = [bool(RULE_WORD.match(ch)) for ch in text]
    if all(w == bool(WORD.match(ch)) for w, ch in zip(word, text)):
        return None
    return {p for p in range(len(text) + 1) if (p > 0 and word[p - 1]) != (p < len(text) and word[p])}


def with_edges_listed(pattern, edges):
    """`pattern` with each \\b and \\B outside a class written as a test of
    the offset against `edges`."""
    # With no edge at all, \\b never holds and \\B always does.
    at = "|".join(f"\\A(?s:.){{{p}}}" for p in sorted(edges)) or "(?!)"
    out, i, depth = [], 0, 0
    while i < len(pattern):
        c = pattern[i]
        if c == "\\" and i + 1 < len(pattern):
            pair = pattern[i:i + 2]
            if depth == 0 and pair == "\\b":
                out.append(f"(?<={at})")
            elif depth == 0 and pair == "\\B":
                out.append(f"(?<!{at})")
            else:
                out.append(pair)
            i += 2
            continue
        if c == "[":
            depth += 1
        elif c == "]" and depth:
            depth -= 1
        out.append(c)
        i += 1
    return "".join(out)


def random_case(rng, atomic=False):
    """(patterns, flags, text): flags "w" for whole words, else "-".
    `atomic`: the first pattern holds an atomic group."""
    patterns = [random_pattern(rng, atomic and k == 0) for k in range(rng.randint(1, 4))]
    flags = "w" if rng.random() < 0.25 else "-"
    return patterns, flags, random_text(rng)


def byte_offsets(text):
    out, n = [0], 0
    for ch in text:
        n += len(ch.encode("utf-8"))
        out.append(n)
    return out


def compile_alone(pattern, whole_words, edges=None):
    text = python_text(pattern)
    if whole_words:
        # A \b or \B written at either end gives way to the word edge.
        if text[:2] in ("\\b", "\\B"):
            text = text[2:]
        if text[-2:] in ("\\b", "\\B") and not text.endswith("\\\\b") and not text.endswith("\\\\B"):
            text = text[:-2]
        text = f"\\b(?:{text})\\b"
    if edges is not None:
        text = with_edges_listed(text, edges)
    return regex_pkg.compile(text, regex_pkg.VERSION0)


def leftmost_first(compiled, indexes, text):
    """The matches of one source: (pattern, start, end) in characters."""
    out, pos, last_end = [], 0, None
    while pos <= len(text):
        found = None
        for start in range(pos, len(text) + 1):
            for k in indexes:
                m = compiled[k].match(text, start)
                if m:
                    found = (k, start, m.end())
                    break
            if found and found[1] == found[2] == last_end:
                # An empty match where the last one ended is no match: the
                # search goes on from the next character.
                found = None
                continue
            if found:
                break
        if not found:
            break
        out.append(found)
        last_end = found[2]
        pos = max(found[2], found[1] + 1)
    return out


def expected_matches(patterns, flags, text, sources):
    """The set's matches as "p:s,e" with UTF-8 byte offsets, from the sources
    the set gave its patterns ("p", "c", "f" per pattern)."""
    edges = rule_edges(text)
    compiled = [compile_alone(p, "w" in flags, edges) for p in patterns]
    groups = [[k for k, s in enumerate(sources) if s == "p"], [k for k, s in enumerate(sources) if s == "c"]]
    fallbacks = [[k] for k, s in enumerate(sources) if s == "f"]
    counted = sum(1 for g in groups if g) + min(len(fallbacks), 2)
    records = []
    for group in groups + fallbacks:
        if group:
            records.extend(leftmost_first(compiled, group, text))
    if len(records) >= 2 and counted >= 2:
        records.sort(key=lambda r: (r[1], -(r[2] - r[1])))
        kept, last_end = [], 0
        for r in records:
            if r[1] >= last_end:
                kept.append(r)
                last_end = r[2]
        records = kept
    offsets = byte_offsets(text)
    return " ".join(f"{k}:{offsets[s]},{offsets[e]}" for k, s, e in records) or "none"


def check_case(probe, patterns, flags, text, probe_flags=""):
    """None when the set agrees with the oracle, else a description.
    `probe_flags` are given to the probe alone ("L": the look-around sets
    searched from the start)."""
    answer = probe.ask("set", flags + probe_flags, patterns, text)
    if answer.startswith("ERR"):
        return f"{answer}: {patterns!r}"
    sources, _, got = answer.partition(" ")
    expected = expected_matches(patterns, flags, text, sources)
    if got != expected:
        return f"patterns {patterns!r} flags {flags} text {text!r} sources {sources}: got {got}, expected {expected}"
    return None


def sweep(probe, seed, count, probe_flags="", atomic=False, two_rules=False):
    """Failures of `count` random cases drawn with `seed` (`atomic`: each
    case's first pattern holds an atomic group; `two_rules`: each text holds
    characters the two word rules read differently, other_text_case)."""
    rng = random.Random(seed)
    failures = []
    for _ in range(count):
        case = other_text_case(rng, "two-rules") if two_rules else random_case(rng, atomic)
        problem = check_case(probe, *case, probe_flags)
        if problem:
            failures.append(problem)
    return failures


# Texts the oracle cannot read: there the set searched by its look-around
# sets from the start (the probe's "L") must find what its candidates and
# checks find on the same text.
# Bytes that make the text ill-formed where they are put in (at a character
# start): a lone lead byte, 0xF8 and above, a continuation byte that
# continues no character, and a sequence cut short. On such text a source
# with look-around sets searches by them from its start, so "-" and "L" must
# agree, a \Z and an edge before a stray continuation byte included.
ILL_FORMED = [b"\xff", b"\xfe", b"\xc3", b"\xe2", b"\xf8", b"\x80", b"\x9f", b"\xbf", b"\xe2\x82", b"\xf0\x9f\x98"]
NON_ASCII = ["\u00e9", "\u00c9", "\u00df", "\u00dc"]
# Characters the engine's \w and the set's boundary rule read differently:
# numbers that are no decimal digit (word characters to the rule, no \w),
# and a connector, a combining mark and a joiner (\w, no word characters
# to the rule).
TWO_RULES = ["\u00b2", "\u00bd", "\u2460", "\u203f", "e\u0301", "\u200d"]


def with_ill_formed_bytes(rng, text):
    """`text` in UTF-8 with one to three ILL_FORMED pieces put in at
    character starts."""
    data = text.encode("utf-8")
    for _ in range(rng.randint(1, 3)):
        i = rng.randint(0, len(data))
        while 0 < i < len(data) and data[i] & 0xC0 == 0x80:
            i -= 1
        data = data[:i] + rng.choice(ILL_FORMED) + data[i:]
    return data


def other_text_case(rng, kind):
    """(patterns, flags, text) for `kind` "bytes" (text that is not valid
    UTF-8), "ascii" (non-ASCII text under the ASCII word-boundary rule) or
    "two-rules" (text with TWO_RULES characters, beside a run at times)."""
    patterns, flags, text = random_case(rng)
    if kind == "two-rules":
        for _ in range(rng.randint(1, 3)):
            i = rng.randint(0, len(text))
            text = text[:i] + rng.choice(TWO_RULES) + text[i:]
        return patterns, flags, text
    if kind == "ascii":
        if text.isascii():
            i = rng.randint(0, len(text))
            text = text[:i] + rng.choice(NON_ASCII) + text[i:]
        return patterns, flags.replace("-", "") + "a", text
    return patterns, flags, with_ill_formed_bytes(rng, text)


def parsed_matches(answer, pattern=None):
    """(pattern, start, end) triples of a probe's set answer; `pattern`
    replaces each match's pattern index (an answer for one pattern alone)."""
    _, _, got = answer.partition(" ")
    if got == "none":
        return []
    out = []
    for item in got.split(" "):
        k, _, span = item.partition(":")
        start, _, end = span.partition(",")
        out.append((int(k) if pattern is None else pattern, int(start), int(end)))
    return out


def sweep_alone_union(probe, seed, count, probe_flags="", source="c"):
    """Failures of `count` random "two-rules" cases (other_text_case) drawn
    with `seed` whose patterns are all in one source (`source`: "c" the
    conditioned set, "p" the plain set), and how many cases could be judged. The oracle cannot read these texts, so each
    pattern is searched alone by the set (as the probe searches with
    `probe_flags`); where those matches are all non-empty and none overlaps
    another, the set's selection rules pick each of them (the search from
    an offset between a pattern's matches finds that pattern's next one),
    so the set must find exactly their union."""
    rng = random.Random(seed)
    failures, judged = [], 0
    for _ in range(count):
        patterns, flags, text = other_text_case(rng, "two-rules")
        answer = probe.ask("set", flags + probe_flags, patterns, text)
        if answer.partition(" ")[0].strip(source):
            continue
        union = []
        for k, pattern in enumerate(patterns):
            union.extend(parsed_matches(probe.ask("set", flags + probe_flags, [pattern], text), k))
        union.sort(key=lambda r: (r[1], r[2]))
        if any(s == e for _, s, e in union) or any(a[2] > b[1] for a, b in zip(union, union[1:])):
            continue
        judged += 1
        if parsed_matches(answer) != union:
            failures.append(f"patterns {patterns!r} flags {flags} text {text!r}: set {answer}, alone {union}")
    return failures, judged


def sweep_other_texts(probe, seed, count, kind):
    """Failures of `count` random cases of `kind` (other_text_case) drawn
    with `seed`: cases where the look-around sets and the candidates
    disagree."""
    rng = random.Random(seed)
    failures = []
    for _ in range(count):
        patterns, flags, text = other_text_case(rng, kind)
        by_candidates = probe.ask("set", flags, patterns, text)
        by_sets = probe.ask("set", flags + "L", patterns, text)
        if by_sets != by_candidates:
            failures.append(f"patterns {patterns!r} flags {flags} text {text!r}: sets {by_sets}, "
                            f"candidates {by_candidates}")
    return failures
