"""The client of the regex probes, the C++ tools through which the Python
tests drive the regex engines: vk_regex_probe (the linear-time engine) and
vk_backtrack_probe (the backtracking engine). Both are built with the C++
tests (`make cpp-build`) and read one case per line, "MODE FLAGS PATTERNS
TEXT" with hex-encoded patterns and text, answering each with one line.

`VK_REGEX_PROBE` names the first (`make test` sets it, after building both);
the backtracking probe is looked for beside it, in the regex-set folder of
the same build, unless `VK_BACKTRACK_PROBE` names it.
"""

import contextlib
import os
import subprocess

import pytest

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
REGEX_PROBE = os.environ.get("VK_REGEX_PROBE", os.path.join(ROOT, "build", "cpp", "search", "regex", "vk_regex_probe"))
BACKTRACK_PROBE = os.environ.get(
    "VK_BACKTRACK_PROBE",
    os.path.join(os.path.dirname(os.path.dirname(REGEX_PROBE)), "regex_set", "vk_backtrack_probe"))


def hex_field(s):
    """A pattern or text as the probes read it: UTF-8 in hex, "_" when empty.
    A text given as bytes is sent as it is (text that is not valid UTF-8)."""
    return (s if isinstance(s, bytes) else s.encode("utf-8")).hex() or "_"


class Probe:
    """One running probe; `ask` sends a case and waits for its answer."""

    def __init__(self, path):
        self.proc = subprocess.Popen([path], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, bufsize=1)

    def ask(self, mode, flags, patterns, text):
        line = f"{mode} {flags or '-'} {','.join(hex_field(p) for p in patterns)} {hex_field(text)}\n"
        self.proc.stdin.write(line)
        self.proc.stdin.flush()
        return self.proc.stdout.readline().strip()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)


@contextlib.contextmanager
def running(*paths):
    """The probes at `paths`, started, and closed on the way out. A probe that
    is not built skips the test, or fails it under `make test`, which builds
    the probes first."""
    for path in paths:
        if not os.path.exists(path):
            if "VK_REGEX_PROBE" in os.environ:
                pytest.fail(f"{os.path.basename(path)} is missing at {path}")
            pytest.skip(f"{os.path.basename(path)} is not built at {path}; run `make cpp-build` first")
    probes = []
    try:
        for path in paths:
            probes.append(Probe(path))
        yield probes
    finally:
        for probe in probes:
            probe.close()
