"""deanonymise, normalize_for_search and native_package_version."""

import pytest
from hypothesis import given, strategies as st

import velkor_anonymize._native as native

deanonymise = native.deanonymise
normalize_for_search = native.normalize_for_search


@pytest.mark.parametrize(
    "text, mapping, expected",
    [
        ("P1 met P1", [], "P1 met P1"),
        ("P1 met P1", (), "P1 met P1"),
        ("P1 met P1", [("P1", "Ann")], "Ann met Ann"),
        ("P1", [("P1", "A"), ("P1", "B")], "A"),
        ("P_10", [("P_1", "A"), ("P_10", "B")], "A0"),
        ("P_10", [("P_10", "B"), ("P_1", "A")], "B"),
        ("X", [("X", "Y"), ("Y", "Z")], "Z"),
        ("X", [("Y", "Z"), ("X", "Y")], "Y"),
        ("aaa", [("aa", "b")], "ba"),
        ("a", [("a", "aa")], "aa"),
        ("ab", [("", "-")], "-a-b-"),
        ("", [("", "-")], "-"),
        ("é中😀", [("", "|")], "|é|中|😀|"),
        ("[P]", [("[P]", "[P]")], "[P]"),
        ("p1 P1", [("P1", "x")], "p1 x"),
        ("Ä[PERSON_1]ö", [("[PERSON_1]", "Zoë")], "ÄZoëö"),
        ("x", [("é", "e")], "x"),
    ],
)
def test_deanonymise_entry_by_entry(text, mapping, expected):
    result = deanonymise(text, mapping)
    assert result == expected
    assert type(result) is str


def test_deanonymise_keywords_and_new_string():
    text = "unchanged"
    result = deanonymise(redaction_map=[], redacted_text=text)
    assert result == text


class TupleSub(tuple):
    pass


class StrSub(str):
    pass


def test_deanonymise_accepts_subclasses():
    assert deanonymise(StrSub("a1"), [TupleSub((StrSub("1"), "b"))]) == "ab"


class CustomSequence:
    """Indexable but not registered as a collections.abc.Sequence."""

    def __len__(self):
        return 1

    def __getitem__(self, i):
        if i:
            raise IndexError
        return ("a", "b")


def _registered_sequence():
    import collections.abc

    class Registered(CustomSequence, collections.abc.Sequence):
        pass

    return Registered()


def test_deanonymise_takes_any_registered_sequence():
    assert deanonymise("a", _registered_sequence()) == "b"


class FailingIteration(list):
    def __iter__(self):
        raise KeyError("boom")


@pytest.mark.parametrize(
    "mapping, error, message",
    [
        ("ab", TypeError, None),
        ({"a": "b"}, TypeError, "'dict' object is not an instance of 'Sequence'"),
        ({("a", "b")}, TypeError, "'set' object is not an instance of 'Sequence'"),
        ((p for p in [("a", "b")]), TypeError, "'generator' object is not an instance of 'Sequence'"),
        (iter([("a", "b")]), TypeError, "object is not an instance of 'Sequence'"),
        (CustomSequence(), TypeError, "'CustomSequence' object is not an instance of 'Sequence'"),
        ([["a", "b"]], TypeError, "'list' object is not an instance of 'tuple'"),
        ([("a", "b", "c")], ValueError, "expected tuple of length 2, but got tuple of length 3"),
        ([("a",)], ValueError, "expected tuple of length 2, but got tuple of length 1"),
        ([()], ValueError, "expected tuple of length 2, but got tuple of length 0"),
        ([("a", 1)], TypeError, "'int' object is not an instance of 'str'"),
        ((("a", None),), TypeError, "'None' is not an instance of 'str'"),
        ([(b"a", "b")], TypeError, "'bytes' object is not an instance of 'str'"),
        ([("a", "\ud800")], UnicodeEncodeError, None),
        (None, TypeError, "'None' is not an instance of 'Sequence'"),
        (5, TypeError, "'int' object is not an instance of 'Sequence'"),
        (FailingIteration([("a", "b")]), KeyError, None),
        ([("a", "b"), 3], TypeError, "'int' object is not an instance of 'tuple'"),
    ],
)
def test_deanonymise_rejects_bad_maps_with_a_note(mapping, error, message):
    with pytest.raises(error) as info:
        deanonymise("text", mapping)
    if message is not None:
        assert message in str(info.value)
    assert info.value.__notes__ == ["while processing 'redaction_map'"]


@pytest.mark.parametrize(
    "text, error",
    [(None, TypeError), (b"x", TypeError), (1, TypeError), ("\udfff", UnicodeEncodeError)],
)
def test_deanonymise_checks_the_text_first(text, error):
    # The text is converted before the map, so a bad map is never looked at.
    with pytest.raises(error) as info:
        deanonymise(text, {"not": "a sequence"})
    assert info.value.__notes__ == ["while processing 'redacted_text'"]


def test_deanonymise_unallocatable_result_is_memory_error():
    # 10**7 occurrences of a 10**8-byte original: 10**15 bytes, beyond the
    # address space, so no allocator hands them out even when it overcommits.
    with pytest.raises(MemoryError):
        deanonymise("y" * 10**7, [("y", "z" * 10**8)])


@pytest.mark.parametrize(
    "text, expected",
    [
        ("", ""),
        ("plain ASCII - \"quoted\"", "plain ASCII - \"quoted\""),
        ("a\u00a0b\u2014c\u201cd\u201d", 'a b-c"d"'),
        ("\u2007\u202f\u2013", "  -"),
        ("a\u2014b", "a-b"),
        ("\u2018\u2019\u2012\u2009\u2015", "\u2018\u2019\u2012\u2009\u2015"),
        ("Zürich\u00a0\u2013\u00a0Genève 😀", "Zürich - Genève 😀"),
    ],
)
def test_normalize_for_search(text, expected):
    result = normalize_for_search(text)
    assert result == expected
    assert len(result) == len(text)


FOLDS = str.maketrans(
    {
        "\u00a0": " ",
        "\u2007": " ",
        "\u202f": " ",
        "\u2013": "-",
        "\u2014": "-",
        "\u201c": '"',
        "\u201d": '"',
    }
)

interesting = st.sampled_from(list("\u00a0\u2007\u202f\u2013\u2014\u201c\u201d\u2018\u2019\u2012\u00a1\u2006\u202e ab-\""))
texts = st.lists(st.one_of(interesting, st.characters(blacklist_categories=("Cs",))), max_size=40).map("".join)


@given(texts)
def test_normalize_for_search_matches_a_code_point_reference(text):
    assert normalize_for_search(text) == text.translate(FOLDS)


@given(st.text(alphabet=st.characters(blacklist_categories=("Cs",)), max_size=30),
       st.lists(st.tuples(st.text(max_size=3, alphabet="ab\u00e9"), st.text(max_size=3, alphabet="abx\u00e9")), max_size=4))
def test_deanonymise_matches_str_replace(text, mapping):
    expected = text
    for placeholder, original in mapping:
        expected = expected.replace(placeholder, original)
    assert deanonymise(text, mapping) == expected


@pytest.mark.parametrize("value", [None, b"x", 3, ["a"], "\ud800"])
def test_normalize_for_search_rejects_non_text(value):
    with pytest.raises((TypeError, UnicodeEncodeError)) as info:
        normalize_for_search(value)
    assert info.value.__notes__ == ["while processing 'text'"]
