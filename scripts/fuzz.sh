#!/usr/bin/env bash
# Builds the fuzz targets (the `fuzz` preset) and runs each for SECONDS (default 60) from its
# committed seeds, one after another, then prints the executions per target.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# New inputs and any crashing input go to build/fuzz/finds/<target>/, never into the
# repository; copy a crashing input to fuzz/corpus/<target>/regression-<what> once it is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(link_frame parse_node settings_file firmware_file
                                      mo_catalogue ini_text ecu_sim_request capture_file)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1
summary=()
status=0
for name in "${targets[@]}"; do
  dict=fuzz/$name.dict
  [ "$name" = settings_file ] && dict=fuzz/ini_text.dict
  options=(-max_total_time="$seconds" -timeout=10 -print_final_stats=1)
  [ -f "$dict" ] && options+=(-dict="$dict")
  log=build/fuzz/finds/$name.log
  mkdir -p build/fuzz/finds
  echo "== $name: $seconds s"
  if fuzz/run_target.sh "build/fuzz/bin/${name}_fuzz" "fuzz/corpus/$name" \
       "build/fuzz/finds/$name" "${options[@]}" >"$log" 2>&1; then
    result=ok
  else
    result="FAILED (see $log)"
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/.*exec\/s: \([0-9]*\).*/\1/p' "$log" | tail -1)
  summary+=("$(printf '%-16s %12s executions %8s exec/s  %s' "$name" "${runs:-?}" "${rate:-?}" "$result")")
done
echo
printf '%s\n' "${summary[@]}"
exit $status
