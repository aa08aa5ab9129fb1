#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/, makes their seed files by
# running the tests that build those files (built in build-seeds/), and runs
# every target for FUZZ_SECONDS seconds. Used by `make fuzz`.
#
# Settings (environment):
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_RUNS     runs after which a target stops early (default: no limit)
#   FUZZ_TARGETS  targets to run, separated by spaces (default: all)
#   FUZZ_CORPUS   folder of the corpora, one subfolder per target, kept
#                 between runs (default build-fuzz/corpus)
#   FUZZ_PARALLEL targets run at once (default 1)
#   JOBS          build jobs (default: processors)
#
# A target fails on a crash, a sanitizer report, an escaped exception, a run
# over 1 s or an allocation (or resident memory) over 256 MB; the input is kept in
# build-fuzz/artifacts/<target>/. The script ends with 1 when a target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
seconds=${FUZZ_SECONDS:-60}
runs_limit=${FUZZ_RUNS:--1}
corpus_root=${FUZZ_CORPUS:-$build/corpus}
parallel=${FUZZ_PARALLEL:-1}
jobs=${JOBS:-$(nproc)}
all_targets="net lesson teacher library stock sectioned_csv raw_csv debuglink debugger_settings script bmp ico gif
             png jpeg tiff jpeg2000 mng tga pcx wbmp ras pnm pgx wmf emf"
targets=${FUZZ_TARGETS:-$all_targets}

bash scripts/setup.sh fuzz

# The targets: clang, libFuzzer and the sanitizers, no tests. The compiler
# is chosen when the build folder is made; a later CC or CXX would make
# CMake start the folder afresh.
if [ ! -f "$build/CMakeCache.txt" ]; then
  export CC=clang-14 CXX=clang++-14
fi
cmake -S . -B "$build" -G Ninja -DKV_FUZZ=ON -DKV_WERROR=OFF -DKV_BUILD_BENCH=OFF \
  -DBUILD_TESTING=OFF >/dev/null
unset CC CXX
# Only the targets to run: the programs' code is not fuzzed.
fuzz_programs=()
for name in $targets; do fuzz_programs+=("fuzz_$name"); done
cmake --build "$build" -j "$jobs" --target "${fuzz_programs[@]}" fuzz_seed_writer

# The seeds: the files the tests' builders make, kept by test programs of an
# ordinary build (see fuzz/SeedCapture.cpp).
seed_build=build-seeds
cmake -S . -B "$seed_build" -G Ninja -DKV_FUZZ_SEEDS=ON -DKV_BUILD_BENCH=OFF >/dev/null
seed_programs=(core_tests lessons_tests training_tests)
case " $targets " in *" script "*) seed_programs+=(scripting_tests) ;; esac
cmake --build "$seed_build" -j "$jobs" --target "${seed_programs[@]}"
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"
# The debugger link's messages and the debugger's settings, from their writers.
"$build/fuzz/fuzz_seed_writer" "$seeds"
export KV_FUZZ_SEEDS=$PWD/$seeds
seed_log=$build/seeds.log
: >"$seed_log"
# seed_tests PROGRAM FILTER: runs the tests of PROGRAM that FILTER selects.
seed_tests() {
  "$seed_build/tests/$1" --gtest_filter="$2" >>"$seed_log" 2>&1 ||
    echo "fuzz: some tests of $1 failed (see $seed_log)" >&2
}
seed_tests core_tests '*Stock*'
seed_tests lessons_tests 'Picture*:*LessonFile*:*CSV*:*Csv*'
seed_tests training_tests '*TeacherManager*'
# The scripts of the engine's, the commands' and the scripted types' tests.
if [ -x "$seed_build/tests/scripting_tests" ]; then
  seed_tests scripting_tests 'Script*:-*CompilerBreaker*'
fi
unset KV_FUZZ_SEEDS

# run_target NAME: fuzzes one target, prints one summary line.
run_target() {
  local name=$1
  local corpus=$corpus_root/$name
  local artifacts=$build/artifacts/$name
  local log=$build/logs/$name.log
  mkdir -p "$corpus" "$artifacts" "$seeds/$name" "$(dirname "$log")"
  local status=0
  # AddressSanitizer's quarantine of freed memory (256 MB by default) would
  # count against the 256 MB limit of resident memory; inputs are kept short
  # (the largest seeds are cut) so that every run stays quick.
  ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=16} \
    "$build/fuzz/fuzz_$name" -rss_limit_mb=256 -malloc_limit_mb=256 -timeout=1 -max_len=8192 \
    -max_total_time="$seconds" -runs="$runs_limit" -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$seeds/$name" >"$log" 2>&1 || status=$?
  local runs speed
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  if [ "$status" -eq 0 ]; then
    printf '%-14s ok      %12s runs %8s exec/s\n' "$name" "${runs:-?}" "${speed:-?}"
  else
    printf '%-14s FAILED  %12s runs %8s exec/s  (%s, input in %s)\n' "$name" "${runs:-?}" \
      "${speed:-?}" "$log" "$artifacts"
  fi
  return "$status"
}

failed=0
running=0
for name in $targets; do
  run_target "$name" &
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done
while [ "$running" -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
[ -n "${FUZZ_TARGETS:-}" ] || bash scripts/fuzz-sweeps.sh || failed=1  # the sweeps, when all run
exit "$failed"
