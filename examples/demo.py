"""Shows the installed module: its version and its public names.

Usage: python examples/demo.py [examples-directory]
"""

import sys

import velkor_anonymize._native as native


def main(argv):
    print(f"velkor_anonymize._native {native.native_package_version()}")
    print(f"{len(native.__all__)} public names:")
    for name in native.__all__:
        kind = "class" if isinstance(getattr(native, name), type) else "function"
        print(f"  {kind:8} {name}")
    restored = native.deanonymise("[PERSON_1] met [PERSON_2].",
                                  [("[PERSON_1]", "Ann"), ("[PERSON_2]", "Bo")])
    print(f"deanonymise: {restored}")
    normalized = native.normalize_for_search("10\u00a0000 \u2013 \u201cok\u201d")
    print(f"normalize_for_search: {normalized}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
