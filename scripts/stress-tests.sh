#!/usr/bin/env bash
# Runs the whole test suite again and again on few, busy processors, to find tests that depend on how
# the system schedules threads: N runs (default 20) pinned to the first two processors while a CPU hog
# keeps both of them busy, then N/4 runs pinned to the first processor alone (with the hog on it too).
# Prints each failing test with how often it failed; exits 1 when any run failed.
#
#   scripts/stress-tests.sh [N] [ctest regex]
#
# BUILD names the build folder (default build); it is built first, on every processor. STRESS_CPUS names
# the two processors (default 0,1; the one-processor runs take the first), so that several copies can
# run side by side on different pairs. The logs of the failed runs stay in $BUILD/stress/ (with other
# processors, $BUILD/stress-A-B/).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-20}
regex=${2:-}
build=${BUILD:-build}
pair=${STRESS_CPUS:-0,1}
single=${pair%%,*}
case $runs in '' | *[!0-9]*) echo "usage: $0 [runs] [ctest regex]" >&2; exit 2 ;; esac
case $pair in [0-9]*,[0-9]*) ;; *) echo "stress-tests: STRESS_CPUS must name two processors, as 2,3" >&2; exit 2 ;; esac
command -v taskset >/dev/null || { echo "stress-tests: taskset (util-linux) is missing" >&2; exit 2; }

make build BUILD="$build" >/dev/null
logs=$build/stress
[ "$pair" = 0,1 ] || logs=$build/stress-${pair//,/-}
rm -rf "$logs"
mkdir -p "$logs"

hogs=()
stop_hogs() {
  for pid in "${hogs[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  hogs=()
}
trap stop_hogs EXIT

# One busy loop per processor of $1, pinned there.
start_hogs() {
  local cpu
  for cpu in ${1//,/ }; do
    taskset -c "$cpu" bash -c 'while :; do :; done' &
    hogs+=($!)
  done
}

declare -A failures=()
failed_runs=0
total=0

# Runs the suite once pinned to processors $2; $1 names the run.
run_suite() {
  local name=$1 cpus=$2 log=$logs/$1.log start=$SECONDS
  local args=(--test-dir "$build" -j 2 --output-on-failure)
  [ -n "$regex" ] && args+=(-R "$regex")
  total=$((total + 1))
  if taskset -c "$cpus" ctest "${args[@]}" >"$log" 2>&1; then
    printf '%-12s passed in %d s\n' "$name" $((SECONDS - start))
    rm -f "$log"
    return
  fi
  failed_runs=$((failed_runs + 1))
  printf '%-12s FAILED in %d s (log: %s)\n' "$name" $((SECONDS - start)) "$log"
  # GoogleTest's failed tests, once each per run; else the ctest entries that failed (crash, time-out).
  local names
  names=$(sed -nE 's/^\[  FAILED  \] ([^ ,]+).*/\1/p' "$log" | grep '\.' | sort -u || true)
  if [ -z "$names" ]; then
    names=$(sed -nE 's/^[[:space:]]*[0-9]+ - (.*)$/\1/p' "$log" | sort -u || true)
  fi
  [ -n "$names" ] || names="(run failed, see its log)"
  while IFS= read -r test; do
    failures[$test]=$((${failures[$test]:-0} + 1))
    printf '    %s\n' "$test"
  done <<<"$names"
}

start_hogs "$pair"
for ((i = 1; i <= runs; i++)); do run_suite "two-$i" "$pair"; done
stop_hogs
start_hogs "$single"
for ((i = 1; i <= runs / 4; i++)); do run_suite "one-$i" "$single"; done
stop_hogs

echo
if [ "$failed_runs" -eq 0 ]; then
  echo "stress-tests: $total runs, no failure"
  exit 0
fi
echo "stress-tests: $failed_runs of $total runs failed; failing tests (count):"
for test in "${!failures[@]}"; do printf '%4d  %s\n' "${failures[$test]}" "$test"; done | sort -rn
exit 1
