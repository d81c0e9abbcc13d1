"""Test setup: the tests exercise the installed package, never the source tree.

`python -m pytest` puts the working directory on sys.path, where the source
folder velkor_anonymize/ (without the compiled _native module) would shadow the
installed package.
"""

import os
import sys

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:] = [p for p in sys.path if os.path.abspath(p or os.curdir) != _ROOT]

# Hypothesis tests that set no example count of their own take the profile's:
# the default in the plain run, fewer under the sanitizers (tests/sweeps.py).
from hypothesis import settings  # noqa: E402

from sweeps import SANITIZED, examples  # noqa: E402

if SANITIZED:
    settings.register_profile("sanitized", max_examples=examples(settings.default.max_examples))
    settings.load_profile("sanitized")
