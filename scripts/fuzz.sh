#!/usr/bin/env bash
# Coverage-guided fuzzing of every fuzz target with AFL++, AddressSanitizer and
# UBSan. Debian 12's AFL++ GCC plugin refuses Debian 12's GCC (a version
# mismatch), so targets are instrumented in AFL++'s assembler mode
# (afl-g++ with AFL_CC_COMPILER=GCC) and each generated input is replayed by
# the project's own driver. Each target runs for FUZZ_SECONDS (default 180)
# from its seeds, several targets at once (FUZZ_JOBS, default the processor
# count). Crash inputs are copied to fuzz/crashes/<target>/; move one into the
# target's fuzz/regressions/<target>/ folder and `make sanitize` replays it
# from then on. Usage: scripts/fuzz.sh [target ...]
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

export AFL_CC_COMPILER=GCC AFL_QUIET=1
CC=afl-gcc CXX=afl-g++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVK_FUZZ=ON -DVK_SANITIZE=ON -DVK_BUILD_MODULE=OFF -DVK_BUILD_TESTS=OFF \
  -DCMAKE_MAKE_PROGRAM="$PWD/.venv/bin/ninja" >/dev/null
mapfile -t rows < "$BUILD/fuzz_targets.txt"
wanted=("$@")
targets=()
for row in "${rows[@]}"; do
  read -r name _ _ _ <<<"$row"
  if ((${#wanted[@]} == 0)) || [[ " ${wanted[*]} " == *" $name "* ]]; then targets+=("$name"); fi
done
cmake --build "$BUILD" --target "${targets[@]}"

# Limits per target: the largest input worth mutating (bytes) and the time
# one input may take (milliseconds). Pattern compilers get short inputs.
limits() {
  case "$1" in
    regex_fuzz|regex_dense_fuzz|regex_set_fuzz) echo "4096 5000" ;;
    literal_fuzz) echo "16384 5000" ;;
    *) echo "65536 2000" ;;
  esac
}

export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1
export AFL_SKIP_CRASHES=1 AFL_NO_WARN_INSTABILITY=1
# AFL++ needs abort_on_error and no symbolization to see ASan reports as crashes.
export ASAN_OPTIONS="abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1:malloc_limit_mb=2048"
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"

run_target() {
  local name=$1 path=$2 seeds=$3 regressions=$4
  read -r max_len timeout_ms < <(limits "$name")
  local input="$OUT/$name.seeds"
  rm -rf "$input" && mkdir -p "$input"
  for dir in "$seeds" "$regressions"; do [ -d "$dir" ] && find "$dir" -type f -exec cp {} "$input/" \; ; done
  [ -n "$(ls -A "$input")" ] || printf 'seed' > "$input/empty"
  afl-fuzz -i "$input" -o "$OUT/$name" -V "$SECONDS_PER_TARGET" -t "$timeout_ms" -m none -G "$max_len" \
    -- "$path" -max_total_time=0 @@ >"$OUT/$name.log" 2>&1 || true
  local found=("$OUT/$name"/default/crashes/id:*)
  if [ -e "${found[0]}" ]; then
    mkdir -p "$CRASHES/$name"
    cp "${found[@]}" "$CRASHES/$name/"
    echo "fuzz: $name: ${#found[@]} crash input(s) in $CRASHES/$name/"
    return 1
  fi
  local execs
  execs=$(awk -F: '/^execs_done/ {gsub(/ /, "", $2); print $2}' "$OUT/$name/default/fuzzer_stats" 2>/dev/null || echo "?")
  echo "fuzz: $name: ${execs:-?} executions, no crash"
}

mkdir -p "$OUT"
failed=0
pids=()
for row in "${rows[@]}"; do
  read -r name path seeds regressions <<<"$row"
  [[ " ${targets[*]} " == *" $name "* ]] || continue
  while (( $(jobs -rp | wc -l) >= JOBS )); do wait -n || failed=1; done
  run_target "$name" "$path" "$seeds" "$regressions" &
done
while (( $(jobs -rp | wc -l) > 0 )); do wait -n || failed=1; done
exit $failed
