#!/usr/bin/env bash
# The C++ tests, a replay of every fuzz seed and saved crash input, and the
# Python tests (unless SANITIZE_PYTHON=0), all against one AddressSanitizer +
# UBSan build in build/sanitize. Leak reports are on; scripts/lsan.supp names the only
# allocations meant to live until exit.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=build/sanitize
JOBS=${JOBS:-$(nproc)}
LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# -O1 with line tables only: a third of the compile time of -O2 -g, and
# reports still name file and line of every frame. The test and fuzz target
# sources take -Og (VK_TEST_CXX_FLAGS): with UBSan's checks, -O1 makes them
# two to three times dearer to compile, and the time they run goes to the
# libraries, which keep -O1.
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVK_SANITIZE=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DVK_TEST_CXX_FLAGS=-Og -DVK_BUILD_TESTS=ON -DVK_FUZZ=ON -DVK_BUILD_MODULE=ON -DPython_EXECUTABLE="$PWD/.venv/bin/python" \
  -DCMAKE_MAKE_PROGRAM="$PWD/.venv/bin/ninja" "${LAUNCHER[@]}" >/dev/null
cmake --build "$BUILD" -j "$JOBS"

# allocator_may_return_null: a malloc no allocator can satisfy returns null as
# it does without ASan (MemoryError in Python) instead of ending the process.
# intercept_memmem=0: the interceptor checks the whole rest of the text on
# every call, so a text searched occurrence by occurrence (deanonymise over
# millions of placeholders) would take hours instead of a second.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1:allocator_may_return_null=1:intercept_memmem=0"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

echo "sanitize: C++ tests and fuzz replays"
embedded='^vk_binding_python_test$'
ctest --test-dir "$BUILD" --output-on-failure -j "$JOBS" -E "$embedded" | tail -n 25
# The test that embeds the interpreter leaks what Python's start-up and its
# built-in modules allocate. libpython has no frame pointers, so only the slow
# unwinder reaches the interpreter's frames that lsan.supp names; the other
# tests keep the fast one.
ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0" \
  ctest --test-dir "$BUILD" --output-on-failure -R "$embedded" | tail -n 3

# SANITIZE_PYTHON=0 stops here, for a quicker run of the C++ part alone.
if [ "${SANITIZE_PYTHON:-1}" = 0 ]; then exit 0; fi

# The Python tests load the sanitized module from a staging folder that
# shadows the installed package. The interpreter is not built with ASan, so
# the runtime is preloaded.
echo "sanitize: Python tests"
stage="$BUILD/py/velkor_anonymize"
rm -rf "$BUILD/py" && mkdir -p "$stage"
cp velkor_anonymize/*.py "$stage/"
cp "$BUILD"/binding/_native*.so "$stage/"
preload="$(gcc -print-file-name=libasan.so):$(gcc -print-file-name=libubsan.so)"
# Sanitizer reports go to files: pytest captures a test's stderr, so a report
# printed by a process that dies inside a test would be lost with the capture.
# Child processes the tests start write theirs there too.
reports="$PWD/$BUILD/py-reports"
rm -rf "$reports" && mkdir -p "$reports"
status=0
# pymalloc hides heap errors from ASan; plain malloc lets it see every object.
# VK_SANITIZED: every test runs, the property sweeps with fewer generated
# cases (tests/sweeps.py); `make test` keeps them whole.
ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$reports/asan" UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$reports/ubsan" \
  LD_PRELOAD="$preload" PYTHONMALLOC=malloc PYTHONPATH="$PWD/$BUILD/py" VK_SANITIZED=1 \
  VK_REGEX_PROBE="$PWD/$BUILD/search/regex/vk_regex_probe" VK_RULES_PROBE="$PWD/$BUILD/rules/vk_rules_probe" \
  .venv/bin/python -m pytest tests -p no:cacheprovider --hypothesis-seed=0 -x -q -n "$JOBS" || status=$?
# The folder may also hold warnings (an allocation refused on purpose); only
# errors fail the run, a leak check that died among them.
failed_reports=$(grep -l -E 'ERROR: |runtime error:|has encountered a fatal error' "$reports"/* 2>/dev/null || true)
if [ -n "$failed_reports" ]; then
  echo "sanitize: sanitizer reports of the Python tests:"
  for report in $failed_reports; do echo "== $report"; cat "$report"; done
  status=1
fi
exit $status
