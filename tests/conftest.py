"""Test setup: the tests exercise the installed package, never the source tree.

`python -m pytest` puts the working directory on sys.path, where the source
folder velkor_anonymize/ (without the compiled _native module) would shadow the
installed package.
"""

import os
import sys

_ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path[:] = [p for p in sys.path if os.path.abspath(p or os.curdir) != _ROOT]
