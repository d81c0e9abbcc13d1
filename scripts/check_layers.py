#!/usr/bin/env python3
"""The layers of the C++ libraries, read from the source tree.

Reads every CMakeLists.txt for the libraries and what they link, and every
library's sources for the project headers they include. A header belongs to
the library of the source named like it (vk/core/boundaries.hpp to the
library built from boundaries.cpp); what a library's own headers include
counts as included by the library. A header no source is named like (plain
records, umbrella headers) belongs to no library: what it includes counts as
included by whoever includes it.

Fails (status 1) when
  - the link graph between the project's libraries has a cycle,
  - the include graph between them has a cycle,
  - the two together have a cycle (a header used from a library below its
    own),
  - a stage of the core links or includes, directly or through others, the
    prepared search or the pipeline (the wiring sits above the stages, never
    below),
  - any CMake file sets LINK_INTERFACE_MULTIPLICITY (the device that lets
    static libraries link each other in a cycle),
  - the tree cannot be read whole: a folder added without a CMakeLists.txt
    (a variable the reader could not resolve, a renamed folder), a
    CMakeLists.txt no add_subdirectory reaches, or a library source that is
    not there, so no library or include goes unseen,
  - the README's layer picture differs from the one drawn now.

  scripts/check_layers.py            # the checks
  scripts/check_layers.py --print    # the picture
  scripts/check_layers.py --write    # redraw the picture in the README
"""
from __future__ import annotations

import argparse
import os
import re
import sys
from collections import defaultdict
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
README = ROOT / "README.md"
BEGIN = "<!-- layers: drawn by scripts/check_layers.py --write -->"
END = "<!-- end of layers -->"
SKIP_DIRS = {"build", ".venv", "bench", "fuzz", "tests", ".git"}

COMMAND = re.compile(r"(\w+)\s*\(", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"](vk/[^>"]+)[>"]', re.M)
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]', re.M)
LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
BINARY_DIR = "<build>"  # what CMAKE_CURRENT_BINARY_DIR reads as: generated files
VARIABLE = re.compile(r"\$\{(\w+)\}")
GENEX = re.compile(r"\$<TARGET_NAME_IF_EXISTS:([^>]+)>")
GENEX_NAME = re.compile(r"[A-Za-z_]\w*(?:::\w+)*")
WIDTH = 100  # of a row of the picture
# Libraries of a folder that may not reach these through their links.
ABOVE = {"anonymize-core": {"vk_prepared", "vk_pipeline"}}
KEYWORDS = {"PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED", "OBJECT", "MODULE"}


def commands(text: str) -> list[tuple[str, list[str]]]:
    """The CMake commands of a file as (name, arguments), comments removed."""
    text = re.sub(r"#[^\n]*", "", text)
    out = []
    pos = 0
    while (m := COMMAND.search(text, pos)) is not None:
        depth, i = 1, m.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        args = text[m.end():i - 1]
        out.append((m.group(1).lower(), GENEX.sub(r"\1", args).split()))
        pos = i
    return out


def expand(cmds, variables):
    """Commands with foreach bodies unrolled and ${var} substituted."""
    out = []
    i = 0
    while i < len(cmds):
        name, args = cmds[i]
        # A variable holding a list stands for as many arguments.
        args = [word for a in args
                for word in VARIABLE.sub(lambda m: variables.get(m.group(1), m.group(0)), a).split()]
        if name == "set" and args:
            variables[args[0]] = " ".join(a for a in args[1:] if a not in {"CACHE", "STRING", "FORCE"})
        if name == "list" and len(args) > 1 and args[0] in {"APPEND", "PREPEND"}:
            items = [variables.get(args[1], ""), *args[2:]]
            variables[args[1]] = " ".join((items if args[0] == "APPEND" else items[1:] + items[:1])).strip()
        if name == "foreach":
            depth, j = 1, i + 1
            while depth:
                depth += {"foreach": 1, "endforeach": -1}.get(cmds[j][0], 0)
                j += 1
            body = cmds[i + 1:j - 1]
            var, items = args[0], args[1:]
            if items[:2] == ["IN", "LISTS"]:
                items = " ".join(variables.get(v, "") for v in items[2:]).split()
            elif items[:2] == ["IN", "ITEMS"]:
                items = items[2:]
            for item in items:
                out += expand(body, {**variables, var: item})
            i = j
            continue
        out.append((name, args))
        i += 1
    return out


class Tree:
    def __init__(self, root: Path):
        self.root = root
        self.libraries: dict[str, Path] = {}          # name -> folder of its CMakeLists.txt
        self.interface: set[str] = set()              # libraries without code of their own
        self.objects: set[str] = set()                # object libraries (compiled into who links them)
        self.aliases: dict[str, str] = {}             # alias -> library
        self.sources: dict[str, list[Path]] = defaultdict(list)
        self.links: dict[str, set[str]] = defaultdict(set)
        self.multiplicity: list[str] = []
        self.include_dirs: dict[str, list[Path]] = defaultdict(list)
        self.unread: list[str] = []                   # what the reader could not follow
        self.read: set[Path] = set()
        self._read(root / "CMakeLists.txt", {"PROJECT_SOURCE_DIR": str(root)})
        for folder, dirs, files in os.walk(root):
            dirs[:] = [d for d in dirs if d not in SKIP_DIRS and not d.startswith(".")]
            if "CMakeLists.txt" in files and Path(folder, "CMakeLists.txt").resolve() not in self.read:
                self.unread.append(f"{Path(folder, 'CMakeLists.txt').relative_to(root)}: not reached from the root's "
                                   "add_subdirectory calls")
        self.links = {lib: {d for d in (self.aliases.get(d, d) for d in deps) if d in self.libraries and d != lib}
                      for lib, deps in self.links.items() if lib in self.libraries}
        for lib in self.libraries:
            self.links.setdefault(lib, set())
        self.includes = self._include_graph()

    def both(self) -> dict[str, set[str]]:
        """Links and includes together: a header may be used without linking
        its library (types, inline functions), but never from below."""
        return {lib: self.links[lib] | self.includes[lib] for lib in self.libraries}

    def _read(self, path: Path, variables: dict):
        folder = path.parent
        self.read.add(path.resolve())
        text = path.read_text()
        if "LINK_INTERFACE_MULTIPLICITY" in text:
            self.multiplicity.append(str(path.relative_to(self.root)))
        here = str(path.relative_to(self.root))
        variables = {**variables, "CMAKE_CURRENT_SOURCE_DIR": str(folder), "CMAKE_CURRENT_BINARY_DIR": BINARY_DIR}
        for name, args in expand(commands(text), variables):
            if name == "add_subdirectory" and args:
                sub = folder / args[0]
                if sub.parts[-2:-1] == ("bench",):
                    continue
                if (sub / "CMakeLists.txt").is_file():
                    self._read(sub / "CMakeLists.txt", dict(variables))
                else:
                    self.unread.append(f"{here}: add_subdirectory({args[0]}) names no folder with a CMakeLists.txt")
            elif name == "add_library" and args[1:2] == ["ALIAS"] and len(args) > 2:
                self.aliases[args[0]] = args[2]
            elif name == "add_library" and args and "IMPORTED" not in args:
                self.libraries[args[0]] = folder
                if "INTERFACE" in args[1:2]:
                    self.interface.add(args[0])
                if "OBJECT" in args[1:2]:
                    self.objects.add(args[0])
                self._add_sources(here, folder, args[0], args[1:])
            elif name == "target_sources" and args:
                self._add_sources(here, folder, args[0], args[1:])
            elif name == "target_include_directories" and args:
                self.include_dirs[args[0]] += [folder / a for a in args[1:] if (folder / a).is_dir()]
            elif name == "target_link_libraries" and args:
                # Every name inside a generator expression counts: a link made
                # only in some configurations still closes a cycle there.
                self.links[args[0]].update(name for a in args[1:] if a not in KEYWORDS
                                           for name in (GENEX_NAME.findall(a) if "$<" in a else [a]))

    def _add_sources(self, here: str, folder: Path, lib: str, args: list[str]):
        for a in args:
            if a in KEYWORDS or not a.endswith((".cpp", ".cc", ".c")):
                continue
            if (folder / a).is_file():
                self.sources[lib].append(folder / a)
            elif not a.startswith(BINARY_DIR):  # generated sources are left out
                self.unread.append(f"{here}: source {a} of {lib} is not there")

    def _includes_of(self, lib: str, source: Path) -> list[str]:
        """The project headers a source includes, also through the private
        headers it includes by quoted path (its folder's, or those of the
        library's include folders)."""
        found, seen, todo = [], {source.resolve()}, [source]
        while todo:
            f = todo.pop()
            text = f.read_text()
            found += INCLUDE.findall(text)
            for name in LOCAL_INCLUDE.findall(text):
                if name.startswith("vk/"):
                    continue
                for base in [f.parent, *self.include_dirs.get(lib, [])]:
                    if (base / name).is_file():
                        if (base / name).resolve() not in seen:
                            seen.add((base / name).resolve())
                            todo.append(base / name)
                        break
        return found

    def _include_graph(self) -> dict[str, set[str]]:
        # A header's owner: the library of the source named like it that
        # includes it (the one including it first when there are several).
        # Headers no source is named like (records, umbrella headers,
        # declarations of several sources) own nothing: what they include
        # counts as included by whoever includes them.
        wanted: dict[str, set[str]] = {}
        named: dict[str, list[tuple[bool, str]]] = defaultdict(list)
        for lib, files in self.sources.items():
            wanted[lib] = set()
            for f in files:
                text = f.read_text()
                named_here = INCLUDE.findall(text)
                headers = self._includes_of(lib, f)
                lead = ANY_INCLUDE.search(text)
                lead = lead.group(1) if lead else None
                for h in named_here:
                    if Path(h).stem == f.stem:
                        named[h].append((h != lead, lib))
                wanted[lib].update(headers)
        owner = {h: min(libs)[1] for h, libs in named.items()}
        self.owner = owner
        # What a library's own headers and the headers owning nothing include
        # counts as its own include.
        files = {}
        for inc in self.root.glob("**/include/vk"):
            if not SKIP_DIRS & set(inc.relative_to(self.root).parts):
                for f in inc.rglob("*.hpp"):
                    files.setdefault(str(f.relative_to(inc.parent)), f)
        graph = {lib: set() for lib in self.libraries}
        for lib, headers in wanted.items():
            seen, todo = set(headers), list(headers)
            while todo:
                h = todo.pop()
                if owner.get(h, lib) != lib or h not in files:
                    continue
                for nxt in INCLUDE.findall(files[h].read_text()):
                    if nxt not in seen:
                        seen.add(nxt)
                        todo.append(nxt)
            graph[lib] = {owner[h] for h in seen if h in owner and owner[h] != lib}
        return graph


def find_cycle(graph: dict[str, set[str]]) -> list[str] | None:
    state: dict[str, int] = {}
    stack: list[str] = []

    def visit(node):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == 1:
                return stack[stack.index(nxt):] + [nxt]
            if nxt not in state and (found := visit(nxt)):
                return found
        stack.pop()
        state[node] = 2
        return None

    for node in sorted(graph):
        if node not in state and (found := visit(node)):
            return found
    return None


def picture(tree: Tree) -> str:
    """The libraries by layer, highest first: a library's layer is one above
    the highest library whose headers it includes or that it links.
    Interface libraries (aggregates, header-only helpers) and object
    libraries (the fuzz driver) are left out."""
    graph = {lib: deps for lib, deps in tree.both().items() if lib not in tree.interface | tree.objects}
    layer: dict[str, int] = {}

    def depth(lib):
        if lib not in layer:
            layer[lib] = 1 + max((depth(d) for d in graph[lib] if d in graph), default=-1)
        return layer[lib]

    for lib in graph:
        depth(lib)
    rows = defaultdict(list)
    for lib, n in layer.items():
        rows[n].append(lib)
    lines = []
    for n in sorted(rows, reverse=True):
        line = f"{n:2d} "
        for lib in sorted(rows[n]):
            if len(line) + 2 + len(lib) > WIDTH and line.strip():
                lines.append(line.rstrip())
                line = "   "
            line += " " + lib + " "
        lines.append(line.rstrip())
    return "\n".join(lines)


def problems(tree: Tree) -> list[str]:
    """What breaks the layering, one line each."""
    found = list(tree.unread)
    for path in tree.multiplicity:
        found.append(f"{path}: sets LINK_INTERFACE_MULTIPLICITY (a cycle of static libraries)")
    for name, graph in (("link", tree.links), ("include", tree.includes), ("link and include", tree.both())):
        if cycle := find_cycle(graph):
            found.append(f"{name} cycle: {' -> '.join(cycle)}")
    for lib, folder in sorted(tree.libraries.items()):
        top = folder.relative_to(tree.root).parts[:1]
        linked = reachable(tree.links, lib)
        for above in sorted(ABOVE.get(top[0] if top else "", set()) & reachable(tree.both(), lib)):
            how = "links" if above in linked else "includes the headers of"
            found.append(f"{lib} {how} {above}, which sits above it")
    return found


def reachable(graph: dict[str, set[str]], start: str) -> set[str]:
    seen, todo = set(), [start]
    while todo:
        for nxt in graph.get(todo.pop(), ()):
            if nxt not in seen:
                seen.add(nxt)
                todo.append(nxt)
    return seen


def readme_block(text: str) -> tuple[int, int] | None:
    a, b = text.find(BEGIN), text.find(END)
    if a < 0 or b < a:
        return None
    return a + len(BEGIN), b


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--print", action="store_true", help="print the picture")
    parser.add_argument("--write", action="store_true", help="redraw the picture in the README")
    opts = parser.parse_args()
    tree = Tree(ROOT)
    failures = problems(tree)
    if not failures:
        drawn = "\n```text\n" + picture(tree) + "\n```\n"
        text = README.read_text()
        span = readme_block(text)
        if opts.print:
            print(drawn.strip("\n"))
            return 0
        if span is None:
            failures.append(f"README.md: no block between {BEGIN!r} and {END!r}")
        elif opts.write:
            README.write_text(text[:span[0]] + drawn + text[span[1]:])
            return 0
        elif text[span[0]:span[1]] != drawn:
            failures.append("README.md: the layer picture is not current (make layers redraws it)")
    for f in failures:
        print(f"check_layers: {f}", file=sys.stderr)
    if not failures:
        print(f"check_layers: {len(tree.libraries)} libraries, no cycle, picture current")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
