"""How many cases the property sweeps generate.

`make test` runs every test at full strength. Under the sanitizers
(scripts/sanitize.sh sets VK_SANITIZED=1) each call runs several times
slower, and what the run looks for there is a memory or undefined-behaviour
error on the paths a test takes; so every test still runs, with fewer
generated cases:

    @settings(max_examples=examples(400), deadline=None)
    failures = regex_set_oracle.sweep(probe, seed=0, count=examples(1500))

Hypothesis tests without an example count of their own follow the profile
conftest.py loads.
"""

import os

SANITIZED = os.environ.get("VK_SANITIZED") == "1"

# Under the sanitizers: one generated case in EXAMPLE_SHARE.
EXAMPLE_SHARE = 5


def examples(count):
    """The case count of a property sweep: `count` in the plain run."""
    return min(count, max(10, count // EXAMPLE_SHARE)) if SANITIZED else count

