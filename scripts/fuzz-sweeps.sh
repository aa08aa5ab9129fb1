#!/usr/bin/env bash
# Runs the sweeps (fuzz/sweeps/) in full under AddressSanitizer and
# UndefinedBehaviorSanitizer, built with the fuzz targets in build-fuzz/:
# every registered script function with extreme arguments
# (script_api_sweep), every command of the main program and of the script
# debugger in every state (command_sweep, debugger_command_sweep). Run by
# `make fuzz` after the fuzz targets (when FUZZ_TARGETS is not set), or on
# its own.
#
# Settings (environment):
#   SWEEPS      sweeps to run, separated by spaces (default: all three)
#   SWEEP_ARGS  more options for each (for example --seed=N, --filter=TEXT)
#   JOBS        build jobs (default: processors)
#
# A sweep fails on a crash, a sanitizer's report, a hang, a file changed
# outside its scratch folder, a command whose state differs from its rule
# or that holds the window over 1 s, or an undo that does not give back the
# net; faults listed in fuzz/sweeps/ExpectedFaults.txt are reported but do
# not fail it. Each prints its counts and faults; a failed sweep keeps its
# scratch folder (named in its output), with the workers' logs. The script
# ends with 1 when a sweep failed.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-fuzz
jobs=${JOBS:-$(nproc)}
sweeps=${SWEEPS:-script_api_sweep command_sweep debugger_command_sweep}

bash scripts/setup.sh fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
  export CC=clang-14 CXX=clang++-14
fi
cmake -S . -B "$build" -G Ninja -DKV_FUZZ=ON -DKV_WERROR=OFF -DKV_BUILD_BENCH=OFF \
  -DBUILD_TESTING=OFF >/dev/null
unset CC CXX
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $sweeps

mkdir -p "$build/logs"
failed=0
for sweep in $sweeps; do
  log=$build/logs/$sweep.log
  # The workers' reports go to their own logs; leaks of the libraries the
  # program loads are left aside as the tests leave them.
  # shellcheck disable=SC2086
  if LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp ASAN_OPTIONS=${ASAN_OPTIONS:-quarantine_size_mb=64} \
    "$build/fuzz/sweeps/$sweep" --expected=fuzz/sweeps/ExpectedFaults.txt ${SWEEP_ARGS:-} >"$log" 2>&1; then
    printf '%-24s ok      %s\n' "$sweep" "$(head -1 "$log")"
  else
    printf '%-24s FAILED  %s (see %s)\n' "$sweep" "$(head -1 "$log")" "$log"
    failed=1
  fi
done
exit "$failed"
