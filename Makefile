# Two commands for a fresh machine: `make demo` and `make test`.
# Every target works on its own: each one first does what it needs.
SHELL := /bin/bash
.SHELLFLAGS := -eo pipefail -c
# The targets share build/cpp and .venv, so they run one after the other even
# under make -j; the parallelism is inside each build.
.NOTPARALLEL:
PY := .venv/bin/python
JOBS ?= $(shell nproc)
export CCACHE_BASEDIR := $(CURDIR)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
CCACHE := $(shell command -v ccache)
ifneq ($(CCACHE),)
LAUNCHER := -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
endif

# One Release build in build/cpp serves the C++ tests, the Python tests and the
# wheel: pyproject.toml points scikit-build-core at the same folder, so the
# wheel build finds the libraries and the module already compiled. The test
# and fuzz target sources are compiled at -O1 (VK_TEST_CXX_FLAGS): a quarter
# less compile time, while the libraries they test keep the Release flags.
CPP_BUILD := build/cpp
CONFIGURE := cmake -S . -B $(CPP_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVK_BUILD_MODULE=ON \
  -DVK_BUILD_TESTS=ON -DVK_TEST_CXX_FLAGS=-O1 -DPython_EXECUTABLE=$(CURDIR)/$(PY) \
  -DCMAKE_MAKE_PROGRAM=$(CURDIR)/.venv/bin/ninja $(LAUNCHER)
# The Python tests drive these C++ tools (the backtracking probe is found
# beside the regex one).
PROBE_TARGETS := vk_regex_probe vk_backtrack_probe vk_rules_probe
PROBES := VK_REGEX_PROBE=$(CURDIR)/$(CPP_BUILD)/search/regex/vk_regex_probe \
  VK_RULES_PROBE=$(CURDIR)/$(CPP_BUILD)/rules/vk_rules_probe

.PHONY: install build cpp-build cpp-test py-test test layers check-layers demo bench sanitize fuzz clean

install:
	@scripts/install.sh

# Builds the wheel (incrementally, in build/cpp) and installs it into .venv.
build: install
	@CMAKE_ARGS="$(LAUNCHER)" $(PY) -m pip install -q --no-build-isolation --no-deps .

# Everything: libraries, module, C++ tests, and the fuzz targets and
# benchmarks (compiled only, so none can rot unseen).
cpp-build: install
	@$(CONFIGURE) >/dev/null
	@cmake --build $(CPP_BUILD)

# Quiet on success (the summary); on a failure, the whole log but the
# lines of passing tests, so no failure output is cut off. ctest's exit
# status is the target's.
CTEST_LOG := $(CPP_BUILD)/ctest.log
cpp-test: cpp-build
	@if ctest --test-dir $(CPP_BUILD) --output-on-failure -j $(JOBS) >$(CTEST_LOG) 2>&1; then \
	  tail -n 3 $(CTEST_LOG); \
	else \
	  status=$$?; grep -Ev '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +' $(CTEST_LOG); exit $$status; \
	fi

py-test: build
	@$(CONFIGURE) >/dev/null
	@cmake --build $(CPP_BUILD) --target $(PROBE_TARGETS)
	@$(PROBES) $(PY) -m pytest tests --hypothesis-seed=0 -n $(JOBS)

test: check-layers cpp-test py-test

# The libraries' layers: no cycle of links or includes, and the README's
# picture current. `make layers` redraws the picture.
check-layers:
	@python3 scripts/check_layers.py

layers:
	@python3 scripts/check_layers.py --write

demo: build
	@$(PY) examples/demo.py examples

# C++ tests, fuzz seed replays and Python tests against an ASan/UBSan build.
sanitize: install
	@scripts/sanitize.sh

# Coverage-guided fuzzing with AFL++: FUZZ_SECONDS per target (default 180),
# after the byte-changed documents of the hostile-input test on larger files.
fuzz: build
	@scripts/install.sh --fuzz
	@VK_HOSTILE_LARGE=1 $(PY) -m pytest tests/test_hostile_inputs.py -q -n $(JOBS)
	@scripts/fuzz.sh

bench: build
	@scripts/install.sh --bench
	@$(PY) bench/run.py

clean:
	rm -rf build
