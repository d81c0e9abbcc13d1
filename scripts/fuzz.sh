#!/usr/bin/env bash
# Coverage-guided fuzzing of every fuzz target with AFL++, AddressSanitizer and
# UBSan. Usage: scripts/fuzz.sh [target ...] (no target: all of them).
#
# The targets are the ones registered with vk_add_fuzzer, read from the build's
# fuzz_targets.txt, so a target added later is fuzzed without a change here.
# Each one is first replayed on its seeds and regressions, then fuzzed for
# FUZZ_SECONDS (default 180) from its seeds, its regressions and the corpus of
# its last run, FUZZ_JOBS targets at once (default half the processors;
# BUILD_JOBS for the build, which runs beside them, default the rest), in the
# build directory FUZZ_BUILD (default build/fuzz-afl). Every
# crash input goes to fuzz/crashes/<target>/ with a minimised copy (.min) and
# the sanitizer report of that copy (.txt); an input that stays over the time
# limit when replayed alone is kept there too. A summary table ends the run, and the exit status is
# non-zero when a target crashed, hung or did not build.
#
# Targets are instrumented in AFL++'s assembler mode (afl-g++ with
# AFL_CC_COMPILER=GCC) and each generated input is replayed by the project's
# own driver (fuzz/driver.cpp). Assembler mode has neither a deferred fork
# server nor persistent mode, so a target that builds fixed data pays for it
# on every input. Such a target keeps what it built in VK_FUZZ_CACHE_DIR
# where it can (the whole-run target keeps its prepared package there), and a
# target that still runs fewer than MIN_EXECS_PER_SEC inputs a second under
# AFL++ is fuzzed a second time for as long by the driver's own mutation loop,
# in one process from AFL++'s queue, so its fixed data is built once. The
# summary gives both counts. The GCC plugin mode (afl-g++-fast) would be
# faster but does not load: Debian 12's AFL++ plugin was built against GCC
# "12.2.0-14" and GCC accepts a plugin only from a build with the very same
# configuration, while Debian 12 now ships "12.2.0-14+deb12u1" ("GCC and
# plugin have incompatible versions"). Clang modes are out too, as Debian 12's
# clang cannot compile this code base.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_PER_TARGET=${FUZZ_SECONDS:-180}
MIN_EXECS_PER_SEC=10
CPUS=$(nproc)
JOBS=${FUZZ_JOBS:-$(( CPUS > 1 ? CPUS / 2 : 1 ))}
BUILD_JOBS=${BUILD_JOBS:-$(( CPUS > JOBS ? CPUS - JOBS : 1 ))}
BUILD=${FUZZ_BUILD:-build/fuzz-afl}
OUT=$BUILD/out
CRASHES=fuzz/crashes

if ! command -v afl-g++ >/dev/null; then
  echo "fuzz: AFL++ is missing (scripts/install.sh --fuzz installs it)" >&2
  exit 1
fi

# Limits per target, first matching row wins: the largest input worth
# mutating (bytes), the time one input may take (milliseconds) and the live
# heap one run may use (MiB; the driver aborts the run past it, a crash for
# AFL++). Pattern compilers get short inputs: their cost grows with the
# pattern, and long patterns only slow the search down. Archive and document
# readers get long inputs and more memory, as they inflate entries up to their
# own limits. Assembler-mode instrumentation has no deferred fork server, so
# a target pays the building of its fixed data on every input: the address
# detectors compile their patterns in about 2 s of processor time under
# afl-fuzz (a seed itself takes about 0.01 s), which a busy machine stretches
# past the default limit; the whole-run target loads its prepared package in
# about 14 s there and runs a seed in 20 to 30 s more. A target without a row
# of its own gets the last one.
LIMITS=(
  # target glob            max_len  ms     MiB
  "regex_fuzz              4096     5000   2048"
  "regex_dense_fuzz        4096     5000   2048"
  "regex_set_fuzz          4096     5000   2048"
  "fuzz_config             16384    5000   2048"
  "fuzz_prepare            16384    5000   2048"
  "fuzz_rule_files         16384    5000   2048"
  "literal_fuzz            16384    5000   2048"
  "fuzz_address_detectors  65536    10000  2048"
  "fuzz_whole_run          1048576  60000  3072"
  "docx_*                  65536    5000   3072"
  "pdf_*                   65536    5000   3072"
  "fuzz_packages           65536    5000   3072"
  "*                       65536    2000   2048"
)

limits() {
  local row glob rest
  for row in "${LIMITS[@]}"; do
    read -r glob rest <<<"$row"
    # shellcheck disable=SC2053  # the glob is meant to match as a pattern
    if [[ $1 == $glob ]]; then echo "$rest"; return; fi
  done
}

LAUNCHER=()
if command -v ccache >/dev/null; then
  LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# -O1 without debug info: a run costs mostly the fork and ASan's start-up, so
# more optimisation buys little speed for much longer builds. The report of a
# crash input names functions from the symbol table; make sanitize's replay of
# it gives lines.
export AFL_CC_COMPILER=GCC AFL_QUIET=1
CC=afl-gcc CXX=afl-g++ cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
  -DVK_FUZZ=ON -DVK_SANITIZE=ON -DVK_BUILD_MODULE=OFF -DVK_BUILD_TESTS=OFF \
  -DCMAKE_MAKE_PROGRAM="$PWD/.venv/bin/ninja" "${LAUNCHER[@]}" >/dev/null
mapfile -t rows < "$BUILD/fuzz_targets.txt"
wanted=("$@")
declare -A path_of seeds_of regressions_of
targets=()
for row in "${rows[@]}"; do
  read -r name path seeds regressions <<<"$row"
  if ((${#wanted[@]} == 0)) || [[ " ${wanted[*]} " == *" $name "* ]]; then
    targets+=("$name")
    path_of[$name]=$path seeds_of[$name]=$seeds regressions_of[$name]=$regressions
  fi
done
for name in "${wanted[@]}"; do
  [ -n "${path_of[$name]:-}" ] || { echo "fuzz: no fuzz target named $name" >&2; exit 2; }
done

# The cache is emptied on every run: what a target keeps there is built from
# the rule files and package format of this checkout, which may have changed.
rm -rf "$BUILD/cache"
mkdir -p "$OUT" "$BUILD/cache"
export VK_FUZZ_CACHE_DIR=$PWD/$BUILD/cache
rm -f "$OUT"/*.result "$OUT"/*.found "$OUT"/*.built
# The build of all targets takes long (assembler-mode instrumentation and the
# sanitizers), so it runs beside the fuzzing: the targets are built one after
# the other in the background, each fuzzed as soon as it is built. A target
# that does not build (a folder being edited) is reported, not fuzzed stale,
# and keeps no other from being fuzzed.
echo "fuzz: building ${#targets[@]} targets in $BUILD (log: $OUT/build.log)"
build_targets() {
  local name
  for name in "${targets[@]}"; do
    if cmake --build "$BUILD" -j "$BUILD_JOBS" --target "$name" >>"$OUT/build.log" 2>&1; then
      echo ok > "$OUT/$name.built"
    else
      echo "build-failed - - - - -" > "$OUT/$name.result"
      echo failed > "$OUT/$name.built"
      echo "fuzz: $name: did not build (see $OUT/build.log)"
    fi
  done
}
: > "$OUT/build.log"
build_targets &
builder=$!

export AFL_SKIP_CPUFREQ=1 AFL_NO_UI=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_AFFINITY=1
export AFL_SKIP_CRASHES=1 AFL_FAST_CAL=1
export UBSAN_OPTIONS="halt_on_error=1:abort_on_error=1:print_stacktrace=1"
# AFL++ needs abort_on_error and no symbolization to see ASan reports as
# crashes. Its own memory limit (-m, an address-space limit) cannot work with
# ASan's terabytes of shadow mapping, so the driver limits the heap instead.
FUZZ_ASAN="abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=1"
# AFL++ sets LSAN_OPTIONS when it is unset, with fast_unwind_on_malloc=0, and
# the ASan runtime reads the common flags from it as well: every allocation
# would then record its stack with the slow unwinder, which made one run of
# the address detectors 2.5 times as slow. AFL++ accepts a custom value only
# with symbolize=0, which would also silence the reports, so it is given to
# the AFL++ tools alone.
FUZZ_LSAN="detect_leaks=0:fast_unwind_on_malloc=1:symbolize=0"
REPORT_ASAN="abort_on_error=1:symbolize=1:detect_leaks=0:allocator_may_return_null=1"

# Keeps one input that crashes or hangs: a minimised copy and the sanitizer
# report of that copy beside it. $1 target, $2 input, $3 kept name ("crash-*"
# or "slow-*"), $4 the driver's heap flag, $5 the time limit (ms), $6 how many
# were kept before in this run: past three, the inputs are kept as found,
# since minimising one may take minutes.
keep_input() {
  local name=$1 input=$2 kept=$CRASHES/$1/$3 heap=$4 timeout_ms=$5 hang=()
  mkdir -p "$CRASHES/$name"
  cp "$input" "$kept"
  [[ $3 == *slow-* ]] && hang=(-H)
  if (($6 >= 3)) || ! ASAN_OPTIONS=$FUZZ_ASAN LSAN_OPTIONS=$FUZZ_LSAN timeout 120 afl-tmin "${hang[@]}" -i "$kept" -o "$kept.min" \
      -t "$timeout_ms" -m none -- "${path_of[$name]}" -max_total_time=0 "$heap" @@ >/dev/null 2>&1; then
    cp "$kept" "$kept.min"
  fi
  # In a subshell, so that the shell's own "Aborted" line stays out of the log.
  (ASAN_OPTIONS=$REPORT_ASAN timeout $(( timeout_ms / 100 + 10 )) \
    "${path_of[$name]}" -max_total_time=0 "$heap" "$kept.min" >"$kept.txt" 2>&1) 2>/dev/null || true
  echo "$kept.min ($(where "$kept.txt"))" >> "$OUT/$name.found"
}

# The first frame of the project's own code in a kept report (its ERROR line
# when there is none).
where() {
  grep -m1 -E '^ +#[0-9]+ .* in (vk::|LLVMFuzzerTestOneInput)' "$1" | sed -E 's/^ +#[0-9]+ 0x[0-9a-f]+ in //' ||
    grep -m1 -E 'ERROR|runtime error|fuzz driver' "$1" || echo "no report: a hang or a silent abort"
}

stats_field() { awk -F: -v k="$1" '$1 ~ "^"k" *$" {gsub(/ /, "", $2); print $2}' "$2"; }

run_target() {
  local name=$1 path=${path_of[$1]} seeds=${seeds_of[$1]} regressions=${regressions_of[$1]}
  local max_len timeout_ms memory_mb heap
  read -r max_len timeout_ms memory_mb < <(limits "$name")
  heap=-heap_limit_mb=$memory_mb
  local stamp input=$OUT/$name.seeds corpus=$OUT/$name.corpus log=$OUT/$name.log
  stamp=$(date -u +%Y%m%d-%H%M%S)
  # The repository's seeds and regressions first, on their own: AFL++ skips an
  # input that crashes in its dry run, and a regression that crashes again is
  # the most important finding of all.
  if ! ASAN_OPTIONS=$REPORT_ASAN timeout $(( timeout_ms / 100 + 60 )) "$path" -max_total_time=0 "$heap" \
      "$seeds" "$regressions" >"$OUT/$name.replay" 2>&1; then
    mkdir -p "$CRASHES/$name"
    cp "$OUT/$name.replay" "$CRASHES/$name/$stamp-replay.txt"
    echo "replay-crash - - - 1 -" > "$OUT/$name.result"
    echo "$CRASHES/$name/$stamp-replay.txt ($(where "$OUT/$name.replay"))" > "$OUT/$name.found"
    echo "fuzz: $name: a seed or regression crashes: $CRASHES/$name/$stamp-replay.txt"
    return
  fi
  rm -rf "$input" && mkdir -p "$input"
  for dir in "$seeds" "$regressions" "$corpus"; do
    [ -d "$dir" ] && find "$dir" -type f -size -"$(( max_len + 1 ))"c -exec cp -t "$input/" {} +
  done
  if [ -z "$(find "$seeds" -type f 2>/dev/null | head -n 1)" ]; then
    echo "fuzz: $name: no seeds in $seeds, starting from a placeholder input"
  fi
  [ -n "$(ls -A "$input")" ] || printf 'seed' > "$input/empty"
  rm -rf "${OUT:?}/$name"
  # A plain -t: a seed over the limit is skipped in the dry run either way, but
  # with "-t N+" AFL++ 4.04c replaces the limit after the dry run by its own
  # estimate from the seeds' times, capped at one second.
  ASAN_OPTIONS=$FUZZ_ASAN LSAN_OPTIONS=$FUZZ_LSAN afl-fuzz -i "$input" -o "$OUT/$name" -V "$SECONDS_PER_TARGET" \
    -t "$timeout_ms" -m none -G "$max_len" -- "$path" -max_total_time=0 "$heap" @@ >"$log" 2>&1 || true
  local stats=$OUT/$name/default/fuzzer_stats
  if [ ! -f "$stats" ]; then
    echo "afl-failed - - - - -" > "$OUT/$name.result"
    echo "fuzz: $name: afl-fuzz did not run: $(grep -a -m1 -A1 'PROGRAM ABORT' "$log" | tr -s '\n' ' ' | sed 's/\x1b\[[0-9;]*m//g')"
    return
  fi
  # The queue seeds the next run.
  rm -rf "$corpus" && cp -r "$OUT/$name/default/queue" "$corpus" && rm -rf "$corpus/.state"
  local execs speed items
  execs=$(stats_field execs_done "$stats") speed=$(stats_field execs_per_sec "$stats")
  items=$(stats_field corpus_count "$stats")
  local crashes=0 hangs=0 file id
  for file in "$OUT/$name"/default/crashes/id:*; do
    [ -e "$file" ] || continue
    id=${file##*/id:} id=${id%%,*}
    keep_input "$name" "$file" "$stamp-crash-$id" "$heap" "$timeout_ms" "$crashes"
    crashes=$((crashes + 1))
  done
  # AFL++ times inputs by the clock, so on a busy machine it keeps inputs that
  # are merely slowed down. One counts when replayed alone it stays over the
  # limit in processor time (ulimit -t, whole seconds), or over ten times the
  # limit by the clock (a run that waits forever uses no processor time).
  for file in "$OUT/$name"/default/hangs/id:*; do
    [ -e "$file" ] || continue
    if ! (ulimit -t $(( (timeout_ms + 999) / 1000 )); ASAN_OPTIONS=$FUZZ_ASAN exec timeout $(( timeout_ms / 100 )) \
        "$path" -max_total_time=0 "$heap" "$file" >/dev/null 2>&1) 2>/dev/null; then
      id=${file##*/id:} id=${id%%,*}
      keep_input "$name" "$file" "$stamp-slow-$id" "$heap" "$timeout_ms" "$hangs"
      hangs=$((hangs + 1))
    fi
  done
  local in_process=-
  if awk -v s="$speed" -v m="$MIN_EXECS_PER_SEC" 'BEGIN { exit !(s < m) }'; then
    in_process=$(driver_pass "$name" "$heap" "$timeout_ms" "$stamp")
    [[ $in_process =~ ^[0-9]+$ ]] || crashes=$((crashes + 1))
  fi
  local status=ok
  ((crashes + hangs == 0)) || status=found
  echo "$status $execs $speed $items $crashes $hangs $in_process" > "$OUT/$name.result"
  echo "fuzz: $name: $execs executions, $in_process in one process, $crashes crash(es), $hangs slow input(s)"
}

# The driver's own mutation loop over the target's queue for another
# FUZZ_SECONDS, in one process; prints its executions, or "crash" once the
# crash input is kept (or the log, when the run left no input behind).
driver_pass() {
  local name=$1 heap=$2 timeout_ms=$3 stamp=$4 prefix=$OUT/$1.driver- artifact
  rm -f "$prefix"crash-*
  if ASAN_OPTIONS=$REPORT_ASAN timeout $(( SECONDS_PER_TARGET + timeout_ms / 100 + 60 )) "${path_of[$name]}" \
      -max_total_time="$SECONDS_PER_TARGET" "$heap" -artifact_prefix="$prefix" "$OUT/$name.corpus" \
      >"$OUT/$name.driver" 2>&1; then
    sed -n 's/^fuzz driver: \([0-9]*\) executions.*/\1/p' "$OUT/$name.driver"
    return
  fi
  artifact=$(find "$OUT" -maxdepth 1 -name "$name.driver-crash-*" | head -n 1)
  if [ -n "$artifact" ]; then
    keep_input "$name" "$artifact" "$stamp-crash-driver" "$heap" "$timeout_ms" 0
  else
    mkdir -p "$CRASHES/$name"
    cp "$OUT/$name.driver" "$CRASHES/$name/$stamp-driver.txt"
    echo "$CRASHES/$name/$stamp-driver.txt ($(where "$OUT/$name.driver"))" >> "$OUT/$name.found"
  fi
  echo crash
}

echo "fuzz: ${#targets[@]} targets, $SECONDS_PER_TARGET s each, $JOBS at once"
for name in "${targets[@]}"; do
  until [ -e "$OUT/$name.built" ]; do sleep 2; done
  [ "$(cat "$OUT/$name.built")" = ok ] || continue
  while (( $(jobs -rp | grep -cvx "$builder") >= JOBS )); do wait -n || true; done
  run_target "$name" &
done
wait

# The summary, in the order the targets are registered.
result_of() { cat "$OUT/$1.result" 2>/dev/null || echo "lost - - - - -"; }
echo
# "in-process" counts the executions of the driver's own loop, run for a
# target under MIN_EXECS_PER_SEC.
printf '%-28s %-13s %10s %8s %10s %7s %8s %5s\n' target status executions exec/s in-process corpus crashes slow
failed=0 total=0 ran=0
for name in "${targets[@]}"; do
  read -r status execs speed items crashes hangs in_process < <(result_of "$name")
  printf '%-28s %-13s %10s %8s %10s %7s %8s %5s\n' "$name" "$status" "$execs" "$speed" "${in_process:--}" "$items" \
    "$crashes" "$hangs"
  [[ $execs =~ ^[0-9]+$ ]] && total=$((total + execs)) ran=$((ran + 1))
  [[ ${in_process:-} =~ ^[0-9]+$ ]] && total=$((total + in_process))
  [ "$status" = ok ] || failed=1
done
echo
echo "fuzz: $ran of ${#targets[@]} targets fuzzed, $total executions in all"
for name in "${targets[@]}"; do
  read -r status _ < <(result_of "$name")
  case $status in
    found|replay-crash) sed "s|^|fuzz: $name: |" "$OUT/$name.found" ;;
    build-failed) echo "fuzz: $name: did not build, see $OUT/build.log" ;;
    afl-failed) echo "fuzz: $name: afl-fuzz did not start, see $OUT/$name.log" ;;
    lost) echo "fuzz: $name: not run to its end (interrupted?), see $OUT/$name.log" ;;
  esac
done
if ((failed)); then
  echo "fuzz: each input above ends in its first frame of this project's code; once the fault is fixed,"
  echo "fuzz: commit the .min input to <folder>/fuzz/regressions/<target>/ so make sanitize replays it"
fi
exit $failed
