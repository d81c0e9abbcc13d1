"""The layers check (scripts/check_layers.py) over small source trees: each
tree is a root CMakeLists.txt and folders of libraries whose sources include
each other's headers."""
import importlib.util
import textwrap
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parent.parent / "scripts" / "check_layers.py"
spec = importlib.util.spec_from_file_location("check_layers", SCRIPT)
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)


def make_tree(root: Path, folders: dict[str, str], sources: dict[str, str]) -> "check_layers.Tree":
    """folders: folder -> its CMakeLists.txt; sources: path -> text."""
    (root / "CMakeLists.txt").write_text(
        "set(DIRS " + " ".join(folders) + ")\nforeach(d IN LISTS DIRS)\n  add_subdirectory(${d})\nendforeach()\n")
    for folder, cmake in folders.items():
        (root / folder).mkdir(parents=True, exist_ok=True)
        (root / folder / "CMakeLists.txt").write_text(textwrap.dedent(cmake))
    for path, text in sources.items():
        (root / path).parent.mkdir(parents=True, exist_ok=True)
        (root / path).write_text(text)
    return check_layers.Tree(root)


LIB_A = "add_library(lib_a STATIC src/a.cpp)\n"
LIB_B = "add_library(lib_b STATIC src/b.cpp)\n"
SOURCES = {
    "a/src/a.cpp": "#include <vk/a/a.hpp>\n",
    "b/src/b.cpp": "#include <vk/b/b.hpp>\n#include <vk/a/a.hpp>\n",
}

CASES = [
    # (name, folder a's CMake, folder b's CMake, extra sources, expected problem or None)
    ("b above a", LIB_A, LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n", {}, None),
    ("links both ways", LIB_A + "target_link_libraries(lib_a PRIVATE lib_b)\n",
     LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n", {}, "link cycle"),
    ("a link named only when it exists",
     LIB_A + "target_link_libraries(lib_a PUBLIC $<TARGET_NAME_IF_EXISTS:lib_b>)\n",
     LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n", {}, "link cycle"),
    ("a link made in a loop",
     LIB_A + "foreach(x IN ITEMS lib_b)\n  target_link_libraries(lib_a PUBLIC ${x})\nendforeach()\n",
     LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n", {}, "link cycle"),
    ("a header used from below", LIB_A, LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n",
     {"a/src/a.cpp": "#include <vk/a/a.hpp>\n#include <vk/b/b.hpp>\n"}, "include cycle"),
    ("a header used from below, without links", LIB_A, LIB_B,
     {"a/src/a.cpp": "#include <vk/a/a.hpp>\n#include <vk/b/b.hpp>\n"}, "include cycle"),
    ("repeated links instead of layers", LIB_A,
     LIB_B + "set_property(TARGET lib_b PROPERTY LINK_INTERFACE_MULTIPLICITY 3)\n", {},
     "LINK_INTERFACE_MULTIPLICITY"),
    ("a commented-out link", LIB_A + "# target_link_libraries(lib_a PUBLIC lib_b)\n",
     LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n", {}, None),
    ("a link made only in one configuration",
     LIB_A + "target_link_libraries(lib_a PRIVATE $<$<CONFIG:Debug>:$<LINK_ONLY:lib_b>>)\n",
     LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n", {}, "link cycle"),
    ("a link through an alias", LIB_A + "target_link_libraries(lib_a PRIVATE ns::b)\n",
     LIB_B + "add_library(ns::b ALIAS lib_b)\ntarget_link_libraries(lib_b PUBLIC lib_a)\n", {}, "link cycle"),
    ("a link through an object library",
     LIB_A + "add_library(lib_o OBJECT src/o.cpp)\ntarget_link_libraries(lib_o PUBLIC lib_b)\n"
     "target_link_libraries(lib_a PRIVATE lib_o)\n",
     LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n", {"a/src/o.cpp": ""}, "link cycle"),
    ("links held in a list variable",
     LIB_A + "set(DEPS lib_c lib_b)\ntarget_link_libraries(lib_a PUBLIC ${DEPS})\n",
     LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n", {}, "link cycle"),
    ("a header used from below through a private header", LIB_A,
     LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n",
     {"a/src/a.cpp": '#include <vk/a/a.hpp>\n#include "detail.hpp"\n',
      "a/src/detail.hpp": "#include <vk/b/b.hpp>\n"}, "include cycle"),
    ("links appended to a list",
     LIB_A + "set(DEPS lib_c)\nlist(APPEND DEPS lib_b)\ntarget_link_libraries(lib_a PUBLIC ${DEPS})\n",
     LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n", {}, "link cycle"),
    # What the reader cannot follow fails the check instead of leaving
    # libraries, links or includes unseen.
    ("a folder no add_subdirectory reaches", LIB_A, LIB_B,
     {"c/CMakeLists.txt": "add_library(lib_c STATIC src/c.cpp)\n"}, "c/CMakeLists.txt: not reached"),
    ("a folder without a CMakeLists.txt", LIB_A + "add_subdirectory(gone)\n", LIB_B, {},
     "add_subdirectory(gone) names no folder"),
    ("a source that is not there", "add_library(lib_a STATIC src/a.cpp src/gone.cpp)\n", LIB_B, {},
     "source src/gone.cpp of lib_a is not there"),
    ("a generated source", "add_library(lib_a STATIC src/a.cpp ${CMAKE_CURRENT_BINARY_DIR}/made.cpp)\n",
     LIB_B, {}, None),
]


WIRING_CASES = [
    # A detector linking a helper that links the prepared search pulls the
    # wiring under the stages again.
    ("a helper linking the wiring", "", "target_link_libraries(lib_a PUBLIC vk_prepared)\n",
     "vk_core_x links vk_prepared, which sits above it"),
    # A detector reaching the wiring's header through a helper's header, with
    # no link (inline code, types): it no longer builds without the wiring.
    ("a helper's header including the wiring's", "#include <vk/a/a.hpp>\n", "",
     "vk_core_x includes the headers of vk_prepared, which sits above it"),
]


@pytest.mark.parametrize("name,core_source,a_links,expected", WIRING_CASES, ids=[c[0] for c in WIRING_CASES])
def test_stages_never_reach_the_wiring(tmp_path, name, core_source, a_links, expected):
    tree = make_tree(
        tmp_path,
        {"anonymize-core": "add_library(vk_core_x STATIC src/x.cpp)\ntarget_link_libraries(vk_core_x PUBLIC lib_a)\n",
         "a": LIB_A + a_links,
         "prepared": "add_library(vk_prepared STATIC src/p.cpp)\n"},
        {"anonymize-core/src/x.cpp": core_source, "a/src/a.cpp": "#include <vk/a/a.hpp>\n",
         "a/include/vk/a/a.hpp": "#include <vk/prepared/p.hpp>\n",
         "prepared/src/p.cpp": "#include <vk/prepared/p.hpp>\n"})
    assert check_layers.problems(tree) == [expected]


@pytest.mark.parametrize("name,cmake_a,cmake_b,extra,expected", CASES, ids=[c[0] for c in CASES])
def test_problems(tmp_path, name, cmake_a, cmake_b, extra, expected):
    tree = make_tree(tmp_path, {"a": cmake_a, "b": cmake_b}, {**SOURCES, **extra})
    found = check_layers.problems(tree)
    if expected is None:
        assert found == []
    else:
        assert any(expected in line for line in found), found


def test_header_owner_is_the_source_named_like_it(tmp_path):
    # b.cpp includes a.hpp first, but a.hpp belongs to a.cpp's library.
    tree = make_tree(tmp_path, {"a": LIB_A, "b": LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n"},
                     {"a/src/a.cpp": "#include <vector>\n#include <vk/a/a.hpp>\n",
                      "b/src/b.cpp": "#include <vk/a/a.hpp>\n#include <vk/b/b.hpp>\n"})
    assert tree.includes == {"lib_a": set(), "lib_b": {"lib_a"}}


def test_picture_puts_each_library_above_what_it_uses(tmp_path):
    tree = make_tree(tmp_path, {"a": LIB_A, "b": LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n"}, SOURCES)
    assert check_layers.picture(tree).splitlines() == [" 1  lib_b", " 0  lib_a"]


def test_includes_reach_through_own_and_record_headers(tmp_path):
    # a.cpp reads a record header that no source is named like; the record
    # includes b's own header, which includes c's: a uses b, b uses c, and a
    # linking c below b makes the cycle visible only through the headers.
    tree = make_tree(
        tmp_path,
        {"a": LIB_A, "b": LIB_B,
         "c": "add_library(lib_c STATIC src/c.cpp)\ntarget_link_libraries(lib_c PUBLIC lib_a)\n"},
        {"a/src/a.cpp": "#include <vk/a/a.hpp>\n#include <vk/a/record.hpp>\n",
         "a/include/vk/a/record.hpp": "#include <vk/b/b.hpp>\n",
         "b/src/b.cpp": "#include <vk/b/b.hpp>\n",
         "b/include/vk/b/b.hpp": "#include <vk/c/c.hpp>\n",
         "c/src/c.cpp": "#include <vk/c/c.hpp>\n"})
    assert tree.includes == {"lib_a": {"lib_b"}, "lib_b": {"lib_c"}, "lib_c": set()}
    assert any("link and include cycle" in line for line in check_layers.problems(tree))


def test_readme_picture_is_checked_and_redrawn(tmp_path, monkeypatch, capsys):
    # The README's copy of the picture: a stale one fails the check, --write
    # redraws it between the markers and leaves the text around them alone.
    make_tree(tmp_path, {"a": LIB_A, "b": LIB_B + "target_link_libraries(lib_b PUBLIC lib_a)\n"}, SOURCES)
    readme = tmp_path / "README.md"
    readme.write_text(f"before\n{check_layers.BEGIN}\n```text\n 0  lib_a\n```\n{check_layers.END}\nafter\n")
    monkeypatch.setattr(check_layers, "ROOT", tmp_path)
    monkeypatch.setattr(check_layers, "README", readme)

    def run(*args):
        monkeypatch.setattr("sys.argv", ["check_layers.py", *args])
        return check_layers.main()

    assert run() == 1
    assert "not current" in capsys.readouterr().err
    assert run("--write") == 0
    assert readme.read_text() == (f"before\n{check_layers.BEGIN}\n```text\n 1  lib_b\n 0  lib_a\n```\n"
                                  f"{check_layers.END}\nafter\n")
    assert run() == 0
