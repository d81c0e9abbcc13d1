#!/usr/bin/env bash
# Coverage-guided fuzzing of every fuzz target with AFL++, AddressSanitizer and
# UBSan. Targets are instrumented in AFL++'s assembler mode (afl-g++ with
# AFL_CC_COMPILER=GCC) and each generated input is replayed by the project's
# own driver (fuzz/driver.cpp). The GCC plugin mode (afl-g++-fast) would be
# faster but does not load: Debian 12's AFL++ plugin was built against GCC
# "12.2.0-14" and GCC accepts a plugin only from a build with the very same
# configuration, while Debian 12 now ships "12.2.0-14+deb12u1". Clang modes are
# out too, as Debian 12's clang cannot compile this code base. Each target runs
# for FUZZ_SECONDS (default 180) from its seeds, several targets at once
# (FUZZ_JOBS, default the processor count; BUILD_JOBS for the build). Crash
# inputs are copied to fuzz/crashes/<target>/; move one into the target's
# <folder>/fuzz/regressions/<target>/ and `make sanitize` replays it from then
# on. Usage: scripts/fuzz.sh [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${FUZZ_SECONDS:-180}
JOBS=${FUZZ_JOBS:-$(nproc)}
BUILD=build/fuzz-afl
OUT=$BUILD/out
CRASHES=fuzz/crashes

if ! command -v afl-g++ >/dev/null; then
  echo "fuzz: AFL++ is missing (scripts/install.sh --fuzz installs it)" >&2
  exit 1
fi

LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# -O1 without debug info: a run costs mostly the fork and ASan's start-up, so
# more optimisation buys little speed for much longer builds; a crash input's
# stack comes from its replay in make sanitize's build.
export AFL_CC_COMPILER=GCC AFL_QUIET=1
CC=afl-gcc CXX=afl-g++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
  -DVK_FUZZ=ON -DVK_SANITIZE=ON -DVK_BUILD_MODULE=OFF -DVK_BUILD_TESTS=OFF \
  -DCMAKE_MAKE_PROGRAM="$PWD/.venv/bin/ninja" "${LAUNCHER[@]}" >/dev/null
mapfile -t rows < "$BUILD/fuzz_targets.txt"
wanted=("$@")
targets=()
for row in "${rows[@]}"; do
  read -r name _ _ _ <<<"$row"
  if ((${#wanted[@]} == 0)) || [[ " ${wanted[*]} " == *" $name "* ]]; then targets+=("$name"); fi
done
cmake --build "$BUILD" -j "${BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"

# Limits per target: the largest input worth mutating (bytes), the time one
# input may take (milliseconds) and the live heap one run may use (MiB; the
# driver aborts the run, a crash for AFL++, past it). Pattern compilers get
# short inputs: their cost grows with the pattern, and long patterns only slow
# the search down. Archive readers get more memory, as they inflate entries up
# to their own limits.
limits() {
  case "$1" in
    regex_fuzz|regex_dense_fuzz|regex_set_fuzz) echo "4096 5000 2048" ;;
    literal_fuzz) echo "16384 5000 2048" ;;
    docx_*) echo "65536 5000 3072" ;;
    *) echo "65536 2000 2048" ;;
  esac
}

export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1
export AFL_SKIP_CRASHES=1 AFL_NO_WARN_INSTABILITY=1
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

run_target() {
  local name=$1 path=$2 seeds=$3 regressions=$4
  local max_len timeout_ms memory_mb
  read -r max_len timeout_ms memory_mb < <(limits "$name")
  local input="$OUT/$name.seeds"
  rm -rf "$input" && mkdir -p "$input"
  for dir in "$seeds" "$regressions"; do [ -d "$dir" ] && find "$dir" -type f -exec cp {} "$input/" \; ; done
  [ -n "$(ls -A "$input")" ] || printf 'seed' > "$input/empty"
  # AFL++ needs abort_on_error and no symbolization to see ASan reports as
  # crashes. Its own memory limit (-m, an address-space limit) cannot work with
  # ASan's terabytes of shadow mapping, so the driver limits the heap instead.
  ASAN_OPTIONS="abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1" \
  afl-fuzz -i "$input" -o "$OUT/$name" -V "$SECONDS_PER_TARGET" -t "$timeout_ms" -m none -G "$max_len" \
    -- "$path" -max_total_time=0 -heap_limit_mb="$memory_mb" @@ >"$OUT/$name.log" 2>&1 || true
  local found=("$OUT/$name"/default/crashes/id:*)
  if [ -e "${found[0]}" ]; then
    mkdir -p "$CRASHES/$name"
    cp "${found[@]}" "$CRASHES/$name/"
    echo "fuzz: $name: ${#found[@]} crash input(s) in $CRASHES/$name/"
    return 1
  fi
  local execs hangs
  execs=$(awk -F: '/^execs_done/ {gsub(/ /, "", $2); print $2}' "$OUT/$name/default/fuzzer_stats" 2>/dev/null || echo "?")
  hangs=("$OUT/$name"/default/hangs/id:*)
  if [ -e "${hangs[0]}" ]; then
    # An input over the time limit: worth a look, but a loaded machine makes them too.
    echo "fuzz: $name: ${execs:-?} executions, no crash, ${#hangs[@]} slow input(s) in $OUT/$name/default/hangs/"
  else
    echo "fuzz: $name: ${execs:-?} executions, no crash"
  fi
}

mkdir -p "$OUT"
failed=0
for row in "${rows[@]}"; do
  read -r name path seeds regressions <<<"$row"
  [[ " ${targets[*]} " == *" $name "* ]] || continue
  while (( $(jobs -rp | wc -l) >= JOBS )); do wait -n || failed=1; done
  run_target "$name" "$path" "$seeds" "$regressions" &
done
while (( $(jobs -rp | wc -l) > 0 )); do wait -n || failed=1; done
exit $failed
