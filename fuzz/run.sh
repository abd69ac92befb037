#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined
# behaviour sanitizers) and runs each for a bounded time, starting from the
# seed corpus in fuzz/corpus/<target>. Fails when any target finds a crash,
# a sanitizer report, a failed property, a timeout or runaway memory.
#
#   fuzz/run.sh                      every target, 20 s each
#   fuzz/run.sh format literal       only these
#   VORLEN_FUZZ_SECONDS=300 fuzz/run.sh command_line
#
# Environment:
#   VORLEN_FUZZ_SECONDS  run time per target (default 20)
#   VORLEN_FUZZ_BUILD    build directory (default build/fuzz)
#   CXX                  the clang++ to build with (default clang++)
#
# What a run found new is kept in $VORLEN_FUZZ_BUILD/corpus/<target>, the
# logs in .../logs, and a failing input in .../artifacts; replay one with
#   build/fuzz/fuzz_<target> build/fuzz/artifacts/<target>/crash-...
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${VORLEN_FUZZ_SECONDS:-20}"
build="${VORLEN_FUZZ_BUILD:-build/fuzz}"
cxx="${CXX:-clang++}"
all_targets=(label content_type http_date format literal command_line)
if [ "$#" -gt 0 ]; then targets=("$@"); else targets=("${all_targets[@]}"); fi

for t in "${targets[@]}"; do
  case " ${all_targets[*]} " in
    *" $t "*) ;;
    *) echo "fuzz: unknown target '$t' (known: ${all_targets[*]})" >&2; exit 2 ;;
  esac
done
case "$seconds" in
  '' | *[!0-9]*) echo "fuzz: VORLEN_FUZZ_SECONDS must be a whole number of seconds" >&2; exit 2 ;;
esac

if ! command -v "$cxx" >/dev/null; then
  echo "fuzz: $cxx not found (install clang and libclang-rt-N-dev for clang N)" >&2
  exit 2
fi

generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
echo "fuzz: building in $build with $cxx"
cmake -S fuzz -B "$build" "${generator[@]}" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel 2

root="$(pwd)"
build="$(cd "$build" && pwd)"
# The command line target works in a directory of its own below this one;
# memory-backed when the machine has /dev/shm, since each run writes files.
scratch_base="${TMPDIR:-/tmp}"
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_base=/dev/shm
scratch="$(mktemp -d "$scratch_base/vorlen-fuzz-run.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
export VORLEN_FUZZ_TMPDIR="$scratch"
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=0:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

failed=()
summary=()
for t in "${targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  log="$build/logs/$t.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  echo "fuzz: $t for ${seconds}s"
  status=0
  # -timeout: one input may take 10 s at most; -rss_limit_mb: 2 GiB.
  "$build/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "$corpus" "$root/fuzz/corpus/$t" >"$log" 2>&1 || status=$?
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)"
  line="$(printf '%-13s %10s execs %8s execs/s' "$t" "${execs:-?}" "${rate:-?}")"
  if [ "$status" -ne 0 ]; then
    failed+=("$t")
    summary+=("$line  FAILED (exit $status, log $log)")
    echo "---- $t failed; the end of its log:" >&2
    tail -n 60 "$log" >&2
  else
    summary+=("$line  ok")
  fi
done

echo
echo "fuzz summary (${seconds}s per target):"
printf '  %s\n' "${summary[@]}"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "fuzz: failures in: ${failed[*]}; inputs in $build/artifacts/<target>/" >&2
  exit 1
fi
echo "fuzz: no crash and no failed property in: ${targets[*]}"
