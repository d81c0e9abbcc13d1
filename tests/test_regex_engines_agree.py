"""Property test: the linear-time engine and the backtracking engine (PCRE2
behind the dialect printer) read the same pattern alike. For generated
patterns of the dialect both engines run, every match of a search through
the text is the same in both.

The linear-time engine is driven through vk_regex_probe, the backtracking
engine through vk_backtrack_probe (both built with the C++ tests); each
prints the spans of every non-overlapping match under the same iteration
rule. Unbounded repetitions of sub-patterns that can match empty are not
generated: there an NFA engine orders empty iterations differently from a
backtracking one, as RE2 and Rust regex do.
"""

import pytest
from hypothesis import HealthCheck, example, given, settings
from hypothesis import strategies as st

from regex_probes import BACKTRACK_PROBE, REGEX_PROBE, running
from sweeps import examples


@pytest.fixture(scope="module")
def probes():
    with running(REGEX_PROBE, BACKTRACK_PROBE) as both:
        yield both


# Texts mix ASCII, Latin letters with case orbits beyond ASCII (K/k/Kelvin
# sign, s/long s, ß/ẞ), a combining mark (a word character), digits of
# another script, CJK and an astral symbol.
ALPHABET = ["a", "b", "c", "A", "B", "k", "K", "\u212a", "s", "\u017f", "1", "2", " ", "\n", "-", "_", ".",
            "é", "É", "ß", "ẞ", "\u0301", "中", "٣", "\U0001F600"]

LITERALS = ["a", "b", "c", "A", "k", "s", "1", " ", "é", "ß", "中", "\\-", "\\.", "\\n", "\\x41", "\\u00e9",
            "\\x{1F600}", "\\ ", "_", "-"]
CLASSES = ["[ab]", "[^a]", "[a-c]", "[^\\n ]", "\\d", "\\D", "\\w", "\\W", "\\s", "\\S", ".", "[\\w-]", "[é中]",
           "\\p{L}", "\\p{Lu}", "\\p{Ll}", "\\p{N}", "\\P{L}", "\\pL", "[\\p{L}\\d]", "[\\w&&\\p{N}]", "[a-c~~b-d]",
           "[\\p{L}--\\p{Lu}]", "[[:alpha:]0-9]", "[^[:^digit:]]", "[a[^\\W_]]", "[]a]", "[-a]", "[[:punct:]]",
           "(?-u:\\w)", "(?-u:\\d)", "(?-u:\\s)", "[^\\w.]", "[\\x{1F600}-\\x{1F64F}]", "\\p{^Lu}", "[k\\x{212A}]"]
ASSERTIONS = ["\\b", "\\B", "^", "$", "\\A", "\\z", "(?-u:\\b)", "(?-u:\\B)", "(?m:^)", "(?m:$)"]
OPENERS = ["(", "(?:", "(?P<", "(?<", "(?i:", "(?-i:", "(?s:", "(?m:", "(?U:", "(?-u:", "(?i-u:", "(?is:"]
ASSERTION_SET = set(ASSERTIONS)


def node(draw, depth, groups):
    kind = draw(st.integers(0, 9 if depth < 2 else 6))
    if kind <= 2:
        return draw(st.sampled_from(LITERALS)), False
    if kind <= 4:
        return draw(st.sampled_from(CLASSES)), False
    if kind <= 6:
        return draw(st.sampled_from(ASSERTIONS)), True
    branches = [concat(draw, depth + 1, groups) for _ in range(draw(st.integers(1, 3)))]
    body = "|".join(b[0] for b in branches)
    nullable = any(b[1] for b in branches)
    opener = draw(st.sampled_from(OPENERS))
    if opener in ("(?P<", "(?<"):
        groups[0] += 1
        return f"{opener}g{groups[0]}>{body})", nullable
    return f"{opener}{body})", nullable


def quantified(draw, depth, groups):
    text, nullable = node(draw, depth, groups)
    if text in ASSERTION_SET:
        return text, True
    optional = ["?", "??", "{0}", "{0,0}"]
    counted = ["{2}", "{1,2}", "{0,2}", "{1,3}?", "{0,1}?"]
    unbounded = ["*", "+", "*?", "+?", "{2,}", "{1,}?"]
    q = draw(st.sampled_from([""] * 4 + optional + ([] if nullable else counted + unbounded)))
    if q == "":
        return text, nullable
    return text + q, nullable or q[0] in "?*" or q.startswith("{0")


def concat(draw, depth, groups):
    parts = [quantified(draw, depth, groups) for _ in range(draw(st.integers(1, 3)))]
    return "".join(p[0] for p in parts), all(p[1] for p in parts)


@st.composite
def patterns(draw):
    text, _ = concat(draw, 0, [0])
    return text, draw(st.sampled_from(["", "", "i", "m", "s", "U", "im", "is"]))


texts = st.lists(st.sampled_from(ALPHABET), max_size=14).map("".join)


def assert_agree(probes, pattern, flags, text):
    linear, backtracking = probes
    a = linear.ask("all", flags, [pattern], text)
    if a.startswith("ERR"):
        return  # the linear-time engine refuses it (size or nesting limits)
    b = backtracking.ask("all", flags, [pattern], text)
    if b == "LIMIT" or b.startswith("ERR"):
        return  # the backtracking engine gave up on this text, or refuses the pattern (tested apart)
    assert a == b, (pattern, flags, text)


@settings(max_examples=examples(1500), deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(patterns(), texts)
# Boundaries next to non-ASCII text under an ASCII rule, repetitions that
# remove a group, case orbits beyond ASCII, the combining mark as a word
# character.
@example(("(?-u:\\b)a", ""), "éa")
@example(("a(?-u:\\B)", ""), "aé")
@example(("(a){0}b", ""), "xb")
@example(("(?:ab){0,0}c", ""), "abc")
@example(("(a|\\Aa){0}b", ""), "ab")
@example(("k", "i"), "\u212aK")
@example(("\\w+", ""), "e\u0301x y")
@example(("a\\b", ""), "a\u0301")
@example(("ß", "i"), "ẞss")
@example(("(?m:$)", ""), "a\n")
def test_every_match_agrees(probes, case, text):
    pattern, flags = case
    assert_agree(probes, pattern, flags, text)


# Patterns the linear-time engine compiles are compiled by the backtracking
# engine too: its printer refuses nothing of the shared dialect.
@settings(max_examples=examples(300), deadline=None, suppress_health_check=[HealthCheck.too_slow])
@given(patterns())
def test_the_backtracking_engine_accepts_every_pattern_the_linear_engine_accepts(probes, case):
    pattern, flags = case
    linear, backtracking = probes
    if not linear.ask("all", flags, [pattern], "").startswith("ERR"):
        assert not backtracking.ask("all", flags, [pattern], "").startswith("ERR"), (pattern, flags)
