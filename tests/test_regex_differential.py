"""Differential tests of the linear-time regex engine against Python `re`
(and the `regex` package for \\p classes) on the dialect both share.

The engine is driven through vk_regex_probe (built with the C++ tests;
tests/regex_probes.py finds and runs it). Patterns and texts are generated
from a small alphabet on which both sides agree about \\w, \\s, \\d, \\b and
case folding. Two deliberate differences are bridged here, not hidden:
- `$` without (?m) is end of text only (Python's `\\Z`), not "before a final
  newline";
- iteration skips an empty match that ends where the previous match ended, so
  Python's matches are enumerated with `search(text, pos)` under that rule.
Unbounded repetitions of sub-patterns that can match empty are not generated:
there an NFA engine orders empty iterations differently from a backtracking
one, as RE2 and Rust regex do.
"""

import re

import pytest
import regex as regex_pkg
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

import regex_set_oracle
from regex_probes import BACKTRACK_PROBE, REGEX_PROBE, running
from sweeps import examples

ALPHABET = ["a", "b", "c", "A", "B", "1", "2", " ", "\n", "-", "_", "é", "É", "中", "٣", "ß"]


@pytest.fixture(scope="module")
def probe():
    with running(REGEX_PROBE) as (p,):
        yield p


def assert_dense(probe, flags, patterns, text, expected):
    """The dense DFA pair, serialized and restored, finds the same matches;
    a pattern whose DFA outgrows the size limit is no failure."""
    got = probe.ask("all", flags + "D", patterns, text)
    if got != "ERR dfa-size-limit":
        assert got == expected, ("dense", patterns, flags, text)


def byte_offset(text, i):
    return len(text[:i].encode("utf-8"))


def python_all(compiled, text, pattern_of=lambda m: 0):
    """Every match under the engine's iteration rule, as 'p:s,e' with UTF-8 byte
    offsets; `pattern_of` names the pattern a match belongs to."""
    out, start, last_end = [], 0, None
    while start <= len(text):
        m = compiled.search(text, start)
        if not m:
            break
        s, e = m.span()
        if s == e and last_end == e:
            start = e + 1
            continue
        out.append(f"{pattern_of(m)}:{byte_offset(text, s)},{byte_offset(text, e)}")
        start, last_end = e, e
    return " ".join(out) or "none"


def python_caps(compiled, text):
    m = compiled.search(text)
    if not m:
        return "none"
    cells = []
    for g in range(compiled.groups + 1):
        s, e = m.span(g)
        cells.append("-" if s < 0 else f"{byte_offset(text, s)},{byte_offset(text, e)}")
    return " ".join(cells)


# Pattern pieces as (engine text, Python text). Each generated node also
# reports whether it can match the empty string.
LITERALS = [("a", "a"), ("b", "b"), ("c", "c"), ("A", "A"), ("1", "1"), (" ", " "), ("é", "é"), ("中", "中"),
            ("ß", "ß"), ("\\-", "\\-"), ("\\n", "\\n")]
CLASSES = [("[ab]", "[ab]"), ("[^a]", "[^a]"), ("[a-c]", "[a-c]"), ("[^\\n ]", "[^\\n ]"), ("\\d", "\\d"),
           ("\\D", "\\D"), ("\\w", "\\w"), ("\\W", "\\W"), ("\\s", "\\s"), ("\\S", "\\S"), (".", "."),
           ("[\\w-]", "[\\w-]"), ("[é中]", "[é中]")]
ASSERTIONS = [("\\b", "\\b"), ("\\B", "\\B"), ("^", "^"), ("$", "\\Z"), ("\\A", "\\A"), ("\\z", "\\Z")]
PROPERTIES = [("\\p{L}", "\\p{L}"), ("\\p{Lu}", "\\p{Lu}"), ("\\p{Ll}", "\\p{Ll}"), ("\\p{N}", "\\p{N}"),
              ("\\P{L}", "\\P{L}"), ("[\\p{L}\\d]", "[\\p{L}\\d]"), ("\\p{Letter}", "\\p{Letter}")]


def node(draw, depth, groups, with_props):
    kind = draw(st.integers(0, 9 if depth < 2 else 6))
    if kind <= 2:
        ours, py = draw(st.sampled_from(LITERALS))
        return ours, py, False
    if kind <= 4:
        ours, py = draw(st.sampled_from(CLASSES + (PROPERTIES if with_props else [])))
        return ours, py, False
    if kind <= 6:
        ours, py = draw(st.sampled_from(ASSERTIONS))
        return ours, py, True
    # A group with an alternation of concatenations.
    branches = []
    for _ in range(draw(st.integers(1, 3))):
        branches.append(concat(draw, depth + 1, groups, with_props))
    ours = "|".join(b[0] for b in branches)
    py = "|".join(b[1] for b in branches)
    nullable = any(b[2] for b in branches)
    opener = draw(st.sampled_from(["(", "(?:", "(?P<"]))
    if opener == "(?P<":
        groups[0] += 1
        name = f"g{groups[0]}"
        return f"(?P<{name}>{ours})", f"(?P<{name}>{py})", nullable
    return f"{opener}{ours})", f"{opener}{py})", nullable


def quantified(draw, depth, groups, with_props):
    ours, py, nullable = node(draw, depth, groups, with_props)
    if ours in {a for a, _ in ASSERTIONS}:
        return ours, py, True
    optional = ["?", "??"]
    # Never repeated: the groups inside take no part in any match.
    removed = ["{0}", "{0,0}"]
    counted = ["{2}", "{1,2}", "{0,2}", "{1,3}?"]
    unbounded = ["*", "+", "*?", "+?", "{2,}"]
    # A body that can match empty is only made optional (or removed): Python
    # stops a loop after an empty iteration where the engine (like RE2) goes
    # on, so any repetition of such a body can capture differently.
    q = draw(st.sampled_from([""] * 4 + optional + removed + ([] if nullable else counted + unbounded)))
    if q == "":
        return ours, py, nullable
    can_be_empty = nullable or q[0] in "?*" or q.startswith("{0")
    return ours + q, py + q, can_be_empty


def concat(draw, depth, groups, with_props):
    parts = [quantified(draw, depth, groups, with_props) for _ in range(draw(st.integers(1, 3)))]
    return "".join(p[0] for p in parts), "".join(p[1] for p in parts), all(p[2] for p in parts)


@st.composite
def pattern_pair(draw, with_props=False, flag_choices=("", "", "i", "m", "s", "im")):
    groups = [0]
    ours, py, _ = concat(draw, 0, groups, with_props)
    flags = draw(st.sampled_from(flag_choices))
    if "m" in flags:
        # With (?m) both sides read $ as "before \n or at the end".
        py = py.replace("\\Z", "$") if "$" in ours else py
    return ours, py, flags


texts = st.lists(st.sampled_from(ALPHABET), max_size=14).map("".join)

SETTINGS = settings(max_examples=examples(400), deadline=None, suppress_health_check=[HealthCheck.too_slow])


def skip_case(ours, flags, text):
    """Cases where Python itself deviates: \\z under (?m) has no separate
    spelling once $ is translated, and Python's \\B never matches in an
    empty text."""
    return ("m" in flags and "\\z" in ours) or (text == "" and "\\B" in ours)


def python_flags(flags):
    f = 0
    if "i" in flags:
        f |= re.IGNORECASE
    if "m" in flags:
        f |= re.MULTILINE
    if "s" in flags:
        f |= re.DOTALL
    return f


@SETTINGS
@given(pattern_pair(), texts)
def test_all_matches_agree_with_python_re(probe, pair, text):
    ours, py, flags = pair
    if skip_case(ours, flags, text):
        return
    compiled = re.compile(py, python_flags(flags))
    expected = python_all(compiled, text)
    assert probe.ask("all", flags, [ours], text) == expected, (ours, py, flags, text)
    assert probe.ask("all", flags + "P", [ours], text) == expected, ("pikevm", ours, py, flags, text)
    assert_dense(probe, flags, [ours], text, expected)


@SETTINGS
@given(pattern_pair(), texts)
def test_capture_groups_agree_with_python_re(probe, pair, text):
    ours, py, flags = pair
    if skip_case(ours, flags, text):
        return
    compiled = re.compile(py, python_flags(flags))
    expected = python_caps(compiled, text)
    assert probe.ask("caps", flags, [ours], text) == expected, (ours, py, flags, text)


@SETTINGS
@given(pattern_pair(with_props=True), texts)
def test_unicode_properties_agree_with_regex_package(probe, pair, text):
    ours, py, flags = pair
    if skip_case(ours, flags, text):
        return
    compiled = regex_pkg.compile(py, python_flags(flags) | regex_pkg.VERSION0)
    expected = python_all(compiled, text)
    assert probe.ask("all", flags, [ours], text) == expected, (ours, py, flags, text)
    assert_dense(probe, flags, [ours], text, expected)


@settings(max_examples=examples(150), deadline=None)
@given(st.lists(pattern_pair(flag_choices=("",)), min_size=2, max_size=4), texts)
def test_pattern_sets_agree_with_a_python_alternation(probe, pairs, text):
    """A set behaves as the alternation of its patterns in order; the match
    names the first alternative that matched. The patterns are drawn without
    flags: a Python form written for (?m) reads $ differently without it."""
    if any(skip_case(o, "", text) for o, _, _ in pairs):
        return
    renamed = [re.sub(r"\(\?P<g(\d+)>", rf"(?P<s{i}g\1>", p) for i, (_, p, _) in enumerate(pairs)]
    alternation = "|".join(f"(?P<set{i}>{p})" for i, p in enumerate(renamed))
    compiled = re.compile(alternation)
    expected = python_all(
        compiled, text, lambda m: next(i for i in range(len(pairs)) if m.group(f"set{i}") is not None))
    assert probe.ask("all", "", [o for o, _, _ in pairs], text) == expected, (pairs, text)
    assert_dense(probe, "", [o for o, _, _ in pairs], text, expected)


@pytest.mark.parametrize(
    "pattern, kind",
    [("(", "syntax"), ("a(?=b)", "unsupported"), ("(?<!a)b", "unsupported"), ("(a)\\1", "unsupported"),
     ("\\p{Nope}", "syntax"), ("(" * 300 + ")" * 300, "nest-limit"), ("\\w{1000}\\w{1000}\\w{1000}", "size-limit")],
)
def test_errors_are_reported_by_kind(probe, pattern, kind):
    assert probe.ask("all", "", [pattern], "x") == f"ERR {kind}"


@pytest.mark.parametrize(
    "pattern, text",
    [("(a){0}b", "xb"), ("(a){0,0}b", "xb"), ("(b)(?:(a)(c)){0}", "xb"), ("(a){0}(b)", "xb")],
)
def test_groups_under_a_zero_repetition_take_no_part(probe, pattern, text):
    """The last groups of such a pattern have no slot in the engine; they must
    be reported absent, never read from past the slots."""
    expected = python_caps(re.compile(pattern), text)
    assert probe.ask("caps", "", [pattern], text) == expected
    assert probe.ask("caps", "P", [pattern], text) == expected


# Word edges beside parts that can match non-word characters: the greedy part
# takes the dot, the edge fails there, and the match ends earlier (or starts
# later). Text ends, non-word and Unicode word neighbours, \B alike.
EDGE_CASES = [
    ("a[a.]+\\b", "aaa."), ("a[a.]+\\b", "aaa. x"), ("a[a.]+\\b", "aa.é"), ("a[a.]+\\b", "aa.a"),
    ("[a.]+\\b", ".aa.."), ("\\ba[a.]+", "ba.aa"), ("a{2}\\b", "aaa"), ("(?:a|ab)\\b", "ab"),
    ("a\\w*?\\b", "abc d"), ("a[a.]+\\B", "aaa.a"), ("\\B[a.]+", "a.a"), ("[a-]+\\B", "a-a- "),
    ("a[aé.]+\\b", "aaé.é"), ("a[a.]+\\b", "aa.中"), ("a[a.]+\\b", "aa.٣."),
    ("\\bECLI:[A-Z]{2}:[A-Za-z0-9.]+:\\d{4}:[A-Za-z0-9._]+\\b", "See ECLI:EU:C:2014:317."),
    ("\\bECLI:[A-Z]{2}:[A-Za-z0-9.]+:\\d{4}:[A-Za-z0-9._]+\\b", "ECLI:EU:C:2014:317.; ECLI:EU:C:2015:1."),
]


@pytest.mark.parametrize("pattern, text", EDGE_CASES)
def test_word_edges_after_non_word_classes_agree_with_python_re(probe, pattern, text):
    expected = python_all(re.compile(pattern), text)
    assert probe.ask("all", "", [pattern], text) == expected
    assert probe.ask("all", "P", [pattern], text) == expected
    assert_dense(probe, "", [pattern], text, expected)


# Regex sets (compile_regex_set + regex_set_find, through vk_backtrack_probe)
# against an oracle that searches each pattern alone with Python's `regex`
# under the set's selection rules (tests/regex_set_oracle.py). A larger sweep
# of the same cases: bench/regex_sets/run.py.

@pytest.fixture(scope="module")
def set_probe():
    with running(BACKTRACK_PROBE) as (p,):
        yield p


def test_regex_sets_agree_with_each_pattern_searched_alone(set_probe):
    failures = regex_set_oracle.sweep(set_probe, seed=0, count=examples(1500))
    assert not failures, "\n".join(failures[:10])


def test_regex_sets_searched_by_lookaround_sets_agree_with_each_pattern_searched_alone(set_probe):
    # The probe's "L": the conditioned and backtracking patterns searched by
    # their look-arounds computed as sets of offsets from the start, which
    # a search otherwise takes only once its candidates have read the text
    # again too often.
    failures = regex_set_oracle.sweep(set_probe, seed=0, count=examples(1500), probe_flags="L")
    assert not failures, "\n".join(failures[:10])


@pytest.mark.parametrize("kind", ["bytes", "ascii"])
def test_regex_sets_searched_by_lookaround_sets_agree_with_their_candidates_where_the_oracle_cannot_read(
        set_probe, kind):
    # Text that is not valid UTF-8, and non-ASCII text under the ASCII
    # word-boundary rule: the oracle reads neither as the set does, so the
    # look-around sets answer to the candidates' search of the same text.
    failures = regex_set_oracle.sweep_other_texts(set_probe, seed=0, count=examples(1500), kind=kind)
    assert not failures, "\n".join(failures[:10])


@pytest.mark.parametrize("probe_flags", ["", "L"])
def test_regex_sets_find_each_pattern_alone_on_text_the_two_word_rules_read_differently(set_probe, probe_flags):
    # Characters the engine's \w and the set's boundary rule read
    # differently ("\u00b2" is a number but no \w): where the matches of
    # conditioned patterns searched alone do not meet, the set finds them
    # all, by its candidates and by its look-around sets (each pattern's own
    # edge flags as sets where the patterns' flags differ).
    count = examples(1500)
    failures, judged = regex_set_oracle.sweep_alone_union(set_probe, seed=0, count=count, probe_flags=probe_flags)
    assert not failures, "\n".join(failures[:10])
    # About a quarter of the sets are all conditioned and judged.
    assert judged >= count // 5


@pytest.mark.parametrize("probe_flags", ["", "L"])
def test_regex_sets_agree_with_each_pattern_searched_alone_on_text_the_two_word_rules_read_differently(
        set_probe, probe_flags):
    # The oracle lists the set's word edges on such text: every \\b and \\B
    # of a pattern, at an edge or inside, reads them.
    failures = regex_set_oracle.sweep(set_probe, seed=0, count=examples(1500), probe_flags=probe_flags,
                                      two_rules=True)
    assert not failures, "\n".join(failures[:10])


@pytest.mark.parametrize("probe_flags", ["", "L"])
def test_regex_sets_with_atomic_groups_agree_with_each_pattern_searched_alone(set_probe, probe_flags):
    # Each case's first pattern holds an atomic group: the backtracking
    # engine's answer, and with "L" the atomic groups' answers computed
    # once per offset beside the look-around sets.
    failures = regex_set_oracle.sweep(set_probe, seed=47, count=examples(800), probe_flags=probe_flags, atomic=True)
    assert not failures, "\n".join(failures[:10])


# The cases behind the sweep: a candidate whose word edge fails while the
# pattern matches with another end or at another start, a later pattern
# matching where an earlier one's candidate was rejected, inner boundaries
# beside non-ASCII letters, and a leading look-ahead on the backtracking
# engine.
SET_CASES = [
    (["(?<=: )[\\w.]+\\b"], "-", "user: john.doe.", "c 0:6,14"),
    (["(?<!ab)[\\w.]+\\b"], "-", "john.doe.", "c 0:0,8"),
    (["(?<=Name: )[\\p{L} .'-]+\\b"], "-", "Name: Jan de Vries.", "c 0:6,18"),
    (["(?<=no\\. )\\d[\\d.]*\\b"], "-", "no. 12.5.", "c 0:4,8"),
    (["(?<=ID: )[A-Z0-9-]+"], "w", "ID: AB-12-", "c 0:4,9"),
    (["(?<=:)[A-Z0-9-]+"], "w", "ID:AB-12-", "c 0:3,8"),
    (["\\b\\d", "[2]\\b"], "-", "a2", "pp 1:1,2"),
    (["a(?=b)\\w", "\\b\\d", "[2]\\b"], "-", "a2 ab", "fpp 2:1,2 0:3,5"),
    (["\\b[a.]+\\b", "a"], "-", "x" + "a." * 40 + "x", "pp 1:1,2 0:2,81"),
    (["(?i)\\b\\w+\\b"], "-", "Édouard", "c 0:0,8"),
    (["(?i)\\b\\p{Lu}\\p{Ll}+"], "-", "Über", "c 0:0,5"),
    (["(?:.\\b)-"], "a", "é-", "c 0:0,3"),
    (["(?=a)b?a"], "-", "xa", "f 0:1,2"),
    (["(?=a)(1)?a"], "-", "ab", "f 0:0,1"),
    # A later pattern whose core runs on from a rejected candidate's start:
    # found there, and past it where it does not match.
    (["\\d\\b", "\\d[a1]*!"], "-", "1a1a! 1a1a", "pp 1:0,5"),
    (["\\d\\b", "\\d[a1]*!"], "-", "1a1a 2", "pp 0:5,6"),
    (["\\b\\d", "\\d[a1]*!", "\\d"], "-", "a1" * 300 + "!",
     "ppp 1:1,601"),
    (["\\b\\d", "\\d[a1]*!", "\\d"], "-", "a1" * 300, "ppp " + " ".join(f"2:{i},{i + 1}" for i in range(1, 600, 2))),
    # ... over runs long enough for the reads of those searches to pass the
    # asks' allowance, where each pattern's starts get marked, at either
    # edge; under the ASCII rule the engine asks no edges, nothing is
    # counted and each refused start is asked on by the unanchored search
    # (whose reads past its matches switch it to the answer at every
    # start): the same answers.
    (["\\d\\b", "\\d[a1]*!", "\\d"], "-", "1a" * 40000,
     "ppp " + " ".join(f"2:{i},{i + 1}" for i in range(0, 80000, 2))),
    (["\\b\\d", "\\d[a1]*!", "\\d"], "-", "a1" * 40000 + " a1!",
     "ppp " + " ".join(f"2:{i},{i + 1}" for i in range(1, 80000, 2)) + " 1:80002,80004"),
    (["\\d\\b", "\\d[a1]*!", "\\d"], "a", "1a" * 40000 + " 2",
     "ppp " + " ".join(f"2:{i},{i + 1}" for i in range(0, 80000, 2)) + " 0:80001,80002"),
    # An empty candidate where the last match ended is tested before it is
    # passed over: refused at its edge, it leaves its start to the later
    # patterns.
    (["\\b[A-Z]?", "\\w+"], "-", "Z1", "pp 0:0,1 1:1,2"),
    (["\\b(?:[A-Z]|)", "\\w+"], "-", "Z1", "pp 0:0,1 1:1,2"),
    (["\\b(|[A-Z]+)\\b", "\\d"], "-", "Z1 A", "pp 0:0,0 1:1,2 0:3,3 0:4,4"),
    (["\\p{L}+", "\\bx*\\b", "[^ ]{2}"], "-", "x1b2", "ppp 0:0,1 2:1,3 1:4,4"),
    (["\\bx*", "a"], "-", "xa a", "pp 0:0,1 1:1,2 0:3,3 0:4,4"),
    (["(?<=: )\\d\\b", "(?<=a)\\d[a1]*!"], "-", "a1a1! a1 a1!", "cc 1:1,5 1:10,12"),
    (["(?<=: )\\d\\b", "(?<=a)\\d[a1]*!"], "-", "a1a1 : 1", "cc 0:7,8"),
    # Candidates running to the text end whose look-behind fails: the search
    # goes on to the next start where some pattern matches whole.
    (["(?<=q)\\d[a1]*"], "-", "a1a1a1a1", "c none"),
    (["(?<=q)\\d[a1]*"], "-", "a1a1q1a1 1a", "c 0:5,8"),
    (["(?<=: )\\d\\b", "(?<=q)\\d[a1]*"], "-", "a1a1q1a1 : 2 a1", "cc 1:5,8 0:11,12"),
    (["(?<=q)\\d[a1]*", "(?<=x)a"], "-", "a1a1xa1q1a xa", "cc 1:5,6 0:8,10 1:12,13"),
    (["(?<=q)\\d[a1]*", "(?<!q)a\\b"], "-", "a1a1xa1q1a xa", "cc 0:8,10 1:12,13"),
    (["(?<=q)\\d[a1]*(?=!)", "(?<=x)a"], "-", "a1q1a1a! xa q1a", "cc 0:3,7 1:10,11"),
    # A trailing one-character look-ahead read as the character it lets
    # follow: the core ends before it, and for "(?!" a text end stands for
    # it (a lazy core that reaches the end through another character).
    (["(?<=a)\\d[a1]*(?=!)"], "-", "a1a1a1! a1a1", "c 0:1,6"),
    (["\\w+?(?!b)"], "-", "aab aa", "c 0:0,1 0:1,3 0:4,5 0:5,6"),
    (["\\w+?(?!b)"], "-", "aa", "c 0:0,1 0:1,2"),
    (["\\d+(?!\\.)"], "-", "12.5", "c 0:0,1 0:3,4"),
    (["\\d+(?=[.,])", "x\\d(?!\\d)"], "-", "x12 x3 45,", "cc 1:4,6 0:7,9"),
    (["(?i)x\\d(?!a)"], "-", "x1A x2b", "c 0:4,6"),
    (["a.(?!.)"], "-", "ab\nac", "c 0:0,2 0:3,5"),
    (["(?s)a.(?!.)"], "-", "ab\nac", "c 0:3,5"),
    (["a(?![^b])"], "-", "ab ac a", "c 0:0,1 0:6,7"),
    # A negated class whose first member is "^" is not read as its negation.
    (["x(?![^^a])", "y(?![^^-a])"], "-", "xb x^ xa y^ yb x", "cc 0:3,4 0:6,7 1:9,10 0:15,16"),
    # \Z holds before a final newline too.
    (["[\\w-]+(?=\\. |\\.\\Z)"], "-", "john.doe.\n", "c 0:5,8"),
    (["a(?!\\D)"], "-", "a1 ab a", "c 0:0,1 0:6,7"),
    # A property look-ahead is one character too: "\P{..}" and "\p{^..}"
    # negated keep their own negation inside the complement.
    (["(?<=a)\\d[a1]*(?=\\p{P})"], "-", "a1a1a1! a1a1", "c 0:1,6"),
    (["\\w+?(?!\\p{Lu})"], "-", "aaB aa", "c 0:0,1 0:1,3 0:4,5 0:5,6"),
    (["a(?!\\p{P})"], "-", "a\u00ab a\u00e9 a", "c 0:4,5 0:8,9"),
    (["x\\d(?!\\P{L})", "y\\d(?!\\p{^N})"], "-", "x1a x2. x3 y12 y3", "cc 0:0,2 1:11,13 1:15,17"),
    # A look-ahead of fixed text is taken as that text, the core ending
    # before it, in the core's own preference order.
    (["(?<=a)\\d[a1]*(?=!!)"], "-", "a1a1a1!! a1a1! a1", "c 0:1,6"),
    (["\\w+?(?=\\. )"], "-", "ab. c.d. e.", "c 0:0,2 0:6,7"),
    (["(?i)x\\d(?=--)", "y(?=\u00e9\u00e9)"], "-", "X1-- x2- y\u00e9\u00e9", "cc 0:0,2 1:9,10"),
    # The next search starts at the core's end, inside the text taken; a
    # body with a choice (a quantifier, an alternative, a letter under a
    # flag set inside it) is no fixed text.
    (["a(?=aa)"], "-", "aaaaa", "c 0:0,1 0:1,2 0:2,3"),
    (["a(?=ab?)"], "-", "aa aab ab", "c 0:0,1 0:3,4"),
    (["a(?=a{2})"], "-", "aaa aa a", "c 0:0,1"),
    (["a(?=ab|c)"], "-", "aab ac aa", "c 0:0,1 0:4,5"),
    (["a(?=(?i)ab)"], "-", "aAB aab ab", "c 0:0,1 0:4,5"),
    (["a(?=\U0001f600!)", "(?x)b(?= \\. \\* )"], "-", "a\U0001f600! a\U0001f600 b.* b. *", "cc 0:0,1 1:13,14"),
    (["(?<=q)\\d", "\\d[a1]*(?=!)"], "-", "1a1a q1 1a!", "cc 0:6,7 1:8,10"),
    (["\\w+\\b(?=!)", "é(?![a.])"], "-", "ab_!x éa é é.", "cc 0:0,3 1:10,12"),
    # Past a long rejected candidate, the next start of a pattern with an
    # inner boundary confirmed with Unicode word edges.
    (["(?<=q)\\d[a1]*", "(?i)\\bx\\w"], "-", "1" + "a1" * 40 + " Xé q1a x", "cc 1:82,85 0:87,89"),
    # A look-ahead of any other body (an alternation, a class in a
    # sequence, a negative sequence, a body without a bound on its length)
    # is tested where the core may end, in the core's own preference order;
    # a long core that fails it is read once.
    (["(?<=a)\\d[a1]*(?=\\.|!!)"], "-", "a1a1a1a1. a1a1!! a1a1", "c 0:1,8 0:11,14"),
    (["(?<=a)\\d[a1]*(?=\\.|!!)"], "-", "a" + "1a" * 40 + " a1.", "c 0:83,84"),
    (["\\d\\b", "\\d[a1]*(?=\\.|!!)"], "-", "1a1a1a 1a1!! 2", "pc 1:7,10 0:13,14"),
    (["\\w+(?!(?-u:\\w))"], "-", "abé ab", "c 0:0,4 0:5,7"),
    (["\\w+(?=[.!] )"], "-", "ab. cd!x ef! ", "c 0:0,2 0:9,11"),
    (["\\w+(?!!!)"], "-", "ab!! cd!", "c 0:0,1 0:5,7"),
    (["\\d+(?![,.]?\\d)"], "-", "12,5 3.x 44", "c 0:3,4 0:5,6 0:9,11"),
    (["(?i)[a-z]+(?=\\. |\\.\\Z)"], "-", "A.b. Cd.", "c 0:2,3 0:5,7"),
    (["\\w+(?=.*!)"], "-", "ab cd! ef", "c 0:0,2 0:3,5"),
    (["\\d[a1]*?(?!\\w*!)"], "-", "1a1a! 1a", "c 0:6,7"),
    (["\\w+\\b(?=\\W\\b)", "x"], "-", "ab, cd. x", "cp 1:8,9"),
    # An empty match where the last match of its source ended is no match
    # there, in every source as in the plain set's iteration: the search
    # goes on from the next character, the later patterns at that start
    # untried (by the candidates, by the look-around sets, by a fallback).
    (["(?<!\\w)\\w*(?!\\w)", "(?<!b)\\w*(?!x)"], "-", "_12_x", "cc 0:0,5"),
    (["(?<!\\w)[a-z]*(?!\\w)", "(?<!b)\\w*(?!x)"], "w", "_12_x ab", "cc 1:0,5 0:6,8"),
    (["(?<!x)\\w*"], "-", "ab ", "c 0:0,2 0:3,3"),
    (["\\w+", "(?<!y)\\w*"], "-", "ab ", "pc 0:0,2 1:3,3"),
    (["(?:(?<=b)|a)\\w*", "x"], "-", "ab x", "fp 0:0,2 1:3,4"),
    (["(?m)(?<!x)\\w*"], "-", "ab ", "f 0:0,2 0:3,3"),
    # A lazy core that fails its look-ahead up to the end of a long run,
    # and one that reaches it there.
    (["\\d[a1]*?(?=\\.|!!)"], "-", "1a" * 40 + " 1a1.", "c 0:81,84"),
    (["\\d[a1]*?(?=\\.|!!)"], "-", "1a" * 40 + "!!", "c 0:0,80"),
    # A \Z that more text follows (a "\n" after its group) is no end of the
    # look-ahead's body.
    (["b(?=(?:a\\Z)\\n)"], "-", "ba\n", "c 0:0,1"),
    (["b(?=(?:a\\Z|c)\\s)"], "-", "bc ba\n", "c 0:0,1 0:3,4"),
    (["b(?=(?:c|a\\Z))"], "-", "ba bc ba", "c 0:3,4 0:6,7"),
    # Look-arounds after the core that are tested at its end one offset at
    # a time: look-around inside the body, two or more in a row, a
    # look-behind, a \Z that more of the body follows; a long core that
    # fails them is read once.
    (["(?<=a)\\d[a1]*(?=\\.(?!x)|!!)"], "-", "a1a1.x a1a1. a1!!", "c 0:8,11 0:14,15"),
    (["(?<=a)\\d[a1]*(?=\\.(?!x)|!!)"], "-", "a" + "1a" * 40 + " a1.", "c 0:83,84"),
    (["(?<=a)\\d[a1]*(?=!)(?!!x)"], "-", "a1a1!x a1!", "c 0:8,9"),
    (["(?<=a)\\d[a1]*(?=!)(?!x)"], "-", "a" + "1a" * 40 + " a1!", "c 0:83,84"),
    (["\\w+(?=\\s)(?<!a)"], "-", "ba bc ab a1 ", "c 0:3,5 0:6,8 0:9,11"),
    (["[a-c]+(?<=b)"], "-", "abc cab ca", "c 0:0,2 0:4,7"),
    (["(?<=a)\\d[a1]*(?=(?:\\.\\Z)\\n)"], "-", "a1a1.\n", "c 0:1,4"),
    (["\\w+(?=[ab])(?!a1)(?=.\\d)", "x"], "-", "xya1 xyb2 x", "cp 1:0,1 0:5,7 1:10,11"),
    (["\\b\\w+(?=-(?!x))\\b"], "-", "ab-x cd-y", "c 0:5,7"),
    (["\\w+(?=[.!])(?!.*x)"], "-", "ab. cd! x ef.", "c 0:10,12"),
    # A one-character look-behind that fails at every start of a long core:
    # the next start it allows is found by one search.
    (["(?<=x)\\d[a1]*\\b"], "-", "1a" * 40 + " x1a", "c 0:82,84"),
    (["(?<=x)\\d[a1]*(?=\\.)"], "-", "1a" * 40 + ". x1.", "c 0:83,84"),
    (["(?<!a)\\d[a1]*\\b"], "-", "a" + "1a" * 40 + " 1a", "c 0:82,84"),
    (["(?<=1)\\d[a1]*\\b"], "-", "1a" * 40 + " 11a", "c 0:82,84"),
    (["(?<=ab)\\d[a1]*\\b"], "-", "1a" * 40 + " ab1a", "c 0:83,85"),
    (["(?<=: )\\d[a1]*(?=!)", "(?<!x|y)a1\\b"], "-", "1a" * 40 + "! : 1! ya1 a1", "cc 0:84,85 1:91,93"),
    (["(?<=x)\\d[a1]*\\b", "a"], "-", "1a" * 40 + " x1a",
     "cp " + " ".join(f"1:{i},{i + 1}" for i in range(1, 81, 2)) + " 0:82,84"),
    # The same with a \\b or \\B inside the core: the starts the look-behind
    # allows are where the core's match may start; a flag group before the
    # look-behind reads it under the flags, and the pattern keeps to its own
    # source (look-around stands inside it as written): longer first where
    # it meets the conditioned set at one start.
    (["(?<=x)\\d\\B[a1]*\\b"], "-", "1a" * 40 + " x1a", "c 0:82,84"),
    (["(?<=ab)\\d\\B[a1]*\\b"], "-", "1a" * 40 + " ab1a", "c 0:83,85"),
    (["(?<=x)\\w\\b[.:]\\B"], "-", "a." * 40 + "x:: xa.", "c 0:85,87"),
    (["(?i)(?<=x)\\d[a1]*\\b"], "-", "1a" * 40 + " X1a x1", "f 0:82,84 0:86,87"),
    (["(?i)(?<!x|y )\\d[a1]*\\b", "(?-i)(?<=Ab)a"], "-", "x1a Y 1a z1 Aba aba", "ff 0:10,11 1:14,15"),
    (["(?<=x)\\d", "(?i)(?<=x)\\d+"], "-", "x12 X34", "cf 1:1,3 1:5,7"),
    (["(?<=x)\\d", "(?i)(?<=x)\\d[a1]*\\b"], "-", "x1a1 X1", "cf 1:1,4 1:6,7"),
    (["(?<!x)\\d", "(?m)(?<!x)\\d\\w"], "-", "12 x34", "cf 1:0,2 0:5,6"),
    # A look-ahead without a bound on its reach whose body ends in
    # look-arounds: each is tested at the body's ends.
    (["(?<=a)\\d[a1]*(?=[a1]*\\.(?!x))"], "-", "a" + "1a" * 40 + " a1.", "c 0:83,84"),
    (["(?<=a)\\d[a1]*(?=[a1]*\\.(?!x))"], "-", "a1a1.x a1a1. a11.", "c 0:8,11 0:14,16"),
    (["\\w+(?!\\w*(?=!))"], "-", "ab! cd ef!", "c 0:4,6"),
    (["\\d+(?=\\w*[.!](?<!a\\.)(?!\\d))"], "-", "12a. 34b. 56! 78.9", "c 0:5,7 0:10,12"),
    # A look-behind class tests what was written: "\\d" takes no
    # superscript two (a number, not a decimal digit), "[0-9]" no Arabic-Indic
    # digit, "\\w" an undertie but no superscript, "[a-zA-Z0-9_]" no accented
    # letter, "[\\t\\n\\r ]" no vertical tab.
    (["(?<!\\d)\\d{3}", "(?<=\\d)x"], "-", "\u00b2123 x456 1x \u00b2x", "cc 0:2,5 0:7,10 1:12,13"),
    (["(?<![0-9])\\d{3}", "(?<=[0-9])x"], "-", "\u00b2123 \u0663456 \u0663x 1x", "cc 0:2,5 0:6,10 1:17,18"),
    (["(?<!\\w)-x", "(?<![a-zA-Z0-9_])-y"], "-", "\u00e9-x \u00b2-x a-x \u203f-x \u00e9-y a-y", "cc 0:7,9 1:22,24"),
    (["x(?![\\t\\n\\r ])", "(?<![\\t\\n\\r ])y"], "-", "x\u000b x\u00a0 x \u000by y", "cc 0:0,1 0:3,4 1:10,11"),
    # An atomic group before a run that must end on a word edge: the run
    # gives back to reach the edge, so the edge is searched with the
    # pattern, not tested on its first way afterwards.
    (["(?<=x)(?>a)[b ]*\\b"], "-", "xab b  ", "f 0:1,5"),
    (["(?<=x)(?>a)[b ]*\\b"], "-", "xa" * 3000 + "xab b  ", "f 0:6001,6005"),
    # A backtracking check whose match or failure hangs on the text after
    # its first window (a lazy core past the window's end before its \\b,
    # \\B or look-ahead holds, a negative look-ahead that would hold at the
    # window's end) is run again on a larger one: the answer is the whole
    # text's, for matches of a few hundred bytes and of thousands.
    *[(["(?i)(?<!a)b[^ ]+?\\b"], "-", "b" + "a" * n + " x", f"f 0:0,{n + 1}") for n in (300, 900)],
    (["(?i)(?<!a)[^ ]+?\\b"], "-", "b" + "a" * 300 + " x", "f 0:0,301 0:302,303"),
    (["(?i)(?<!a)b\\w+?\\b", "x"], "-", "b" + "a" * 300 + " x", "fp 0:0,301 1:302,303"),
    (["(?i)(?<!a)b[^ ]+?(?!a)"], "-", "b" + "a" * 300 + " x", "f 0:0,301"),
    (["(?i)(?<!a)b[^ ]+?(?=x)"], "-", "b" + "a" * 700 + "x", "f 0:0,701"),
    (["(?i)(?<!a)b[^ ]+?\\B(?=\\.)"], "-", "b" + "a" * 300 + "..", "f 0:0,302"),
    (["(?i)(?<!a)b\\w+?\\b"], "-", ("b" + "a" * 300 + " ") * 3, "f 0:0,301 0:302,603 0:604,905"),
    (["(?<=: )(?:\\w(?!q))+?\\b"], "-", ": b" + "a" * 300 + " !", "f 0:2,303"),
    (["b(?:\\w(?!q))+?(?!a)"], "-", "b" + "a" * 300 + "! x", "f 0:0,301"),
    # `$` without (?m) holds at the text's end only, not before a final
    # "\n", in every engine of a set: the lazy core takes the "\n" too.
    (["(?i)(?<!a)b[^ ]+?$"], "-", "b" + "a" * 300 + "\n", "f 0:0,302"),
    (["(?i)(?<!a)b[^ ]+?$"], "-", "baaa\n", "f 0:0,5"),
    (["(?<!a)b\\w+$"], "-", "baa\n", "c none"),
    (["b\\w+$", "x"], "-", "baa\nx", "pp 1:4,5"),
    (["(?>b\\w+)$", "(?>b\\w+)\\n$"], "-", "baa\n", "ff 1:0,4"),
    (["(?m)(?<!a)b\\w+$"], "-", "baa\nbb\n", "f 0:0,3 0:4,6"),
    (["(?im)(?<!a)B\\w+$"], "-", "baa\nbb\n", "f 0:0,3 0:4,6"),
    # A look-behind that reaches further back than the window: the checks
    # see all the text before the candidate.
    (["(?i)(?<=c{280})b\\w*?\\b"], "-", "c" * 280 + "b" + "a" * 300 + " x", "f 0:280,581"),
    (["b\\w(?<!c{280}b\\w)\\w*"], "-", "c" * 280 + "baaaaa x", "f none"),
    (["(?<!c{280})b\\w*", "(?<=c{280})x"], "-", "c" * 280 + "baaaaa c" + "c" * 280 + "x", "cc 1:568,569"),
    # A conditioned pattern's check whose negative look-ahead would hold at
    # its window's end but fails on the whole text: no match.
    (["(?<=: |= )\\w+(?![^!]*!)"], "-", ": john" + "-" * 25 + "!", "c none"),
    (["(?<=: |= )\\w+\\b(?![-]{0,30}!)"], "-", ": john" + "-" * 25 + "!", "c none"),
    # ... and where it holds only at a later end than the candidate's, or
    # for a later way of the core: the whole text's first end.
    (["(?<=: |= )[\\w!-]+?(?![^!]*!)"], "-", ": john" + "-" * 25 + "!x", "c 0:2,32"),
    (["(?<=: |= )(?:\\w+-|\\w+-+!)(?![^!]*!)"], "-", ": john" + "-" * 25 + "!x", "c 0:2,32"),
]


# Runs long enough for the candidates' rejections to read them again too
# often: the rest of the search goes by the look-arounds as sets, whatever
# look-around the patterns hold (look-ahead bodies with look-around inside,
# look-behinds before a core with its own \\B, look-around inside a core or
# after a flag group), with the matches of the candidates' search.
LONG_RUN_CASES = [
    (["(?<=a)\\d[a1]*(?=[a1]*(?!x)\\.)"], "-", "a1" * 3000 + " a1. a11.", "c 0:6002,6003 0:6006,6008"),
    (["(?<=ab)\\d\\B[a1]*\\b"], "-", "1a" * 3000 + " ab1a ab1", "c 0:6003,6005"),
    (["(?:(?<=x)\\d|y)[a1]*\\b"], "-", "1a" * 3000 + " x1a y1", "f 0:6002,6004 0:6005,6007"),
    (["(?i)(?<!a)\\d[a1]*\\b"], "-", "a1" * 3000 + " 1a A1", "f 0:6001,6003"),
    (["(?i)(?<!a)\\d[a1]*\\b", "1a\\b", "(?<=ab)\\d\\B[a1]*\\b"], "-", "a1" * 3000 + " 1a ab1a",
     "fpc 1:6001,6003 1:6006,6008"),
    (["(?:(?<=x(?!1))\\d|y)[a1]*\\b"], "w", "1a" * 3000 + " x1a y1 x2", "f 0:6005,6007"),
    # Atomic groups: the group keeps its body's first end, also in the
    # sets' answers; a look-ahead body with one is answered once per offset.
    (["(?<=a)(?>\\d)[a1]*(?=!)"], "-", "a1" * 3000 + " a1! a1", "f 0:6002,6003"),
    (["(?<=a)(?>\\d(?>[a1]+)|1)[a1]*!", "1a\\b"], "-", "a1" * 3000 + " a1! 1a", "fp 0:6002,6004 1:6005,6007"),
    (["(?i)(?>\\d[A1]*)(?=!)", "x"], "w", "a1" * 3000 + " 1a1! x", "fp 0:6001,6004 1:6006,6007"),
    (["\\d[a1]*(?=(?>[a1]*)1|!)"], "-", "1a" * 300 + " 1a1! 1a1", "c 0:601,604"),
    # ... also with a loop whose body may match empty, whose iteration that
    # reads nothing ends the loop (the group then keeps its empty first way).
    (["(?<=a)(?>\\d)(?:[a1]|b?)*(?=!)"], "-", "a1" * 3000 + " a1! a1", "f 0:6002,6003"),
    (["(?<=-)(?>(?:|a)*)\\d(?=!)"], "-", "-a1" * 3000 + " -1! -a1!", "f 0:9002,9003"),
    # ... and inside a look-behind, where its one length makes it a plain group.
    (["(?<=(?>a|1))(?>\\d)[a1]*(?=!)"], "-", "a1" * 3000 + " a1! a1", "f 0:6002,6003"),
    (["(?<=(?>ab|a1)(?=1))(?>\\d)[a1]*!", "x"], "-", "a1" * 3000 + " ab1! a1a1! x", "fp 0:6003,6005 1:6012,6013"),
    (["(?<=(?>ab|a1))\\d[a1]*(?=!)"], "-", "a1" * 3000 + " ab1! a1", "c 0:6003,6004"),
    # More groups without a bound on their length than their answers at
    # every offset would fit beside a text this long (201 groups that read
    # on, over answers that alternate from offset to offset): each group
    # keeps only the offsets where a body begun further back may still end,
    # the first group's reaching to the run's end, the others' a byte or
    # two ...
    (["(?<=a)(?>1[a1]*)(?:(?>1+?)a){200}"], "-", "a1" * 50000, "f none"),
    (["(?<=a)(?>1[a1]*)(?:(?>b+?)1){200}"], "-", "a1" * 50000 + " a1" + "b1" * 200, "f 0:100002,100403"),
    # ... and 200 that read on to the run's end, also holding a group.
    (["(?<=a)(?>1[a1]*)(?:(?:(?>1[a1]*)|1)a){200}"], "-", "a1" * 50000, "f none"),
    (["(?<=a)(?>1[a1]*)(?:(?:(?>b[b1]*)|b)1){200}"], "-", "a1" * 50000 + " a1" + "b1" * 200, "f 0:100002,100403"),
    (["(?<=a)(?>1[a1]*)(?:(?:(?>(?>1)[a1]*)|1)a){200}"], "-", "a1" * 50000, "f none"),
    (["(?<=a)(?>1[a1]*)(?:(?:(?>(?>b)[b1]*)|b)1){200}"], "-", "a1" * 50000 + " a1" + "b1" * 200,
     "f 0:100002,100403"),
    # A pattern with an atomic group is searched by its program over the
    # whole text: the group read as a plain group may end far before the
    # match, or fail where the match goes on past any window after it.
    (["(?>a|ab)\\w+?(?=!)"], "-", "ab" + "b" * 300 + "!", "f 0:0,302"),
    (["(?>a+)a|a+b*"], "-", "aaa" + "b" * 272, "f 0:0,275"),
    (["(?>a+)a|a+b*(?=!)"], "-", "aaa" + "b" * 274 + "!", "f 0:0,277"),
    # An earlier alternative or a greedy part that runs on to the run's end
    # from every start while the match is short: the engine's searches read
    # the run again from each match until they switch to the answer at
    # every start; each digit's match is kept, and the run's last one.
    (["(?<=a)(?:\\d[a1 ]*!|\\d\\b)"], "-", "a1 " * 2000 + "xa1!",
     "c " + " ".join(f"0:{3 * k + 1},{3 * k + 2}" for k in range(2000)) + " 0:6002,6004"),
    (["\\d[a1 ]*!", "\\d"], "-", "a1 " * 2000 + "x1!",
     "pp " + " ".join(f"1:{3 * k + 1},{3 * k + 2}" for k in range(2000)) + " 0:6001,6003"),
    (["\\d(?:[a1\u00bd]*!)?"], "-", "\u00bd1" * 2000 + "x1!",
     "p " + " ".join(f"0:{3 * k + 2},{3 * k + 3}" for k in range(2000)) + " 0:6001,6003"),
]


# Text that is not valid UTF-8 (an ill-formed byte is a character nothing
# matches and no word character; an edge lies before a continuation byte
# that continues no character), and non-ASCII text under the ASCII rule
# (whose edges a non-ASCII letter does not continue), with runs long enough
# for the switch to the look-around sets; and runs whose end the engine's \\b
# and the set's boundary rule read differently ("\u00b2" is a number but no
# \\w), where the sets' matches must pass the flags of their pattern.
OTHER_TEXT_CASES = [
    (["(?<=ab)\\d\\B[a1]*\\b"], "-", b"1a" * 3000 + b" ab1a\xff ab1", "c 0:6003,6005"),
    (["(?<=ab)\\d\\B[a1]*\\b"], "a", "1a" * 3000 + " ab1a\u00e9 ab1a", "c 0:6003,6005 0:6010,6012"),
    (["(?i)(?<!a)\\d[a1]*\\b"], "-", b"a1" * 3000 + b" 1a\xfe A1 1a", "f 0:6001,6003 0:6008,6010"),
    (["(?:(?<=x)\\d|y)[a1]*\\b"], "a", "1a" * 3000 + " x1a\u00e9 y1 x1\u00e9a", "f 0:6002,6004 0:6007,6009 0:6011,6012"),
    (["(?<![a-z])\\d+(?!\\w)"], "-", b"12\xff3a 45", "c 0:0,2 0:6,8"),
    (["(?<=x)\\d[a1]*(?=!)"], "-", b"x1a1\xff!x1a!", "c 0:7,9"),
    (["\\w+\\b"], "-", b"j\x80", "p 0:0,1"),
    (["\\w+\\B"], "-", b"1a1a\x80", "c 0:0,3"),
    (["(?<!x)\\w+\\b"], "a", "caf\u00e9 x", "c 0:0,3 0:6,7"),
    (["(?<!b)\\d\\B[a1]*\\b"], "-", "1a" * 3000 + "\u00b2 1a", "c 0:6003,6005"),
    # ... and beside patterns with other edge flags, each pattern's own
    # flags are the offsets its match may start and end at.
    (["(?<!b)\\d\\B[a1]*\\b", "(?<!b)x"], "-", "1a" * 3000 + "\u00b2 1a x", "cc 0:6003,6005 1:6006,6007"),
    (["(?<!b)x", "(?<!b)\\d\\B[a1]*\\b"], "-", "1a" * 3000 + "\u00b2 1a", "cc 1:6003,6005"),
    (["(?<!b)\\d\\B[a1]*\\b", "(?<=x)\\d[a1]*\\B"], "-", "1a" * 3000 + "\u00b2 x1a\u00b2", "cc 1:6004,6006"),
    (["(?<!b)\\d\\B[a1]*\\b", "(?<=x)\\d[a1]*\\B"], "-", b"1a" * 3000 + b"\xc2\xb2\xff x1a\xc2\xb2 1a",
     "cc 1:6005,6007 0:6010,6012"),
    (["(?<!b)\\d[a1]*", "(?<!\\w)x(?!\\d)"], "w", "1a" * 3000 + "\u00b2 x x1a\u00b2 1a", "cc 1:6003,6004 0:6011,6013"),
    (["(?:(?<=x)\\d|y)[a1]*\\b"], "-", "1a" * 3000 + " x1a\u00b2 y1", "f 0:6007,6009"),
    # On text that is not valid UTF-8 a source with look-around sets takes
    # them from its first search, whatever its candidates would have read:
    # no edge before a stray continuation byte inside a run of word
    # characters, and \Z at the text's end alone, not at an ill-formed byte.
    (["(?<![A-Z])x\\w*(?!\\b)"], "-", b": x\xc3\x9f\x9f1", "c 0:2,3"),
    (["(?<=a)\\d(?=\\w*\\Z)"], "-", b"a1\xffa2", "c 0:4,5"),
    (["(?<=ab)\\d"], "-", b"1a\xff" * 3 + b"ab1", "c 0:11,12"),
    # Patterns that share their edge flags: the sets' search takes the flags
    # as the offsets a match may start and end at in place of the engine's
    # \b at the edges, which reads "\u00b2" otherwise than the set's rule.
    (["(?<=;)[a-z\u00b2]*\\b"], "-", ";ab\u00b2 cd", "c 0:1,5"),
    (["(?<=ab)\\d\\B[a1]*\\b", "(?<=;)[a-z\u00b2]*\\b"], "-", " " + "1a" * 3000 + " ;ab\u00b2 cd", "cc 1:6003,6007"),
    # A plain candidate whose start flag the set's rule refuses ("\u00bd"
    # and "\u2460" are word characters to it, no \\w) is no match of its
    # pattern there, whatever the engine's \\b says: the first later pattern
    # that matches at that start is the answer, for short patterns and long
    # ones alike, and on a text far longer than the re-asks' allowance while
    # each re-ask reads little. One refused at its end alone takes its own
    # next end there first; an empty later match where the last match ended
    # is no match, and the patterns after it are not asked.
    (["\\b[A-Z]", "\\w"], "-", "\u00bdA \u2460B C", "pp 1:2,3 1:7,8 0:9,10"),
    (["\\b[A-Z]+", "\\w+"], "-", "\u00bdAB \u2460B C", "pp 1:2,4 1:8,9 0:10,11"),
    (["\\b[A-Z]+", "\\w+"], "-", "\u00bdA " * 30000 + "C",
     "pp " + " ".join(f"1:{4 * i + 2},{4 * i + 3}" for i in range(30000)) + " 0:120000,120001"),
    (["[\\d\u00bd]+?\\b", "\\d+"], "-", "12\u00bd3 ", "pp 0:0,5"),
    (["[\\d\u00bd]{1,3}?\\b", "\\d"], "-", "12\u00bd3 ", "pp 1:0,1 0:1,5"),
    (["\\b[A-Z]+", "x*", "[A-Z]"], "-", "\u00bdAB C", "ppp 1:0,0 1:2,2 1:3,3 1:4,4 0:5,6"),
    # Every later pattern is asked at a refused start however many asks
    # read on to the run's end before: past their allowance each pattern is
    # asked only where it matches.
    (["\\b\\d", "\\d[a1\u00bd]*!", "\\d"], "-", "\u00bd1" * 300,
     "ppp " + " ".join(f"2:{3 * i + 2},{3 * i + 3}" for i in range(300))),
    (["\\b\\d", "\\d[a1\u00bd]*!", "\\d"], "-", "\u00bd1" * 30000 + " a1!",
     "ppp " + " ".join(f"2:{3 * i + 2},{3 * i + 3}" for i in range(30000)) + " 1:90002,90004"),
    # ... and where the asked pattern itself reads on to the run's end from
    # each start (its greedy part finds no "!"), as it does searched alone.
    (["\\b\\d", "\\d(?:[a1\u00bd]*!)?"], "-", "\u00bd1" * 8000 + " a1!",
     "pp " + " ".join(f"1:{3 * i + 2},{3 * i + 3}" for i in range(8000)) + " 1:24002,24004"),
    # The asks start at the refused candidate's pattern, whatever pattern
    # the whole patterns' search (which reads \\b otherwise) found there or
    # whether it found one.
    (["\\b[A-Z]\\b", "\\b[A-Z]", "[A-Z]\\b"], "-", "\u203fA\u00bd", "ppp 1:3,4"),
    (["\\b[A-Z]\\b", "\\b[A-Z]", "[A-Z]\\b"], "-", "A\u203f \u00bdB", "ppp 0:0,1 2:7,8"),
    (["\\b[\\d\u00bd]+?\\b", "\\d", "\\w"], "-", "\u00bd1\u00bd2\u00bd3 ", "ppp 0:0,9"),
    # An empty candidate where the last match ended is tested before it is
    # passed over: refused, it leaves its start to the later patterns.
    (["\\b[A-Z]?", "\\w+"], "-", "\u00bdZ1 \u2460Z", "pp 0:0,0 1:2,4 0:5,5 1:8,9"),
    (["\\p{L}+", "\\bx*\\b", "[^ ]{2}"], "-", "x1b2\u00bd", "ppp 0:0,1 2:1,3 2:3,6"),
    (["\\p{L}+", "\\bx*\\b", "[^ ]{2}"], "-", "\u2460x1b2", "ppp 1:0,0 0:3,4 2:4,6 1:7,7"),
]


@pytest.mark.parametrize("patterns, flags, text, expected", OTHER_TEXT_CASES)
def test_regex_set_cases_on_other_texts(set_probe, patterns, flags, text, expected):
    assert set_probe.ask("set", flags, patterns, text) == expected
    assert set_probe.ask("set", flags + "L", patterns, text) == expected


# Text with characters the engine's \\w and the set's word rule read
# differently ("\u00b2", "\u00bd" and "\u2460" are numbers but no \\w; a
# combining mark is \\w but no letter): every \\b and \\B, at an edge or
# inside, follows the set's rule, whichever search reads it (the retry of a
# rejected candidate, the whole patterns' search from it, an atomic group's
# or a back-reference's program, the look-around sets), and a written
# "(?<!\\w)" or "(?!\\w)" tests the character beside it. The oracle reads
# such text; each row runs on Thai and CJK variants of its text as well.
TWO_RULES_CASES = [
    (["\\S+\\b\\B"], "-", "N\u2460ame", "c none"),
    (["(?<=: )[\\w.]+\\b"], "-", "user: john.doe\u00b2.\n", "c 0:6,11"),
    (["\\b\\p{Lu}\\p{Ll}+\\b"], "-", "\u00e9\u00bd -\u00dca\u00dcID:Ae\u0301B-12-12", "p 0:14,16"),
    (["\\b(?>ab|a)\\b"], "-", "ab\u00b2 ab ab\u0301", "f 0:5,7 0:8,10"),
    (["(\\w)\\1\\b"], "-", "aa\u0301 bb", "f 0:0,2 0:5,7"),
    (["\\S+?\\b"], "-", "A\u2460 ", "p 0:0,4"),
    (["\\S+?\\b(?!x)"], "-", "A\u2460 ", "c 0:0,4"),
    (["(?<!\\w)x", "x(?!\\w)"], "-", "\u00b2x x\u00bd", "pp 0:2,3 0:4,5"),
    # A later pattern asked at each start the first one's edge refuses,
    # whose greedy part reads on to the run's end from each.
    (["\\b\\d", "\\d(?:[a1\u00bd]*!)?"], "-", "\u00bd1" * 30 + " a1!",
     "pp " + " ".join(f"1:{3 * i + 2},{3 * i + 3}" for i in range(30)) + " 1:92,94"),
    (["(?i)(?<!a)b\\w+?\\b"], "-", "\u00b2 b" + "a" * 300 + " x", "f 0:3,304"),
]


@pytest.mark.parametrize("patterns, flags, text, expected", TWO_RULES_CASES)
def test_regex_set_cases_on_text_the_two_word_rules_read_differently(set_probe, patterns, flags, text, expected):
    assert set_probe.ask("set", flags, patterns, text) == expected
    assert set_probe.ask("set", flags + "L", patterns, text) == expected
    sources = expected.split(" ")[0]
    assert expected.split(" ", 1)[1] == regex_set_oracle.expected_matches(patterns, flags, text, sources)
    for segmented in (text + " \u4e2d", "\u0e01 " + text):
        want = f"{sources} {regex_set_oracle.expected_matches(patterns, flags, segmented, sources)}"
        assert set_probe.ask("set", flags, patterns, segmented) == want
        assert set_probe.ask("set", flags + "L", patterns, segmented) == want


@pytest.mark.parametrize("patterns, flags, text, expected", SET_CASES + LONG_RUN_CASES)
def test_regex_set_cases(set_probe, patterns, flags, text, expected):
    assert set_probe.ask("set", flags, patterns, text) == expected
    assert set_probe.ask("set", flags + "L", patterns, text) == expected
    if "a" not in flags:
        sources = expected.split(" ")[0]
        if len(text) <= LONG_RUN_ORACLE_CHARS:
            assert expected.split(" ", 1)[1] == regex_set_oracle.expected_matches(patterns, flags, text, sources)
        else:
            # The oracle backtracks over a long run from every start (minutes
            # for 6,000 characters): it judges the same shape with the run a
            # tenth as long, and the probe must give its answer there too.
            short = _shorter_run(text)
            assert len(short) < len(text)
            want = regex_set_oracle.expected_matches(patterns, flags, short, sources)
            assert set_probe.ask("set", flags, patterns, short) == f"{sources} {want}"


# Texts longer than this are judged by the oracle with their leading run cut.
LONG_RUN_ORACLE_CHARS = 1000


def _shorter_run(text):
    """The text with its leading run of one repeated unit (of up to four characters) a tenth as long."""

    def repeats(width):
        count = 0
        while text.startswith(text[:width], width * count):
            count += 1
        return count

    width = max(range(1, 5), key=lambda w: w * repeats(w))
    count = repeats(width)
    return text[:width] * max(1, count // 10) + text[width * count:]


# With Thai or CJK in the text, word edges come from word segmentation: a
# boundary lies between "2" and the Thai letter, none inside "xa.a.x", one
# after "中文" before "_", every \\b of a pattern following them.
SEGMENTED_CASES = [
    (["\\b\\d", "[2]\\b"], "-", "a2\u0e01", "pp 1:1,2"),
    (["\\b[a.]+\\b", "a"], "-", "x" + "a." * 40 + "x \u0e01", "pp " + " ".join(f"1:{i},{i + 1}" for i in range(1, 81, 2))),
    (["(?<=: )[\\w.]+\\b"], "-", "user: john.doe. \u4e2d", "c 0:6,14"),
    (["ab"], "w", "xab ab \u0e01\u0e02", "p 0:4,6"),
    # A later pattern whose core runs on from rejected candidates' starts.
    (["\\d\\b", "\\d[a1]*!"], "-", "\u0e01 1a1a1a", "pp none"),
    (["\\d\\b", "\\d[a1]*!"], "-", "\u0e01 1a1a! 1a 2", "pp 1:4,9 0:13,14"),
    (["\\d\\b", "\\d[a1]*!", "1a\\b"], "-", "\u0e01 1a1a1a 1a", "ppp 2:8,10 2:11,13"),
    (["\\d\\b", "\\d[a1]*!"], "-", "\u0e01 " + "1a" * 40, "pp none"),
    # Past the rejected candidates the next match of any pattern is found in
    # one pass, and the candidates take over after it; a written "(?<!\\w)"
    # is still asked at each rejected start.
    (["\\d\\b", "\\d[a1]*!"], "-", "\u0e01 " + "1a" * 40 + "!", "pp 1:4,85"),
    (["\\d\\b", "\\d[a1]*!"], "-", "\u0e01 " + "1a" * 40 + "! 2 1a1", "pp 1:4,85 0:86,87 0:90,91"),
    # Runs long enough for the anchored answers to outgrow their allowance:
    # from there one search from the rejected candidate answers it.
    (["\\d\\b", "\\d[a1]*!"], "-", "\u0e01 " + "1a" * 400 + " 1a1! 2 1a1", "pp 1:805,809 0:810,811 0:814,815"),
    (["\\d\\b", "\\d[a1]*!", "[a-z]+\\b"], "-", "\u0e01 " + "1a" * 400 + " can't", "ppp 2:803,804 2:809,810"),
    (["\\d\\b", "\\d[a1]*!"], "-", "\u0e01 " + "1a" * 400, "pp none"),
    (["\\d\\b", "\\d[a1]*!", "a\\b"], "-", "\u0e01 " + "1a" * 40 + " 1a!", "ppp 2:83,84 1:85,88"),
    (["(?<!\\w)\\d\\b", "\\d[a1]*!"], "-", "\u0e01 " + "1a" * 40 + "! 2", "pp 1:4,85 0:86,87"),
    # A written "(?<!\\w)" or "(?!\\w)" is tested as written by the whole
    # patterns as well, so past the allowances one search from a rejected
    # candidate answers it, and a match inside a long rejected one is found.
    (["(?<!\\w)\\d\\b", "\\d[a1]*!"], "-", "\u0e01 " + "1a" * 400 + " 1a1! 2 1a1", "pp 1:805,809 0:810,811"),
    (["(?<!\\w)\\d\\b", "\\d[a1]*!"], "-", "\u0e01 " + "1a" * 40000 + " 2", "pp 0:80005,80006"),
    (["(?<!\\w)[ab1]+!", "a1b"], "-", "\u0e01 x" + "1a" * 500 + "1b" + "1a" * 500 + "!x", "pp 1:1004,1007"),
    (["[ab1]+1(?!\\w)", "a1b"], "-", "\u0e01 x" + "1a" * 500 + "1b" + "1a" * 500 + "1x", "pp 1:1004,1007"),
    # An empty match where the last one ended is passed over, as the set's
    # iteration does, not answered by a later pattern at the same start;
    # alike however much was read before (a long tail after "-12c" makes
    # the rejected candidates be answered by one search from them on).
    (["-", "\\d*\\b", "\\d+c"], "-", "a -12c", "ppp 1:0,0 1:1,1 0:2,3 2:4,6"),
    (["-", "\\d*\\b", "\\d+c"], "-", "\u0e01 -12c", "ppp 1:0,0 1:3,3 0:4,5 2:6,8"),
    (["\\b[A-Z]?", "\\w+"], "-", "\u0e20\u0e32\u0e29\u0e32 Z1", "pp 0:0,0 0:3,3 0:6,6 0:9,9 0:12,12 0:13,14 1:14,15"),
    (["\\p{L}+", "\\bx*\\b", "[^ ]{2}"], "-", "\u0e20\u0e32\u0e29\u0e32 x1b2", "ppp 0:0,12 0:13,14 2:14,16 1:17,17"),
    # Every later pattern is asked at a refused start (the anchored answers
    # past their allowance are in the C++ tests), from the refused one on.
    (["\\b\\d", "\\d[a1]*!", "\\d"], "-", "\u0e01 " + "a1" * 30,
     "ppp " + " ".join(f"2:{i},{i + 1}" for i in range(5, 64, 2))),
    (["\\b[A-Z]\\b", "\\b[A-Z]", "[A-Z]\\b"], "-", "\u0e20\u0e32\u0e29\u0e32 \u203fA\u00bd", "ppp 2:16,17"),
    (["\\b[\\d\u00bd]+?\\b", "\\d", "\\w"], "-", "\u0e01 \u00bd1\u00bd2\u00bd3 ", "ppp 2:0,3 0:4,6 0:6,7 0:7,9 0:9,10 0:10,12 0:12,13"),
    *[(["\\d\\b", "\\d[-a1c2]*!", "-", "\\d*\\b", "\\d+c"], "-", "\u0e01 " + "1a" * 50 + "-12c" + "1a" * tail,
       f"ppppp 3:0,0 3:3,3 3:4,4 2:104,105 4:106,108 3:{108 + 2 * tail},{108 + 2 * tail}") for tail in (20, 20000)],
    # A match inside a long candidate rejected within the span of many
    # earlier ones (each reads on to the "!" at the end) is still found.
    (["\\b[ab1]+!", "a1b"], "-", "\u0e01 x" + "1a" * 500 + "1b" + "1a" * 500 + "!x", "pp 1:1004,1007"),
    # Segments hold no edge between ASCII letters and an apostrophe, where
    # the word-character rule puts two.
    (["\\w+\\b"], "-", "can't \u4e2d", "p 0:4,5 0:6,9"),
    (["\\b\\w\\b", "\\w+!"], "-", "can't \u4e2d ab!", "pp 0:6,9 1:10,13"),
    (["\\w+\\b"], "-", "\u4e2d\u6587_ ", "p 0:0,6"),
    (["\\w+"], "w", "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22 ab", "p 0:0,21 0:22,24"),
    # Inner boundaries without edge flags, and conditioned patterns whose
    # end the edges and the look-ahead choose.
    (["(?i)\\b\\w+"], "-", " \u4e2d xA.x", "c 0:1,4 0:5,7"),
    (["(?<![A-Z])\\w+\\b"], "-", "ab\u4e2d\u6587_ cd", "c 0:0,8 0:10,12"),
    (["\\b\\d", "\\w+\\b(?=[.!] )"], "-", "\u4e2d\u6587. 12", "pc 1:0,6 0:8,9"),
    # The backtracking engine's \b and \B follow the segmentation too: a
    # look-behind of two characters, look-around inside a repetition, an
    # inner \B after look-around; and an inner \B the linear-time engine
    # checks.
    (["(?<=: )\\w+\\b"], "-", ": \u4e2d\u6587_ ", "c 0:2,8"),
    (["(?:\\w(?!_))+\\b"], "-", "\u4e2d\u6587_ ", "f 0:0,3"),
    (["\\w(?!_)\\B\\w"], "-", "\u4e2d\u6587 ab", "f 0:7,9"),
    (["(?<=\\d )\\w\\B\\w+"], "-", "1 \u4e2d\u6587 2 ab", "c 0:11,13"),
    # "(?<!\\w)" and "(?!\\w)" test the character beside the match, not the
    # segmentation's edge; with whole words the edge is asked too.
    (["(?<!\\w)_"], "-", "\u4e2d\u6587_ \u4e2d _", "p 0:12,13"),
    (["_(?!\\w)"], "-", "_\u4e2d\u6587 _ ", "p 0:8,9"),
    (["(?<!\\w)\\w+"], "w", "ab\u4e2d\u6587_ x", "p 0:0,8 0:10,11"),
    (["(?<!\\w)\\w"], "w", "x\u4e2d", "p 0:0,1"),
    # A candidate refused so is no match of its pattern there: a later one
    # may match at the same start.
    (["(?<!\\w)\\p{L}+\\b", "[^ \\d]+\\b"], "-", "1\u4e2d. ab", "pp 1:1,4 0:6,8"),
    (["(?<=: )\\d", "(?<!\\w)\\w\\b"], "-", "\u4e2d\u6587 : 1 x\u4e2d", "cp 1:0,3 1:9,10 1:11,12"),
    # Look-arounds after the core tested one offset at a time, their \b
    # following the segmentation; a look-behind that fails along a run.
    (["\\w+(?=\\s)(?<!a)"], "-", "\u4e2d\u6587 ab \u6587a \u4e2d_ ", "c 0:0,6 0:7,9 0:15,19"),
    (["\\w+(?=\\W\\s\\b(?!\\d))"], "-", "\u4e2d\u6587. 1\u6587. ab. x", "c 0:8,12 0:14,16"),
    (["(?<=x)\\w+\\b"], "-", "\u4e2d " + "1a" * 40 + " x\u6587a", "c 0:86,90"),
    (["(?<=a)\\d[a1]*(?=\\.(?!x)|!!)"], "-", "\u0e01 a" + "1a" * 40 + " a1.", "c 0:87,88"),
    # A written (?<!\w) holds after a non-word character inside a segment
    # ("ab:Ab", "doe" after "john."), where no segment edge lies: a
    # candidate whose end fails its \B still finds its shorter end there.
    (["(?<!\\w)\\w+\\B"], "-", "ab:Ab \ud55c.", "c 0:0,2 0:3,4"),
    (["(?<!\\w)\\w+\\B"], "-", "\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22ab:Ab \ud55c.", "c 0:0,23 0:24,25"),
    # A backtracking check whose lazy core reaches its \\b past the first
    # window it reads.
    (["(?i)(?<!a)b\\w+?\\b"], "-", "\u0e01 b" + "a" * 300 + " x", "f 0:4,305"),
    (["(?<!\\w)\\p{L}+\\B", "(?<!a)[\\w-]+"], "-", "no. 12.5.\u00dcA-1john.doe.: \u6587 b.\u00dc\u00df",
     "cc 0:0,1 1:1,2 1:4,6 1:7,8 0:9,11 1:11,18 0:19,21 1:21,22 1:25,28 0:29,30 0:31,33 1:33,35"),
]


@pytest.mark.parametrize("patterns, flags, text, expected", SEGMENTED_CASES)
def test_regex_set_cases_on_segmented_text(set_probe, patterns, flags, text, expected):
    assert set_probe.ask("set", flags, patterns, text) == expected
    assert set_probe.ask("set", flags + "L", patterns, text) == expected
    sources = expected.split(" ")[0]
    assert expected.split(" ", 1)[1] == regex_set_oracle.expected_matches(patterns, flags, text, sources)
