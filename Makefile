# Two commands for a fresh machine: `make demo` and `make test`.
SHELL := /bin/bash
.SHELLFLAGS := -eo pipefail -c
PY := .venv/bin/python
JOBS ?= $(shell nproc)
CPP_BUILD := build/cpp
export CCACHE_BASEDIR := $(CURDIR)
export CMAKE_BUILD_PARALLEL_LEVEL := $(JOBS)
CCACHE := $(shell command -v ccache)
ifneq ($(CCACHE),)
LAUNCHER := -DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache
endif

.PHONY: install build cpp-build cpp-test py-test test demo bench sanitize fuzz clean

install:
	@scripts/install.sh

# Builds the wheel in build/wheel (kept between runs, so rebuilds are
# incremental) and installs it into .venv.
build: install
	@CMAKE_ARGS="$(LAUNCHER)" $(PY) -m pip install -q --no-build-isolation --no-deps .

cpp-build: install
	@cmake -S . -B $(CPP_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DVK_BUILD_TESTS=ON -DVK_BUILD_MODULE=OFF $(LAUNCHER) \
	  -DCMAKE_MAKE_PROGRAM=$(CURDIR)/.venv/bin/ninja >/dev/null
	@cmake --build $(CPP_BUILD)

cpp-test: cpp-build
	@ctest --test-dir $(CPP_BUILD) --output-on-failure -j $(JOBS) | tail -n 25

py-test: build
	@VK_REGEX_PROBE=$(CURDIR)/$(CPP_BUILD)/search/regex/vk_regex_probe $(PY) -m pytest tests --hypothesis-seed=0

test: cpp-test py-test

demo: build
	@$(PY) examples/demo.py examples

# C++ tests, fuzz seed replays and Python tests against an ASan/UBSan build.
sanitize: install
	@scripts/sanitize.sh

# Coverage-guided fuzzing with AFL++: FUZZ_SECONDS per target (default 180).
fuzz:
	@scripts/install.sh --fuzz
	@scripts/fuzz.sh

bench: install
	@scripts/install.sh --bench
	@$(PY) bench/run.py

clean:
	rm -rf build
