"""Module start-up and the class registry: names, order, types and their flags."""

import importlib
import json
import subprocess
import sys
import textwrap

import pytest

import velkor_anonymize._native as native

CLASSES = [
    "PreparedSearch",
    "PreparedRedactionSession",
    "PreparedSessionRedactionPlan",
    "StaticRedactionResult",
    "RedactionResult",
    "RedactionEntry",
    "OperatorEntry",
    "PipelineEntity",
]

FUNCTIONS = [
    "convert_external_detection_batch",
    "external_detection_limits_json",
    "redact_static_entities_json",
    "redact_static_entities_result_stream_json",
    "prepare_static_search_artifacts_bytes",
    "prepare_static_search_package_bytes",
    "prepare_static_search_compressed_package_bytes",
    "assemble_static_search_config_json",
    "assemble_static_search_package_bytes",
    "assemble_static_search_compressed_package_bytes",
    "redact_static_entities_diagnostics_json",
    "redact_static_entities_summary_diagnostics_json",
    "normalize_for_search",
    "deanonymise",
    "native_package_version",
    "extract_docx_text_json",
    "inspect_pdf_json",
    "rewrite_pdf_raster_from_detections_json",
    "rewrite_docx_text_native",
    "plan_docx_restoration_json",
]

# Type flags of the interpreter.
TPFLAGS_HAVE_GC = 1 << 14
TPFLAGS_BASETYPE = 1 << 10
TPFLAGS_DISALLOW_INSTANTIATION = 1 << 7


def test_all_lists_classes_then_functions_in_registration_order():
    assert native.__all__ == CLASSES + FUNCTIONS
    assert len(native.__all__) == 28


def test_module_doc_is_the_empty_string():
    assert native.__doc__ == ""


def test_public_names_are_the_attributes():
    for name in native.__all__:
        assert getattr(native, name).__name__ == name
    public = {n for n in dir(native) if not n.startswith("_")}
    assert public == set(CLASSES + FUNCTIONS)


def test_functions_belong_to_the_module():
    for name in FUNCTIONS:
        function = getattr(native, name)
        assert function.__module__ == "velkor_anonymize._native"
        assert function.__self__ is native


@pytest.mark.parametrize("name", CLASSES)
def test_class_identity(name):
    cls = getattr(native, name)
    assert cls.__module__ == "builtins"
    assert cls.__name__ == name
    assert cls.__qualname__ == name
    assert cls.__bases__ == (object,)


@pytest.mark.parametrize("name", CLASSES)
def test_classes_cannot_be_subclassed(name):
    cls = getattr(native, name)
    assert not cls.__flags__ & TPFLAGS_BASETYPE
    with pytest.raises(TypeError):
        type("Sub", (cls,), {})


@pytest.mark.parametrize("name", CLASSES)
def test_instances_have_no_dict_weakref_or_gc(name):
    cls = getattr(native, name)
    assert cls.__dictoffset__ == 0
    assert cls.__weakrefoffset__ == 0
    assert not cls.__flags__ & TPFLAGS_HAVE_GC
    assert "__dict__" not in dir(cls)
    assert "__weakref__" not in dir(cls)


@pytest.mark.parametrize("name", CLASSES[1:])
def test_only_prepared_search_is_callable(name):
    cls = getattr(native, name)
    assert cls.__flags__ & TPFLAGS_DISALLOW_INSTANTIATION
    with pytest.raises(TypeError):
        cls()
    with pytest.raises(TypeError):
        cls("x")


def test_prepared_search_has_a_constructor():
    assert not native.PreparedSearch.__flags__ & TPFLAGS_DISALLOW_INSTANTIATION


@pytest.mark.parametrize("name", CLASSES)
def test_no_special_methods_of_their_own(name):
    cls = getattr(native, name)
    specials = {k for k in vars(cls) if k.startswith("__")}
    expected = {"__doc__", "__module__"}
    if name == "PreparedSearch":
        expected.add("__new__")
    assert specials == expected
    for special in ("__repr__", "__eq__", "__hash__", "__lt__", "__init__", "__getattribute__"):
        assert getattr(cls, special) is getattr(object, special), special


def test_reimport_shares_the_type_objects():
    before = {name: getattr(native, name) for name in CLASSES}
    saved = sys.modules.pop("velkor_anonymize._native")
    try:
        fresh = importlib.import_module("velkor_anonymize._native")
        assert fresh is not saved
        for name in CLASSES:
            assert getattr(fresh, name) is before[name]
        assert fresh.__all__ == CLASSES + FUNCTIONS
        assert fresh.__all__ is not saved.__all__
        assert fresh.deanonymise is not saved.deanonymise
        assert fresh.deanonymise.__self__ is fresh
    finally:
        sys.modules["velkor_anonymize._native"] = saved


def test_native_package_version():
    assert native.native_package_version() == "2.9.1"
    assert native.native_package_version() == "2.9.1"
    with pytest.raises(TypeError):
        native.native_package_version(1)
    with pytest.raises(TypeError):
        native.native_package_version(x=1)


def run_in_sub_interpreter(script):
    """Runs `script` in a new sub-interpreter sharing the main GIL and returns
    the text of the exception it ended with, or None. CPython's private module
    for this is _xxsubinterpreters up to 3.12 (a failure raises RunFailedError)
    and _interpreters from 3.13 on (run_string returns the failure); a legacy
    interpreter there keeps the import machinery's own per-GIL check out of the
    way, so the refusal seen is the module's."""
    try:
        import _interpreters as interpreters
        interpreter = interpreters.create("legacy")
    except ImportError:
        import _xxsubinterpreters as interpreters
        interpreter = interpreters.create()
    try:
        try:
            failure = interpreters.run_string(interpreter, script)
        except getattr(interpreters, "RunFailedError", ()) as exc:
            return str(exc)
        return None if failure is None else str(getattr(failure, "msg", failure))
    finally:
        interpreters.destroy(interpreter)


def test_sub_interpreters_are_refused():
    # The class types belong to the main interpreter for the life of the process.
    assert run_in_sub_interpreter("import json") is None
    failure = run_in_sub_interpreter("import velkor_anonymize._native")
    assert failure is not None and "only be loaded in the main interpreter" in failure, failure
    assert native.native_package_version() == "2.9.1"


# Replacing a class's __new__ lets object.__new__ hand out zero-filled
# instances whose payload was never constructed. Run in a child process: the
# change would stay on the process-wide classes.
UNCONSTRUCTED_SCRIPT = textwrap.dedent("""
    import json
    import velkor_anonymize._native as native

    def make(cls):
        cls.__new__ = staticmethod(lambda c, *a, **k: object.__new__(c))
        return cls("{}") if cls is native.PreparedSearch else cls()

    def outcome(call):
        try:
            call()
        except BaseException as exc:
            return [type(exc).__name__, isinstance(exc, Exception), str(exc)]
        return None

    search = make(native.PreparedSearch)
    session = make(native.PreparedRedactionSession)
    entry = make(native.RedactionEntry)
    result = make(native.StaticRedactionResult)
    entity = make(native.PipelineEntity)
    print(json.dumps([
        outcome(search.prepare_diagnostics_json),
        outcome(lambda: search.redact_static_entities("text", None)),
        outcome(lambda: session.restore_text("text")),
        outcome(lambda: entry.placeholder),
        outcome(lambda: result.resolved_entities),
        outcome(lambda: entity.score),
    ]))
    del search, session, entry, result, entity
""")


def test_instances_not_made_by_the_module_are_refused(tmp_path):
    # Run outside the source tree, whose package folder has no compiled module.
    child = subprocess.run([sys.executable, "-c", UNCONSTRUCTED_SCRIPT], capture_output=True,
                           text=True, timeout=120, cwd=tmp_path)
    assert child.returncode == 0, child.stderr
    outcomes = json.loads(child.stdout)
    names = ["PreparedSearch", "PreparedSearch", "PreparedRedactionSession", "RedactionEntry",
             "StaticRedactionResult", "PipelineEntity"]
    for outcome, name in zip(outcomes, names):
        assert outcome == ["PanicException", False,
                           f"instance of `{name}` was not created by the module"]
