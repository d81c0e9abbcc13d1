"""Documentation strings and text signatures of every callable, byte for byte."""

import inspect

import pytest

import surface_model
import velkor_anonymize._native as native
from surface_model import (ALL_CALLABLES, CONSTRUCTOR, METHODS_BY_CLASS, MODULE_FUNCTIONS,
                           PREPARED_SEARCH_METHODS, PLAN_METHODS, SESSION_METHODS)


def resolve(c):
    return surface_model.resolve(c, native)


def test_counts():
    assert len(MODULE_FUNCTIONS) == 20
    assert len(PREPARED_SEARCH_METHODS) == 20
    assert len(SESSION_METHODS) == 14
    assert len(PLAN_METHODS) == 2
    assert len(ALL_CALLABLES) == 57


@pytest.mark.parametrize("owner", sorted(METHODS_BY_CLASS))
def test_method_tables_in_order(owner):
    cls = getattr(native, owner)
    defined = [name for name, value in vars(cls).items()
               if not name.startswith("__")]
    assert defined == [m.name for m in METHODS_BY_CLASS[owner]]


@pytest.mark.parametrize("c", ALL_CALLABLES, ids=lambda c: c.full_name)
def test_text_signature(c):
    obj = resolve(c)
    assert obj.__text_signature__ == c.signature_line


@pytest.mark.parametrize("c", ALL_CALLABLES, ids=lambda c: c.full_name)
def test_documentation_body(c):
    obj = resolve(c)
    if c.kind == "constructor":
        # A heap type keeps the documentation after its signature block.
        assert obj.__doc__ == ""
    else:
        assert obj.__doc__ == (c.body or None)


@pytest.mark.parametrize("c", ALL_CALLABLES, ids=lambda c: c.full_name)
def test_inspect_signature(c):
    sig = inspect.signature(resolve(c))
    params = list(sig.parameters.values())
    if c.kind == "method":
        assert params[0].name == "self"
        params = params[1:]
    assert [p.name for p in params] == [p.name for p in c.params]
    for actual, expected in zip(params, c.params):
        assert actual.kind is inspect.Parameter.POSITIONAL_OR_KEYWORD
        if expected.default_none:
            assert actual.default is None
        else:
            assert actual.default is inspect.Parameter.empty


@pytest.mark.parametrize("c", ALL_CALLABLES, ids=lambda c: c.full_name)
def test_raw_documentation_string(c):
    # The signature line joined with the body is the callable's whole doc:
    # rebuild it from what the interpreter exposes.
    obj = resolve(c)
    shown = "PreparedSearch" if c.kind == "constructor" else obj.__name__
    rebuilt = shown + obj.__text_signature__ + "\n--\n\n" + (obj.__doc__ or "")
    assert rebuilt == c.doc


def test_static_methods_are_static():
    for c in PREPARED_SEARCH_METHODS:
        raw = native.PreparedSearch.__dict__[c.name]
        assert isinstance(raw, staticmethod) == (c.kind == "static"), c.name
